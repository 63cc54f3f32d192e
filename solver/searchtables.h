#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "model/pieces.h"
#include "model/veld.h"

namespace tessal {

// The neighbourhood of an anchor that an orientation can reach: rows 0..5 below it and
// columns -4..+5 beside it, 60 cells, as one 64-bit "window". Cell (r, c) is bit
// 10 * r + c + 4; a set bit means covered (anything but 0 in the grid).
constexpr int WindowRows = 6;
constexpr int WindowColumns = 10;
constexpr int WindowLeft = -4;  // column of bit 0 of each window row

constexpr int WindowBitAt(int row, int column) { return row * WindowColumns + column - WindowLeft; }

// The window bit of a grid offset, or -1 when the offset lies outside the window.
constexpr int WindowBit(int offset) {
    if (offset < 0) return -1;
    const int row = (offset - WindowLeft) / RowStride;
    const int column = offset - row * RowStride;
    if (row >= WindowRows || column < WindowLeft || column >= WindowLeft + WindowColumns) return -1;
    return WindowBitAt(row, column);
}

// The same cells seen from an anchor `delta` (0..10) cells further on in the same row:
// every column moves `delta` to the left, and cells that leave a row on the left are
// dropped (they are more than 20 columns from the new anchor in the row above, far out of
// the window).
inline std::uint64_t WindowShiftedBy(std::uint64_t window, int delta) {
    constexpr std::uint64_t ColumnZeroOfEveryRow = [] {
        std::uint64_t bits = 0;
        for (int r = 0; r < WindowRows; ++r) bits |= std::uint64_t{1} << (r * WindowColumns);
        return bits;
    }();
    const std::uint64_t leaving = ((std::uint64_t{1} << delta) - 1) * ColumnZeroOfEveryRow;
    return (window & ~leaving) >> delta;
}

// The cells a six-cell piece can cover besides its anchor, the first of its cells in
// reading order: every cell is at most five steps from the anchor, so row r holds columns
// -(5 - r)..5 - r, and in row 0 only those right of the anchor. The fit tables index these
// cells only; the anchor is empty whenever they are used.
struct ReachRow {
    int first;  // leftmost column
    int last;   // rightmost column
    constexpr int width() const { return last - first + 1; }
    constexpr int shift(int row) const { return WindowBitAt(row, first); }
};
constexpr std::array<ReachRow, WindowRows> Reach = {{{1, 5}, {-4, 4}, {-3, 3}, {-2, 2}, {-1, 1}, {0, 0}}};

constexpr std::uint64_t ReachWindow() {
    std::uint64_t window = std::uint64_t{1} << WindowBitAt(0, 0);
    for (int r = 0; r < WindowRows; ++r)
        window |= ((std::uint64_t{1} << Reach[static_cast<std::size_t>(r)].width()) - 1)
                  << Reach[static_cast<std::size_t>(r)].shift(r);
    return window;
}

// The hole check's fifteen cells (HoleCheckOffsets) lie in window rows 0..3 in four runs of
// adjacent bits, in the same order; this gathers them into the hole check's pattern (bit set
// = empty).
inline std::uint32_t HolePatternOfWindow(std::uint64_t covered) {
    const std::uint64_t empty = ~covered;
    return static_cast<std::uint32_t>(((empty >> 5) & 0x0007) |    // (0, +1..+3)
                                      ((empty >> 8) & 0x01F8) |    // (1, -3..+2)
                                      ((empty >> 13) & 0x1E00) |   // (2, -2..+1)
                                      ((empty >> 20) & 0x6000));   // (3, -1..0)
}

// All orientations of a run numbered in the order the search tries them: piece ascending,
// then orientation ascending. 35 pieces of at most 8 orientations need at most 280
// numbers; the catalogue of the 35 hexominoes has at most 216 (34 pieces with 208, piece 23
// with up to 8), so 256 bits cover every catalogue the program builds.
constexpr int MaxSetOrientations = 256;

struct OrientationSet {
    std::array<std::uint64_t, MaxSetOrientations / 64> words{};

    bool contains(int g) const { return (words[static_cast<std::size_t>(g >> 6)] >> (g & 63)) & 1; }
    void insert(int g) { words[static_cast<std::size_t>(g >> 6)] |= std::uint64_t{1} << (g & 63); }
    void erase(int g) { words[static_cast<std::size_t>(g >> 6)] &= ~(std::uint64_t{1} << (g & 63)); }
    // The lowest member, MaxSetOrientations when there is none. Without branches: which
    // word holds it is as good as random.
    int first() const {
        int g = 192 + std::countr_zero(words[3]);
        g = words[2] != 0 ? 128 + std::countr_zero(words[2]) : g;
        g = words[1] != 0 ? 64 + std::countr_zero(words[1]) : g;
        return words[0] != 0 ? std::countr_zero(words[0]) : g;
    }
    // Removes the lowest member, `g` = first().
    void eraseFirst(int g) {
        std::uint64_t& word = words[static_cast<std::size_t>(g >> 6)];
        word &= word - 1;
    }
    friend OrientationSet operator&(const OrientationSet& a, const OrientationSet& b) {
        OrientationSet r;
        for (std::size_t w = 0; w < r.words.size(); ++w) r.words[w] = a.words[w] & b.words[w];
        return r;
    }
    friend OrientationSet AndNot(const OrientationSet& a, const OrientationSet& b) {
        OrientationSet r;
        for (std::size_t w = 0; w < r.words.size(); ++w) r.words[w] = a.words[w] & ~b.words[w];
        return r;
    }
};

struct NumberedOrientation {
    std::uint64_t window = 0;  // the six cells in the window
    std::array<std::uint64_t, WindowRows / 2> cells{};  // the same, as Occupancy lays them
    std::int32_t piece = 0;
    std::int32_t orient = 0;
};

// Everything the search derives from the piece catalogue, built at the start of each run
// because piece 23's orientations depend on the board.
class SearchTables {
public:
    // False when some orientation has a cell out of reach of its anchor, or the catalogue
    // has more orientations than a set holds; the engine then tests cell by cell.
    bool build(const PieceCatalogue& pieces);

    int size() const { return count_; }
    const NumberedOrientation& orientation(int g) const { return orientations_[static_cast<std::size_t>(g)]; }
    // The numbers of one piece's orientations.
    const OrientationSet& ofPiece(int piece) const { return ofPiece_[static_cast<std::size_t>(piece)]; }
    // Where the search goes on after trying orientation `orient` of `piece` (0: none of it
    // yet): the number of the next orientation, or size() after the last.
    int nextNumber(int piece, int orient) const;
    const OrientationSet& all() const { return all_; }

    // The orientations whose six cells are all empty in the window of an anchor. One lookup
    // per window row, each in a table indexed by that row's reachable cells.
    OrientationSet fitting(std::uint64_t window) const {
        OrientationSet fit = rowSets(0, window);
        for (int r = 1; r < WindowRows; ++r) fit = fit & rowSets(r, window);
        return fit;
    }

private:
    // First entry of each row's table in rowSets_.
    static constexpr std::array<int, WindowRows + 1> RowTableStart = [] {
        std::array<int, WindowRows + 1> start{};
        for (std::size_t r = 0; r < WindowRows; ++r) start[r + 1] = start[r] + (1 << Reach[r].width());
        return start;
    }();

    const OrientationSet& rowSets(int r, std::uint64_t window) const {
        const ReachRow& row = Reach[static_cast<std::size_t>(r)];
        const auto pattern = (window >> row.shift(r)) & ((std::uint64_t{1} << row.width()) - 1);
        return rowSets_[static_cast<std::size_t>(RowTableStart[static_cast<std::size_t>(r)]) + pattern];
    }

    int count_ = 0;
    std::array<NumberedOrientation, MaxSetOrientations> orientations_{};
    std::array<OrientationSet, PieceCount + 1> ofPiece_{};
    std::array<int, PieceCount + 2> firstOfPiece_{};
    OrientationSet all_;
    // Per window row and pattern of covered reachable cells in it, the orientations that
    // avoid them all.
    std::array<OrientationSet, RowTableStart[WindowRows]> rowSets_{};
};

}  // namespace tessal
