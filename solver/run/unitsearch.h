#pragma once

// The search of one unit of a long run, in either order, within the bounds the run's limits
// set: what a thread of LongRun and a worker rank of tessal-mpi both do with a unit. Kept
// from one unit to the next, so that the search builds its tables once.

#include <cstdint>
#include <memory>
#include <optional>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/run/longrun.h"
#include "solver/run/runledger.h"

namespace tessal {

class FewestTables;

class UnitSearch {
public:
    // Whom the search reports to while it runs, on its own thread.
    class Client {
    public:
        virtual ~Client() = default;
        // At every refresh of the search (`atRefresh`: right after a placement, where a
        // single-threaded run stopped by a move limit stands), and whenever the batch holds
        // the batch size of coverings. May take the batch's coverings, update the bounds,
        // give work away (at a refresh) or stop the search.
        virtual void checkIn(UnitSearch& search, bool atRefresh) = 0;
        // Whether to stop before the first step.
        virtual bool stopAtStart() { return false; }
    };

    // `board` holds the empty board; `pieces` has piece 23 analysed for it. `fewestTables`:
    // in the fewest order, the tables of FewestSearch::BuildTables for that board, which never
    // change and are shared by the searches of a run's threads; null, the search builds its
    // own.
    UnitSearch(const Veld& board, const PieceCatalogue& pieces, Order order, bool distinct,
               std::shared_ptr<const FewestTables> fewestTables = nullptr);
    ~UnitSearch();
    UnitSearch(const UnitSearch&) = delete;
    UnitSearch& operator=(const UnitSearch&) = delete;

    void setRefreshInterval(std::int64_t placements);
    // The client checks in once the batch holds this many coverings.
    void setBatchSize(std::size_t coverings);
    // Off: the batch takes each covering's move count only, with no rows (for a run whose
    // coverings are only counted).
    void setRowsWanted(bool wanted);

    // Where a unit's search begins, taken from the unit while no one else changes it.
    struct Start {
        UnitState from; // its start when fresh, else where its search stands
        int floor = 0;
        std::int64_t moves = 0;     // made before, counted from the unit's start
        std::int64_t coverings = 0; // found before
        std::int64_t reported = 0;  // of its first coverings, reported already
        static Start Of(const WorkUnit& unit);
    };
    // Searches a unit from `start` until it ends, reaches a bound or is stopped; its
    // coverings after the ones reported go into `batch`, in order, with their move counts
    // from the unit's start.
    SearchEnd run(const Start& start, const Bounds& bounds, FoundCoverings& batch, Client& client);

    // While it runs, from Client::checkIn, on its thread.
    std::int64_t moveCount() const;
    std::int64_t solutionCount() const;
    UnitState state() const;
    // The depth of the tree where it stands (frames, in the fewest order).
    int depth() const;
    FoundCoverings& batch() { return *batch_; }
    // Takes the bounds the run has for the unit now; false when it is past them already.
    bool update(const Bounds& bounds);
    // Whether its search may go on past this move: what it gives away then can be searched.
    bool belowMoveBound() const { return moveCount() < moveBound_; }
    struct Given {
        int floor = 0; // where the divided search now ends
        UnitState rest;
        int restFloor = 0;
        std::optional<UnitState> above;
        int aboveFloor = 0;
    };
    // Only at a refresh: gives away what is left at `depth` (and above), as the orders'
    // searches do.
    std::optional<Given> giveAwayRest(int depth);

    // Any thread.
    void requestStop();
    void requestRefresh();

    class Impl;

private:
    template <class O> class ImplOf;
    std::unique_ptr<Impl> impl_;
    FoundCoverings* batch_ = nullptr;
    std::int64_t moveBound_ = NoBound;
};

} // namespace tessal
