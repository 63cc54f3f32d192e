// A search stopped and continued from its position, and a search divided into units of work
// given away, must give exactly what one uninterrupted run gives: the long-run driver
// (checkpoints, several threads) is built on these two promises.

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/run/longrun.h"
#include "solver/scan/engine.h"
#include "tests/engine/harness.h"

namespace tessal::testing {
namespace {

struct Found {
    std::int64_t moves;
    std::string picture;
    bool operator==(const Found&) const = default;
};

std::string PictureOf(const Veld& veld) {
    return reference::Picture(reference::GridOf(veld), veld.VeldWidth, veld.VeldHeight);
}

class Recorder : public SearchHost {
public:
    std::vector<Found> solutions;

    void reportSolution(Solver& solver) override {
        solutions.push_back({solver.moveCount(), PictureOf(solver.veld())});
    }
};

std::vector<Found> ReferenceSolutions(const reference::Result& ref) {
    std::vector<Found> found;
    for (const auto& s : ref.solutions)
        found.push_back({s.moveCount, s.picture});
    return found;
}

struct Analysed {
    Veld board;
    PieceCatalogue pieces;
};

Analysed Analyse(const Veld& board) {
    Analysed a{board, MakeCatalogue().pieces};
    AnalyseBoard(a.board, a.pieces);
    return a;
}

// Stopped by a move limit at `stopAt`, then continued from its state, the engine reports
// the reference's coverings and ends where the reference ends.
void ExpectContinuationExact(const Analysed& a, const reference::Result& ref, std::int64_t budget,
                             std::int64_t stopAt) {
    SCOPED_TRACE("stop at " + std::to_string(stopAt));
    Veld first = a.board;
    Solver head(first, a.pieces);
    head.setMoveLimit(stopAt);
    Recorder before;
    head.Solve(before);
    if (!head.stopRequested()) return; // exhausted before the stop point: nothing to continue

    Veld second = a.board;
    ASSERT_TRUE(LayPosition(head.state(), a.pieces, second));
    EXPECT_EQ(second, first) << "the grid a stopped run leaves is its stack laid on the board";
    Solver tail(second, a.pieces);
    tail.setMoveLimit(budget);
    Recorder after;
    tail.Resume(after, head.state(), head.moveCount(), head.solutionCount());

    std::vector<Found> all = before.solutions;
    all.insert(all.end(), after.solutions.begin(), after.solutions.end());
    EXPECT_EQ(all, ReferenceSolutions(ref));
    EXPECT_EQ(tail.moveCount(), ref.MoveCount);
    EXPECT_EQ(tail.solutionCount(), ref.SolutionCount);
    EXPECT_EQ(reference::GridOf(second), ref.finalGrid);
    EXPECT_EQ(tail.exhausted(), !ref.stopped);
}

TEST(Continuation, StoppedAndResumedRunsMatchOneRun) {
    struct Case {
        const char* name;
        Veld board;
        std::int64_t budget;
    };
    BoardGenerator generator(20261215);
    std::vector<Case> cases = {
        {"6x5", Rectangle(6, 5), Budget(400'000)},
        {"10x3", Rectangle(10, 3), Budget(400'000)},
        {"7x6", Rectangle(7, 6), Budget(3'000'000)},
        {"puzzle 1", BuiltInPuzzle(1), Budget(3'000'000)},
        {"puzzle 4", BuiltInPuzzle(4), Budget(3'000'000)},
        {"walled", generator.walledRectangle(), Budget(1'000'000)},
        {"blob", generator.blob(48), Budget(1'000'000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Analysed a = Analyse(c.board);
        reference::Options options;
        options.moveLimit = c.budget;
        const reference::Result ref = reference::ReferenceSolve(a.board, a.pieces, options);
        for (std::int64_t stopAt :
             {std::int64_t{1}, std::int64_t{2}, std::int64_t{777}, c.budget / 3, c.budget - 1})
            ExpectContinuationExact(a, ref, c.budget, stopAt);
    }
}

// A search that gives work away at its refreshes (as a long run's searches do) and the units
// it gave, each dividing itself again, searched one after another in the order they take:
// what a search gives away comes right after it, what it gave last first; of one gift, what
// is left at the depth, then what is left above it. Merged in that order, with each unit's
// counts shifted by the moves of those before it, they give the whole run.
struct Unit {
    SearchState start;
    int floor = 0;
};

void ExpectDividedExact(const Analysed& a, const reference::Result& ref, int depth, int every) {
    SCOPED_TRACE("given away from depth " + std::to_string(depth) + " at every " +
                 std::to_string(every) + "th refresh");
    std::list<Unit> units = {Unit{}};
    std::vector<Found> merged;
    std::int64_t before = 0; // moves of the units already searched
    int given = 0;
    // One search for all units, as a thread of a long run has: its tables are built once, and
    // nothing of one unit may leak into the next.
    Veld grid = a.board;
    Solver search(grid, a.pieces);
    search.setRefreshInterval(7);
    for (auto unit = units.begin(); unit != units.end(); ++unit) {
        class Divider : public Recorder {
        public:
            std::list<Unit>* units = nullptr;
            std::list<Unit>::iterator at;
            int depth = 0, every = 0, refreshes = 0, *given = nullptr;
            void refresh(Solver& solver) override {
                if (++refreshes % every != 0) return;
                const auto work = solver.giveAwayRest(depth);
                if (!work) return;
                ++*given;
                const auto after = std::next(at);
                const auto rest = units->insert(after, Unit{work->rest, work->rest.Depth});
                if (work->above)
                    units->insert(std::next(rest), Unit{*work->above, work->aboveFloor});
            }
        } host;
        host.units = &units;
        host.at = unit;
        host.depth = depth;
        host.every = every;
        host.given = &given;
        grid = a.board;
        ASSERT_TRUE(LayPosition(unit->start, a.pieces, grid));
        search.setFloorDepth(unit->floor);
        search.Resume(host, unit->start, 0, 0);
        EXPECT_TRUE(search.exhausted());
        EXPECT_GE(search.state().Depth, unit->floor) << "a unit's search never lifts its floor";
        for (const Found& f : host.solutions)
            merged.push_back({before + f.moves, f.picture});
        before += search.moveCount();
    }
    // A board searched in a few moves (6 by 1) has no refresh to give anything away at.
    if (ref.MoveCount > 100) {
        EXPECT_GT(given, 0) << "nothing was given away: the test shows nothing";
    }
    EXPECT_EQ(merged, ReferenceSolutions(ref));
    EXPECT_EQ(before, ref.MoveCount);
}

TEST(Continuation, WorkGivenAwayMergedInOrderMatchesOneRun) {
    BoardGenerator generator(7);
    const std::vector<Veld> boards = {Rectangle(6, 5),
                                      Rectangle(10, 3),
                                      Rectangle(6, 1),
                                      Rectangle(4, 6),
                                      FromRows({"........", "........", "...##...", "........"}),
                                      generator.pieceUnion(8, 6, 6)};
    for (const Veld& board : boards) {
        const Analysed a = Analyse(board);
        const reference::Result ref = reference::ReferenceSolve(a.board, a.pieces);
        ASSERT_FALSE(ref.stopped);
        // Slow builds divide less often: thousands of units each take their set-up there.
        const std::vector<int> depths =
            BudgetDivisor > 1 ? std::vector<int>{2, 5} : std::vector<int>{1, 2, 3, 5};
        const std::vector<int> everies =
            BudgetDivisor > 1 ? std::vector<int>{4} : std::vector<int>{1, 4};
        for (const int depth : depths)
            for (const int every : everies)
                ExpectDividedExact(a, ref, depth, every);
    }
}

} // namespace
} // namespace tessal::testing
