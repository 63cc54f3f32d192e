/*
 * Drives a FewestSearch for a front end and passes its events to a FewestRunListener. RunFewest
 * sets the limits, starts or resumes the search and copies its outcome into the result; meanwhile
 * RunHost answers solutions and periodic refreshes, asking the search to stop at the solution
 * limit or on an interrupt. Counts carry over from a saved position, so limits apply to the total
 * over continued runs.
 */
#include "solver/fewestrun.h"

#include <algorithm>

#include "solver/transcript.h"

namespace tessal {

namespace {

// Interrupts are looked at every this many placements at least: a search that may make only
// a few hundred thousand placements a second must still answer Ctrl-C at once.
constexpr std::int64_t PollMoves = 50'000;

class RunHost : public FewestHost {
public:
    RunHost(FewestRunListener& listener, const FewestRunOptions& options)
        : listener_(listener), options_(options) {}

    void reportSolution(FewestSearch& search) override {
        rows_.clear();
        AppendBoardRows(search.veld(), rows_);
        if (!listener_.solution(search.solutionCount(), search.moveCount(), rows_)) {
            // Refusing takes back the step and its counts, so the position left lies before this
            // solution; requestStop would keep the step and the solution would not be found again.
            search.refuseSolution();
            interrupted = true;
            return;
        }
        if (options_.maxSolutions > 0 && search.solutionCount() >= options_.maxSolutions)
            search.requestStop();
        if (listener_.interrupted()) {
            interrupted = true;
            search.requestStop();
        }
    }

    void refresh(FewestSearch& search) override {
        listener_.progress(search.moveCount(), search.solutionCount());
        if (listener_.interrupted()) {
            interrupted = true;
            // No checkpoint follows: the caller gets this position in the result.
            search.requestStop();
            return;
        }
        // The search is at the end of a step here, so its state is a position to continue from.
        if (listener_.wantsCheckpoint())
            listener_.checkpoint(
                FewestPosition{search.state(), search.moveCount(), search.solutionCount()});
    }

    bool interrupted = false;

private:
    FewestRunListener& listener_;
    const FewestRunOptions& options_;
    std::string rows_;
};

} // namespace

FewestRunResult RunFewest(const Veld& board, const PieceCatalogue& pieces,
                          const FewestRunOptions& options, FewestRunListener& listener,
                          const FewestPosition* from) {
    FewestRunResult result;
    result.grid = board;
    FewestSearch search(result.grid, pieces);
    search.setDistinct(options.distinct);
    // At least 1, since the search takes the move count modulo this; 1,000,000 becomes 50,000.
    search.setRefreshInterval(
        std::max<std::int64_t>(1, std::min(options.refreshInterval, PollMoves)));
    if (options.maxMoves > 0) search.setMoveLimit(options.maxMoves);
    RunHost host(listener, options);
    // The search tests the move limit only after a placement and the solution limit only after a
    // new solution, so a position already at either would run past it.
    const bool done =
        from && ((options.maxMoves > 0 && from->moveCount >= options.maxMoves) ||
                 (options.maxSolutions > 0 && from->solutionCount >= options.maxSolutions));
    if (done) {
        // Saved at the very step that reached a limit: nothing is left to do.
        result.stopped = true;
        result.moveCount = from->moveCount;
        result.solutionCount = from->solutionCount;
        return result;
    }
    if (from) {
        if (search.Resume(host, from->state, from->moveCount, from->solutionCount)) {
            result.moveCount = from->moveCount;
            result.solutionCount = from->solutionCount;
            return result;
        }
    } else {
        search.Solve(host);
    }
    result.stopped = !search.exhausted();
    // On a board without squares the search is exhausted right after its one report, so an
    // interrupt seen there does not count.
    result.interrupted = result.stopped && host.interrupted;
    result.moveCount = search.moveCount();
    result.solutionCount = search.solutionCount();
    result.position = FewestPosition{search.state(), search.moveCount(), search.solutionCount()};
    return result;
}

std::optional<std::string> CheckFewestPosition(const Veld& board, const PieceCatalogue& pieces,
                                               const FewestPosition& position) {
    if (position.moveCount < 0 || position.solutionCount < 0) return std::string("negative counts");
    Veld grid = board;
    FewestSearch search(grid, pieces);
    // Replays the stack on copies: each frame's square must be the one the search would choose
    // there. An empty stack passes on any board.
    return search.CheckState(position.state);
}

} // namespace tessal
