#pragma once

// A whole run of the fewest-choices order for a front end: limits, progress, interrupts,
// checkpoints. It runs on the calling thread; the position it saves is the search's plain
// stack of choices, which is also where a search over several threads would split it.

#include <cstdint>
#include <string_view>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/fewestsearch.h"

namespace tessal {

// Where a run of this order stands: enough to continue it exactly.
struct FewestPosition {
    FewestState state;
    std::int64_t moveCount = 0;
    std::int64_t solutionCount = 0;
    bool operator==(const FewestPosition&) const = default;
};

struct FewestRunOptions {
    bool distinct = false;
    std::int64_t maxSolutions = 0; // 0: no limit
    std::int64_t maxMoves = 0;     // 0: no limit
    std::int64_t refreshInterval = DefaultRefreshInterval;
};

// What the run reports, on the calling thread, in the order of the search.
class FewestRunListener {
public:
    virtual ~FewestRunListener() = default;
    // `rows` are the board rows with CRLF line ends. False when it could not be kept (a log or
    // a picture that cannot be written): the run stops before the step that found it, so
    // that a run continued from its position finds it again. May throw to end the run.
    virtual bool solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) = 0;
    virtual void progress(std::int64_t moves, std::int64_t solutions) {
        (void)moves, (void)solutions;
    }
    virtual bool wantsCheckpoint() { return false; }
    virtual void checkpoint(const FewestPosition& position) { (void)position; }
    // Polled often: true once the run is to stop (a signal, a failed log).
    virtual bool interrupted() { return false; }
};

struct FewestRunResult {
    bool stopped = false;
    bool interrupted = false; // stopped because the listener asked, not by a limit
    std::int64_t moveCount = 0;
    std::int64_t solutionCount = 0;
    Veld grid;               // the board as the run left it
    FewestPosition position; // where to continue, when interrupted
};

// Runs from the start, or from `from`, until the search is exhausted, a limit is reached or
// the listener reports an interrupt. `board` holds the empty board. A position that does not
// belong to the board is refused by CheckFewestPosition; run checks it first.
FewestRunResult RunFewest(const Veld& board, const PieceCatalogue& pieces,
                          const FewestRunOptions& options, FewestRunListener& listener,
                          const FewestPosition* from = nullptr);

// What is wrong with a saved position for this board, if anything.
std::optional<std::string> CheckFewestPosition(const Veld& board, const PieceCatalogue& pieces,
                                               const FewestPosition& position);

} // namespace tessal
