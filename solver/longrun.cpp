#include "solver/longrun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "solver/transcript.h"

namespace tessal {

std::int64_t RunPosition::headMoveCount() const {
    if (!pending.empty()) return mergedSubtreeMoves + pending.front().beforeMoves;
    return mergedSubtreeMoves + prefixMoves;
}

int AutoSplitDepth(const Veld& board) {
    constexpr int SubtreePieces = 6;
    return std::clamp(board.emptyCount() / PieceCells - SubtreePieces, 2, PieceCount);
}

bool LayPosition(const SearchState& state, const PieceCatalogue& pieces, Veld& veld) {
    int previousAnchor = 0;
    for (int d = 1; d <= state.Depth; ++d) {
        const auto i = static_cast<std::size_t>(d);
        const int anchor = state.PlacedCell[i], piece = state.PlacedPiece[i], orient = state.PlacedOrient[i];
        if (piece < 1 || piece > PieceCount || anchor <= previousAnchor ||
            anchor >= veld.VeldHeight * RowStride || orient < 1 ||
            orient > pieces.OrientationCount[static_cast<std::size_t>(piece)])
            return false;
        previousAnchor = anchor;
        for (std::int32_t offset : pieces.PieceOffsets[static_cast<std::size_t>(piece)][static_cast<std::size_t>(orient)]) {
            if (veld.cell(anchor + offset) != Empty) return false;
            veld.setCell(anchor + offset, piece);
        }
    }
    return true;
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
        for (std::size_t end : other.ends_) ends_.push_back(shift + end);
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

// Host of a search whose caller wants to hold a position it can continue from: it stops
// the search (at the end of the step) whenever something is worth handing on.
class PausingHost : public SearchHost {
public:
    std::function<void(Solver&)> onSolution;
    std::function<void(Solver&)> onSubtree;
    std::function<bool(Solver&)> shouldPause;  // asked at every refresh

    bool paused = false;  // the last run ended because this host asked it to

    void runBegins(Solver&) override { paused = false; }
    void reportSolution(Solver& solver) override {
        if (onSolution) onSolution(solver);
    }
    void subtreeReached(Solver& solver) override {
        if (onSubtree) onSubtree(solver);
    }
    void refresh(Solver& solver) override {
        if (shouldPause && shouldPause(solver)) pause(solver);
    }
    void pause(Solver& solver) {
        paused = true;
        solver.requestStop();
    }
};

}  // namespace

class LongRun::Impl {
public:
    Impl(const Veld& board, const PieceCatalogue& pieces, const LongRunOptions& options,
         LongRunListener& listener)
        : board_(board), pieces_(pieces), options_(options), listener_(listener),
          splitDepth_(options.splitDepth > 0 ? options.splitDepth : AutoSplitDepth(board)),
          prefixGrid_(board), prefix_(prefixGrid_, pieces), aloneGrid_(board), aloneSolver_(aloneGrid_, pieces) {
        prefix_.setRefreshInterval(options.refreshInterval);
    }

    LongRunResult run(const RunPosition* from);

private:
    bool hasLimits() const { return options_.maxMoves > 0 || options_.maxSolutions > 0; }
    // Subtrees not searched to the end yet; with mutex_ held.
    std::size_t openSubtrees() const {
        return static_cast<std::size_t>(std::count_if(pos_.pending.begin(), pos_.pending.end(),
                                                      [](const PendingItem& item) { return item.isSubtree && !item.done; }));
    }
    void startPrefix(const RunPosition* from);
    void advancePrefix();
    void workerLoop(int worker);
    void searchSubtree(PendingItem& item, Veld& grid, Solver& solver, FoundCoverings& batch,
                       const std::function<bool()>& pause, std::atomic<std::int64_t>& live);
    void prepareHead();
    bool mergeHead();
    void emitHeadSolutions(PendingItem& item);
    void emit(std::int64_t moveCount, std::string_view rows);
    void redo(const PendingItem& item, bool fromRoot);
    void pauseWorkers();
    void resumeWorkers();
    void stopWorkers();
    LongRunResult result(bool stopped, std::int64_t moves, const Veld& grid) const;
    LongRunResult interruptedResult();

    const Veld& board_;
    const PieceCatalogue& pieces_;
    const LongRunOptions options_;
    LongRunListener& listener_;
    bool alone_ = false;  // no worker threads: everything runs on the caller's thread
    const int splitDepth_;

    RunPosition pos_;
    Veld prefixGrid_;
    Solver prefix_;
    PausingHost prefixHost_;
    Veld aloneGrid_;  // for subtrees searched on the caller's thread
    Solver aloneSolver_;
    FoundCoverings aloneBatch_;
    FoundCoverings emitting_;  // the head's coverings being reported
    std::string rows_;         // a covering's rows, reused from one to the next
    const PendingItem* preparedHead_ = nullptr;

    // Shared with the workers; pos_.pending and its items are guarded by mutex_.
    std::mutex mutex_;
    // Workers wait for roots on workReady_; the caller's thread waits on mergeReady_ for
    // finished subtrees. A worker wakes the caller only when it is needed: roots running
    // low, a limit to watch, a pause. Waking it for every subtree would take a core from
    // the workers thousands of times a second on boards with small subtrees.
    std::condition_variable workReady_;
    std::condition_variable mergeReady_;
    std::size_t wanted_ = 0;  // open subtrees the prefix keeps in hand
    bool paused_ = false;
    bool quit_ = false;
    std::vector<std::thread> workers_;
    std::vector<std::unique_ptr<std::atomic<bool>>> workerPause_;
    std::vector<std::unique_ptr<std::atomic<std::int64_t>>> workerMoves_;

    // Set when a limit ends the run.
    bool limitReached_ = false;
    std::int64_t finalMoves_ = 0;
    Veld finalGrid_;
};

void LongRun::Impl::startPrefix(const RunPosition* from) {
    if (from) pos_ = *from;
    for (PendingItem& item : pos_.pending) item.busy = false;
    // Alone, nothing is split off: the prefix is the whole search. With several threads, a
    // prefix that stands deeper than the cut (continued from a single-threaded checkpoint)
    // first hands on the placements just below where it stands, then shallower ones.
    if (alone_) {
        pos_.prefixCut = 0;
    } else if (pos_.prefixCut == 0) {
        pos_.prefixCut = std::max(splitDepth_, pos_.prefix.Depth + 1);
    }
    prefixGrid_ = board_;
    LayPosition(pos_.prefix, pieces_, prefixGrid_);
}

// Runs the prefix until it produces one item (a subtree root or a covering), is exhausted,
// reaches the move limit or pauses for the listener.
void LongRun::Impl::advancePrefix() {
    PendingItem start;
    start.before = pos_.prefix;
    start.beforeCut = pos_.prefixCut;
    start.beforeMoves = pos_.prefixMoves;
    bool produced = false;
    auto produce = [&](PendingItem item) {
        std::lock_guard lock(mutex_);
        pos_.pending.push_back(std::move(item));
        produced = true;
        workReady_.notify_one();
    };

    prefixHost_.onSubtree = [&](Solver& solver) {
        PendingItem item = start;
        item.prefixMoves = solver.moveCount();
        item.root = solver.state();
        produce(std::move(item));
        prefixHost_.pause(solver);
    };
    prefixHost_.onSolution = [&](Solver& solver) {
        if (alone_ && pos_.pending.empty()) {
            // Alone with nothing pending, the prefix is the run itself: report at once.
            rows_.clear();
            AppendBoardRows(solver.veld(), rows_);
            emit(pos_.mergedSubtreeMoves + solver.moveCount(), rows_);
            if (options_.maxSolutions > 0 && pos_.solutionCount >= options_.maxSolutions) {
                limitReached_ = true;
                solver.requestStop();
            }
            return;
        }
        PendingItem item = start;
        item.isSubtree = false;
        item.done = true;
        item.prefixMoves = solver.moveCount();
        item.rows = BoardRows(solver.veld());
        produce(std::move(item));
        prefixHost_.pause(solver);
    };
    prefixHost_.shouldPause = [this](Solver&) { return listener_.interrupted() || listener_.wantsCheckpoint(); };

    prefix_.setSplit(alone_ ? 0 : splitDepth_, pos_.prefixCut);
    // Alone, the prefix is the single-threaded run shifted by the subtrees merged before it,
    // so the move limit applies to it directly.
    std::int64_t limit = NoMoveLimit;
    if (alone_ && options_.maxMoves > 0) limit = options_.maxMoves - pos_.mergedSubtreeMoves;
    prefix_.setMoveLimit(limit);
    prefix_.Resume(prefixHost_, pos_.prefix, pos_.prefixMoves, 0);

    pos_.prefix = prefix_.state();
    pos_.prefixCut = prefix_.splitCut();
    pos_.prefixMoves = prefix_.moveCount();
    if (limitReached_ || (limit != NoMoveLimit && prefix_.moveCount() == limit)) {
        // Alone, where the prefix stopped is where the run stops.
        limitReached_ = true;
        finalMoves_ = pos_.mergedSubtreeMoves + prefix_.moveCount();
        finalGrid_ = prefixGrid_;
        return;
    }
    if (!prefix_.exhausted()) return;  // produced an item, or paused
    pos_.prefixDone = true;
    if (!alone_ && options_.maxMoves > 0) {
        // The move limit may still fall in this last stretch; an end marker lets the merge
        // see it in order.
        PendingItem end = start;
        end.isSubtree = false;
        end.isEnd = true;
        end.done = true;
        end.prefixMoves = pos_.prefixMoves;
        produce(std::move(end));
    }
}

// Searches one subtree on `grid` with `solver`, which a worker keeps from one subtree to the
// next so that the engine's tables are built once.
void LongRun::Impl::searchSubtree(PendingItem& item, Veld& grid, Solver& solver, FoundCoverings& batch,
                                  const std::function<bool()>& pause, std::atomic<std::int64_t>& live) {
    grid = board_;
    SearchState start;
    std::int64_t moves = 0;
    std::int32_t found = 0;
    bool limitSet = false;
    {
        std::lock_guard lock(mutex_);
        start = item.started ? item.current : item.root;
        moves = item.localMoves;
        found = static_cast<std::int32_t>(item.emitted + item.solutions.size());
    }
    LayPosition(start, pieces_, grid);
    solver.setRefreshInterval(options_.refreshInterval);
    solver.setMoveLimit(NoMoveLimit);
    solver.setFloorDepth(item.root.Depth);
    bool stoppedAtTarget = false;
    std::atomic<std::int64_t> targetSolutions{0};  // a copy the worker reads without the lock
    PausingHost host;

    // The targets are set once the item reaches the head of the merge; from then on the
    // search stops exactly where the single-threaded run would.
    auto applyTargets = [&](Solver& s, std::int64_t movesNow) {
        if (limitSet || item.targetMoves <= 0) return;
        if (movesNow < item.targetMoves) {
            s.setMoveLimit(item.targetMoves);
            limitSet = true;
        } else if (movesNow > item.targetMoves) {
            item.overshot = true;
            host.pause(s);
        }
    };
    // Coverings are handed over in batches: a small board can yield one every few
    // microseconds, and taking the lock for each would cost more than finding it.
    auto handOver = [&] { item.solutions.takeFrom(batch); };
    host.onSolution = [&](Solver& s) {
        batch.add(s.moveCount(), grid);
        const std::int64_t target = targetSolutions.load(std::memory_order_relaxed);
        if (batch.size() < 256 && target <= 0) return;
        std::lock_guard lock(mutex_);
        handOver();
        item.liveMoves = s.moveCount();
        const auto count = static_cast<std::int64_t>(item.emitted + item.solutions.size());
        if (item.targetSolutions > 0 && count >= item.targetSolutions) {
            if (count > item.targetSolutions) item.overshot = true;
            stoppedAtTarget = true;
            s.requestStop();
        }
    };
    host.shouldPause = [&](Solver& s) {
        live.store(s.moveCount(), std::memory_order_relaxed);
        std::lock_guard lock(mutex_);
        handOver();
        item.liveMoves = s.moveCount();
        targetSolutions.store(item.targetSolutions, std::memory_order_relaxed);
        applyTargets(s, s.moveCount());
        return item.overshot || pause();
    };
    {
        std::lock_guard lock(mutex_);
        targetSolutions.store(item.targetSolutions, std::memory_order_relaxed);
        if (item.targetMoves > 0 && moves >= item.targetMoves) item.overshot = moves > item.targetMoves;
        applyTargets(solver, moves);  // the solver still holds the last subtree's count
    }
    if (!item.overshot) solver.Resume(host, start, moves, found);

    std::lock_guard lock(mutex_);
    handOver();
    live.store(0, std::memory_order_relaxed);
    item.localMoves = item.overshot ? moves : solver.moveCount();
    item.liveMoves = item.localMoves;
    if (item.overshot) {
        item.done = true;
    } else if (stoppedAtTarget || (limitSet && solver.moveCount() == item.targetMoves)) {
        item.atTarget = true;
        item.done = true;
        item.current = solver.state();
        // After a covering the grid no longer holds everything the stack does; the run ends
        // showing the grid.
        item.stopGrid = std::make_shared<const Veld>(grid);
        item.stopAtFloor = solver.exhausted();
    } else if (host.paused && !solver.exhausted()) {
        item.started = true;
        item.current = solver.state();
    } else {
        item.done = true;
    }
    item.busy = false;
    if (paused_ || quit_ || hasLimits() || openSubtrees() <= wanted_ / 2) mergeReady_.notify_one();
}

void LongRun::Impl::workerLoop(int worker) {
    std::atomic<bool>& pause = *workerPause_[static_cast<std::size_t>(worker)];
    std::atomic<std::int64_t>& live = *workerMoves_[static_cast<std::size_t>(worker)];
    Veld grid = board_;
    Solver solver(grid, pieces_);
    FoundCoverings batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        PendingItem* next = nullptr;
        workReady_.wait(lock, [&] {
            if (quit_) return true;
            if (paused_) return false;
            for (PendingItem& item : pos_.pending)
                if (item.isSubtree && !item.done && !item.busy) {
                    next = &item;
                    return true;
                }
            return false;
        });
        if (quit_) return;
        next->busy = true;
        pause.store(false, std::memory_order_relaxed);
        lock.unlock();
        searchSubtree(*next, grid, solver, batch, [&pause] { return pause.load(std::memory_order_relaxed); }, live);
        lock.lock();
    }
}

void LongRun::Impl::pauseWorkers() {
    std::unique_lock lock(mutex_);
    paused_ = true;
    for (auto& pause : workerPause_) pause->store(true, std::memory_order_relaxed);
    mergeReady_.wait(lock, [&] {
        return std::none_of(pos_.pending.begin(), pos_.pending.end(), [](const PendingItem& item) { return item.busy; });
    });
}

void LongRun::Impl::resumeWorkers() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    workReady_.notify_all();
}

void LongRun::Impl::stopWorkers() {
    if (workers_.empty()) return;
    pauseWorkers();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        workReady_.notify_all();
    }
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

void LongRun::Impl::emit(std::int64_t moveCount, std::string_view rows) {
    ++pos_.solutionCount;
    listener_.solution(pos_.solutionCount, moveCount, rows);
}

// The run ends inside this item's stretch of the single-threaded run, in a part that was
// searched without knowing it. Redo that stretch single-threaded with the single-threaded
// counts, from the item's root or from the prefix's position before it, so the limits stop
// it exactly where they would have; coverings already reported are not reported again.
void LongRun::Impl::redo(const PendingItem& item, bool fromRoot) {
    const SearchState& start = fromRoot ? item.root : item.before;
    const std::int64_t offset = pos_.mergedSubtreeMoves;
    Veld grid = board_;
    LayPosition(start, pieces_, grid);
    Solver solver(grid, pieces_);
    solver.setRefreshInterval(options_.refreshInterval);
    if (fromRoot) solver.setFloorDepth(item.root.Depth);
    if (options_.maxMoves > 0) solver.setMoveLimit(options_.maxMoves);
    const std::int32_t reported = pos_.solutionCount;
    std::int32_t seen = reported - static_cast<std::int32_t>(item.emitted);
    PausingHost host;
    host.onSolution = [&](Solver& s) {
        if (++seen > reported) {
            rows_.clear();
            AppendBoardRows(grid, rows_);
            emit(s.moveCount(), rows_);
        }
        if (options_.maxSolutions > 0 && seen >= options_.maxSolutions) s.requestStop();
    };
    solver.Resume(host, start, offset + (fromRoot ? item.prefixMoves : item.beforeMoves), seen);
    limitReached_ = true;
    finalMoves_ = solver.moveCount();
    finalGrid_ = grid;
}

// When an item reaches the head, everything before it is merged, so the run's limits can be
// turned into targets in its own counts.
void LongRun::Impl::prepareHead() {
    if (pos_.pending.empty() || !hasLimits()) return;
    PendingItem& head = pos_.pending.front();
    if (preparedHead_ == &head || !head.isSubtree) return;
    preparedHead_ = &head;
    const std::int64_t rootMove = pos_.mergedSubtreeMoves + head.prefixMoves;
    std::lock_guard lock(mutex_);
    if (options_.maxMoves > 0 && options_.maxMoves > rootMove) head.targetMoves = options_.maxMoves - rootMove;
    if (options_.maxSolutions > 0) head.targetSolutions = options_.maxSolutions - pos_.solutionCount;
    // A search that is under way takes the targets at its next refresh, unless it has
    // already gone past one of them.
    const std::int64_t searched = std::max(head.localMoves, head.liveMoves);
    if ((head.targetMoves > 0 && searched >= head.targetMoves) ||
        (head.targetSolutions > 0 &&
         static_cast<std::int64_t>(head.emitted + head.solutions.size()) >= head.targetSolutions))
        head.overshot = !head.done;
}

// Reports the coverings the head has found so far. They leave the item as they are reported;
// `emitted` keeps their number.
void LongRun::Impl::emitHeadSolutions(PendingItem& item) {
    FoundCoverings& fresh = emitting_;
    fresh.clear();
    {
        // Counted as reported as they leave the item, so a worker counting what its subtree
        // has found sees them all the time.
        std::lock_guard lock(mutex_);
        std::swap(fresh, item.solutions);
        item.emitted += fresh.size();
    }
    std::size_t reported = 0;
    for (std::size_t n = 0; n < fresh.size(); ++n) {
        const std::int64_t moveCount = pos_.mergedSubtreeMoves + item.prefixMoves + fresh.moves(n);
        if ((options_.maxSolutions > 0 && pos_.solutionCount >= options_.maxSolutions) ||
            (options_.maxMoves > 0 && moveCount >= options_.maxMoves)) {
            // Found past a limit before the limit was known here: the single-threaded run
            // never gets to report it.
            std::lock_guard lock(mutex_);
            item.emitted -= fresh.size() - reported;
            if (!item.atTarget) item.overshot = true;
            return;
        }
        emit(moveCount, fresh.rows(n));
        ++reported;
    }
}

// Merges what it can of the head item; true when the item is complete and taken off.
bool LongRun::Impl::mergeHead() {
    prepareHead();
    PendingItem& item = pos_.pending.front();
    const std::int64_t offset = pos_.mergedSubtreeMoves;

    // The move limit may fall before the item: in the prefix's stretch up to it, or on a
    // subtree's root move.
    if (options_.maxMoves > 0 && options_.maxMoves < offset + item.prefixMoves) {
        stopWorkers();
        redo(item, false);
        return true;
    }
    if (!item.isSubtree) {
        if (item.isEnd) {
            if (options_.maxMoves == offset + item.prefixMoves) {
                stopWorkers();
                redo(item, false);
                return true;
            }
            std::lock_guard lock(mutex_);
            pos_.pending.pop_front();
            return true;
        }
        if (options_.maxMoves > 0 && options_.maxMoves == offset + item.prefixMoves) {
            stopWorkers();
            redo(item, false);
            return true;
        }
        if (options_.maxSolutions > 0 && pos_.solutionCount + 1 >= options_.maxSolutions) {
            if (alone_ && pos_.pending.size() == 1) {
                // Alone, the prefix stopped right after this covering: there the run stops.
                emit(offset + item.prefixMoves, item.rows);
                limitReached_ = true;
                finalMoves_ = offset + pos_.prefixMoves;
                finalGrid_ = prefixGrid_;
            } else {
                // The run ends on this covering, at a point only a search can reproduce: the
                // redone stretch reports it (once) and stops where the single thread stops.
                stopWorkers();
                redo(item, false);
            }
            return true;
        }
        emit(offset + item.prefixMoves, item.rows);
        std::lock_guard lock(mutex_);
        pos_.pending.pop_front();
        return true;
    }
    if (options_.maxMoves > 0 && options_.maxMoves == offset + item.prefixMoves) {
        // The run stops on the root's own move, with the root in place.
        stopWorkers();
        limitReached_ = true;
        finalMoves_ = options_.maxMoves;
        finalGrid_ = board_;
        LayPosition(item.root, pieces_, finalGrid_);
        return true;
    }

    // Whether it was complete is read before its coverings are, so none that came after
    // the look is missed.
    bool done = false, atTarget = false, overshot = false;
    {
        std::lock_guard lock(mutex_);
        done = item.done;
    }
    emitHeadSolutions(item);
    {
        std::lock_guard lock(mutex_);
        atTarget = item.atTarget;
        overshot = item.overshot;
    }
    if (overshot || (done && !atTarget && hasLimits() &&
                     ((options_.maxMoves > 0 && options_.maxMoves <= offset + item.prefixMoves + item.localMoves) ||
                      (options_.maxSolutions > 0 &&
                       pos_.solutionCount + static_cast<std::int64_t>(item.solutions.size()) >=
                           options_.maxSolutions)))) {
        // Searched past the limit before it was known where the limit falls. Redone from
        // before the root: the single-threaded step that reaches the limit may go on to
        // lift the root and pieces above it.
        stopWorkers();
        redo(item, false);
        return true;
    }
    if (!done) return false;
    if (atTarget && item.stopAtFloor) {
        // The subtree's search ended at its root where the single-threaded step goes on
        // backtracking through the prefix's pieces: only a search shows where that ends.
        stopWorkers();
        redo(item, false);
        return true;
    }
    if (atTarget) {
        stopWorkers();
        limitReached_ = true;
        finalMoves_ = offset + item.prefixMoves + item.localMoves;
        finalGrid_ = *item.stopGrid;
        return true;
    }
    pos_.mergedSubtreeMoves += item.localMoves;
    std::lock_guard lock(mutex_);
    pos_.pending.pop_front();
    preparedHead_ = nullptr;
    return true;
}

LongRunResult LongRun::Impl::result(bool stopped, std::int64_t moves, const Veld& grid) const {
    LongRunResult r;
    r.stopped = stopped;
    r.moveCount = moves;
    r.solutionCount = pos_.solutionCount;
    r.grid = grid;
    r.position = pos_;
    for (PendingItem& item : r.position.pending) item.busy = false;
    return r;
}

// Stopped by the user: report everything the head has found, and where the single-threaded
// run would stand at the head's position.
LongRunResult LongRun::Impl::interruptedResult() {
    stopWorkers();
    while (!pos_.pending.empty() && !limitReached_ && mergeHead()) {
    }
    if (limitReached_) return result(true, finalMoves_, finalGrid_);
    Veld grid = board_;
    if (pos_.pending.empty()) {
        LayPosition(pos_.prefix, pieces_, grid);
        return result(true, pos_.headMoveCount(), grid);
    }
    PendingItem& head = pos_.pending.front();
    if (head.isSubtree && head.started) {
        emitHeadSolutions(head);
        LayPosition(head.current, pieces_, grid);
        return result(true, pos_.mergedSubtreeMoves + head.prefixMoves + head.localMoves, grid);
    }
    LayPosition(head.before, pieces_, grid);
    return result(true, pos_.headMoveCount(), grid);
}

LongRunResult LongRun::Impl::run(const RunPosition* from) {
    const int threads = options_.jobs > 1 ? options_.jobs : 0;
    alone_ = threads == 0;
    startPrefix(from);
    for (int i = 0; i < threads; ++i) {
        workerPause_.push_back(std::make_unique<std::atomic<bool>>(false));
        workerMoves_.push_back(std::make_unique<std::atomic<std::int64_t>>(0));
    }
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this, i] { workerLoop(i); });
    // Enough roots in hand that no worker waits, few enough that a checkpoint stays small.
    wanted_ = static_cast<std::size_t>(threads * 64);
    auto lastProgress = Clock::now();

    try {
        for (;;) {
            if (listener_.interrupted()) {
                LongRunResult stopped = interruptedResult();
                stopped.interrupted = !limitReached_;
                return stopped;
            }
            if (listener_.wantsCheckpoint()) {
                pauseWorkers();
                listener_.checkpoint(pos_);
                resumeWorkers();
            }

            while (!pos_.pending.empty() && !limitReached_ && mergeHead()) {
            }
            if (limitReached_) {
                stopWorkers();
                return result(true, finalMoves_, finalGrid_);
            }
            if (pos_.pending.empty() && pos_.prefixDone) {
                stopWorkers();
                return result(false, pos_.mergedSubtreeMoves + pos_.prefixMoves, board_);
            }

            if (alone_) {
                // Subtrees left by a multi-threaded checkpoint first, in order; then the
                // prefix, which is now the whole remaining search.
                if (!pos_.pending.empty()) {
                    std::atomic<std::int64_t> live{0};
                    searchSubtree(pos_.pending.front(), aloneGrid_, aloneSolver_, aloneBatch_,
                                  [this] { return listener_.interrupted() || listener_.wantsCheckpoint(); }, live);
                } else {
                    advancePrefix();
                }
            } else {
                std::size_t open = 0;
                {
                    std::lock_guard lock(mutex_);
                    open = openSubtrees();
                }
                if (!pos_.prefixDone && open < wanted_) {
                    advancePrefix();
                } else {
                    std::unique_lock lock(mutex_);
                    mergeReady_.wait_for(lock, std::chrono::milliseconds(50));
                }
            }

            const auto now = Clock::now();
            if (now - lastProgress > std::chrono::milliseconds(200)) {
                lastProgress = now;
                std::int64_t moves = pos_.headMoveCount();
                for (auto& live : workerMoves_) moves += live->load(std::memory_order_relaxed);
                listener_.progress(moves, pos_.solutionCount);
            }
        }
    } catch (...) {
        stopWorkers();
        throw;
    }
}

LongRun::LongRun(const Veld& board, const PieceCatalogue& pieces, LongRunOptions options)
    : board_(board), pieces_(pieces), options_(options) {}

LongRunResult LongRun::run(LongRunListener& listener, const RunPosition* from) {
    Impl impl(board_, pieces_, options_, listener);
    return impl.run(from);
}

}  // namespace tessal
