#include "cli/mpicoordinator.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cli/mpiwire.h"
#include "solver/checkpoint.h"

namespace tessal::cli::mpi {
namespace {

using Clock = std::chrono::steady_clock;

// Units a worker holds at once: at least the one it searches and the next, so that it never
// waits for rank 0 between two; of small units, enough for this many moves on each of its
// threads (about a tenth of a second), as rank 0 looks for messages only every millisecond.
constexpr int LeastHeld = 2;
constexpr int MostHeld = 64;
constexpr std::int64_t HeldMoves = std::int64_t{1} << 23;
// Units handed out or searched ahead of the first unmerged one, per worker, beyond those it
// holds: their coverings wait in rank 0's memory until the units before them are merged.
constexpr std::size_t AheadPerWorker = 32;
// Coverings received and not reported yet, at most, before more units go out: a board rich in
// coverings must not fill rank 0's memory while the first unit takes its time.
constexpr std::int64_t MostBuffered = std::int64_t{1} << 20;
// Dividing a unit, rank 0 searches its first placements itself; a unit whose subtrees are
// all this small it searches whole, and one it could not divide by then goes out whole.
constexpr std::int64_t DivideInterval = 8;
constexpr std::int64_t DivideBudget = 1 << 21;

// A unit of work in the single-threaded order and what rank 0 knows of it.
struct Entry {
    std::int64_t id = 0;
    WorkUnit work;          // as handed out, or to be handed out
    bool divisible = false; // several subtrees: divided before it is handed out
    bool learns = false;    // one subtree given away at the division depth
    int rank = 0;           // the worker searching it; 0: none
    bool done = false;      // searched to its end, or to its bound
    bool atBound = false;   // stopped at the bound it was given
    std::int64_t moves = 0; // done: its moves, counted from its start
    std::int64_t liveMoves = 0;
    FoundCoverings found; // received from its search and not reported yet, from `next` on
    std::size_t next = 0;
    std::int64_t streamed = 0; // of its coverings, reported while it was searched
    std::int64_t counted = 0;  // coverings only counted, after those in `found`
    // Where its worker paused it at a stop, when it could say: its search stands at
    // `current` after `moves` moves from its start.
    std::optional<WorkUnit> at;
};

class Coordinator {
public:
    Coordinator(const Veld& board, const PieceCatalogue& pieces, const LongRunOptions& options,
                LongRunListener& listener, bool countedOnly, MPI_Comm comm)
        : board_(board), pieces_(pieces), options_(options), listener_(listener),
          countedOnly_(countedOnly), comm_(comm) {
        int size = 1;
        MPI_Comm_size(comm_, &size);
        held_.assign(static_cast<std::size_t>(size), 0);
        splitDepth_ = options_.splitDepth > 0
                          ? options_.splitDepth
                          : std::clamp(board_.emptyCount() / PieceCells - 6, 1, PieceCount);
        jobs_ = std::max(1, options_.jobs);
        wantedMoves_ = (std::int64_t{1} << 25) * jobs_;
    }

    LongRunResult run(const RunPosition* from);

private:
    enum class Merge { Waiting, Exhausted, Local };
    using EntryIt = std::list<Entry>::iterator;

    void take(const Received& message);
    Merge merge();
    void handOut();
    void divide(EntryIt it);
    void assign(EntryIt it, int rank);
    void learn(const Entry& entry);
    void stopWorkers();
    void askWhere();
    RunPosition position() const;
    void progress();
    LongRunResult finishLocally();
    LongRunResult stopHere(std::string failure);
    EntryIt add(EntryIt before, WorkUnit work, bool divisible);

    const Veld& board_;
    const PieceCatalogue& pieces_;
    const LongRunOptions options_;
    LongRunListener& listener_;
    const bool countedOnly_;
    MPI_Comm comm_;

    // The search that divides units: one for the whole run, as it builds its tables once.
    Veld divideGrid_;
    Solver divider_{divideGrid_, pieces_};
    std::list<Entry> units_;
    std::unordered_map<std::int64_t, EntryIt> byId_;
    std::int64_t nextId_ = 1;
    std::int64_t mergedMoves_ = 0;
    std::int64_t solutionCount_ = 0;
    std::vector<int> held_; // units each rank holds
    int splitDepth_ = 1;
    int jobs_ = 1;
    std::int64_t wantedMoves_ = 0;
    bool wholeBundles_ = false;  // units of several subtrees go out undivided
    int heldTarget_ = LeastHeld; // units each worker is to hold
    std::int64_t doneMoves_ = 0; // of the units searched by workers so far
    std::int64_t doneUnits_ = 0;
    std::int64_t buffered_ = 0; // coverings received and not reported
    int asked_ = 0;             // workers asked where they stand and not answered yet
    Clock::time_point lastProgress_ = Clock::now();
};

Coordinator::EntryIt Coordinator::add(EntryIt before, WorkUnit work, bool divisible) {
    Entry entry;
    entry.id = nextId_++;
    entry.divisible = divisible;
    if (work.stage == WorkUnit::Stage::Searched) {
        entry.done = true;
        entry.moves = work.moves;
        buffered_ += static_cast<std::int64_t>(work.found.size());
        entry.found = std::move(work.found);
        work.found.clear();
    }
    entry.work = std::move(work);
    const EntryIt it = units_.insert(before, std::move(entry));
    byId_[it->id] = it;
    return it;
}

void Coordinator::take(const Received& message) {
    if (message.tag == TagFailed) {
        Unpacker in(message.bytes);
        throw MpiError("rank " + std::to_string(message.source) + ": " + std::string(in.text()));
    }
    if (message.tag == TagProgress) {
        Unpacker in(message.bytes);
        const std::int64_t id = in.number(), moves = in.number();
        if (auto it = byId_.find(id); in.ok() && it != byId_.end() && !it->second->done)
            it->second->liveMoves = moves;
        return;
    }
    if (message.tag == TagAt) {
        --asked_;
        Unpacker in(message.bytes);
        const std::int64_t id = in.number();
        const std::string_view bytes = in.text();
        const auto it = byId_.find(id);
        if (!in.atEnd() || it == byId_.end() || it->second->done ||
            it->second->rank != message.source)
            return;
        std::optional<WorkUnit> at = DecodeUnit(bytes, board_, options_.order);
        if (!at) return;
        it->second->at = std::move(*at);
        return;
    }
    if (message.tag != TagFound && message.tag != TagDone) return;
    std::optional<FoundMessage> found = UnpackFound(message.bytes);
    if (!found)
        throw MpiError("rank " + std::to_string(message.source) +
                       " sent a message that cannot be read");
    const auto at = byId_.find(found->id);
    // From a unit dropped since: nothing in it counts.
    if (at == byId_.end() || at->second->rank != message.source) return;
    Entry& entry = *at->second;
    buffered_ += static_cast<std::int64_t>(found->coverings.size());
    entry.found.takeFrom(found->coverings);
    entry.counted += found->counted;
    if (message.tag == TagDone) {
        entry.done = true;
        entry.atBound = found->atBound;
        entry.moves = found->moves;
        entry.rank = 0;
        --held_[static_cast<std::size_t>(message.source)];
        if (entry.learns && !entry.atBound) learn(entry);
        doneMoves_ += entry.moves - entry.work.moves;
        ++doneUnits_;
        const std::int64_t average = std::max<std::int64_t>(1, doneMoves_ / doneUnits_);
        heldTarget_ = static_cast<int>(
            std::clamp<std::int64_t>(HeldMoves * jobs_ / average, LeastHeld, MostHeld));
    }
}

// A piece one depth shallower holds several times as many moves: the depth moves by one for
// every eightfold difference from the size wanted.
// On a small board even the subtrees at the shallowest depth take a worker a millisecond or
// less, and units of several of them (what is left at a depth, given away) go out whole.
void Coordinator::learn(const Entry& entry) {
    if (options_.splitDepth > 0) return;
    if (entry.moves < wantedMoves_ / 8) {
        if (splitDepth_ == 1) wholeBundles_ = true;
        splitDepth_ = std::max(1, splitDepth_ - 1);
    }
    if (entry.moves > wantedMoves_ * 8) {
        if (wholeBundles_)
            wholeBundles_ = false;
        else
            splitDepth_ = std::min(PieceCount, splitDepth_ + 1);
    }
}

// Reports the first units' coverings and merges them as far as they are complete.
Coordinator::Merge Coordinator::merge() {
    while (!units_.empty()) {
        Entry& head = units_.front();
        // A limit falls inside it: searched again from its start on this rank.
        if (head.work.toLimit) return Merge::Local;
        for (; head.next < head.found.size(); ++head.next) {
            // A stop must not wait for a long backlog to be printed.
            if (listener_.interrupted()) return Merge::Waiting;
            const std::int64_t moveCount = mergedMoves_ + head.found.moves(head.next);
            if ((options_.maxMoves > 0 && moveCount >= options_.maxMoves) ||
                (options_.maxSolutions > 0 && solutionCount_ >= options_.maxSolutions))
                return Merge::Local;
            if (!listener_.solution(solutionCount_ + 1, moveCount, head.found.rows(head.next)))
                return Merge::Local; // the local run meets the refusal again and stops before it
            ++solutionCount_;
            ++head.streamed;
            --buffered_;
        }
        head.found.clear();
        head.next = 0;
        // The run stops at the last covering reported: where exactly, and with which board,
        // only a search of this unit up to it tells.
        if (options_.maxSolutions > 0 && solutionCount_ >= options_.maxSolutions)
            return Merge::Local;
        if (!head.done) return Merge::Waiting;
        if (head.atBound ||
            (options_.maxMoves > 0 && mergedMoves_ + head.moves >= options_.maxMoves) ||
            (options_.maxSolutions > 0 && solutionCount_ + head.counted >= options_.maxSolutions))
            return Merge::Local;
        // Coverings only counted were never to be shown: they count, in order, all the same.
        solutionCount_ += head.counted;
        mergedMoves_ += head.moves;
        byId_.erase(head.id);
        units_.pop_front();
    }
    return Merge::Exhausted;
}

// Rank 0 searches the first placements of a unit of several subtrees itself, then gives
// away what is left to try at the division depth and above it (Solver::giveAwayRest): the
// unit becomes the subtree it stands in, and what was given away two new units after it.
void Coordinator::divide(EntryIt it) {
    struct Host : SearchHost {
        Veld& grid;
        int depth;
        std::optional<Solver::GivenWork> given;
        FoundCoverings found;
        explicit Host(Veld& g, int d) : grid(g), depth(d) {}
        void reportSolution(Solver& solver) override { found.add(solver.moveCount(), grid); }
        void refresh(Solver& solver) override {
            // Stopped at the refresh that gave work away, the search could stand below its
            // new floor (on a placement the hole check undoes) and go on into what it gave
            // away; from the next refresh on it stands inside what it kept.
            if (given || solver.moveCount() >= DivideBudget)
                solver.requestStop();
            else if (solver.state().Depth >= depth)
                given = solver.giveAwayRest(depth);
        }
    };
    Entry& entry = *it;
    Veld& grid = divideGrid_;
    grid = board_;
    LayPosition(entry.work.start, pieces_, grid);
    Solver& solver = divider_;
    solver.setRefreshInterval(DivideInterval);
    solver.setFloorDepth(entry.work.floor);
    Host host(grid, splitDepth_);
    solver.Resume(host, std::get<SearchState>(entry.work.start), 0, 0);
    entry.divisible = false;
    if (solver.exhausted()) {
        entry.work.stage = WorkUnit::Stage::Searched;
        entry.work.moves = solver.moveCount();
        entry.done = true;
        entry.moves = solver.moveCount();
        buffered_ += static_cast<std::int64_t>(host.found.size());
        entry.found = std::move(host.found);
    } else {
        entry.work.stage = WorkUnit::Stage::Started;
        entry.work.floor = solver.floorDepth();
        entry.work.current = solver.state();
        entry.work.moves = solver.moveCount();
        entry.work.found = std::move(host.found);
        entry.learns = host.given.has_value();
    }
    if (!host.given) return;
    const EntryIt after = std::next(it);
    WorkUnit rest;
    rest.start = host.given->rest;
    rest.floor = host.given->rest.Depth;
    add(after, std::move(rest), true);
    if (host.given->above) {
        WorkUnit above;
        above.start = *host.given->above;
        above.floor = host.given->aboveFloor;
        add(after, std::move(above), true);
    }
}

void Coordinator::assign(EntryIt it, int rank) {
    WorkMessage message;
    message.id = it->id;
    // Whatever lies before the unit, it cannot go past the limits from where the run stands.
    if (options_.maxMoves > 0) message.moveBound = options_.maxMoves - mergedMoves_;
    if (options_.maxSolutions > 0)
        message.solutionBound = it->work.reported + options_.maxSolutions - solutionCount_;
    message.countedOnly = countedOnly_;
    message.unit = it->work;
    Post(comm_, rank, TagWork, PackWork(message));
    it->rank = rank;
    it->liveMoves = it->work.moves;
    ++held_[static_cast<std::size_t>(rank)];
}

void Coordinator::handOut() {
    // A limit already reached leaves nothing further to search.
    if (options_.maxSolutions > 0 && solutionCount_ >= options_.maxSolutions) return;
    if (buffered_ >= MostBuffered) return;
    const std::size_t workers = held_.size() - 1;
    for (std::size_t rank = 1; rank < held_.size(); ++rank) {
        while (held_[rank] < heldTarget_) {
            EntryIt it = units_.begin();
            std::size_t ahead = 0;
            for (; it != units_.end() && (it->rank != 0 || it->done); ++it)
                ++ahead;
            if (it == units_.end() ||
                ahead >= (AheadPerWorker + static_cast<std::size_t>(heldTarget_)) * workers)
                return;
            // What is left of the whole search above the division depth is always divided;
            // so is everything once that is gone, so that the last units are small.
            const bool whole = wholeBundles_ && it->work.floor > 0 &&
                               std::any_of(std::next(it), units_.end(), [](const Entry& later) {
                                   return later.divisible && later.work.floor == 0;
                               });
            if (it->divisible && !whole) {
                divide(it);
                continue;
            }
            assign(it, static_cast<int>(rank));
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
        for (std::size_t rank = 1; rank < held_.size(); ++rank)
            if (held_[rank] > 0) {
                Post(comm_, static_cast<int>(rank), TagWhere, std::string());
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

void Coordinator::stopWorkers() {
    try {
        for (std::size_t rank = 1; rank < held_.size(); ++rank)
            if (held_[rank] > 0) Post(comm_, static_cast<int>(rank), TagStop, std::string());
    } catch (const MpiError&) {
        // A rank that cannot be told has died; the job ends with it, and nothing it held
        // counts.
    }
    std::fill(held_.begin(), held_.end(), 0);
    for (Entry& entry : units_)
        entry.rank = 0;
}

// Where the run stands, as a checkpoint saves it. A unit whose worker said where it paused is
// saved as started there, with the coverings it found and not yet reported, as LongRun saves
// one. Of other units not finished (searched by LongRun on a worker of several threads, or
// whose worker did not answer) the progress cannot be saved: they go back to where they were
// handed out, and the first one, when it has reported coverings, is searched again from its
// start past them.
RunPosition Coordinator::position() const {
    RunPosition position;
    position.mergedMoves = mergedMoves_;
    position.solutionCount = solutionCount_;
    bool first = true;
    for (const Entry& entry : units_) {
        WorkUnit unit = entry.work;
        // What the run has reported of it so far; with `pending`, the coverings it found and
        // has not reported yet as well.
        const auto reportedSoFar = [&](bool pending) {
            unit.reported = entry.work.reported + entry.streamed;
            unit.found.clear();
            if (pending)
                for (std::size_t n = entry.next; n < entry.found.size(); ++n)
                    unit.found.add(entry.found.moves(n), entry.found.rows(n));
        };
        // A checkpoint holds a searched unit's coverings, not their number.
        if (entry.done && !entry.atBound && entry.counted == 0) {
            unit.stage = WorkUnit::Stage::Searched;
            unit.moves = entry.moves;
            reportedSoFar(true);
        } else if (!entry.done && entry.at && entry.counted == 0) {
            unit.stage = WorkUnit::Stage::Started;
            unit.current = entry.at->current;
            unit.moves = entry.at->moves;
            reportedSoFar(true);
        } else if (first && entry.streamed > 0) {
            unit.stage = WorkUnit::Stage::Fresh;
            unit.moves = 0;
            reportedSoFar(false);
        }
        first = false;
        position.units.push_back(std::move(unit));
    }
    return position;
}

void Coordinator::progress() {
    const auto now = Clock::now();
    if (now - lastProgress_ < std::chrono::milliseconds(200)) return;
    lastProgress_ = now;
    std::int64_t moves = mergedMoves_;
    std::vector<ShareMark> marks;
    for (const Entry& entry : units_) {
        moves += entry.done ? entry.moves : entry.rank != 0 ? entry.liveMoves : entry.work.moves;
        ShareMark mark;
        mark.start = std::get<SearchState>(entry.work.start);
        mark.searched = entry.done && !entry.atBound;
        if (entry.work.stage == WorkUnit::Stage::Started)
            mark.at = std::get<SearchState>(entry.work.current);
        marks.push_back(std::move(mark));
    }
    listener_.progress(moves, solutionCount_, ShareDone(board_, pieces_, marks));
}

// A limit falls inside the first unit: this rank searches on from the merged position, as
// the single-threaded run would, and stops exactly where it does.
LongRunResult Coordinator::finishLocally() {
    stopWorkers();
    const RunPosition from = position();
    LongRun longRun(board_, pieces_, options_);
    return longRun.run(listener_, &from);
}

// Stopped by a signal or a failure: the run stands at the first unit's position.
LongRunResult Coordinator::stopHere(std::string failure) {
    if (failure.empty()) {
        // Saved at once as it stands, units under way from where they were handed out: mpirun
        // may kill this rank before the workers have said where they are, or before it is
        // scheduled again on a loaded machine. The caller saves the fuller position after.
        listener_.checkpoint(position());
        askWhere();
    }
    stopWorkers();
    LongRunResult result;
    result.stopped = true;
    result.interrupted = true;
    result.failure = std::move(failure);
    result.position = position();
    result.solutionCount = solutionCount_;
    result.moveCount = result.position.headMoveCount();
    result.grid = board_;
    if (!result.position.units.empty()) {
        const WorkUnit& head = result.position.units.front();
        LayPosition(head.stage == WorkUnit::Stage::Started ? head.current : head.start, pieces_,
                    result.grid);
    }
    return result;
}

LongRunResult Coordinator::run(const RunPosition* from) {
    const RunPosition start = from ? *from : RunPosition::Beginning();
    mergedMoves_ = start.mergedMoves;
    solutionCount_ = start.solutionCount;
    for (const WorkUnit& work : start.units)
        add(units_.end(), work,
            work.stage == WorkUnit::Stage::Fresh && work.reported == 0 && !work.toLimit);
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
                result.moveCount = mergedMoves_;
                result.solutionCount = solutionCount_;
                result.grid = board_;
                return result;
            }
            case Merge::Local:
                return finishLocally();
            case Merge::Waiting:
                break;
            }
            if (listener_.interrupted()) return stopHere({});
            if (listener_.wantsCheckpoint()) listener_.checkpoint(position());
            handOut();
            progress();
            if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const MpiError& error) {
        // An MPI call that failed, a worker that failed: what was merged stays good.
        return stopHere(error.what());
    }
}

} // namespace

LongRunResult RunCoordinator(const Veld& board, const PieceCatalogue& pieces,
                             const LongRunOptions& options, LongRunListener& listener,
                             const RunPosition* from, bool countedOnly, MPI_Comm comm) {
    Coordinator coordinator(board, pieces, options, listener, countedOnly, comm);
    return coordinator.run(from);
}

} // namespace tessal::cli::mpi
