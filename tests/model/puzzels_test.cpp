/*
 * Checks the built-in puzzle table and the boards that LoadPuzzel makes from it. Expected boards
 * are drawn as rows of text and compared with the grid index by index, walls outside the rectangle
 * included. Further tests cover a full table, kinds without a wall pattern, and loading over a
 * board on which a stopped search has left pieces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "model/veld.h"
#include "solver/scan/engine.h"

namespace tessal {
namespace {

using Rows = std::vector<std::string>;

Rows Repeat(const std::string& row, int times) {
    return Rows(static_cast<std::size_t>(times), row);
}

Rows operator+(Rows a, const Rows& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows of the given width with the squares from column `first` to column `last` open.
std::string OpenSpan(int width, int first, int last) {
    std::string row(static_cast<std::size_t>(width), '#');
    for (int c = first; c <= last; ++c)
        row[static_cast<std::size_t>(c)] = '.';
    return row;
}

// The five boards as they are meant to look, written out independently of the wall lists.
Rows ExpectedBoard(int kind) {
    // Each of these boards has 210 open squares, which is 35 pieces of 6 cells. Kind 1, for
    // example, has 18 rows of 11 and one of 12.
    switch (kind) {
    case 1:
        return Repeat("...........#", 9) + Rows{"............"} + Repeat("...........#", 9);
    case 2:
        return Repeat("...............", 6) + Repeat(".....#####.....", 3) +
               Repeat("...............", 6);
    case 3:
        return Rows{"##.#######.##"} + Repeat(".............", 16);
    case 4: {
        Rows rows;
        // Row r is open from column 0 to r, so these 13 rows hold 1 to 13 squares.
        for (int r = 0; r <= 12; ++r)
            rows.push_back(OpenSpan(14, 0, r));
        rows.push_back(OpenSpan(14, 0, 13));
        rows.push_back(OpenSpan(14, 0, 13));
        // The left edge moves in one column per row: row 15 opens columns 1 to 13, row 27 just
        // column 13.
        for (int r = 15; r <= 27; ++r)
            rows.push_back(OpenSpan(14, r - 14, 13));
        return rows;
    }
    case 5: {
        Rows rows;
        for (int r = 0; r <= 19; ++r)
            rows.push_back(OpenSpan(20, r, 19));
        return rows;
    }
    }
    return {};
}

// The whole grid, cell by cell, against the rows: every index 0..999, outside included.
void ExpectBoard(const Veld& veld, const Rows& rows) {
    // The sizes come first because the loop uses the grid's own width and height to index into the
    // rows; a mismatch returns before that.
    ASSERT_EQ(veld.VeldHeight, static_cast<int>(rows.size()));
    ASSERT_EQ(veld.VeldWidth, static_cast<int>(rows.front().size()));
    for (int i = 0; i < VeldCells; ++i) {
        // Each grid row takes 30 cells and starts with a separator, which comes out as column -1.
        // Index 31 is row 1, column 0.
        const int r = i / 30, c = i % 30 - 1;
        const bool square = r < veld.VeldHeight && c >= 0 && c < veld.VeldWidth &&
                            rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '.';
        ASSERT_EQ(veld.cell(i), square ? Empty : Wall) << "row " << r << ", column " << c;
    }
}

TEST(PuzzelCatalogue, TableAfterStartUp) {
    const Catalogue catalogue = MakeCatalogue();
    const PuzzelCatalogue& p = catalogue.puzzels;
    // This is the index of the last entry, not the number of entries: entry 0 is in the table as
    // well, making six.
    EXPECT_EQ(p.PuzzelCount, 5);
    const TPuzzelDef expected[] = {
        {20, 30, 0, "20 x 30 = ALLEEN VOOR INIT !!!"},
        {12, 19, 1, "Beat the computer no.600"},
        {15, 15, 2, "15x15 square with center hole"},
        {13, 17, 3, "13x16 rectangle with 2 dots"},
        {14, 28, 4, "parallellogram"},
        {20, 20, 5, "triangle"},
    };
    for (std::size_t e = 0; e < 6; ++e)
        EXPECT_EQ(p.PuzzelDefs[e], expected[e]) << "entry " << e;
    for (std::size_t e = 6; e < MaxPuzzels; ++e)
        EXPECT_EQ(p.PuzzelDefs[e], TPuzzelDef{}) << "entry " << e;
    // The start-up routine fills the pieces too (all but piece 23).
    EXPECT_EQ(catalogue.pieces.OrientationCount[1], 4);
    EXPECT_EQ(catalogue.pieces.OrientationCount[35], 2);
    EXPECT_EQ(catalogue.pieces.OrientationCount[FlexiblePiece], 0);
}

TEST(PuzzelCatalogue, AddPuzzelIgnoresCallsBeyondFiftyOneEntries) {
    PuzzelCatalogue p;
    EXPECT_EQ(p.PuzzelCount, -1);
    // The count starts at -1, so 51 calls bring it to 50. Differing names and values make an
    // overwritten entry visible in the comparison below.
    for (int e = 0; e <= 50; ++e)
        p.AddPuzzel(e % 29 + 1, 2, "entry " + std::to_string(e), e % 6);
    ASSERT_EQ(p.PuzzelCount, 50);
    const auto before = p.PuzzelDefs;
    p.AddPuzzel(3, 3, "one too many", 1);
    EXPECT_EQ(p.PuzzelCount, 50);
    EXPECT_EQ(p.PuzzelDefs, before);
    EXPECT_EQ(p.PuzzelDefs[50].Name, "entry 50");
    EXPECT_EQ(p.PuzzelDefs[0].Name, "entry 0");
}

TEST(PuzzelCatalogue, EachEntryLoadsItsExactBoard) {
    const Catalogue catalogue = MakeCatalogue();
    for (int e = 0; e <= 5; ++e) {
        SCOPED_TRACE(::testing::Message() << "entry " << e);
        const TPuzzelDef& def = catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(e)];
        Veld veld;
        LoadPuzzel(veld, def);
        // Entry 0 has kind 0, for which ExpectedBoard has no drawing; it is a bare rectangle of 20
        // * 30 = 600 squares.
        ExpectBoard(veld, e == 0 ? Repeat(std::string(20, '.'), 30) : ExpectedBoard(def.Kind));
        EXPECT_EQ(veld.playableCount(), e == 0 ? 600 : 210);
    }
}

TEST(PuzzelCatalogue, EntryThreeHasTwoDotsAboveItsRectangle) {
    Veld veld;
    LoadPuzzel(veld, MakeCatalogue().puzzels.PuzzelDefs[3]);
    EXPECT_EQ(veld.VeldWidth, 13);
    EXPECT_EQ(veld.VeldHeight, 17);
    // The top row holds 2 open squares and the 16 full rows below it 208, together 210.
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(veld.cellAt(0, c), c == 2 || c == 10 ? Empty : Wall) << c;
}

TEST(PuzzelCatalogue, UnknownKindsGiveTheBareRectangle) {
    for (int kind : {0, 6, -1, 1000}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind);
        Veld veld;
        LoadPuzzel(veld, TPuzzelDef{9, 4, kind, "plain"});
        ExpectBoard(veld, Repeat(".........", 4));
    }
}

// Solve needs a host to report to; this one ignores solutions, as the test is about the board left
// behind.
class NoReport : public SearchHost {
public:
    void reportSolution(Solver&) override {}
};

TEST(PuzzelCatalogue, ReloadingAfterASearchGivesTheEmptyBoard) {
    Catalogue catalogue = MakeCatalogue();
    for (int e = 1; e <= 5; ++e) {
        SCOPED_TRACE(::testing::Message() << "entry " << e);
        const TPuzzelDef& def = catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(e)];
        Veld veld;
        LoadPuzzel(veld, def);
        // Has to run before the search, because piece 23 has no orientations until an analysis.
        // The catalogue is shared by all five rounds, so its pieces carry over from one to the
        // next.
        AnalyseBoard(veld, catalogue.pieces);
        Solver solver(veld, catalogue.pieces);
        // Cuts the search short so that the test stays quick and the board is left partly covered.
        solver.setMoveLimit(5000);
        NoReport host;
        solver.Solve(host);
        // Without pieces on the board the reload below would prove nothing. The solver works on
        // this same grid, so its placements show up in the count.
        ASSERT_LT(veld.emptyCount(), 210) << "the stopped search should leave pieces on the board";
        LoadPuzzel(veld, def);
        ExpectBoard(veld, ExpectedBoard(def.Kind));
    }
}

} // namespace
} // namespace tessal
