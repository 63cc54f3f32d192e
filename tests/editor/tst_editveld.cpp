// The board editor driven as a user drives it: real clicks and key presses on the grid,
// message boxes answered from a timer, and the resulting board compared with a board
// built here, step by step, from the cells that were drawn.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <set>
#include <utility>

#include "modalanswerer.h"
#include "model/puzzels.h"
#include "model/veld.h"
#include "testsettings.h"
#include "ui/editveld.h"

using tessal::Veld;

namespace {

// The drawing grid is 29 by 32 cells, 928 in all, with valid columns 0 to 28 and rows 0 to 31. A
// stored row has 30 entries, so after its separator exactly these 29 columns fit, and grid and
// board share the same largest width.
constexpr int GridCols = 29;
constexpr int GridRows = 32;
constexpr int Pitch = 22; // a 20-pixel cell and its 2-pixel grid line
// With a pitch of 22, cell n covers pixels 22n to 22n + 19 from the grid's origin, and the two
// pixels after that are the grid line.
constexpr int CellPx = 20;

using Cell = std::pair<int, int>; // (column, row) of the drawing grid
using Drawing = std::set<Cell>;

// Raw grid storage, read without the model's helpers: 30 cells per row, the first of
// each row a separator.
int rawIndex(int row, int col) {
    // Row 2, column 3 gives 2 * 30 + 3 + 1 = 64. Entry row * 30 is the separator, and column 28 is
    // the last entry before the next one; a column of 29 would land on that separator.
    return row * 30 + col + 1;
}

// The catalogue is static because building it once is enough, but the board is built anew on each
// call. Tests rely on that: they call this again for an untouched copy to compare with the board
// the dialog was given.
Veld loadEntry(int entry) {
    static const tessal::Catalogue catalogue = tessal::MakeCatalogue();
    Veld veld;
    tessal::LoadPuzzel(veld, catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(entry)]);
    return veld;
}

// Cells outside the rectangle keep the -1 of a fresh board. For 3 by 2 the zeros go to indexes 1
// to 3 and 31 to 33.
Veld openRectangle(int width, int height) {
    Veld veld;
    veld.VeldWidth = width;
    veld.VeldHeight = height;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            veld.cells[static_cast<std::size_t>(rawIndex(r, c))] = 0;
    return veld;
}

// Where the squares of a board land when its row 0, column 0 sits at (colOffset, rowOffset).
Drawing boardSquares(const Veld& veld, int rowOffset, int colOffset) {
    // The test is for "not -1" rather than "equal to 0", so a cell holding a piece number counts
    // as a square too. boardWithPiecesShowsEverySquare depends on this distinction in the dialog.
    Drawing d;
    for (int r = 0; r < veld.VeldHeight; ++r)
        for (int c = 0; c < veld.VeldWidth; ++c)
            if (veld.cells[static_cast<std::size_t>(rawIndex(r, c))] != -1)
                d.insert({c + colOffset, r + rowOffset});
    return d;
}

// The board a confirmed drawing must become: its bounding box moved to the top left,
// drawn cells empty squares, everything else -1.
Veld trimmedBoard(const Drawing& drawing) {
    Veld veld; // 0 by 0, every cell -1
    if (drawing.empty()) return veld;
    // The bounds start inside out, so the first cell sets all four. An empty drawing must have
    // returned by now, or the width would come out as -1 - 29 + 1 = -29.
    int minC = GridCols, maxC = -1, minR = GridRows, maxR = -1;
    for (const auto& [c, r] : drawing) {
        minC = std::min(minC, c);
        maxC = std::max(maxC, c);
        minR = std::min(minR, r);
        maxR = std::max(maxR, r);
    }
    // Both ends of the range are inclusive, hence the + 1: a square in column 0 and another in
    // column 28 make a board 29 wide, whatever lies between them.
    veld.VeldWidth = maxC - minC + 1;
    veld.VeldHeight = maxR - minR + 1;
    for (const auto& [c, r] : drawing)
        veld.cells[static_cast<std::size_t>(rawIndex(r - minR, c - minC))] = 0;
    return veld;
}

// The set drops repeated points, whereas clicking a cell twice would flip it back. A list that is
// both clicked and converted here must therefore name a cell once.
Drawing toDrawing(const QList<QPoint>& points) {
    Drawing d;
    for (const QPoint& p : points)
        d.insert({p.x(), p.y()});
    return d;
}

// Asks the dialog for the state of all 928 cells, so it tells what is stored and not what is
// painted. paintingMismatch compares the pixels with that same state.
Drawing drawingOf(const TfrmEdit& dlg) {
    Drawing d;
    for (int c = 0; c < GridCols; ++c)
        for (int r = 0; r < GridRows; ++r)
            if (dlg.editCell(c, r)) d.insert({c, r});
    return d;
}

// The contents rectangle leaves out the widget's frame. Mouse positions and the pixels of a grab
// both count from the widget's corner, so both need this offset to reach cell (0, 0).
QPoint gridOrigin(const TfrmEdit& dlg) {
    return dlg.DrgEditVeld->contentsRect().topLeft();
}

// The cell at column 3, row 4 gives 3 * 22 + 10 = 76 across and 4 * 22 + 10 = 98 down from the
// origin. Half a cell, not half a pitch, keeps the point in the middle of the 20 painted pixels.
QPoint cellCentre(const TfrmEdit& dlg, int col, int row) {
    return gridOrigin(dlg) + QPoint(col * Pitch + CellPx / 2, row * Pitch + CellPx / 2);
}

// Sends press and release at the same point, which the grid takes as one flip; a second click on
// the same cell undoes the first.
void clickCell(TfrmEdit& dlg, int col, int row) {
    QTest::mouseClick(dlg.DrgEditVeld, Qt::LeftButton, Qt::NoModifier, cellCentre(dlg, col, row));
}

// Shows the dialog without a modal loop, so the test keeps control after it returns. The wait
// gives false when the window does not appear in time, and callers must check that before sending
// clicks or grabbing pixels.
bool openDialog(TfrmEdit& dlg) {
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg);
}

// Every cell's 20 by 20 pixels must show its state: all white when on, a black hatch on
// white when off. Returns a description of the first cell that does not.
QString paintingMismatch(TfrmEdit& dlg) {
    // Grabbing renders the widget itself, so windows lying over it do not matter. The loops below
    // use widget coordinates as image coordinates, which holds at a device pixel ratio of 1.
    const QImage image = dlg.DrgEditVeld->grab().toImage();
    const QPoint origin = gridOrigin(dlg);
    for (int c = 0; c < GridCols; ++c) {
        for (int r = 0; r < GridRows; ++r) {
            int white = 0, black = 0;
            for (int y = 0; y < CellPx; ++y) {
                for (int x = 0; x < CellPx; ++x) {
                    const QRgb px =
                        image.pixel(origin.x() + c * Pitch + x, origin.y() + r * Pitch + y);
                    if (qRed(px) == 255 && qGreen(px) == 255 && qBlue(px) == 255) ++white;
                    if (qRed(px) == 0 && qGreen(px) == 0 && qBlue(px) == 0) ++black;
                }
            }
            const bool on = dlg.editCell(c, r);
            // An "on" cell needs all 400 pixels white. An "off" cell needs some of both colours
            // adding up to 400, so one pixel of a third colour, such as a blended edge or a focus
            // mark, makes it fail.
            const bool ok = on ? white == CellPx * CellPx
                               : black > 0 && white > 0 && white + black == CellPx * CellPx;
            if (!ok)
                return QStringLiteral("cell (%1, %2) %3: %4 white, %5 black pixels")
                    .arg(c)
                    .arg(r)
                    .arg(on ? "on" : "off")
                    .arg(white)
                    .arg(black);
        }
    }
    return {};
}

// Answers the message boxes the editor opens with `answer` and leaves the editor itself,
// run modally by the test, alone.
struct BoxAnswerer : ModalAnswerer {
    // Tests create one just before the click on OK and read `seen` afterwards. Where no question
    // is expected they still create one, so that an unexpected box is answered and counted instead
    // of blocking the test.
    explicit BoxAnswerer(QMessageBox::StandardButton button) {
        answer = Press(button);
        watches = IsMessageBox;
    }
};

// Compared character for character with the text of the box, including the "!." in the middle.
const QString Question = QStringLiteral("Surface should be 210 squares!. Are you sure?");

} // namespace

// QtTest runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without the ending. Each test builds its own
// board and dialog and compares the dialog's drawing, count and written board with values worked
// out here. What outlasts a test is the stored settings, so the tests that press Open or Save call
// ForgetSettings first.
class TestEditVeld : public QObject {
    Q_OBJECT

private slots:
    void opensBuiltInPuzzleCentred_data();
    void opensBuiltInPuzzleCentred();
    void boardWithPiecesShowsEverySquare();
    void otherThan210SquaresAsks_data();
    void otherThan210SquaresAsks();
    void leavingWithoutOkKeepsBoard_data();
    void leavingWithoutOkKeepsBoard();
    void enterConfirms();
    void trimsToBoundingBox_data();
    void trimsToBoundingBox();
    void emptyDrawingGivesEmptyBoard();
    void bottomRowFlipTouchesNoOtherCell_data();
    void bottomRowFlipTouchesNoOtherCell();
    void keyboardFlipsEveryCellItMovesTo_data();
    void keyboardFlipsEveryCellItMovesTo();
    void pointerFlipsOnlyWherePressBegan();
    void openAndSaveLeaveTheDesignedControls();
    void openedBoardIsDrawnAndConfirmed();
    void openRefusesWhatIsNotABoard_data();
    void openRefusesWhatIsNotABoard();
    void savedDrawingOpensAsTheSameBoard();
    void nothingDrawnIsNotSaved();
    void toolsAreUndoneExactly_data();
    void toolsAreUndoneExactly();
    void countSaysHowFarFrom210();
};

namespace {

// The board text a drawing must be saved as, written here from the drawing itself.
QByteArray boardText(const Drawing& drawing) {
    // The text is made from the trimmed board, so the drawing's position in the grid leaves no
    // margin in it. In a 5 by 5 ring the middle row reads "..#..", and the last row ends in a
    // newline like the others.
    const Veld board = trimmedBoard(drawing);
    QByteArray text;
    for (int r = 0; r < board.VeldHeight; ++r) {
        for (int c = 0; c < board.VeldWidth; ++c)
            text += board.cells[static_cast<std::size_t>(rawIndex(r, c))] == -1 ? '#' : '.';
        text += '\n';
    }
    return text;
}

// Where a board's squares land in the grid when it is shown: centred.
Drawing centred(const Veld& veld) {
    // Integer division puts an odd leftover row or column below or to the right. A 12 by 19 board
    // starts at row (32 - 19) / 2 = 6 and column (29 - 12) / 2 = 8.
    return boardSquares(veld, (GridRows - veld.VeldHeight) / 2, (GridCols - veld.VeldWidth) / 2);
}

// A QVERIFY in a helper would return from the helper alone and let the test go on without its
// file, so a failed write ends the whole program instead.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
}

} // namespace

// The row titles give width by height. The offsets are written out as numbers, not taken from
// centred(), so they check the rounding independently: 14 x 28 must start at row 2, column 7.
void TestEditVeld::opensBuiltInPuzzleCentred_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::newRow("1: 12 x 19") << 1 << 6 << 8;
    QTest::newRow("2: 15 x 15") << 2 << 8 << 7;
    QTest::newRow("3: 13 x 17") << 3 << 7 << 8;
    QTest::newRow("4: 14 x 28") << 4 << 2 << 7;
    QTest::newRow("5: 20 x 20") << 5 << 6 << 4;
}

void TestEditVeld::opensBuiltInPuzzleCentred() {
    QFETCH(int, entry);
    QFETCH(int, row);
    QFETCH(int, col);
    Veld veld = loadEntry(entry);
    // The dialog writes its result into the very board it was given, so the comparison at the end
    // needs a copy taken beforehand.
    const Veld original = veld;

    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    const Drawing expected = boardSquares(original, row, col);
    // Guards the test itself: if the puzzle loaded without squares, an empty grid would match an
    // empty expectation and prove nothing.
    QCOMPARE(expected.size(), std::size_t{210});
    QVERIFY(drawingOf(dlg) == expected);
    QCOMPARE(dlg.editCount(), 210);
    QCOMPARE(dlg.lblCount->text(), QStringLiteral("210"));
    const QString mismatch = paintingMismatch(dlg);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // With 210 squares no box may open. Should one open all the same, No would keep the dialog on
    // screen, so the checks of the count, the visibility and the result would all notice.
    BoxAnswerer answerer(QMessageBox::No);
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
    QCOMPARE(int(answerer.seen.size()), 0);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(veld == original);
}

void TestEditVeld::boardWithPiecesShowsEverySquare() {
    // A stopped search leaves piece numbers in the grid; they are squares all the same.
    Veld veld = loadEntry(2);
    const Veld empty = veld;
    int n = 0;
    // Gives the 210 empty squares the numbers 1 to 35 in turn, six rounds in all. Walls and
    // separators are -1 and stay as they are. The layout is no real covering; it just has to
    // contain every piece number.
    for (auto& code : veld.cells)
        if (code == 0) code = n++ % 35 + 1;
    QCOMPARE(n, 210);

    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    QVERIFY(drawingOf(dlg) == boardSquares(empty, 8, 7));
    QCOMPARE(dlg.lblCount->text(), QStringLiteral("210"));

    BoxAnswerer answerer(QMessageBox::No);
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
    QCOMPARE(int(answerer.seen.size()), 0);
    QVERIFY(veld == empty); // same board, pieces lifted
}

void TestEditVeld::otherThan210SquaresAsks_data() {
    QTest::addColumn<QPoint>("flip");
    QTest::addColumn<int>("count");
    // Entry 1 sits at row 6, column 8; its extra square is at board row 9, column 11.
    QTest::newRow("209: a square taken away") << QPoint(8 + 3, 6 + 5) << 209;
    // The board covers grid columns 8 to 19, so column 20 is one beyond its right edge. The
    // confirmed board becomes 13 wide, which tests the trimming as well as the question.
    QTest::newRow("211: a square added outside") << QPoint(8 + 12, 6 + 9) << 211;
}

void TestEditVeld::otherThan210SquaresAsks() {
    QFETCH(QPoint, flip);
    QFETCH(int, count);
    Veld veld = loadEntry(1);
    const Veld original = veld;
    Drawing drawing = boardSquares(original, 6, 8);
    const Cell flipped{flip.x(), flip.y()};
    // erase returns how many cells it removed, so 0 means the cell was off and must be added. The
    // same row of code thus serves both the 209 and the 211 case.
    if (!drawing.erase(flipped)) drawing.insert(flipped);

    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    clickCell(dlg, flip.x(), flip.y());
    QVERIFY(drawingOf(dlg) == drawing);
    QCOMPARE(dlg.editCount(), count);
    QCOMPARE(dlg.lblCount->text(), QString::number(count));

    {
        // The inner block ends this answerer before the one that says Yes is created, so the
        // second click on OK cannot be answered with No.
        BoxAnswerer no(QMessageBox::No);
        QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
        QCOMPARE(int(no.seen.size()), 1);
        QCOMPARE(no.seen.back().text, Question);
        QCOMPARE(no.seen.back().buttons,
                 QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    }
    // After No the editor is exactly where it was: still open, same drawing and count, and the
    // caller's board not yet written.
    QVERIFY(dlg.isVisible());
    QVERIFY(drawingOf(dlg) == drawing);
    QCOMPARE(dlg.editCount(), count);
    QCOMPARE(dlg.lblCount->text(), QString::number(count));
    QVERIFY(veld == original);

    BoxAnswerer yes(QMessageBox::Yes);
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
    QCOMPARE(int(yes.seen.size()), 1);
    QVERIFY(!dlg.isVisible());
    QVERIFY(veld == trimmedBoard(drawing));
}

void TestEditVeld::leavingWithoutOkKeepsBoard_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("window closed") << QStringLiteral("close");
}

void TestEditVeld::leavingWithoutOkKeepsBoard() {
    QFETCH(QString, how);
    Veld veld = loadEntry(4);
    // The copy is what every way of leaving must preserve, and what the second showing is compared
    // with.
    const Veld original = veld;
    TfrmEdit dlg(veld);

    // Run modally, as the main window does.
    QTimer::singleShot(0, &dlg, [&] {
        // exec() below blocks, so these steps run from a timer inside its event loop. A failing
        // QCOMPARE in here returns from the lambda alone and leaves the dialog open; the
        // five-second timer then ends it.
        clickCell(dlg, 0, 0);
        clickCell(dlg, 7, 2); // the board's top left square
        clickCell(dlg, 20, 31);
        QTest::keyClick(dlg.DrgEditVeld, Qt::Key_Up);
        QTest::keyClick(dlg.DrgEditVeld, Qt::Key_Left);
        // The board fills columns 7 to 20 and rows 2 to 29. The clicks add (0, 0), remove (7, 2)
        // and add (20, 31); Up then adds (20, 30) and Left adds (19, 30). That is one square off
        // and four on, 213 in all.
        QCOMPARE(dlg.editCount(), 210 - 1 + 4);
        if (how == "cancel")
            QTest::mouseClick(dlg.cmdCancel, Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(dlg.DrgEditVeld, Qt::Key_Escape);
        else
            dlg.close();
    });
    // Keeps a dialog that did not close from hanging the test. The code 99 is neither Accepted nor
    // Rejected, so the comparison with exec()'s result fails visibly.
    QTimer::singleShot(5000, &dlg, [&] {
        if (dlg.isVisible()) dlg.done(99);
    });
    BoxAnswerer answerer(QMessageBox::No);
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    QCOMPARE(int(answerer.seen.size()), 0);
    QVERIFY(veld == original);

    // The next showing starts again from the board: the abandoned drawing is gone.
    QVERIFY(openDialog(dlg));
    QVERIFY(drawingOf(dlg) == boardSquares(original, 2, 7));
    QCOMPARE(dlg.lblCount->text(), QStringLiteral("210"));
}

void TestEditVeld::enterConfirms() {
    Veld veld = loadEntry(3);
    const Veld original = veld;
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    clickCell(dlg, 0, 0);
    // The pair of clicks makes the drawing equal to the board again, with 210 squares, so
    // confirming needs no question and must give the original back.
    clickCell(dlg, 0, 0); // and back
    // The key goes to the grid, which has to let it through to the dialog for OK to take effect.
    QTest::keyClick(dlg.DrgEditVeld, Qt::Key_Return);
    // Polls instead of checking once, so a dialog that closes a little after the key has been
    // handled still passes.
    QTRY_VERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(veld == original);
}

void TestEditVeld::trimsToBoundingBox_data() {
    QTest::addColumn<QList<QPoint>>("drawing");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // 14 rows of 15 are exactly 210 squares, which makes this the one row here that must be
    // confirmed without a question.
    QList<QPoint> block;
    for (int r = 0; r <= 13; ++r)
        for (int c = 0; c <= 14; ++c)
            block << QPoint(c, r);
    QTest::newRow("rows 0-13, columns 0-14") << block << 15 << 14;

    QList<QPoint> row;
    for (int c = 9; c < 17; ++c)
        row << QPoint(c, 20);
    QTest::newRow("one row of 8") << row << 8 << 1;

    QList<QPoint> column;
    // A single column at the right edge: the trimmed board is 1 wide, and its squares move from
    // column 28 to column 0.
    for (int r = 0; r < GridRows; ++r)
        column << QPoint(28, r);
    QTest::newRow("last column, full height") << column << 1 << 32;

    QList<QPoint> all;
    for (int r = 0; r < GridRows; ++r)
        for (int c = 0; c < GridCols; ++c)
            all << QPoint(c, r);
    QTest::newRow("all 928 cells") << all << 29 << 32;

    QList<QPoint> ring;
    // The middle cell lies inside the bounding box but is not drawn, so it must come out as -1 and
    // not be filled in with the rest.
    for (int r = 10; r < 15; ++r)
        for (int c = 3; c < 8; ++c)
            if (!(r == 12 && c == 5)) ring << QPoint(c, r);
    QTest::newRow("5 x 5 with a hole") << ring << 5 << 5;

    // Two squares with the whole grid as their bounding box: the size follows the extremes, not
    // the number of squares.
    QTest::newRow("two far corners") << QList<QPoint>{QPoint(28, 0), QPoint(0, 31)} << 29 << 32;
    QTest::newRow("one square") << QList<QPoint>{QPoint(17, 23)} << 1 << 1;
}

void TestEditVeld::trimsToBoundingBox() {
    QFETCH(QList<QPoint>, drawing);
    QFETCH(int, width);
    QFETCH(int, height);
    Veld veld; // no squares: the grid opens empty
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    QCOMPARE(dlg.editCount(), 0);
    for (const QPoint& p : drawing)
        clickCell(dlg, p.x(), p.y());
    const Drawing expected = toDrawing(drawing);
    QVERIFY(drawingOf(dlg) == expected);
    QCOMPARE(dlg.lblCount->text(), QString::number(drawing.size()));

    BoxAnswerer yes(QMessageBox::Yes);
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
    // The question comes for any count other than 210, here from 1 up to 928, and must come
    // exactly once.
    QCOMPARE(int(yes.seen.size()), drawing.size() == 210 ? 0 : 1);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(veld.VeldWidth, width);
    QCOMPARE(veld.VeldHeight, height);
    QVERIFY(veld == trimmedBoard(expected));

    // Shown again, the new board is centred and drawn exactly as it was confirmed.
    QVERIFY(openDialog(dlg));
    // What is kept is the shape, not the place. The row of 8 was drawn from column 9 in row 20,
    // but reopens from column (29 - 8) / 2 = 10 in row (32 - 1) / 2 = 15.
    QVERIFY(drawingOf(dlg) == boardSquares(veld, (32 - height) / 2, (29 - width) / 2));
}

void TestEditVeld::emptyDrawingGivesEmptyBoard() {
    Veld veld = openRectangle(3, 2);
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    // The 3 by 2 board opens at row 15, column 13. The offsets must match the dialog's centring,
    // or the six clicks would draw new squares beside the board instead of clearing it.
    const int rowOffset = (32 - 2) / 2, colOffset = (29 - 3) / 2;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            clickCell(dlg, colOffset + c, rowOffset + r);
    QCOMPARE(dlg.lblCount->text(), QStringLiteral("0"));
    QVERIFY(drawingOf(dlg).empty());

    BoxAnswerer yes(QMessageBox::Yes);
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
    QCOMPARE(int(yes.seen.size()), 1);
    QCOMPARE(veld.VeldWidth, 0);
    QCOMPARE(veld.VeldHeight, 0);
    // A size of 0 by 0 is not enough: a leftover 0 anywhere in the storage would still make the
    // board differ from a fresh one, so all cells are looked at, separators included.
    QVERIFY(std::all_of(veld.cells.begin(), veld.cells.end(), [](int code) { return code == -1; }));
}

void TestEditVeld::bottomRowFlipTouchesNoOtherCell_data() {
    QTest::addColumn<int>("col");
    QTest::newRow("column 0") << 0;
    QTest::newRow("column 13") << 13;
    QTest::newRow("column 27") << 27;
    // Column 28 of row 31 is the last cell of the grid, stored by rawIndex at 31 * 30 + 28 + 1 =
    // 959. An index slip here would show as a change in some other cell.
    QTest::newRow("column 28") << 28;
}

void TestEditVeld::bottomRowFlipTouchesNoOtherCell() {
    QFETCH(int, col);
    Veld veld;
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    clickCell(dlg, col, 31);
    // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
    // second macro argument. Comparing the whole drawing proves that no other cell changed.
    QVERIFY(drawingOf(dlg) == (Drawing{{col, 31}}));
    QCOMPARE(dlg.lblCount->text(), QStringLiteral("1"));
    QString mismatch = paintingMismatch(dlg);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    clickCell(dlg, col, 31);
    QVERIFY(drawingOf(dlg).empty());
    QCOMPARE(dlg.lblCount->text(), QStringLiteral("0"));
    // Painted again after switching off, since white left behind from the "on" state would not
    // show in the stored cells.
    mismatch = paintingMismatch(dlg);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestEditVeld::keyboardFlipsEveryCellItMovesTo_data() {
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QList<int>>("keys");
    // The start and the six steps are seven different cells, so this row ends with seven squares
    // on.
    QTest::newRow("a walk") << QPoint(5, 5)
                            << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                                          Qt::Key_Down,  Qt::Key_Down,  Qt::Key_Left};
    // Click (10, 10) on, Right turns (11, 10) on, Left turns (10, 10) off and Right turns (11, 10)
    // off. The drawing ends empty, with the current cell at (11, 10).
    QTest::newRow("there and back")
        << QPoint(10, 10) << QList<int>{Qt::Key_Right, Qt::Key_Left, Qt::Key_Right};
    // Left and Up cannot move from (0, 0). Down turns (0, 1) on, Up turns (0, 0) off again, and
    // the last Up does nothing, which leaves just (0, 1).
    QTest::newRow("against the top left edges")
        << QPoint(0, 0)
        << QList<int>{Qt::Key_Left, Qt::Key_Up, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up};
    QTest::newRow("against the bottom right edges")
        << QPoint(28, 31) << QList<int>{Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};
    // Home, End, Page Up and Page Down go to the first column, last column, first row and last
    // row, flipping the cell they land on but not those passed over. The second Page Down cannot
    // move, so five squares remain.
    QTest::newRow("jumps") << QPoint(12, 12)
                           << QList<int>{Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
                                         Qt::Key_PageDown, Qt::Key_PageDown};
}

void TestEditVeld::keyboardFlipsEveryCellItMovesTo() {
    QFETCH(QPoint, start);
    QFETCH(QList<int>, keys);

    // Step by step: each key moves the current cell (held inside the grid); a cell that
    // becomes current flips, a key that cannot move flips nothing.
    Drawing expected{{start.x(), start.y()}};
    int c = start.x(), r = start.y();
    for (int key : keys) {
        int nc = c, nr = r;
        if (key == Qt::Key_Left) nc = std::max(0, c - 1);
        if (key == Qt::Key_Right) nc = std::min(GridCols - 1, c + 1);
        if (key == Qt::Key_Up) nr = std::max(0, r - 1);
        if (key == Qt::Key_Down) nr = std::min(GridRows - 1, r + 1);
        if (key == Qt::Key_Home) nc = 0;
        if (key == Qt::Key_End) nc = GridCols - 1;
        if (key == Qt::Key_PageUp) nr = 0;
        if (key == Qt::Key_PageDown) nr = GridRows - 1;
        // Must come before the flip: a key held back by the edge would otherwise toggle the cell
        // it stayed on.
        if (nc == c && nr == r) continue;
        c = nc;
        r = nr;
        if (!expected.erase({c, r})) expected.insert({c, r});
    }

    Veld veld;
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    // The click both turns the start cell on and makes it the current cell, which is why
    // `expected` begins with that cell and the walk begins there.
    clickCell(dlg, start.x(), start.y());
    for (int key : keys)
        QTest::keyClick(dlg.DrgEditVeld, Qt::Key(key));
    QVERIFY(drawingOf(dlg) == expected);
    QCOMPARE(dlg.lblCount->text(), QString::number(expected.size()));
    // The drawing alone could match with the current cell in the wrong place, since a blocked key
    // leaves no trace, so the position is checked as well.
    QCOMPARE(dlg.DrgEditVeld->col(), c);
    QCOMPARE(dlg.DrgEditVeld->row(), r);
    const QString mismatch = paintingMismatch(dlg);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestEditVeld::pointerFlipsOnlyWherePressBegan() {
    Veld veld;
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    QWidget* grid = dlg.DrgEditVeld;

    // A drag flips the cell where the press began, not the one where it ends.
    QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, cellCentre(dlg, 3, 4));
    QTest::mouseMove(grid, cellCentre(dlg, 6, 4));
    QVERIFY2(drawingOf(dlg).empty(), "a cell flips when the click is released, not before");
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, cellCentre(dlg, 6, 4));
    // The cells between press and release stay off too: without Shift or Ctrl a drag is no line or
    // rectangle.
    QVERIFY(drawingOf(dlg) == (Drawing{{3, 4}}));

    // The free space below the last row is no cell.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier,
                      gridOrigin(dlg) + QPoint(5 * Pitch + 5, GridRows * Pitch + 10));
    // The point lies at 32 * 22 + 10 = 714 pixels down, which is row 32 after division by the
    // pitch. It has to be rejected; holding it to the last row would flip (5, 31).
    QVERIFY(drawingOf(dlg) == (Drawing{{3, 4}}));

    // Only the left button draws.
    QTest::mouseClick(grid, Qt::RightButton, Qt::NoModifier, cellCentre(dlg, 10, 10));
    QVERIFY(drawingOf(dlg) == (Drawing{{3, 4}}));

    // The grid line right of and below a cell belongs to that cell.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier,
                      gridOrigin(dlg) + QPoint(12 * Pitch + CellPx + 1, 7 * Pitch + CellPx + 1));
    // The click was at 12 * 22 + 21 = 285 across and 7 * 22 + 21 = 175 down, the last pixel before
    // the next column at 286 and the next row at 176. Dividing by the pitch still gives (12, 7).
    QVERIFY(drawingOf(dlg) == (Drawing{{3, 4}, {12, 7}}));
    QCOMPARE(dlg.lblCount->text(), QStringLiteral("2"));
    const QString mismatch = paintingMismatch(dlg);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestEditVeld::openAndSaveLeaveTheDesignedControls() {
    Veld veld = loadEntry(1);
    TfrmEdit dlg(veld);
    // These are the fixed positions of the designed form, so a layout change that moves them fails
    // here even when nothing overlaps. For the count label the corner alone is fixed, not the
    // size.
    QCOMPARE(dlg.cmdOK->geometry(), QRect(654, 8, 81, 33));
    QCOMPARE(dlg.cmdCancel->geometry(), QRect(654, 56, 81, 33));
    QCOMPARE(dlg.lblCount->pos(), QPoint(687, 440));
    QCOMPARE(dlg.cmdOpen->text(), QStringLiteral("Open\u2026"));
    QCOMPARE(dlg.cmdSave->text(), QStringLiteral("Save\u2026"));
    // The casts give both braced lists the single element type QWidget*; without them the
    // differing widget classes leave nothing to deduce a list type from.
    for (QWidget* added : {static_cast<QWidget*>(dlg.cmdOpen), static_cast<QWidget*>(dlg.cmdSave)})
        for (QWidget* designed :
             {static_cast<QWidget*>(dlg.cmdOK), static_cast<QWidget*>(dlg.cmdCancel),
              static_cast<QWidget*>(dlg.DrgEditVeld), static_cast<QWidget*>(dlg.lblCount)})
            QVERIFY(!added->geometry().intersects(designed->geometry()));
    QVERIFY(!dlg.cmdOpen->geometry().intersects(dlg.cmdSave->geometry()));
    // The designed tab order first, the new buttons after it.
    auto nextTabStop = [](QWidget* w) {
        // Takes at least one step, so it does not return its own argument unless the chain has
        // come full circle, and skips widgets such as labels that Tab does not stop at. It looks
        // at the focus policy alone, so a disabled Undo button still has its place in the order.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    QCOMPARE(nextTabStop(dlg.cmdOK), dlg.cmdCancel);
    QCOMPARE(nextTabStop(dlg.cmdCancel), dlg.DrgEditVeld);
    QCOMPARE(nextTabStop(dlg.DrgEditVeld), dlg.cmdOpen);
    QCOMPARE(nextTabStop(dlg.cmdOpen), dlg.cmdSave);
    // Then the drawing tools, and round to OK again.
    QWidget* previous = dlg.cmdSave;
    for (QWidget* tool : {static_cast<QWidget*>(dlg.cmdUndo), static_cast<QWidget*>(dlg.cmdRedo),
                          static_cast<QWidget*>(dlg.cmdClear), static_cast<QWidget*>(dlg.cmdFill),
                          static_cast<QWidget*>(dlg.cmdInvert)}) {
        QCOMPARE(nextTabStop(previous), tool);
        previous = tool;
    }
    // The focus chain is a ring, so the last tool must lead back to OK; a widget slipped in at the
    // end would show up here.
    QCOMPARE(nextTabStop(previous), dlg.cmdOK);
}

void TestEditVeld::openedBoardIsDrawnAndConfirmed() {
    ForgetSettings();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("corners.txt"));
    // Seven by four with the corners as walls leaves 28 - 4 = 24 squares. The expected board is
    // built by hand below, so reading the file is not checked against the reader itself.
    writeFile(path, "#.....#\n.......\n.......\n#.....#\n");
    Veld expected;
    expected.VeldWidth = 7;
    expected.VeldHeight = 4;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 7; ++c)
            if (!((r == 0 || r == 3) && (c == 0 || c == 6)))
                expected.cells[static_cast<std::size_t>(rawIndex(r, c))] = 0;

    Veld veld = loadEntry(2);
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    {
        ModalAnswerer answerer;
        answerer.answer = ModalAnswerer::ChooseFile(path);
        QTest::mouseClick(dlg.cmdOpen, Qt::LeftButton);
        // One file dialog and nothing else: a message box after it would mean the file was
        // refused.
        QCOMPARE(answerer.kinds(), QStringList({"open"}));
    }
    // Seven by four is centred at row 14, column 11, and the puzzle drawn before must be gone
    // entirely.
    QVERIFY(drawingOf(dlg) == centred(expected));
    QCOMPARE(dlg.lblCount->text(), QStringLiteral("24"));
    QVERIFY(veld == loadEntry(2)); // nothing is applied before OK

    BoxAnswerer yes(QMessageBox::Yes);
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
    QCOMPARE(int(yes.seen.size()), 1); // 24 squares, not 210
    QVERIFY(veld == expected);
}

void TestEditVeld::openRefusesWhatIsNotABoard_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");
    QTest::newRow("a letter on line 3")
        << QByteArray("...\n...\n.o.\n") << "line 3, column 2: unexpected 'o'";
    // The widest row allowed is 29, so the message names column 30, the first one too many. Lines
    // and columns in these messages count from 1.
    QTest::newRow("a row too wide") << QByteArray(30, '.') + "\n"
                                    << "line 1, column 30: row is 30 columns wide";
    QTest::newRow("too many rows")
        << QByteArray(".\n").repeated(40) << "line 33: board has 40 rows";
    QTest::newRow("a tab") << QByteArray("..\t.\n") << "line 1, column 3: unexpected byte 9";
    QTest::newRow("nothing") << QByteArray() << "the board is empty";
}

void TestEditVeld::openRefusesWhatIsNotABoard() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    ForgetSettings();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wrong.txt"));
    writeFile(path, contents);

    Veld veld = loadEntry(1);
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    // Makes the drawing differ from the board by one square. A refused file that emptied the grid
    // or reloaded the board would then show, either in the cells or in the count of 211.
    clickCell(dlg, 0, 0);
    const Drawing before = drawingOf(dlg);
    ModalAnswerer answerer;
    answerer.answer = ModalAnswerer::ChooseFile(path);
    QTest::mouseClick(dlg.cmdOpen, Qt::LeftButton);
    QCOMPARE(answerer.kinds(), QStringList({"open", "message"}));
    const QString text = answerer.seen.back().text;
    // Compares just the beginning, so the message may go on after the expected part. On failure
    // the full text is printed.
    QVERIFY2(text.startsWith(QStringLiteral("wrong.txt is not a board: ") + message),
             qPrintable(text));
    QVERIFY(drawingOf(dlg) == before);
    QCOMPARE(dlg.lblCount->text(), QStringLiteral("211"));
    QVERIFY(veld == loadEntry(1));
}

void TestEditVeld::savedDrawingOpensAsTheSameBoard() {
    ForgetSettings();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawn.txt"));
    Veld veld = loadEntry(1);
    Drawing drawing;
    {
        TfrmEdit dlg(veld);
        QVERIFY(openDialog(dlg));
        // One square off and one on keep the count at 210, so the board can be confirmed later
        // without a question, while its shape is no longer that of any loaded entry's copy used
        // here.
        clickCell(dlg, 8 + 3, 6 + 5);  // a square taken away
        clickCell(dlg, 8 + 12, 6 + 9); // and one added outside
        drawing = drawingOf(dlg);
        ModalAnswerer answerer;
        answerer.answer =
            ModalAnswerer::ChooseFile(dir.filePath(QStringLiteral("drawn"))); // ".txt" added
        QTest::mouseClick(dlg.cmdSave, Qt::LeftButton);
        QCOMPARE(answerer.kinds(), QStringList({"save"}));
        QCOMPARE(answerer.hung, 0);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read without text translation, so line endings count too. The expected bytes are derived
    // from the drawing as it stood on screen before saving.
    QCOMPARE(file.readAll(), boardText(drawing));
    QVERIFY(veld == loadEntry(1)); // saving applies nothing

    // Opened in an editor on another board, it is the drawing again, centred.
    Veld other = loadEntry(5);
    TfrmEdit dlg(other);
    QVERIFY(openDialog(dlg));
    ModalAnswerer answerer;
    answerer.answer = ModalAnswerer::ChooseFile(path);
    QTest::mouseClick(dlg.cmdOpen, Qt::LeftButton);
    // The square added at column 20 makes the saved board 13 by 19. It is centred on its own size,
    // not on that of the board this editor was opened with.
    QVERIFY(drawingOf(dlg) == centred(trimmedBoard(drawing)));
    QCOMPARE(dlg.editCount(), 210);
    BoxAnswerer none(QMessageBox::No);
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
    // Saving and opening together must lose nothing: the other editor's board ends up as the
    // trimmed drawing, with no trace of entry 5.
    QVERIFY(other == trimmedBoard(drawing));
}

void TestEditVeld::nothingDrawnIsNotSaved() {
    ForgetSettings();
    Veld veld; // no square at all
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    ModalAnswerer answerer;
    QTest::mouseClick(dlg.cmdSave, Qt::LeftButton);
    // A lone message means the check comes before the file dialog, so the user is not asked for a
    // name first.
    QCOMPARE(answerer.kinds(), QStringList({"message"}));
    QCOMPARE(answerer.seen.front().text,
             QStringLiteral("There is nothing to save: no square is drawn."));
}

namespace {

// The tools, each one step of the history.
enum class Tool { Click, Line, Diagonal, Rectangle, ErasingRectangle, Clear, Fill, Invert, Open };

// The cells from (c0, r0) to (c1, r1), corners included.
Drawing block(int c0, int r0, int c1, int r1) {
    // Expects c0 <= c1 and r0 <= r1; with the corners the other way round the loops do not run and
    // the set is empty.
    Drawing d;
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r)
            d.insert({c, r});
    return d;
}

// The modifier is given with the press and the release, as QTest's mouseMove has no parameter for
// it. A single move goes straight to the end point, so the cells between have to be worked out by
// the grid.
void drag(TfrmEdit& dlg, Qt::KeyboardModifier modifier, Cell from, Cell to) {
    QTest::mousePress(dlg.DrgEditVeld, Qt::LeftButton, modifier,
                      cellCentre(dlg, from.first, from.second));
    QTest::mouseMove(dlg.DrgEditVeld, cellCentre(dlg, to.first, to.second));
    QTest::mouseRelease(dlg.DrgEditVeld, Qt::LeftButton, modifier,
                        cellCentre(dlg, to.first, to.second));
}

} // namespace

void TestEditVeld::toolsAreUndoneExactly_data() {
    // Passed as a plain int, because a test column needs a type known to Qt's meta-type system;
    // the test casts it back.
    QTest::addColumn<int>("tool");
    QTest::addColumn<QList<QPoint>>("added");   // cells the tool turns on
    QTest::addColumn<QList<QPoint>>("removed"); // cells it turns off
    // The 12 by 19 puzzle opens at columns 8 to 19, rows 6 to 24.
    auto points = [](const Drawing& d) {
        QList<QPoint> list;
        for (const Cell& c : d)
            list << QPoint(c.first, c.second);
        return list;
    };
    // The full rectangle has 12 * 19 = 228 cells and the puzzle 210 squares, so `gaps` below
    // receives the 18 walls.
    const Drawing board = block(8, 6, 19, 24);
    Drawing gaps; // the puzzle's walls inside its rectangle
    {
        const Drawing squares = centred(loadEntry(1));
        for (const Cell& c : board)
            if (!squares.count(c)) gaps.insert(c);
    }
    // Cell (2, 3) lies outside the board, so this click turns a square on.
    QTest::newRow("click") << int(Tool::Click) << points({{2, 3}}) << QList<QPoint>();
    QTest::newRow("Shift drag: a line")
        << int(Tool::Line) << points(block(1, 1, 6, 1)) << QList<QPoint>();
    QTest::newRow("Shift drag: a diagonal")
        << int(Tool::Diagonal) << points({{1, 1}, {2, 2}, {3, 3}, {4, 4}}) << QList<QPoint>();
    QTest::newRow("Ctrl drag: a rectangle")
        << int(Tool::Rectangle) << points(block(0, 0, 3, 2)) << QList<QPoint>();
    // Whether Ctrl draws or erases follows from the cell where the drag begins; here that is a
    // square, so the 3 by 2 block is switched off.
    QTest::newRow("Ctrl drag from a square: erased")
        << int(Tool::ErasingRectangle) << QList<QPoint>() << points(block(10, 10, 12, 11));
    // The list holds the 18 walls too, which does no harm: erasing a cell that is not in the set
    // changes nothing.
    QTest::newRow("clear") << int(Tool::Clear) << QList<QPoint>() << points(board);
    // Fill is bounded by the rectangle round the drawing, so it adds 18 cells for a total of 228
    // and leaves the rest of the grid off.
    QTest::newRow("fill") << int(Tool::Fill) << points(gaps) << QList<QPoint>();
    Drawing squares;
    for (const Cell& c : board)
        if (!gaps.count(c)) squares.insert(c);
    // Invert works inside the same rectangle: the 210 squares go off and the 18 walls come on.
    QTest::newRow("invert") << int(Tool::Invert) << points(gaps) << points(squares);
    // The 2 by 2 file is centred at column (29 - 2) / 2 = 13 and row (32 - 2) / 2 = 15, in the
    // middle of the board it replaces.
    QTest::newRow("open") << int(Tool::Open) << points(block(13, 15, 14, 16)) << points(board);
}

void TestEditVeld::toolsAreUndoneExactly() {
    QFETCH(int, tool);
    QFETCH(QList<QPoint>, added);
    QFETCH(QList<QPoint>, removed);
    ForgetSettings();
    Veld veld = loadEntry(1);
    const Veld original = veld;
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    // The keys of undo and redo belong to the active window.
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    const Drawing before = drawingOf(dlg);
    // Loading the board is not a step of the history, so a freshly opened editor has nothing to
    // undo or redo.
    QVERIFY(!dlg.cmdUndo->isEnabled() && !dlg.cmdRedo->isEnabled());
    Drawing after = before;
    // Removal has to come first. For the opened file the four new squares lie inside the rectangle
    // being cleared, and the other order would erase them again.
    for (const QPoint& p : removed)
        after.erase({p.x(), p.y()});
    for (const QPoint& p : added)
        after.insert({p.x(), p.y()});

    QTemporaryDir dir;
    ModalAnswerer answerer;
    switch (static_cast<Tool>(tool)) {
    case Tool::Click:
        clickCell(dlg, 2, 3);
        break;
    case Tool::Line:
        drag(dlg, Qt::ShiftModifier, {1, 1}, {6, 1});
        break;
    case Tool::Diagonal:
        drag(dlg, Qt::ShiftModifier, {1, 1}, {4, 4});
        break;
    case Tool::Rectangle:
        drag(dlg, Qt::ControlModifier, {0, 0}, {3, 2});
        break;
    case Tool::ErasingRectangle:
        // Drags from the lower right corner to the upper left, so the rectangle must sort its
        // corners; the expected block is the same either way.
        drag(dlg, Qt::ControlModifier, {12, 11}, {10, 10});
        break;
    case Tool::Clear:
        dlg.cmdClear->click();
        break;
    case Tool::Fill:
        dlg.cmdFill->click();
        break;
    case Tool::Invert:
        dlg.cmdInvert->click();
        break;
    case Tool::Open: {
        const QString path = dir.filePath(QStringLiteral("square.txt"));
        writeFile(path, "..\n..\n");
        answerer.answer = ModalAnswerer::ChooseFile(path);
        // Returns once the file dialog has been answered, so the new drawing is already in place
        // for the checks after the switch.
        dlg.cmdOpen->click();
        // The off-screen platform does not hand the activation back after the file dialog,
        // as a window manager does.
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        break;
    }
    }
    // Comes before the full comparison because QCOMPARE prints both sizes on failure, while the
    // QVERIFY after it can say no more than that the drawings differ.
    QCOMPARE(drawingOf(dlg).size(), after.size());
    QVERIFY(drawingOf(dlg) == after);
    QCOMPARE(dlg.lblCount->text(), QString::number(after.size()));
    QVERIFY(dlg.cmdUndo->isEnabled());

    // Undo brings back the drawing before, cell for cell, with its count; redo the one after.
    QTest::keyClick(&dlg, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(drawingOf(dlg) == before);
    QCOMPARE(dlg.lblCount->text(), QString::number(before.size()));
    // One undo must use up the history, which proves that a drag over several cells was recorded
    // as a single step.
    QVERIFY(!dlg.cmdUndo->isEnabled() && dlg.cmdRedo->isEnabled());
    QTest::keyClick(&dlg, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(drawingOf(dlg) == after);
    QCOMPARE(dlg.editCount(), static_cast<std::int32_t>(after.size()));
    // Undoes the redo, so that the confirmation below starts from the original drawing.
    QTest::keyClick(&dlg, Qt::Key_Z, Qt::ControlModifier);

    // Undone, the drawing confirms as the board it was: the board unchanged.
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
    QCOMPARE(veld, original);
    // The Open row has an "open" entry in the list, so the test looks for a message in particular
    // and does not expect the list to be empty.
    QVERIFY(!answerer.kinds().contains(QStringLiteral("message"))); // no 210 question
}

void TestEditVeld::countSaysHowFarFrom210() {
    Veld veld = loadEntry(1);
    TfrmEdit dlg(veld);
    QVERIFY(openDialog(dlg));
    QCOMPARE(dlg.lblCountHint->text(), QStringLiteral("210 squares"));
    clickCell(dlg, 0, 0);
    // Cell (0, 0) is outside the board, which starts at column 8, row 6, so the click adds a
    // square and the count becomes 211.
    QCOMPARE(dlg.lblCountHint->text(), QStringLiteral("1 over 210"));
    // Ctrl with the arrows moves the current cell and flips nothing; Space flips it.
    QTest::keyClick(dlg.DrgEditVeld, Qt::Key_Right, Qt::ControlModifier);
    // From the clicked (0, 0), Right and Down lead to (1, 1). Without Ctrl these moves would have
    // turned on two more cells, so a count still at 211 shows that they flipped nothing.
    QTest::keyClick(dlg.DrgEditVeld, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(dlg.DrgEditVeld->col(), 1);
    QCOMPARE(dlg.DrgEditVeld->row(), 1);
    QCOMPARE(dlg.editCount(), 211);
    QTest::keyClick(dlg.DrgEditVeld, Qt::Key_Space);
    QVERIFY(dlg.editCell(1, 1));
    dlg.cmdClear->click();
    // The hint measures the distance from 210 in either direction, so an empty grid falls short by
    // the full 210.
    QCOMPARE(dlg.lblCountHint->text(), QStringLiteral("210 short of 210"));
}

// Supplies a main that creates the QApplication the widgets need and runs the test slots. The moc
// output is included after it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_MAIN(TestEditVeld)
#include "tst_editveld.moc"
