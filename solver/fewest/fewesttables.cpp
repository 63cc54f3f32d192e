/*
 * Turns a board and the piece catalogue into the lookup tables a search reads. The constructor
 * runs the stages in a fixed order: it numbers the squares and decides whether the board fits in
 * one word, then lays every orientation at every square, then builds the shapes' masks, and last
 * the lists per square, which index into both placements and shapes. On a one-word board the lists
 * carry bit masks, and a hash table from bits to entry is added. On a larger board each square
 * gets a bit set over the shared shape list instead. The order in which placements are generated
 * carries through every later table, and the search order rests on it.
 */
#include "solver/fewest/fewesttables.h"

#include <algorithm>
#include <functional>

#include "solver/fewest/fewestkernels.h"

namespace tessal {

using namespace fewest;

namespace {

// The bit of (dr, dc) in the window, looked up for every cell of every placement.
constexpr std::array<std::int8_t, WindowSide * WindowSide> MakeWindowBits() {
    // The table covers the whole 11 by 11 box around a square, while the window is the diamond
    // inside it; cells of the box outside the diamond keep -1.
    std::array<std::int8_t, WindowSide * WindowSide> bits{};
    for (auto& bit : bits)
        bit = -1;
    for (std::size_t k = 0; k < Window.size(); ++k)
        bits[static_cast<std::size_t>((Window[k].dr + WindowRadius) * WindowSide + Window[k].dc +
                                      WindowRadius)] = static_cast<std::int8_t>(k);
    return bits;
}
constexpr std::array<std::int8_t, WindowSide* WindowSide> WindowBits = MakeWindowBits();

// Both arguments must lie within WindowRadius. The cell (-5, 0) is table index 5 and gives bit 0;
// the square itself gives bit 30, the middle of 61. Outside the diamond the result is -1, which
// must not be used as a shift; cells of one piece stay inside it.
int WindowBit(int dr, int dc) {
    return WindowBits[static_cast<std::size_t>((dr + WindowRadius) * WindowSide + dc +
                                               WindowRadius)];
}

// The linear offset, in grid indexes, of window bit k from its square.
int WindowOffset(std::size_t k) {
    return Window[k].dr * RowStride + Window[k].dc;
}

} // namespace

FewestTables::FewestTables(const Veld& board, const PieceCatalogue& pieces, bool allowOneWord) {
    squareOf.assign(GridSpan, -1);
    for (int r = 0; r < board.VeldHeight && r < MaxVeldHeight; ++r)
        for (int c = 0; c < board.VeldWidth && c < MaxVeldWidth; ++c) {
            const int index = CellIndex(r, c);
            if (board.cell(index) == Wall) continue;
            // The position is taken before the push, so squareOf and squares are inverses of each
            // other, and positions rise with the grid index.
            squareOf[static_cast<std::size_t>(index)] = static_cast<std::int16_t>(squares.size());
            squares.push_back(index);
        }
    if (!squares.empty()) {
        int top = MaxVeldHeight, bottom = -1, left = MaxVeldWidth, right = -1;
        for (std::int32_t s : squares) {
            top = std::min(top, RowOf(s)), bottom = std::max(bottom, RowOf(s));
            left = std::min(left, ColumnOf(s)), right = std::max(right, ColumnOf(s));
        }
        // One column more than the rectangle is wide, so that a step right from the last column
        // lands on an unused bit and not in the next row. A rectangle 7 wide and 8 high gives
        // stride 8 and 64 bits, which just fits; 8 by 8 gives stride 9 and 72 bits, which does
        // not.
        stride = right - left + 2;
        oneWord = stride * (bottom - top + 1) <= WordBits && allowOneWord;
        if (oneWord) {
            bitOf_.assign(GridSpan, 0);
            for (std::int32_t s : squares) {
                // The largest shift is two less than stride times the number of rows, so at most
                // 62: the spare column of the last row is counted but holds no square.
                const std::uint64_t bit = std::uint64_t{1}
                                          << ((RowOf(s) - top) * stride + ColumnOf(s) - left);
                bitOf_[static_cast<std::size_t>(s)] = bit;
                boardBits |= bit;
            }
        }
    }

    walls.assign(squares.size(), 0);
    for (std::size_t s = 0; s < squares.size(); ++s) {
        const int row = RowOf(squares[s]), column = ColumnOf(squares[s]);
        for (std::size_t k = 0; k < Window.size(); ++k) {
            const int r = row + Window[k].dr;
            const int c = column + Window[k].dc;
            // The range tests come first, so that CellIndex is only formed for cells within the
            // board.
            const bool square = r >= 0 && r < board.VeldHeight && c >= 0 && c < board.VeldWidth &&
                                r < MaxVeldHeight && c < MaxVeldWidth &&
                                board.cell(CellIndex(r, c)) != Wall;
            if (!square) walls[s] |= std::uint64_t{1} << k;
        }
    }

    // Placements need bitOf_ and squareOf; the shapes' offsets need the shapes_ gathered while
    // placing; the lists need placements and shapeStarts; the closing table needs the finished
    // lists.
    buildPlacements(board, pieces);
    buildShapes(pieces);
    buildSquareLists();
    if (oneWord) buildClosing();
}

void FewestTables::buildPlacements(const Veld& board, const PieceCatalogue& pieces) {
    // Gives the index of a placement's shape, adding it when new. The cells must already be
    // sorted, since the offsets are taken from cells[0]; equal offsets then mean the same shape
    // wherever it lies.
    auto shapeOf = [&](const Placement& p) {
        std::array<int, PieceCells> cells{};
        for (int n = 0; n < PieceCells; ++n)
            cells[static_cast<std::size_t>(n)] = p.cells[static_cast<std::size_t>(n)] - p.cells[0];
        const auto at = std::find(shapes_.begin(), shapes_.end(), cells);
        if (at != shapes_.end()) return static_cast<std::uint16_t>(at - shapes_.begin());
        shapes_.push_back(cells);
        return static_cast<std::uint16_t>(shapes_.size() - 1);
    };

    // Placements in the order the search tries them: piece, orientation, anchor.
    for (int p = 1; p <= PieceCount; ++p) {
        for (int k = 1; k <= FullOrientationCount(pieces, p); ++k) {
            const Orientation& o = FullOrientation(pieces, p, k);
            int shape = -1; // the same for every anchor
            for (std::int32_t anchor : squares) {
                Placement placement{};
                bool ok = true;
                for (int n = 0; n < PieceCells && ok; ++n) {
                    const int at = anchor + o[static_cast<std::size_t>(n)];
                    // Only the grid's bounds and the wall code are tested, so cells beyond the
                    // board's rows and columns have to read as Wall; a cell let through without a
                    // position in squareOf would break the indexing in buildSquareLists.
                    ok = at >= 0 && at < VeldCells && board.cell(at) != Wall;
                    placement.cells[static_cast<std::size_t>(n)] =
                        static_cast<std::uint16_t>(ok ? at : 0);
                }
                if (!ok) continue;
                // Ascending cells make cells[0] the anchor, and buildSquareLists derives the
                // shape's index from a cell's rank in this order.
                std::sort(placement.cells.begin(), placement.cells.end());
                placement.piece = static_cast<std::uint8_t>(p);
                placement.orientation = static_cast<std::uint8_t>(k);
                if (shape < 0) shape = shapeOf(placement);
                placement.shape = static_cast<std::uint16_t>(shape);
                placement.bits = 0;
                if (oneWord)
                    for (std::uint16_t c : placement.cells)
                        placement.bits |= bitOf_[c];
                placements.push_back(placement);
            }
        }
    }
}

void FewestTables::buildShapes(const PieceCatalogue& pieces) {
    // Every piece's shapes as seen from each of their cells, whether or not the board holds
    // them.
    shapeStarts.assign(PieceSlots, 0);
    for (int p = 0; p <= PieceCount; ++p) {
        shapeStarts[static_cast<std::size_t>(p)] = static_cast<std::uint32_t>(shapeList.size());
        if (p == 0) continue;
        for (int k = 1; k <= FullOrientationCount(pieces, p); ++k) {
            const Orientation& o = FullOrientation(pieces, p, k);
            // Offsets from the anchor into rows and columns (a shape is less than half a row
            // wide either way), last cell first.
            Orientation sorted = o;
            // Descending, because among placements of one orientation that cover a given square,
            // the one whose last cell lies there has the smallest anchor. Masks in this order
            // therefore follow ascending anchors.
            std::sort(sorted.begin(), sorted.end(), std::greater<>());
            std::array<WindowCell, PieceCells> cells{};
            for (std::size_t n = 0; n < PieceCells; ++n) {
                const int d = sorted[n];
                // Rounds to the nearest row, so that cells left of the anchor get a negative
                // column. The added PieceCells rows keep the dividend positive, as integer
                // division truncates towards zero. For d = RowStride - 2 the quotient is 7, so dr
                // is 1 and dc is -2.
                const int dr =
                    (d + RowStride * PieceCells + RowStride / 2) / RowStride - PieceCells;
                cells[n] = WindowCell{dr, d - dr * RowStride};
            }
            for (const WindowCell& from : cells) {
                std::uint64_t mask = 0;
                for (const WindowCell& other : cells)
                    if (other.dr != from.dr || other.dc != from.dc)
                        mask |= std::uint64_t{1}
                                << WindowBit(other.dr - from.dr, other.dc - from.dc);
                // Each orientation adds exactly PieceCells masks, unfit ones included, so
                // orientation k starts (k - 1) * PieceCells after its piece's start;
                // buildSquareLists counts on that.
                shapeList.push_back(mask);
            }
        }
        // A piece with one orientation has 6 masks and gets 2 fillers; one with eight has 48 and
        // gets none.
        while (shapeList.size() % ShapeListAlign != 0)
            shapeList.push_back(Unfit);
    }
    shapeStarts[PieceListEnd] = static_cast<std::uint32_t>(shapeList.size());

    // Each shape's windows: the window of grid index anchor + d holds cell anchor + c at the
    // bit of offset c - d. The offsets reach from the window's far side before the anchor to
    // its far side after the shape's last cell: one slot each, filled in order of offset.
    const int lowest = -WindowOffset(Window.size() - 1);
    // Scratch space shared by all shapes: slot `at` stands for offset at + lowest, with lowest
    // being five rows back. It must be all zero when a shape begins.
    std::vector<std::uint64_t> flips(static_cast<std::size_t>(GridSpan + 2 * WindowMargin), 0);
    for (const auto& cells : shapes_) {
        shapeStart.push_back(static_cast<std::uint32_t>(shapeOffsets.size()));
        for (int c : cells)
            for (std::size_t k = 0; k < Window.size(); ++k)
                flips[static_cast<std::size_t>(c - WindowOffset(k) - lowest)] |= std::uint64_t{1}
                                                                                 << k;
        // The last slot a shape can touch comes from its last cell and window bit 0, five rows up:
        // that cell's offset plus ten rows.
        const auto stop = static_cast<std::size_t>(cells[PieceCells - 1] - 2 * lowest + 1);
        for (std::size_t at = 0; at < stop; ++at)
            if (flips[at] != 0) {
                shapeOffsets.push_back(static_cast<std::int16_t>(static_cast<int>(at) + lowest));
                shapeBits.push_back(flips[at]);
                // Clearing the slot as it is read leaves the scratch space empty for the next
                // shape.
                flips[at] = 0;
            }
    }
    // The extra end mark lets shape s be read as the range from shapeStart[s] to shapeStart[s +
    // 1], the last shape included.
    shapeStart.push_back(static_cast<std::uint32_t>(shapeOffsets.size()));
}

void FewestTables::buildSquareLists() {
    // Each square's list, piece by piece; within a piece the placements keep their order.
    const std::size_t n = squares.size();
    // A counting sort: entries are counted per square and piece, the counts are summed into
    // starts, and the placements are then dealt out in id order, which keeps orientation and
    // anchor ascending within a piece.
    std::vector<std::uint32_t> perPiece(n * PieceSlots, 0);
    for (const Placement& p : placements)
        for (std::uint16_t c : p.cells)
            ++perPiece[static_cast<std::size_t>(squareOf[c]) * PieceSlots + p.piece];
    pieceStart.assign(n * PieceSlots, 0);
    std::uint32_t at = 0;
    for (std::size_t s = 0; s < n; ++s) {
        for (int p = 0; p <= PieceCount; ++p) {
            pieceStart[s * PieceSlots + static_cast<std::size_t>(p)] = at;
            at += perPiece[s * PieceSlots + static_cast<std::size_t>(p)];
        }
        // The end of one square's list equals the beginning of the next one's, as `at` runs on
        // across squares.
        pieceStart[s * PieceSlots + PieceListEnd] = at;
    }
    entries.resize(at);
    if (oneWord) masks.resize(at);
    // Where each piece's orientations begin in shapeList.
    constexpr std::size_t OrientationSlots = MaxOrientations + 1;
    std::vector<std::uint32_t> orientationStart(static_cast<std::size_t>(PieceCount + 1) *
                                                OrientationSlots);
    for (int p = 1; p <= PieceCount; ++p)
        for (int k = 1; k <= MaxOrientations; ++k)
            orientationStart[static_cast<std::size_t>(p) * OrientationSlots +
                             static_cast<std::size_t>(k)] =
                shapeStarts[static_cast<std::size_t>(p)] +
                static_cast<std::uint32_t>((k - 1) * PieceCells);
    shapeWords = WordsFor(shapeList.size());
    if (!oneWord) shapesHeld.assign(n * shapeWords, 0);
    // A copy that moves forward as slots are filled; pieceStart itself has to keep the beginnings.
    std::vector<std::uint32_t> fill(pieceStart);
    for (std::uint32_t id = 0; id < placements.size(); ++id) {
        const Placement& p = placements[id];
        for (std::size_t k = 0; k < PieceCells; ++k) {
            const auto square = static_cast<std::size_t>(squareOf[p.cells[k]]);
            const std::uint32_t slot = fill[square * PieceSlots + p.piece]++;
            entries[slot] = Entry{id};
            if (oneWord) {
                masks[slot] = p.bits;
                continue;
            }
            // Cells ascend here but descend in shapeList, hence the reversed rank. The anchor (k =
            // 0) of orientation 2 is entry 6 + 5 = 11 of its piece's part.
            const std::uint32_t shape =
                orientationStart[static_cast<std::size_t>(p.piece) * OrientationSlots +
                                 p.orientation] +
                static_cast<std::uint32_t>(PieceCells - 1 - k);
            shapesHeld[square * shapeWords + shape / WordBits] |= std::uint64_t{1}
                                                                  << (shape % WordBits);
        }
    }
    if (!oneWord) {
        shapesBefore.assign(n * shapeWords, 0);
        for (std::size_t square = 0; square < n; ++square) {
            std::uint32_t before = 0;
            for (std::size_t w = 0; w < shapeWords; ++w) {
                // With the bits below a shape in its own word, this gives its place in the
                // square's list. If word 0 holds 5 bits and two are set below bit 70 in word 1,
                // the shape is at index 7 of the list.
                shapesBefore[square * shapeWords + w] = before;
                before += static_cast<std::uint32_t>(Ones(shapesHeld[square * shapeWords + w]));
            }
        }
    }
}

void FewestTables::buildClosing() {
    // No two placements cover the same squares: the pieces' shapes are all different. The
    // table is at least half empty, so that a search for bits it lacks soon meets a free slot.
    std::size_t size = 2; // a shift of a whole word would be undefined
    int bits = 1;
    // The size stays a power of two, with `bits` its logarithm, so that the hash's top bits are an
    // index. For 1000 placements it is 2048, with 11 bits and a shift of 53.
    while (size < 2 * placements.size())
        size *= 2, ++bits;
    closingShift_ = WordBits - bits;
    closingBits_.assign(size, 0);
    closingEntries_.assign(size, 0);
    for (std::uint32_t id = 0; id < placements.size(); ++id) {
        const Placement& p = placements[id];
        std::size_t h = closingHash(p.bits);
        // Linear probing that wraps at the end, the same walk closingEntry makes. Zero can mark a
        // free slot because a placement's bits are never zero.
        while (closingBits_[h] != 0)
            h = (h + 1) & (size - 1);
        closingBits_[h] = p.bits;
        const std::uint32_t first = begin(squareOf[p.cells[0]]);
        // The loop needs no bound: buildSquareLists has entered each placement in the list of
        // every square it covers, its first one included.
        for (std::uint32_t e = first;; ++e)
            if (entries[e].placement == id) {
                closingEntries_[h] = e;
                break;
            }
    }
}

// Gives 0 for a board without squares.
std::uint32_t FewestTables::mostEntries() const {
    std::uint32_t most = 0;
    for (std::size_t s = 0; s < squares.size(); ++s)
        most = std::max(most, end(static_cast<int>(s)) - begin(static_cast<int>(s)));
    return most;
}

} // namespace tessal
