// The engine's hole check works from a table of 32,768 precomputed answers read through a
// bit pattern; the reference evaluates the seven rules on the grid cell by cell. Both must
// give the same answer for every way the fifteen cells can be empty or covered.

#include <gtest/gtest.h>

#include "solver/scan/holecheck.h"
#include "tests/reference/reference_solver.h"

namespace tessal {
namespace {

// A grid with the anchor covered by a piece and the fifteen cells set from the pattern.
// Covered cells take turns between a wall and a piece number, since the rules must treat
// both alike.
reference::Grid GridForPattern(std::uint32_t pattern, int anchor) {
    reference::Grid grid;
    grid.fill(Wall);
    grid[static_cast<std::size_t>(anchor)] = 9;
    for (std::size_t i = 0; i < HoleCheckOffsets.size(); ++i) {
        const bool empty = (pattern >> i) & 1u;
        grid[static_cast<std::size_t>(anchor + HoleCheckOffsets[i])] =
            empty ? Empty : ((pattern + i) % 2 == 0 ? Wall : static_cast<std::int32_t>(1 + i));
    }
    return grid;
}

TEST(HoleCheck, ReferenceRulesAgreeWithTheEngineOnEveryPattern) {
    const int anchor = CellIndex(3, 10);
    int passing = 0;
    for (std::uint32_t pattern = 0; pattern < HolePatternCount; ++pattern) {
        const reference::Grid grid = GridForPattern(pattern, anchor);
        const bool byRules = reference::ReferenceHoleCheck(grid, anchor);
        ASSERT_EQ(byRules, HoleCheckAccepts(pattern)) << "pattern " << pattern;
        ASSERT_EQ(byRules, TheHoleTable().accepts(pattern)) << "pattern " << pattern;

        // The engine reads the same pattern off a real grid.
        Veld veld;
        for (int i = 0; i < VeldCells; ++i)
            veld.setCell(i, grid[static_cast<std::size_t>(i)]);
        ASSERT_EQ(HolePattern(&veld.cells[static_cast<std::size_t>(anchor)]), pattern);
        if (byRules) ++passing;
    }
    EXPECT_EQ(passing, 20'532);
}

// Near the end of the grid some of the fifteen cells lie past index 999 and must read as
// covered, in the engine's padded storage as in the reference's checked reads.
TEST(HoleCheck, CellsPastTheGridReadAsCovered) {
    for (const int anchor :
         {CellIndex(31, 28), CellIndex(31, 0), CellIndex(30, 5), CellIndex(29, 20)}) {
        SCOPED_TRACE("anchor " + std::to_string(anchor));
        int patternsTried = 0;
        for (std::uint32_t pattern = 0; pattern < HolePatternCount; ++pattern) {
            bool representable = true;
            for (std::size_t i = 0; i < HoleCheckOffsets.size(); ++i)
                if (((pattern >> i) & 1u) && anchor + HoleCheckOffsets[i] >= VeldCells)
                    representable = false;
            if (!representable) continue;
            ++patternsTried;
            reference::Grid grid;
            grid.fill(Wall);
            grid[static_cast<std::size_t>(anchor)] = 9;
            for (std::size_t i = 0; i < HoleCheckOffsets.size(); ++i)
                if ((pattern >> i) & 1u)
                    grid[static_cast<std::size_t>(anchor + HoleCheckOffsets[i])] = Empty;
            Veld veld;
            for (int i = 0; i < VeldCells; ++i)
                veld.setCell(i, grid[static_cast<std::size_t>(i)]);
            const std::uint32_t read = HolePattern(&veld.cells[static_cast<std::size_t>(anchor)]);
            ASSERT_EQ(read, pattern);
            ASSERT_EQ(reference::ReferenceHoleCheck(grid, anchor), TheHoleTable().accepts(read));
        }
        EXPECT_GT(patternsTried, 1);
    }
}

// The rules as stated, case by case, on small drawn neighbourhoods: "." empty, "#"
// covered, "A" the anchor (covered). Rows are the anchor's row and the three below it,
// starting three columns left of the anchor.
struct RuleCase {
    const char* what;
    const char* rows[4];
    bool accepted;
};

TEST(HoleCheck, ReferenceRulesOnDrawnNeighbourhoods) {
    const RuleCase cases[] = {
        {"rule 1: single square right of the anchor",
         {"###A.##", "#######", "#######", "#######"},
         false},
        {"rule 1 does not apply when A+2 is empty",
         {"###A..#", "#######", "#######", "#######"},
         true},
        {"rule 2: A+31 alone", {"###A###", "####.##", "#######", "#######"}, false},
        {"rule 2: A+31 with A+1 and A+2", {"###A..#", "####.##", "#######", "#######"}, false},
        {"rule 2 spared: row to the right open",
         {"###A...", "####.##", "#######", "#######"},
         true},
        {"rule 3: A+29 enclosed", {"###A###", "##.####", "#######", "#######"}, false},
        {"rule 4: A+60 enclosed", {"###A###", "#######", "###.###", "#######"}, false},
        {"rule 5: A+2 enclosed", {"###A#.#", "#######", "#######", "#######"}, false},
        {"rule 6: A+30 enclosed", {"###A###", "###.###", "#######", "#######"}, false},
        {"rule 7: A+59 alone", {"###A###", "#######", "##.####", "#######"}, false},
        {"rule 7: A+59 with A+29 and an open A+30",
         {"###A###", "##..###", "##.####", "#######"},
         false},
        {"rule 7 spared: A+27..A+29 open", {"###A###", "...####", "##.####", "#######"}, true},
        {"open space everywhere", {"###A...", ".......", ".......", "......."}, true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int anchor = CellIndex(2, 10);
        reference::Grid grid;
        grid.fill(Wall);
        for (int r = 0; r < 4; ++r)
            for (int dc = -3; dc <= 3; ++dc) {
                const char ch = c.rows[r][dc + 3];
                grid[static_cast<std::size_t>(anchor + r * RowStride + dc)] =
                    ch == '.' ? Empty : (ch == 'A' ? 9 : Wall);
            }
        EXPECT_EQ(reference::ReferenceHoleCheck(grid, anchor), c.accepted);
    }
}

} // namespace
} // namespace tessal
