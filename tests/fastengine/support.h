#pragma once

// Runs the engine with a host that records everything it can see at each callback, and
// compares that with the reference search, the whole search stack included (the entries
// above the depth too, which a search leaves behind as it last wrote them).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/engine.h"
#include "tests/reference/reference_solver.h"
#include "tests/reference/testboards.h"

namespace tessal::fastengine {

// Instrumented builds run many times slower; their move budgets shrink.
#ifdef NDEBUG
constexpr std::int64_t Slowdown = 1;
#else
constexpr std::int64_t Slowdown = 10;
#endif
constexpr std::int64_t Budget(std::int64_t moves) { return moves / Slowdown > 0 ? moves / Slowdown : 1; }

struct Settings {
    std::int64_t refreshInterval = 2'000'000;
    std::int64_t moveLimit = 0;  // 0: none
};

// What the engine showed at a refresh.
struct RefreshSeen {
    std::int64_t moveCount = 0;
    reference::Grid grid{};
    SearchState state;
};

struct SolutionSeen {
    std::int64_t number = 0;
    std::int64_t moveCount = 0;
    std::string picture;
};

struct EngineRecord {
    std::vector<RefreshSeen> refreshes;
    std::vector<SolutionSeen> solutions;
    std::int64_t MoveCount = 0;
    std::int64_t SolutionCount = 0;
    bool stopped = false;
    reference::Grid finalGrid{};
    SearchState finalState;
};

// The board as a run starts on it: analysed with `pieces`, which receives piece 23's
// orientations.
Veld Analysed(Veld board, PieceCatalogue& pieces);

EngineRecord RunEngine(const Veld& analysedBoard, const PieceCatalogue& pieces, const Settings& settings);
// One run of a solver as it is set up, on the grid it was given.
EngineRecord Record(Solver& solver, const Veld& grid);
reference::Result RunReference(const Veld& analysedBoard, const PieceCatalogue& pieces, const Settings& settings);

// Everything both runs report, event by event; `board` only names the failing case.
::testing::AssertionResult SameRun(const reference::Result& ref, const EngineRecord& eng,
                                   const Veld& board);

// Analyses with the program's catalogue, runs both, compares.
::testing::AssertionResult EngineMatchesReference(const Veld& board, const Settings& settings);

using reference::BuiltInPuzzle;
using reference::FromRows;
using reference::Rectangle;
std::string Picture(const Veld& veld);

// The lowest piece not among stack entries 1..Depth, 36 when all are: where the search
// goes on after a placement.
std::int32_t LowestFreePiece(const SearchState& state);

}  // namespace tessal::fastengine
