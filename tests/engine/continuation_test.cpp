// A search stopped and continued from its position, and a search cut into a prefix and
// subtrees, must give exactly what one uninterrupted run gives: the long-run driver
// (checkpoints, several threads) is built on these two promises.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/engine.h"
#include "solver/longrun.h"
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
    std::vector<SearchState> roots;
    std::vector<std::int64_t> rootMoves;
    std::vector<Found> ownSolutions; // with the move count they came at, for the merge

    void reportSolution(Solver& solver) override {
        solutions.push_back({solver.moveCount(), PictureOf(solver.veld())});
    }
    void subtreeReached(Solver& solver) override {
        roots.push_back(solver.state());
        rootMoves.push_back(solver.moveCount());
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

// The prefix hands on every placement that reaches the cut; searching each root's subtree
// down to its floor and merging in order gives the whole run.
void ExpectSplitExact(const Analysed& a, const reference::Result& ref, int depth) {
    SCOPED_TRACE("split depth " + std::to_string(depth));

    Veld prefixGrid = a.board;
    Solver prefix(prefixGrid, a.pieces);
    prefix.setSplit(depth, depth);
    Recorder top;
    // Roots come with the prefix's count at them; the prefix's own coverings are merged by
    // that count too.
    struct Event {
        std::int64_t prefixMoves;
        bool isRoot;
        std::size_t index;
    };
    std::vector<Event> events;
    class PrefixHost : public Recorder {
    public:
        std::vector<Event>* events = nullptr;
        void reportSolution(Solver& solver) override {
            Recorder::reportSolution(solver);
            events->push_back({solver.moveCount(), false, solutions.size() - 1});
        }
        void subtreeReached(Solver& solver) override {
            Recorder::subtreeReached(solver);
            EXPECT_EQ(solver.state().Depth, solver.splitCut());
            events->push_back({solver.moveCount(), true, roots.size() - 1});
        }
    } host;
    host.events = &events;
    prefix.Solve(host);
    EXPECT_TRUE(prefix.exhausted());

    std::vector<Found> merged;
    std::int64_t subtreeMoves = 0;
    // One search for every subtree, as a thread of a long run has: its tables are built once,
    // and nothing of one subtree may leak into the next.
    Veld grid = a.board;
    Solver subtree(grid, a.pieces);
    for (const Event& e : events) {
        if (!e.isRoot) {
            merged.push_back({e.prefixMoves + subtreeMoves, host.solutions[e.index].picture});
            continue;
        }
        const SearchState& root = host.roots[e.index];
        grid = a.board;
        ASSERT_TRUE(LayPosition(root, a.pieces, grid));
        subtree.setFloorDepth(root.Depth);
        Recorder inside;
        subtree.Resume(inside, root, 0, 0);
        EXPECT_TRUE(subtree.exhausted());
        EXPECT_EQ(subtree.state().Depth, root.Depth) << "a subtree search never lifts its root";
        for (const Found& f : inside.solutions)
            merged.push_back({e.prefixMoves + subtreeMoves + f.moves, f.picture});
        subtreeMoves += subtree.moveCount();
    }
    EXPECT_EQ(merged, ReferenceSolutions(ref));
    EXPECT_EQ(prefix.moveCount() + subtreeMoves, ref.MoveCount);
}

TEST(Continuation, SubtreesMergedInOrderMatchOneRun) {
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
        for (int depth : {1, 2, 3, 5})
            ExpectSplitExact(a, ref, depth);
    }
}

// Continued from deep in the tree with splitting on, the prefix first hands on the
// placements just below where it stands, then shallower ones, down to the cut.
TEST(Continuation, DeepPositionSplitsFromWhereItStands) {
    const Analysed a = Analyse(Rectangle(6, 5));
    Veld grid = a.board;
    Solver head(grid, a.pieces);
    head.setMoveLimit(5000);
    Recorder ignored;
    head.Solve(ignored);
    const SearchState deep = head.state();
    ASSERT_GE(deep.Depth, 3);

    Veld prefixGrid = a.board;
    ASSERT_TRUE(LayPosition(deep, a.pieces, prefixGrid));
    Solver prefix(prefixGrid, a.pieces);
    prefix.setSplit(2, deep.Depth + 1);
    Recorder host;
    prefix.Resume(host, deep, head.moveCount(), head.solutionCount());
    ASSERT_FALSE(host.roots.empty());
    EXPECT_EQ(host.roots.front().Depth, deep.Depth + 1);
    int previous = deep.Depth + 1;
    for (const SearchState& root : host.roots) {
        EXPECT_LE(root.Depth, previous) << "the cut only ever moves up";
        EXPECT_GE(root.Depth, 2);
        previous = root.Depth;
    }
    EXPECT_EQ(host.roots.back().Depth, 2);
    EXPECT_EQ(prefix.splitCut(), 2);
}

} // namespace
} // namespace tessal::testing
