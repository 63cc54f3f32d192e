// The fast order's board over its shared tables: a board brought back by reset() searches as
// a new one does, and searches sharing one board's tables run as searches with their own.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/puzzels.h"
#include "solver/fewest/fewestboard.h"
#include "solver/fewest/fewestsearch.h"
#include "solver/fewest/fewesttables.h"
#include "tests/reference/testboards.h"

namespace tessal {
namespace {

const PieceCatalogue& Pieces() {
    static const PieceCatalogue pieces = MakeCatalogue().pieces;
    return pieces;
}

struct BoardCase {
    const char* name;
    std::vector<std::string> rows;
};

// One board that fits in one word and two that do not (one with walls inside).
const std::vector<BoardCase>& Boards() {
    static const std::vector<BoardCase> boards = {
        {"6 by 6", {"......", "......", "......", "......", "......", "......"}},
        {"10 by 6 with walls",
         {"..........", "...#......", "..........", "......#...", "..........", ".........."}},
        {"12 by 5",
         {"............", "............", "............", "............", "............"}},
    };
    return boards;
}

// Everything the search reads of a board, node by node, depth first: the square chosen (or
// how the branch ended), the placements that fit there and whether each stands. At most
// `nodes` nodes; the board is left as it was found.
void Trace(FewestBoard& board, const FewestBoard::Placement* last, int& nodes,
           std::vector<std::int64_t>& out) {
    if (nodes-- <= 0) return;
    int square = -1;
    const FewestBoard::Choice choice = board.choose(square, last);
    out.push_back(static_cast<std::int64_t>(choice));
    if (choice != FewestBoard::Choice::Branch) return;
    out.push_back(square);
    std::vector<std::uint32_t> fits(board.tables().end(square) - board.tables().begin(square) + 1);
    const int n = board.collect(square, fits.data());
    out.push_back(n);
    for (int k = 0; k < n; ++k) {
        const FewestBoard::Placement& p =
            board.tables().placementOf(fits[static_cast<std::size_t>(k)]);
        out.push_back(fits[static_cast<std::size_t>(k)]);
        board.lay(p);
        const bool stands = board.viable(&p);
        out.push_back(stands);
        if (stands) Trace(board, &p, nodes, out);
        board.lift(p);
    }
}

std::vector<std::int64_t> TraceOf(FewestBoard& board) {
    std::vector<std::int64_t> out;
    out.push_back(board.viable(nullptr));
    int nodes = 3000;
    Trace(board, nullptr, nodes, out);
    return out;
}

TEST(FewestBoardReset, GivesTheSameSearchAsANewBoard) {
    for (const BoardCase& c : Boards()) {
        for (bool oneWord : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (oneWord ? "" : ", windows"));
            const Veld empty = reference::FromRows(c.rows);
            const auto tables = std::make_shared<const FewestTables>(empty, Pieces(), oneWord);
            Veld freshGrid = empty;
            FewestBoard fresh(tables, freshGrid, true);
            const std::vector<std::int64_t> expected = TraceOf(fresh);
            ASSERT_GT(expected.size(), 100u) << "the trace shows too little";

            // Pieces laid at random, some lifted again, with their windows or without
            // (as the search leaves a placement that fails its checks), then reset().
            Veld grid = empty;
            FewestBoard used(tables, grid, true);
            std::mt19937_64 random(7);
            const FewestBoard::Placement* last = nullptr;
            for (int step = 0; step < 4; ++step) {
                int square = -1;
                if (used.choose(square, last) != FewestBoard::Choice::Branch) break;
                std::vector<std::uint32_t> fits(tables->end(square) - tables->begin(square) + 1);
                const int n = used.collect(square, fits.data());
                if (n == 0) break;
                const auto& p = tables->placementOf(
                    fits[static_cast<std::size_t>(random() % static_cast<unsigned>(n))]);
                used.lay(p);
                last = &p;
            }
            if (last) {
                // A placement's cells without its windows, as a rejected one is laid.
                int square = -1;
                if (used.choose(square, last) == FewestBoard::Choice::Branch) {
                    std::vector<std::uint32_t> fits(tables->end(square) - tables->begin(square) +
                                                    1);
                    if (used.collect(square, fits.data()) > 0)
                        used.layCells(tables->placementOf(fits[0]));
                }
            }
            ASSERT_FALSE(used.empty()) << "nothing was laid before the reset";
            used.reset();
            EXPECT_TRUE(used.empty());
            EXPECT_TRUE(grid.cells == empty.cells) << "the grid's squares are emptied too";
            EXPECT_EQ(TraceOf(used), expected);
            EXPECT_TRUE(grid.cells == empty.cells) << "the trace leaves the board as it was";
        }
    }
}

struct Record {
    std::vector<std::vector<std::int32_t>> coverings;
    std::vector<std::int64_t> moves;
    std::int64_t total = 0;
};

class Recorder : public FewestHost {
public:
    explicit Recorder(Record& run) : run_(run) {}
    void reportSolution(FewestSearch& search) override {
        std::vector<std::int32_t> covering;
        for (int index = 0; index < VeldCells; ++index)
            if (search.veld().cell(index) != Wall) covering.push_back(search.veld().cell(index));
        run_.coverings.push_back(std::move(covering));
        run_.moves.push_back(search.moveCount());
    }

private:
    Record& run_;
};

Record Search(FewestSearch& search, bool distinct) {
    Record run;
    Recorder host(run);
    search.setDistinct(distinct);
    search.Solve(host);
    run.total = search.moveCount();
    return run;
}

// Searches of one board on two threads at once over the same tables, each run twice, as
// searches with tables of their own run.
TEST(FewestTablesShared, SearchesOnTwoThreadsRunAsSeparateOnes) {
    const Veld empty = reference::Rectangle(6, 5);
    for (bool distinct : {false, true}) {
        SCOPED_TRACE(distinct ? "distinct" : "all");
        Veld alone = empty;
        FewestSearch separate(alone, Pieces());
        const Record expected = Search(separate, distinct);
        ASSERT_FALSE(expected.coverings.empty());

        const auto tables = FewestSearch::BuildTables(empty, Pieces());
        Veld first = empty, second = empty;
        FewestSearch a(first, tables), b(second, tables);
        Record runs[4];
        std::thread other([&] {
            runs[0] = Search(a, distinct);
            runs[1] = Search(a, distinct);
        });
        runs[2] = Search(b, distinct);
        runs[3] = Search(b, distinct);
        other.join();
        for (const Record& run : runs) {
            EXPECT_EQ(run.coverings, expected.coverings);
            EXPECT_EQ(run.moves, expected.moves);
            EXPECT_EQ(run.total, expected.total);
        }
    }
}

} // namespace
} // namespace tessal
