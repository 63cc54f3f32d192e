#pragma once

// A deliberately plain re-statement of the search, kept apart from solver/ so that the
// engine's results can be checked against a second, independent computation and so that
// the benchmark has an honest baseline to compare the engine's speed with.
//
// It works on its own flat copy of the grid, reads every cell through a bounds-checked
// function, evaluates the hole check rule by rule on cell reads, and follows the main
// loop one step at a time, with no tables, no padding and no shortcuts.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/pieces.h"
#include "model/veld.h"

namespace tessal::reference {

constexpr int GridSize = 1000;
using Grid = std::array<std::int32_t, GridSize>;

struct Options {
    // A refresh is recorded whenever MoveCount becomes a multiple of this (must be > 0).
    std::int64_t refreshInterval = 2'000'000;
    // The run stops at the end of the step whose placement brings MoveCount to this
    // value; a limit of 0 or less is never reached.
    std::int64_t moveLimit = INT64_MAX;
    // When > 0, the report of this covering asks for a stop, so the run ends after the
    // backtrack that follows it.
    std::int32_t maxSolutions = 0;
    // Called at every refresh, after it is recorded. The benchmark uses it to run the
    // engine in the reference's pauses; the search itself takes no notice.
    std::function<void(std::int64_t moveCount)> onRefresh;
};

struct SolutionEvent {
    std::int64_t number = 0;    // SolutionCount after the report, counted from 1
    std::int64_t moveCount = 0; // MoveCount at the report
    std::string picture;        // the covering as it lay on the grid, see Picture()
};

struct RefreshEvent {
    std::int64_t moveCount = 0;   // a multiple of the refresh interval
    Grid grid{};                  // the grid right after the placement and its hole check
    std::int32_t anchor = 0;      // where the placement just made was anchored
    std::int32_t piece = 0;       // which piece it laid
    bool holeCheckPassed = false; // false: it is about to be undone
};

struct Result {
    std::vector<SolutionEvent> solutions;
    std::vector<RefreshEvent> refreshes;
    std::int64_t MoveCount = 0;
    std::int64_t SolutionCount = 0;
    bool stopped = false; // ended by a stop request or the move limit, not by exhaustion
    Grid finalGrid{};
    // The search position the run ended in.
    std::int32_t CurCell = 0;
    std::int32_t CurPiece = 0;
    std::int32_t CurOrient = 0;
    std::int32_t Depth = 0;
    std::array<std::int32_t, PieceCount + 1> PlacedCell{};
    std::array<std::int32_t, PieceCount + 1> PlacedPiece{};
    std::array<std::int32_t, PieceCount + 1> PlacedOrient{};
};

// The grid's first 1000 cells.
Grid GridOf(const Veld& veld);

// The board's rectangle as text, one line per row ended by a line feed: "#" for -1, "."
// for an empty square, the transcript characters "0".."9", "a".."y" for pieces 1..35 and
// "?" for any other code. Small enough to keep for every covering of a long run.
std::string Picture(const Grid& grid, int width, int height);

// Reads a cell; any index outside 0..999 reads as -1.
std::int32_t ReadCell(const Grid& grid, int index);

// The seven hole-check rules around `anchor`, read from the grid cell by cell: true when
// the position may stand.
bool ReferenceHoleCheck(const Grid& grid, int anchor);

// One complete run over a copy of `veld`. Precondition as for the engine: the grid holds
// only -1 and 0, and the board analysis has set piece 23's orientations.
Result ReferenceSolve(const Veld& veld, const PieceCatalogue& pieces, const Options& options = {});

} // namespace tessal::reference
