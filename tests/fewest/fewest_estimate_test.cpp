// The estimate of a whole run of the fewest-choices order against the run itself, whose
// coverings (and classes of coverings) are held to the plain enumeration in bruteforce.cpp
// on the smaller boards.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "model/puzzels.h"
#include "solver/fewest/fewestsearch.h"
#include "solver/run/estimate.h"
#include "tests/fewest/bruteforce.h"
#include "tests/reference/testboards.h"

namespace tessal {
namespace {

#if defined(NDEBUG) && !defined(TESSAL_SLOW_BUILD)
constexpr bool FastBuild = true;
#else
constexpr bool FastBuild = false; // unoptimised, instrumented or emulated: smaller budgets
#endif

const PieceCatalogue& Pieces() {
    static const PieceCatalogue pieces = MakeCatalogue().pieces;
    return pieces;
}

class Counting : public FewestHost {
public:
    void reportSolution(FewestSearch&) override {}
};

struct Exact {
    std::int64_t moves = 0;
    std::int64_t solutions = 0;
};

// The run's own moves and coverings (or classes of coverings); on the boards small enough,
// the coverings held to the plain enumeration too (`coverings`, null for none).
Exact ExactCounts(const Veld& board, bool distinct, const std::vector<brute::Covering>* coverings) {
    Veld grid = board;
    FewestSearch search(grid, Pieces());
    search.setDistinct(distinct);
    Counting host;
    search.Solve(host);
    EXPECT_TRUE(search.exhausted());
    if (!coverings) return {search.moveCount(), search.solutionCount()};
    std::set<brute::Covering> classes;
    const auto symmetries = brute::Symmetries(brute::Board(board));
    for (const brute::Covering& c : *coverings)
        classes.insert(brute::Canonical(c, symmetries));
    const auto solutions = static_cast<std::int64_t>(distinct ? classes.size() : coverings->size());
    EXPECT_EQ(search.solutionCount(), solutions) << "the run itself is off";
    return {search.moveCount(), solutions};
}

std::vector<brute::Covering> AllCoverings(const Veld& board) {
    return brute::AllCoverings(brute::Board(board), brute::AllShapes(Pieces()));
}

struct BoardCase {
    const char* name;
    std::vector<std::string> rows;
    bool enumerated = true; // small enough for the plain enumeration in a few milliseconds
};

std::vector<BoardCase> Boards() {
    std::vector<BoardCase> boards = {
        {"4 by 6", {"....", "....", "....", "....", "....", "...."}},
        {"all eight, ring", {".....", ".....", ".. ..", ".....", "....."}},
        {"rows of 12, 6 and 6", {"............", "......", "......"}},
        {"no covering", {"............", "......"}},
    };
    if (FastBuild)
        boards.push_back({"6 by 5", {"......", "......", "......", "......", "......"}, false});
    return boards;
}

// The estimate is a random quantity whose mean is the run's size; the size lies well inside
// four standard errors of it, and with these budgets within a tenth of it, whether the last
// pieces are counted by searching them or every level is chosen at random. (The budgets are
// the same in every build: the boards are small.)
TEST(FewestEstimate, AgreesWithTheRunWithinItsError) {
    for (const BoardCase& c : Boards()) {
        const Veld board = reference::FromRows(c.rows);
        const std::vector<brute::Covering> coverings =
            c.enumerated ? AllCoverings(board) : std::vector<brute::Covering>{};
        for (bool distinct : {false, true}) {
            const Exact exact = ExactCounts(board, distinct, c.enumerated ? &coverings : nullptr);
            ASSERT_GT(exact.moves, 0) << c.name;
            for (int counted : {0, 2}) {
                if (counted == 0 && !c.enumerated) continue; // the larger board once
                SCOPED_TRACE(std::string(c.name) + (distinct ? ", distinct" : "") +
                             ", counted pieces " + std::to_string(counted));
                EstimateOptions options;
                options.probes = c.enumerated ? 4'000 : 10'000;
                options.countedPieces = counted;
                const SearchEstimate e = EstimateFewestSearch(board, Pieces(), options, distinct);
                ASSERT_FALSE(e.nothingToSearch);
                EXPECT_EQ(e.probes, options.probes);
                const auto moves = static_cast<double>(exact.moves);
                const auto solutions = static_cast<double>(exact.solutions);
                EXPECT_LE(std::abs(e.moves.mean - moves), 4 * e.moves.standardError + 1e-9 * moves)
                    << e.moves.mean << " +- " << e.moves.standardError << ", exact " << moves;
                EXPECT_LE(std::abs(e.solutions.mean - solutions),
                          4 * e.solutions.standardError + 1e-9 * solutions)
                    << e.solutions.mean << " +- " << e.solutions.standardError << ", exact "
                    << solutions;
                EXPECT_NEAR(e.moves.mean, moves, 0.1 * moves);
                EXPECT_NEAR(e.solutions.mean, solutions, 0.1 * solutions);
            }
        }
    }
}

// The probes are shared out among the threads, and their samples summed in the probes'
// order: every number of threads gives the same bits, with and without --distinct, and the
// answer still holds the exact size of the run (held to the plain enumeration). More probes
// than one block of them, so that the threads go through a block's end.
TEST(FewestEstimate, AnyNumberOfThreadsGivesTheSameAnswer) {
    const Veld board = reference::FromRows({"....", "....", "....", "....", "....", "...."});
    const std::vector<brute::Covering> coverings = AllCoverings(board);
    for (const bool distinct : {false, true}) {
        const Exact exact = ExactCounts(board, distinct, &coverings);
        EstimateOptions options;
        options.probes = 5'000;
        options.seed = 11;
        const SearchEstimate alone = EstimateFewestSearch(board, Pieces(), options, distinct);
        const auto moves = static_cast<double>(exact.moves);
        const auto solutions = static_cast<double>(exact.solutions);
        EXPECT_LE(std::abs(alone.moves.mean - moves), 4 * alone.moves.standardError) << moves;
        EXPECT_LE(std::abs(alone.solutions.mean - solutions), 4 * alone.solutions.standardError)
            << solutions;
        for (const int jobs : {2, 3}) {
            SCOPED_TRACE(std::string(distinct ? "distinct, " : "") + "jobs " +
                         std::to_string(jobs));
            options.jobs = jobs;
            const SearchEstimate e = EstimateFewestSearch(board, Pieces(), options, distinct);
            EXPECT_EQ(e.probes, options.probes);
            EXPECT_EQ(e.moves.mean, alone.moves.mean);
            EXPECT_EQ(e.moves.standardError, alone.moves.standardError);
            EXPECT_EQ(e.solutions.mean, alone.solutions.mean);
            EXPECT_EQ(e.solutions.standardError, alone.solutions.standardError);
        }
    }
}

TEST(FewestEstimate, SearchesWithoutChoicesAreExact) {
    struct Case {
        std::vector<std::string> rows;
        double moves, solutions;
    };
    const Case cases[] = {
        {{"......"}, 1, 1},                // one piece, one way
        {{"......."}, 0, 0},               // seven squares: beyond covering before any move
        {{"......", "#", "......"}, 1, 0}, // piece 35 twice: one move, then nothing fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[0]);
        EstimateOptions options;
        options.probes = 100;
        options.countedPieces = 0;
        const SearchEstimate e =
            EstimateFewestSearch(reference::FromRows(c.rows), Pieces(), options, false);
        EXPECT_DOUBLE_EQ(e.moves.mean, c.moves);
        EXPECT_DOUBLE_EQ(e.moves.standardError, 0);
        EXPECT_DOUBLE_EQ(e.solutions.mean, c.solutions);
        EXPECT_DOUBLE_EQ(e.solutions.standardError, 0);
    }
    Veld walls;
    walls.VeldWidth = 3;
    walls.VeldHeight = 2;
    EXPECT_TRUE(EstimateFewestSearch(walls, Pieces(), {}, false).nothingToSearch);
}

TEST(FewestEstimate, TheSeedFixesTheAnswer) {
    const Veld board = reference::BuiltInPuzzle(2);
    auto run = [&](std::uint64_t seed, bool distinct) {
        EstimateOptions options;
        options.probes = FastBuild ? 200 : 20;
        options.seed = seed;
        return EstimateFewestSearch(board, Pieces(), options, distinct).moves.mean;
    };
    EXPECT_EQ(run(7, false), run(7, false));
    EXPECT_NE(run(7, false), run(8, false));
    EXPECT_EQ(run(7, true), run(7, true));
}

// Descents leave nothing behind: a run on the same search afterwards is a whole run.
TEST(FewestEstimate, DescentsLeaveTheBoardEmpty) {
    const Veld board = reference::Rectangle(4, 6);
    const std::vector<brute::Covering> coverings = AllCoverings(board);
    const Exact exact = ExactCounts(board, true, &coverings);
    Veld grid = board;
    FewestSearch search(grid, Pieces());
    search.setDistinct(true);
    std::mt19937_64 random(3);
    for (int probe = 0; probe < 50; ++probe)
        search.descend(random, probe % 3);
    EXPECT_EQ(search.moveCount(), 0);
    EXPECT_EQ(grid.emptyCount(), board.emptyCount());
    Counting host;
    search.Solve(host);
    EXPECT_EQ(search.moveCount(), exact.moves);
    EXPECT_EQ(search.solutionCount(), exact.solutions);
}

} // namespace
} // namespace tessal
