#include "cli/mpiworker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "cli/mpiwire.h"
#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/formats/transcript.h"
#include "solver/run/longrun.h"
#include "solver/run/unitsearch.h"

namespace tessal::cli::mpi {
namespace {

using Clock = std::chrono::steady_clock;
// Coverings go to rank 0 in batches: a board rich in coverings finds one every microsecond
// or so, far too often for a message each; but the first unit's coverings are printed as they
// come, so a batch waits no longer than this.
constexpr std::size_t BatchSize = 4096;
constexpr auto BatchAge = std::chrono::milliseconds(50);
// How far a unit has come, for rank 0's progress and for the bounds of the units after it in a
// run with a limit: a unit's bounds count the moves known to lie before it, and every 50 ms
// unheard of is some 3 million moves of the scan order searched past the limit by the units
// after it.
constexpr auto ProgressEvery = std::chrono::milliseconds(50);
// A worker searching alone hears the coordinator's requests (a stop, where it stands) at its
// refreshes, so it looks up more often than a stop alone would need.
constexpr std::int64_t MostBetweenAnswers = std::int64_t{1} << 18;

class Worker;

// Collects one unit's coverings from its LongRun and keeps an eye on rank 0's messages.
class UnitListener : public LongRunListener {
public:
    UnitListener(Worker& worker, std::int64_t id, bool countedOnly)
        : worker_(worker), id_(id), countedOnly_(countedOnly) {}
    bool countedOnly() const { return countedOnly_; }
    bool solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) override;
    // Takes over the coverings of a unit's search, leaving `found` empty.
    void take(FoundCoverings& found, std::int64_t moves);
    void progress(std::int64_t moves, std::int64_t solutions, double share) override;
    bool interrupted() override;

    FoundMessage takeBatch(std::int64_t moves) {
        FoundMessage message;
        message.id = id_;
        message.moves = moves;
        std::swap(message.coverings, batch_);
        message.counted = counted_;
        counted_ = 0;
        lastFlush_ = Clock::now();
        return message;
    }

private:
    Worker& worker_;
    std::int64_t id_;
    bool countedOnly_;
    FoundCoverings batch_;
    std::int64_t counted_ = 0; // coverings only counted, found after those in batch_
    std::int64_t moves_ = 0;
    Clock::time_point lastFlush_ = Clock::now();
    Clock::time_point lastProgress_ = Clock::now();
};

class Worker {
public:
    // The threads and refreshes of every unit's search are `options`'s; the board and order
    // come from rank 0.
    Worker(MPI_Comm comm, const Options& options) : comm_(comm) {
        request_.jobs = SearchThreads(options.jobs);
        request_.splitDepth = options.splitDepth;
        request_.refreshInterval = options.refreshInterval;
    }

    int run() {
        try {
            for (;;) {
                while (queue_.empty() && !quit_) {
                    if (!receive()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (quit_) return 0;
                const WorkMessage work = std::move(queue_.front());
                queue_.pop_front();
                searching_ = true;
                search(work);
                searching_ = false;
            }
        } catch (const std::exception& error) {
            // Rank 0 may be gone already; it learns of the failure if it can.
            std::fprintf(stderr, "tessal-mpi: worker: %s\n", error.what());
            try {
                Packer out;
                out.text(error.what());
                Send(comm_, 0, TagFailed, out.bytes());
            } catch (const std::exception&) {
            }
            return 1;
        }
    }

    // Takes in one message, if one is waiting; false when none was.
    bool receive() {
        std::optional<Received> message = Poll(comm_);
        if (!message) return false;
        switch (message->tag) {
        case TagRun: {
            std::optional<RunMessage> run = UnpackRun(message->bytes);
            if (!run) throw std::runtime_error("a board that cannot be read");
            // The board under a search must stay as it is until the search ends.
            if (searching_ || !queue_.empty())
                throw std::runtime_error("a new board while units of work are in hand");
            takeRun(std::move(*run));
            break;
        }
        case TagWork: {
            if (!run_) throw std::runtime_error("a unit of work before the board");
            std::optional<WorkMessage> work = UnpackWork(message->bytes, run_->board, run_->order);
            if (!work) throw std::runtime_error("a unit of work that cannot be read");
            queue_.push_back(std::move(*work));
            break;
        }
        case TagBounds: {
            std::optional<BoundsMessage> bounds = UnpackBounds(message->bytes);
            if (!bounds) throw std::runtime_error("bounds that cannot be read");
            tighten(*bounds);
            break;
        }
        case TagDivide: {
            Unpacker in(message->bytes);
            const std::int64_t id = in.number();
            const auto depth = static_cast<int>(in.count(1, PieceCount));
            if (!in.atEnd()) throw std::runtime_error("a request to divide that cannot be read");
            // Only a unit searched on this thread can divide itself; anything else answers
            // at once that it gave nothing.
            if (alone_ && id == searchedId_)
                divideAt_ = depth;
            else
                answerGiven(GivenMessage{id, 0, {}, {}});
            break;
        }
        case TagRecall: {
            Unpacker in(message->bytes);
            const std::int64_t id = in.number();
            if (!in.atEnd()) throw std::runtime_error("a recall that cannot be read");
            // Given back only while it waits: once begun, it is searched here to its end.
            const auto waiting =
                std::find_if(queue_.begin(), queue_.end(),
                             [id](const WorkMessage& work) { return work.id == id; });
            const bool givenBack = waiting != queue_.end();
            if (givenBack) queue_.erase(waiting);
            Packer out;
            out.number(id);
            out.number(givenBack ? 1 : 0);
            send(TagRecalled, out.bytes());
            break;
        }
        case TagWhere:
            // Only a unit searched on this thread can say exactly where it stands; it answers
            // once its search has paused. Anything else answers at once that it has nothing.
            if (alone_)
                whereAsked_ = true;
            else
                answerWhere(0, std::string());
            break;
        case TagStop:
            queue_.clear();
            stop_ = true;
            break;
        case TagQuit:
            queue_.clear();
            stop_ = true;
            // The last word: rank 0 takes in everything until every worker has said it.
            Send(comm_, 0, TagQuit, std::string());
            quit_ = true;
            break;
        default:
            break;
        }
        return true;
    }
    bool stopped() const { return stop_ || whereAsked_; }
    // The depth rank 0 asked the unit searched on this thread to divide itself at, if it asked.
    std::optional<int> takeDivideRequest() { return std::exchange(divideAt_, std::nullopt); }
    // Divides the unit searched on this thread as asked, at one of its refreshes, and says
    // what it gave away. Its coverings so far are its own: they lie before all it gives.
    void divide(UnitSearch& search, int depth) {
        GivenMessage answer{searchedId_, 0, {}, {}};
        if (search.belowMoveBound())
            if (std::optional<UnitSearch::Given> given = search.giveAwayRest(depth)) {
                searchedFloor_ = given->floor;
                answer.floor = given->floor;
                WorkUnit rest;
                rest.start = std::move(given->rest);
                rest.floor = given->restFloor;
                answer.rest = EncodeUnit(rest);
                if (given->above) {
                    WorkUnit above;
                    above.start = std::move(*given->above);
                    above.floor = given->aboveFloor;
                    answer.above = EncodeUnit(above);
                }
            }
        answerGiven(answer);
    }
    void answerGiven(const GivenMessage& given) { send(TagGiven, PackGiven(given)); }
    // Bounds tighter than those of the unit searched on this thread, come since last asked.
    std::optional<Bounds> takeTighterBounds() { return std::exchange(tighter_, std::nullopt); }
    // Told to drop its units: what their searches still report counts for nothing. After
    // its last word rank 0 takes in nothing more and may be gone, so a send then would never
    // complete.
    bool dropping() const { return stop_ || quit_; }
    // The unit as EncodeUnit gives it; id 0 and no bytes: nothing to say.
    void answerWhere(std::int64_t id, const std::string& unitBytes) {
        Packer out;
        out.number(id);
        out.text(unitBytes);
        send(TagAt, out.bytes());
    }
    void send(int tag, const std::string& bytes) {
        if (!quit_) Send(comm_, 0, tag, bytes);
    }

private:
    // A unit waiting takes them as its bounds; the unit searched on this thread at its next
    // refresh. A unit searched on several threads keeps the bounds it began with: LongRun
    // takes its limits only at its start.
    void tighten(const BoundsMessage& bounds) {
        for (WorkMessage& work : queue_)
            if (work.id == bounds.id) {
                work.moveBound = bounds.moveBound;
                work.solutionBound = bounds.solutionBound;
                return;
            }
        if (alone_ && bounds.id == searchedId_) {
            Bounds tighter;
            if (bounds.moveBound > 0) tighter.moves = bounds.moveBound;
            if (bounds.solutionBound > 0) tighter.coverings = bounds.solutionBound;
            tighter_ = tighter;
        }
    }

    // The board of the units to come, analysed as rank 0 analysed it.
    void takeRun(RunMessage run) {
        const bool sameBoard = run_ && run_->board.VeldWidth == run.board.VeldWidth &&
                               run_->board.VeldHeight == run.board.VeldHeight &&
                               BoardRowsEqual(run_->board, run.board);
        run_ = std::move(run);
        request_.order = run_->order;
        request_.distinct = run_->distinct;
        if (sameBoard) return;
        searcher_.reset();
        request_.board = run_->board;
        request_.pieces = MakeCatalogue().pieces;
        Veld analysed = run_->board;
        AnalyseBoard(analysed, request_.pieces);
    }

    void search(const WorkMessage& work) {
        // The unit as a run's position: where it stands, with the coverings it reported.
        Checkpoint unit;
        unit.board = run_->board;
        unit.order = run_->order;
        unit.distinct = run_->distinct;
        unit.position.solutionCount = work.unit.reported;
        unit.position.units.push_back(work.unit);
        // The fewest order's search checks a state as it lays it, and refuses one that does
        // not fit; building its tables once more for a check would cost more than the
        // search of a small unit.
        if (unit.order == Order::Scan)
            if (auto error = CheckCheckpointPositions(unit, request_.pieces))
                throw std::runtime_error("a unit of work that does not fit its board: " + *error);
        stop_ = false;
        UnitListener listener(*this, work.id, work.countedOnly);
        if (request_.jobs == 1) {
            searchAlone(work, unit, listener);
            return;
        }
        RunRequest request = request_;
        request.maxMoves = work.moveBound;
        request.maxSolutions = work.solutionBound;
        request.countedOnly = work.countedOnly;
        LongRun longRun(std::move(request));
        const LongRunResult result = longRun.run(listener, &unit.position);
        if (!result.failure.empty())
            throw std::runtime_error("the search failed: " + result.failure);
        if (result.interrupted) return; // dropped by rank 0
        FoundMessage done = listener.takeBatch(result.moveCount);
        done.atBound = result.stopped;
        send(TagDone, PackFound(done));
    }

    // One unit on this thread, as LongRun searches it on one of its own; without its
    // threads, whose start and merging cost a millisecond or two, much more than a small
    // unit takes.
    void searchAlone(const WorkMessage& work, const Checkpoint& given, UnitListener& listener) {
        const WorkUnit& unit = given.position.units.front();
        Bounds bounds;
        if (work.moveBound > 0) bounds.moves = work.moveBound;
        if (work.solutionBound > 0) bounds.coverings = work.solutionBound;
        // Hands the coverings over as they come, and looks at rank 0's messages at every
        // refresh.
        struct Client : UnitSearch::Client {
            Worker& worker;
            UnitListener& listener;
            bool dropped = false;
            Client(Worker& w, UnitListener& l) : worker(w), listener(l) {}
            void checkIn(UnitSearch& search, bool atRefresh) override {
                listener.take(search.batch(), search.moveCount());
                if (!atRefresh) return;
                if (listener.interrupted()) {
                    dropped = true;
                    search.requestStop();
                    return;
                }
                // Past bounds tightened since, it stops: rank 0 searches it again up to the
                // limit if the limit falls inside it.
                if (const std::optional<Bounds> tighter = worker.takeTighterBounds())
                    if (!search.update(*tighter)) {
                        search.requestStop();
                        return;
                    }
                if (const std::optional<int> depth = worker.takeDivideRequest())
                    worker.divide(search, *depth);
            }
        } client(*this, listener);
        // One searcher for every unit of the run: it builds its tables once.
        if (!searcher_ || searcherOrder_ != given.order || searcherDistinct_ != given.distinct) {
            searcher_ = std::make_unique<UnitSearch>(request_.board, request_.pieces, given.order,
                                                     given.distinct);
            searcherOrder_ = given.order;
            searcherDistinct_ = given.distinct;
            searcher_->setBatchSize(BatchSize);
        }
        UnitSearch& searcher = *searcher_;
        searcher.setRefreshInterval(
            std::min(request_.refreshPlacements(given.order), MostBetweenAnswers));
        searcher.setRowsWanted(!listener.countedOnly());
        FoundCoverings batch;
        alone_ = true;
        searchedId_ = work.id;
        searchedFloor_ = unit.floor;
        tighter_.reset();
        divideAt_.reset();
        whereAsked_ = false;
        const SearchEnd end = searcher.run(UnitSearch::Start::Of(unit), bounds, batch, client);
        alone_ = false;
        // Asked to divide after its last refresh: it gave nothing.
        if (divideAt_) {
            divideAt_.reset();
            answerGiven(GivenMessage{work.id, 0, {}, {}});
        }
        listener.take(batch, end.moves);
        if (whereAsked_) {
            whereAsked_ = false;
            // Paused at a refresh, at the end of a step: the unit is saved as started there,
            // as LongRun saves one. Its coverings up to here go first, so that rank 0 holds
            // all of them when the answer comes. A unit searched again past coverings
            // reported already, which it has not all found again yet, is saved from its
            // start (see RunLedger::searched).
            if (!end.exhausted && end.coverings >= unit.reported) {
                send(TagFound, PackFound(listener.takeBatch(end.moves)));
                answerWhere(work.id, EncodeUnit(standingAt(unit, end)));
            } else {
                answerWhere(0, std::string());
            }
            return;
        }
        if (client.dropped) return;
        FoundMessage done = listener.takeBatch(end.moves);
        // A search that ends on a bound may also have come to its end: rank 0 finds out.
        done.atBound = end.halt != Halt::None || !end.exhausted;
        if (end.halt != Halt::None) {
            // Where exactly: on the bound of a limit known exactly by now, the run ends there.
            done.halt = end.halt;
            done.haltedAt = EncodeUnit(standingAt(unit, end));
        }
        send(TagDone, PackFound(done));
    }

    // The unit searched on this thread as it stands where its search ended.
    WorkUnit standingAt(const WorkUnit& unit, const SearchEnd& end) const {
        WorkUnit started;
        started.start = unit.start;
        started.floor = searchedFloor_;
        started.stage = WorkUnit::Stage::Started;
        started.current = end.state;
        started.moves = end.moves;
        return started;
    }

    static bool BoardRowsEqual(const Veld& a, const Veld& b) {
        for (int i = 0; i < a.VeldHeight * RowStride; ++i)
            if (a.cell(i) != b.cell(i)) return false;
        return true;
    }

    MPI_Comm comm_;
    std::deque<WorkMessage> queue_;
    bool stop_ = false;
    bool quit_ = false;
    bool searching_ = false;        // a unit is being searched
    bool alone_ = false;            // a unit is being searched on this thread
    bool whereAsked_ = false;       // rank 0 wants to know where it stands
    std::int64_t searchedId_ = 0;   // the unit searched on this thread
    std::optional<Bounds> tighter_; // its bounds, tighter than it has, from rank 0
    int searchedFloor_ = 0;         // where its search ends, lower once it gave work away
    std::optional<int> divideAt_;   // asked to divide itself at this depth
    std::optional<RunMessage> run_; // the board and the order, from rank 0
    RunRequest request_;            // of every unit, its limits aside
    std::unique_ptr<UnitSearch> searcher_;
    Order searcherOrder_ = Order::Scan;
    bool searcherDistinct_ = false;
};

bool UnitListener::solution(std::int64_t /*number*/, std::int64_t moveCount,
                            std::string_view rows) {
    // A unit dropped at a stop may still report what it found before the stop.
    if (worker_.dropping()) return true;
    if (countedOnly_) {
        // Rank 0 places them no earlier than the moves sent with them.
        moves_ = std::max(moves_, moveCount);
        ++counted_;
        return true;
    }
    batch_.add(moveCount, rows);
    if (batch_.size() >= BatchSize) worker_.send(TagFound, PackFound(takeBatch(moveCount)));
    return true;
}

void UnitListener::take(FoundCoverings& found, std::int64_t moves) {
    moves_ = moves;
    // A unit dropped at a stop may still hand over what it found before the stop.
    if (worker_.dropping() || found.empty()) {
        found.clear();
        return;
    }
    if (countedOnly_) {
        counted_ += static_cast<std::int64_t>(found.size());
        found.clear();
        return;
    }
    batch_.takeFrom(found);
    if (batch_.size() >= BatchSize) worker_.send(TagFound, PackFound(takeBatch(moves)));
}

void UnitListener::progress(std::int64_t moves, std::int64_t /*solutions*/, double /*share*/) {
    moves_ = std::max(moves_, moves);
}

bool UnitListener::interrupted() {
    if (worker_.dropping()) return true;
    const auto now = Clock::now();
    if ((!batch_.empty() || counted_ > 0) && now - lastFlush_ >= BatchAge)
        worker_.send(TagFound, PackFound(takeBatch(moves_)));
    if (now - lastProgress_ >= ProgressEvery) {
        lastProgress_ = now;
        Packer out;
        out.number(id_);
        out.number(moves_);
        worker_.send(TagProgress, out.bytes());
    }
    while (worker_.receive()) {
    }
    return worker_.stopped();
}

} // namespace

int RunWorker(MPI_Comm comm, const Options& options) {
    Worker worker(comm, options);
    return worker.run();
}

} // namespace tessal::cli::mpi
