#pragma once

// Rank 0's side of a run on MPI ranks, in three files: the run itself, handing units out and
// merging what comes back (mpicoordinator.cpp); sharing the work among the workers as they
// go (mpiworkshare.cpp); and a stop, with the position it saves (mpistop.cpp).

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/mpiwire.h"
#include "solver/run/longrun.h"
#include "solver/run/runledger.h"
#include "solver/run/unitsearch.h"

namespace tessal::cli::mpi::rank0 {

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

} // namespace tessal::cli::mpi::rank0
