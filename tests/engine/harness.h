#pragma once

// Runs the engine and the step-by-step reference search on the same board and compares
// everything they report, event by event.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/analysis.h"
#include "model/pieces.h"
#include "model/veld.h"
#include "solver/engine.h"
#include "tests/reference/reference_solver.h"
#include "tests/reference/testboards.h"

namespace tessal::testing {

// Instrumented builds (Debug, sanitizers) are many times slower; long runs get a smaller
// move budget there so the sanitizer pass stays short.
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
};

// What the engine told its host, recorded in the reference's terms.
struct EngineRun {
    std::vector<reference::SolutionEvent> solutions;
    std::vector<reference::RefreshEvent> refreshes; // holeCheckPassed is not known here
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

struct BothRuns {
    Veld board; // after the board analysis: what both searches started from
    BoardAnalysis analysis;
    reference::Result ref;
    EngineRun eng;
};

// Analyses a copy of the board with a fresh catalogue, then runs the reference and the
// engine on it with the same settings.
BothRuns RunBoth(const Veld& board, const RunSettings& settings);

// Event-by-event comparison; the message names the first difference of each kind.
::testing::AssertionResult SameRun(const reference::Result& ref, const EngineRun& eng);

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
