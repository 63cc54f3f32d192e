/*
 * Checks AnalyseBoard, which finds a board's symmetries, the number of odd cells, a verdict on
 * whether it can be covered, and the orientations that piece 23 may keep. Each test builds a Veld,
 * lets InitPieces or MakeCatalogue prepare the pieces, runs the analysis, and then reads both the
 * returned BoardAnalysis and the changed catalogue. Two tables supply the expected values:
 * KnownBoards as fixed answers, and Patterns, whose symmetries are worked out again here from the
 * text rows. The remaining tests cover a board with pieces still on it, a flag mix that matches no
 * table row, and the Ja/Nee texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "model/veld.h"
#include "shapes.h"
#include "solver/scan/engine.h"
#include "tests/reference/testboards.h"

namespace tessal {
namespace {

using Rows = std::vector<std::string>;
using testing::Map;
using testing::Shape;

// Boards from rows of '.' (square) and '#' (wall), open rectangles and built-in puzzles,
// written straight into the grid.
Veld Board(const Rows& rows) {
    return reference::FromRows(rows);
}
using reference::Rectangle;
Veld CatalogueEntry(int e) {
    return reference::BuiltInPuzzle(e);
}

// Joins the names of the set flags in a fixed order, so two flag sets give the same text exactly
// when they are equal. That makes a failed comparison readable and lets a std::set count distinct
// combinations.
std::string FlagNames(const SymmetryFlags& f) {
    std::string s;
    for (auto [name, on] : {std::pair{"UpDown", f.UpDown},
                            {"LeftRight", f.LeftRight},
                            {"RotHalf", f.RotHalf},
                            {"RotKwart", f.RotKwart},
                            {"DiagForward", f.DiagForward},
                            {"DiagBackward", f.DiagBackward}})
        if (on) {
            if (!s.empty()) s += ' ';
            s += name;
        }
    return s.empty() ? "none" : s;
}

// Piece 23 after an analysis: slots 1..count hold the listed members of F1..F8, and the
// slots after them still hold what the full set put there.
void ExpectPieceTwentyThree(const PieceCatalogue& pieces, const std::vector<int>& uses) {
    // A fatal failure here leaves only this helper; the calling test goes on with its next check.
    ASSERT_EQ(pieces.OrientationCount[FlexiblePiece], static_cast<int>(uses.size()));
    for (std::size_t slot = 1; slot <= MaxOrientations; ++slot) {
        // Slots count from 1 and the list from 0. With uses {1, 3, 7, 8}, slot 2 must hold F3,
        // while slot 5 lies past the list and must still hold F5.
        const std::size_t f = slot <= uses.size() ? static_cast<std::size_t>(uses[slot - 1]) : slot;
        EXPECT_EQ(pieces.PieceOffsets[FlexiblePiece][slot], FlexibleFullSet[f]) << "slot " << slot;
    }
}

// One board with its expected analysis. The board is kept as a function, so the static table holds
// only the recipe and the Veld is built when the test calls it.
struct KnownBoard {
    const char* name;
    std::function<Veld()> board;
    SymmetryFlags flags; // UpDown, LeftRight, RotHalf, RotKwart, DiagForward, DiagBackward
    // Expected oddCells. On a board without walls it is half the squares, rounded down: 15 by 14
    // gives 105 and 15 by 15 gives 112.
    int counted;
    int row;
    const char* classText;
    // Ends the label and also gives the expected ParityOk, which is true only for "possible".
    const char* lastWord;
    std::vector<int> uses;
};

const char* const RectangleText = "Horizontally en vertically symm. (e.g. rectangle)";

// clang-format off
const KnownBoard KnownBoards[] = {
    {"start-up rectangle", [] { return CatalogueEntry(0); }, {true, true, true, false, false, false}, 300, 3,
     RectangleText, "possible", {1, 2}},
    {"Beat the computer no.600", [] { return CatalogueEntry(1); }, {true, false, false, false, false, false}, 104,
     7, "Vertically symmetrical only", "possible", {1, 2, 3, 4}},
    {"15x15 square with center hole", [] { return CatalogueEntry(2); }, {true, true, true, false, false, false},
     104, 3, RectangleText, "possible", {1, 2}},
    {"13x16 rectangle with 2 dots", [] { return CatalogueEntry(3); }, {false, true, false, false, false, false},
     104, 9, "Horizontally symmetrical only", "possible", {1, 2, 5, 7}},
    {"parallellogram", [] { return CatalogueEntry(4); }, {false, false, true, false, false, false}, 98, 6,
     "Point-symmetrical only", "possible", {1, 2, 3, 4}},
    {"triangle", [] { return CatalogueEntry(5); }, {false, false, false, false, true, false}, 100, 8,
     "symmetrical over ONE diagonal", "possible", {1, 3, 7, 8}},
    {"15 columns by 14 rows", [] { return Rectangle(15, 14); }, {true, true, true, false, false, false}, 105, 3,
     RectangleText, "impossible!", {1, 2}},
    {"14 columns by 15 rows", [] { return Rectangle(14, 15); }, {true, true, true, false, false, false}, 105, 3,
     RectangleText, "impossible!", {1, 2}},
    {"15 by 15", [] { return Rectangle(15, 15); }, {true, true, true, true, true, true}, 112, 2,
     "Fully symmetrical (e.g. square)", "possible", {1}},
    {"no playable cell, 3 by 2", [] { return Board({"###", "###"}); }, {true, true, true, true, true, true}, 0, 2,
     "Fully symmetrical (e.g. square)", "possible", {1}},
    {"no playable cell, 0 by 0", [] { return Rectangle(0, 0); }, {true, true, true, true, true, true}, 0, 2,
     "Fully symmetrical (e.g. square)", "possible", {1}},
};
// clang-format on

TEST(BoardAnalysis, KnownBoards) {
    for (const KnownBoard& k : KnownBoards) {
        SCOPED_TRACE(k.name);
        Veld veld = k.board();
        // A new catalogue for each board, because AnalyseBoard rewrites piece 23 in it and a count
        // left by the previous board could hide a missing update.
        PieceCatalogue pieces;
        pieces.InitPieces();
        const BoardAnalysis a = AnalyseBoard(veld, pieces);
        EXPECT_EQ(FlagNames(a.flags), FlagNames(k.flags));
        EXPECT_EQ(a.oddCells, k.counted);
        // The verdict follows the parity of the count: 105 is odd and gives "impossible!", while
        // the even counts in the table, 0 included, give "possible".
        EXPECT_EQ(a.ParityOk, std::string(k.lastWord) == "possible");
        EXPECT_EQ(a.tableRow, k.row);
        EXPECT_EQ(a.classText, k.classText);
        EXPECT_EQ(a.label, std::string(k.classText) + " - seems " + k.lastWord);
        // The six flag lines appear only when no table row matches, so a recognised board must
        // have none.
        EXPECT_TRUE(a.diagnosticLines.empty());
        ExpectPieceTwentyThree(pieces, k.uses);
    }
}

// --- The ten symmetry groups a board can have, on small square boards ---------------------

// The board's image under a map of the square, written as text transforms.
Rows Image(const Rows& rows, Map m) {
    // The side length serves for rows and columns alike, so the board must be square; a wider or
    // taller one would be indexed wrongly.
    const int n = static_cast<int>(rows.size());
    Rows out(rows);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The cell that lands on (i, j): apply the inverse map about the centre.
            int si = i, sj = j;
            switch (m) {
            case Map::Identity:
                break;
            case Map::MirrorTopBottom:
                si = n - 1 - i;
                break;
            case Map::MirrorLeftRight:
                sj = n - 1 - j;
                break;
            case Map::HalfTurn:
                si = n - 1 - i, sj = n - 1 - j;
                break;
            case Map::TurnClockwise:
                // With n = 4, a wall at (0, 1) turns up at (1, 3), since there si = 4 - 1 - 3 = 0
                // and sj = 1. Swapping this formula with the counter-clockwise one would send it
                // to (2, 0).
                si = n - 1 - j, sj = i;
                break;
            case Map::TurnCounterClockwise:
                si = j, sj = n - 1 - i;
                break;
            case Map::MirrorMainDiagonal:
                si = j, sj = i;
                break;
            case Map::MirrorAntiDiagonal:
                si = n - 1 - j, sj = n - 1 - i;
                break;
            }
            out[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                rows[static_cast<std::size_t>(si)][static_cast<std::size_t>(sj)];
        }
    return out;
}

// Finds the group by trying each map and comparing text, independently of AnalyseBoard. The
// identity fits any board, so even an asymmetrical one has a group of size 1.
std::vector<Map> SymmetriesOf(const Rows& rows) {
    std::vector<Map> group;
    for (Map m : testing::AllMaps)
        if (Image(rows, m) == rows) group.push_back(m);
    return group;
}

// A board with the expected row, piece 23 orientations and text. The flags are not listed because
// the test derives them from the board through SymmetriesOf.
struct Pattern {
    const char* name;
    Rows board;
    int row;
    std::vector<int> uses;
    const char* classText;
};

// Walls placed as orbits of one cell under each group, so the board has exactly that group.
// clang-format off
const Pattern Patterns[] = {
    {"none", {".#..", "....", "....", "...."}, 1, {1, 2, 3, 4, 5, 6, 7, 8}, "Fully asymmetrical"},
    {"half turn", {".#..", "....", "....", "..#."}, 6, {1, 2, 3, 4}, "Point-symmetrical only"},
    {"top-bottom mirror", {".#..", "....", "....", ".#.."}, 7, {1, 2, 3, 4}, "Vertically symmetrical only"},
    {"left-right mirror", {".##.", "....", "....", "...."}, 9, {1, 2, 5, 7}, "Horizontally symmetrical only"},
    {"anti-diagonal mirror", {".#..", "....", "...#", "...."}, 8, {1, 3, 7, 8}, "symmetrical over ONE diagonal"},
    {"main diagonal mirror", {".#..", "#...", "....", "...."}, 8, {1, 3, 7, 8}, "symmetrical over ONE diagonal"},
    {"quarter turns", {".#..", "...#", "#...", "..#."}, 5, {1, 3}, "rotation-symmetrical (e.g. mill)"},
    {"both mirrors", {".##.", "....", "....", ".##."}, 3, {1, 2}, RectangleText},
    {"both diagonals", {".#..", "#...", "...#", "..#."}, 4, {1, 3}, "symmetrical over both diagonals"},
    {"all eight", {".##.", "#..#", "#..#", ".##."}, 2, {1}, "Fully symmetrical (e.g. square)"},
};
// clang-format on

bool Has(const std::vector<Map>& group, Map m) {
    return std::find(group.begin(), group.end(), m) != group.end();
}

TEST(BoardAnalysis, TenSymmetryGroups) {
    std::set<std::string> flagPatterns;
    for (const Pattern& p : Patterns) {
        SCOPED_TRACE(p.name);
        const std::vector<Map> group = SymmetriesOf(p.board);
        Veld veld = Board(p.board);
        PieceCatalogue pieces;
        pieces.InitPieces();
        const BoardAnalysis a = AnalyseBoard(veld, pieces);

        // The flags say which maps carry the board onto itself.
        EXPECT_EQ(a.flags.UpDown, Has(group, Map::MirrorTopBottom));
        EXPECT_EQ(a.flags.LeftRight, Has(group, Map::MirrorLeftRight));
        EXPECT_EQ(a.flags.RotHalf, Has(group, Map::HalfTurn));
        // One direction is enough: a board unchanged by a clockwise turn is unchanged by the
        // opposite turn too.
        EXPECT_EQ(a.flags.RotKwart, Has(group, Map::TurnClockwise));
        EXPECT_EQ(a.flags.DiagForward, Has(group, Map::MirrorAntiDiagonal));
        EXPECT_EQ(a.flags.DiagBackward, Has(group, Map::MirrorMainDiagonal));
        flagPatterns.insert(FlagNames(a.flags));

        EXPECT_EQ(a.tableRow, p.row);
        EXPECT_EQ(a.classText, p.classText);
        ExpectPieceTwentyThree(pieces, p.uses);
        // Each group of orientations is as large as the symmetry group, so the number kept times
        // the group size is 8: the half turn has 4 × 2, all eight maps have 1 × 8.
        EXPECT_EQ(static_cast<int>(p.uses.size()) * static_cast<int>(group.size()), 8);

        // The board's symmetries split F1..F8 into groups; exactly one member of each
        // group may remain, so every covering is found once up to the board's symmetry.
        std::set<Shape> kept;
        for (int k = 1; k <= pieces.OrientationCount[FlexiblePiece]; ++k)
            kept.insert(
                testing::CellsOf(pieces.PieceOffsets[FlexiblePiece][static_cast<std::size_t>(k)]));
        for (int f = 1; f <= 8; ++f) {
            const Shape shape = testing::CellsOf(FlexibleFullSet[static_cast<std::size_t>(f)]);
            int keptInGroup = 0;
            // The orientations that the board's own symmetries turn into one another. Being a set,
            // it counts a shape reached by several maps once.
            std::set<Shape> orbit;
            for (Map m : group)
                orbit.insert(testing::Mapped(shape, m));
            for (const Shape& s : orbit)
                keptInGroup += static_cast<int>(kept.count(s));
            // None kept would lose coverings; two kept would let the same covering be found again
            // as its mirrored or turned image.
            EXPECT_EQ(keptInGroup, 1) << "group of F" << f;
        }
    }
    // Rows alone would not tell the ten groups apart, since the two single-diagonal boards share
    // row 8; their flags differ.
    EXPECT_EQ(flagPatterns.size(), 10u);
}

// Stops the solver at its first covering, which leaves pieces standing on the board for the next
// analysis.
class LeaveEveryCovering : public SearchHost {
public:
    void reportSolution(Solver& solver) override { solver.requestStop(); }
};

TEST(BoardAnalysis, PiecesLeftOnTheBoardAreLifted) {
    Catalogue catalogue = MakeCatalogue();
    Veld veld = Rectangle(6, 4);
    // Copied before the solver places anything, to compare with the board once the pieces are
    // lifted.
    const Veld fresh = veld;
    AnalyseBoard(veld, catalogue.pieces);
    Solver solver(veld, catalogue.pieces);
    LeaveEveryCovering host;
    solver.Solve(host);
    ASSERT_EQ(solver.solutionCount(), 1);
    // 6 of the 24 squares are empty, so 18 are still covered when the second analysis starts.
    ASSERT_EQ(veld.emptyCount(), 6) << "a stop after a covering leaves all but the last piece";

    const BoardAnalysis a = AnalyseBoard(veld, catalogue.pieces);
    EXPECT_EQ(veld, fresh);
    // 12 is half of all 24 squares; counting just the 6 empty ones could not reach it.
    EXPECT_EQ(a.oddCells, 12) << "the squares under the pieces count as the empty board's";
    EXPECT_EQ(a.tableRow, 3);
}

// A board whose rectangle is wider than its squares: the left two columns mirror in the
// main diagonal and turn by a quarter, the wall column spoils the left-right mirror, and no
// row of the table matches this mix.
TEST(BoardAnalysis, UnknownCombinationGivesTheSixLinesAndKeepsTheCount) {
    const Rows rows = {"..#", "..#"};
    {
        SCOPED_TRACE("fresh catalogue");
        PieceCatalogue pieces;
        pieces.InitPieces();
        Veld veld = Board(rows);
        const BoardAnalysis a = AnalyseBoard(veld, pieces);
        // Rows 1 to 9 belong to the recognised symmetry classes; 10 means that none of them
        // matched.
        EXPECT_EQ(a.tableRow, 10);
        EXPECT_EQ(FlagNames(a.flags), "UpDown RotKwart DiagBackward");
        EXPECT_EQ(a.diagnosticLines,
                  (std::vector<std::string>{"UpDown=Ja", "LeftRight=Nee", "RotHalf=Nee",
                                            "RotKwart=Ja", "DiagForward=Nee", "DiagBackward=Ja"}));
        EXPECT_EQ(a.classText, "");
        // The class text is empty but the parity verdict is still given, so the label begins with
        // the separator.
        EXPECT_EQ(a.label, " - seems possible");
        // Without a matching row the count is left as it was, which is 0 in a newly initialised
        // catalogue.
        EXPECT_EQ(pieces.OrientationCount[FlexiblePiece], 0);
        for (std::size_t k = 1; k <= 8; ++k)
            EXPECT_EQ(pieces.PieceOffsets[FlexiblePiece][k], FlexibleFullSet[k]);
    }
    {
        SCOPED_TRACE("after a rectangle");
        PieceCatalogue pieces;
        pieces.InitPieces();
        Veld rectangle = Rectangle(4, 3);
        AnalyseBoard(rectangle, pieces);
        // Sets up a count other than 0, so that the check after the second analysis can tell a
        // kept count from a reset one.
        ASSERT_EQ(pieces.OrientationCount[FlexiblePiece], 2);
        Veld veld = Board(rows);
        const BoardAnalysis a = AnalyseBoard(veld, pieces);
        ASSERT_EQ(a.tableRow, 10) << FlagNames(a.flags);
        EXPECT_EQ(a.diagnosticLines.size(), 6u);
        EXPECT_EQ(pieces.OrientationCount[FlexiblePiece], 2);
        // The full set is written all the same, so the two slots in use are F1 and F2.
        for (std::size_t k = 1; k <= 8; ++k)
            EXPECT_EQ(pieces.PieceOffsets[FlexiblePiece][k], FlexibleFullSet[k]);
    }
}

TEST(BoardAnalysis, YesNo) {
    // Starts with other text to show that YesNo replaces the string and does not append to it.
    std::string text = "something else";
    YesNo(true, text);
    EXPECT_EQ(text, "Ja");
    YesNo(false, text);
    EXPECT_EQ(text, "Nee");
}

} // namespace
} // namespace tessal
