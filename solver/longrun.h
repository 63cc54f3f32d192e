#pragma once

// A run of the search that may take days: spread over several threads, paused for a
// checkpoint and continued later, with everything it reports identical to one
// uninterrupted single-threaded run.
//
// The tree is cut at a fixed depth. One search, the prefix, walks the top of the tree; each
// placement that reaches the cut depth and survives the hole check becomes the root of a
// subtree, which the prefix does not enter (it goes on as if the hole check had rejected
// the placement). Workers search the subtrees, each on a grid of its own, stopping when the
// search would lift the root. Both count moves locally. Everything is merged strictly in the
// order the prefix produced it: the single-threaded run makes the prefix's moves up to a
// root, then the subtree's, then carries on, so a subtree's move counts are shifted by the
// prefix's count at its root and by the moves of all earlier subtrees.

#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/engine.h"

namespace tessal {

// Coverings found inside a subtree, in order: each one's local move count and its board
// rows (CRLF). The rows of all of them share one buffer: a board rich in coverings finds one
// every microsecond or so, too often for an allocation each.
class FoundCoverings {
public:
    std::size_t size() const { return moves_.size(); }
    bool empty() const { return moves_.empty(); }
    std::int64_t moves(std::size_t i) const { return moves_[i]; }
    std::string_view rows(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }

    void add(std::int64_t moves, std::string_view rows);
    // The covering on the grid.
    void add(std::int64_t moves, const Veld& grid);
    // Takes over all of `other`'s coverings after these, leaving `other` empty.
    void takeFrom(FoundCoverings& other);
    void clear();

private:
    std::vector<std::int64_t> moves_;
    std::vector<std::size_t> ends_;  // where each one's rows end in text_
    std::string text_;
};

// Something the prefix produced that has not been merged yet.
struct PendingItem {
    bool isSubtree = true;         // false: a covering the prefix found itself
    bool isEnd = false;            // the prefix's last stretch, kept while a move limit may end in it
    std::int64_t prefixMoves = 0;  // the prefix's move count at this item (a root's move included)
    // The prefix's position just before the step that produced this item, to redo that part.
    SearchState before;
    std::int32_t beforeCut = 0;
    std::int64_t beforeMoves = 0;
    // A subtree: its root position, and how far its search has come.
    SearchState root;
    bool started = false;
    bool done = false;
    SearchState current;  // valid when started and not done, or when it stopped at a target
    std::int64_t localMoves = 0;
    FoundCoverings solutions;              // found and not reported yet
    std::size_t emitted = 0;               // found and reported already (the item is at the head)
    // A covering of the prefix: its rows.
    std::string rows;
    // Never stored: how the search of this item is going right now.
    bool busy = false;               // a worker is searching it
    std::int64_t liveMoves = 0;      // its local move count at the worker's last refresh
    std::int64_t targetMoves = 0;    // local move count at which the run's move limit falls
    std::int64_t targetSolutions = 0;  // local covering at which the run's solution limit falls
    bool atTarget = false;           // stopped by one of the targets: `current` is where the run ends
    std::shared_ptr<const Veld> stopGrid;  // with atTarget: the grid as the search left it there
    bool stopAtFloor = false;        // with atTarget: the search stopped on lifting to its root
    bool overshot = false;           // went past a target before it was known
};

// Where a long run stands; a checkpoint stores exactly this.
struct RunPosition {
    SearchState prefix;            // the prefix search, at the end of a step
    std::int32_t prefixCut = 0;    // its current cut depth, 0 when it has not been split
    std::int64_t prefixMoves = 0;
    bool prefixDone = false;
    std::int64_t mergedSubtreeMoves = 0;  // moves of all subtrees merged so far
    std::int32_t solutionCount = 0;       // coverings merged so far
    std::deque<PendingItem> pending;      // in the order the prefix produced them

    // The single-threaded move count at the first item not merged yet.
    std::int64_t headMoveCount() const;
};

struct LongRunOptions {
    int jobs = 1;                 // threads searching subtrees; 1 searches everything in place
    int splitDepth = 0;           // the depth at which subtrees are cut off when jobs > 1; 0: AutoSplitDepth
    std::int64_t maxSolutions = 0;  // 0: no limit
    std::int64_t maxMoves = 0;      // 0: no limit
    std::int64_t refreshInterval = DefaultRefreshInterval;
};

// What the run reports, always on the thread that called LongRun::run, in single-threaded
// order.
class LongRunListener {
public:
    virtual ~LongRunListener() = default;
    // A covering, numbered and counted as the single-threaded run would. `rows` are the
    // board rows with CRLF line ends. May throw to end the run.
    virtual void solution(std::int32_t number, std::int64_t moveCount, std::string_view rows) = 0;
    // Now and then: moves made so far (approximate while threads run ahead), solutions merged.
    virtual void progress(std::int64_t moves, std::int32_t solutions) { (void)moves, (void)solutions; }
    // Now and then, between two merges: whether to pause for a checkpoint.
    virtual bool wantsCheckpoint() { return false; }
    // The run is paused; `position` can be written as a checkpoint.
    virtual void checkpoint(const RunPosition& position) { (void)position; }
    // Polled often: true once the user asked the run to stop (a signal).
    virtual bool interrupted() { return false; }
};

struct LongRunResult {
    bool stopped = false;
    bool interrupted = false;  // stopped because the listener reported an interrupt, not by a limit
    std::int64_t moveCount = 0;
    std::int32_t solutionCount = 0;
    Veld grid;  // the board as the single-threaded run would have left it
    RunPosition position;  // where to continue, when stopped by an interrupt
};

class LongRun {
public:
    // `board` holds the empty board; `pieces` has piece 23 analysed for it.
    LongRun(const Veld& board, const PieceCatalogue& pieces, LongRunOptions options);

    // Runs from the start, or from `from` when given, until the search is exhausted, a limit
    // is reached or the listener reports an interrupt.
    LongRunResult run(LongRunListener& listener, const RunPosition* from = nullptr);

private:
    class Impl;
    const Veld& board_;
    const PieceCatalogue& pieces_;
    LongRunOptions options_;
};

// The split depth for a board: subtrees about six pieces deep. Shallower ones make a few
// huge subtrees that leave a thread idle at the end of the run; deeper ones make so many
// tiny ones that handing them out costs more than searching them.
int AutoSplitDepth(const Veld& board);

// Lays the pieces of a position's stack onto `veld`, which holds the empty board. Returns
// false when the position does not fit the board.
bool LayPosition(const SearchState& state, const PieceCatalogue& pieces, Veld& veld);

}  // namespace tessal
