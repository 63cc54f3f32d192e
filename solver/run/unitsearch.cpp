/*
 * Runs one unit at a time through either order's search, behind one interface that hides which
 * order it is. UnitSearch picks the implementation at construction; a template then drives the
 * order's search through a small set of static functions and is itself the host the search calls
 * back. Control goes from run() into the search, which returns here for each covering and refresh,
 * and from there to the client, which may change the bounds or stop the search through the same
 * UnitSearch. The batch, the client and the bounds are set by run() before the search starts, so
 * the calls meant for a client belong inside it.
 */
#include "solver/run/unitsearch.h"

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "solver/fewest/fewestsearch.h"
#include "solver/scan/engine.h"

namespace tessal {

// What the searcher needs of each order's search. The scan order's search is called just as
// a single-threaded run calls it, so its inner loop is untouched.
class UnitSearch::Impl {
public:
    virtual ~Impl() = default;
    virtual SearchEnd run(const Start& start, const Bounds& bounds) = 0;
    virtual std::int64_t moveCount() const = 0;
    virtual std::int64_t solutionCount() const = 0;
    virtual UnitState state() const = 0;
    virtual int depth() const = 0;
    virtual void setMoveLimit(std::int64_t moves) = 0;
    virtual void setCoveringBound(std::int64_t coverings) = 0;
    virtual std::optional<Given> giveAwayRest(int depth) = 0;
    virtual void requestStop() = 0;
    virtual void requestRefresh() = 0;
    virtual void setRefreshInterval(std::int64_t placements) = 0;

    // At this default the batch never counts as full, so the client is called at refreshes only.
    std::size_t batchSize = SIZE_MAX;
    bool rowsWanted = true;
    // Set for the length of a run only; null between runs.
    Client* client = nullptr;
};

namespace {

// The two order structs offer the same static functions, so that ImplOf can be written once; a
// parameter one order has no use for is left unnamed.
struct ScanOrder {
    using State = SearchState;
    using Search = Solver;
    using Host = SearchHost;
    // The scan order's tables depend on the catalogue only and are small: each search keeps
    // its own.
    static Search make(Veld& grid, const PieceCatalogue& pieces,
                       const std::shared_ptr<const FewestTables>&) {
        return Search(grid, pieces);
    }
    static void prepare(Search&, bool) {}
    // Continues from `from`: the grid, which holds the empty board, takes its pieces first.
    static void resume(Search& search, Host& host, Veld& grid, const PieceCatalogue& pieces,
                       const State& from, std::int64_t moves, std::int64_t coverings) {
        // The scan search expects a resumed position's pieces on the grid: it takes their cells
        // off its own copy to get back to the empty board.
        LayPosition(from, pieces, grid);
        search.Resume(host, from, moves, coverings);
    }
};

struct FewestOrder {
    using State = FewestState;
    using Search = FewestSearch;
    using Host = FewestHost;
    static Search make(Veld& grid, const PieceCatalogue& pieces,
                       const std::shared_ptr<const FewestTables>& tables) {
        // Shared tables spare each thread building its own; without them the search builds them
        // from the catalogue.
        if (tables) return Search(grid, tables);
        return Search(grid, pieces);
    }
    static void prepare(Search& search, bool distinct) { search.setDistinct(distinct); }
    static void resume(Search& search, Host& host, Veld&, const PieceCatalogue&, const State& from,
                       std::int64_t moves, std::int64_t coverings) {
        // Lays the state itself; a state checked against the board always lays.
        if (auto wrong = search.Resume(host, from, moves, coverings))
            throw std::runtime_error(*wrong);
    }
};

} // namespace

// Search and host in one object: the search is a member, and its callbacks arrive at the same
// object that started it. The board and the catalogue are held by reference and must outlive it.
template <class O> class UnitSearch::ImplOf : public UnitSearch::Impl, public O::Host {
public:
    using Search = typename O::Search;
    using State = typename O::State;

    // The search is bound to grid_, so grid_ must be declared, and thus built, before search_.
    ImplOf(UnitSearch& owner, const Veld& board, const PieceCatalogue& pieces, bool distinct,
           const std::shared_ptr<const FewestTables>& fewestTables)
        : owner_(owner), board_(board), pieces_(pieces), grid_(board),
          search_(O::make(grid_, pieces, fewestTables)) {
        O::prepare(search_, distinct);
    }

    SearchEnd run(const Start& start, const Bounds& bounds) override {
        // Everything left from the previous unit is reset here, since the object is reused from
        // unit to unit.
        reported_ = start.reported;
        coveringBound_ = bounds.coverings;
        atCoveringBound_ = false;
        // Limit and floor go in before the search is resumed: the scan search works out its first
        // event and copies its floor as it begins.
        search_.setMoveLimit(bounds.moves);
        search_.setFloorDepth(start.floor);
        // Wipes the pieces of the previous unit. The grid is assigned to, not replaced, so the
        // search's reference to it stays good.
        grid_ = board_;
        O::resume(search_, *this, grid_, pieces_, std::get<State>(start.from), start.moves,
                  start.coverings);
        SearchEnd end;
        end.exhausted = search_.exhausted();
        end.moves = search_.moveCount();
        end.coverings = search_.solutionCount();
        end.state = search_.state();
        // The covering bound comes first when both are met. The move bound is read from the owner,
        // as update() may have changed it since the run began.
        if (atCoveringBound_)
            end.halt = Halt::AtCoveringBound;
        else if (search_.moveCount() == owner_.moveBound_)
            end.halt = Halt::AtMoveBound;
        // A copy, because the next run overwrites grid_. A unit that ended or was stopped short of
        // its bounds carries no grid.
        if (end.halt != Halt::None) end.grid = std::make_shared<const Veld>(grid_);
        return end;
    }

    std::int64_t moveCount() const override { return search_.moveCount(); }
    std::int64_t solutionCount() const override { return search_.solutionCount(); }
    UnitState state() const override { return search_.state(); }
    int depth() const override {
        if constexpr (std::is_same_v<State, SearchState>)
            return search_.state().Depth;
        else
            return static_cast<int>(search_.state().frames.size());
    }
    void setMoveLimit(std::int64_t moves) override { search_.setMoveLimit(moves); }
    void setCoveringBound(std::int64_t coverings) override { coveringBound_ = coverings; }
    std::optional<Given> giveAwayRest(int depth) override {
        auto given = search_.giveAwayRest(depth);
        if (!given) return std::nullopt;
        Given result;
        // Read after the search has given work away, since that moves its floor: in the scan
        // order, giving away the rest at depth 3 leaves the floor at 4.
        result.floor = search_.floorDepth();
        // Must come before the next line moves the state out.
        result.restFloor = FloorOf(given->rest);
        result.rest = std::move(given->rest);
        if (given->above) result.above = std::move(*given->above);
        result.aboveFloor = given->aboveFloor;
        return result;
    }
    void requestStop() override { search_.requestStop(); }
    void requestRefresh() override { search_.requestRefresh(); }
    void setRefreshInterval(std::int64_t placements) override {
        search_.setRefreshInterval(placements);
    }

    // The search's host.
    void runBegins(Search& search) override {
        // The scan search clears an old stop request before this call, so one made here holds for
        // the new run.
        if (client->stopAtStart()) search.requestStop();
    }
    void reportSolution(Search& search) override {
        FoundCoverings& batch = *owner_.batch_;
        // Searched again from its start, a unit finds the coverings already reported once more.
        if (search.solutionCount() > reported_) {
            // Counts run from the unit's start: with 5 reported, a restarted unit passes over
            // coverings 1 to 5 and adds the sixth.
            if (rowsWanted)
                batch.add(search.moveCount(), grid_);
            else
                batch.add(search.moveCount(), std::string_view());
        }
        // Outside the test above, because the bound counts the coverings reported before as well.
        if (search.solutionCount() >= coveringBound_) {
            atCoveringBound_ = true;
            search.requestStop();
        }
        // A client that leaves the coverings in the batch is called again at the next one.
        if (batch.size() >= batchSize) client->checkIn(owner_, false);
    }
    // Work can be given away only from here: the scan search knows its refresh depth just for the
    // length of this call.
    void refresh(Search&) override { client->checkIn(owner_, true); }

private:
    UnitSearch& owner_;
    const Veld& board_;
    const PieceCatalogue& pieces_;
    Veld grid_;
    Search search_;
    std::int64_t reported_ = 0;
    std::int64_t coveringBound_ = NoBound;
    bool atCoveringBound_ = false;
};

UnitSearch::UnitSearch(const Veld& board, const PieceCatalogue& pieces, Order order, bool distinct,
                       std::shared_ptr<const FewestTables> fewestTables) {
    // The order is fixed for good: a unit of the other order makes std::get throw in run().
    if (order == Order::Fewest)
        impl_ = std::make_unique<ImplOf<FewestOrder>>(*this, board, pieces, distinct, fewestTables);
    else
        impl_ = std::make_unique<ImplOf<ScanOrder>>(*this, board, pieces, distinct, fewestTables);
}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
UnitSearch::~UnitSearch() = default;

void UnitSearch::setRefreshInterval(std::int64_t placements) {
    impl_->setRefreshInterval(placements);
}
void UnitSearch::setBatchSize(std::size_t coverings) {
    impl_->batchSize = coverings;
}
void UnitSearch::setRowsWanted(bool wanted) {
    impl_->rowsWanted = wanted;
}

UnitSearch::Start UnitSearch::Start::Of(const WorkUnit& unit) {
    Start start;
    const bool fresh = unit.stage == WorkUnit::Stage::Fresh;
    // Any stage but Fresh goes on from where the search stood. A unit put back to Fresh with 5
    // coverings reported starts again from 0 moves and 0 coverings, but keeps the 5 so that they
    // are not reported twice.
    start.from = fresh ? unit.start : unit.current;
    start.floor = unit.floor;
    start.moves = fresh ? 0 : unit.moves;
    start.coverings = fresh ? 0 : unit.coverings();
    start.reported = unit.reported;
    return start;
}

SearchEnd UnitSearch::run(const Start& start, const Bounds& bounds, FoundCoverings& batch,
                          Client& client) {
    batch_ = &batch;
    moveBound_ = bounds.moves;
    impl_->client = &client;
    // Clears the client on every way out, an exception from the search included.
    struct Done {
        UnitSearch& search;
        ~Done() { search.impl_->client = nullptr; }
    } done{*this};
    return impl_->run(start, bounds);
}

std::int64_t UnitSearch::moveCount() const {
    return impl_->moveCount();
}
std::int64_t UnitSearch::solutionCount() const {
    return impl_->solutionCount();
}
UnitState UnitSearch::state() const {
    return impl_->state();
}
int UnitSearch::depth() const {
    return impl_->depth();
}

bool UnitSearch::update(const Bounds& bounds) {
    // A move count equal to the bound is accepted, as the scan search tests its limit right after
    // the refresh and still stops there. A covering count equal to it is refused, since that bound
    // is tested only when a covering is found, and one too many would be. On false the old bounds
    // stay in force.
    if (moveCount() > bounds.moves || solutionCount() >= bounds.coverings) return false;
    moveBound_ = bounds.moves;
    impl_->setMoveLimit(bounds.moves);
    impl_->setCoveringBound(bounds.coverings);
    return true;
}

std::optional<UnitSearch::Given> UnitSearch::giveAwayRest(int depth) {
    return impl_->giveAwayRest(depth);
}

void UnitSearch::requestStop() {
    impl_->requestStop();
}
void UnitSearch::requestRefresh() {
    impl_->requestRefresh();
}

} // namespace tessal
