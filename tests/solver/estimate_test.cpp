// The estimate of a whole search against the search itself, and the share of a running
// search done.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/run/estimate.h"
#include "solver/run/longrun.h"
#include "solver/scan/engine.h"
#include "tests/reference/reference_solver.h"
#include "tests/reference/testboards.h"

namespace tessal {
namespace {

#if defined(NDEBUG) && !defined(TESSAL_SLOW_BUILD)
constexpr bool FastBuild = true;
#else
constexpr bool FastBuild = false; // unoptimised, instrumented or emulated: smaller budgets
#endif

struct Analysed {
    Veld board;
    PieceCatalogue pieces;
};

Analysed Analyse(Veld board) {
    Analysed a{board, MakeCatalogue().pieces};
    AnalyseBoard(a.board, a.pieces);
    return a;
}

struct SmallBoard {
    const char* name;
    Veld board;
};

std::vector<SmallBoard> SmallBoards() {
    if (!FastBuild)
        return {
            {"rectangle 12x2", reference::Rectangle(12, 2)},
            {"no covering", reference::FromRows({".......", ".......", "....."})},
        };
    return {
        {"rectangle 6x5", reference::Rectangle(6, 5)},
        {"rectangle 4x6", reference::Rectangle(4, 6)},
        {"rectangle 12x2", reference::Rectangle(12, 2)},
        {"notched",
         reference::FromRows({"........", "........", "...##...", "........", "......"})},
        {"no covering", reference::FromRows({".......", ".......", "....."})},
    };
}

// The estimate is a random quantity whose mean is the true size; with a fixed seed it is
// repeatable, and the true size lies well inside four standard errors of it.
TEST(EstimateSearch, AgreesWithTheSearchWithinItsError) {
    for (const SmallBoard& c : SmallBoards()) {
        SCOPED_TRACE(c.name);
        const Analysed a = Analyse(c.board);
        const reference::Result exact = reference::ReferenceSolve(a.board, a.pieces);
        EstimateOptions options;
        options.probes = FastBuild ? 20'000 : 5'000;
        const SearchEstimate e = EstimateSearch(a.board, a.pieces, options);
        ASSERT_FALSE(e.nothingToSearch);
        EXPECT_EQ(e.probes, options.probes);
        const double moves = static_cast<double>(exact.MoveCount);
        const double solutions = static_cast<double>(exact.SolutionCount);
        EXPECT_LE(std::abs(e.moves.mean - moves), 4 * e.moves.standardError + 1e-9 * moves)
            << "estimate " << e.moves.mean << " +- " << e.moves.standardError << ", exact "
            << moves;
        EXPECT_LE(std::abs(e.solutions.mean - solutions),
                  4 * e.solutions.standardError + 1e-9 * solutions)
            << "estimate " << e.solutions.mean << " +- " << e.solutions.standardError << ", exact "
            << solutions;
        // And it is close enough to plan by: a useless range would pass the check above.
        EXPECT_NEAR(e.moves.mean, moves, 0.1 * moves);
        EXPECT_NEAR(e.solutions.mean, solutions, 0.1 * solutions);
    }
}

TEST(EstimateSearch, AForcedSearchIsExact) {
    // One row of six: one piece fits, one way; the search is one move and one covering.
    const Analysed a = Analyse(reference::Rectangle(6, 1));
    EstimateOptions options;
    options.probes = 1'000;
    const SearchEstimate e = EstimateSearch(a.board, a.pieces, options);
    EXPECT_DOUBLE_EQ(e.moves.mean, 1);
    EXPECT_DOUBLE_EQ(e.moves.standardError, 0);
    EXPECT_DOUBLE_EQ(e.solutions.mean, 1);
    EXPECT_DOUBLE_EQ(e.solutions.low(), 1);
    EXPECT_DOUBLE_EQ(e.solutions.high(), 1);
}

TEST(EstimateSearch, TheSeedFixesTheAnswer) {
    const Analysed a = Analyse(reference::BuiltInPuzzle(2));
    auto run = [&](std::uint64_t seed) {
        EstimateOptions options;
        options.probes = FastBuild ? 2'000 : 200;
        options.seed = seed;
        return EstimateSearch(a.board, a.pieces, options).moves.mean;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

// The probes are shared out among the threads, and their samples summed in the probes'
// order: every number of threads gives the same bits, and the answer still holds the exact
// size of the search. More probes than one block of them, so that the threads go through
// a block's end.
TEST(EstimateSearch, AnyNumberOfThreadsGivesTheSameAnswer) {
    const Analysed a = Analyse(reference::Rectangle(6, 5));
    const reference::Result exact = reference::ReferenceSolve(a.board, a.pieces);
    EstimateOptions options;
    options.probes = FastBuild ? 10'000 : 5'000;
    options.seed = 11;
    const SearchEstimate alone = EstimateSearch(a.board, a.pieces, options);
    const double moves = static_cast<double>(exact.MoveCount);
    const double solutions = static_cast<double>(exact.SolutionCount);
    EXPECT_LE(std::abs(alone.moves.mean - moves), 4 * alone.moves.standardError) << moves;
    EXPECT_LE(std::abs(alone.solutions.mean - solutions), 4 * alone.solutions.standardError)
        << solutions;
    for (const int jobs : {2, 3}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        options.jobs = jobs;
        // Watched as the window watches it, the estimate counts every probe and still gives
        // the same bits.
        std::atomic<std::int64_t> done{0};
        const std::atomic<bool> notCancelled{false};
        options.probesDone = &done;
        options.cancel = &notCancelled;
        const SearchEstimate e = EstimateSearch(a.board, a.pieces, options);
        EXPECT_EQ(done.load(), options.probes);
        EXPECT_EQ(e.probes, options.probes);
        EXPECT_EQ(e.moves.mean, alone.moves.mean);
        EXPECT_EQ(e.moves.standardError, alone.moves.standardError);
        EXPECT_EQ(e.solutions.mean, alone.solutions.mean);
        EXPECT_EQ(e.solutions.standardError, alone.solutions.standardError);
    }
}

// Cancelled before it starts, the estimate ends at once on any number of threads, its
// probes unmade.
TEST(EstimateSearch, ACancelledEstimateEndsEarly) {
    const Analysed a = Analyse(reference::Rectangle(6, 5));
    for (const int jobs : {1, 2}) {
        EstimateOptions options;
        options.probes = 100'000;
        options.jobs = jobs;
        std::atomic<std::int64_t> done{0};
        const std::atomic<bool> cancelled{true};
        options.probesDone = &done;
        options.cancel = &cancelled;
        (void)EstimateSearch(a.board, a.pieces, options);
        (void)EstimateFewestSearch(a.board, a.pieces, options, false);
        EXPECT_EQ(done.load(), 0) << jobs;
    }
}

TEST(EstimateSearch, ABoardWithoutSquaresHasNothingToSearch) {
    Veld walls;
    walls.VeldWidth = 3;
    walls.VeldHeight = 2;
    const SearchEstimate e = EstimateSearch(walls, MakeCatalogue().pieces, {});
    EXPECT_TRUE(e.nothingToSearch);
}

// Records the share at every refresh of a real run.
class ShareRecorder : public SearchHost {
public:
    ShareRecorder(const Veld& board, const PieceCatalogue& pieces)
        : board_(board), pieces_(pieces) {}
    void reportSolution(Solver&) override {}
    void refresh(Solver& solver) override {
        shares.push_back(SearchShare(board_, pieces_, solver.state()));
    }
    std::vector<double> shares;

private:
    const Veld& board_;
    const PieceCatalogue& pieces_;
};

TEST(SearchShare, RisesFromNoneToAllOverARun) {
    for (const SmallBoard& c : SmallBoards()) {
        SCOPED_TRACE(c.name);
        const Analysed a = Analyse(c.board);
        EXPECT_EQ(SearchShare(a.board, a.pieces, SearchState{}), 0);
        Veld grid = a.board;
        Solver solver(grid, a.pieces);
        solver.setRefreshInterval(FastBuild ? 97 : 7);
        ShareRecorder recorder(a.board, a.pieces);
        solver.Solve(recorder);
        ASSERT_TRUE(solver.exhausted());
        ASSERT_GT(recorder.shares.size(), 10u);
        for (std::size_t i = 0; i < recorder.shares.size(); ++i) {
            EXPECT_GE(recorder.shares[i], 0);
            // It may reach 1 a few moves early: once the last child at the top is done,
            // only placements the hole check undoes are left, and they weigh nothing.
            EXPECT_LE(recorder.shares[i], 1);
            if (i > 0) {
                EXPECT_GE(recorder.shares[i], recorder.shares[i - 1])
                    << "went back at refresh " << i;
            }
        }
        EXPECT_GT(recorder.shares.back(), 0.5);
        EXPECT_EQ(SearchShare(a.board, a.pieces, solver.state()), 1);
    }
}

// The root's children, found square by square on the reference grid: the orientations that
// fit at the first empty square and pass the hole check there, in the order the search tries
// them (piece, then orientation).
struct Root {
    int anchor = 1;
    std::vector<std::pair<int, int>> children;
};
Root RootChildren(const Veld& board, const PieceCatalogue& pieces) {
    const reference::Grid grid = reference::GridOf(board);
    Root root;
    int& anchor = root.anchor;
    while (reference::ReadCell(grid, anchor) != 0)
        ++anchor;
    auto& children = root.children;
    for (int piece = 1; piece <= PieceCount; ++piece) {
        const auto p = static_cast<std::size_t>(piece);
        for (int k = 1; k <= pieces.OrientationCount[p]; ++k) {
            const Orientation& o = pieces.PieceOffsets[p][static_cast<std::size_t>(k)];
            reference::Grid placed = grid;
            bool fits = true;
            for (const std::int32_t offset : o) {
                fits = fits && reference::ReadCell(grid, anchor + offset) == 0;
                if (fits) placed[static_cast<std::size_t>(anchor + offset)] = piece;
            }
            if (fits && reference::ReferenceHoleCheck(placed, anchor))
                children.emplace_back(piece, k);
        }
    }
    return root;
}

TEST(SearchShare, HalfwayThroughTheFirstLevel) {
    // Right after the first child of the root is lifted, with k children at the root,
    // exactly 1/k of the tree lies behind; with it in place and nothing below it tried, none.
    const Analysed a = Analyse(reference::Rectangle(6, 5));
    const auto [anchor, children] = RootChildren(a.board, a.pieces);
    ASSERT_GT(children.size(), 1u);
    const auto [piece, orient] = children.front();

    SearchState inPlace;
    inPlace.Depth = 1;
    inPlace.PlacedCell[1] = anchor;
    inPlace.PlacedPiece[1] = piece;
    inPlace.PlacedOrient[1] = orient;
    inPlace.PieceUsed[static_cast<std::size_t>(piece)] = true;
    inPlace.CurCell = anchor;
    inPlace.CurPiece = 1;
    inPlace.CurOrient = 0;
    EXPECT_DOUBLE_EQ(SearchShare(a.board, a.pieces, inPlace), 0);

    SearchState lifted;
    lifted.CurCell = anchor;
    lifted.CurPiece = piece;
    lifted.CurOrient = orient;
    EXPECT_NEAR(SearchShare(a.board, a.pieces, lifted), 1.0 / static_cast<double>(children.size()),
                1e-12);
}

// A long run on two threads reports a share and a move count that never go back, not even
// where the unit in which the move limit falls is searched again from its start; the share
// is that of the units' positions, so a unit that has searched nothing adds nothing.
TEST(SearchShare, ALongRunOnTwoThreadsNeverGoesBack) {
    const Analysed a = Analyse(reference::Rectangle(8, 6));
    struct Shares : LongRunListener {
        std::vector<double> seen;
        std::vector<std::int64_t> moves;
        bool solution(std::int64_t, std::int64_t, std::string_view) override { return true; }
        void progress(std::int64_t moveCount, std::int64_t, double share) override {
            seen.push_back(share);
            moves.push_back(moveCount);
        }
    } listener;
    RunRequest request;
    request.board = a.board;
    request.pieces = a.pieces;
    request.jobs = 2;
    request.maxMoves = FastBuild ? 60'000'000 : 6'000'000;
    request.refreshInterval = 1 << 16;
    LongRun(request).run(listener);
    for (std::size_t i = 0; i < listener.seen.size(); ++i) {
        EXPECT_GE(listener.seen[i], 0);
        EXPECT_LE(listener.seen[i], 1);
        if (i > 0) {
            EXPECT_GE(listener.seen[i], listener.seen[i - 1]) << "went back at report " << i;
            EXPECT_GE(listener.moves[i], listener.moves[i - 1]) << "went back at report " << i;
        }
    }

    // One unit from the start: its own position's share. The same searched, with a second
    // unit after it that has not begun: the share where the second begins.
    Veld grid = a.board;
    Solver solver(grid, a.pieces);
    solver.setMoveLimit(100'000);
    struct Quiet : SearchHost {
        void reportSolution(Solver&) override {}
    } quiet;
    solver.Solve(quiet);
    const SearchState there = solver.state();
    ShareMark running{SearchState{}, there, false};
    EXPECT_DOUBLE_EQ(ShareDone(a.board, a.pieces, {running}),
                     SearchShare(a.board, a.pieces, there));
    ShareMark searched{SearchState{}, std::nullopt, true};
    ShareMark next{there, std::nullopt, false};
    EXPECT_DOUBLE_EQ(ShareDone(a.board, a.pieces, {searched, next}),
                     SearchShare(a.board, a.pieces, there));
    EXPECT_GT(SearchShare(a.board, a.pieces, there), 0);
}

// A run stopped and resumed goes on from the share it had: the share comes from the position
// a checkpoint keeps.
TEST(SearchShare, GoesOnAfterAResume) {
    const Analysed a = Analyse(reference::Rectangle(8, 6));
    struct StopAfterReports : LongRunListener {
        int wanted = 3;
        std::vector<double> seen;
        bool solution(std::int64_t, std::int64_t, std::string_view) override { return true; }
        void progress(std::int64_t, std::int64_t, double share) override { seen.push_back(share); }
        bool interrupted() override { return static_cast<int>(seen.size()) >= wanted; }
    } first, second;
    RunRequest request;
    request.board = a.board;
    request.pieces = a.pieces;
    request.jobs = 2;
    request.refreshInterval = 1 << 16;
    const LongRunResult stopped = LongRun(request).run(first);
    ASSERT_TRUE(stopped.interrupted);
    ASSERT_FALSE(first.seen.empty());
    const double saved = ShareDone(a.board, a.pieces, stopped.position);
    EXPECT_GE(saved, first.seen.back());
    EXPECT_LT(saved, 1);
    second.wanted = 1;
    request.jobs = 1;
    LongRun(request).run(second, &stopped.position);
    ASSERT_FALSE(second.seen.empty());
    EXPECT_GE(second.seen.front(), saved);
}

TEST(ShareText, ReadsAsAPersonPlans) {
    EXPECT_EQ(ShareText(0, 10), "0.0% done");
    EXPECT_EQ(ShareText(0.372, 150), "37.2% done, about 4 min left");
    EXPECT_EQ(ShareText(0.99999, 1), "99.9% done, about 1e-05 s left");
    EXPECT_EQ(ShareText(1, 100), "100.0% done");
    EXPECT_EQ(ShareText(1e-15, 100), "0.0% done, about 3e+09 years left");
    EXPECT_EQ(RoughDuration(3 * 3600), "3 hours");
    EXPECT_EQ(RoughDuration(3 * 86400), "3 days");
    EXPECT_EQ(RoughDuration(45), "45 s");
}

} // namespace
} // namespace tessal
