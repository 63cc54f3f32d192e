// The main window and the board editor on a small screen: run once on a 1024 by 768 screen
// and once at scale factor 2 on a 1600 by 1000 one (see CMakeLists.txt). Each window lies
// on the screen's free area, at its designed place where it fits there; every check box
// and button lies whole inside its window; the status line fits its label; the pictures
// shrink only where the window cannot fit at the full scale, while the copied picture keeps
// the full one.

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

#include "render/boardrenderer.h"
#include "ui/boardpicture.h"
#include "ui/boardviewlayout.h"
#include "ui/editveld.h"
#include "ui/guisearchhost.h"
#include "uifixture.h"

namespace {

std::string RectangleText(int width, int height) {
    std::string text;
    for (int r = 0; r < height; ++r)
        text += std::string(static_cast<std::size_t>(width), '.') + "\n";
    return text;
}

QRect Room() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Every check box and button of `window` lies whole inside it, at least as wide as its
// text needs and overlapping no other control.
void CheckControlsInside(QWidget& window) {
    QList<QWidget*> controls;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        controls << b;
    QVERIFY(!controls.isEmpty());
    for (QWidget* c : controls) {
        const QString name = c->objectName();
        QVERIFY2(c->isVisibleTo(&window), qPrintable(name));
        QVERIFY2(window.rect().contains(c->geometry()), qPrintable(name));
        QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(name));
        for (QWidget* other : controls)
            if (other != c)
                QVERIFY2(!c->geometry().intersects(other->geometry()),
                         qPrintable(name + QStringLiteral(" and ") + other->objectName()));
    }
}

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT
private slots:
    void init() { forms_ = std::make_unique<Forms>(); }
    void cleanup() { forms_.reset(); }

    void mainWindowOnScreen_data();
    void mainWindowOnScreen();
    void statusLineFitsItsLabel_data();
    void statusLineFitsItsLabel();
    void editorOnScreen();

private:
    std::unique_ptr<Forms> forms_;
};

void TestScreenFit::mainWindowOnScreen_data() {
    QTest::addColumn<int>("puzzle"); // list item, or -1 for `board`
    QTest::addColumn<QSize>("board");
    for (int item = 0; item < 5; ++item)
        QTest::newRow(qPrintable(QStringLiteral("puzzle %1").arg(item + 1))) << item << QSize();
    QTest::newRow("6 by 32") << -1 << QSize(6, 32);
    QTest::newRow("11 by 19") << -1 << QSize(11, 19);
    QTest::newRow("6 by 6") << -1 << QSize(6, 6);
    QTest::newRow("29 by 32") << -1 << QSize(29, 32);
}

void TestScreenFit::mainWindowOnScreen() {
    QFETCH(int, puzzle);
    QFETCH(QSize, board);
    // The window opens on the board.
    TfrmTessal& w = *forms_->frmTessal;
    if (puzzle >= 0) {
        w.cmbPuzzels->setCurrentIndex(puzzle);
        emit w.cmbPuzzels->activated(puzzle);
    } else {
        SetBoard(w, RectangleText(board.width(), board.height()));
    }
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const tessal::Veld& veld = w.veld();
    const QRect room = Room();
    const QRect frame = w.frameGeometry();
    QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));

    // The window at the full scale, as laid out for the board: where that fits on the
    // screen the pictures keep the full scale; where it does not even in height, they
    // shrink.
    const int W = veld.VeldWidth * 20 + 2;
    const int H = veld.VeldHeight * 20 + 2;
    const bool below = 6 * H < 5 * W;
    const QSize designed = below ? QSize(std::max(440, W + 72), 2 * H + 196)
                                 : QSize(std::max(440, 2 * W + 112), H + 156);
    const bool fitsAtFull = w.boardViewLayout().squarePixels == 20;
    if (designed.width() > room.width() || designed.height() > room.height()) QVERIFY(!fitsAtFull);
    if (fitsAtFull) {
        QCOMPARE(w.imgVeld->size(), QSize(W, H));
        // At its designed place where the window fits there.
        if (QRect(QPoint(205, 108), frame.size()).intersected(room) ==
            QRect(QPoint(205, 108), frame.size()))
            QCOMPARE(frame.topLeft(), QPoint(205, 108));
    } else {
        // Fewer pixels a square, but no fewer than fit: one more would not.
        const int s = w.boardViewLayout().squarePixels;
        QVERIFY(s < 20);
        QCOMPARE(w.imgVeld->size(), QSize(veld.VeldWidth * s + 2, veld.VeldHeight * s + 2));
        const int grow = (below ? 2 : 1) * veld.VeldHeight;
        const auto next = tessal::ui::LayOutBoardView(veld.VeldWidth, veld.VeldHeight, s + 1);
        QVERIFY(frame.height() + grow > room.height() || next.outer.width() > room.width() ||
                s == tessal::ui::SmallestSquarePixels);
    }
    QCOMPARE(w.imgCopy->geometry().size(), w.imgVeld->size());
    QVERIFY(w.rect().contains(w.imgVeld->geometry()));
    QVERIFY(w.rect().contains(w.imgCopy->geometry()));
    QVERIFY(w.rect().contains(w.lblStatus->geometry()));
    CheckControlsInside(w);

    // Copied at the full scale whatever the window shows: the board alone, drawn on white,
    // nothing left of the boards laid out before it.
    QImage expected(W, H, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        tessal::render::DrawBoard(painter, veld);
    }
    w.cmdClipImageClick();
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), expected);
    QCOMPARE(w.imgVeld->picture(QSize(W, H)), expected);
}

void TestScreenFit::statusLineFitsItsLabel_data() {
    QTest::addColumn<QSize>("board");
    QTest::addColumn<qint64>("moves");
    QTest::newRow("6 by 6, short") << QSize(6, 6) << qint64(12);
    QTest::newRow("6 by 6, long") << QSize(6, 6) << qint64(9'123'456'789'012);
    QTest::newRow("6 by 32, long") << QSize(6, 32) << qint64(9'123'456'789'012);
    QTest::newRow("20 by 20, long") << QSize(20, 20) << qint64(9'123'456'789'012);
}

void TestScreenFit::statusLineFitsItsLabel() {
    QFETCH(QSize, board);
    QFETCH(qint64, moves);
    TfrmTessal& w = *forms_->frmTessal;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetBoard(w, RectangleText(board.width(), board.height()));
    const QStringList parts = tessal::ui::StatusParts(moves, 1e9, 5e8, 123456, 0.0000123);
    w.showStatus(parts);
    QCOMPARE(w.statusText(), parts.join(QStringLiteral("   ")));
    QCOMPARE(w.lblStatus->toolTip(), w.statusText());
    const QStringList lines = w.lblStatus->text().split(QLatin1Char('\n'));
    const QFontMetrics metrics = w.lblStatus->fontMetrics();
    QVERIFY(lines.size() * metrics.lineSpacing() <= w.lblStatus->height());
    for (const QString& line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= w.lblStatus->width(), qPrintable(line));
    // Whatever is shortened, the share done is still said.
    QVERIFY(w.lblStatus->text().contains(QStringLiteral("Moves: ")));
    QVERIFY(w.rect().contains(w.lblStatus->geometry()));
}

void TestScreenFit::editorOnScreen() {
    TfrmEdit editor(forms_->frmTessal->veld(), forms_->frmTessal.get());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QRect room = Room();
    QVERIFY(room.contains(editor.frameGeometry()));
    const bool fitsAtFull = room.width() >= TfrmEdit::DesignedOuter.width() &&
                            room.height() >= TfrmEdit::DesignedOuter.height();
    if (fitsAtFull) {
        QCOMPARE(editor.DrgEditVeld->cellSize(), 20);
        QCOMPARE(editor.cmdOK->geometry(), QRect(654, 8, 81, 33));
        QCOMPARE(editor.cmdCancel->geometry(), QRect(654, 56, 81, 33));
        QCOMPARE(editor.lblCount->pos(), QPoint(687, 440));
    } else {
        QVERIFY(editor.DrgEditVeld->cellSize() < 20);
    }
    // The whole grid shows, and nothing covers it.
    const QRect grid = editor.DrgEditVeld->geometry();
    QVERIFY(editor.rect().contains(grid));
    QVERIFY(grid.height() >= editor.DrgEditVeld->sizeHint().height());
    QVERIFY(editor.DrgEditVeld->contentsRect().contains(editor.DrgEditVeld->cellRect(28, 31)));
    CheckControlsInside(editor);
    for (QWidget* label :
         {static_cast<QWidget*>(editor.lblCount), static_cast<QWidget*>(editor.lblCountHint)}) {
        QVERIFY(editor.rect().contains(label->geometry()));
        QVERIFY(!label->geometry().intersects(grid));
    }
    for (QAbstractButton* b : editor.findChildren<QAbstractButton*>())
        QVERIFY2(!b->geometry().intersects(grid), qPrintable(b->objectName()));
}

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
