// The fewest-choices order: every covering exactly once and each class of images once, against
// the plain enumeration in bruteforce.cpp; every covering valid; runs stopped and continued.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/puzzels.h"
#include "solver/fewest/boardsymmetry.h"
#include "solver/fewest/fewestsearch.h"
#include "tests/fewest/bruteforce.h"
#include "tests/reference/testboards.h"

namespace tessal {
namespace {

using brute::Covering;

struct Found {
    Covering covering;
    std::int64_t moves = 0;
    std::int64_t number = 0;
};

// Records every covering reported; can stop the run at a given covering.
class RecordingHost : public FewestHost {
public:
    explicit RecordingHost(brute::Board board, bool checkWalls = false)
        : board_(std::move(board)), checkWalls_(checkWalls) {}
    void reportSolution(FewestSearch& search) override {
        Found f;
        for (auto [r, c] : board_.squares)
            f.covering.push_back(search.veld().cellAt(r, c));
        f.moves = search.moveCount();
        f.number = search.solutionCount();
        found.push_back(f);
        // Walls and the rest of the grid are untouched (looked at for the first coverings, which
        // is where a slip would show, so that a board rich in coverings stays cheap).
        for (int index = 0; checkWalls_ && found.size() <= 50 && index < VeldCells; ++index) {
            const int r = RowOf(index), c = ColumnOf(index);
            const bool square = c >= 0 && board_.isSquare(r, c);
            if (!square) {
                EXPECT_EQ(search.veld().cell(index), Wall) << "index " << index;
            }
        }
        if (refuseAt > 0 && static_cast<int>(found.size()) == refuseAt) {
            found.pop_back();
            search.refuseSolution();
            return;
        }
        if (stopAt > 0 && static_cast<int>(found.size()) == stopAt) search.requestStop();
    }
    void refresh(FewestSearch& search) override { refreshes.push_back(search.moveCount()); }
    std::vector<Found> found;
    std::vector<std::int64_t> refreshes;
    int stopAt = 0;
    int refuseAt = 0; // the covering of this number is not kept

private:
    brute::Board board_;
    bool checkWalls_;
};

const PieceCatalogue& Pieces() {
    static const PieceCatalogue pieces = MakeCatalogue().pieces;
    return pieces;
}

const std::vector<std::vector<brute::Shape>>& Shapes() {
    static const auto shapes = brute::AllShapes(Pieces());
    return shapes;
}

// Each piece at most once, each piece's squares one of its shapes, every square covered.
void ExpectValid(const brute::Board& board, const Covering& covering) {
    std::map<int, brute::Shape> cells;
    ASSERT_EQ(covering.size(), board.squares.size());
    for (std::size_t i = 0; i < covering.size(); ++i) {
        ASSERT_GE(covering[i], 1) << "square " << i << " not covered";
        ASSERT_LE(covering[i], PieceCount);
        cells[covering[i]].push_back(board.squares[i]);
    }
    for (auto& [piece, shape] : cells) {
        const auto& shapes = Shapes()[static_cast<std::size_t>(piece)];
        EXPECT_NE(std::find(shapes.begin(), shapes.end(), brute::Normalise(shape)), shapes.end())
            << "piece " << piece << " is not in one of its shapes";
    }
}

std::vector<Found> RunAll(const Veld& board, bool distinct, const FewestSettings& settings = {}) {
    Veld veld = board;
    brute::Board b(board);
    FewestSearch search(veld, Pieces(), settings);
    search.setDistinct(distinct);
    RecordingHost host(b, true);
    search.Solve(host);
    EXPECT_TRUE(search.exhausted());
    EXPECT_EQ(search.solutionCount(), static_cast<std::int32_t>(host.found.size()));
    return host.found;
}

TEST(FewestShapes, TheTurnsOfTheFirstOrientationAreTheCataloguesOrientations) {
    int total = 0;
    for (int p = 1; p <= PieceCount; ++p) {
        const int expected =
            p == FlexiblePiece ? 8 : Pieces().OrientationCount[static_cast<std::size_t>(p)];
        EXPECT_EQ(static_cast<int>(Shapes()[static_cast<std::size_t>(p)].size()), expected)
            << "piece " << p;
        total += static_cast<int>(Shapes()[static_cast<std::size_t>(p)].size());
    }
    EXPECT_EQ(total, 216);
}

// The plain enumeration of a board, done once per board for all tests.
const std::vector<Covering>& Expected(const Veld& board) {
    static std::map<std::string, std::vector<Covering>> done;
    const std::string key = std::to_string(board.VeldWidth) + "x" +
                            std::to_string(board.VeldHeight) + ":" +
                            std::string(reinterpret_cast<const char*>(board.cells.data()),
                                        VeldCells * sizeof(std::int32_t));
    auto it = done.find(key);
    if (it == done.end())
        it = done.emplace(key, brute::AllCoverings(brute::Board(board), Shapes())).first;
    return it->second;
}

struct BoardCase {
    const char* name;
    std::vector<std::string> rows;
    int symmetries; // the order of the board's group, counted by hand
};

const std::vector<BoardCase>& Boards() {
    static const std::vector<BoardCase> cases = {
        {"row of six", {"......"}, 2},
        {"column of six", {".", ".", ".", ".", ".", "."}, 2},
        {"6 by 2", {"......", "......"}, 4},
        {"4 by 3", {"....", "....", "...."}, 4},
        {"3 by 4", {"...", "...", "...", "..."}, 4},
        {"6 by 3", {"......", "......", "......"}, 4},
        {"4 by 6", {"....", "....", "....", "....", "....", "...."}, 4},
#ifndef TESSAL_SLOW_BUILD // its plain enumeration takes about a minute in an instrumented build
        {"6 by 5", {"......", "......", "......", "......", "......"}, 4},
#endif
        {"L of 18", {"...", "...", "......", "......"}, 1},
        {"no symmetry", {".....", "......", "."}, 1},
        {"half turn only", {"....", " ....", "  ...."}, 2},
        {"top-bottom mirror only", {".....", "..", "....."}, 2},
        {"left-right mirror only", {"......", " .... ", "  ..  "}, 2},
        {"one diagonal", {".....", "...", "..", ".", "."}, 2},
        {"both diagonals", {"...   ", "....  ", ".....", " .....", "  ....", "   ..."}, 4},
        {"quarter turns", {" ..   ", " .....", " .....", "..... ", "..... ", "   .. "}, 4},
        {"all eight, ring", {".....", ".....", ".. ..", ".....", "....."}, 8},
        {"bracket", {"......", ".", ".", ".", ".", ".", ".", "......"}, 2},
        // Pieces that lie across the middle, on squares and their mirror images at once.
        {"12 by 2", {"............", "............"}, 4},
        {"rows of 12, 6 and 6", {"............", "   ......", "   ......"}, 2},
    };
    return cases;
}

class FewestBoards : public ::testing::TestWithParam<BoardCase> {};

TEST_P(FewestBoards, EveryCoveringOnceAndEveryClassOnce) {
    const BoardCase& c = GetParam();
    const Veld board = reference::FromRows(c.rows);
    const brute::Board b(board);
    const auto& expected = Expected(board);
    const auto symmetries = brute::Symmetries(b);
    ASSERT_EQ(static_cast<int>(symmetries.size()), c.symmetries)
        << "the board's group as counted by hand";
    EXPECT_EQ(BoardSymmetry(board).order(), c.symmetries);

    const std::vector<Found> all = RunAll(board, false);
    std::set<Covering> seen;
    for (const Found& f : all) {
        ExpectValid(b, f.covering);
        EXPECT_TRUE(seen.insert(f.covering).second) << "a covering reported twice";
    }
    EXPECT_EQ(seen, std::set<Covering>(expected.begin(), expected.end()));
    EXPECT_EQ(all.size(), expected.size());

    std::set<Covering> classes;
    for (const Covering& covering : expected)
        classes.insert(brute::Canonical(covering, symmetries));
    const std::vector<Found> distinct = RunAll(board, true);
    std::set<Covering> representatives;
    for (const Found& f : distinct) {
        ExpectValid(b, f.covering);
        // The representative is the smallest image of its class.
        EXPECT_EQ(f.covering, brute::Canonical(f.covering, symmetries));
        EXPECT_TRUE(representatives.insert(f.covering).second) << "a class reported twice";
    }
    EXPECT_EQ(representatives, classes);
    // The coverings come in the order of the search, whose moves only grow.
    for (std::size_t i = 1; i < distinct.size(); ++i)
        EXPECT_LT(distinct[i - 1].moves, distinct[i].moves + 1);
}

INSTANTIATE_TEST_SUITE_P(Small, FewestBoards, ::testing::ValuesIn(Boards()), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Where the processor counts eight placements at a time, the loops every processor runs give
// the same run: the same coverings in the same order after the same moves.
TEST(FewestBoards, ThePlainLoopsRunAsTheWideOnes) {
    for (const char* name : {"4 by 6", "all eight, ring", "quarter turns", "bracket"}) {
        const auto c = std::find_if(Boards().begin(), Boards().end(), [&](const BoardCase& b) {
            return std::string(b.name) == name;
        });
        ASSERT_NE(c, Boards().end()) << name;
        const Veld board = reference::FromRows(c->rows);
        for (bool distinct : {false, true}) {
            SCOPED_TRACE(std::string(name) + (distinct ? ", distinct" : ""));
            const std::vector<Found> wide = RunAll(board, distinct);
            FewestSettings plainLoops;
            plainLoops.wideLoops = false;
            const std::vector<Found> plain = RunAll(board, distinct, plainLoops);
            ASSERT_EQ(plain.size(), wide.size());
            for (std::size_t i = 0; i < wide.size(); ++i) {
                EXPECT_EQ(plain[i].covering, wide[i].covering);
                EXPECT_EQ(plain[i].moves, wide[i].moves);
            }
        }
    }
}

// Boards that fit in one word are searched there; the windows every larger board takes give
// the same run on them, with the wide loops and with the plain ones.
TEST(FewestBoards, TheWindowsRunAsOneWord) {
    for (const BoardCase& c : Boards()) {
        const Veld board = reference::FromRows(c.rows);
        for (bool distinct : {false, true}) {
            const std::vector<Found> word = RunAll(board, distinct);
            for (bool wide : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (distinct ? ", distinct" : "") +
                             (wide ? "" : ", plain loops"));
                FewestSettings windowed;
                windowed.oneWord = false;
                windowed.wideLoops = wide;
                const std::vector<Found> windows = RunAll(board, distinct, windowed);
                ASSERT_EQ(windows.size(), word.size());
                for (std::size_t i = 0; i < word.size(); ++i) {
                    EXPECT_EQ(windows[i].covering, word[i].covering);
                    EXPECT_EQ(windows[i].moves, word[i].moves);
                }
            }
        }
    }
}

TEST(FewestBoards, SomeBoardsHaveCoveringsThatAreTheirOwnImages) {
    // Without them a class count would be the covering count divided by the group's order.
    int selfSymmetric = 0;
    for (const BoardCase& c : Boards()) {
        const Veld board = reference::FromRows(c.rows);
        if (board.playableCount() > 24) continue; // the small ones suffice, and cost little
        const auto symmetries = brute::Symmetries(brute::Board(board));
        for (const Covering& covering : Expected(board)) {
            int fixed = 0;
            for (const auto& to : symmetries) {
                Covering image(covering.size());
                for (std::size_t i = 0; i < covering.size(); ++i)
                    image[static_cast<std::size_t>(to[i])] = covering[i];
                fixed += image == covering;
            }
            selfSymmetric += fixed > 1;
        }
    }
    EXPECT_GT(selfSymmetric, 0);
}

// The cut-off of --distinct on a row of six, whose one symmetry is the left-right mirror:
// square 0 is compared with square 5 first. An empty square will take a free piece that fits
// there, never the piece on the other square.
TEST(FewestDistinctCut, AnEmptySquareCountsWithThePiecesThatCanStillLieThere) {
    class Query : public BoardSymmetry::FitQuery {
    public:
        explicit Query(bool answer) : answer_(answer) {}
        bool fits(std::int32_t cell, std::uint64_t pieces) const override {
            asked.emplace_back(cell, pieces);
            return answer_;
        }
        mutable std::vector<std::pair<std::int32_t, std::uint64_t>> asked;

    private:
        bool answer_;
    };
    auto bits = [](int from, int to) { // pieces from..to
        std::uint64_t b = 0;
        for (int p = from; p <= to; ++p)
            b |= std::uint64_t{1} << p;
        return b;
    };
    const Veld row = reference::FromRows({"......"});
    const BoardSymmetry symmetry(row);
    ASSERT_EQ(symmetry.order(), 2);
    const int first = CellIndex(0, 0), last = CellIndex(0, 5);
    struct Case {
        const char* name;
        int firstPiece, lastPiece; // 0: empty
        std::uint64_t free;
        bool fits; // the query's answer
        bool mayLead;
        std::int32_t askedCell; // -1: none asked
        std::uint64_t askedPieces;
    };
    const Case cases[] = {
        {"larger pieces fit at the mirror square", 5, 0, bits(1, 4) | bits(6, 9), true, true, last,
         bits(6, 9)},
        {"no larger piece fits there", 5, 0, bits(1, 4) | bits(6, 9), false, false, last,
         bits(6, 9)},
        {"no larger piece is free", 5, 0, bits(1, 4), true, false, -1, 0},
        {"smaller pieces fit at the first square", 0, 5, bits(1, 4) | bits(6, 9), true, true, first,
         bits(1, 4)},
        {"no smaller piece fits there", 0, 5, bits(1, 4) | bits(6, 9), false, false, first,
         bits(1, 4)},
        {"no smaller piece is free", 0, 5, bits(6, 9), true, false, -1, 0},
        {"both empty: the same piece may cover both", 0, 0, bits(1, 9), false, true, -1, 0},
        {"decided by the pieces", 3, 4, bits(5, 9), false, true, -1, 0},
        {"decided against", 4, 3, bits(5, 9), true, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Veld v = row;
        v.setCell(first, c.firstPiece);
        v.setCell(last, c.lastPiece);
        const Query query(c.fits);
        EXPECT_EQ(symmetry.mayLead(v, c.free, &query), c.mayLead);
        if (c.askedCell < 0) {
            EXPECT_TRUE(query.asked.empty());
        } else {
            ASSERT_EQ(query.asked.size(), 1u);
            EXPECT_EQ(query.asked[0].first, c.askedCell);
            EXPECT_EQ(query.asked[0].second, c.askedPieces);
        }
    }
}

TEST(FewestEdges, BoardsWithoutWork) {
    struct Case {
        std::vector<std::string> rows;
        int coverings;
        std::int64_t moves;
    };
    const Case cases[] = {
        {{"###"}, 1, 0},                   // no square: the empty covering
        {{"......."}, 0, 0},               // seven squares: no multiple of six
        {{"......"}, 1, 1},                // one piece, one move
        {{"......", "#", "......"}, 0, 1}, // two rows of six: piece 35 only once
    };
    for (const Case& c : cases) {
        Veld veld = reference::FromRows(c.rows);
        const brute::Board b(veld);
        FewestSearch search(veld, Pieces());
        RecordingHost host(b);
        search.Solve(host);
        EXPECT_EQ(static_cast<int>(host.found.size()), c.coverings) << c.rows[0];
        EXPECT_EQ(search.moveCount(), c.moves) << c.rows[0];
        EXPECT_TRUE(search.exhausted());
    }
}

TEST(FewestEdges, MoreSquaresThanThePiecesCoverEndAtOnce) {
    Veld veld = reference::Rectangle(29, 32);
    FewestSearch search(veld, Pieces());
    RecordingHost host{brute::Board(veld)};
    search.Solve(host);
    EXPECT_EQ(search.moveCount(), 0);
    EXPECT_TRUE(host.found.empty());
}

// A run stopped after any number of moves and continued from its state reports what the
// uninterrupted run reports, with the same numbers and move counts.
TEST(FewestResume, StoppedAndContinuedEqualsUninterrupted) {
    const Veld board = reference::Rectangle(4, 6);
    const brute::Board b(board);
    for (bool distinct : {false, true}) {
        const std::vector<Found> whole = RunAll(board, distinct);
        Veld v0 = board;
        FewestSearch full(v0, Pieces());
        full.setDistinct(distinct);
        RecordingHost fullHost(b);
        full.Solve(fullHost);
        const std::int64_t total = full.moveCount();
        ASSERT_GT(total, 100);
        for (std::int64_t limit : {std::int64_t{1}, std::int64_t{2}, std::int64_t{7}, total / 3,
                                   total / 2 + 1, total - 1}) {
            Veld v1 = board;
            FewestSearch first(v1, Pieces());
            first.setDistinct(distinct);
            first.setMoveLimit(limit);
            RecordingHost host(b);
            first.Solve(host);
            ASSERT_EQ(first.moveCount(), limit);
            ASSERT_FALSE(first.exhausted());
            const FewestState state = first.state();

            // The grid is handed over fresh; the state lays its own pieces.
            Veld v2 = board;
            FewestSearch second(v2, Pieces());
            second.setDistinct(distinct);
            ASSERT_EQ(second.CheckState(state), std::nullopt);
            ASSERT_EQ(second.Resume(host, state, first.moveCount(), first.solutionCount()),
                      std::nullopt);
            EXPECT_TRUE(second.exhausted());
            EXPECT_EQ(second.moveCount(), total);
            ASSERT_EQ(host.found.size(), whole.size()) << "limit " << limit;
            for (std::size_t i = 0; i < whole.size(); ++i) {
                EXPECT_EQ(host.found[i].covering, whole[i].covering);
                EXPECT_EQ(host.found[i].moves, whole[i].moves);
                EXPECT_EQ(host.found[i].number, whole[i].number);
            }
        }
    }
}

TEST(FewestResume, TheSameSearchContinuesFromAnEarlierPosition) {
    const Veld board = reference::Rectangle(4, 6);
    const brute::Board b(board);
    const std::vector<Found> whole = RunAll(board, false);
    Veld v = board;
    FewestSearch search(v, Pieces());
    search.setMoveLimit(50);
    RecordingHost host(b);
    search.Solve(host);
    ASSERT_FALSE(search.exhausted());
    const FewestState early = search.state();
    const std::int64_t moves = search.moveCount();
    const std::int64_t solutions = search.solutionCount();
    const std::size_t reported = host.found.size();
    // On further, then back to the earlier position on the same search and its grid.
    search.setMoveLimit(120);
    ASSERT_EQ(search.Resume(host, early, moves, solutions), std::nullopt);
    ASSERT_NE(search.state(), early);
    host.found.resize(reported);
    search.setMoveLimit(NoMoveLimit);
    ASSERT_EQ(search.Resume(host, early, moves, solutions), std::nullopt);
    ASSERT_EQ(host.found.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_EQ(host.found[i].covering, whole[i].covering);
}

TEST(FewestResume, AStopFromTheHostEndsTheStepAndCanBeContinued) {
    const Veld board = reference::Rectangle(4, 6);
    const brute::Board b(board);
    const std::vector<Found> whole = RunAll(board, false);
    Veld v1 = board;
    FewestSearch first(v1, Pieces());
    RecordingHost host(b);
    host.stopAt = 3;
    first.Solve(host);
    ASSERT_EQ(host.found.size(), 3u);
    EXPECT_FALSE(first.exhausted());
    EXPECT_EQ(first.moveCount(), whole[2].moves);
    host.stopAt = 0;
    Veld v2 = board;
    FewestSearch second(v2, Pieces());
    ASSERT_EQ(second.Resume(host, first.state(), first.moveCount(), first.solutionCount()),
              std::nullopt);
    ASSERT_EQ(host.found.size(), whole.size());
    EXPECT_EQ(host.found.back().covering, whole.back().covering);
}

// A covering the host could not keep (a log or a picture that cannot be written) ends the run
// before the step that found it: continued, the run finds it again, with the same number and
// move count, however often it is refused.
TEST(FewestResume, ARefusedCoveringIsFoundAgainWhenContinued) {
    const Veld board = reference::Rectangle(4, 6);
    const brute::Board b(board);
    for (bool distinct : {false, true}) {
        const std::vector<Found> whole = RunAll(board, distinct);
        ASSERT_GT(whole.size(), 3u);
        const int last = static_cast<int>(whole.size());
        for (int refused : {1, 2, last / 2, last}) {
            SCOPED_TRACE("distinct " + std::to_string(distinct) + ", covering " +
                         std::to_string(refused));
            RecordingHost host(b);
            host.refuseAt = refused;
            FewestState state;
            std::int64_t moves = 0, solutions = 0;
            // Refused twice, then kept.
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (attempt == 2) host.refuseAt = 0;
                Veld v = board;
                FewestSearch search(v, Pieces());
                search.setDistinct(distinct);
                if (attempt == 0)
                    search.Solve(host);
                else
                    ASSERT_EQ(search.Resume(host, state, moves, solutions), std::nullopt);
                if (attempt < 2) {
                    ASSERT_FALSE(search.exhausted());
                    ASSERT_EQ(host.found.size(), static_cast<std::size_t>(refused - 1));
                    EXPECT_EQ(search.solutionCount(), refused - 1);
                    EXPECT_EQ(search.moveCount(),
                              whole[static_cast<std::size_t>(refused - 1)].moves - 1);
                } else {
                    EXPECT_TRUE(search.exhausted());
                }
                state = search.state();
                moves = search.moveCount();
                solutions = search.solutionCount();
            }
            ASSERT_EQ(host.found.size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i) {
                EXPECT_EQ(host.found[i].covering, whole[i].covering);
                EXPECT_EQ(host.found[i].moves, whole[i].moves);
                EXPECT_EQ(host.found[i].number, whole[i].number);
            }
        }
    }
}

TEST(FewestResume, StatesOfAnotherBoardOrDamagedAreRefused) {
    const Veld board = reference::Rectangle(6, 5);
    Veld v1 = board;
    FewestSearch first(v1, Pieces());
    first.setMoveLimit(500);
    RecordingHost host{brute::Board(board)};
    first.Solve(host);
    const FewestState good = first.state();
    ASSERT_GE(good.frames.size(), 2u);

    std::vector<FewestState> bad;
    FewestState s = good;
    s.frames[0].cell += 1; // not the square the search chooses
    bad.push_back(s);
    s = good;
    s.frames[0].next = 0; // a lower frame without a laid placement
    bad.push_back(s);
    s = good;
    s.frames.back().next = 100000;
    bad.push_back(s);
    s = good;
    s.frames.back().next = -1;
    bad.push_back(s);
    s = good;
    s.frames.assign(36, FewestFrame{0, 1});
    bad.push_back(s);
    for (const FewestState& state : bad) {
        Veld v = board;
        FewestSearch search(v, Pieces());
        EXPECT_NE(search.CheckState(state), std::nullopt);
        RecordingHost h{brute::Board(board)};
        EXPECT_NE(search.Resume(h, state, 0, 0), std::nullopt);
        EXPECT_EQ(search.moveCount(), 0);
    }
    Veld other = reference::Rectangle(5, 6);
    FewestSearch search(other, Pieces());
    EXPECT_NE(search.CheckState(good), std::nullopt);
}

TEST(FewestRefresh, EveryIntervalOfPlacements) {
    const Veld board = reference::Rectangle(4, 6);
    Veld v = board;
    FewestSearch search(v, Pieces());
    search.setRefreshInterval(100);
    RecordingHost host{brute::Board(board)};
    search.Solve(host);
    ASSERT_EQ(static_cast<std::int64_t>(host.refreshes.size()), search.moveCount() / 100);
    for (std::size_t i = 0; i < host.refreshes.size(); ++i)
        EXPECT_EQ(host.refreshes[i], static_cast<std::int64_t>(i + 1) * 100);
}

// The share done, read at every refresh and covering, starts at 0, never goes back, stays
// below 1 while the search goes on, and is 1 once it is exhausted.
class ShareHost : public FewestHost {
public:
    void reportSolution(FewestSearch& search) override { shares.push_back(search.shareDone()); }
    void refresh(FewestSearch& search) override { shares.push_back(search.shareDone()); }
    std::vector<double> shares;
};

TEST(FewestShare, NeverGoesBackAndEndsAtOne) {
    for (const auto& [width, height] : {std::pair{5, 6}}) {
        Veld v = reference::Rectangle(width, height);
        FewestSearch search(v, Pieces());
        EXPECT_EQ(search.shareDone(), 0.0);
        search.setRefreshInterval(50);
        ShareHost host;
        search.Solve(host);
        ASSERT_GT(host.shares.size(), 10u) << width << "x" << height;
        for (std::size_t i = 0; i < host.shares.size(); ++i) {
            EXPECT_GE(host.shares[i], 0.0);
            EXPECT_LT(host.shares[i], 1.0);
            if (i > 0) {
                EXPECT_GE(host.shares[i], host.shares[i - 1]) << "at " << i;
            }
        }
        EXPECT_GT(host.shares.back(), host.shares.front());
        EXPECT_TRUE(search.exhausted());
        EXPECT_EQ(search.shareDone(), 1.0);
    }
}

TEST(FewestBuiltIn, FirstCoveringOfABuiltInPuzzleIsValid) {
    const Veld board = reference::BuiltInPuzzle(1);
    const brute::Board b(board);
    Veld v = board;
    FewestSearch search(v, Pieces());
    RecordingHost host(b);
    host.stopAt = 1;
    search.Solve(host);
    ASSERT_EQ(host.found.size(), 1u);
    ExpectValid(b, host.found[0].covering);
    EXPECT_EQ(std::set<int>(host.found[0].covering.begin(), host.found[0].covering.end()).size(),
              35u);
}

} // namespace
} // namespace tessal
