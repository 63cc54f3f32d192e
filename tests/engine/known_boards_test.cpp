// Boards whose outcome is known without running anything, the refresh rhythm, and the two
// ways of stopping a run; in every case the engine must also agree with the reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "model/puzzels.h"
#include "solver/scan/holecheck.h"
#include "tests/engine/harness.h"

namespace tessal::testing {
namespace {

// Three kinds of expected result meet here. AllCoverings fills a small board exhaustively and
// gives the coverings that must be reported; area or wall layout alone fixes the outcome of other
// boards; and the reference's hole check verdicts predict which grid a stopped engine leaves
// behind. RunBoth supplies the two recorded runs each time, and SameRun has to hold on them
// besides the particular expectations. Grids are compared as pictures, cut to the width and height
// of the board.
std::string PictureOf(const reference::Grid& grid, const Veld& board) {
    return reference::Picture(grid, board.VeldWidth, board.VeldHeight);
}

// No other piece fits in a single row, and only pieces actually laid count as moves, so the whole
// run takes one move.
TEST(KnownBoards, SixSquaresInARowAreCoveredByPieceThirtyFiveAtTheFirstMove) {
    const BothRuns runs = RunBoth(Rectangle(6, 1), {});
    EXPECT_TRUE(SameRun(runs.ref, runs.eng));
    ASSERT_EQ(runs.eng.solutions.size(), 1u);
    EXPECT_EQ(runs.eng.solutions[0].number, 1);
    EXPECT_EQ(runs.eng.solutions[0].moveCount, 1);
    // Piece p is drawn with character p - 1 of the ten digits followed by the letters from 'a', so
    // piece 35 is index 34, 'y'.
    EXPECT_EQ(runs.eng.solutions[0].picture, "yyyyyy\n");
    EXPECT_EQ(runs.eng.MoveCount, 1);
    EXPECT_EQ(runs.eng.SolutionCount, 1);
    EXPECT_FALSE(runs.eng.stopped);
}

// Every covering of the board, found without any hole check: fill the first empty square
// with every free piece in every orientation that fits. Only for very small boards.
void AllCoverings(reference::Grid& grid, int width, int height, const PieceCatalogue& pieces,
                  std::vector<bool>& used, std::set<std::string>& found) {
    // Every covering has to cover the first empty square with exactly one piece, so trying all
    // pieces there, and nowhere else, loses no covering. The value stays -1 when the grid is full.
    int first = -1;
    for (int i = 0; i < reference::GridSize && first < 0; ++i)
        if (grid[static_cast<std::size_t>(i)] == Empty) first = i;
    // A grid without empty squares is a finished covering. This also holds on the first call, so a
    // board of walls alone yields one picture.
    if (first < 0) {
        found.insert(reference::Picture(grid, width, height));
        return;
    }
    for (int p = 1; p <= PieceCount; ++p) {
        // Each piece may be laid once per covering. The vector is indexed by piece number, so
        // callers size it PieceCount + 1 and leave entry 0 unused.
        if (used[static_cast<std::size_t>(p)]) continue;
        for (int k = 1; k <= pieces.OrientationCount[static_cast<std::size_t>(p)]; ++k) {
            // An orientation lists offsets from its first cell in reading order, that cell's own 0
            // included, which is why it can be laid directly on the first empty square.
            const Orientation& o =
                pieces.PieceOffsets[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)];
            // The reads go through ReadCell because first + d can lie past the end of the grid,
            // where a cell must count as covered. Once all offsets have read Empty, the plain
            // indexing below stays inside the grid.
            if (!std::all_of(o.begin(), o.end(), [&](std::int32_t d) {
                    return reference::ReadCell(grid, first + d) == Empty;
                }))
                continue;
            for (const std::int32_t d : o)
                grid[static_cast<std::size_t>(first + d)] = p;
            used[static_cast<std::size_t>(p)] = true;
            AllCoverings(grid, width, height, pieces, used, found);
            used[static_cast<std::size_t>(p)] = false;
            // All these cells were Empty before the piece was laid, so writing Empty restores the
            // grid exactly. Grid and used flags return to the caller as they came in, which the
            // next orientation depends on.
            for (const std::int32_t d : o)
                grid[static_cast<std::size_t>(first + d)] = Empty;
        }
    }
}

// Row 0 columns 1..6, row 1 columns 0..4, row 2 column 0.
Veld RuleSevenBoard() {
    // Rows shorter than the widest are filled up with walls, hence 7 by 3 with 6 + 5 + 1 = 12
    // empty squares, room for two pieces.
    return FromRows({"#......", ".....", "."});
}

// With the anchor at row 0, column 1, the square at row 2, column 0 is A+59: two rows of 30, less
// one. It is empty, as are A+29 and A+30, but A+27 and A+28 fall outside the board and read as
// covered, so rule 7 is not spared and the placement is rejected, although piece 31 would fill the
// remaining squares.
TEST(KnownBoards, RuleSevenDiscardsACoveringThatExists) {
    const Veld board = RuleSevenBoard();
    ASSERT_EQ(board.VeldWidth, 7);
    ASSERT_EQ(board.VeldHeight, 3);
    Catalogue catalogue = MakeCatalogue();
    Veld analysed = board;
    AnalyseBoard(analysed, catalogue.pieces);

    // The covering exists: piece 35 lying along row 0, and piece 31 in one of its
    // orientations filling exactly the six squares left.
    reference::Grid grid = reference::GridOf(analysed);
    const int anchor = CellIndex(0, 1);
    // Orientation 2 of piece 35 is the one lying along a row. The check inside the loop fails if
    // the catalogue's numbering ever changes.
    for (const std::int32_t offset : catalogue.pieces.PieceOffsets[35][2]) {
        ASSERT_EQ(grid[static_cast<std::size_t>(anchor + offset)], Empty);
        grid[static_cast<std::size_t>(anchor + offset)] = 35;
    }
    // The squares left over are stored as offsets from row 1, column 0, the first of them in
    // reading order, to match how orientations are stored. Here that gives 0, 1, 2, 3, 4 and 30.
    std::set<int> rest;
    for (int i = 0; i < reference::GridSize; ++i)
        if (grid[static_cast<std::size_t>(i)] == Empty) rest.insert(i - CellIndex(1, 0));
    bool piece31Fills = false;
    for (int k = 1; k <= catalogue.pieces.OrientationCount[31]; ++k) {
        const Orientation& o = catalogue.pieces.PieceOffsets[31][static_cast<std::size_t>(k)];
        // Comparing as sets ignores the order in which an orientation lists its cells, while still
        // requiring exactly the same six.
        if (std::set<int>(o.begin(), o.end()) == rest) piece31Fills = true;
    }
    ASSERT_TRUE(piece31Fills) << "piece 31 should fill rows 1 and 2";
    const std::string discarded = "#yyyyyy\nuuuuu##\nu######\n";

    // Both hole checks throw the placement of piece 35 out.
    EXPECT_FALSE(reference::ReferenceHoleCheck(grid, anchor));
    // The engine's pattern is read from a Veld rather than a reference grid, so the position with
    // piece 35 laid is copied across cell by cell.
    Veld placed = analysed;
    for (int i = 0; i < reference::GridSize; ++i)
        placed.setCell(i, grid[static_cast<std::size_t>(i)]);
    EXPECT_FALSE(
        TheHoleTable().accepts(HolePattern(&placed.cells[static_cast<std::size_t>(anchor)])));

    // Other pairs of pieces cover the board too and pass the hole check; what the search
    // reports is every covering there is except the one above.
    std::set<std::string> all;
    // A new grid is taken from the analysed board because the one above already holds piece 35.
    reference::Grid empty = reference::GridOf(analysed);
    std::vector<bool> used(PieceCount + 1, false);
    AllCoverings(empty, board.VeldWidth, board.VeldHeight, catalogue.pieces, used, all);
    // If the exhaustive fill missed this covering, the erase further down would remove nothing and
    // the comparison would no longer show that the search drops it.
    ASSERT_EQ(all.count(discarded), 1u);

    const BothRuns runs = RunBoth(board, {});
    EXPECT_TRUE(SameRun(runs.ref, runs.eng));
    EXPECT_FALSE(runs.eng.stopped);
    std::set<std::string> reported;
    for (const auto& solution : runs.eng.solutions)
        reported.insert(solution.picture);
    EXPECT_EQ(reported.size(), runs.eng.solutions.size()) << "a covering was reported twice";
    EXPECT_EQ(reported.count(discarded), 0u);
    all.erase(discarded);
    EXPECT_EQ(reported, all);
}

// On boards this small the hole check throws out nothing that could be completed, so the
// search reports exactly the coverings that exist.
TEST(KnownBoards, SmallBoardsReportEveryCoveringThereIs) {
    // Every area is a multiple of six (12, 18 or 24), so none is ruled out by counting. The split
    // board is two separate 4 by 3 halves that must share one set of pieces.
    const std::vector<std::pair<std::string, Veld>> boards = {
        {"3x4", Rectangle(3, 4)}, {"4x3", Rectangle(4, 3)},
        {"2x6", Rectangle(2, 6)}, {"3x6", Rectangle(3, 6)},
        {"6x3", Rectangle(6, 3)}, {"split", FromRows({"....#....", "....#....", "....#...."})},
    };
    for (const auto& [name, board] : boards) {
        SCOPED_TRACE(name);
        // The catalogue is made anew and the board copied for each case, as RunBoth does, so the
        // exhaustive fill starts from the same analysed board as the searches.
        Catalogue catalogue = MakeCatalogue();
        Veld analysed = board;
        AnalyseBoard(analysed, catalogue.pieces);
        std::set<std::string> all;
        reference::Grid empty = reference::GridOf(analysed);
        std::vector<bool> used(PieceCount + 1, false);
        AllCoverings(empty, board.VeldWidth, board.VeldHeight, catalogue.pieces, used, all);

        const BothRuns runs = RunBoth(board, {});
        EXPECT_TRUE(SameRun(runs.ref, runs.eng));
        std::set<std::string> reported;
        for (const auto& solution : runs.eng.solutions)
            reported.insert(solution.picture);
        // The set would hide a covering reported twice; comparing its size with the number of
        // reports brings that out.
        EXPECT_EQ(reported.size(), runs.eng.solutions.size());
        EXPECT_EQ(reported, all);
    }
}

// With nothing to cover, the untouched board itself counts as covering number 1, reported before
// any piece is laid.
TEST(KnownBoards, BoardWithoutEmptySquareIsOneCoveringAtMoveZero) {
    const std::vector<std::pair<std::string, Veld>> boards = {
        {"no rectangle", Rectangle(0, 0)},
        {"walls only", FromRows({"#####", "#####", "#####"})},
        {"largest grid, walls only",
         FromRows(std::vector<std::string>(MaxVeldHeight, std::string(MaxVeldWidth, '#')))},
    };
    for (const auto& [name, board] : boards) {
        for (const std::int32_t maxSolutions : {0, 1}) {
            SCOPED_TRACE(name + (maxSolutions ? ", stopped at the first covering" : ""));
            RunSettings settings;
            settings.maxSolutions = maxSolutions;
            const BothRuns runs = RunBoth(board, settings);
            EXPECT_TRUE(SameRun(runs.ref, runs.eng));
            ASSERT_EQ(runs.eng.solutions.size(), 1u);
            EXPECT_EQ(runs.eng.solutions[0].number, 1);
            EXPECT_EQ(runs.eng.solutions[0].moveCount, 0);
            EXPECT_EQ(runs.eng.MoveCount, 0);
            // The stack is empty after that report, so the run would have ended anyway;
            // a stop asked for in the report still counts as a stop.
            EXPECT_EQ(runs.eng.stopped, maxSolutions == 1);
        }
    }
}

// Each piece covers six squares, so any other remainder rules out a covering: 5 by 5 leaves 25 % 6
// = 1, the ring 14 % 6 = 2.
TEST(KnownBoards, AreaNotAMultipleOfSixHasNoCovering) {
    const std::vector<std::pair<std::string, Veld>> boards = {
        {"5x5", Rectangle(5, 5)},
        {"7x2", Rectangle(7, 2)},
        {"1x7", Rectangle(1, 7)},
        {"ring of 14", FromRows({"......", ".####.", "......"})},
        {"single square", Rectangle(1, 1)},
    };
    for (const auto& [name, board] : boards) {
        SCOPED_TRACE(name);
        ASSERT_NE(board.playableCount() % 6, 0);
        // The settings are refresh interval, move limit and maximum solutions, in that order. With
        // no limit set the search runs to its end, so the empty list covers the whole search and
        // not just a part of it.
        const BothRuns runs = RunBoth(board, {1000, 0, 0});
        EXPECT_TRUE(SameRun(runs.ref, runs.eng));
        EXPECT_TRUE(runs.eng.solutions.empty());
        EXPECT_FALSE(runs.eng.stopped);
    }
}

// Watches every placement of an engine run.
class DepthWatcher : public SearchHost {
public:
    void reportSolution(Solver&) override { ++solutions; }
    // Depth equal to PieceCount means all 35 pieces are on the stack. CurPiece must then be 36,
    // one past the last piece number, which leaves nothing to lay. Full stacks are counted
    // separately so the test can tell that the case came up at all.
    void refresh(Solver& solver) override {
        const SearchState& s = solver.state();
        if (s.Depth == PieceCount) {
            ++fullStacks;
            if (s.CurPiece != PieceCount + 1) ++fullStackWithFreePiece;
        }
    }
    int solutions = 0;
    int fullStacks = 0;
    int fullStackWithFreePiece = 0;
};

// 216 is a multiple of six, so the remainder does not exclude this board; the supply of pieces
// does, since 35 pieces cover only 210 squares.
TEST(KnownBoards, MoreThan210SquaresNeverGiveACovering) {
    const Veld board = Rectangle(12, 18);
    ASSERT_EQ(board.playableCount(), 216);

    const BothRuns runs = RunBoth(board, {7919, Budget(1'000'000), 0});
    EXPECT_TRUE(SameRun(runs.ref, runs.eng));
    EXPECT_TRUE(runs.eng.solutions.empty());

    // All 35 pieces get laid early on this board; with none left the search can only
    // backtrack.
    Catalogue catalogue = MakeCatalogue();
    Veld veld = board;
    AnalyseBoard(veld, catalogue.pieces);
    Solver solver(veld, catalogue.pieces);
    // An interval of 1 brings a refresh after every placement; with a longer one the watcher could
    // miss the moments when the stack is full.
    solver.setRefreshInterval(1);
    solver.setMoveLimit(20'000);
    DepthWatcher watcher;
    solver.Solve(watcher);
    // Without at least one full stack the next check would hold for lack of cases.
    EXPECT_GT(watcher.fullStacks, 0);
    EXPECT_EQ(watcher.fullStackWithFreePiece, 0);
    EXPECT_EQ(watcher.solutions, 0);
}

TEST(KnownBoards, LargestFullGridOverBudget) {
    const Veld board = Rectangle(MaxVeldWidth, MaxVeldHeight);
    const BothRuns runs = RunBoth(board, {7919, Budget(2'000'000), 0});
    EXPECT_TRUE(SameRun(runs.ref, runs.eng));
    EXPECT_TRUE(runs.eng.solutions.empty());
    // The limit has to be what ends this run, so the count must equal it exactly: 2,000,000 moves,
    // or 100,000 where the budget is divided by 20.
    EXPECT_EQ(runs.eng.MoveCount, Budget(2'000'000));
    EXPECT_TRUE(runs.eng.stopped);
}

// Piece cells of a grid, counted per piece.
std::vector<int> PieceCellCounts(const reference::Grid& grid) {
    std::vector<int> counts(PieceCount + 1, 0);
    // Walls and empty squares fall outside 1..PieceCount and are skipped, so a code can index the
    // counts directly.
    for (const std::int32_t code : grid)
        if (code >= 1 && code <= PieceCount) ++counts[static_cast<std::size_t>(code)];
    return counts;
}

TEST(Refresh, EveryPlacementShowsThePlacementJustMadeEvenWhenItIsUndone) {
    const Veld board = Rectangle(6, 3);
    const BothRuns runs = RunBoth(board, {1, 0, 0});
    EXPECT_TRUE(SameRun(runs.ref, runs.eng));
    ASSERT_EQ(static_cast<std::int64_t>(runs.eng.refreshes.size()), runs.eng.MoveCount);
    int rejected = 0;
    for (std::size_t i = 0; i < runs.eng.refreshes.size(); ++i) {
        const auto& refresh = runs.eng.refreshes[i];
        ASSERT_EQ(refresh.moveCount, static_cast<std::int64_t>(i) + 1);
        // The refresh comes before a rejected piece is lifted, so the piece must still be on its
        // anchor, and with all six cells, whatever the hole check decided.
        ASSERT_EQ(refresh.grid[static_cast<std::size_t>(refresh.anchor)], refresh.piece)
            << "refresh " << i + 1;
        ASSERT_EQ(PieceCellCounts(refresh.grid)[static_cast<std::size_t>(refresh.piece)], 6);
        // Only the reference records the hole check's verdict. Both lists hold one entry per move
        // here, so the same index means the same placement.
        if (!runs.ref.refreshes[i].holeCheckPassed) ++rejected;
    }
    EXPECT_GT(rejected, 0) << "no placement on this board was rejected; the case shows nothing";
}

TEST(Refresh, ComesAtEveryMultipleOfTheInterval) {
    // A fixed budget, also in instrumented builds, so that the longest interval still
    // comes round a few times.
    constexpr std::int64_t budget = 4 * 65536 + 100;
    int rejected = 0;
    for (const std::int64_t interval : {1000, 7919, 65536}) {
        SCOPED_TRACE("interval " + std::to_string(interval));
        const BothRuns runs = RunBoth(BuiltInPuzzle(2), {interval, budget, 0});
        EXPECT_TRUE(SameRun(runs.ref, runs.eng));
        // The division rounds down: 262,244 moves give 262, 33 and 4 refreshes for the three
        // intervals. The search must not finish before the budget, or the count would fall short.
        ASSERT_EQ(static_cast<std::int64_t>(runs.eng.refreshes.size()), budget / interval);
        for (std::size_t k = 0; k < runs.eng.refreshes.size(); ++k)
            EXPECT_EQ(runs.eng.refreshes[k].moveCount, interval * static_cast<std::int64_t>(k + 1));
        // Rejections are added up over all intervals, as the longest one contributes only four
        // refreshes.
        rejected +=
            static_cast<int>(std::count_if(runs.ref.refreshes.begin(), runs.ref.refreshes.end(),
                                           [](const auto& r) { return !r.holeCheckPassed; }));
    }
    EXPECT_GT(rejected, 0) << "no refresh fell on a rejected placement";
}

TEST(MoveLimit, StopsAtTheEndOfTheStepThatReachesIt) {
    struct Case {
        std::string board;
        Veld veld;
        std::int64_t limit;
    };
    const std::vector<Case> cases = {
        {"puzzle 3", BuiltInPuzzle(3), 1},     {"puzzle 3", BuiltInPuzzle(3), 2},
        {"puzzle 3", BuiltInPuzzle(3), 7},     {"puzzle 3", BuiltInPuzzle(3), 1000},
        {"puzzle 3", BuiltInPuzzle(3), 7919},  {"puzzle 3", BuiltInPuzzle(3), 123457},
        {"puzzle 5", BuiltInPuzzle(5), 99991}, {"6x6", Rectangle(6, 6), 17},
        {"6x6", Rectangle(6, 6), 4321},        {"6x6", Rectangle(6, 6), 54321},
    };
    int kept = 0, undone = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board + ", limit " + std::to_string(c.limit));
        // The refresh interval equal to the limit shows the grid right after the last
        // placement, before the end of its step.
        const BothRuns runs = RunBoth(c.veld, {c.limit, c.limit, 0});
        EXPECT_TRUE(SameRun(runs.ref, runs.eng));
        EXPECT_EQ(runs.eng.MoveCount, c.limit);
        EXPECT_TRUE(runs.eng.stopped);
        // Interval and limit are equal, so the only refresh falls on the very last move.
        ASSERT_EQ(runs.eng.refreshes.size(), 1u);
        const auto& last = runs.eng.refreshes[0];
        reference::Grid expected = last.grid;
        if (runs.ref.refreshes[0].holeCheckPassed) {
            ++kept;
        } else {
            // A placement the hole check rejected is lifted in its own step.
            ++undone;
            // A piece is on the board at most once, so clearing its number removes exactly the
            // last placement and nothing laid earlier.
            for (std::int32_t& code : expected)
                if (code == last.piece) code = Empty;
        }
        EXPECT_EQ(PictureOf(runs.eng.finalGrid, c.veld), PictureOf(expected, c.veld));
    }
    // The limits must between them hit both outcomes; otherwise one of the two branches above
    // would go untested.
    EXPECT_GT(kept, 0);
    EXPECT_GT(undone, 0);
}

// This search runs out of placements long before the limit, and a limit that is never reached must
// not mark the run as stopped.
TEST(MoveLimit, BeyondTheEndOfTheSearchChangesNothing) {
    const BothRuns limited = RunBoth(Rectangle(3, 4), {1000, 1'000'000, 0});
    EXPECT_TRUE(SameRun(limited.ref, limited.eng));
    EXPECT_FALSE(limited.eng.stopped);
    EXPECT_LT(limited.eng.MoveCount, 1'000'000);
}

TEST(MaxSolutions, StopsAfterTheBacktrackThatFollowsTheReport) {
    const Veld board = Rectangle(4, 6);
    Catalogue catalogue = MakeCatalogue();
    Veld analysed = board;
    AnalyseBoard(analysed, catalogue.pieces);
    // The unlimited reference run gives the full list of coverings; every stopped run below must
    // reproduce its beginning.
    const reference::Result full = reference::ReferenceSolve(analysed, catalogue.pieces, {});
    const auto total = static_cast<std::int32_t>(full.solutions.size());
    // More than 100 coverings are needed so that stopping after number 100 really cuts the search
    // short.
    ASSERT_GT(total, 100);

    // Stopping at the last covering still counts as a stop, although no further one would follow.
    // One more than the total is never reached, so that search ends by itself.
    for (const std::int32_t k : {1, 2, 100, total, total + 1}) {
        SCOPED_TRACE("stop after covering " + std::to_string(k));
        const BothRuns runs = RunBoth(board, {1000, 0, k});
        EXPECT_TRUE(SameRun(runs.ref, runs.eng));
        if (k > total) {
            EXPECT_FALSE(runs.eng.stopped);
            EXPECT_EQ(runs.eng.SolutionCount, total);
            continue;
        }
        EXPECT_TRUE(runs.eng.stopped);
        ASSERT_EQ(runs.eng.SolutionCount, k);
        ASSERT_EQ(runs.eng.solutions.size(), static_cast<std::size_t>(k));
        for (std::size_t i = 0; i < runs.eng.solutions.size(); ++i) {
            EXPECT_EQ(runs.eng.solutions[i].picture, full.solutions[i].picture);
            EXPECT_EQ(runs.eng.solutions[i].moveCount, full.solutions[i].moveCount);
        }
        // Nothing is laid after the report: the covering less its last piece stays.
        const auto& lastReport = runs.eng.solutions.back();
        EXPECT_EQ(runs.eng.MoveCount, lastReport.moveCount);
        // ChoicesOf returns the pieces in the order the search lays them, so the last entry is the
        // piece taken off by the backtrack after the report.
        const auto choices =
            ChoicesOf(lastReport.picture, board.VeldWidth, board.VeldHeight, catalogue.pieces);
        ASSERT_TRUE(choices.has_value());
        static const std::string pieceChars = "0123456789abcdefghijklmnopqrstuvwxy";
        std::string expected = lastReport.picture;
        // The first member of the pair is the piece number, and its character sits one place
        // lower: piece 12 is index 11, 'b'. Replacing it with '.', the sign for an empty square,
        // gives the picture with that piece lifted.
        std::replace(expected.begin(), expected.end(),
                     pieceChars[static_cast<std::size_t>(choices->back().first - 1)], '.');
        EXPECT_EQ(PictureOf(runs.eng.finalGrid, board), expected);
    }
}

} // namespace
} // namespace tessal::testing
