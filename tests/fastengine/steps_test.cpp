// The engine against the reference where its representation could go wrong: a stop or a
// refresh after each kind of step (a placement the hole check rejects, one that stays with
// nothing fitting after it, one the search goes on from), the next anchor far beyond the
// last one, boards at the edges of the grid, odd catalogues, and a solver used for several
// runs.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "model/puzzels.h"
#include "solver/scan/searchvariant.h"
#include "tests/fastengine/support.h"

namespace tessal::fastengine {
namespace {

struct Board {
    std::string name;
    Veld veld;
};

// Squares along the right edge and the bottom of the largest grid: neighbourhoods there reach
// past column 28 into the separators and past index 999 into what reads -1.
Veld RightAndBottomEdges() {
    std::vector<std::string> rows(MaxVeldHeight, std::string(MaxVeldWidth, '#'));
    for (int r = 0; r < MaxVeldHeight; ++r)
        for (int c = 0; c < MaxVeldWidth; ++c)
            if (c >= MaxVeldWidth - 6 || r >= MaxVeldHeight - 3)
                rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '.';
    return FromRows(rows);
}

// Rooms far apart, each the shape of one piece: once one is full, the next empty square
// lies more than 60 cells on, beyond what the engine sees from the last anchor.
Veld RoomsFarApart() {
    std::vector<std::string> rows(18, std::string(MaxVeldWidth, '#'));
    rows[0].replace(0, 6, "......"); // a row of six
    rows[4].replace(10, 3, "...");   // two rows of three
    rows[5].replace(10, 3, "...");
    rows[9].replace(20, 4, "...."); // four and two
    rows[10].replace(20, 2, "..");
    for (int r = 14; r <= 17; ++r)
        rows[static_cast<std::size_t>(r)][28] = '.'; // four down, then left
    rows[17].replace(26, 2, "..");
    return FromRows(rows);
}

// A board with walls and holes drawn from a fixed seed.
Veld RandomBoard(std::mt19937_64& random) {
    const int width = 4 + static_cast<int>(random() % 26);
    const int height = 2 + static_cast<int>(random() % 31);
    const int wallPercent = static_cast<int>(random() % 35);
    std::vector<std::string> rows(static_cast<std::size_t>(height),
                                  std::string(static_cast<std::size_t>(width), '.'));
    for (std::string& row : rows)
        for (char& square : row)
            if (static_cast<int>(random() % 100) < wallPercent) square = '#';
    return FromRows(rows);
}

std::vector<Board> RiskyBoards() {
    return {{"puzzle 1", BuiltInPuzzle(1)},
            {"puzzle 4", BuiltInPuzzle(4)},
            {"right and bottom edges", RightAndBottomEdges()},
            {"rooms far apart", RoomsFarApart()},
            {"6x6", Rectangle(6, 6)}};
}

// Every case runs with both compiled variants of the search loop; the processor may have
// taken the wider one in every other test.
class BothVariants : public ::testing::TestWithParam<SearchVariant> {
protected:
    void SetUp() override {
        if (GetParam() == SearchVariant::Baseline) {
            ASSERT_FALSE(TakesWideSearchVariant(GetParam()));
        }
    }
};

// The settings for the engine in the variant under test.
RunSettings In(SearchVariant variant, RunSettings settings) {
    settings.variant = variant;
    return settings;
}

// What kind of step a placement was: rejected by the hole check, or staying; a piece that
// stays is followed either by a placement further on (something fitted at the next anchor)
// or, after backtracking, by one at or before its own anchor.
enum class Kind { Rejected, StaysAndGoesOn, StaysAndIsLifted };

struct Placement {
    std::int32_t anchor;
    bool stays;
};

// The placement that brought the reference run to its move limit, read from where it
// stopped: a placement that stays is the top of the stack and leaves no orientation tried
// at the next anchor; one the hole check rejected is the orientation last tried.
Placement LastPlacement(const reference::Result& stopped) {
    if (stopped.CurOrient == 0)
        return {stopped.PlacedCell[static_cast<std::size_t>(stopped.Depth)], true};
    return {stopped.CurCell, false};
}

Kind KindOf(const Placement& placement, const Placement& next) {
    if (!placement.stays) return Kind::Rejected;
    return next.anchor > placement.anchor ? Kind::StaysAndGoesOn : Kind::StaysAndIsLifted;
}

// Stops both searches at every move limit from `first` to `last` (a refresh every
// `interval` moves as well) and compares them; counts the kinds of the placements stopped at.
void StopAtEveryMove(const Veld& analysed, const PieceCatalogue& pieces, std::int64_t first,
                     std::int64_t last, std::int64_t interval, SearchVariant variant,
                     int (&seen)[3]) {
    reference::Result ref = RunReference(analysed, pieces, {interval, first});
    for (std::int64_t limit = first; limit <= last; ++limit) {
        ASSERT_TRUE(
            SameRun(ref, RunEngine(analysed, pieces, In(variant, {interval, limit})), analysed))
            << "stopped by the move limit " << limit;
        reference::Result nextRef = RunReference(analysed, pieces, {interval, limit + 1});
        if (ref.stopped && nextRef.stopped)
            ++seen[static_cast<int>(KindOf(LastPlacement(ref), LastPlacement(nextRef)))];
        ref = std::move(nextRef);
    }
}

TEST_P(BothVariants, StopAfterEveryOneOfTheFirstPlacementsLeavesWhatTheReferenceLeaves) {
    // Runs of at most 120 moves cost next to nothing even instrumented; every kind of step
    // has to come up among them.
    const std::int64_t placements = 120;
    for (const Board& board : RiskyBoards()) {
        SCOPED_TRACE(board.name);
        PieceCatalogue pieces = MakeCatalogue().pieces;
        const Veld analysed = Analysed(board.veld, pieces);
        int seen[3] = {0, 0, 0};
        // A refresh at every move as well: the grid and the position at each one count.
        StopAtEveryMove(analysed, pieces, 1, placements, 1, GetParam(), seen);
        if (::testing::Test::HasFatalFailure()) return;
        if (board.name == "puzzle 1" || board.name == "6x6") {
            // Guards the case against showing nothing: all three kinds came up.
            EXPECT_GT(seen[0], 0) << "no rejected placement";
            EXPECT_GT(seen[1], 0) << "no placement the search went on from";
            EXPECT_GT(seen[2], 0) << "no placement lifted at once";
        }
    }
}

TEST_P(BothVariants, StopLateInALongRunAtEveryKindOfStep) {
    PieceCatalogue pieces = MakeCatalogue().pieces;
    const Veld analysed = Analysed(BuiltInPuzzle(3), pieces);
    const std::int64_t first = Budget(200'000);
    int seen[3] = {0, 0, 0};
    StopAtEveryMove(analysed, pieces, first, first + 24, 7919, GetParam(), seen);
    EXPECT_GT(seen[0] * seen[1] * seen[2], 0)
        << "not every kind of step came up: " << seen[0] << " " << seen[1] << " " << seen[2];
}

TEST_P(BothVariants, RefreshShowsEveryPlacementOnBoardsAtTheEdges) {
    for (const Board& board : RiskyBoards()) {
        SCOPED_TRACE(board.name);
        EXPECT_TRUE(EngineMatchesReference(board.veld, In(GetParam(), {37, Budget(30'000)})));
    }
}

// The reference's run refreshed at every move, keeping the refreshes at the moves `wanted`
// holds: what the engine must show at refreshes that come there.
reference::Result RefreshedAt(const Veld& analysed, const PieceCatalogue& pieces,
                              std::int64_t budget, const std::set<std::int64_t>& wanted) {
    reference::Result ref = RunReference(analysed, pieces, {1, budget});
    std::erase_if(ref.refreshes, [&](const reference::RefreshEvent& refresh) {
        return !wanted.contains(refresh.moveCount);
    });
    return ref;
}

TEST_P(BothVariants, RefreshShowsWhatADueOneShowsWhenAskedFor) {
    const std::int64_t interval = 997, budget = Budget(20'000);
    for (const Board& board :
         {Board{"puzzle 1", BuiltInPuzzle(1)}, Board{"6x6", Rectangle(6, 6)}}) {
        SCOPED_TRACE(board.name);
        PieceCatalogue pieces = MakeCatalogue().pieces;
        const Veld analysed = Analysed(board.veld, pieces);

        // Asked for at every refresh and every covering: a refresh at every placement from
        // the first due one or the one after the first covering on.
        RunSettings asking = In(GetParam(), {interval, budget});
        asking.askForRefreshes = true;
        const reference::Result plain = RunReference(analysed, pieces, {interval, budget});
        std::int64_t first = interval;
        if (!plain.solutions.empty()) first = std::min(first, plain.solutions[0].moveCount + 1);
        std::set<std::int64_t> fromFirst;
        for (std::int64_t move = first; move <= budget; ++move)
            fromFirst.insert(move);
        EXPECT_TRUE(SameRun(RefreshedAt(analysed, pieces, budget, fromFirst),
                            RunEngine(analysed, pieces, asking), analysed));

        // Asked for by another thread all along: refreshes at moves no interval gives, each
        // one showing the placement just made, and nothing else changed.
        Veld veld = analysed;
        Solver solver(veld, pieces, GetParam());
        solver.setRefreshInterval(interval);
        solver.setMoveLimit(budget);
        std::atomic<bool> done{false};
        std::thread asker([&] {
            while (!done.load()) {
                solver.requestRefresh();
                std::this_thread::yield();
            }
        });
        const EngineRun run = Record(solver, veld);
        done = true;
        asker.join();
        std::set<std::int64_t> seen;
        for (const RefreshSeen& refresh : run.refreshes)
            seen.insert(refresh.moveCount);
        EXPECT_TRUE(SameRun(RefreshedAt(analysed, pieces, budget, seen), run, analysed));
    }
}

TEST_P(BothVariants, RefreshIntervalsTheReferenceDoesNotTake) {
    // A negative interval refreshes at the multiples of its magnitude, as the remainder
    // test does; 0 would divide by zero and refreshes never.
    PieceCatalogue pieces = MakeCatalogue().pieces;
    const Veld analysed = Analysed(BuiltInPuzzle(2), pieces);
    const std::int64_t budget = Budget(50'000);
    EXPECT_TRUE(SameRun(RunReference(analysed, pieces, {997, budget}),
                        RunEngine(analysed, pieces, In(GetParam(), {-997, budget})), analysed));
    const EngineRun never = RunEngine(analysed, pieces, In(GetParam(), {0, budget}));
    EXPECT_TRUE(never.refreshes.empty());
    EXPECT_TRUE(SameRun(RunReference(analysed, pieces, {budget + 1, budget}), never, analysed));
}

TEST_P(BothVariants, FarAheadRoomsFarApartAreSearchedToTheEnd) {
    // Every covering of the rooms, each found across the gaps, and the grid empty again.
    PieceCatalogue pieces = MakeCatalogue().pieces;
    const Veld analysed = Analysed(RoomsFarApart(), pieces);
    const reference::Result ref = RunReference(analysed, pieces, {1000, 0});
    EXPECT_FALSE(ref.stopped);
    EXPECT_GT(ref.SolutionCount, 0)
        << "the rooms can be covered; the case shows nothing without coverings";
    EXPECT_TRUE(SameRun(ref, RunEngine(analysed, pieces, In(GetParam(), {1000, 0})), analysed));
}

TEST_P(BothVariants, RandomBoardsFromAFixedSeedWithWallsAndHoles) {
    std::mt19937_64 random(1234567);
    const int boards = static_cast<int>(Budget(60));
    for (int i = 0; i < boards; ++i) {
        const Veld board = RandomBoard(random);
        SCOPED_TRACE("board " + std::to_string(i));
        ASSERT_TRUE(EngineMatchesReference(board, In(GetParam(), {101, Budget(40'000)})));
    }
}

// A catalogue the program never builds is searched exactly where the search's tables hold
// it (counts of 0 or less); one they cannot hold, a piece with a cell out of the
// neighbourhood's reach or more orientations than the engine's sets hold, is refused.
TEST_P(BothVariants, CataloguesOddOnesAreSearchedExactlyOrRefused) {
    struct Case {
        std::string what;
        void (*change)(PieceCatalogue&);
        bool held = true; // false: beyond what the search's tables hold, refused
    };
    const Case cases[] = {
        {"as the program builds it", [](PieceCatalogue&) {}},
        {"some counts 0 or negative",
         [](PieceCatalogue& p) {
             p.OrientationCount[1] = 0;
             p.OrientationCount[35] = -3;
             p.OrientationCount[FlexiblePiece] = 0;
         }},
        {"a cell out of reach",
         [](PieceCatalogue& p) { p.PieceOffsets[2][1] = {0, 1, 2, 3, 4, 6}; }, false},
        {"eight orientations for every piece",
         [](PieceCatalogue& p) {
             for (std::size_t piece = 1; piece <= PieceCount; ++piece) {
                 for (int k = p.OrientationCount[piece] + 1; k <= MaxOrientations; ++k)
                     p.PieceOffsets[piece][static_cast<std::size_t>(k)] = p.PieceOffsets[piece][1];
                 p.OrientationCount[piece] = MaxOrientations;
             }
         },
         false},
    };
    const Veld boards[] = {Rectangle(6, 5), FromRows({"..#....", ".......", "....#..", "......."})};
    for (const Case& c : cases) {
        for (const Veld& board : boards) {
            SCOPED_TRACE(c.what);
            PieceCatalogue pieces = MakeCatalogue().pieces;
            const Veld analysed = Analysed(board, pieces);
            c.change(pieces);
            const RunSettings settings = In(GetParam(), {211, Budget(200'000)});
            if (c.held)
                EXPECT_TRUE(SameRun(RunReference(analysed, pieces, settings),
                                    RunEngine(analysed, pieces, settings), analysed));
            else
                EXPECT_THROW(RunEngine(analysed, pieces, settings), std::invalid_argument);
        }
    }
}

TEST_P(BothVariants, SolverServesOneRunAfterAnother) {
    // One solver, its grid and catalogue changed between runs as the program changes them
    // (the catalogue handed over with setPieces): each run must match a fresh reference run,
    // piece 23's orientations included.
    Catalogue catalogue = MakeCatalogue();
    Veld veld;
    Solver solver(veld, catalogue.pieces, GetParam());
    solver.setRefreshInterval(211);
    const Veld boards[] = {BuiltInPuzzle(5), Rectangle(6, 6), BuiltInPuzzle(2),
                           RightAndBottomEdges()};
    for (const Veld& board : boards) {
        veld = Analysed(board, catalogue.pieces);
        solver.setPieces(catalogue.pieces);
        const Veld start = veld;
        const std::int64_t budget = Budget(20'000);
        solver.setMoveLimit(budget);

        const EngineRun record = Record(solver, veld);
        EXPECT_TRUE(SameRun(RunReference(start, catalogue.pieces, {211, budget}), record, start));
    }
}

// A catalogue the search's tables cannot hold (a cell out of the anchor's reach) is
// refused before the first placement, with the run ended as after any other failure.
TEST(Catalogue, OneTheTablesCannotHoldIsRefusedBeforeAnyPlacement) {
    Catalogue catalogue = MakeCatalogue();
    Veld veld = Analysed(Rectangle(6, 5), catalogue.pieces);
    catalogue.pieces.PieceOffsets[1][1] = {0, 1, 2, 3, 4, 6};
    const Veld start = veld;
    struct EndsOnce : SearchHost {
        int begins = 0;
        int ends = 0;
        void runBegins(Solver&) override { ++begins; }
        void reportSolution(Solver&) override { ADD_FAILURE() << "no covering can be reported"; }
        void runEnds(Solver&, bool) override { ++ends; }
    } host;
    Solver solver(veld, catalogue.pieces);
    EXPECT_THROW(solver.Solve(host), std::invalid_argument);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(solver.moveCount(), 0);
    EXPECT_TRUE(veld.cells == start.cells) << "the grid is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Search, BothVariants,
                         ::testing::Values(SearchVariant::Widest, SearchVariant::Baseline),
                         [](const ::testing::TestParamInfo<SearchVariant>& info) {
                             return info.param == SearchVariant::Widest ? "Widest" : "Baseline";
                         });

} // namespace
} // namespace tessal::fastengine
