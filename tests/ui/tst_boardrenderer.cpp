// The board picture, pixel by pixel, against a direct per-pixel description of it: the
// frame, the squares' colours, the outlines between squares of different codes (the end
// point of each outline left out), and the hatch over non-squares.

#include <QPainter>
#include <QtTest>

#include "model/veld.h"
#include "render/boardrenderer.h"
#include "tests/render/pictureexpectation.h"

using namespace tessal;
using namespace tessal::render;
using tessal::testing::ExpectedPixel;
using tessal::testing::NamedColour;

namespace {

// A board given by its codes row by row; -1 a non-square, 0 empty, 1..35 a piece.
Veld BoardOfCodes(const std::vector<std::vector<int>>& rows) {
    Veld veld;
    veld.VeldHeight = static_cast<int>(rows.size());
    veld.VeldWidth = static_cast<int>(rows.front().size());
    for (int r = 0; r < veld.VeldHeight; ++r)
        for (int c = 0; c < veld.VeldWidth; ++c)
            veld.setCell(CellIndex(r, c), rows[r][c]);
    return veld;
}

QImage Drawn(const Veld& v, QColor background) {
    QImage image(v.VeldWidth * 20 + 2, v.VeldHeight * 20 + 2, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    DrawBoard(painter, v);
    return image;
}

} // namespace

class TestBoardRenderer : public QObject {
    Q_OBJECT
private slots:
    void colourTableIsBlueHighNotation();
    void picturePixels_data();
    void picturePixels();
    void outlineEndPointNotDrawn();
    void hatchLeavesBackgroundBetweenItsLines();
};

void TestBoardRenderer::colourTableIsBlueHighNotation() {
    QCOMPARE(ColourFromBgr(0x0000FF), QColor(255, 0, 0));
    QCOMPARE(ColourFromBgr(0xFF0000), QColor(0, 0, 255));
    QCOMPARE(ColourFromBgr(0x008000), QColor(0, 128, 0));
    QCOMPARE(CellColour(-1), QColor(Qt::white));
    for (int code = 0; code <= 35; ++code)
        QCOMPARE(CellColour(code), NamedColour(code));
}

void TestBoardRenderer::picturePixels_data() {
    QTest::addColumn<std::vector<std::vector<int>>>("rows");
    QTest::newRow("empty rectangle has no inner lines")
        << std::vector<std::vector<int>>{{0, 0, 0}, {0, 0, 0}};
    QTest::newRow("walls are outlined, the frame alone bounds the board")
        << std::vector<std::vector<int>>{{-1, 0, 0, -1}, {0, 0, 0, 0}, {-1, -1, 0, -1}};
    QTest::newRow("pieces of one colour told apart by outlines")
        << std::vector<std::vector<int>>{{1, 1, 2, -1}, {13, 0, 2, 2}, {25, 25, 35, -1}};
    QTest::newRow("every colour") << std::vector<std::vector<int>>{
        {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {12, 24, 0, 23, 34, 35}};
    QTest::newRow("one square") << std::vector<std::vector<int>>{{7}};
}

void TestBoardRenderer::picturePixels() {
    QFETCH(std::vector<std::vector<int>>, rows);
    const Veld v = BoardOfCodes(rows);
    const QImage image = Drawn(v, Qt::white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor expected = ExpectedPixel(v, x, y);
            if (image.pixelColor(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(image.pixelColor(x, y).name(), expected.name())));
        }
}

void TestBoardRenderer::outlineEndPointNotDrawn() {
    // Piece 3 under piece 1, piece 2 filling the right column: the outline on top of
    // piece 3 runs from x = 0 to x = 20 along y = 20 and stops short of x = 21, the first
    // column of piece 2's upper square, drawn before it. (A left outline's end point falls
    // on the next row's square, which is painted afterwards, or on the frame.)
    const Veld v = BoardOfCodes({{1, 2}, {3, 2}});
    const QImage image = Drawn(v, Qt::white);
    for (int x = 1; x <= 20; ++x)
        QCOMPARE(image.pixelColor(x, 20), QColor(Qt::black));
    QCOMPARE(image.pixelColor(21, 20), NamedColour(2));
    QCOMPARE(image.pixelColor(22, 20), NamedColour(2));
    // The left outline of piece 2 runs down the whole of x = 20.
    for (int y = 1; y <= 40; ++y)
        QCOMPARE(image.pixelColor(20, y), QColor(Qt::black));
}

void TestBoardRenderer::hatchLeavesBackgroundBetweenItsLines() {
    const Veld v = BoardOfCodes({{-1, 0}, {0, 0}});
    const QImage image = Drawn(v, Qt::black);
    // The non-square's inside, clear of the frame and of the outline on its right edge.
    int white = 0, black = 0, rising = 0, falling = 0;
    for (int y = 2; y <= 19; ++y)
        for (int x = 2; x <= 19; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == Qt::black) {
                ++black;
                continue;
            }
            QCOMPARE(pixel, QColor(Qt::white));
            ++white;
            const bool down = image.pixelColor(x + 1, y + 1) == Qt::white;
            const bool up = image.pixelColor(x + 1, y - 1) == Qt::white;
            const bool downBefore = image.pixelColor(x - 1, y - 1) == Qt::white;
            const bool upBefore = image.pixelColor(x - 1, y + 1) == Qt::white;
            // Every hatch pixel lies on a 45-degree line.
            QVERIFY2(down || up || downBefore || upBefore,
                     qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            falling += down;
            rising += up;
        }
    QVERIFY(white > 0);
    QVERIFY2(black > white, "the background shows between the hatch lines");
    QVERIFY2(rising > 0 && falling > 0, "lines run in both diagonal directions");
    // The playable squares are painted solid whatever lay beneath.
    QCOMPARE(image.pixelColor(30, 30), NamedColour(0));
}

QTEST_MAIN(TestBoardRenderer)
#include "tst_boardrenderer.moc"
