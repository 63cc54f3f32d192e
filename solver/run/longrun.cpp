#include "solver/run/longrun.h"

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

#include "solver/run/runledger.h"
#include "solver/run/unitsearch.h"

namespace tessal {

namespace {

using Clock = std::chrono::steady_clock;
// How often the caller's thread looks at the listener's interrupt between merges: a stop
// must come quickly even in a run of a fraction of a second, and a look costs microseconds.
constexpr std::chrono::milliseconds InterruptLookMilliseconds{2};
// The most moves between two refreshes of a search on several threads, where it keeps the
// run up to date and divides itself ahead.
constexpr std::int64_t MostBetweenSharedRefreshes = std::int64_t{1} << 14;

// The run's units are in a RunLedger; this drives it with threads. Everything the ledger
// holds is shared with the search threads, guarded by mutex_.
class RunImpl {
public:
    RunImpl(const RunRequest& options, LongRunListener& listener, Order order)
        : board_(options.board), pieces_(options.pieces), options_(options), listener_(listener),
          order_(order), refreshInterval_(RefreshInterval(options, order)),
          ledger_(options.board, SettingsFor(options, order, refreshInterval_)) {}

    LongRunResult run(const RunPosition* from);

private:
    using Lock = std::unique_lock<std::mutex>;
    using UnitIt = RunLedger::UnitIt;

    // How the run ends.
    enum class Exit {
        None,        // not yet
        Exhausted,   // nothing left to search
        AtLimit,     // the first unit stopped exactly where a limit ends the run
        Interrupted, // the listener asked to stop
        Failed,      // a search thread failed
        Refused,     // the listener could not take a covering
    };

    // Between refreshes of a search on several threads, where it keeps the run up to date
    // and divides itself ahead (a thread without work asks for a refresh at once). A
    // refresh costs a microsecond or two.
    static std::int64_t RefreshInterval(const RunRequest& options, Order order) {
        const std::int64_t asked = options.refreshPlacements(order);
        return options.jobs > 1 ? std::min(asked, MostBetweenSharedRefreshes) : asked;
    }
    static LedgerSettings SettingsFor(const RunRequest& options, Order order,
                                      std::int64_t refreshInterval) {
        LedgerSettings settings;
        settings.order = order;
        settings.setLimits(options.limits());
        settings.splitDepth = options.splitDepth;
        // A search that gets this far ahead of the first unit stops (its unit is continued
        // later), and its thread takes work nearer the front, divided from the first unit if
        // need be.
        settings.reach = refreshInterval < NoBound / 256 ? 256 * refreshInterval : NoBound;
        // Any unit's search but the first one's stops with this many coverings in hand until
        // its unit comes first, which bounds the memory: as many as the moves between two
        // refreshes, as a search looks in no more often than that for coverings, and a
        // board rich in them finds one every few dozen moves. The first unit's search waits
        // while it has a quarter of that in hand, so that the output keeps pace with the
        // search and a stop comes promptly. Searches hand them over in batches of a
        // sixteenth: a board rich in coverings can yield one every microsecond, and taking
        // the lock for each would cost more than finding it.
        settings.backlog =
            static_cast<std::size_t>(std::clamp<std::int64_t>(refreshInterval, 64, 1 << 15));
        return settings;
    }

    // What each search thread keeps from one unit to the next. Owned by the run, so that a
    // thread can ask another's search for work without holding the lock.
    struct SearchThread : UnitSearch::Client {
        SearchThread(RunImpl& run, int id)
            : run(run), id(id), search(run.board_, run.pieces_, run.order_, run.options_.distinct,
                                       run.fewestTables()) {}
        void checkIn(UnitSearch&, bool atRefresh) override { run.checkIn(*this, atRefresh); }
        bool stopAtStart() override { return run.pauseRequested_.load(std::memory_order_relaxed); }
        // With the run's mutex held. The batch's memory goes with its coverings when the unit
        // holds none; the thread takes a spare buffer for its next ones.
        void handOver();

        RunImpl& run;
        const int id; // the ledger's searcher number
        UnitSearch search;
        UnitIt unit;                     // while searching: its unit
        FoundCoverings batch;            // coverings not handed over yet
        std::vector<UnitSearch*> asking; // without work: the searches it asks for some
    };

    // The fewest order's tables, built for the board once, on the caller's thread, and
    // shared by the search threads (null in the scan order).
    std::shared_ptr<const FewestTables> fewestTables() {
        if (order_ == Order::Fewest && !fewestTables_)
            fewestTables_ = FewestSearch::BuildTables(board_, pieces_);
        return fewestTables_;
    }

    // Buffers of coverings, with mutex_ held. One emptied keeps its memory for the next
    // coverings: a board rich in them fills buffers of megabytes many times a second, and
    // memory handed back to the system costs a page fault per page when taken again.
    FoundCoverings spareBuffer();
    void keepBuffer(FoundCoverings& buffer); // takes its memory, leaving it without any

    // The search threads.
    void startSearchThreads();
    void workerLoop(SearchThread& thread);
    void askForWork(SearchThread& thread, Lock& lock);
    void search(SearchThread& thread, Lock& lock);
    void checkIn(SearchThread& thread, bool atRefresh);

    // The caller's thread.
    // Stopping, it reports nothing of a unit the run can stand at the start of.
    Exit mergeHead(Lock& lock, bool stopping = false);
    void reportHeadCoverings(Lock& lock);
    void pauseAll(Lock& lock);
    void resumeAll();
    void quitAll(Lock& lock);
    LongRunResult finish(Exit exit, Lock& lock);

    const Veld& board_;
    const PieceCatalogue& pieces_;
    std::shared_ptr<const FewestTables> fewestTables_;
    const RunRequest options_;
    LongRunListener& listener_;
    const Order order_;
    const std::int64_t refreshInterval_;

    std::mutex mutex_;
    // Workers wait on workReady_ for a unit to search; the caller's thread waits on
    // mergeReady_ for coverings of the first unit, its end when it matters, a failure, the
    // searches to stop for a pause, a thread without work, or threads to start.
    std::condition_variable workReady_;
    std::condition_variable mergeReady_;
    std::condition_variable drained_; // the first unit's coverings were reported
    RunLedger ledger_;
    const std::size_t backlog_ = ledger_.settings().backlog;
    const bool divideAhead_ = options_.jobs > 1;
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

// The largest kept: buffers that have grown to what a unit holds no longer grow.
FoundCoverings RunImpl::spareBuffer() {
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

void RunImpl::keepBuffer(FoundCoverings& buffer) {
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

void RunImpl::SearchThread::handOver() {
    FoundCoverings& found = unit->work.found;
    if (batch.empty()) return;
    if (!found.empty()) {
        found.takeFrom(batch);
        return;
    }
    run.keepBuffer(found);
    std::swap(found, batch);
    batch = run.spareBuffer();
}

// ---- The search threads ---------------------------------------------------------------------

// At a refresh of a unit's search (and when a batch of coverings is full): hands over what
// it found, takes the bounds as they are now, and gives away part of its work when a
// thread has none. A pause stops it only at a refresh, right after a placement: where a
// single-threaded run stopped by a move limit stands, with its board.
void RunImpl::checkIn(SearchThread& thread, bool atRefresh) {
    Lock lock(mutex_);
    UnitSearch& search = thread.search;
    LedgerUnit& unit = *thread.unit;
    thread.handOver();
    unit.liveMoves = search.moveCount();
    if (atRefresh) unit.liveState = search.state();
    if (&unit == &ledger_.head() && unit.work.found.size() >= backlog_ / 8) {
        // The caller's thread looks every few milliseconds anyway; woken at every refresh, it
        // would take a processor from a search thousands of times a second.
        mergeReady_.notify_one();
        drained_.wait(lock, [&] {
            return unit.work.found.size() < backlog_ / 4 ||
                   pauseRequested_.load(std::memory_order_relaxed);
        });
    }
    if (!search.update(ledger_.boundsOf(unit))) {
        search.requestStop();
        return;
    }
    if (!atRefresh) return;
    if (workers_.size() < static_cast<std::size_t>(options_.jobs)) mergeReady_.notify_one();
    if (pauseRequested_.load(std::memory_order_relaxed) || unit.work.found.size() >= backlog_) {
        search.requestStop();
        return;
    }
    if (!ledger_.withinReach(unit, ledger_.aheadOf(&unit))) {
        // Given away as a piece of the size wanted, it is larger than that.
        ledger_.learn(unit, unit.liveMoves);
        search.requestStop();
        return;
    }
    // A thread that ends its unit should find the next one waiting rather than ask for one
    // and sleep until a search has divided itself, tens of microseconds each time: so the
    // first search under way also divides itself before anyone asks, keeping one unit
    // ready. Only the first: what it gives away lies nearest the front, within the reach of
    // any thread.
    const bool ready = divideAhead_ && ledger_.firstRunning() == &unit;
    if ((idle_ > 0 || ready) &&
        ledger_.mayDivide(unit, search.solutionCount(), search.belowMoveBound())) {
        if (auto given = search.giveAwayRest(ledger_.divisionDepth(unit))) {
            ledger_.given(thread.unit, given->floor, std::move(given->rest), given->restFloor,
                          std::move(given->above), given->aboveFloor);
            // Woken with the lock free, a waiting thread takes it at once.
            lock.unlock();
            workReady_.notify_all();
        }
    }
}

// Searches the thread's unit from where it stands until it ends, reaches a bound or is
// paused. Called and returns with the lock held.
void RunImpl::search(SearchThread& thread, Lock& lock) {
    const std::optional<Bounds> bounds = ledger_.take(thread.unit, thread.id);
    if (!bounds) return;
    const UnitSearch::Start start = UnitSearch::Start::Of(thread.unit->work);
    thread.batch.clear();
    lock.unlock();
    std::optional<SearchEnd> end;
    struct Relock {
        Lock& lock;
        ~Relock() {
            if (!lock.owns_lock()) lock.lock();
        }
    } relock{lock};
    end = thread.search.run(start, *bounds, thread.batch, thread);
    lock.lock();
    thread.handOver();
    ledger_.searched(thread.unit, end);
}

// A thread without work asks the searches under way to divide themselves now rather than at
// their next refresh, and the caller's thread to merge what it can, which may free work
// beyond the reach or a full backlog (it looks every few milliseconds anyway, so it is not
// woken whenever a unit ends). Both are asked with the lock free: a thread woken while it is
// held would wait for it, a sleep and a wake-up that cost tens of microseconds.
void RunImpl::askForWork(SearchThread& thread, Lock& lock) {
    std::vector<UnitSearch*>& asking = thread.asking;
    asking.clear();
    // Not before the run has made a refresh interval's moves (a resumed one has): a run
    // that ends within a few hundred microseconds is over before dividing it could pay for
    // a thread's wake-up.
    if (ledger_.movesSoFar() >= refreshInterval_)
        for (const LedgerUnit& unit : ledger_.units())
            if (unit.running())
                asking.push_back(
                    &searchThreads_[static_cast<std::size_t>(unit.searcher - 1)]->search);
    const bool merge = !ledger_.empty() && !ledger_.head().running();
    lock.unlock();
    for (UnitSearch* search : asking)
        search->requestRefresh();
    if (merge) mergeReady_.notify_one();
    lock.lock();
}

void RunImpl::workerLoop(SearchThread& thread) {
    Lock lock(mutex_);
    for (;;) {
        UnitIt unit = ledger_.units().end();
        ++idle_;
        bool asked = false;
        for (;;) {
            if (quit_) break;
            if (!paused_) {
                unit = ledger_.nextRunnable();
                if (unit != ledger_.units().end()) break;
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
        thread.unit = unit;
        ++running_;
        try {
            search(thread, lock);
        } catch (const std::exception& error) {
            failure_ = error.what();
            failed_ = true;
        } catch (...) {
            failure_ = "unknown error";
            failed_ = true;
        }
        unit->searcher = 0;
        --running_;
        // The first unit's end lets the merging go on, which a thread waiting for work may
        // need; otherwise the caller's thread can wait for its next look.
        if ((unit == ledger_.units().begin() && (idle_ > 0 || unit->halt != Halt::None)) ||
            paused_ || failed_)
            mergeReady_.notify_one();
        // What it was doing when it failed cannot be saved: the run ends without a checkpoint.
        if (failed_) return;
    }
}

// ---- Merging, on the caller's thread --------------------------------------------------------

// Reports what the first unit has found so far, in order, up to the run's limits. Called with
// the lock held; reports without it. A covering the listener could not take stays unreported,
// with those after it, and nothing more is reported in this run.
void RunImpl::reportHeadCoverings(Lock& lock) {
    LedgerUnit& head = ledger_.head();
    if (head.work.found.empty() || refused_) return;
    FoundCoverings fresh = spareBuffer();
    ledger_.takeCoverings(fresh);
    RunLedger::Report report;
    lock.unlock();
    struct Count {
        RunImpl& run;
        Lock& lock;
        const LedgerUnit& head;
        FoundCoverings& fresh;
        const RunLedger::Report& report;
        // Also when the listener throws: what it took stays reported.
        ~Count() {
            lock.lock();
            run.ledger_.reported(report, fresh);
            if (report.refused) run.refused_ = true;
            run.keepBuffer(fresh);
            // A search waiting for these to go on may, and a unit that stopped with too many
            // in hand can be searched again.
            run.drained_.notify_all();
            if (!head.running()) run.workReady_.notify_all();
        }
    } count{*this, lock, head, fresh, report};
    ledger_.report(fresh, listener_, report);
}

// Merges the first units as far as they are complete. With the lock held.
RunImpl::Exit RunImpl::mergeHead(Lock& lock, bool stopping) {
    for (;;) {
        if (ledger_.empty()) return Exit::Exhausted;
        if (stopping && ledger_.head().work.stage == WorkUnit::Stage::Searched &&
            ledger_.head().work.reported == 0)
            return Exit::None;
        reportHeadCoverings(lock);
        if (refused_) return Exit::Refused;
        const LedgerUnit& head = ledger_.head();
        if (head.running() || head.work.stage == WorkUnit::Stage::Fresh) return Exit::None;
        // More may have come while the lock was free.
        if (!head.work.found.empty() && !head.pastLimit) continue;
        FoundCoverings spare;
        switch (ledger_.settleHead(&spare)) {
        case RunLedger::Head::Exhausted:
            return Exit::Exhausted;
        case RunLedger::Head::AtLimit:
            return Exit::AtLimit;
        case RunLedger::Head::Waiting:
            return Exit::None; // a worker goes on with it
        case RunLedger::Head::Restarted:
            workReady_.notify_one();
            return Exit::None;
        case RunLedger::Head::Merged:
            break;
        }
        keepBuffer(spare);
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

void RunImpl::pauseAll(Lock& lock) {
    paused_ = true;
    pauseRequested_.store(true, std::memory_order_relaxed);
    drained_.notify_all();
    mergeReady_.wait(lock, [this] { return running_ == 0; });
}

void RunImpl::resumeAll() {
    paused_ = false;
    pauseRequested_.store(false, std::memory_order_relaxed);
    workReady_.notify_all();
}

void RunImpl::quitAll(Lock& lock) {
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

LongRunResult RunImpl::finish(Exit exit, Lock& lock) {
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
    result.solutionCount = ledger_.solutionCount();
    result.grid = board_;
    switch (exit) {
    case Exit::Exhausted:
    case Exit::None:
        result.moveCount = ledger_.mergedMoves();
        break;
    case Exit::AtLimit: {
        const LedgerUnit& head = ledger_.head();
        result.stopped = true;
        result.moveCount = ledger_.mergedMoves() + head.work.moves;
        result.grid = *head.haltGrid;
        break;
    }
    case Exit::Failed:
        result.stopped = true;
        result.failure = failure_;
        result.moveCount = ledger_.mergedMoves();
        break;
    case Exit::Refused:
    case Exit::Interrupted:
        result.stopped = true;
        result.interrupted = true;
        result.position = ledger_.position();
        result.moveCount = ledger_.stoppedAt(board_, pieces_, options_.distinct, result.grid);
        break;
    }
    return result;
}

// One thread at first, the others once there is work for them: a run of a small board ends
// within a fraction of a millisecond, sooner than threads are started and stopped. With the
// lock held, on the caller's thread.
void RunImpl::startSearchThreads() {
    const auto wanted = static_cast<std::size_t>(std::max(1, options_.jobs));
    if (workers_.size() >= wanted || quit_ || failed_) return;
    if (!workers_.empty() && ledger_.units().size() < 2 && ledger_.movesSoFar() < refreshInterval_)
        return;
    const std::size_t starting = workers_.empty() ? 1 : wanted;
    while (workers_.size() < starting) {
        searchThreads_.push_back(
            std::make_unique<SearchThread>(*this, static_cast<int>(searchThreads_.size()) + 1));
        SearchThread& thread = *searchThreads_.back();
        thread.search.setRefreshInterval(refreshInterval_);
        thread.search.setBatchSize(backlog_ / 16);
        workers_.emplace_back([this, &thread] { workerLoop(thread); });
    }
}

LongRunResult RunImpl::run(const RunPosition* from) {
    Lock lock(mutex_);
    ledger_.start(from ? *from : RunPosition::Beginning(order_));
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
                    const RunPosition position = ledger_.position();
                    lock.unlock();
                    listener_.checkpoint(position);
                    lock.lock();
                    resumeAll();
                }
            } else {
                const auto now = Clock::now();
                if (now - lastProgress >= std::chrono::milliseconds(200)) {
                    lastProgress = now;
                    movesShown = std::max(movesShown, ledger_.movesSoFar());
                    const std::int64_t solutions = ledger_.solutionCount();
                    const std::vector<ShareMark> marks = ledger_.shareMarks();
                    lock.unlock();
                    // Not known for the fewest-choices order.
                    shareShown = marks.empty()
                                     ? -1
                                     : std::max(shareShown, ShareDone(board_, pieces_, marks));
                    listener_.progress(movesShown, solutions, shareShown);
                    lock.lock();
                }
                mergeReady_.wait_for(lock, InterruptLookMilliseconds);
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

LongRun::LongRun(RunRequest request) : request_(std::move(request)) {}

LongRunResult LongRun::run(LongRunListener& listener, const RunPosition* from) {
    const Order order = from && !from->units.empty() ? from->order() : request_.order;
    RunImpl impl(request_, listener, order);
    return impl.run(from);
}

} // namespace tessal
