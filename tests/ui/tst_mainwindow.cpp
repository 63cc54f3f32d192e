// The main window without a run: its state after start-up, the layout for every built-in
// puzzle and for boards of other shapes, the messages of the list and of Start, the
// mirrored non-stop boxes, the editor hook and the clipboard.

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QtTest>

#include "modalanswerer.h"
#include "render/boardrenderer.h"
#include "ui/boardpicture.h"
#include "ui/boardviewlayout.h"
#include "uifixture.h"

using namespace tessal::ui;
using namespace tessal::render;

namespace {

std::string RectangleText(int width, int height) {
    std::string text;
    for (int r = 0; r < height; ++r)
        text += std::string(static_cast<std::size_t>(width), '.') + "\n";
    return text;
}

QSize ClientFor(QSize outer, QMargins frame) {
    return outer - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

// The window's client size for an outer size, with the status line's room below the
// pictures: the window grows only where the frame leaves less than that.
// The window's board as its own picture drawn on white, `size` large.
QImage BoardOnWhite(TfrmTessal& w, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        DrawBoard(painter, w.veld());
    }
    return image;
}

void CheckWindowSize(TfrmTessal& w, QSize outer) {
    const QMargins frame = w.windowFrameMargins();
    const BoardViewLayout& l = w.boardViewLayout();
    const int picturesBottom = l.copyPos.y() + l.picture.height();
    QSize client = ClientFor(outer, frame);
    QVERIFY(w.lblStatus->geometry().top() >= picturesBottom);
    client.setHeight(std::max(client.height(), w.lblStatus->geometry().bottom() + 1));
    QCOMPARE(w.size(), client);
    QCOMPARE(w.minimumSize(), client);
    QCOMPARE(w.maximumSize(), client);
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { forms_ = std::make_unique<Forms>(); }
    void cleanup() { forms_.reset(); }

    void startUpState();
    void choosingAPuzzle_data();
    void choosingAPuzzle();
    void choosingByKeyboard();
    void layoutArithmetic_data();
    void layoutArithmetic();
    void outerSizeHoldsOnScreen();
    void smallAndWideBoards();
    void largestBoardIsDrawnWhole();
    void noPuzzelSelected();
    void diagnosticLinesOneAtATime();
    void nonStopBoxesMirrorEachOther();
    void editorThenLayout();
    void keysShownInTooltips();
    void solutionDialogOpensOnNext();
    void differentOnlyGoesWithFastSearch();
    void copyPictureIsTheCurrentBoard();
    void hoeraDialogDesign();

private:
    std::unique_ptr<Forms> forms_;
};

void TestMainWindow::startUpState() {
    TfrmTessal& w = *forms_->frmTessal;
    QCOMPARE(w.objectName(), QStringLiteral("frmTessal"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Beat the computer no.600"));
    const QStringList names = {QStringLiteral("Beat the computer no.600"),
                               QStringLiteral("15x15 square with center hole"),
                               QStringLiteral("13x16 rectangle with 2 dots"),
                               QStringLiteral("parallellogram"), QStringLiteral("triangle")};
    QCOMPARE(w.cmbPuzzels->count(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(w.cmbPuzzels->itemText(i), names[i]);
    QCOMPARE(w.cmbPuzzels->currentIndex(), 0);
    QCOMPARE(w.lblSyms->text(), QStringLiteral("Vertically symmetrical only - seems possible"));
    QVERIFY(w.ParityOk());
    QCOMPARE(w.lblOplNr->text(), QString());
    QCOMPARE(w.Label1->text(), QStringLiteral("Wich puzzle?"));
    QVERIFY(w.cmdStart->isEnabled());
    QVERIFY(w.cmdEditVeld->isEnabled());
    QVERIFY(!w.cmdStop->isEnabled());
    QVERIFY(w.cmdClipImage->isEnabled());
    QVERIFY(w.cmbPuzzels->isEnabled());
    QVERIFY(!w.chbNonStop->isChecked());
    QVERIFY(!w.chbSaveIt->isChecked());
    QVERIFY(!w.cbxStepMode->isChecked());
    QCOMPARE(w.cmdClipImage->toolTip(), QStringLiteral("Copy picture to clipboard"));
    QCOMPARE(w.solver().refreshInterval(), std::int64_t{2'000'000});
    // The start-up rectangle, 20 by 30, was drawn first and fixed the bitmaps' size.
    QCOMPARE(w.imgVeld->bitmap().size(), QSize(402, 602));
    QCOMPARE(w.imgCopy->bitmap().size(), QSize(402, 602));
    // Tab moves through the controls in their designed order.
    const QList<QWidget*> tabOrder = {w.cmbPuzzels, w.chbNonStop, w.cmdEditVeld,  w.cmdStop,
                                      w.cmdStart,   w.chbSaveIt,  w.cmdClipImage, w.cbxStepMode};
    QList<QWidget*> visited;
    for (QWidget* next = w.cmbPuzzels->nextInFocusChain(); next != w.cmbPuzzels;
         next = next->nextInFocusChain())
        if (tabOrder.contains(next) && !visited.contains(next)) visited << next;
    QCOMPARE(visited, tabOrder.mid(1));
    // Every control the program names can be found by that name.
    for (const char* name : {"imgVeld", "cmbPuzzels", "Label1", "imgCopy", "lblOplNr", "chbNonStop",
                             "lblSyms", "dlgSave", "chbSaveIt", "lblAuthor", "cmdEditVeld",
                             "cmdStop", "cmdStart", "cmdClipImage", "cbxStepMode", "lblStatus"})
        QVERIFY2(w.findChild<QWidget*>(QLatin1String(name)), name);
}

void TestMainWindow::choosingAPuzzle_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("syms");
    // Picture W x H = 20 per square + 2; all five lie side by side.
    QTest::newRow("Beat the computer") << 0 << "Beat the computer no.600" << QSize(242, 382)
                                       << "Vertically symmetrical only - seems possible";
    QTest::newRow("15x15") << 1 << "15x15 square with center hole" << QSize(302, 302)
                           << "Horizontally en vertically symm. (e.g. rectangle) - seems possible";
    QTest::newRow("13x16") << 2 << "13x16 rectangle with 2 dots" << QSize(262, 342)
                           << "Horizontally symmetrical only - seems possible";
    QTest::newRow("parallellogram")
        << 3 << "parallellogram" << QSize(282, 562) << "Point-symmetrical only - seems possible";
    QTest::newRow("triangle") << 4 << "triangle" << QSize(402, 402)
                              << "symmetrical over ONE diagonal - seems possible";
}

void TestMainWindow::choosingAPuzzle() {
    QFETCH(int, item);
    QFETCH(QString, caption);
    QFETCH(QSize, picture);
    QFETCH(QString, syms);
    TfrmTessal& w = *forms_->frmTessal;
    // Away to another puzzle first, so the choice really changes the board.
    w.cmbPuzzels->setCurrentIndex((item + 1) % 5);
    emit w.cmbPuzzels->activated((item + 1) % 5);
    w.cmbPuzzels->setCurrentIndex(item);
    emit w.cmbPuzzels->activated(item);

    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(w.lblSyms->text(), syms);
    // However long, the text stays clear of the check boxes beside it and the buttons below.
    QVERIFY(w.lblSyms->geometry().right() < w.chbNonStop->x());
    QVERIFY(w.lblSyms->geometry().bottom() < w.cmdEditVeld->y());
    QVERIFY(w.lblSyms->geometry().top() > w.Label1->geometry().top());
    QVERIFY(w.lblSyms->heightForWidth(w.lblSyms->width()) <= w.lblSyms->height() ||
            !w.lblSyms->wordWrap());
    QCOMPARE(w.imgVeld->geometry(), QRect(QPoint(32, 116), picture));
    QCOMPARE(w.imgCopy->geometry(), QRect(QPoint(32 + picture.width() + 40, 116), picture));
    const QSize outer(std::max(440, 2 * picture.width() + 112), picture.height() + 156);
    QCOMPARE(w.boardViewLayout().outer, outer);
    CheckWindowSize(w, outer);
    QCOMPARE(w.lblAuthor->x(), outer.width() - 132 - 20);
    // Both pictures show the chosen board, empty: its own picture drawn on white.
    const QImage expected = BoardOnWhite(w, picture);
    QCOMPARE(w.imgVeld->picture(picture), expected);
    QCOMPARE(w.imgCopy->picture(picture), expected);
    QCOMPARE(w.veld().emptyCount(), 210);
}

void TestMainWindow::choosingByKeyboard() {
    TfrmTessal& w = *forms_->frmTessal;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.cmbPuzzels->setFocus();
    QTest::keyClick(w.cmbPuzzels, Qt::Key_Down);
    QCOMPARE(w.windowTitle(), QStringLiteral("15x15 square with center hole"));
    QCOMPARE(w.veld().VeldWidth, 15);
    QCOMPARE(w.veld().VeldHeight, 15);
}

void TestMainWindow::layoutArithmetic_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("below");
    QTest::addColumn<QSize>("outer");
    QTest::newRow("12x19 beside") << 12 << 19 << false << QSize(596, 538);
    QTest::newRow("20x20 beside") << 20 << 20 << false << QSize(916, 558);
    QTest::newRow("20x11 below") << 20 << 11 << true << QSize(474, 640);
    // W 122, H 102: 6H = 612 is not below 5W = 610, so beside, at the 440 minimum.
    QTest::newRow("6x5 just beside") << 6 << 5 << false << QSize(440, 102 + 156);
    // W 142, H 102: 612 < 710, below.
    QTest::newRow("7x5 just below") << 7 << 5 << true << QSize(440, 2 * 102 + 196);
    QTest::newRow("1x1 minimum width") << 1 << 1 << false << QSize(440, 22 + 156);
    QTest::newRow("29x32 largest") << 29 << 32 << false << QSize(2 * 582 + 112, 642 + 156);
    QTest::newRow("29x1 long row") << 29 << 1 << true << QSize(582 + 72, 2 * 22 + 196);
}

void TestMainWindow::layoutArithmetic() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, below);
    QFETCH(QSize, outer);
    const BoardViewLayout l = LayOutBoardView(width, height);
    const QSize picture(width * 20 + 2, height * 20 + 2);
    QCOMPARE(l.picture, picture);
    QCOMPARE(l.copyBelow, below);
    QCOMPARE(l.veldPos, QPoint(32, 116));
    QCOMPARE(l.copyPos, below ? QPoint(32, 116 + picture.height() + 40)
                              : QPoint(32 + picture.width() + 40, 116));
    QCOMPARE(l.outer, outer);
    QCOMPARE(l.authorLeft, outer.width() - 152);
}

void TestMainWindow::outerSizeHoldsOnScreen() {
    // Shown, the window's frame comes off the outer size: frame and client together are
    // the laid-out size (as far as the status line leaves room).
    TfrmTessal& w = *forms_->frmTessal;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.pos(), QPoint(205, 108));
    CheckWindowSize(w, QSize(596, 538));
    w.cmbPuzzels->setCurrentIndex(4);
    emit w.cmbPuzzels->activated(4);
    CheckWindowSize(w, QSize(916, 558));
    SetBoard(w, RectangleText(20, 11));
    CheckWindowSize(w, QSize(474, 640));
}

void TestMainWindow::smallAndWideBoards() {
    TfrmTessal& w = *forms_->frmTessal;
    // 20 by 11: W 402, H 222, more than 1.2 times as wide as high, so the solution goes below.
    SetBoard(w, RectangleText(20, 11));
    QCOMPARE(w.imgVeld->geometry(), QRect(32, 116, 402, 222));
    QCOMPARE(w.imgCopy->geometry(), QRect(32, 116 + 222 + 40, 402, 222));
    QCOMPARE(w.boardViewLayout().outer, QSize(474, 640));
    CheckWindowSize(w, QSize(474, 640));
    // A board from outside the list keeps the caption of the chosen puzzle.
    QCOMPARE(w.windowTitle(), QStringLiteral("Beat the computer no.600"));

    // Six squares in a row: never narrower than 440.
    SetBoard(w, RectangleText(6, 1));
    QCOMPARE(w.boardViewLayout().outer, QSize(440, 2 * 22 + 196));
    CheckWindowSize(w, QSize(440, 2 * 22 + 196));
    QCOMPARE(w.lblAuthor->x(), 440 - 132 - 20);
    QCOMPARE(
        w.lblSyms->text(),
        QStringLiteral("Horizontally en vertically symm. (e.g. rectangle) - seems impossible!"));
    QVERIFY(!w.ParityOk());
}

void TestMainWindow::largestBoardIsDrawnWhole() {
    TfrmTessal& w = *forms_->frmTessal;
    // 29 by 32 has 928 squares: laid out without an analysis, so the symmetry text stays.
    SetBoard(w, RectangleText(29, 32));
    QCOMPARE(w.lblSyms->text(), QStringLiteral("Vertically symmetrical only - seems possible"));
    const QSize picture(582, 642);
    QCOMPARE(w.imgVeld->size(), picture);
    QVERIFY(w.imgVeld->bitmap().width() >= 582 && w.imgVeld->bitmap().height() >= 642);
    const QImage expected = BoardOnWhite(w, picture);
    QCOMPARE(w.imgVeld->picture(picture), expected);
    QCOMPARE(w.imgCopy->picture(picture), expected);
    w.cmdClipImage->click();
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), expected);

    // Back to a smaller board: the grown bitmaps keep their size, the picture is the board's.
    w.cmbPuzzels->setCurrentIndex(0);
    emit w.cmbPuzzels->activated(0);
    QCOMPARE(w.imgVeld->size(), QSize(242, 382));
    w.cmdClipImage->click();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(242, 382));
}

void TestMainWindow::noPuzzelSelected() {
    TfrmTessal& w = *forms_->frmTessal;
    ModalAnswerer answerer;
    w.chbSaveIt->setChecked(true);
    w.cmbPuzzels->setCurrentIndex(-1);
    w.cmbPuzzelsChange();
    w.cmdStart->click();
    QCOMPARE(answerer.texts(), QStringList({"No puzzel selected", "No puzzel selected"}));
    // Neither the board nor the buttons changed; no save dialog came up and no run began.
    QCOMPARE(w.windowTitle(), QStringLiteral("Beat the computer no.600"));
    QCOMPARE(w.veld().VeldWidth, 12);
    QVERIFY(w.cmdStart->isEnabled());
    QVERIFY(!w.cmdStop->isEnabled());
    QCOMPARE(w.lblStatus->text(), QString());
    QCOMPARE(answerer.hung, 0);
}

void TestMainWindow::diagnosticLinesOneAtATime() {
    TfrmTessal& w = *forms_->frmTessal;
    ModalAnswerer answerer;
    int openBoxes = 0;
    answerer.answer = [&](QWidget* box) {
        int visible = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top) && top->isVisible()) ++visible;
        openBoxes = std::max(openBoxes, visible);
        ModalAnswerer::DefaultAnswer(box);
    };
    // One square and a wall beside it: equal to its top-bottom mirror, its quarter turn and
    // its main-diagonal mirror, and to nothing else, a combination with no symmetry class.
    SetBoard(w, ".#");
    QCOMPARE(answerer.texts(), QStringList({"UpDown=Ja", "LeftRight=Nee", "RotHalf=Nee",
                                            "RotKwart=Ja", "DiagForward=Nee", "DiagBackward=Ja"}));
    QCOMPARE(openBoxes, 1);
    QCOMPARE(w.lblSyms->text(), QStringLiteral(" - seems possible"));
    QCOMPARE(answerer.hung, 0);
}

void TestMainWindow::nonStopBoxesMirrorEachOther() {
    TfrmTessal& w = *forms_->frmTessal;
    TfrmHoera& d = *forms_->frmHoera;
    w.chbNonStop->click();
    QVERIFY(w.chbNonStop->isChecked());
    QVERIFY(d.chbNonStop->isChecked());
    d.chbNonStop->click();
    QVERIFY(!d.chbNonStop->isChecked());
    QVERIFY(!w.chbNonStop->isChecked());
    d.chbNonStop->click();
    QVERIFY(w.chbNonStop->isChecked());
    w.chbNonStop->click();
    QVERIFY(!d.chbNonStop->isChecked());
}

void TestMainWindow::editorThenLayout() {
    TfrmTessal& w = *forms_->frmTessal;
    ModalAnswerer answerer;
    QDialog editor(&w);
    editor.setObjectName(QStringLiteral("editor"));
    w.setEditor(&editor);
    answerer.answer = [&](QWidget* box) {
        QCOMPARE(box, &editor);
        // The editor works on the window's own board.
        w.veld() = BoardFromText(RectangleText(6, 1));
        editor.reject();
    };
    w.cmdEditVeld->click();
    QCOMPARE(answerer.kinds(), QStringList({"QDialog"}));
    QCOMPARE(w.imgVeld->size(), QSize(122, 22));
    QCOMPARE(w.imgCopy->pos(), QPoint(32, 116 + 22 + 40));
    QCOMPARE(
        w.lblSyms->text(),
        QStringLiteral("Horizontally en vertically symm. (e.g. rectangle) - seems impossible!"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Beat the computer no.600"));

    // Without an editor Edit... lays the board out again, which empties a small board.
    w.setEditor(nullptr);
    for (int c = 0; c < 6; ++c)
        w.veld().setCell(tessal::CellIndex(0, c), 35);
    w.cmdEditVeld->click();
    QCOMPARE(w.veld().emptyCount(), 6);
    QCOMPARE(answerer.seen.size(), 1);
}

void TestMainWindow::copyPictureIsTheCurrentBoard() {
    TfrmTessal& w = *forms_->frmTessal;
    for (int item : {0, 4, 3}) {
        w.cmbPuzzels->setCurrentIndex(item);
        emit w.cmbPuzzels->activated(item);
        const QSize picture = w.boardViewLayout().picture;
        const QImage expected = BoardOnWhite(w, picture);
        w.cmdClipImage->click();
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 expected);
    }
}

void TestMainWindow::hoeraDialogDesign() {
    TfrmTessal& w = *forms_->frmTessal;
    TfrmHoera& d = *forms_->frmHoera;
    QCOMPARE(d.objectName(), QStringLiteral("frmHoera"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Solution!"));
    QCOMPARE(d.minimumSize(), QSize(185, 108));
    QCOMPARE(d.maximumSize(), QSize(185, 108));
    QVERIFY(d.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(d.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(d.cmdOk->text(), QStringLiteral("Next"));
    QCOMPARE(d.cmdCancel->text(), QStringLiteral("Stop"));
    QCOMPARE(d.chbNonStop->text(), QStringLiteral("Non-stop processing"));
    QCOMPARE(d.cmdOk->geometry(), QRect(17, 64, 65, 33));
    QCOMPARE(d.cmdCancel->geometry(), QRect(105, 64, 65, 33));
    QCOMPARE(d.lblOplNr->geometry(), QRect(0, 0, 185, 16));
    QVERIFY(d.lblOplNr->alignment() & Qt::AlignHCenter);
    QVERIFY(d.lblOplNr->font().bold());

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ModalAnswerer answerer;
    QPoint offset;
    answerer.answer = [&](QWidget*) {
        offset = d.frameGeometry().center() - w.frameGeometry().center();
        d.cmdOk->click();
    };
    d.lblOplNr->setText(QStringLiteral("Solution 7"));
    d.exec();
    QCOMPARE(answerer.texts(), QStringList({"Solution 7"}));
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
}

void TestMainWindow::keysShownInTooltips() {
    TfrmTessal& w = *forms_->frmTessal;
    const struct {
        QToolButton* button;
        QKeySequence keys;
    } expected[] = {{w.cmdStart, QKeySequence(Qt::Key_F5)},
                    {w.cmdStop, QKeySequence(Qt::Key_Escape)},
                    {w.cmdEditVeld, QKeySequence(Qt::CTRL | Qt::Key_E)}};
    for (const auto& e : expected) {
        QCOMPARE(e.button->shortcut(), e.keys);
        QVERIFY2(e.button->toolTip().contains(e.keys.toString(QKeySequence::NativeText)),
                 qPrintable(e.button->toolTip()));
    }
    // The designed captions stay as they are.
    QCOMPARE(w.cmdStart->text(), QStringLiteral("Start"));
    QCOMPARE(w.cmdStop->text(), QStringLiteral("Stop"));
    QCOMPARE(w.cmdEditVeld->text(), QStringLiteral("Edit..."));
}

void TestMainWindow::solutionDialogOpensOnNext() {
    // Whichever button ended the last announcement, the next one opens on Next.
    TfrmHoera& hoera = *forms_->frmHoera;
    QList<QWidget*> focused;
    ModalAnswerer answerer;
    answerer.answer = [&](QWidget* box) {
        focused << box->focusWidget();
        auto* dialog = qobject_cast<TfrmHoera*>(box);
        if (!dialog) return ModalAnswerer::DefaultAnswer(box);
        // The user moves to Stop and presses it.
        dialog->cmdCancel->setFocus();
        dialog->cmdCancel->click();
    };
    hoera.announce(QStringLiteral("Solution 1"));
    hoera.announce(QStringLiteral("Solution 2"));
    QCOMPARE(focused.size(), 2);
    QCOMPARE(focused[0], hoera.cmdOk);
    QCOMPARE(focused[1], hoera.cmdOk);
}

void TestMainWindow::differentOnlyGoesWithFastSearch() {
    TfrmTessal& w = *forms_->frmTessal;
    QVERIFY(!w.chbDistinct->isEnabled());
    w.chbFast->click();
    QVERIFY(w.chbDistinct->isEnabled());
    w.chbDistinct->click();
    QVERIFY(w.chbDistinct->isChecked());
    // Unticking "Fast search" leaves no greyed tick behind.
    w.chbFast->click();
    QVERIFY(!w.chbDistinct->isEnabled());
    QVERIFY(!w.chbDistinct->isChecked());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
