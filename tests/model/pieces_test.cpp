/*
 * Checks the piece tables against geometry worked out separately in shapes.h. Offsets from the
 * catalogue are decoded into row and column cells, which are then compared with hand-drawn
 * pictures, with turned and mirrored images, and with known totals such as 35 shapes and 216
 * orientations. Piece 23 takes a path of its own: InitPieces leaves it without orientations, so
 * the tests read its eight from the constant FlexibleFullSet instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/pieces.h"
#include "shapes.h"

namespace tessal {
namespace {

using testing::Canonical;
using testing::CellsOf;
using testing::Map;
using testing::Mapped;
using testing::Normalise;
using testing::Shape;

// Orientation 1 of every piece as a picture (piece 23: F1), and the pieces whose six cells
// always split four to two on a chessboard.
struct PieceFacts {
    // Empty columns on the left of the first cell don't matter, because FromPicture moves that
    // cell to (0, 0).
    const char* picture;
    // Dividing 8 by this gives the number of distinct orientations: piece 8 has 4 symmetries and
    // so 2 orientations, piece 3 has 1 and so 8.
    int symmetries; // maps of the square that carry the shape onto itself, identity included
    bool unbalanced;
};
// clang-format off
const PieceFacts Facts[PieceCount + 1] = {
    {"", 0, false},
    /*  1 */ {".X./.X./XXX/.X.", 2, true},
    /*  2 */ {"XX./XXX/.X.", 2, true},
    /*  3 */ {".X./XX./XXX", 1, false},
    /*  4 */ {"..X./..X./XXXX", 1, false},
    /*  5 */ {".X./.X./XXX/X..", 1, false},
    /*  6 */ {".X./.X./.X./XXX", 2, true},
    /*  7 */ {"XX./.X./XXX", 1, true},
    /*  8 */ {"XXX/XXX", 4, false},
    /*  9 */ {".XX./XXXX", 2, false},
    /* 10 */ {"XX../XXXX", 1, false},
    /* 11 */ {"XX./XXX/..X", 1, false},
    /* 12 */ {"X../XX./XXX", 2, true},
    /* 13 */ {"XXX./.XXX", 2, true},
    /* 14 */ {"..X./XXXX/.X..", 2, false},
    /* 15 */ {"..X../XXXXX", 2, false},
    /* 16 */ {"..X./XXXX/...X", 1, false},
    /* 17 */ {"X.X./XXXX", 1, true},
    /* 18 */ {"...X./XXXXX", 1, true},
    /* 19 */ {"..X./XXXX/X...", 1, true},
    /* 20 */ {".X./XXX/X.X", 2, false},
    /* 21 */ {"..X./.XXX/XX..", 1, true},
    /* 22 */ {".X./XXX/X../X..", 1, true},
    /* 23 */ {"X../X../X../XXX", 1, false},
    /* 24 */ {".XX/..X/XXX", 1, false},
    /* 25 */ {"..XX/..X./XXX.", 1, false},
    /* 26 */ {".X/.X/.X/XX/X.", 1, false},
    /* 27 */ {"XX/.X/XX/X.", 1, false},
    /* 28 */ {".XX/.X./XX./X..", 1, false},
    /* 29 */ {"..X/..X/.XX/XX.", 1, false},
    /* 30 */ {".X/.X/XX/X./X.", 2, false},
    /* 31 */ {".X/.X/.X/.X/XX", 1, false},
    /* 32 */ {"XX/.X/.X/XX", 2, false},
    /* 33 */ {".XX/.X./.X./XX.", 2, false},
    /* 34 */ {"..X/.XX/XX./X..", 2, false},
    /* 35 */ {"X/X/X/X/X/X", 4, false},
};
// clang-format on

class PieceCatalogueTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test, so a test that writes to the catalogue
    // doesn't affect the others.
    void SetUp() override { pieces.InitPieces(); }

    int count(int p) const { return pieces.OrientationCount[static_cast<std::size_t>(p)]; }
    const Orientation& orientation(int p, int k) const {
        return pieces.PieceOffsets[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)];
    }
    // What the search would use for piece p, with piece 23 given its full set.
    std::vector<Orientation> orientations(int p) const {
        // The count for piece 23 is 0 here, so the loop below would return an empty list. Slot 0
        // of the constant set is skipped because F1 sits in slot 1.
        if (p == FlexiblePiece) return {FlexibleFullSet.begin() + 1, FlexibleFullSet.end()};
        std::vector<Orientation> list;
        // Slots in the catalogue count from 1 but the returned list counts from 0, so list[k] is
        // orientation k + 1.
        for (int k = 1; k <= count(p); ++k)
            list.push_back(orientation(p, k));
        return list;
    }

    PieceCatalogue pieces;
};

TEST_F(PieceCatalogueTest, EveryOrientationIsSixAscendingOffsetsOfOneConnectedShape) {
    for (int p = 1; p <= PieceCount; ++p) {
        const auto list = orientations(p);
        for (std::size_t k = 0; k < list.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "piece " << p << " orientation " << k + 1);
            const Orientation& o = list[k];
            // The anchor itself is stored as offset 0, and the strict ascent below also rules out
            // a cell listed twice.
            EXPECT_EQ(o[0], 0);
            for (std::size_t i = 1; i < o.size(); ++i)
                EXPECT_GT(o[i], o[i - 1]);
            const Shape cells = CellsOf(o);
            for (auto [r, c] : cells) {
                EXPECT_GE(r, 0);
                // DecodeOffset rounds to the nearest row, so a cell down and to the left gets a
                // negative column: offset 26 becomes row 1, column -4. Within these bounds the
                // decoding has one answer.
                EXPECT_TRUE(c >= -4 && c <= 5) << "column " << c;
            }
            EXPECT_TRUE(testing::EdgeConnected(cells)) << testing::Picture(cells);
            // The anchor is the first cell in reading order: normalising changes nothing.
            EXPECT_EQ(Normalise(cells), cells) << testing::Picture(cells);
        }
    }
}

TEST_F(PieceCatalogueTest, OrientationOneMatchesItsPicture) {
    for (int p = 1; p <= PieceCount; ++p) {
        SCOPED_TRACE(::testing::Message() << "piece " << p);
        EXPECT_EQ(CellsOf(orientations(p)[0]), testing::FromPicture(Facts[p].picture));
    }
}

// Orientation 1, its clockwise quarter turns while they are new, then the mirror image of
// orientation 1 and its quarter turns while they are new.
std::vector<std::vector<int>> OrderedOrientations(const Shape& first) {
    // One list serves both passes, so a shape with a mirror symmetry gains nothing from the
    // second: its mirror image is already among the turns. Piece 1 stops at 4 this way, while
    // piece 33, which a half turn maps onto itself, gets 2 turns and then 2 mirrored ones.
    std::vector<Shape> seen;
    auto addTurns = [&seen](Shape s) {
        // Ends at the latest after four turns, when the shape is back where it started.
        while (std::find(seen.begin(), seen.end(), s) == seen.end()) {
            seen.push_back(s);
            s = Mapped(s, Map::TurnClockwise);
        }
    };
    addTurns(first);
    addTurns(Mapped(first, Map::MirrorLeftRight));
    std::vector<std::vector<int>> offsets;
    for (const Shape& s : seen)
        offsets.push_back(testing::OffsetsOf(s));
    return offsets;
}

TEST_F(PieceCatalogueTest, OrientationsAreAllDistinctImagesInTheTurnThenMirrorOrder) {
    for (int p = 1; p <= PieceCount; ++p) {
        // Its slots are still all zero here, and its full set follows the F1 to F8 order rather
        // than this one.
        if (p == FlexiblePiece) continue;
        SCOPED_TRACE(::testing::Message() << "piece " << p);
        const Shape first = CellsOf(orientation(p, 1));
        // The set drops images that coincide, which leaves 8 divided by the number of symmetries.
        std::set<Shape> images;
        for (Map m : testing::AllMaps)
            images.insert(Mapped(first, m));
        EXPECT_EQ(static_cast<int>(images.size()), 8 / Facts[p].symmetries);
        EXPECT_EQ(count(p), 8 / Facts[p].symmetries);

        std::vector<std::vector<int>> table;
        for (const Orientation& o : orientations(p))
            table.push_back(testing::OffsetsOf(o));
        // Compared as lists, so the same orientations in another order fail here; the set
        // comparison further down ignores order.
        EXPECT_EQ(table, OrderedOrientations(first));
        std::set<Shape> listed;
        for (const Orientation& o : orientations(p))
            listed.insert(CellsOf(o));
        EXPECT_EQ(listed, images);
    }
}

TEST_F(PieceCatalogueTest, ThirtyFiveDifferentHexominoesWith216Orientations) {
    std::map<Shape, int> owner;
    int total = 0;
    for (int p = 1; p <= PieceCount; ++p) {
        const Shape free = Canonical(CellsOf(orientations(p)[0]));
        // Canonical gives the same key for all turns and mirror images of a shape. When the key is
        // already taken, emplace inserts nothing and the iterator points at the earlier piece.
        const auto [it, fresh] = owner.emplace(free, p);
        EXPECT_TRUE(fresh) << "pieces " << it->second << " and " << p << " have the same shape";
        total += static_cast<int>(orientations(p).size());
    }
    // There are exactly 35 free hexominoes, so 35 different ones are all of them.
    EXPECT_EQ(owner.size(), 35u);
    // 20 pieces without symmetry give 8 each, 13 with two symmetries give 4 and 2 with four give
    // 2: 160 + 52 + 4 = 216.
    EXPECT_EQ(total, 216);
}

TEST_F(PieceCatalogueTest, ColourBalance) {
    int unbalanced = 0;
    for (int p = 1; p <= PieceCount; ++p) {
        unbalanced += Facts[p].unbalanced;
        for (const Orientation& o : orientations(p)) {
            // Counts the cells whose colour differs from the anchor's. The anchor may lie on
            // either colour, so a four to two split can show up as 2 or as 4.
            int odd = 0;
            for (auto [r, c] : CellsOf(o))
                odd += ((r + c) % 2 + 2) % 2;
            if (Facts[p].unbalanced)
                EXPECT_TRUE(odd == 2 || odd == 4) << "piece " << p << ": " << odd;
            else
                EXPECT_EQ(odd, 3) << "piece " << p;
        }
    }
    EXPECT_EQ(unbalanced, 11);
}

TEST_F(PieceCatalogueTest, LargestOffsetIs150) {
    int largest = 0, owner = 0;
    for (int p = 1; p <= PieceCount; ++p)
        for (const Orientation& o : orientations(p))
            if (o[5] > largest) largest = o[5], owner = p;
    // The upright bar of piece 35 reaches five rows down, and 5 * 30 = 150. A shape spanning five
    // rows ends at 4 * 30 plus a few columns at most.
    EXPECT_EQ(largest, 150);
    EXPECT_EQ(owner, 35);
    EXPECT_EQ(orientation(35, 1)[5], 150);
}

TEST_F(PieceCatalogueTest, PieceTwentyThreeIsEmptyUntilAnAnalysis) {
    EXPECT_EQ(count(FlexiblePiece), 0);
    // All zeros can't be mistaken for an orientation, since real offsets ascend strictly from 0.
    for (int k = 0; k <= MaxOrientations; ++k)
        EXPECT_EQ(orientation(FlexiblePiece, k), Orientation{}) << "slot " << k;
    // Slots past a piece's count are never written either.
    EXPECT_EQ(orientation(8, 3), Orientation{});
    // Piece 1 has 4 orientations and piece 8 has 2, so these are the first unused slots.
    EXPECT_EQ(orientation(1, 5), Orientation{});
}

TEST_F(PieceCatalogueTest, FlexibleFullSetIsTheNamedImagesOfF1) {
    const Shape f1 = testing::FromPicture("X../X../X../XXX");
    // Entry 0 is a filler that keeps the index equal to the number after F. Each image is given
    // twice, as a map of F1 and as a drawing, so a wrong map in the helpers can't hide a wrong
    // table.
    const struct {
        Map map;
        const char* picture;
    } expected[9] = {
        {Map::Identity, ""},
        {Map::Identity, "X../X../X../XXX"},
        {Map::TurnClockwise, "XXXX/X.../X..."},
        {Map::MirrorLeftRight, "..X/..X/..X/XXX"},
        {Map::MirrorMainDiagonal, "XXXX/...X/...X"},
        {Map::MirrorAntiDiagonal, "X.../X.../XXXX"},
        {Map::TurnCounterClockwise, "...X/...X/XXXX"},
        {Map::HalfTurn, "XXX/..X/..X/..X"},
        {Map::MirrorTopBottom, "XXX/X../X../X.."},
    };
    std::set<Shape> distinct;
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(::testing::Message() << "F" << k);
        const Shape cells = CellsOf(FlexibleFullSet[static_cast<std::size_t>(k)]);
        EXPECT_EQ(cells, Mapped(f1, expected[k].map));
        EXPECT_EQ(cells, testing::FromPicture(expected[k].picture));
        distinct.insert(cells);
    }
    EXPECT_EQ(distinct.size(), 8u);

    pieces.WriteFlexibleFullSet();
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(orientation(FlexiblePiece, k), FlexibleFullSet[static_cast<std::size_t>(k)])
            << "F" << k;
    EXPECT_EQ(count(FlexiblePiece), 0) << "writing the set leaves the count to the analysis";
}

TEST(PieceCatalogue, SetOrientationStoresALeadingZero) {
    PieceCatalogue pieces;
    // Five offsets are passed and six stored. The orientation count stays as it was, so a caller
    // has to set it separately.
    pieces.SetOrientation(4, 7, 1, 2, 3, 4, 5);
    EXPECT_EQ(pieces.PieceOffsets[4][7], (Orientation{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(pieces.OrientationCount[4], 0);
}

} // namespace
} // namespace tessal
