#include <gtest/gtest.h>

#include <string>

#include "model/boardtext.h"
#include "model/pieces.h"
#include "model/puzzels.h"
#include "model/veld.h"
#include "shapes.h"

namespace tessal {
namespace {

// Every cell outside the rectangle reads -1: separators, the columns past the width, the
// rows from the height on up to 999, and the storage past 999 that the search reads raw.
void ExpectOutsideIsWall(const Veld& veld, const std::string& what) {
    SCOPED_TRACE(what);
    for (int i = 0; i < VeldCells; ++i) {
        const int row = i / 30, column = i % 30 - 1;
        const bool inside = row < veld.VeldHeight && column >= 0 && column < veld.VeldWidth;
        if (!inside) {
            ASSERT_EQ(veld.cells[static_cast<std::size_t>(i)], Wall) << "index " << i;
        }
    }
    for (int k = 0; k <= 990; k += 30)
        ASSERT_EQ(veld.cell(k), Wall) << "separator " << k;
    for (int i = veld.VeldHeight * 30; i < VeldCells; ++i)
        ASSERT_EQ(veld.cell(i), Wall) << "index " << i;
    for (std::size_t i = VeldCells; i < veld.cells.size(); ++i)
        ASSERT_EQ(veld.cells[i], Wall) << "padding " << i;
}

Veld OpenRectangle(int width, int height) {
    Veld veld;
    veld.VeldWidth = width;
    veld.VeldHeight = height;
    veld.ResetVeld();
    veld.OpenVeld();
    return veld;
}

TEST(VeldRead, IndexesOutsideTheGridReadAsWall) {
    Veld veld = OpenRectangle(29, 32);
    // Even a grid whose every cell were playable answers -1 past its ends.
    veld.cells.fill(Empty);
    for (int index : {-1, -30, -1000, 1000, 1001, 1150, 5000, 1 << 30})
        EXPECT_EQ(veld.cell(index), Wall) << "index " << index;
    EXPECT_EQ(veld.cell(0), Empty);
    EXPECT_EQ(veld.cell(999), Empty);
}

TEST(VeldRead, WritesOutsideTheGridAreIgnored) {
    Veld veld = OpenRectangle(29, 32);
    veld.setCell(1000, 7);
    veld.setCell(1150, 7);
    veld.setCell(-1, 7);
    ExpectOutsideIsWall(veld, "after writes past the ends");
}

TEST(VeldRead, CellAtOutsideTheRectangleIsWallWhateverTheGridHolds) {
    Veld veld = OpenRectangle(3, 2);
    // Break the invariant on purpose: reads by row and column must not form an index
    // outside the rectangle, so none of these may show through.
    veld.setCell(CellIndex(0, 3), 5); // column past the width
    veld.setCell(30, 6);              // separator: column -1 of row 1, column 29 of row 0
    veld.setCell(CellIndex(2, 0), 8); // row past the height
    veld.setCell(CellIndex(1, 2), 9); // inside, for contrast
    EXPECT_EQ(veld.cellAt(0, 3), Wall);
    EXPECT_EQ(veld.cellAt(1, -1), Wall);
    EXPECT_EQ(veld.cellAt(0, 29), Wall);
    EXPECT_EQ(veld.cellAt(2, 0), Wall);
    EXPECT_EQ(veld.cellAt(-1, 0), Wall);
    EXPECT_EQ(veld.cellAt(0, -1), Wall);
    EXPECT_EQ(veld.cellAt(-5, 40), Wall);
    EXPECT_EQ(veld.cellAt(40, -5), Wall);
    EXPECT_EQ(veld.cellAt(1, 2), 9);
    EXPECT_EQ(veld.cellAt(0, 0), Empty);
}

TEST(VeldLayout, CellIndexAndItsInverse) {
    EXPECT_EQ(CellIndex(0, 0), 1);
    EXPECT_EQ(CellIndex(0, 28), 29);
    EXPECT_EQ(CellIndex(1, 0), 31);
    EXPECT_EQ(CellIndex(31, 28), 959);
    for (int r = 0; r < 33; ++r)
        for (int c = 0; c < 29; ++c) {
            EXPECT_EQ(RowOf(CellIndex(r, c)), r);
            EXPECT_EQ(ColumnOf(CellIndex(r, c)), c);
        }
}

TEST(VeldLayout, SeparatorsBoundAFullWidthBoard) {
    Veld veld = OpenRectangle(29, 32);
    for (int r = 0; r < 32; ++r) {
        EXPECT_EQ(veld.cell(CellIndex(r, 28)), Empty);
        EXPECT_EQ(veld.cell(CellIndex(r, 28) + 1), Wall) << "right of column 28, row " << r;
        EXPECT_EQ(CellIndex(r, 28) + 1, (r + 1) * 30);
        EXPECT_EQ(veld.cell(CellIndex(r, 0) - 1), Wall) << "left of column 0, row " << r;
    }
    EXPECT_EQ(veld.playableCount(), 29 * 32);
    ExpectOutsideIsWall(veld, "29 by 32");
}

// On the largest board, a placement fits (all six cells read 0) exactly when every cell of
// the orientation lands inside the rectangle: index arithmetic alone never wraps a piece
// from column 28 into column 0 of the next row, nor past the bottom.
TEST(VeldLayout, PlacementsFitExactlyWhenInsideTheRectangle) {
    PieceCatalogue pieces;
    pieces.InitPieces();
    const Veld veld = OpenRectangle(29, 32);
    int fits = 0, wraps = 0;
    for (int p = 1; p <= PieceCount; ++p) {
        for (int k = 1; k <= FullOrientationCount(pieces, p); ++k) {
            const Orientation& o = FullOrientation(pieces, p, k);
            for (int ar = 0; ar < 32; ++ar)
                for (int ac = 0; ac < 29; ++ac) {
                    const int anchor = CellIndex(ar, ac);
                    bool allEmpty = true, inside = true;
                    for (int d : o) {
                        allEmpty = allEmpty && veld.cell(anchor + d) == Empty;
                        const auto [r, c] = testing::DecodeOffset(d);
                        inside = inside && ar + r < 32 && ac + c >= 0 && ac + c < 29;
                    }
                    ASSERT_EQ(allEmpty, inside) << "piece " << p << " orientation " << k
                                                << " at row " << ar << ", column " << ac;
                    fits += allEmpty;
                    // Cells that would wrap: in range as indexes but outside as positions.
                    wraps += !inside && anchor + o[5] < VeldCells;
                }
        }
    }
    EXPECT_GT(fits, 0);
    EXPECT_GT(wraps, 0);
}

TEST(VeldOperations, ClearPlacementsLiftsPiecesAndKeepsWalls) {
    Veld veld;
    LoadPuzzel(veld, TPuzzelDef{15, 15, 2, "hole"});
    const Veld empty = veld;
    // Cover every square with some piece number, as a finished search would.
    int n = 0;
    for (int i = 0; i < VeldCells; ++i)
        if (veld.cell(i) == Empty) veld.setCell(i, 1 + (n++ / 6) % 35);
    ASSERT_EQ(veld.emptyCount(), 0);
    veld.ClearPlacements();
    EXPECT_EQ(veld, empty);
    EXPECT_EQ(veld.VeldWidth, 15);
    EXPECT_EQ(veld.VeldHeight, 15);
    EXPECT_EQ(veld.playableCount(), 210);
    EXPECT_EQ(veld.emptyCount(), 210);
}

TEST(VeldOperations, OpenVeldWithNoRowsOrNoColumnsOpensNothing) {
    struct Case {
        int width, height;
    };
    for (Case c : {Case{0, 5}, Case{5, 0}, Case{0, 0}, Case{-3, 4}, Case{4, -3}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " by " << c.height);
        Veld veld = OpenRectangle(c.width, c.height);
        EXPECT_EQ(veld.playableCount(), 0);
        for (std::size_t i = 0; i < veld.cells.size(); ++i)
            ASSERT_EQ(veld.cells[i], Wall) << i;
    }
}

TEST(VeldOperations, OpenVeldOpensExactlyTheRectangle) {
    const Veld veld = OpenRectangle(7, 3);
    for (int i = 0; i < VeldCells; ++i) {
        const bool inside = i / 30 < 3 && i % 30 >= 1 && i % 30 <= 7;
        EXPECT_EQ(veld.cell(i), inside ? Empty : Wall) << i;
    }
    ExpectOutsideIsWall(veld, "7 by 3");
}

TEST(VeldOperations, ResetVeldKeepsTheDimensions) {
    Veld veld = OpenRectangle(13, 17);
    veld.ResetVeld();
    EXPECT_EQ(veld.VeldWidth, 13);
    EXPECT_EQ(veld.VeldHeight, 17);
    EXPECT_EQ(veld.playableCount(), 0);
    for (std::size_t i = 0; i < veld.cells.size(); ++i)
        ASSERT_EQ(veld.cells[i], Wall) << i;
}

// Every way of writing a new board leaves the outside at -1, even when the previous board
// was larger or still held pieces.
TEST(VeldOperations, InvariantHoldsAfterEveryNewBoard) {
    Veld veld;
    auto coverEverySquare = [&veld] {
        for (int i = 0; i < VeldCells; ++i)
            if (veld.cell(i) == Empty) veld.setCell(i, 35);
    };
    LoadPuzzel(veld, TPuzzelDef{29, 32, 0, "full"});
    coverEverySquare();

    const Catalogue catalogue = MakeCatalogue();
    for (int e = 0; e <= catalogue.puzzels.PuzzelCount; ++e) {
        LoadPuzzel(veld, catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(e)]);
        ExpectOutsideIsWall(veld, "entry " + std::to_string(e));
        coverEverySquare();
    }
    for (const char* text : {"#\n", ".\n", "..\n.\n\n\n", "#.#\n...\n"}) {
        ASSERT_FALSE(ParseBoardText(text, veld).has_value()) << text;
        ExpectOutsideIsWall(veld, std::string("text board ") + text);
        coverEverySquare();
    }
    LoadPuzzel(veld, TPuzzelDef{3, 1, 0, "small after large"});
    ExpectOutsideIsWall(veld, "3 by 1");
    EXPECT_EQ(veld.playableCount(), 3);
}

} // namespace
} // namespace tessal
