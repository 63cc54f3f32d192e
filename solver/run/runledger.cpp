#include "solver/run/runledger.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>

#include "solver/fewest/fewestsearch.h"
#include "solver/scan/engine.h"

namespace tessal {

int FloorOf(const UnitState& state) {
    if (const auto* scan = std::get_if<SearchState>(&state)) return scan->Depth;
    return static_cast<int>(std::get<FewestState>(state).frames.size());
}

namespace {

// The depth of the tree where a run begins to divide itself.
int FirstSplitDepth(const Veld& board, Order order) {
    // The fewest order branches where there are fewest choices: near the top of the tree a
    // frame holds few placements, so pieces are given away deeper than in the scan order.
    const int above = order == Order::Fewest ? 4 : 6;
    return std::clamp(board.emptyCount() / PieceCells - above, 0, PieceCount);
}

// Whether a covering found on the move that reaches the move limit is reported: the scan
// order stops before it reports one there; the fewest order reports a covering within the
// step that finds it, before the step's end, where the limit stops the search.
bool CoveringOnLastMove(Order order) {
    return order == Order::Fewest;
}

} // namespace

void LedgerUnit::restart() {
    work.stage = WorkUnit::Stage::Fresh;
    work.floor = 0;
    work.toLimit = true;
    work.moves = 0;
    work.found.clear();
    halt = Halt::None;
    pastLimit = false;
    liveMoves = 0;
    liveState.reset();
    haltGrid.reset();
}

RunLedger::RunLedger(const Veld& board, LedgerSettings settings)
    : settings_(settings), splitDepthFixed_(settings.splitDepth > 0),
      splitDepth_(splitDepthFixed_ ? settings.splitDepth : FirstSplitDepth(board, settings.order)) {
}

void RunLedger::start(const RunPosition& from) {
    units_.clear();
    mergedMoves_ = from.mergedMoves;
    solutionCount_ = from.solutionCount;
    for (const WorkUnit& work : from.units) {
        LedgerUnit unit;
        unit.work = work;
        units_.push_back(std::move(unit));
    }
}

std::int64_t RunLedger::movesSoFar() const {
    std::int64_t moves = mergedMoves_;
    for (const LedgerUnit& unit : units_)
        moves += unit.movesSoFar();
    return moves;
}

// ---- Limits ---------------------------------------------------------------------------------

Bounds RunLedger::boundsAfter(std::int64_t movesBefore, std::int64_t coveringsBefore) const {
    Bounds bounds;
    if (settings_.maxMoves > 0) bounds.moves = settings_.maxMoves - movesBefore;
    if (settings_.maxSolutions > 0) bounds.coverings = settings_.maxSolutions - coveringsBefore;
    return bounds;
}

Bounds RunLedger::boundsOf(const LedgerUnit& unit) const {
    std::int64_t moves = mergedMoves_, coverings = mergedCoverings();
    for (const LedgerUnit& before : units_) {
        if (&before == &unit) break;
        moves += before.movesSoFar();
        coverings += before.work.coverings();
    }
    return boundsAfter(moves, coverings);
}

bool RunLedger::beyondLimit(std::int64_t moveCount, std::int64_t number) const {
    const std::int64_t maxMoves = settings_.maxMoves;
    return (maxMoves > 0 && (moveCount > maxMoves ||
                             (moveCount == maxMoves && !CoveringOnLastMove(settings_.order)))) ||
           (settings_.maxSolutions > 0 && number >= settings_.maxSolutions);
}

// ---- Choosing work --------------------------------------------------------------------------

bool RunLedger::runnable(const LedgerUnit& unit, const Bounds& bounds) const {
    if (unit.running() || unit.reporting) return false;
    switch (unit.work.stage) {
    case WorkUnit::Stage::Fresh:
        return bounds.moves > 0 && bounds.coverings > 0;
    case WorkUnit::Stage::Started:
        return unit.halt == Halt::None && !unit.pastLimit && unit.work.moves < bounds.moves &&
               unit.work.coverings() < bounds.coverings &&
               unit.work.found.size() < settings_.backlog;
    case WorkUnit::Stage::Searched:
        return false;
    }
    return false;
}

RunLedger::UnitIt RunLedger::nextRunnable() {
    std::int64_t moves = mergedMoves_, coverings = mergedCoverings(), ahead = 0;
    for (auto it = units_.begin(); it != units_.end(); ++it) {
        if (!withinReach(*it, ahead)) break;
        if (runnable(*it, boundsAfter(moves, coverings))) return it;
        moves += it->movesSoFar();
        coverings += it->work.coverings();
        if (it != units_.begin()) ahead += it->movesSoFar();
    }
    return units_.end();
}

std::int64_t RunLedger::aheadOf(const LedgerUnit* unit) const {
    std::int64_t ahead = 0;
    if (units_.empty()) return 0;
    for (auto it = std::next(units_.begin()); it != units_.end() && &*it != unit; ++it)
        ahead += it->movesSoFar();
    return ahead;
}

const LedgerUnit* RunLedger::firstRunning() const {
    for (const LedgerUnit& unit : units_)
        if (unit.running()) return &unit;
    return nullptr;
}

std::optional<Bounds> RunLedger::take(UnitIt unit, int searcher) {
    const WorkUnit& work = unit->work;
    const bool fresh = work.stage == WorkUnit::Stage::Fresh;
    const Bounds bounds = boundsOf(*unit);
    const std::int64_t moves = fresh ? 0 : work.moves, coverings = fresh ? 0 : work.coverings();
    if (moves >= bounds.moves || coverings >= bounds.coverings) return std::nullopt;
    unit->searcher = searcher;
    unit->liveMoves = moves;
    unit->liveState.reset();
    return bounds;
}

void RunLedger::searched(UnitIt unit, const std::optional<SearchEnd>& end) {
    unit->searcher = 0;
    if (!end) return;
    WorkUnit& work = unit->work;
    work.moves = end->moves;
    unit->liveMoves = work.moves;
    // A covering that reaches a bound may also be the last of the search: the bound counts,
    // as the single-threaded run stops there.
    if (end->exhausted && end->halt == Halt::None) {
        work.stage = WorkUnit::Stage::Searched;
        if (unit->givenAt >= 0) learn(*unit, work.moves);
    } else if (work.stage == WorkUnit::Stage::Fresh && end->halt == Halt::None &&
               (work.moves == 0 || end->coverings < work.reported)) {
        // Paused before its first step: still at its start. So is a unit searched again from
        // its start past coverings already reported, paused before it has found them all
        // again: a unit saved as started counts every covering it reported as lying behind
        // where it stands, and a run resumed from there reported the rest of them twice.
        work.moves = 0;
        unit->liveMoves = 0;
    } else {
        work.stage = WorkUnit::Stage::Started;
        work.current = end->state;
        unit->halt = end->halt;
        if (end->halt != Halt::None) unit->haltGrid = end->grid;
    }
}

RunLedger::UnitIt RunLedger::splitAtCurrent(UnitIt unit) {
    LedgerUnit rest;
    rest.work.start = unit->work.current;
    rest.work.floor = unit->work.floor;
    rest.givenAt = std::exchange(unit->givenAt, -1);
    unit->work.stage = WorkUnit::Stage::Searched;
    return units_.insert(std::next(unit), std::move(rest));
}

// ---- Giving work away -----------------------------------------------------------------------

bool RunLedger::mayDivide(const LedgerUnit& unit, std::int64_t coveringsFound,
                          bool belowMoveBound) {
    return mayGiveAway(unit, coveringsFound, belowMoveBound) && nextRunnable() == units_.end();
}

bool RunLedger::mayGiveAway(const LedgerUnit& unit, std::int64_t coveringsFound,
                            bool belowMoveBound) const {
    // A unit searched again from its start past coverings already reported (a checkpoint's
    // unit saved fresh after some were) keeps all of its work until its search has found
    // them again: those coverings may lie anywhere in it, and a piece given away would
    // report its share of them once more.
    const bool pastReported = coveringsFound >= unit.work.reported;
    return !unit.work.toLimit && pastReported && belowMoveBound;
}

int RunLedger::divisionDepth(const LedgerUnit& unit) const {
    // With much searched ahead of it, the first unit keeps a small part of what it has
    // left: everything after it waits for it to be merged.
    if (!splitDepthFixed_ && &unit == &units_.front() && aheadOf(nullptr) >= settings_.reach / 2)
        return std::max(splitDepth_, unit.work.floor) + 2;
    return splitDepth_;
}

void RunLedger::given(UnitIt unit, int floor, UnitState rest, int restFloor,
                      std::optional<UnitState> above, int aboveFloor) {
    unit->work.floor = floor;
    const UnitIt after = std::next(unit);
    LedgerUnit restUnit;
    restUnit.work.floor = restFloor;
    restUnit.givenAt = restFloor;
    restUnit.work.start = std::move(rest);
    units_.insert(after, std::move(restUnit));
    if (above) {
        LedgerUnit aboveUnit;
        aboveUnit.work.start = std::move(*above);
        aboveUnit.work.floor = aboveFloor;
        units_.insert(after, std::move(aboveUnit));
    }
}

// A piece one depth shallower holds several times as many moves, but pieces given away at
// one depth differ in size by orders of magnitude, most of them small and a few holding
// nearly everything (those stop at the reach, and count with the moves they made). The
// depth follows the mean size of several pieces, one level at a time; going deeper needs
// fewer of them, as a searcher that waits for the first unit costs less than one that runs
// far ahead of it.
void RunLedger::learn(LedgerUnit& unit, std::int64_t moves) {
    const int depth = std::exchange(unit.givenAt, -1);
    if (splitDepthFixed_ || depth < 0) return;
    const std::int64_t wanted =
        settings_.pieceMoves > 0 ? settings_.pieceMoves : settings_.reach / 4;
    ++learnedPieces_;
    learnedMoves_ += moves;
    learnedShallowest_ = std::min(learnedShallowest_, depth);
    const std::int64_t mean = learnedMoves_ / learnedPieces_;
    int step = 0;
    if (learnedPieces_ >= 4 && mean >= 4 * wanted)
        step = 1;
    else if (learnedPieces_ >= 8 && mean < wanted / 4)
        step = -1;
    else if (learnedPieces_ < 8)
        return;
    if (step > 0) splitDepth_ = std::min(PieceCount, std::max(splitDepth_, depth) + 1);
    // Pieces come from searches whose floor lies deeper than the split depth too: a depth
    // above theirs holds larger ones, but going on up makes only the next division of a
    // search with a shallow floor give away a giant piece.
    if (step < 0) splitDepth_ = std::max(0, std::min(splitDepth_, learnedShallowest_ - 1));
    learnedPieces_ = 0;
    learnedMoves_ = 0;
    learnedShallowest_ = PieceCount;
}

// ---- Merging --------------------------------------------------------------------------------

void RunLedger::report(const FoundCoverings& fresh, LongRunListener& listener,
                       Report& report) const {
    for (; report.count < fresh.size(); ++report.count) {
        const std::int64_t moveCount = mergedMoves_ + fresh.moves(report.count);
        const std::int64_t before = solutionCount_ + static_cast<std::int64_t>(report.count);
        if (beyondLimit(moveCount, before)) {
            // Found before it was known that a limit comes first: the single-threaded run
            // never gets to it.
            report.pastLimit = true;
            return;
        }
        if (!listener.solution(before + 1, moveCount, fresh.rows(report.count))) {
            report.refused = true;
            return;
        }
    }
}

void RunLedger::takeCoverings(FoundCoverings& fresh) {
    LedgerUnit& head = units_.front();
    std::swap(fresh, head.work.found);
    head.reporting = true;
}

void RunLedger::reported(const Report& report, const FoundCoverings& fresh) {
    LedgerUnit& head = units_.front();
    head.reporting = false;
    const auto count = static_cast<std::int64_t>(report.count);
    solutionCount_ += count;
    head.work.reported += count;
    if (report.pastLimit) head.pastLimit = true;
    if (report.refused) {
        // Reported when the run goes on, before whatever the unit has found since.
        FoundCoverings rest;
        for (std::size_t n = report.count; n < fresh.size(); ++n)
            rest.add(fresh.moves(n), fresh.rows(n));
        rest.takeFrom(head.work.found);
        std::swap(rest, head.work.found);
    }
}

RunLedger::Head RunLedger::settleHead(FoundCoverings* spare) {
    if (units_.empty()) return Head::Exhausted;
    LedgerUnit& head = units_.front();
    if (head.running() || head.work.stage == WorkUnit::Stage::Fresh) return Head::Waiting;
    const Bounds exact = boundsOf(head);
    const WorkUnit& work = head.work;
    const bool clean = work.found.empty() && !head.pastLimit;
    if (work.stage == WorkUnit::Stage::Started && clean) {
        if (head.halt == Halt::AtMoveBound && work.moves == exact.moves &&
            work.reported < exact.coverings)
            return Head::AtLimit;
        if (head.halt == Halt::AtCoveringBound && work.reported == exact.coverings &&
            (work.moves < exact.moves ||
             (CoveringOnLastMove(settings_.order) && work.moves == exact.moves)))
            return Head::AtLimit;
    }
    // Stopped on a bound that was not exactly the limit, or searched past a limit before
    // it was known where the limit falls: the limit lies in what it has searched.
    if (!clean || head.halt != Halt::None || work.moves >= exact.moves ||
        work.coverings() >= exact.coverings) {
        head.restart();
        return Head::Restarted;
    }
    if (work.stage == WorkUnit::Stage::Started) return Head::Waiting; // searched on
    mergedMoves_ += work.moves;
    if (spare) std::swap(*spare, head.work.found);
    units_.pop_front();
    return Head::Merged;
}

// ---- Where the run stands -------------------------------------------------------------------

RunPosition RunLedger::position() const {
    RunPosition position;
    position.mergedMoves = mergedMoves_;
    position.solutionCount = solutionCount_;
    for (const LedgerUnit& unit : units_) {
        position.units.push_back(unit.work);
        // Searched again up to a limit, a unit's search goes on to the end of the tree: the
        // units after it lie beyond the limit. Not first (an MPI worker stopped on a bound
        // that was not the run's limit yet), it is kept as a plain unit that ends the search,
        // as a checkpoint holds such a unit only first.
        if (unit.work.toLimit) {
            if (position.units.size() > 1) position.units.back().toLimit = false;
            break;
        }
    }
    return position;
}

std::vector<ShareMark> RunLedger::shareMarks() const {
    std::vector<ShareMark> marks;
    if (settings_.order != Order::Scan) return marks;
    for (const LedgerUnit& unit : units_) {
        ShareMark mark;
        mark.start = std::get<SearchState>(unit.work.start);
        mark.searched = unit.work.stage == WorkUnit::Stage::Searched;
        if (unit.running() && unit.liveState)
            mark.at = std::get<SearchState>(*unit.liveState);
        else if (unit.work.stage == WorkUnit::Stage::Started)
            mark.at = std::get<SearchState>(unit.work.current);
        marks.push_back(std::move(mark));
    }
    return marks;
}

namespace {

// One placement from `from` in either order, on `grid` (the empty board): false when there is
// none, or the placement covers the board.
template <class Search, class Host, class State>
bool FirstPlacement(Veld& grid, const PieceCatalogue& pieces, bool distinct, const State& from) {
    struct Once : Host {
        bool covered = false;
        void reportSolution(Search&) override { covered = true; }
    } host;
    Search search(grid, pieces);
    if constexpr (std::is_same_v<Search, FewestSearch>) {
        search.setDistinct(distinct);
        search.setMoveLimit(1);
        if (search.Resume(host, from, 0, 0)) return false;
    } else {
        (void)distinct;
        search.setMoveLimit(1);
        LayPosition(from, pieces, grid);
        search.Resume(host, from, 0, 0);
    }
    return !host.covered && !search.exhausted() && search.moveCount() == 1;
}

} // namespace

std::int64_t RunLedger::stoppedAt(const Veld& board, const PieceCatalogue& pieces, bool distinct,
                                  Veld& grid) const {
    grid = board;
    if (units_.empty()) return mergedMoves_;
    const WorkUnit& head = units_.front().work;
    if (head.stage == WorkUnit::Stage::Started) {
        LayPosition(head.current, pieces, grid);
        return mergedMoves_ + head.moves;
    }
    const Bounds exact = boundsAfter(mergedMoves_, solutionCount_ - head.reported);
    if (head.reported == 0 && exact.moves > 1 && exact.coverings > 0) {
        Veld placed = board;
        const bool one = std::holds_alternative<SearchState>(head.start)
                             ? FirstPlacement<Solver, SearchHost>(placed, pieces, distinct,
                                                                  std::get<SearchState>(head.start))
                             : FirstPlacement<FewestSearch, FewestHost>(
                                   placed, pieces, distinct, std::get<FewestState>(head.start));
        if (one) {
            grid = placed;
            return mergedMoves_ + 1;
        }
    }
    LayPosition(head.start, pieces, grid);
    return mergedMoves_;
}

} // namespace tessal
