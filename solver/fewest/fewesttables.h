#pragma once

// The fast order's tables: the board's squares and every placement on them, built once per
// board and never changed afterwards, so that searches of the same board on several threads
// can share them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/pieces.h"
#include "model/veld.h"

namespace tessal {

namespace fewest {

constexpr int GridSpan = VeldCells + VeldPadding;

// The bits of the words that bit sets (of squares, of shapes) and one-word boards are kept in.
constexpr int WordBits = 64;
constexpr std::size_t WordsFor(std::size_t bits) {
    return (bits + WordBits - 1) / WordBits;
}

// Per-piece lists are indexed by piece number 0..PieceCount (0 holds nothing), and one slot
// more marks the end of the last.
constexpr int PieceListEnd = PieceCount + 1;
constexpr std::size_t PieceSlots = PieceListEnd + 1;

// Every square of a placement lies within five steps (up, down, left, right) of each of its
// other squares. The cells within five steps of a square are its window, one bit each.
constexpr int WindowRadius = 5;
constexpr int WindowSide = 2 * WindowRadius + 1;
constexpr std::size_t WindowSize = 2 * WindowRadius * (WindowRadius + 1) + 1; // 61 of 64 bits
struct WindowCell {
    int dr, dc;
};
constexpr std::array<WindowCell, WindowSize> MakeWindow() {
    std::array<WindowCell, WindowSize> cells{};
    std::size_t k = 0;
    for (int dr = -WindowRadius; dr <= WindowRadius; ++dr)
        for (int dc = -WindowRadius; dc <= WindowRadius; ++dc)
            if ((dr < 0 ? -dr : dr) + (dc < 0 ? -dc : dc) <= WindowRadius)
                cells[k++] = WindowCell{dr, dc};
    return cells;
}
inline constexpr std::array<WindowCell, WindowSize> Window = MakeWindow();

// Grid indexes around the board that a window reaches: windows are kept per grid index,
// from this far before the first cell to this far after the last.
constexpr int WindowMargin = WindowRadius * RowStride + WindowRadius + 1;

// A placement's masks are filled up with this bit, outside every window and set in every
// window a count reads, so that a filler never fits.
constexpr std::uint64_t Unfit = std::uint64_t{1} << 63;
static_assert(WindowSize < 63);

// The wide loops take eight masks at a time; each piece's part of the shapes' list is filled
// up to a multiple of this.
constexpr std::size_t ShapeListAlign = 8;

struct Placement {
    std::array<std::uint16_t, PieceCells> cells; // ascending; cells[0] is the anchor
    std::uint8_t piece;
    std::uint8_t orientation;
    std::uint16_t shape; // its cells less the anchor, as an index into the shapes' tables
    std::uint64_t bits;  // on a board of one word (see FewestTables::oneWord), its squares' bits
};

// One placement as seen from one of its squares.
struct Entry {
    std::uint32_t placement;
};

} // namespace fewest

class FewestTables {
public:
    using Placement = fewest::Placement;

    // `oneWord`: whether a board whose squares fit in one 64-bit word is kept there; off,
    // every board takes the windows large boards take.
    FewestTables(const Veld& board, const PieceCatalogue& pieces, bool oneWord);

    std::vector<std::int32_t> squares;  // grid indexes in reading order
    std::vector<std::int16_t> squareOf; // grid index -> position in squares, -1 for none
    std::vector<Placement> placements;
    std::vector<fewest::Entry> entries; // per square, ordered as the search tries them
    // Per entry, on a board of one word only: the placement's squares' bits. (Larger boards
    // count in shapeList, below.)
    std::vector<std::uint64_t> masks;
    // Per square: the cells of its window that are walls or lie beyond the board's rows and
    // columns.
    std::vector<std::uint64_t> walls;
    // Laying a piece and lifting it both flip the same bits of the windows (FewestBoard),
    // which depend only on the piece's shape: per shape, the grid offsets from its anchor of
    // the windows that hold one of its cells, with those bits.
    std::vector<std::uint32_t> shapeStart; // per shape, into shapeOffsets and shapeBits
    std::vector<std::int16_t> shapeOffsets;
    std::vector<std::uint64_t> shapeBits;

    // A board whose squares' rectangle, with one more column between rows, fits in 64 bits
    // is kept as one word: bit (row - top) * stride + (column - left) for each square. Then
    // the whole board is every square's window, a fit is one AND with the placement's bits,
    // and laying a piece is one OR; the per-index windows are not kept.
    bool oneWord = false;
    int stride = 0;
    std::uint64_t boardBits = 0; // the squares

    // Per square, per piece slot: where that piece's entries begin; the last slot is the end.
    std::vector<std::uint32_t> pieceStart;
    const std::uint32_t* pieceStarts(int square) const {
        return pieceStart.data() + static_cast<std::size_t>(square) * fewest::PieceSlots;
    }
    std::uint32_t begin(int square) const { return pieceStarts(square)[0]; }
    std::uint32_t end(int square) const { return pieceStarts(square)[fewest::PieceListEnd]; }
    const Placement& placementOf(std::uint32_t entry) const {
        return placements[entries[entry].placement];
    }

    // Per piece, its shapes' masks from each cell (the shape's other five cells in that
    // cell's window): orientation ascending, then the cell in reading order descending, which
    // is the order of the placements' anchors in a square's list. Each piece's part is filled
    // up to a multiple of ShapeListAlign with Unfit, so that the wide loops never take a part
    // of eight. On a large board every square counts in this same short list, which stays in
    // the cache where the squares' own lists would not: a shape that would reach a wall or
    // past the edge meets the window's walls.
    std::vector<std::uint64_t> shapeList;
    std::vector<std::uint32_t> shapeStarts; // per piece slot into shapeList; the last the end
    // Per square, a bit per shapeList entry that is one of its placements on this board, and
    // per word of those bits how many come before it: the square's list is the shapes it
    // holds, in shapeList's order.
    std::size_t shapeWords = 0;
    std::vector<std::uint64_t> shapesHeld;
    std::vector<std::uint32_t> shapesBefore;

    // The most placements any square has.
    std::uint32_t mostEntries() const;

    // On a board of one word: the entry, at its first square, of the placement that covers
    // exactly `empty`; -1 for none. Found by its bits in a table (open addressing, 0 for a
    // free slot), where counting would look at every free piece.
    std::int64_t closingEntry(std::uint64_t empty) const {
        for (std::size_t h = closingHash(empty);; h = (h + 1) & (closingBits_.size() - 1)) {
            if (closingBits_[h] == 0) return -1;
            if (closingBits_[h] == empty) return closingEntries_[h];
        }
    }

private:
    void buildPlacements(const Veld& board, const PieceCatalogue& pieces);
    void buildShapes(const PieceCatalogue& pieces);
    void buildSquareLists();
    void buildClosing();

    std::size_t closingHash(std::uint64_t bits) const {
        // Multiplied by 2^64 over the golden ratio, the top bits spread well (Fibonacci
        // hashing).
        constexpr std::uint64_t Spread = 0x9e3779b97f4a7c15u;
        return static_cast<std::size_t>((bits * Spread) >> closingShift_);
    }
    std::vector<std::uint64_t> closingBits_;
    std::vector<std::uint32_t> closingEntries_;
    int closingShift_ = fewest::WordBits;

    std::vector<std::uint64_t> bitOf_; // per grid index, on a board of one word
    // The shapes, by their cells' offsets from the anchor.
    std::vector<std::array<int, PieceCells>> shapes_;
};

} // namespace tessal
