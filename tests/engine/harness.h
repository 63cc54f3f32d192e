#pragma once

// Runs the engine and the step-by-step reference search on the same board and compares
// everything they report, event by event: the one recording host, run comparison and move
// budget of the engine's tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/analysis.h"
#include "model/pieces.h"
#include "model/veld.h"
#include "solver/scan/engine.h"
#include "tests/reference/reference_solver.h"
#include "tests/reference/testboards.h"

namespace tessal::testing {

// Instrumented, unoptimised and emulated builds (TESSAL_SLOW_BUILD) are many times slower;
// long runs get a smaller move budget there so those passes stay short.
#ifdef TESSAL_SLOW_BUILD
constexpr std::int64_t BudgetDivisor = 20;
#else
constexpr std::int64_t BudgetDivisor = 1;
#endif
constexpr std::int64_t Budget(std::int64_t releaseMoves) {
    return releaseMoves / BudgetDivisor > 0 ? releaseMoves / BudgetDivisor : 1;
}

struct RunSettings {
    std::int64_t refreshInterval = 7919;
    std::int64_t moveLimit = 0;    // 0: none
    std::int32_t maxSolutions = 0; // 0: none
    bool askForRefreshes =
        false; // the engine's host asks for a refresh at every report and refresh
    SearchVariant variant = SearchVariant::Widest; // the engine's; the reference has one
};

// What the engine showed at a refresh.
struct RefreshSeen {
    std::int64_t moveCount = 0;
    reference::Grid grid{};
    std::int32_t anchor = 0; // of the placement just made: the top of the stack
    std::int32_t piece = 0;
    SearchState state;
};

// Everything the engine told its host, recorded in the reference's terms.
struct EngineRun {
    std::vector<reference::SolutionEvent> solutions;
    std::vector<RefreshSeen> refreshes;
    std::int64_t MoveCount = 0;
    std::int64_t SolutionCount = 0;
    bool stopped = false; // as passed to runEnds
    int runBeginsCalls = 0;
    int runEndsCalls = 0;
    reference::Grid finalGrid{};
    SearchState finalState;
    bool paddingIntact = true; // the cells past index 999 still all read -1
    // Problems seen inside the callbacks (wrong counters at a report, and so on).
    std::vector<std::string> callbackFaults;
};

// One run of a solver as it is set up, on `grid`, the grid it was given; with
// `maxSolutions` > 0 the report of that covering asks for a stop.
EngineRun Record(Solver& solver, const Veld& grid, std::int32_t maxSolutions = 0,
                 bool askForRefreshes = false);
// A fresh solver's run on a copy of an analysed board.
EngineRun RunEngine(const Veld& analysedBoard, const PieceCatalogue& pieces,
                    const RunSettings& settings);
reference::Result RunReference(const Veld& analysedBoard, const PieceCatalogue& pieces,
                               const RunSettings& settings);

struct BothRuns {
    Veld board; // after the board analysis: what both searches started from
    BoardAnalysis analysis;
    reference::Result ref;
    EngineRun eng;
};

// Analyses a copy of the board with a fresh catalogue, then runs the reference and the
// engine on it with the same settings.
BothRuns RunBoth(const Veld& board, const RunSettings& settings);

// Event-by-event comparison, the whole search stack included (the entries above the depth
// too, which a search leaves behind as it last wrote them); the message names the first
// difference of each kind, and the board when one is given.
::testing::AssertionResult SameRun(const reference::Result& ref, const EngineRun& eng);
::testing::AssertionResult SameRun(const reference::Result& ref, const EngineRun& eng,
                                   const Veld& board);

// The lowest piece not among stack entries 1..Depth, 36 when all are: where the search
// goes on after a placement.
std::int32_t LowestFreePiece(const SearchState& state);

// Boards.
using reference::BuiltInPuzzle;
using reference::FromRows;
using reference::Rectangle;

// Deterministic board generators over a seeded engine whose output sequence is fixed by
// the C++ standard (the library's distributions are not, so none is used).
class BoardGenerator {
public:
    explicit BoardGenerator(std::uint64_t seed) : engine_(seed) {}
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }

    // A rectangle of random size with walls sprinkled at a random density.
    Veld walledRectangle();
    // A region grown square by square from one start, inside 29 by 32.
    Veld blob(int squares);
    // The union of up to `pieces` distinct pieces dropped without overlap into a box, so
    // that the board can be covered at least one way.
    Veld pieceUnion(int boxWidth, int boxHeight, int pieces);

private:
    std::mt19937_64 engine_;
};

// The pieces of a covering in the order the search lays them: for each piece, from the
// first cell in reading order, its number and the orientation that matches its cells.
// Nothing when the picture is not a covering made of the catalogue's orientations.
std::optional<std::vector<std::pair<int, int>>> ChoicesOf(const std::string& picture, int width,
                                                          int height, const PieceCatalogue& pieces);

} // namespace tessal::testing
