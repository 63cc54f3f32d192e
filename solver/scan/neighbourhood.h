#pragma once

#include <array>
#include <cstdint>

#include "model/veld.h"

namespace tessal {

// The cells around an anchor that a piece placed there can cover or that the hole check
// reads: rows 0..5 below the anchor, columns -4..+5 beside it. They are kept as 64-bit
// parts, each read from the grid in one go starting 4 cells left of the anchor's column in
// row 2k: bit j of part k is the cell at offset 60k - 4 + j. Bits 0..9 are then row 2k and
// bits 30..39 row 2k + 1, columns -4..+5. A set bit means covered (anything but 0 in the
// grid). Grid offsets count across rows (30 per row), so this holds at any anchor, even
// where a row ends.
//
// The bits between the rows are the cells between them, read along, and a fourth part
// continues the run up to offset 235: together they hold every cell from offset -4 to 235,
// from which the neighbourhood of an anchor up to 60 cells further on can be cut without reading
// the grid again. A piece's own cells use parts 0..2 only.
struct Neighbourhood {
    static constexpr int Parts = 4;
    static constexpr int Rows = 6;
    static constexpr int Left = -4;    // column of bit 0 of a row
    static constexpr int Columns = 10; // columns -4..+5

    std::array<std::uint64_t, Parts> parts{};

    // Where cell (row, column) is: part row / 2, this bit.
    static constexpr int BitOf(int row, int column) { return row % 2 * RowStride + column - Left; }

    // The cell at a grid offset from the anchor, as (row, column); false when it lies
    // outside the neighbourhood.
    static constexpr bool Locate(int offset, int& row, int& column) {
        if (offset < Left) return false;
        row = (offset - Left) / RowStride;
        column = offset - row * RowStride;
        return row < Rows && column < Left + Columns;
    }

    void cover(int row, int column) {
        parts[static_cast<std::size_t>(row / 2)] |= std::uint64_t{1} << BitOf(row, column);
    }
    bool covered(int row, int column) const {
        return (parts[static_cast<std::size_t>(row / 2)] >> BitOf(row, column)) & 1;
    }

    friend Neighbourhood operator|(const Neighbourhood& a, const Neighbourhood& b) {
        return {{a.parts[0] | b.parts[0], a.parts[1] | b.parts[1], a.parts[2] | b.parts[2],
                 a.parts[3] | b.parts[3]}};
    }
    bool operator==(const Neighbourhood&) const = default;
};

// The 64 cells from the anchor on, bit i for offset i: where the scan for the next anchor
// looks first.
inline std::uint64_t CellsAhead(const Neighbourhood& neighbourhood) {
    return neighbourhood.parts[0] >> -Neighbourhood::Left |
           neighbourhood.parts[1] << (2 * RowStride + Neighbourhood::Left);
}

// The distance from the anchor to the first empty cell after it, given the cells ahead
// (CellsAhead), or 0 when there is none within 60 cells.
inline int NextEmpty(std::uint64_t ahead) {
    const int delta = __builtin_ctzll(~ahead | std::uint64_t{1} << 63);
    return delta <= 2 * RowStride ? delta : 0;
}

// Part k (0..2) of the neighbourhood of the anchor `delta` (1..60) cells on, cut from this
// neighbourhood's parts k and k + 1; part 3 reaches past what this neighbourhood holds. A
// delta of 61 or more gives a meaningless part, but a defined one.
inline std::uint64_t ShiftedPart(const Neighbourhood& neighbourhood, int delta, int k) {
    const auto& p = neighbourhood.parts;
    return p[static_cast<std::size_t>(k)] >> (delta & 63) | p[static_cast<std::size_t>(k + 1)]
                                                                << ((2 * RowStride - delta) & 63);
}

// The cells a six-cell piece can cover besides its anchor, the first of its cells in
// reading order: every cell is at most five steps from the anchor, so row r holds columns
// -(5 - r)..5 - r, and in row 0 only those right of the anchor. The fit tables index these
// cells only; the anchor is empty whenever they are used.
struct ReachRow {
    int first; // leftmost column
    int last;  // rightmost column
    constexpr int width() const { return last - first + 1; }
};
constexpr std::array<ReachRow, Neighbourhood::Rows> Reach = {
    {{1, 5}, {-4, 4}, {-3, 3}, {-2, 2}, {-1, 1}, {0, 0}}};

// The cells of Reach and the anchor.
inline Neighbourhood ReachNeighbourhood() {
    Neighbourhood neighbourhood;
    neighbourhood.cover(0, 0);
    for (int r = 0; r < Neighbourhood::Rows; ++r)
        for (int c = Reach[static_cast<std::size_t>(r)].first;
             c <= Reach[static_cast<std::size_t>(r)].last; ++c)
            neighbourhood.cover(r, c);
    return neighbourhood;
}

// Which of the hole check's fifteen cells are covered, bit i for HoleCheckOffsets[i]: the
// complement of the hole check's pattern. They lie in rows 0..3 in four runs of adjacent
// bits, in the same order.
inline std::uint32_t HoleCellsCovered(const Neighbourhood& neighbourhood) {
    const std::uint64_t rows01 = neighbourhood.parts[0];
    const std::uint64_t rows23 = neighbourhood.parts[1];
    static_assert(Neighbourhood::BitOf(0, 1) == 5 && Neighbourhood::BitOf(1, -3) == 31 &&
                  Neighbourhood::BitOf(2, -2) == 2 && Neighbourhood::BitOf(3, -1) == 33);
    return static_cast<std::uint32_t>(((rows01 >> 5) & 0x0007) |  // (0, +1..+3)  -> bits 0..2
                                      ((rows01 >> 28) & 0x01F8) | // (1, -3..+2)  -> bits 3..8
                                      ((rows23 << 7) & 0x1E00) |  // (2, -2..+1)  -> bits 9..12
                                      ((rows23 >> 20) & 0x6000)); // (3, -1..0)   -> bits 13..14
}

} // namespace tessal
