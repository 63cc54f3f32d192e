// The pieces of the engine's representation against plain reads of the grid, cell by cell:
// the neighbourhoods read from the covered-cell bitset, a neighbourhood cut from its neighbour's,
// the cells ahead of an anchor, the hole check's cells, and the sets of orientations that fit.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "model/pieces.h"
#include "model/puzzels.h"
#include "solver/scan/holecheck.h"
#include "solver/scan/neighbourhood.h"
#include "solver/scan/occupancy.h"
#include "solver/scan/searchtables.h"

namespace tessal::fastengine {
namespace {

bool Covered(const Veld& veld, int index) {
    return veld.cell(index) != Empty;
}

// A grid of the largest size whose cells are drawn at random: empty, wall or a piece code,
// with the dimensions kept at 29 by 32 so that neighbourhoods run over the grid's last rows and
// off its end. The separators and the padding stay -1, as on every board.
Veld RandomGrid(std::mt19937_64& random, int emptyPercent) {
    Veld veld;
    veld.VeldWidth = MaxVeldWidth;
    veld.VeldHeight = MaxVeldHeight;
    veld.ResetVeld();
    for (int r = 0; r < MaxVeldHeight; ++r)
        for (int c = 0; c < MaxVeldWidth; ++c) {
            const int roll = static_cast<int>(random() % 100);
            veld.setCell(CellIndex(r, c), roll < emptyPercent ? Empty
                                          : roll % 2          ? Wall
                                                              : 1 + roll % PieceCount);
        }
    return veld;
}

// Every cell a neighbourhood holds: part k, bit j is the cell 60k - 4 + j cells on from the anchor.
void ExpectNeighbourhoodHolds(const Neighbourhood& neighbourhood, const Veld& veld, int anchor,
                              int parts) {
    for (int k = 0; k < parts; ++k)
        for (int j = 0; j < 64; ++j) {
            const int index = anchor + Neighbourhood::Left + k * 2 * RowStride + j;
            ASSERT_EQ((neighbourhood.parts[static_cast<std::size_t>(k)] >> j) & 1,
                      Covered(veld, index) ? 1u : 0u)
                << "anchor " << anchor << ", part " << k << ", bit " << j << " (index " << index
                << ")";
        }
}

PieceCatalogue CatalogueWithWholeFlexibleSet() {
    PieceCatalogue pieces;
    pieces.InitPieces();
    pieces.WriteFlexibleFullSet();
    pieces.OrientationCount[FlexiblePiece] = MaxOrientations;
    return pieces;
}

TEST(Neighbourhood, ReadsEveryCellAroundEveryAnchorOfTheLargestGrid) {
    std::mt19937_64 random(20240601);
    for (const int emptyPercent : {10, 50, 90}) {
        const Veld veld = RandomGrid(random, emptyPercent);
        Occupancy occupancy;
        occupancy.load(veld);
        for (int anchor = 0; anchor < MaxVeldHeight * RowStride; ++anchor)
            ExpectNeighbourhoodHolds(occupancy.neighbourhood(anchor), veld, anchor,
                                     Neighbourhood::Parts);
    }
}

TEST(Neighbourhood, CutFromTheNeighbourhoodBeforeItEqualsTheNeighbourhoodReadThere) {
    // The engine never reads parts 0..2 of a deeper anchor's neighbourhood from the grid; it cuts
    // them from the neighbourhood of the anchor before, whatever the distance up to 60.
    std::mt19937_64 random(7);
    const Veld veld = RandomGrid(random, 40);
    Occupancy occupancy;
    occupancy.load(veld);
    for (int anchor = 1; anchor < MaxVeldHeight * RowStride; anchor += 7)
        for (int delta = 1; delta <= 2 * RowStride; ++delta) {
            const Neighbourhood neighbourhood = occupancy.neighbourhood(anchor);
            Neighbourhood cut;
            for (int k = 0; k < Neighbourhood::Parts - 1; ++k)
                cut.parts[static_cast<std::size_t>(k)] = ShiftedPart(neighbourhood, delta, k);
            SCOPED_TRACE("anchor " + std::to_string(anchor) + ", delta " + std::to_string(delta));
            ExpectNeighbourhoodHolds(cut, veld, anchor + delta, Neighbourhood::Parts - 1);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

TEST(Neighbourhood, CellsAheadAndTheNextEmptyCell) {
    std::mt19937_64 random(11);
    for (const int emptyPercent : {2, 30}) {
        const Veld veld = RandomGrid(random, emptyPercent);
        Occupancy occupancy;
        occupancy.load(veld);
        for (int anchor = 0; anchor < MaxVeldHeight * RowStride; ++anchor) {
            const std::uint64_t ahead = CellsAhead(occupancy.neighbourhood(anchor));
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ((ahead >> i) & 1, Covered(veld, anchor + i) ? 1u : 0u)
                    << anchor << "+" << i;
            // As after a placement: the anchor itself is covered.
            int expected = 0;
            for (int i = 1; i <= 2 * RowStride && expected == 0; ++i)
                if (!Covered(veld, anchor + i)) expected = i;
            ASSERT_EQ(NextEmpty(ahead | 1), expected) << "anchor " << anchor;
        }
    }
}

TEST(Neighbourhood, HoleCellsAreTheHoleChecksCellsCovered) {
    std::mt19937_64 random(3);
    for (const int emptyPercent : {20, 50, 80}) {
        const Veld veld = RandomGrid(random, emptyPercent);
        Occupancy occupancy;
        occupancy.load(veld);
        for (int anchor = 0; anchor < MaxVeldHeight * RowStride; ++anchor) {
            // The hole check's own reading of the grid, one cell at a time.
            const std::uint32_t emptyPattern =
                HolePattern(&veld.cells[static_cast<std::size_t>(anchor)]);
            ASSERT_EQ(HoleCellsCovered(occupancy.neighbourhood(anchor)),
                      ~emptyPattern & (HolePatternCount - 1))
                << "anchor " << anchor;
        }
    }
}

TEST(Neighbourhood, LayingAndLiftingAPieceChangesExactlyItsCells) {
    const PieceCatalogue pieces = CatalogueWithWholeFlexibleSet();
    SearchTables tables;
    ASSERT_TRUE(tables.build(pieces));
    Veld veld; // all -1 outside a board of the largest size, all squares empty
    veld.VeldWidth = MaxVeldWidth;
    veld.VeldHeight = MaxVeldHeight;
    veld.ResetVeld();
    veld.OpenVeld();
    Occupancy occupancy;
    occupancy.load(veld);
    const Occupancy empty = occupancy;
    for (int g = 0; g < tables.size(); g += 5) {
        const NumberedOrientation& o = tables.orientation(g);
        const int anchor = CellIndex(3, 10);
        occupancy.toggle(o.cells, anchor);
        Veld laid = veld;
        for (const std::int32_t offset : pieces.PieceOffsets[static_cast<std::size_t>(o.piece)]
                                                            [static_cast<std::size_t>(o.orient)])
            laid.setCell(anchor + offset, o.piece);
        for (int index = -Occupancy::Bias; index < 1100; ++index)
            ASSERT_EQ((occupancy.bitsFrom(index) & 1) != 0, Covered(laid, index))
                << "orientation " << g << ", index " << index;
        occupancy.toggle(o.cells, anchor);
        for (int index = -Occupancy::Bias; index < 1100; ++index)
            ASSERT_EQ(occupancy.bitsFrom(index) & 1, empty.bitsFrom(index) & 1)
                << "lifted, index " << index;
    }
}

// The orientations of the program's catalogue numbered in the order the search tries them.
TEST(SearchTables, NumberOrientationsPieceByPieceInTryOrder) {
    PieceCatalogue pieces = MakeCatalogue().pieces;
    pieces.WriteFlexibleFullSet();
    pieces.OrientationCount[FlexiblePiece] = 2; // as on a rectangle
    SearchTables tables;
    ASSERT_TRUE(tables.build(pieces));
    int g = 0;
    for (int p = 1; p <= PieceCount; ++p) {
        EXPECT_EQ(tables.nextNumber(p, 0), g) << "piece " << p;
        for (int k = 1; k <= pieces.OrientationCount[static_cast<std::size_t>(p)]; ++k, ++g) {
            ASSERT_LT(g, tables.size());
            EXPECT_EQ(tables.orientation(g).piece, p);
            EXPECT_EQ(tables.orientation(g).orient, k);
            EXPECT_TRUE(tables.ofPiece(p).contains(g));
            EXPECT_EQ(tables.nextNumber(p, k), g + 1);
        }
    }
    EXPECT_EQ(g, tables.size());
    EXPECT_EQ(tables.size(), 208 + 2);
    EXPECT_EQ(tables.nextNumber(PieceCount + 1, 0), tables.size());
}

TEST(SearchTables, FittingIsEveryOrientationWhoseCellsAreAllEmpty) {
    const PieceCatalogue pieces = CatalogueWithWholeFlexibleSet();
    SearchTables tables;
    ASSERT_TRUE(tables.build(pieces));
    std::mt19937_64 random(5);
    for (const int emptyPercent : {60, 85, 97}) {
        const Veld veld = RandomGrid(random, emptyPercent);
        Occupancy occupancy;
        occupancy.load(veld);
        for (int anchor = 0; anchor < MaxVeldHeight * RowStride; ++anchor) {
            if (Covered(veld, anchor)) continue; // an anchor is always an empty cell
            const Neighbourhood neighbourhood = occupancy.neighbourhood(anchor);
            const OrientationSet fit = tables.fitting(neighbourhood);
            const OrientationSet near = tables.fittingNear(neighbourhood);
            for (int g = 0; g < tables.size(); ++g) {
                const NumberedOrientation& o = tables.orientation(g);
                bool fits = true;
                for (const std::int32_t offset : pieces.PieceOffsets[static_cast<std::size_t>(
                         o.piece)][static_cast<std::size_t>(o.orient)])
                    fits = fits && !Covered(veld, anchor + offset);
                ASSERT_EQ(fit.contains(g), fits)
                    << "anchor " << anchor << ", piece " << o.piece << " orientation " << o.orient;
                // Rows 0..3 alone can only let more through.
                ASSERT_TRUE(near.contains(g) || !fits);
            }
        }
    }
}

TEST(SearchTables, RefuseCataloguesTheNeighbourhoodCannotHold) {
    struct Case {
        const char* what;
        Orientation offsets;
    };
    const Case cases[] = {
        {"a cell more than five steps from the anchor", {0, 1, 2, 3, 4, 6}},
        {"a cell below the neighbourhood", {0, 30, 60, 90, 120, 180}},
        {"a cell before the anchor", {0, 1, 2, 3, 4, -1}},
        {"no cell on the anchor", {1, 2, 3, 4, 5, 31}},
    };
    for (const Case& c : cases) {
        PieceCatalogue pieces = CatalogueWithWholeFlexibleSet();
        pieces.PieceOffsets[7][1] = c.offsets;
        SearchTables tables;
        EXPECT_FALSE(tables.build(pieces)) << c.what;
    }
    PieceCatalogue crowded = CatalogueWithWholeFlexibleSet();
    for (int p = 1; p <= PieceCount; ++p) {
        // Every piece with eight orientations, the missing ones repeating the first: 280 in all.
        for (int k = crowded.OrientationCount[static_cast<std::size_t>(p)] + 1;
             k <= MaxOrientations; ++k)
            crowded.PieceOffsets[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] =
                crowded.PieceOffsets[static_cast<std::size_t>(p)][1];
        crowded.OrientationCount[static_cast<std::size_t>(p)] = MaxOrientations;
    }
    SearchTables tables;
    EXPECT_FALSE(tables.build(crowded)) << "more orientations than a set holds";
    EXPECT_TRUE(tables.build(CatalogueWithWholeFlexibleSet()));
}

} // namespace
} // namespace tessal::fastengine
