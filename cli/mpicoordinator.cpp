#include "cli/mpicoordinator.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cli/mpiwire.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/run/runledger.h"
#include "solver/run/unitsearch.h"

namespace tessal::cli::mpi {
namespace {

using Clock = std::chrono::steady_clock;

// Units a worker holds at once: at least the one it searches and the next, so that it never
// waits for rank 0 between two; of small units, enough for this many moves on each of its
// threads (about a tenth of a second), as rank 0 looks for messages only every millisecond.
constexpr int LeastHeld = 2;
constexpr int MostHeld = 64;
constexpr std::int64_t HeldMoves = std::int64_t{1} << 23;
// The moves a unit handed to a worker should hold, per thread of the worker: large enough
// that a message each way costs nothing beside it, small enough that the last units of the
// run end together.
constexpr std::int64_t PieceMoves = std::int64_t{1} << 25;
// How far, in moves, the workers may search ahead of the first unit not merged, per worker
// and piece: their coverings wait in rank 0's memory until the units before them are merged.
constexpr std::int64_t PiecesAheadPerWorker = 32;
// Coverings received and not reported yet, at most, before more units go out: a board rich in
// coverings must not fill rank 0's memory while the first unit takes its time. A covering
// only counted takes 16 bytes, against a hundred or more with its rows: held to the same
// count, the workers of the 8 by 6 rectangle waited for the first unit half of the time.
// Counted ones may take a few hundred MB.
constexpr std::int64_t MostBuffered = std::int64_t{1} << 20;
constexpr std::int64_t MostBufferedCounted = std::int64_t{1} << 24;
// Dividing a unit, rank 0 searches its first placements itself; a unit whose subtrees are
// all this small it searches whole, and one it could not divide by then goes out whole.
constexpr std::int64_t DivideInterval = 8;
constexpr std::int64_t DivideBudget = 1 << 21;
// How often, at most, rank 0 tells the workers the tighter bounds of the units they hold in a
// run with a limit: about as often as they say how far they have come.
constexpr auto TightenEvery = std::chrono::milliseconds(50);
// Rank 0's own searches, dividing units, are searcher number -1 to the ledger.
constexpr int RankZero = -1;

// A unit in a worker's hands: as it was handed out, and where its worker paused it at a stop
// when it could say.
struct Handout {
    std::int64_t id = 0;
    int rank = 0;
    WorkUnit asHandedOut;
    std::optional<WorkUnit> at;
    Bounds bounds;            // the last its worker was given
    bool divideAsked = false; // asked to give part of itself away, no answer yet
    bool recallAsked = false; // asked back before its worker begins it, no answer yet
};

class Coordinator {
public:
    Coordinator(const RunRequest& options, Order order, LongRunListener& listener, MPI_Comm comm)
        : options_(options), order_(order), listener_(listener), countedOnly_(options.countedOnly),
          comm_(comm), ranks_(RanksOf(comm)),
          ledger_(options.board, Settings(options, order, ranks_)),
          divider_(options.board, options.pieces, order, options.distinct) {
        held_.assign(static_cast<std::size_t>(ranks_), 0);
        jobs_ = std::max(1, options_.jobs);
        divider_.setRefreshInterval(DivideInterval);
    }

    LongRunResult run(const RunPosition* from);

private:
    enum class Merge { Waiting, Exhausted, AtLimit, Local, Refused };
    using UnitIt = RunLedger::UnitIt;

    static int RanksOf(MPI_Comm comm) {
        int size = 1;
        MPI_Comm_size(comm, &size);
        return size;
    }
    static LedgerSettings Settings(const RunRequest& options, Order order, int ranks) {
        LedgerSettings settings;
        settings.order = order;
        settings.setLimits(options.limits());
        settings.splitDepth = options.splitDepth;
        settings.pieceMoves = PieceMoves * std::max(1, options.jobs);
        settings.reach = settings.pieceMoves * PiecesAheadPerWorker * std::max(1, ranks - 1);
        return settings;
    }

    void take(const Received& message);
    Merge merge();
    void handOut();
    UnitIt divide(UnitIt it);
    void assign(UnitIt it, int rank);
    void tighten();
    void findWorkForIdle();
    std::vector<std::int64_t> searchedIds() const;
    bool recallWaiting();
    void takeRecalled(const Received& message);
    void askToDivide();
    void takeGiven(const Received& message);
    void stopWorkers();
    void askWhere();
    WorkUnit saved(const LedgerUnit& unit, const Handout& handout) const;
    WorkUnit savable(WorkUnit work) const;
    RunPosition position() const;
    void progress();
    LongRunResult finishLocally();
    LongRunResult stopHere(std::string failure, bool save);

    const RunRequest options_;
    const Order order_;
    LongRunListener& listener_;
    const bool countedOnly_;
    MPI_Comm comm_;
    const int ranks_;

    RunLedger ledger_;
    // The search that divides units: one for the whole run, as it builds its tables once.
    UnitSearch divider_;
    std::unordered_map<std::int64_t, UnitIt> byId_;
    std::unordered_map<const LedgerUnit*, Handout> handouts_; // the units workers search
    std::int64_t nextId_ = 1;
    std::vector<int> held_; // units each rank holds
    int jobs_ = 1;
    int heldTarget_ = LeastHeld; // units each worker is to hold
    std::int64_t doneMoves_ = 0; // of the units searched by workers so far
    std::int64_t doneUnits_ = 0;
    std::int64_t buffered_ = 0; // coverings received and not reported
    int asked_ = 0;             // workers asked where they stand and not answered yet
    int recalling_ = 0;         // units asked back and not answered yet
    Clock::time_point lastProgress_ = Clock::now();
    Clock::time_point lastTightened_ = Clock::now();
};

void Coordinator::take(const Received& message) {
    if (message.tag == TagFailed) {
        Unpacker in(message.bytes);
        throw MpiError("rank " + std::to_string(message.source) + ": " + std::string(in.text()));
    }
    if (message.tag == TagProgress) {
        Unpacker in(message.bytes);
        const std::int64_t id = in.number(), moves = in.number();
        if (auto it = byId_.find(id); in.ok() && it != byId_.end()) it->second->liveMoves = moves;
        return;
    }
    if (message.tag == TagGiven) {
        takeGiven(message);
        return;
    }
    if (message.tag == TagRecalled) {
        takeRecalled(message);
        return;
    }
    if (message.tag == TagAt) {
        --asked_;
        Unpacker in(message.bytes);
        const std::int64_t id = in.number();
        const std::string_view bytes = in.text();
        const auto it = byId_.find(id);
        if (!in.atEnd() || it == byId_.end()) return;
        Handout& handout = handouts_.at(&*it->second);
        if (handout.rank != message.source) return;
        std::optional<WorkUnit> at = DecodeUnit(bytes, options_.board, order_);
        if (!at) return;
        handout.at = std::move(*at);
        return;
    }
    if (message.tag != TagFound && message.tag != TagDone) return;
    std::optional<FoundMessage> found = UnpackFound(message.bytes);
    if (!found)
        throw MpiError("rank " + std::to_string(message.source) +
                       " sent a message that cannot be read");
    const auto at = byId_.find(found->id);
    // From a unit dropped since: nothing in it counts.
    if (at == byId_.end() || handouts_.at(&*at->second).rank != message.source) return;
    const UnitIt it = at->second;
    buffered_ += static_cast<std::int64_t>(found->coverings.size()) + found->counted;
    it->work.found.takeFrom(found->coverings);
    // Coverings only counted come without their moves: they count as found at the moves the
    // unit had made when they were sent, no earlier than where they were. A limit of moves
    // then falls exactly still: the first one past it, or maybe past it, makes rank 0 search
    // the unit again up to it.
    if (found->counted > 0)
        it->work.found.addCounted(static_cast<std::size_t>(found->counted), found->moves);
    if (message.tag != TagDone) return;
    --held_[static_cast<std::size_t>(message.source)];
    const std::int64_t handedMoves = handouts_.at(&*it).asHandedOut.moves;
    handouts_.erase(&*it);
    byId_.erase(at);
    doneMoves_ += found->moves - handedMoves;
    ++doneUnits_;
    const std::int64_t average = std::max<std::int64_t>(1, doneMoves_ / doneUnits_);
    heldTarget_ = static_cast<int>(
        std::clamp<std::int64_t>(HeldMoves * jobs_ / average, LeastHeld, MostHeld));
    if (found->atBound && found->halt != Halt::None) {
        // Stopped on a bound, saying where: as a thread's search stopped there, it ends the
        // run when that bound turns out to be the limit itself, and is searched again up to
        // the limit otherwise.
        if (std::optional<WorkUnit> halted = DecodeUnit(found->haltedAt, options_.board, order_)) {
            SearchEnd end;
            end.halt = found->halt;
            end.moves = found->moves;
            end.state = std::move(halted->current);
            auto grid = std::make_shared<Veld>(options_.board);
            LayPosition(end.state, options_.pieces, *grid);
            end.grid = std::move(grid);
            ledger_.searched(it, end);
            return;
        }
    }
    if (found->atBound) {
        // Stopped on the bound it was given: a limit falls inside what it searched, or before
        // it. Only a search of it up to the limit where the run stands tells where exactly,
        // and with which board: rank 0 searches it again from its start once it comes first.
        buffered_ -= static_cast<std::int64_t>(it->work.found.size());
        it->searcher = 0;
        it->restart();
        return;
    }
    SearchEnd end;
    end.exhausted = true;
    end.moves = found->moves;
    ledger_.searched(it, end);
}

// Reports the first units' coverings and merges them as far as they are complete.
Coordinator::Merge Coordinator::merge() {
    for (;;) {
        if (ledger_.empty()) return Merge::Exhausted;
        LedgerUnit& head = ledger_.head();
        // A limit falls inside it: searched again from its start on this rank.
        if (head.work.toLimit && !head.running()) return Merge::Local;
        if (!head.work.found.empty()) {
            FoundCoverings fresh;
            ledger_.takeCoverings(fresh);
            RunLedger::Report report;
            ledger_.report(fresh, listener_, report);
            ledger_.reported(report, fresh);
            buffered_ -= static_cast<std::int64_t>(fresh.size()) -
                         static_cast<std::int64_t>(head.work.found.size());
            if (report.refused) return Merge::Refused;
        }
        switch (ledger_.settleHead()) {
        case RunLedger::Head::Exhausted:
            return Merge::Exhausted;
        case RunLedger::Head::AtLimit:
            return Merge::AtLimit;
        case RunLedger::Head::Restarted:
            return Merge::Local;
        case RunLedger::Head::Waiting:
            return Merge::Waiting;
        case RunLedger::Head::Merged:
            // A stop must not wait for a long backlog to be printed.
            if (listener_.interrupted()) return Merge::Waiting;
            break;
        }
    }
}

// Rank 0 searches the first placements of a unit itself, then gives away what is left to try
// at the division depth and above it: the unit becomes the subtree it stands in, and what
// was given away two new units after it.
Coordinator::UnitIt Coordinator::divide(UnitIt it) {
    struct Divider : UnitSearch::Client {
        RunLedger& ledger;
        UnitIt unit;
        int depth;
        bool given = false;
        Divider(RunLedger& l, UnitIt u, int d) : ledger(l), unit(u), depth(d) {}
        void checkIn(UnitSearch& search, bool atRefresh) override {
            if (!atRefresh) return;
            // Stopped at the refresh that gave work away, the search could stand below its
            // new floor (on a placement the hole check undoes) and go on into what it gave
            // away; from the next refresh on it stands inside what it kept.
            if (given || search.moveCount() >= DivideBudget) {
                search.requestStop();
            } else if (search.depth() >= depth &&
                       ledger.mayGiveAway(*unit, search.solutionCount(), search.belowMoveBound())) {
                if (auto away = search.giveAwayRest(depth)) {
                    given = true;
                    ledger.given(unit, away->floor, std::move(away->rest), away->restFloor,
                                 std::move(away->above), away->aboveFloor);
                }
            }
        }
    };
    const UnitIt none = ledger_.units().end();
    const std::optional<Bounds> bounds = ledger_.take(it, RankZero);
    if (!bounds) return none;
    const UnitSearch::Start start = UnitSearch::Start::Of(it->work);
    Divider divider(ledger_, it, ledger_.divisionDepth(*it));
    FoundCoverings found;
    const SearchEnd end = divider_.run(start, *bounds, found, divider);
    buffered_ += static_cast<std::int64_t>(found.size());
    it->work.found.takeFrom(found);
    if (end.halt != Halt::None) {
        // A limit lies in what it searched: see take().
        it->searcher = 0;
        buffered_ -= static_cast<std::int64_t>(it->work.found.size());
        it->restart();
        return none;
    }
    ledger_.searched(it, end);
    // What rank 0 searched stays here; the rest goes out as a unit of its own.
    if (it->work.stage == WorkUnit::Stage::Started) return ledger_.splitAtCurrent(it);
    return it->work.stage == WorkUnit::Stage::Fresh ? it : none;
}

void Coordinator::assign(UnitIt it, int rank) {
    const std::optional<Bounds> bounds = ledger_.take(it, rank);
    if (!bounds) return;
    Handout handout;
    handout.id = nextId_++;
    handout.rank = rank;
    handout.asHandedOut = it->work;
    handout.bounds = *bounds;
    WorkMessage message;
    message.id = handout.id;
    // Whatever lies before the unit, it cannot go past these from where the run stands.
    if (bounds->moves != NoBound) message.moveBound = bounds->moves;
    if (bounds->coverings != NoBound) message.solutionBound = bounds->coverings;
    message.countedOnly = countedOnly_;
    message.unit = it->work;
    Post(comm_, rank, TagWork, PackWork(message));
    byId_[handout.id] = it;
    handouts_[&*it] = std::move(handout);
    ++held_[static_cast<std::size_t>(rank)];
}

// A unit's bounds count the moves and coverings of the units before it as far as they have
// come. Handed out while those had hardly begun, a unit would search on until the limit of
// the whole run, though the units before it take most of that up: in a run with a limit of
// moves the workers searched twice the moves of a single-threaded run, all but one of them
// past the limit. Tightened as the units before it go on, as the threads' bounds are at every
// refresh, it stops near where the limit can still lie.
void Coordinator::tighten() {
    if (options_.maxMoves <= 0 && options_.maxSolutions <= 0) return;
    const auto now = Clock::now();
    if (now - lastTightened_ < TightenEvery) return;
    lastTightened_ = now;
    // One pass in order, adding up what lies before each unit as boundsOf() does.
    std::int64_t moves = ledger_.mergedMoves();
    std::int64_t coverings = ledger_.mergedCoverings();
    for (const LedgerUnit& unit : ledger_.units()) {
        const auto at = handouts_.find(&unit);
        const Bounds bounds = ledger_.boundsAfter(moves, coverings);
        moves += unit.movesSoFar();
        coverings += unit.work.coverings();
        if (at == handouts_.end()) continue;
        Handout& handout = at->second;
        if (bounds.moves >= handout.bounds.moves && bounds.coverings >= handout.bounds.coverings)
            continue;
        handout.bounds.moves = std::min(handout.bounds.moves, bounds.moves);
        handout.bounds.coverings = std::min(handout.bounds.coverings, bounds.coverings);
        // A limit that falls before the unit leaves it nothing: it stops at its first step.
        BoundsMessage message;
        message.id = handout.id;
        if (handout.bounds.moves != NoBound)
            message.moveBound = std::max<std::int64_t>(1, handout.bounds.moves);
        if (handout.bounds.coverings != NoBound)
            message.solutionBound = std::max<std::int64_t>(1, handout.bounds.coverings);
        Post(comm_, handout.rank, TagBounds, PackBounds(message));
    }
}

// A worker without work while nothing is left to hand out: as a thread without work does, it
// has the searches under way divide themselves. Without it, the search's last large unit
// kept one worker busy while the others waited: the 8 by 6 rectangle ran 1.1 times as fast
// on two workers as on one thread. The unit nearest the front is asked (what it gives
// away is needed first), one at a time; only a worker searching on one thread can divide
// its unit.
void Coordinator::askToDivide() {
    if (jobs_ != 1) return;
    for (const auto& entry : handouts_)
        if (entry.second.divideAsked) return;
    const std::vector<std::int64_t> searching = searchedIds();
    for (LedgerUnit& unit : ledger_.units()) {
        const auto at = handouts_.find(&unit);
        if (at == handouts_.end()) continue;
        Handout& handout = at->second;
        if (searching[static_cast<std::size_t>(handout.rank)] != handout.id ||
            unit.work.reported > 0 || !ledger_.mayGiveAway(unit, 0, true))
            continue;
        Packer out;
        out.number(handout.id);
        out.count(static_cast<std::uint64_t>(std::max(1, ledger_.divisionDepth(unit))));
        Post(comm_, handout.rank, TagDivide, out.bytes());
        handout.divideAsked = true;
        return;
    }
}

// A worker searches its units in the order they went out: the first it still holds is the one
// it searches now, the others wait. For each rank, the id of the first (INT64_MAX: none).
std::vector<std::int64_t> Coordinator::searchedIds() const {
    std::vector<std::int64_t> searching(static_cast<std::size_t>(ranks_), INT64_MAX);
    for (const auto& entry : handouts_) {
        std::int64_t& first = searching[static_cast<std::size_t>(entry.second.rank)];
        first = std::min(first, entry.second.id);
    }
    return searching;
}

// A worker without work while nothing more can go out. A worker holds units it has not begun,
// so as never to wait for rank 0 between two; behind one large unit they waited while the
// others had nothing: puzzle 2 up to 300,000,000 moves in the fewest order left one of two
// workers idle for 16 s of 180 s, and the whole run was 1.14 times as fast as one thread. So
// units waiting come back to be handed out again; with none waiting anywhere, the search
// under way nearest the front divides itself.
void Coordinator::findWorkForIdle() {
    bool idle = false;
    for (int rank = 1; rank < ranks_; ++rank)
        idle = idle || held_[static_cast<std::size_t>(rank)] == 0;
    if (!idle || recalling_ > 0) return;
    if (!recallWaiting()) askToDivide();
}

// Asks each worker for the front half of the units it has not begun (the front: needed first,
// and the half, so that two workers do not hand their units back and forth at every unit).
// False when no worker holds a unit waiting.
bool Coordinator::recallWaiting() {
    const std::vector<std::int64_t> searching = searchedIds();
    std::vector<std::vector<Handout*>> waiting(static_cast<std::size_t>(ranks_));
    for (LedgerUnit& unit : ledger_.units()) {
        const auto at = handouts_.find(&unit);
        if (at == handouts_.end()) continue;
        Handout& handout = at->second;
        if (handout.id != searching[static_cast<std::size_t>(handout.rank)] && !handout.recallAsked)
            waiting[static_cast<std::size_t>(handout.rank)].push_back(&handout);
    }
    for (const std::vector<Handout*>& units : waiting)
        for (std::size_t n = 0; n < (units.size() + 1) / 2; ++n) {
            Packer out;
            out.number(units[n]->id);
            Post(comm_, units[n]->rank, TagRecall, out.bytes());
            units[n]->recallAsked = true;
            ++recalling_;
        }
    return recalling_ > 0;
}

// A worker's answer to a recall: a unit given back is free to go out again.
void Coordinator::takeRecalled(const Received& message) {
    Unpacker in(message.bytes);
    const std::int64_t id = in.number(), givenBack = in.number();
    if (!in.atEnd() || (givenBack != 0 && givenBack != 1))
        throw MpiError("rank " + std::to_string(message.source) +
                       " sent a message that cannot be read");
    recalling_ = std::max(0, recalling_ - 1);
    const auto at = byId_.find(id);
    if (at == byId_.end()) return;
    Handout& handout = handouts_.at(&*at->second);
    if (handout.rank != message.source) return;
    handout.recallAsked = false;
    if (givenBack == 0) return;
    --held_[static_cast<std::size_t>(message.source)];
    ledger_.searched(at->second, std::nullopt);
    handouts_.erase(&*at->second);
    byId_.erase(at);
}

// A worker's answer: what its unit gave away becomes units after it, and the unit ends at
// its new floor, also as saved at a stop.
void Coordinator::takeGiven(const Received& message) {
    std::optional<GivenMessage> given = UnpackGiven(message.bytes);
    if (!given)
        throw MpiError("rank " + std::to_string(message.source) +
                       " sent a message that cannot be read");
    const auto at = byId_.find(given->id);
    if (at == byId_.end()) return;
    Handout& handout = handouts_.at(&*at->second);
    if (handout.rank != message.source) return;
    handout.divideAsked = false;
    if (given->rest.empty()) return;
    std::optional<WorkUnit> rest = DecodeUnit(given->rest, options_.board, order_);
    std::optional<WorkUnit> above;
    if (!given->above.empty()) above = DecodeUnit(given->above, options_.board, order_);
    if (!rest || (!given->above.empty() && !above))
        throw MpiError("rank " + std::to_string(message.source) +
                       " gave away units that cannot be read");
    std::optional<UnitState> aboveStart;
    if (above) aboveStart = std::move(above->start);
    ledger_.given(at->second, given->floor, std::move(rest->start), rest->floor,
                  std::move(aboveStart), above ? above->floor : 0);
    handout.asHandedOut.floor = given->floor;
}

void Coordinator::handOut() {
    // A limit already reached leaves nothing further to search.
    if (ledger_.coveringsLimitReached() ||
        buffered_ >= (countedOnly_ ? MostBufferedCounted : MostBuffered))
        return;
    for (int rank = 1; rank < ranks_; ++rank) {
        while (held_[static_cast<std::size_t>(rank)] < heldTarget_) {
            const UnitIt it = ledger_.nextRunnable();
            // Nothing to hand out: nothing runnable, or a unit searched up to a limit, which
            // this rank searches once it comes first (nothing after it counts).
            if (it == ledger_.units().end() || it->work.toLimit) {
                findWorkForIdle();
                return;
            }
            // Units go out from their start: one searched part way leaves what it searched
            // here. A fresh one is divided before it goes out, once: what it gives away is
            // divided in turn.
            UnitIt out = it;
            if (it->work.stage == WorkUnit::Stage::Started)
                out = ledger_.splitAtCurrent(it);
            else if (it->work.reported == 0)
                out = divide(it);
            if (out == ledger_.units().end()) continue;
            assign(out, rank);
        }
    }
}

// At a stop, every worker that holds units says where the one it searches stands, so that
// the checkpoint keeps the work done inside units not finished. mpirun kills the ranks about
// a second after passing Ctrl-C on: a worker that does not answer in time loses its unit's
// progress, nothing else. Workers of several threads search with LongRun, which cannot say
// where a unit stands from outside and looks at messages only a few times a second: they are
// not asked, and their units go back to where they were handed out.
void Coordinator::askWhere() {
    constexpr auto Patience = std::chrono::milliseconds(250);
    asked_ = 0;
    if (options_.jobs != 1) return;
    try {
        for (int rank = 1; rank < ranks_; ++rank)
            if (held_[static_cast<std::size_t>(rank)] > 0) {
                Post(comm_, rank, TagWhere, std::string());
                ++asked_;
            }
        const auto deadline = Clock::now() + Patience;
        while (asked_ > 0 && Clock::now() < deadline) {
            bool busy = false;
            while (std::optional<Received> message = Poll(comm_)) {
                take(*message);
                busy = true;
            }
            AdvancePosted();
            if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const MpiError&) {
        // A worker gone: its units go back to where they were handed out.
    }
}

// Drops every unit the workers hold: each goes back to what saved() makes of it.
void Coordinator::stopWorkers() {
    try {
        for (int rank = 1; rank < ranks_; ++rank)
            if (held_[static_cast<std::size_t>(rank)] > 0)
                Post(comm_, rank, TagStop, std::string());
    } catch (const MpiError&) {
        // A rank that cannot be told has died; the job ends with it, and nothing it held
        // counts.
    }
    std::fill(held_.begin(), held_.end(), 0);
    recalling_ = 0;
    for (LedgerUnit& unit : ledger_.units()) {
        const auto handout = handouts_.find(&unit);
        if (handout == handouts_.end()) continue;
        unit.work = saved(unit, handout->second);
        unit.searcher = 0;
    }
    handouts_.clear();
    byId_.clear();
    buffered_ = 0;
    for (const LedgerUnit& unit : ledger_.units())
        buffered_ += static_cast<std::int64_t>(unit.work.found.size());
}

// What a checkpoint keeps of a unit a worker searches. When its worker said where it paused,
// it is saved as started there, with the coverings it found and not yet reported, as LongRun
// saves one. Otherwise its progress cannot be saved: it goes back to where it was handed out,
// and when coverings of it were reported since, it is searched again from its start past
// them.
WorkUnit Coordinator::saved(const LedgerUnit& unit, const Handout& handout) const {
    WorkUnit work = handout.asHandedOut;
    if (handout.at) {
        work.stage = WorkUnit::Stage::Started;
        work.current = handout.at->current;
        work.moves = handout.at->moves;
        work.reported = unit.work.reported;
        work.found = unit.work.found;
    } else if (unit.work.reported > handout.asHandedOut.reported) {
        work.stage = WorkUnit::Stage::Fresh;
        work.moves = 0;
        work.reported = unit.work.reported;
        work.found.clear();
    }
    return work;
}

// A checkpoint holds a unit's coverings, not their number: a unit that holds coverings only
// counted (which have no rows) is saved to be searched again from its start, past those
// reported already. Every unit a worker searches went out from its start.
WorkUnit Coordinator::savable(WorkUnit work) const {
    bool counted = false;
    for (std::size_t n = 0; n < work.found.size() && !counted; ++n)
        counted = work.found.rows(n).empty();
    if (!counted) return work;
    work.stage = WorkUnit::Stage::Fresh;
    work.moves = 0;
    work.found.clear();
    return work;
}

RunPosition Coordinator::position() const {
    RunPosition position = ledger_.position();
    auto saving = position.units.begin();
    for (const LedgerUnit& unit : ledger_.units()) {
        if (saving == position.units.end()) break;
        if (const auto handout = handouts_.find(&unit); handout != handouts_.end())
            *saving = saved(unit, handout->second);
        *saving = savable(std::move(*saving));
        ++saving;
    }
    return position;
}

void Coordinator::progress() {
    const auto now = Clock::now();
    if (now - lastProgress_ < std::chrono::milliseconds(200)) return;
    lastProgress_ = now;
    const std::vector<ShareMark> marks = ledger_.shareMarks();
    listener_.progress(ledger_.movesSoFar(), ledger_.solutionCount(),
                       marks.empty() ? -1 : ShareDone(options_.board, options_.pieces, marks));
}

// A limit falls inside the first unit: this rank searches on from the merged position, as
// the single-threaded run would, and stops exactly where it does.
LongRunResult Coordinator::finishLocally() {
    stopWorkers();
    // The first unit, searched up to the limit, goes on to the end of the search: nothing
    // after it counts.
    RunPosition from = ledger_.position();
    from.units.resize(1);
    LongRun longRun(options_);
    return longRun.run(listener_, &from);
}

// The summary of a stopped run counts the moves up to where it resumes, as on threads; the
// workers may have searched much further in units after the first, which the checkpoint keeps.
// Said plainly, so that no one takes the summary for all that was searched.
void SayWhatLiesAhead(const RunPosition& position) {
    std::int64_t moves = 0, units = 0;
    for (std::size_t i = 1; i < position.units.size(); ++i)
        if (position.units[i].stage != WorkUnit::Stage::Fresh) {
            moves += position.units[i].moves;
            ++units;
        }
    if (units == 0) return;
    std::fprintf(stderr,
                 "tessal-mpi: the moves shown count up to where the run resumes; %" PRId64
                 " more, searched in %" PRId64 " units further on, are kept in the checkpoint\n",
                 moves, units);
}

// Stopped by a signal, a refused covering or a failure: the run stands at the first unit's
// position, as a run on threads does.
LongRunResult Coordinator::stopHere(std::string failure, bool save) {
    if (save) {
        // Saved at once as it stands, units under way from where they were handed out: mpirun
        // may kill this rank before the workers have said where they are, or before it is
        // scheduled again on a loaded machine. The caller saves the fuller position after.
        listener_.checkpoint(position());
        askWhere();
    }
    stopWorkers();
    for (LedgerUnit& unit : ledger_.units())
        unit.work = savable(std::move(unit.work));
    LongRunResult result;
    result.stopped = true;
    result.interrupted = true;
    result.failure = std::move(failure);
    result.position = ledger_.position();
    result.solutionCount = ledger_.solutionCount();
    result.moveCount =
        ledger_.stoppedAt(options_.board, options_.pieces, options_.distinct, result.grid);
    if (save) SayWhatLiesAhead(result.position);
    return result;
}

LongRunResult Coordinator::run(const RunPosition* from) {
    ledger_.start(from ? *from : RunPosition::Beginning(order_));
    for (const LedgerUnit& unit : ledger_.units())
        buffered_ += static_cast<std::int64_t>(unit.work.found.size());
    try {
        for (;;) {
            bool busy = false;
            while (std::optional<Received> message = Poll(comm_)) {
                take(*message);
                busy = true;
            }
            AdvancePosted();
            switch (merge()) {
            case Merge::Exhausted: {
                stopWorkers();
                LongRunResult result;
                result.moveCount = ledger_.mergedMoves();
                result.solutionCount = ledger_.solutionCount();
                result.grid = options_.board;
                return result;
            }
            case Merge::AtLimit: {
                // Its search stopped exactly where the limit ends the run.
                stopWorkers();
                const LedgerUnit& head = ledger_.head();
                LongRunResult result;
                result.stopped = true;
                result.moveCount = ledger_.mergedMoves() + head.work.moves;
                result.solutionCount = ledger_.solutionCount();
                result.grid = *head.haltGrid;
                return result;
            }
            case Merge::Local:
                return finishLocally();
            case Merge::Refused:
                return stopHere({}, false);
            case Merge::Waiting:
                break;
            }
            if (listener_.interrupted()) return stopHere({}, true);
            if (listener_.wantsCheckpoint()) listener_.checkpoint(position());
            handOut();
            tighten();
            progress();
            if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const MpiError& error) {
        // An MPI call that failed, a worker that failed: what was merged stays good.
        return stopHere(error.what(), false);
    }
}

} // namespace

LongRunResult RunCoordinator(const RunRequest& request, LongRunListener& listener,
                             const RunPosition* from, MPI_Comm comm) {
    const Order order = from && !from->units.empty() ? from->order() : request.order;
    Coordinator coordinator(request, order, listener, comm);
    return coordinator.run(from);
}

} // namespace tessal::cli::mpi
