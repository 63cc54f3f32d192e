// The engine against the step-by-step reference: every covering in the same order at the
// same move with the same picture, every refresh at the same move showing the same grid,
// and the same counters, stop flag, grid and search position at the end.

#include <gtest/gtest.h>

#include <algorithm>

#include "model/puzzels.h"
#include "tests/engine/harness.h"

namespace tessal::testing {
namespace {

struct BoardCase {
    std::string name;
    Veld board;
    std::int64_t moveBudget; // 0: run to exhaustion
    std::int64_t refreshInterval;
};

// Names the case in failure messages instead of dumping the board's bytes.
void PrintTo(const BoardCase& c, std::ostream* out) {
    *out << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<BoardCase>& info) {
    return info.param.name;
}

// Checks that hold for every run, whatever the board.
void ExpectAgreement(const BoardCase& c, const BothRuns& runs) {
    EXPECT_TRUE(SameRun(runs.ref, runs.eng))
        << "board:\n"
        << reference::Picture(reference::GridOf(runs.board), runs.board.VeldWidth,
                              runs.board.VeldHeight);
    if (c.moveBudget == 0) {
        EXPECT_FALSE(runs.ref.stopped) << "expected the search to be exhausted";
        // An exhausted search has lifted every piece again.
        EXPECT_EQ(runs.ref.finalGrid, reference::GridOf(runs.board));
    }
}

// Small boards, searched to the end.
std::vector<BoardCase> SmallBoards() {
    std::vector<BoardCase> cases;
    struct Size {
        int width, height;
        std::int64_t budget; // 0: to the end
    };
    // The boards of 36 squares and more take a million moves or more to search through;
    // instrumented builds stop them short. Two rows across the whole width never give a
    // covering but take twelve million moves to prove it, so that one always has a budget.
    const std::int64_t large = BudgetDivisor > 1 ? Budget(3'000'000) : 0;
    const Size rectangles[] = {{6, 1, 0}, {1, 6, 0},     {6, 2, 0},     {2, 6, 0},
                               {3, 4, 0}, {4, 3, 0},     {3, 6, 0},     {6, 3, 0},
                               {4, 6, 0}, {6, 4, 0},     {5, 6, 0},     {6, 5, 0},
                               {3, 8, 0}, {4, 9, large}, {6, 6, large}, {5, 5, 0},
                               {7, 2, 0}, {29, 1, 0},    {1, 29, 0},    {29, 2, Budget(1'500'000)}};
    for (const Size& size : rectangles)
        cases.push_back({"rect" + std::to_string(size.width) + "x" + std::to_string(size.height),
                         Rectangle(size.width, size.height), size.budget, 1000});
    cases.push_back({"ring", FromRows({"......", ".####.", "......"}), 0, 1000});
    cases.push_back({"cross", FromRows({"..##..", "......", "......", "..##.."}), 0, 1000});
    cases.push_back({"staircase", FromRows({"...", "....", ".....", "......", "......"}), 0, 1000});
    cases.push_back({"split", FromRows({"....#....", "....#....", "....#...."}), 0, 1000});
    cases.push_back({"donut",
                     FromRows({".......", "..##...", "..##...", "..##...", ".......", "......."}),
                     large, 1000});
    cases.push_back(
        {"diagonalHoles", FromRows({"......", ".#....", "..#...", "......", "......"}), 0, 1000});
    cases.push_back({"farRight",
                     FromRows({"#######################......", "#######################......"}),
                     0, 1000});
    // The last rows of the largest grid: pieces hang over the end of the grid's storage.
    std::vector<std::string> bottom(32, "");
    bottom[30] = "############################.";
    bottom[31] = "#######################......";
    cases.push_back({"gridEnd", FromRows(bottom), 0, 1000});
    return cases;
}

class SmallBoardExactness : public ::testing::TestWithParam<BoardCase> {};

TEST_P(SmallBoardExactness, EngineMatchesReferenceToTheEnd) {
    const BoardCase& c = GetParam();
    RunSettings settings;
    settings.refreshInterval = c.refreshInterval;
    settings.moveLimit = c.moveBudget;
    const BothRuns runs = RunBoth(c.board, settings);
    ExpectAgreement(c, runs);

    // Independently of the reference: every report is a covering made of catalogue
    // orientations, no covering comes twice, and they come in ascending order of the
    // choices made anchor by anchor.
    Catalogue catalogue = MakeCatalogue();
    Veld analysed = c.board;
    AnalyseBoard(analysed, catalogue.pieces);
    std::vector<std::pair<int, int>> previous;
    for (const auto& solution : runs.eng.solutions) {
        const auto choices =
            ChoicesOf(solution.picture, c.board.VeldWidth, c.board.VeldHeight, catalogue.pieces);
        ASSERT_TRUE(choices.has_value()) << "covering " << solution.number << " is no covering:\n"
                                         << solution.picture;
        if (solution.number > 1) {
            ASSERT_LT(previous, *choices) << "covering " << solution.number << " out of order:\n"
                                          << solution.picture;
        }
        previous = *choices;
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, SmallBoardExactness, ::testing::ValuesIn(SmallBoards()), CaseName);

// Boards from a fixed-seed generator: walled rectangles up to the largest grid, grown
// blobs, and unions of pieces (which can be covered, so coverings do get reported).
std::vector<BoardCase> RandomBoards() {
    std::vector<BoardCase> cases;
    for (int i = 0; i < 12; ++i) {
        BoardGenerator gen(1000 + static_cast<std::uint64_t>(i));
        cases.push_back(
            {"walled" + std::to_string(i), gen.walledRectangle(), Budget(400'000), 7919});
    }
    for (int i = 0; i < 8; ++i) {
        BoardGenerator gen(2000 + static_cast<std::uint64_t>(i));
        cases.push_back(
            {"blob" + std::to_string(i), gen.blob(gen.between(24, 260)), Budget(400'000), 7919});
    }
    for (int i = 0; i < 16; ++i) {
        BoardGenerator gen(3000 + static_cast<std::uint64_t>(i));
        const int width = gen.between(4, 9), height = gen.between(3, 8);
        cases.push_back({"union" + std::to_string(i),
                         gen.pieceUnion(width, height, gen.between(2, 6)), Budget(2'000'000),
                         1000});
    }
    for (int i = 0; i < 4; ++i) {
        BoardGenerator gen(4000 + static_cast<std::uint64_t>(i));
        cases.push_back({"bigUnion" + std::to_string(i),
                         gen.pieceUnion(gen.between(16, 29), gen.between(16, 32), 35),
                         Budget(1'000'000), 7919});
    }
    return cases;
}

class RandomBoardExactness : public ::testing::TestWithParam<BoardCase> {};

TEST_P(RandomBoardExactness, EngineMatchesReferenceOverBudget) {
    const BoardCase& c = GetParam();
    RunSettings settings;
    settings.refreshInterval = c.refreshInterval;
    settings.moveLimit = c.moveBudget;
    ExpectAgreement(c, RunBoth(c.board, settings));
}

INSTANTIATE_TEST_SUITE_P(Generated, RandomBoardExactness, ::testing::ValuesIn(RandomBoards()),
                         CaseName);

// The generators must give what the cases above claim to cover, or those cases test less
// than they seem to.
TEST(RandomBoards, CoverWhatTheyClaim) {
    int unionSolutions = 0, unionsFinished = 0, largestArea = 0, withWalls = 0;
    for (const BoardCase& c : RandomBoards()) {
        largestArea = std::max(largestArea, c.board.playableCount());
        if (c.board.playableCount() < c.board.VeldWidth * c.board.VeldHeight) ++withWalls;
    }
    EXPECT_GT(largestArea, 210);
    EXPECT_GT(withWalls, 20);
    for (int i = 0; i < 16; ++i) {
        BoardGenerator gen(3000 + static_cast<std::uint64_t>(i));
        const int width = gen.between(4, 9), height = gen.between(3, 8);
        const Veld board = gen.pieceUnion(width, height, gen.between(2, 6));
        EXPECT_EQ(board.playableCount() % 6, 0);
        Catalogue catalogue = MakeCatalogue();
        Veld analysed = board;
        AnalyseBoard(analysed, catalogue.pieces);
        reference::Options options;
        options.moveLimit = Budget(2'000'000);
        const auto result = reference::ReferenceSolve(analysed, catalogue.pieces, options);
        unionSolutions += result.SolutionCount;
        if (!result.stopped) ++unionsFinished;
    }
    EXPECT_GT(unionSolutions, 0);
    EXPECT_GT(unionsFinished, 8);
}

// The five built-in puzzles over a budget of moves.
class PuzzleExactness : public ::testing::TestWithParam<int> {};

TEST_P(PuzzleExactness, EngineMatchesReferenceOverBudget) {
    const int entry = GetParam();
    RunSettings settings;
    settings.refreshInterval = 7919;
    settings.moveLimit = Budget(4'000'000);
    const BothRuns runs = RunBoth(BuiltInPuzzle(entry), settings);
    EXPECT_TRUE(SameRun(runs.ref, runs.eng));
    EXPECT_EQ(runs.eng.MoveCount, settings.moveLimit);
    EXPECT_TRUE(runs.eng.stopped);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, PuzzleExactness, ::testing::Range(1, 6));

} // namespace
} // namespace tessal::testing
