#pragma once

#include <array>
#include <cstdint>

namespace tessal {

// Cell codes of the board grid.
constexpr std::int32_t Wall = -1; // not a square: wall, outside the rectangle or row separator
constexpr std::int32_t Empty = 0; // a square no piece covers; 1..35 is the covering piece

constexpr int RowStride = 30; // 29 usable columns plus one separator that always reads -1
constexpr int MaxVeldWidth = 29;
constexpr int MaxVeldHeight = 32;
constexpr int VeldCells = 1000; // the indexes 0..999 that make up the grid
// Reads past the last cell must yield -1. The storage carries permanent wall cells after the
// grid for the code that indexes it directly instead of testing every read: the scan order's
// tree walk for the estimate (a placement's cells, up to 150 past its anchor, and the hole
// pattern, up to 90), and the scan engine's bit board, which loads the grid sixteen cells at a
// time and so reads 8 cells past it. The search loops read only their own tables (the fast
// order sizes its per-index ones by the same span, for a neighbour one row below the last).
constexpr int VeldPadding = 160;

constexpr int CellIndex(int row, int column) {
    return row * RowStride + column + 1;
}
constexpr int RowOf(int index) {
    return index / RowStride;
}
constexpr int ColumnOf(int index) {
    return index % RowStride - 1;
}

// The board grid: the rectangle of the current board laid out row by row with a
// stride of 30, so that a neighbour is always a fixed index offset away and a piece
// sticking out over an edge always lands on a cell that reads -1.
struct Veld {
    std::int32_t VeldWidth = 0;  // columns of the board's rectangle, at most 29
    std::int32_t VeldHeight = 0; // rows of the board's rectangle, at most 32
    std::array<std::int32_t, VeldCells + VeldPadding> cells;

    Veld() { cells.fill(Wall); }

    // The code at an index; any index outside 0..999 reads as -1.
    std::int32_t cell(int index) const {
        return index >= 0 && index < VeldCells ? cells[static_cast<std::size_t>(index)] : Wall;
    }
    // The code at (row, column); a position outside the board's rectangle reads as -1.
    std::int32_t cellAt(int row, int column) const;
    // Stores a code; indexes outside 0..999 are ignored so the padding stays -1.
    void setCell(int index, std::int32_t code) {
        if (index >= 0 && index < VeldCells) cells[static_cast<std::size_t>(index)] = code;
    }

    void ResetVeld();       // every cell -1; the dimensions stay
    void OpenVeld();        // the rectangle's cells become 0
    void ClearPlacements(); // every piece lifted; walls stay

    int playableCount() const; // cells that are not -1
    int emptyCount() const;    // cells that are 0
    bool operator==(const Veld& other) const = default;
};

} // namespace tessal
