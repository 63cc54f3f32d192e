#include "solver/longrun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "solver/estimate.h"
#include "solver/transcript.h"

namespace tessal {

RunPosition RunPosition::Beginning(Order order) {
    RunPosition position;
    position.units.emplace_back();
    if (order == Order::Fewest) position.units.back().start = FewestState{};
    return position;
}

Order RunPosition::order() const {
    return !units.empty() && std::holds_alternative<FewestState>(units.front().start)
               ? Order::Fewest
               : Order::Scan;
}

std::int64_t RunPosition::headMoveCount() const {
    if (units.empty() || units.front().stage != WorkUnit::Stage::Started) return mergedMoves;
    return mergedMoves + units.front().moves;
}

bool LayPosition(const SearchState& state, const PieceCatalogue& pieces, Veld& veld) {
    int previousAnchor = 0;
    for (int d = 1; d <= state.Depth; ++d) {
        const auto i = static_cast<std::size_t>(d);
        const int anchor = state.PlacedCell[i], piece = state.PlacedPiece[i],
                  orient = state.PlacedOrient[i];
        if (piece < 1 || piece > PieceCount || anchor <= previousAnchor ||
            anchor >= veld.VeldHeight * RowStride || orient < 1 ||
            orient > pieces.OrientationCount[static_cast<std::size_t>(piece)])
            return false;
        previousAnchor = anchor;
        for (std::int32_t offset : pieces.PieceOffsets[static_cast<std::size_t>(piece)]
                                                      [static_cast<std::size_t>(orient)]) {
            if (veld.cell(anchor + offset) != Empty) return false;
            veld.setCell(anchor + offset, piece);
        }
    }
    return true;
}

bool LayPosition(const UnitState& state, const PieceCatalogue& pieces, Veld& veld) {
    if (const auto* scan = std::get_if<SearchState>(&state))
        return LayPosition(*scan, pieces, veld);
    FewestSearch search(veld, pieces);
    return !search.lay(std::get<FewestState>(state));
}

void FoundCoverings::add(std::int64_t moves, std::string_view rows) {
    moves_.push_back(moves);
    text_.append(rows);
    ends_.push_back(text_.size());
}

void FoundCoverings::add(std::int64_t moves, const Veld& grid) {
    moves_.push_back(moves);
    AppendBoardRows(grid, text_);
    ends_.push_back(text_.size());
}

void FoundCoverings::takeFrom(FoundCoverings& other) {
    if (empty()) {
        std::swap(*this, other);
    } else {
        const std::size_t shift = text_.size();
        moves_.insert(moves_.end(), other.moves_.begin(), other.moves_.end());
        for (std::size_t end : other.ends_)
            ends_.push_back(shift + end);
        text_.append(other.text_);
    }
    other.clear();
}

void FoundCoverings::clear() {
    moves_.clear();
    ends_.clear();
    text_.clear();
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t NoBound = INT64_MAX;
// How often the caller's thread looks at the listener's interrupt between merges: a stop
// must come quickly even in a run of a fraction of a second, and a look costs microseconds.
constexpr std::chrono::milliseconds PollInterval{2};

// Why a unit's search stopped short of its end, when that may be where the run ends.
enum class Halt {
    None,
    AtMoveBound,     // on the placement that made its move count reach its bound
    AtCoveringBound, // on reporting the covering that made its count reach its bound
};

// What the run needs of each order's search. Everything else is the same for both: the
// scan order's searches are called just as they were, so its inner loop is untouched.
struct ScanOrder {
    using State = SearchState;
    using Search = Solver;
    using Host = SearchHost;
    static void prepare(Search&, const LongRunOptions&) {}
    // Continues from `from`: the grid, which holds the empty board, takes its pieces first.
    static void resume(Search& search, Host& host, Veld& grid, const PieceCatalogue& pieces,
                       const State& from, std::int64_t moves, std::int64_t coverings) {
        LayPosition(from, pieces, grid);
        search.Resume(host, from, moves, coverings);
    }
    // The floor of the piece a search gave away: where it begins.
    static int floorOf(const State& rest) { return rest.Depth; }
    // The most moves between two refreshes, where a pause or a stop is seen.
    static constexpr std::int64_t MostBetweenRefreshes = INT64_MAX;
    // Whether a covering found on the move that reaches the move limit is reported: the
    // scan order stops before it reports one there.
    static constexpr bool CoveringOnLastMove = false;
    // The depth of the tree where a run begins to divide itself.
    static int firstSplitDepth(const Veld& board) {
        return std::clamp(board.emptyCount() / PieceCells - 6, 0, PieceCount);
    }
};

struct FewestOrder {
    using State = FewestState;
    using Search = FewestSearch;
    using Host = FewestHost;
    static void prepare(Search& search, const LongRunOptions& options) {
        search.setDistinct(options.distinct);
    }
    static void resume(Search& search, Host& host, Veld&, const PieceCatalogue&, const State& from,
                       std::int64_t moves, std::int64_t coverings) {
        // Lays the state itself; a state checked against the board always lays.
        if (auto wrong = search.Resume(host, from, moves, coverings))
            throw std::runtime_error(*wrong);
    }
    static int floorOf(const State& rest) { return static_cast<int>(rest.frames.size()); }
    // A search that may make only a few hundred thousand moves a second must still answer
    // Ctrl-C at once.
    static constexpr std::int64_t MostBetweenRefreshes = 50'000;
    // A covering is reported within the step that finds it, before the step's end, where the
    // limit stops the search.
    static constexpr bool CoveringOnLastMove = true;
    // This order branches where there are fewest choices: near the top of the tree a frame
    // holds few placements, so pieces are given away deeper than in the scan order.
    static int firstSplitDepth(const Veld& board) {
        return std::clamp(board.emptyCount() / PieceCells - 4, 0, PieceCount);
    }
};

// A unit of work and how its search is going. Only `work` is ever saved: the rest belongs
// to this process's threads.
template <class O> struct Unit {
    WorkUnit work;
    bool running = false;
    Halt halt = Halt::None;     // Started: how its last search stopped
    bool pastLimit = false;     // a covering it found lies beyond a limit of the run
    std::int64_t liveMoves = 0; // while running: its move count at the last refresh
    std::optional<typename O::State> liveState; // while running: where its search stood then
    int givenAt = -1;                           // given away whole at this depth in this run
    typename O::Search* solver = nullptr;       // while running: the search of it
    std::shared_ptr<const Veld> haltGrid;       // with a halt: the grid as its search left it

    std::int64_t movesSoFar() const { return running ? liveMoves : work.moves; }
    // A limit falls inside what it has searched: searched again from its start up to the
    // limit, as one search that would go on to the end of the tree; everything after the
    // unit lies beyond the limit. The coverings already reported stay reported.
    void restart() {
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
};

// A unit's counts at which the run's limits fall, at most: its moves and coverings so far
// count from its start, and the units before it have made at least what they show. Exact
// for the first unit, which knows where its counts start.
struct Bounds {
    std::int64_t moves = NoBound;
    std::int64_t coverings = NoBound;
};

template <class O> class RunImpl {
public:
    using State = typename O::State;
    using Search = typename O::Search;
    using Unit = tessal::Unit<O>;

    RunImpl(const Veld& board, const PieceCatalogue& pieces, const LongRunOptions& options,
            LongRunListener& listener)
        : board_(board), pieces_(pieces), options_(options), listener_(listener) {}

    LongRunResult run(const RunPosition* from);

private:
    class UnitHost;
    using Lock = std::unique_lock<std::mutex>;
    using UnitIt = typename std::list<Unit>::iterator;

    // How the run ends.
    enum class Exit {
        None,        // not yet
        Exhausted,   // nothing left to search
        AtLimit,     // the first unit stopped exactly where a limit ends the run
        Interrupted, // the listener asked to stop
        Failed,      // a search thread failed
        Refused,     // the listener could not take a covering
    };

    // Scheduling; all with mutex_ held.
    Bounds boundsOf(const Unit& unit) const;
    Bounds boundsAfter(std::int64_t movesBefore, std::int64_t coveringsBefore) const;
    std::int64_t mergedCoverings() const {
        return solutionCount_ - (units_.empty() ? 0 : units_.front().work.reported);
    }
    bool runnable(const Unit& unit, const Bounds& bounds) const;
    UnitIt nextRunnable();
    // The moves searched in the units between the first one and `unit` (all after the first
    // one: nullptr): done, but not merged while the first unit is not.
    std::int64_t aheadOf(const Unit* unit) const;
    const Unit* firstRunning() const;
    bool withinReach(const Unit& unit, std::int64_t ahead) const {
        return &unit == &units_.front() || ahead + unit.movesSoFar() < reach_;
    }

    // Buffers of coverings, with mutex_ held. One emptied keeps its memory for the next
    // coverings: a board rich in them fills buffers of megabytes many times a second, and
    // memory handed back to the system costs a page fault per page when taken again.
    FoundCoverings spareBuffer();
    void keepBuffer(FoundCoverings& buffer); // takes its memory, leaving it without any

    // The search threads.
    // What each search thread keeps from one unit to the next. Owned by the run, so that a
    // thread can ask another's search for work without holding the lock.
    struct SearchThread {
        SearchThread(const Veld& board, const PieceCatalogue& pieces)
            : grid(board), solver(grid, pieces) {}
        Veld grid;
        Search solver;
        FoundCoverings batch;        // coverings not handed over yet
        std::vector<Search*> asking; // without work: the searches it asks for some
    };
    void startSearchThreads();
    void workerLoop(SearchThread& thread);
    void askForWork(SearchThread& thread, Lock& lock);
    void search(UnitIt unit, SearchThread& thread, Lock& lock);
    void checkIn(UnitHost& host, Search& solver, bool atRefresh);
    void learnSplitDepth(int depth, std::int64_t moves);

    // The caller's thread.
    // Stopping, it reports nothing of a unit the run can stand at the start of.
    Exit mergeHead(Lock& lock, bool stopping = false);
    // A stop at a unit's start shows the board after the first placement from there.
    bool showFirstPlacement(const WorkUnit& head, LongRunResult& result);
    void reportHeadCoverings(Lock& lock);
    void pauseAll(Lock& lock);
    void resumeAll();
    void quitAll(Lock& lock);
    RunPosition savedPosition() const;
    std::int64_t movesSoFar() const;
    std::vector<ShareMark> shareMarks() const;
    LongRunResult finish(Exit exit, Lock& lock);

    const Veld& board_;
    const PieceCatalogue& pieces_;
    const LongRunOptions options_;
    LongRunListener& listener_;

    // Shared with the search threads, guarded by mutex_.
    std::mutex mutex_;
    // Workers wait on workReady_ for a unit to search; the caller's thread waits on
    // mergeReady_ for coverings of the first unit, its end when it matters, a failure, the
    // searches to stop for a pause, a thread without work, or threads to start.
    std::condition_variable workReady_;
    std::condition_variable mergeReady_;
    std::condition_variable drained_; // the first unit's coverings were reported
    std::list<Unit> units_;           // in the single-threaded order
    std::int64_t mergedMoves_ = 0;
    std::int64_t solutionCount_ = 0;
    // The depth at which a search divides itself. Work handed to a thread should take it
    // some tens of milliseconds: much less and the threads spend their time waiting for
    // work, much more and it lies so far ahead of the output that a stop or a limit comes
    // before it counts. Set from the sizes of the pieces given away so far, beginning deep
    // in the tree.
    int splitDepth_ = 0;
    // The pieces searched to their end since the depth last changed: how many, their moves.
    int learnedPieces_ = 0;
    std::int64_t learnedMoves_ = 0;
    int learnedShallowest_ = PieceCount; // the shallowest depth they were given away at
    const bool splitDepthFixed_ = options_.splitDepth > 0;
    const bool divideAhead_ = options_.jobs > 1;
    // Between refreshes of a search on several threads, where it keeps the run up to date
    // and divides itself ahead (a thread without work asks for a refresh at once). A
    // refresh costs a microsecond or two.
    std::int64_t refreshInterval_ = 0;
    // How far the searches may run ahead of the first unit, in moves searched after it. What
    // lies beyond the first unit counts only once that unit is merged: a run stopped by the
    // user or a limit reports the moves merged in order, and a unit searched far ahead of a
    // limit was searched in vain. A search that gets this far stops (its unit is continued
    // later), and its thread takes work nearer the front, divided from the first unit if
    // need be.
    std::int64_t reach_ = NoBound;
    // Coverings found and not reported yet. Any unit's search but the first one's stops with
    // this many in hand until its unit comes first, which bounds the memory: as many as the
    // moves between two refreshes, as a search looks in no more often than that for
    // coverings, and a board rich in them finds one every few dozen moves. The first unit's
    // search waits while it has a quarter of that in hand, so that the output keeps pace
    // with the search and a stop comes promptly. Searches hand them over in batches of a
    // sixteenth: a board rich in coverings can yield one every microsecond, and taking the
    // lock for each would cost more than finding it.
    std::size_t backlog_ = 0;
    std::vector<FoundCoverings> spareBuffers_;
    int idle_ = 0;    // workers waiting for a unit
    int running_ = 0; // workers searching one
    bool paused_ = false;
    bool quit_ = false;
    std::string failure_;
    bool failed_ = false;
    bool refused_ = false;
    std::atomic<bool> pauseRequested_{false}; // read by the searches at every refresh
    std::vector<std::unique_ptr<SearchThread>> searchThreads_;
    std::vector<std::thread> workers_;
};

// ---- Scheduling -----------------------------------------------------------------------------

template <class O>
Bounds RunImpl<O>::boundsAfter(std::int64_t movesBefore, std::int64_t coveringsBefore) const {
    Bounds bounds;
    if (options_.maxMoves > 0) bounds.moves = options_.maxMoves - movesBefore;
    if (options_.maxSolutions > 0) bounds.coverings = options_.maxSolutions - coveringsBefore;
    return bounds;
}

template <class O> Bounds RunImpl<O>::boundsOf(const Unit& unit) const {
    std::int64_t moves = mergedMoves_, coverings = mergedCoverings();
    for (const Unit& before : units_) {
        if (&before == &unit) break;
        moves += before.movesSoFar();
        coverings += before.work.coverings();
    }
    return boundsAfter(moves, coverings);
}

template <class O> bool RunImpl<O>::runnable(const Unit& unit, const Bounds& bounds) const {
    if (unit.running) return false;
    switch (unit.work.stage) {
    case WorkUnit::Stage::Fresh:
        return bounds.moves > 0 && bounds.coverings > 0;
    case WorkUnit::Stage::Started:
        return unit.halt == Halt::None && !unit.pastLimit && unit.work.moves < bounds.moves &&
               unit.work.coverings() < bounds.coverings && unit.work.found.size() < backlog_;
    case WorkUnit::Stage::Searched:
        return false;
    }
    return false;
}

// The first unit in order that a thread could search now.
template <class O> typename RunImpl<O>::UnitIt RunImpl<O>::nextRunnable() {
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

// The largest kept: buffers that have grown to what a unit holds no longer grow.
template <class O> FoundCoverings RunImpl<O>::spareBuffer() {
    FoundCoverings buffer;
    const auto largest = std::max_element(spareBuffers_.begin(), spareBuffers_.end(),
                                          [](const FoundCoverings& a, const FoundCoverings& b) {
                                              return a.capacity() < b.capacity();
                                          });
    if (largest != spareBuffers_.end()) {
        std::swap(buffer, *largest);
        spareBuffers_.erase(largest);
    }
    return buffer;
}

template <class O> void RunImpl<O>::keepBuffer(FoundCoverings& buffer) {
    // Enough for the buffers in use at once: a unit's and a search's for each thread, and
    // the one being reported.
    const std::size_t kept = 2 * static_cast<std::size_t>(std::max(1, options_.jobs)) + 2;
    FoundCoverings emptied;
    std::swap(emptied, buffer);
    if (emptied.capacity() == 0) return;
    emptied.clear();
    if (spareBuffers_.size() < kept) {
        spareBuffers_.push_back(std::move(emptied));
        return;
    }
    const auto smallest = std::min_element(spareBuffers_.begin(), spareBuffers_.end(),
                                           [](const FoundCoverings& a, const FoundCoverings& b) {
                                               return a.capacity() < b.capacity();
                                           });
    if (smallest->capacity() < emptied.capacity()) std::swap(*smallest, emptied);
}

template <class O> const typename RunImpl<O>::Unit* RunImpl<O>::firstRunning() const {
    for (const Unit& unit : units_)
        if (unit.running) return &unit;
    return nullptr;
}

template <class O> std::int64_t RunImpl<O>::aheadOf(const Unit* unit) const {
    std::int64_t ahead = 0;
    for (auto it = std::next(units_.begin()); it != units_.end() && &*it != unit; ++it)
        ahead += it->movesSoFar();
    return ahead;
}

// ---- The search threads ---------------------------------------------------------------------

// Host of one unit's search on a worker thread.
template <class O> class RunImpl<O>::UnitHost : public O::Host {
public:
    // `batch`: the thread's buffer for the coverings it has not handed over yet, empty.
    UnitHost(RunImpl& run, UnitIt unit, const Veld& grid, FoundCoverings& batch,
             std::int64_t reported)
        : run_(run), unit_(unit), grid_(grid), reported_(reported), batch_(batch) {}

    UnitIt unit() const { return unit_; }
    // The bounds for a search about to begin at the counts the unit has.
    void set(const Bounds& bounds, Search& solver) {
        moveBound_ = bounds.moves;
        coveringBound_ = bounds.coverings;
        solver.setMoveLimit(bounds.moves);
    }
    // Takes the bounds the run has for the unit now; false when it is past them already.
    bool update(const Bounds& bounds, Search& solver) {
        if (solver.moveCount() > bounds.moves || solver.solutionCount() >= bounds.coverings)
            return false;
        set(bounds, solver);
        return true;
    }
    // With the run's mutex held. The batch's memory goes with its coverings when the unit
    // holds none; the thread takes a spare buffer for its next ones.
    void handOver() {
        FoundCoverings& found = unit_->work.found;
        if (batch_.empty()) return;
        if (!found.empty()) {
            found.takeFrom(batch_);
            return;
        }
        run_.keepBuffer(found);
        std::swap(found, batch_);
        batch_ = run_.spareBuffer();
    }
    // Whether its search may go on past this move: what it gives away then can be searched.
    bool belowMoveBound(const Search& solver) const { return solver.moveCount() < moveBound_; }
    Halt halt(const Search& solver) const {
        if (atCoveringBound_) return Halt::AtCoveringBound;
        if (solver.moveCount() == moveBound_) return Halt::AtMoveBound;
        return Halt::None;
    }

    void runBegins(Search& solver) override {
        if (run_.pauseRequested_.load(std::memory_order_relaxed)) solver.requestStop();
    }
    void reportSolution(Search& solver) override {
        // Searched again from its start, a unit finds the coverings already reported once more.
        if (solver.solutionCount() > reported_) batch_.add(solver.moveCount(), grid_);
        if (solver.solutionCount() >= coveringBound_) {
            atCoveringBound_ = true;
            solver.requestStop();
        }
        if (batch_.size() >= run_.backlog_ / 16) run_.checkIn(*this, solver, false);
    }
    void refresh(Search& solver) override { run_.checkIn(*this, solver, true); }

private:
    RunImpl& run_;
    const UnitIt unit_;
    const Veld& grid_;
    const std::int64_t reported_;
    FoundCoverings& batch_;
    std::int64_t moveBound_ = NoBound;
    std::int64_t coveringBound_ = NoBound;
    bool atCoveringBound_ = false;
};

// At a refresh of a unit's search (and when a batch of coverings is full): hands over what
// it found, takes the bounds as they are now, and gives away part of its work when a
// thread has none. A pause stops it only at a refresh, right after a placement: where a
// single-threaded run stopped by a move limit stands, with its board.
template <class O> void RunImpl<O>::checkIn(UnitHost& host, Search& solver, bool atRefresh) {
    Lock lock(mutex_);
    Unit& unit = *host.unit();
    host.handOver();
    unit.liveMoves = solver.moveCount();
    if (atRefresh) unit.liveState = solver.state();
    if (&unit == &units_.front() && unit.work.found.size() >= backlog_ / 8) {
        // The caller's thread looks every few milliseconds anyway; woken at every refresh, it
        // would take a processor from a search thousands of times a second.
        mergeReady_.notify_one();
        drained_.wait(lock, [&] {
            return unit.work.found.size() < backlog_ / 4 ||
                   pauseRequested_.load(std::memory_order_relaxed);
        });
    }
    if (!host.update(boundsOf(unit), solver)) {
        solver.requestStop();
        return;
    }
    if (!atRefresh) return;
    if (workers_.size() < static_cast<std::size_t>(options_.jobs)) mergeReady_.notify_one();
    if (pauseRequested_.load(std::memory_order_relaxed) || unit.work.found.size() >= backlog_) {
        solver.requestStop();
        return;
    }
    if (!withinReach(unit, aheadOf(&unit))) {
        // Given away as a piece of the size wanted, it is larger than that.
        if (unit.givenAt >= 0) learnSplitDepth(std::exchange(unit.givenAt, -1), unit.liveMoves);
        solver.requestStop();
        return;
    }
    // A thread that ends its unit should find the next one waiting rather than ask for one
    // and sleep until a search has divided itself, tens of microseconds each time: so the
    // first search under way also divides itself before anyone asks, keeping one unit
    // ready. Only the first: what it gives away lies nearest the front, within the reach of
    // any thread.
    const bool ready = divideAhead_ && firstRunning() == &unit;
    // A unit searched again from its start past coverings already reported (a checkpoint's
    // unit saved fresh after some were) keeps all of its work until its search has found
    // them again: those coverings may lie anywhere in it, and a piece given away would
    // report its share of them once more.
    const bool pastReported = solver.solutionCount() >= unit.work.reported;
    if ((idle_ > 0 || ready) && !unit.work.toLimit && pastReported && host.belowMoveBound(solver) &&
        nextRunnable() == units_.end()) {
        // With much searched ahead of it, the first unit keeps a small part of what it has
        // left: everything after it waits for it to be merged.
        int depth = splitDepth_;
        if (!splitDepthFixed_ && &unit == &units_.front() && aheadOf(nullptr) >= reach_ / 2)
            depth = std::max(depth, unit.work.floor) + 2;
        auto given = solver.giveAwayRest(depth);
        if (given) {
            unit.work.floor = solver.floorDepth();
            const UnitIt after = std::next(host.unit());
            Unit rest;
            rest.work.floor = O::floorOf(given->rest);
            rest.givenAt = rest.work.floor;
            rest.work.start = std::move(given->rest);
            units_.insert(after, std::move(rest));
            if (given->above) {
                Unit above;
                above.work.start = *given->above;
                above.work.floor = given->aboveFloor;
                units_.insert(after, std::move(above));
            }
            // Woken with the lock free, a waiting thread takes it at once.
            lock.unlock();
            workReady_.notify_all();
        }
    }
}

// A piece one depth shallower holds several times as many moves, but pieces given away at
// one depth differ in size by orders of magnitude, most of them small and a few holding
// nearly everything (those stop at the reach, and count with the moves they made). The
// depth follows the mean size of several pieces, one level at a time; going deeper needs
// fewer of them, as a thread that waits for the first unit costs less than one that runs
// far ahead of it.
template <class O> void RunImpl<O>::learnSplitDepth(int depth, std::int64_t moves) {
    if (splitDepthFixed_) return;
    const std::int64_t wanted = reach_ / 4;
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

// Searches the unit from where it stands until it ends, reaches a bound or is paused.
// Called and returns with the lock held.
template <class O> void RunImpl<O>::search(UnitIt unit, SearchThread& thread, Lock& lock) {
    Search& solver = thread.solver;
    Veld& grid = thread.grid;
    FoundCoverings& batch = thread.batch;
    WorkUnit& work = unit->work;
    const bool fresh = work.stage == WorkUnit::Stage::Fresh;
    const State from = std::get<State>(fresh ? work.start : work.current);
    batch.clear();
    UnitHost host(*this, unit, grid, batch, work.reported);
    solver.setFloorDepth(work.floor);
    const std::int64_t moves = fresh ? 0 : work.moves, coverings = fresh ? 0 : work.coverings();
    const Bounds bounds = boundsOf(*unit);
    if (moves >= bounds.moves || coverings >= bounds.coverings) return;
    unit->liveMoves = moves;
    unit->solver = &solver;
    lock.unlock();
    grid = board_;
    struct Relock {
        Lock& lock;
        ~Relock() {
            if (!lock.owns_lock()) lock.lock();
        }
    } relock{lock};
    host.set(bounds, solver);
    O::resume(solver, host, grid, pieces_, from, moves, coverings);
    lock.lock();
    host.handOver();
    work.moves = solver.moveCount();
    unit->liveMoves = work.moves;
    // A covering that reaches a bound may also be the last of the search: the bound counts,
    // as the single-threaded run stops there.
    const Halt halt = host.halt(solver);
    if (solver.exhausted() && halt == Halt::None) {
        work.stage = WorkUnit::Stage::Searched;
        if (unit->givenAt >= 0) learnSplitDepth(unit->givenAt, work.moves);
    } else if (fresh && work.moves == 0 && halt == Halt::None) {
        // Paused before its first step: still at its start.
    } else {
        work.stage = WorkUnit::Stage::Started;
        work.current = solver.state();
        unit->halt = halt;
        if (halt != Halt::None) unit->haltGrid = std::make_shared<const Veld>(grid);
    }
}

// A thread without work asks the searches under way to divide themselves now rather than at
// their next refresh, and the caller's thread to merge what it can, which may free work
// beyond the reach or a full backlog (it looks every few milliseconds anyway, so it is not
// woken whenever a unit ends). Both are asked with the lock free: a thread woken while it is
// held would wait for it, a sleep and a wake-up that cost tens of microseconds.
template <class O> void RunImpl<O>::askForWork(SearchThread& thread, Lock& lock) {
    std::vector<Search*>& asking = thread.asking;
    asking.clear();
    // Not before the run has made a refresh interval's moves (a resumed one has): a run
    // that ends within a few hundred microseconds is over before dividing it could pay for
    // a thread's wake-up.
    if (movesSoFar() >= refreshInterval_)
        for (const Unit& unit : units_)
            if (unit.running && unit.solver) asking.push_back(unit.solver);
    const bool merge = !units_.empty() && !units_.front().running;
    lock.unlock();
    for (Search* solver : asking)
        solver->requestRefresh();
    if (merge) mergeReady_.notify_one();
    lock.lock();
}

template <class O> void RunImpl<O>::workerLoop(SearchThread& thread) {
    Lock lock(mutex_);
    for (;;) {
        UnitIt unit = units_.end();
        ++idle_;
        bool asked = false;
        for (;;) {
            if (quit_) break;
            if (!paused_) {
                unit = nextRunnable();
                if (unit != units_.end()) break;
                if (!asked) {
                    asked = true;
                    askForWork(thread, lock);
                    continue;
                }
            }
            workReady_.wait(lock);
            asked = false;
        }
        --idle_;
        if (quit_) return;
        unit->running = true;
        unit->liveState.reset();
        ++running_;
        try {
            search(unit, thread, lock);
        } catch (const std::exception& error) {
            failure_ = error.what();
            failed_ = true;
        } catch (...) {
            failure_ = "unknown error";
            failed_ = true;
        }
        unit->running = false;
        unit->solver = nullptr;
        --running_;
        // The first unit's end lets the merging go on, which a thread waiting for work may
        // need; otherwise the caller's thread can wait for its next look.
        if ((unit == units_.begin() && (idle_ > 0 || unit->halt != Halt::None)) || paused_ ||
            failed_)
            mergeReady_.notify_one();
        // What it was doing when it failed cannot be saved: the run ends without a checkpoint.
        if (failed_) return;
    }
}

// ---- Merging, on the caller's thread --------------------------------------------------------

// Reports what the first unit has found so far, in order, up to the run's limits. Called with
// the lock held; reports without it. A covering the listener could not take stays unreported,
// with those after it, and nothing more is reported in this run.
template <class O> void RunImpl<O>::reportHeadCoverings(Lock& lock) {
    Unit& head = units_.front();
    if (head.work.found.empty() || refused_) return;
    FoundCoverings fresh = spareBuffer();
    std::swap(fresh, head.work.found);
    const std::int64_t offset = mergedMoves_;
    const std::int64_t number = solutionCount_;
    std::size_t reported = 0;
    bool pastLimit = false, refused = false;
    lock.unlock();
    struct Count {
        RunImpl& run;
        Lock& lock;
        Unit& head;
        FoundCoverings& fresh;
        const std::size_t& reported;
        const bool& pastLimit;
        const bool& refused;
        // Also when the listener throws: what it took stays reported.
        ~Count() {
            lock.lock();
            run.solutionCount_ += static_cast<std::int64_t>(reported);
            head.work.reported += static_cast<std::int64_t>(reported);
            if (pastLimit) head.pastLimit = true;
            if (refused) {
                run.refused_ = true;
                FoundCoverings rest;
                for (std::size_t n = reported; n < fresh.size(); ++n)
                    rest.add(fresh.moves(n), fresh.rows(n));
                rest.takeFrom(head.work.found);
                std::swap(rest, head.work.found);
            }
            run.keepBuffer(fresh);
            // A search waiting for these to go on may, and a unit that stopped with too many
            // in hand can be searched again.
            run.drained_.notify_all();
            if (!head.running) run.workReady_.notify_all();
        }
    } count{*this, lock, head, fresh, reported, pastLimit, refused};
    for (; reported < fresh.size(); ++reported) {
        const std::int64_t moveCount = offset + fresh.moves(reported);
        if ((options_.maxMoves > 0 &&
             (moveCount > options_.maxMoves ||
              (moveCount == options_.maxMoves && !O::CoveringOnLastMove))) ||
            (options_.maxSolutions > 0 &&
             number + static_cast<std::int64_t>(reported) >= options_.maxSolutions)) {
            // Found before it was known that a limit comes first: the single-threaded run
            // never gets to it.
            pastLimit = true;
            break;
        }
        if (!listener_.solution(number + static_cast<std::int64_t>(reported) + 1, moveCount,
                                fresh.rows(reported))) {
            refused = true;
            break;
        }
    }
}

// Merges the first units as far as they are complete. With the lock held.
template <class O> typename RunImpl<O>::Exit RunImpl<O>::mergeHead(Lock& lock, bool stopping) {
    for (;;) {
        if (units_.empty()) return Exit::Exhausted;
        if (stopping && units_.front().work.stage == WorkUnit::Stage::Searched &&
            units_.front().work.reported == 0)
            return Exit::None;
        reportHeadCoverings(lock);
        if (refused_) return Exit::Refused;
        Unit& head = units_.front();
        if (head.running || head.work.stage == WorkUnit::Stage::Fresh) return Exit::None;
        // More may have come while the lock was free.
        if (!head.work.found.empty() && !head.pastLimit) continue;
        const Bounds exact = boundsOf(head);
        const WorkUnit& work = head.work;
        const bool clean = work.found.empty() && !head.pastLimit;
        if (work.stage == WorkUnit::Stage::Started && clean) {
            if (head.halt == Halt::AtMoveBound && work.moves == exact.moves &&
                work.reported < exact.coverings)
                return Exit::AtLimit;
            if (head.halt == Halt::AtCoveringBound && work.reported == exact.coverings &&
                (work.moves < exact.moves || (O::CoveringOnLastMove && work.moves == exact.moves)))
                return Exit::AtLimit;
        }
        // Stopped on a bound that was not exactly the limit, or searched past a limit before
        // it was known where the limit falls: the limit lies in what it has searched.
        if (!clean || head.halt != Halt::None || work.moves >= exact.moves ||
            work.coverings() >= exact.coverings) {
            head.restart();
            workReady_.notify_one();
            return Exit::None;
        }
        if (work.stage == WorkUnit::Stage::Started) return Exit::None; // a worker goes on with it
        mergedMoves_ += work.moves;
        keepBuffer(head.work.found);
        units_.pop_front();
        // The next unit's bounds are exact now.
        workReady_.notify_all();
        // A stop must not wait for every unit searched ahead to be reported.
        if (!stopping) {
            lock.unlock();
            const bool stop = listener_.interrupted();
            lock.lock();
            if (stop) return Exit::None;
        }
    }
}

template <class O> void RunImpl<O>::pauseAll(Lock& lock) {
    paused_ = true;
    pauseRequested_.store(true, std::memory_order_relaxed);
    drained_.notify_all();
    mergeReady_.wait(lock, [this] { return running_ == 0; });
}

template <class O> void RunImpl<O>::resumeAll() {
    paused_ = false;
    pauseRequested_.store(false, std::memory_order_relaxed);
    workReady_.notify_all();
}

template <class O> void RunImpl<O>::quitAll(Lock& lock) {
    quit_ = true;
    pauseRequested_.store(true, std::memory_order_relaxed);
    drained_.notify_all();
    workReady_.notify_all();
    lock.unlock();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    lock.lock();
}

// A run stopped at a unit's start stands where the single-threaded run backtracked to; a
// single-threaded run stopped by a signal shows the board after a placement. The summary
// shows the first placement from there (the saved position stays at the start, which
// resumes the same).
template <class O>
bool RunImpl<O>::showFirstPlacement(const WorkUnit& head, LongRunResult& result) {
    const Bounds exact = boundsAfter(mergedMoves_, solutionCount_ - head.reported);
    if (head.stage == WorkUnit::Stage::Started || head.reported > 0 || exact.moves <= 1 ||
        exact.coverings <= 0)
        return false;
    struct FirstPlacement : O::Host {
        bool covered = false;
        void reportSolution(Search&) override { covered = true; }
    } host;
    Veld grid = board_;
    Search solver(grid, pieces_);
    O::prepare(solver, options_);
    solver.setMoveLimit(1);
    O::resume(solver, host, grid, pieces_, std::get<State>(head.start), 0, 0);
    if (host.covered || solver.exhausted() || solver.moveCount() != 1) return false;
    result.moveCount = mergedMoves_ + 1;
    result.grid = grid;
    return true;
}

// What a checkpoint saves. Paused, and merged as far as it goes, the first unit never stands
// past a limit.
template <class O> RunPosition RunImpl<O>::savedPosition() const {
    RunPosition position;
    position.mergedMoves = mergedMoves_;
    position.solutionCount = solutionCount_;
    for (const Unit& unit : units_)
        position.units.push_back(unit.work);
    return position;
}

// Where each unit begins and how far its search has come, as last seen.
template <class O> std::vector<ShareMark> RunImpl<O>::shareMarks() const {
    std::vector<ShareMark> marks;
    if constexpr (std::is_same_v<O, ScanOrder>)
        for (const Unit& unit : units_) {
            ShareMark mark;
            mark.start = std::get<SearchState>(unit.work.start);
            mark.searched = unit.work.stage == WorkUnit::Stage::Searched;
            if (unit.running && unit.liveState)
                mark.at = *unit.liveState;
            else if (unit.work.stage == WorkUnit::Stage::Started)
                mark.at = std::get<SearchState>(unit.work.current);
            marks.push_back(std::move(mark));
        }
    return marks;
}

} // namespace

double ShareDone(const Veld& board, const PieceCatalogue& pieces,
                 const std::vector<ShareMark>& marks) {
    if (marks.empty()) return 1;
    // The units follow one another in the search's order, each ending where the next
    // begins: behind lie everything before the first and what each has searched of its own.
    std::vector<double> starts;
    for (const ShareMark& mark : marks)
        starts.push_back(SearchShare(board, pieces, mark.start));
    double share = starts.front();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const double end = i + 1 < marks.size() ? starts[i + 1] : 1.0;
        const double at = marks[i].searched ? end
                          : marks[i].at     ? SearchShare(board, pieces, *marks[i].at)
                                            : starts[i];
        share += std::clamp(at, starts[i], end) - starts[i];
    }
    return std::clamp(share, 0.0, 1.0);
}

double ShareDone(const Veld& board, const PieceCatalogue& pieces, const RunPosition& position) {
    if (position.order() == Order::Fewest) return -1;
    std::vector<ShareMark> marks;
    for (const WorkUnit& unit : position.units) {
        ShareMark mark;
        mark.start = std::get<SearchState>(unit.start);
        mark.searched = unit.stage == WorkUnit::Stage::Searched;
        if (unit.stage == WorkUnit::Stage::Started) mark.at = std::get<SearchState>(unit.current);
        marks.push_back(std::move(mark));
    }
    return ShareDone(board, pieces, marks);
}

namespace {

template <class O> std::int64_t RunImpl<O>::movesSoFar() const {
    std::int64_t moves = mergedMoves_;
    for (const Unit& unit : units_)
        moves += unit.movesSoFar();
    return moves;
}

template <class O> LongRunResult RunImpl<O>::finish(Exit exit, Lock& lock) {
    LongRunResult result;
    if (exit == Exit::Interrupted) {
        // Everything the first unit found up to where the threads stopped is reported; the
        // run stands where the single-threaded run would at that unit's position.
        pauseAll(lock);
        const Exit merged = mergeHead(lock, true);
        if (merged != Exit::None) exit = merged;
    }
    if (exit == Exit::Refused) {
        // Stands at the first unit's position, its coverings from the refused one on kept
        // to be reported when the run goes on.
        pauseAll(lock);
        exit = Exit::Interrupted;
    }
    quitAll(lock);
    result.solutionCount = solutionCount_;
    result.grid = board_;
    switch (exit) {
    case Exit::Exhausted:
    case Exit::None:
        result.moveCount = mergedMoves_;
        break;
    case Exit::AtLimit: {
        const Unit& head = units_.front();
        result.stopped = true;
        result.moveCount = mergedMoves_ + head.work.moves;
        result.grid = *head.haltGrid;
        break;
    }
    case Exit::Failed:
        result.stopped = true;
        result.failure = failure_;
        result.moveCount = mergedMoves_;
        break;
    case Exit::Refused:
    case Exit::Interrupted: {
        result.stopped = true;
        result.interrupted = true;
        result.position = savedPosition();
        result.moveCount = result.position.headMoveCount();
        const WorkUnit& head = result.position.units.front();
        if (!showFirstPlacement(head, result))
            LayPosition(head.stage == WorkUnit::Stage::Started ? head.current : head.start, pieces_,
                        result.grid);
        break;
    }
    }
    return result;
}

// One thread at first, the others once there is work for them: a run of a small board ends
// within a fraction of a millisecond, sooner than threads are started and stopped. With the
// lock held, on the caller's thread.
template <class O> void RunImpl<O>::startSearchThreads() {
    const auto wanted = static_cast<std::size_t>(std::max(1, options_.jobs));
    if (workers_.size() >= wanted || quit_ || failed_) return;
    if (!workers_.empty() && units_.size() < 2 && movesSoFar() < refreshInterval_) return;
    const std::size_t starting = workers_.empty() ? 1 : wanted;
    while (workers_.size() < starting) {
        searchThreads_.push_back(std::make_unique<SearchThread>(board_, pieces_));
        SearchThread& thread = *searchThreads_.back();
        O::prepare(thread.solver, options_);
        thread.solver.setRefreshInterval(refreshInterval_);
        workers_.emplace_back([this, &thread] { workerLoop(thread); });
    }
}

template <class O> LongRunResult RunImpl<O>::run(const RunPosition* from) {
    const RunPosition start = from ? *from : RunPosition::Beginning(options_.order);
    Lock lock(mutex_);
    refreshInterval_ = std::max<std::int64_t>(
        1, options_.jobs > 1 ? std::min<std::int64_t>(options_.refreshInterval, 1 << 14)
                             : std::min(options_.refreshInterval, O::MostBetweenRefreshes));
    reach_ = refreshInterval_ < NoBound / 256 ? 256 * refreshInterval_ : NoBound;
    backlog_ = static_cast<std::size_t>(std::clamp<std::int64_t>(refreshInterval_, 64, 1 << 15));
    splitDepth_ = splitDepthFixed_ ? options_.splitDepth : O::firstSplitDepth(board_);
    mergedMoves_ = start.mergedMoves;
    solutionCount_ = start.solutionCount;
    for (const WorkUnit& work : start.units) {
        Unit unit;
        unit.work = work;
        units_.push_back(std::move(unit));
    }
    startSearchThreads();

    Exit exit = Exit::None;
    auto lastProgress = Clock::now();
    // A unit in which a limit falls is searched again from its start, so its moves and its
    // place in the tree drop back for a while; what has been searched once stays searched.
    std::int64_t movesShown = 0;
    double shareShown = 0;
    try {
        while (exit == Exit::None) {
            exit = mergeHead(lock);
            if (exit != Exit::None) break;
            startSearchThreads();
            if (failed_) {
                exit = Exit::Failed;
                break;
            }
            lock.unlock();
            const bool stop = listener_.interrupted();
            const bool save = !stop && listener_.wantsCheckpoint();
            lock.lock();
            if (stop) {
                exit = Exit::Interrupted;
            } else if (save) {
                // The log must hold everything before the saved position.
                pauseAll(lock);
                exit = mergeHead(lock);
                if (exit == Exit::None) {
                    const RunPosition position = savedPosition();
                    lock.unlock();
                    listener_.checkpoint(position);
                    lock.lock();
                    resumeAll();
                }
            } else {
                const auto now = Clock::now();
                if (now - lastProgress >= std::chrono::milliseconds(200)) {
                    lastProgress = now;
                    movesShown = std::max(movesShown, movesSoFar());
                    const std::int64_t solutions = solutionCount_;
                    const std::vector<ShareMark> marks = shareMarks();
                    lock.unlock();
                    // Not known for the fewest-choices order.
                    shareShown = marks.empty()
                                     ? -1
                                     : std::max(shareShown, ShareDone(board_, pieces_, marks));
                    listener_.progress(movesShown, solutions, shareShown);
                    lock.lock();
                }
                mergeReady_.wait_for(lock, PollInterval);
            }
        }
        // Reports what the first unit found before the stop, which the listener may refuse
        // by throwing as well.
        return finish(exit, lock);
    } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        quitAll(lock);
        throw;
    }
}

} // namespace

LongRun::LongRun(const Veld& board, const PieceCatalogue& pieces, LongRunOptions options)
    : board_(board), pieces_(pieces), options_(options) {}

LongRunResult LongRun::run(LongRunListener& listener, const RunPosition* from) {
    const Order order = from && !from->units.empty() ? from->order() : options_.order;
    if (order == Order::Fewest) {
        RunImpl<FewestOrder> impl(board_, pieces_, options_, listener);
        return impl.run(from);
    }
    RunImpl<ScanOrder> impl(board_, pieces_, options_, listener);
    return impl.run(from);
}

} // namespace tessal
