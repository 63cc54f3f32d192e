// The board editor used from the main window, both as the program body wires them: Edit...
// opens the editor modally, the drawing is made with mouse clicks on its grid, and
// however the editor is left the main window lays itself out again for the board it then
// holds. The boards are checked against boards built here from the cells that were
// clicked, the symmetry text against the core's analysis of that board.

#include <set>
#include <utility>

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

#include "modalanswerer.h"
#include "render/boardrenderer.h"
#include "ui/boardpicture.h"
#include "ui/editveld.h"
#include "uifixture.h"

using namespace tessal::ui;
using namespace tessal::render;
using tessal::Veld;

namespace {

constexpr int GridCols = 29;
constexpr int GridRows = 32;
constexpr int Pitch = 22; // a 20-pixel cell and its 2-pixel grid line

const QString Question = QStringLiteral("Surface should be 210 squares!. Are you sure?");
const QString ParityQuestion =
    QStringLiteral("Are you sure? - this puzzle might not have any solutions (odds & evens)");

using Cell = std::pair<int, int>; // (column, row) of the editor's grid
using Drawing = std::set<Cell>;

// The main window with the solution dialog and the editor, made and wired in the order
// of the program body.
struct Program : Forms {
    TfrmEdit* frmEdit = nullptr; // a child of the main window, which deletes it
    Program() {
        frmEdit = new TfrmEdit(frmTessal->veld(), frmTessal.get());
        frmTessal->setEditor(frmEdit);
    }
};

// Where the editor must show a board: centred in the grid, the odd row or column going
// to the bottom or right.
Drawing CentredSquares(const Veld& veld) {
    const int rowOffset = (GridRows - veld.VeldHeight) / 2;
    const int colOffset = (GridCols - veld.VeldWidth) / 2;
    Drawing drawing;
    for (int r = 0; r < veld.VeldHeight; ++r)
        for (int c = 0; c < veld.VeldWidth; ++c)
            if (veld.cell(r * 30 + c + 1) != -1) drawing.insert({c + colOffset, r + rowOffset});
    return drawing;
}

// The board a confirmed drawing must become: its bounding box moved to the top left,
// the drawn cells empty squares, everything else -1; no box at all gives 0 by 0.
Veld TrimmedBoard(const Drawing& drawing) {
    Veld veld;
    if (drawing.empty()) return veld;
    int minC = GridCols, maxC = -1, minR = GridRows, maxR = -1;
    for (const auto& [c, r] : drawing) {
        minC = std::min(minC, c);
        maxC = std::max(maxC, c);
        minR = std::min(minR, r);
        maxR = std::max(maxR, r);
    }
    veld.VeldWidth = maxC - minC + 1;
    veld.VeldHeight = maxR - minR + 1;
    for (const auto& [c, r] : drawing)
        veld.cells[static_cast<std::size_t>((r - minR) * 30 + (c - minC) + 1)] = 0;
    return veld;
}

Drawing Rectangle(int left, int top, int width, int height) {
    Drawing drawing;
    for (int r = top; r < top + height; ++r)
        for (int c = left; c < left + width; ++c)
            drawing.insert({c, r});
    return drawing;
}

Drawing WholeGrid() {
    return Rectangle(0, 0, GridCols, GridRows);
}

Drawing DrawingOf(const TfrmEdit& editor) {
    Drawing drawing;
    for (int c = 0; c < GridCols; ++c)
        for (int r = 0; r < GridRows; ++r)
            if (editor.editCell(c, r)) drawing.insert({c, r});
    return drawing;
}

void ClickCell(TfrmEdit& editor, int col, int row) {
    const QPoint centre =
        editor.DrgEditVeld->contentsRect().topLeft() + QPoint(col * Pitch + 10, row * Pitch + 10);
    QTest::mouseClick(editor.DrgEditVeld, Qt::LeftButton, Qt::NoModifier, centre);
}

// Clicks every cell whose state differs between the two drawings, in reading order.
void Redraw(TfrmEdit& editor, const Drawing& from, const Drawing& to) {
    for (int r = 0; r < GridRows; ++r)
        for (int c = 0; c < GridCols; ++c)
            if (from.count({c, r}) != to.count({c, r})) ClickCell(editor, c, r);
}

// A board's picture as a freshly laid-out picture box shows it.
QImage PictureOf(const Veld& veld) {
    QImage image(PictureWidth(veld.VeldWidth), PictureHeight(veld.VeldHeight),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawBoard(painter, veld);
    return image;
}

QImage ShownPicture(BoardPicture* box) {
    return box->picture(box->size());
}

QString AnalysisText(Veld veld) {
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    return QString::fromStdString(tessal::AnalyseBoard(veld, catalogue.pieces).label);
}

// What the user sees of the main window: the title, the list and the application's name.
struct Identity {
    QString caption;
    int item;
    QString itemText;
    QString application;
};

Identity IdentityOf(const TfrmTessal& w) {
    return {w.windowTitle(), w.cmbPuzzels->currentIndex(), w.cmbPuzzels->currentText(),
            QGuiApplication::applicationDisplayName()};
}

void CheckIdentity(const TfrmTessal& w, const Identity& before) {
    const Identity now = IdentityOf(w);
    QCOMPARE(now.caption, before.caption);
    QCOMPARE(now.item, before.item);
    QCOMPARE(now.itemText, before.itemText);
    QCOMPARE(now.application, before.application);
}

void ChoosePuzzle(TfrmTessal& w, int item) {
    w.cmbPuzzels->setCurrentIndex(item);
    emit w.cmbPuzzels->activated(item);
}

// The main window laid out for `veld`: pictures sized and placed by the board's picture
// size, the window around them, both pictures showing `shown`.
void CheckLaidOut(TfrmTessal& w, const Veld& veld, const Veld& shown) {
    const int W = veld.VeldWidth * 20 + 2;
    const int H = veld.VeldHeight * 20 + 2;
    const bool below = 6 * H < 5 * W;
    const QPoint copyPos = below ? QPoint(32, 116 + H + 40) : QPoint(32 + W + 40, 116);
    const QSize outer(std::max(440, copyPos.x() + W + 40), copyPos.y() + H + 40);
    QCOMPARE(w.imgVeld->geometry(), QRect(32, 116, W, H));
    QCOMPARE(w.imgCopy->geometry(), QRect(copyPos, QSize(W, H)));
    QCOMPARE(w.boardViewLayout().outer, outer);
    // The window is as wide as laid out, and as high, but for the options and the status
    // line below the pictures where the frame leaves too little room for them.
    QCOMPARE(w.frameGeometry().width(), outer.width());
    const int frameHeight = w.frameGeometry().height() - w.height();
    QCOMPARE(w.frameGeometry().height(),
             std::max(outer.height(), w.lblStatus->geometry().bottom() + 1 + frameHeight));
    QCOMPARE(w.lblAuthor->x(), outer.width() - 132 - 20);
    QVERIFY(w.imgVeld->bitmap().width() >= W && w.imgVeld->bitmap().height() >= H);
    QVERIFY(w.imgCopy->bitmap().width() >= W && w.imgCopy->bitmap().height() >= H);
    QCOMPARE(ShownPicture(w.imgVeld), PictureOf(shown));
    QCOMPARE(ShownPicture(w.imgCopy), PictureOf(shown));
}

// Spoils what a layout puts right, so that a missing layout shows.
void Spoil(TfrmTessal& w, bool label = true) {
    if (label) w.lblSyms->setText(QStringLiteral("stale"));
    w.imgVeld->bitmap(QSize(1, 1)).fill(Qt::red);
    w.imgCopy->bitmap(QSize(1, 1)).fill(Qt::red);
}

} // namespace

class TestEditorFlow : public QObject {
    Q_OBJECT
private slots:
    void init() {
        program_ = std::make_unique<Program>();
        program_->frmTessal->show();
        QVERIFY(QTest::qWaitForWindowExposed(program_->frmTessal.get()));
    }
    void cleanup() {
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        program_.reset();
    }

    void editorClosedEveryWay_data();
    void editorClosedEveryWay();
    void drawnBoardRunsLikeTheCore();
    void boardWithoutSquares();
    void largestBoardShownWhole();
    void stoppedRunThenEditCancelled_data();
    void stoppedRunThenEditCancelled();
    void windowRedrawnAfterEveryBoxOfARun();
    void editorOpensAtOnePlace();

private:
    // Edit... with `inEditor` run inside the open editor; the answerer answers the rest.
    void Edit(ModalAnswerer& answerer, const std::function<void(TfrmEdit&)>& inEditor) {
        TfrmTessal& w = *program_->frmTessal;
        TfrmEdit* editor = program_->frmEdit;
        const auto previous = answerer.answer;
        answerer.answer = [&, previous](QWidget* box) {
            if (box != editor) return previous(box);
            // Modal over the main window, opened on the board as it stands.
            QCOMPARE(QApplication::activeModalWidget(), editor);
            QVERIFY(editor->windowModality() != Qt::NonModal);
            QCOMPARE(editor->windowTitle(), QStringLiteral("Edit puzzle"));
            QCOMPARE(DrawingOf(*editor), CentredSquares(w.veld()));
            QCOMPARE(editor->lblCount->text(), QString::number(w.veld().playableCount()));
            inEditor(*editor);
            // A failed check above leaves the editor open; it must not hang the test.
            if (editor->isVisible() && QTest::currentTestFailed()) editor->reject();
        };
        w.cmdEditVeld->click();
        answerer.answer = previous;
    }

    // Edit..., draw `to` over the board and confirm it with OK, Yes to the question.
    void DrawAndConfirm(ModalAnswerer& answerer, const Drawing& to) {
        Edit(answerer, [&](TfrmEdit& editor) {
            Redraw(editor, DrawingOf(editor), to);
            QCOMPARE(DrawingOf(editor), to);
            QCOMPARE(editor.lblCount->text(), QString::number(to.size()));
            QTest::mouseClick(editor.cmdOK, Qt::LeftButton);
        });
    }

    std::unique_ptr<Program> program_;
};

void TestEditorFlow::editorClosedEveryWay_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("item");
    QTest::newRow("OK") << "OK" << 0;
    QTest::newRow("Cancel") << "Cancel" << 0;
    QTest::newRow("Esc") << "Esc" << 2;
    QTest::newRow("window frame") << "frame" << 4;
    QTest::newRow("OK, wide board below") << "OK" << 3;
}

void TestEditorFlow::editorClosedEveryWay() {
    QFETCH(QString, how);
    QFETCH(int, item);
    TfrmTessal& w = *program_->frmTessal;
    ChoosePuzzle(w, item);
    const Veld before = w.veld();
    const Identity identity = IdentityOf(w);

    // One square more to the left of the first row and the last row taken away: a board
    // of another size, 210 squares or not.
    Drawing drawing = CentredSquares(before);
    const Cell firstSquare = *std::min_element(drawing.begin(), drawing.end(), [](Cell a, Cell b) {
        return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    int lastRow = 0;
    for (const auto& [c, r] : drawing)
        lastRow = std::max(lastRow, r);
    drawing.insert({firstSquare.first - 1, firstSquare.second});
    std::erase_if(drawing, [&](Cell cell) { return cell.second == lastRow; });
    const bool asks = drawing.size() != 210;
    Spoil(w);

    ModalAnswerer answerer;
    Edit(answerer, [&](TfrmEdit& editor) {
        Redraw(editor, CentredSquares(before), drawing);
        QCOMPARE(DrawingOf(editor), drawing);
        if (how == "OK")
            QTest::mouseClick(editor.cmdOK, Qt::LeftButton);
        else if (how == "Cancel")
            QTest::mouseClick(editor.cmdCancel, Qt::LeftButton);
        else if (how == "Esc")
            QTest::keyClick(&editor, Qt::Key_Escape);
        else
            editor.close();
        QVERIFY(!editor.isVisible());
    });

    QStringList kinds = {"TfrmEdit"};
    if (how == "OK" && asks) kinds << "message";
    QCOMPARE(answerer.kinds(), kinds);
    if (kinds.size() > 1) QCOMPARE(answerer.seen[1].text, Question);
    const Veld expected = how == "OK" ? TrimmedBoard(drawing) : before;
    QCOMPARE(w.veld(), expected);
    CheckLaidOut(w, expected, expected);
    QCOMPARE(w.lblSyms->text(), AnalysisText(expected));
    CheckIdentity(w, identity);
    QVERIFY(w.cmdEditVeld->isEnabled() && w.cmdStart->isEnabled() && !w.cmdStop->isEnabled());
    QCOMPARE(answerer.hung, 0);
}

void TestEditorFlow::drawnBoardRunsLikeTheCore() {
    // A board of the user's own, with a hole: every covering the core finds on the same
    // board drawn in text, and no more.
    TfrmTessal& w = *program_->frmTessal;
    Drawing drawing = Rectangle(3, 4, 7, 4);
    drawing.erase({5, 5});
    drawing.insert({{10, 5}, {10, 6}, {10, 7}});
    const Veld expected = BoardFromText(".......#\n"
                                        "..#.....\n"
                                        "........\n"
                                        "........\n");
    ModalAnswerer answerer;
    DrawAndConfirm(answerer, drawing);
    QCOMPARE(w.veld(), expected);
    QCOMPARE(answerer.texts(), QStringList({QString(), Question}));

    const ReferenceRun reference = RunReference(expected);
    QVERIFY(!reference.solutions.empty());
    answerer.seen.clear();
    w.chbNonStop->setChecked(true);
    w.cmdStart->click();
    QStringList texts;
    if (!w.ParityOk()) texts << ParityQuestion;
    texts << "Ready";
    QCOMPARE(answerer.texts(), texts);
    QCOMPARE(w.lblOplNr->text(), QStringLiteral("Solution %1").arg(reference.solutions.size()));
    QCOMPARE(w.solver().moveCount(), reference.moves);
    QCOMPARE(ShownPicture(w.imgCopy), PictureOf(reference.solutions.back()));
    QCOMPARE(answerer.hung, 0);
}

void TestEditorFlow::boardWithoutSquares() {
    TfrmTessal& w = *program_->frmTessal;
    const Identity identity = IdentityOf(w);
    ModalAnswerer answerer;
    DrawAndConfirm(answerer, {});
    QCOMPARE(answerer.texts(), QStringList({QString(), Question}));

    // No square, no rectangle: 0 columns by 0 rows.
    QCOMPARE(w.veld().VeldWidth, 0);
    QCOMPARE(w.veld().VeldHeight, 0);
    QCOMPARE(w.veld(), Veld());
    // A picture of the frame alone, 2 by 2 black pixels, in a window 440 wide.
    CheckLaidOut(w, w.veld(), w.veld());
    QCOMPARE(w.frameGeometry().width(), 440);
    QImage frameOnly(2, 2, QImage::Format_RGB32);
    frameOnly.fill(Qt::black);
    QCOMPARE(ShownPicture(w.imgVeld), frameOnly);
    QCOMPARE(w.lblSyms->text(), AnalysisText(Veld()));
    QVERIFY(w.ParityOk());
    CheckIdentity(w, identity);
    // Painted on screen as well: the pictures' pixels in a grab of the whole window.
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.copy(QRect(w.imgVeld->pos(), QSize(2, 2))), frameOnly);
    QCOMPARE(shot.copy(QRect(w.imgCopy->pos(), QSize(2, 2))), frameOnly);
    w.cmdClipImage->click();
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
             frameOnly);

    // Start: a board with no empty square is covered at once by no piece at all.
    answerer.seen.clear();
    w.cmdStart->click();
    QCOMPARE(answerer.kinds(), QStringList({"hoera", "message"}));
    QCOMPARE(answerer.texts(), QStringList({"Solution 1", "Ready"}));
    QCOMPARE(w.lblOplNr->text(), QStringLiteral("Solution 1"));
    QCOMPARE(w.solver().moveCount(), std::int64_t{0});
    QCOMPARE(w.solver().solutionCount(), 1);
    QCOMPARE(ShownPicture(w.imgCopy), frameOnly);
    QCOMPARE(w.frameGeometry().width(), 440);

    // The editor opens on it with nothing drawn; Cancel keeps it.
    answerer.seen.clear();
    Edit(answerer, [](TfrmEdit& editor) {
        QCOMPARE(editor.lblCount->text(), QStringLiteral("0"));
        QTest::mouseClick(editor.cmdCancel, Qt::LeftButton);
    });
    QCOMPARE(w.veld(), Veld());
    CheckLaidOut(w, w.veld(), w.veld());
    QCOMPARE(answerer.hung, 0);
}

void TestEditorFlow::largestBoardShownWhole() {
    TfrmTessal& w = *program_->frmTessal;
    const QString syms = w.lblSyms->text();
    ModalAnswerer answerer;
    DrawAndConfirm(answerer, WholeGrid());
    QCOMPARE(answerer.texts(), QStringList({QString(), Question}));

    Veld expected = TrimmedBoard(WholeGrid());
    QCOMPARE(expected.VeldWidth, 29);
    QCOMPARE(expected.VeldHeight, 32);
    QCOMPARE(w.veld(), expected);
    QCOMPARE(w.veld().emptyCount(), 928);
    // Far larger than the start-up bitmaps, yet whole in both pictures.
    CheckLaidOut(w, expected, expected);
    QCOMPARE(w.imgVeld->size(), QSize(582, 642));
    // 928 squares are not analysed by the layout.
    QCOMPARE(w.lblSyms->text(), syms);
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.copy(QRect(w.imgCopy->pos(), QSize(582, 642))), PictureOf(expected));
    QCOMPARE(shot.copy(QRect(w.imgVeld->pos(), QSize(582, 642))), PictureOf(expected));
    w.cmdClipImage->click();
    const QImage copied =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(copied.size(), QSize(582, 642));
    QCOMPARE(copied, PictureOf(expected));
    QCOMPARE(answerer.hung, 0);
}

void TestEditorFlow::stoppedRunThenEditCancelled_data() {
    QTest::addColumn<bool>("large");
    // 6 by 5: analysed and emptied by the layout after Cancel.
    QTest::newRow("30 squares") << false;
    // 29 by 32, 928 squares: not analysed, so the pieces of the stopped run stay.
    QTest::newRow("928 squares") << true;
}

void TestEditorFlow::stoppedRunThenEditCancelled() {
    QFETCH(bool, large);
    TfrmTessal& w = *program_->frmTessal;
    const Drawing drawing = large ? WholeGrid() : Rectangle(11, 13, 6, 5);
    ModalAnswerer answerer;
    DrawAndConfirm(answerer, drawing);
    const Veld board = TrimmedBoard(drawing);
    QCOMPARE(w.veld(), board);

    // The 6 by 5 is stopped from the first solution dialog, the large board (which has
    // no covering) by a move limit.
    if (large) w.solver().setMoveLimit(5000);
    answerer.seen.clear();
    answerer.answer = [](QWidget* box) {
        if (auto* hoera = qobject_cast<TfrmHoera*>(box))
            hoera->cmdCancel->click();
        else
            ModalAnswerer::DefaultAnswer(box);
    };
    w.cmdStart->click();
    answerer.answer = ModalAnswerer::DefaultAnswer;
    QVERIFY(!answerer.texts().contains("Ready"));
    if (!large) QVERIFY(answerer.texts().contains("Solution 1"));
    const Veld stopped = w.veld();
    QVERIFY(stopped.emptyCount() < board.emptyCount());
    QCOMPARE(stopped.playableCount(), board.playableCount());
    const QString syms = w.lblSyms->text();
    Spoil(w, !large);

    answerer.seen.clear();
    Edit(answerer, [](TfrmEdit& editor) { QTest::mouseClick(editor.cmdCancel, Qt::LeftButton); });
    QCOMPARE(answerer.kinds(), QStringList({"TfrmEdit"}));
    if (large) {
        QCOMPARE(w.veld(), stopped);
        QCOMPARE(w.lblSyms->text(), syms);
        CheckLaidOut(w, board, stopped);
    } else {
        QCOMPARE(w.veld(), board);
        QCOMPARE(w.lblSyms->text(), AnalysisText(board));
        CheckLaidOut(w, board, board);
    }
    QCOMPARE(answerer.hung, 0);
}

void TestEditorFlow::windowRedrawnAfterEveryBoxOfARun() {
    // A run on a small board never lets window messages run, so where a box covered the
    // main window a window system without a compositor shows the box's remains until the
    // run ends, unless the window redraws itself the moment the box has gone.
    TfrmTessal& w = *program_->frmTessal;
    ModalAnswerer answerer;
    DrawAndConfirm(answerer, Rectangle(11, 13, 6, 5));
    QVERIFY(!w.ParityOk());

    struct PaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } recorder;
    w.installEventFilter(&recorder);
    // What of the window was left unpainted between the closing of a box and the opening
    // of the next. The picture boxes paint opaquely from the window's buffer, which holds
    // them whole; everything around them is the window's own paint.
    auto unpainted = [&] {
        return QRegion(w.rect()) - recorder.painted - w.imgVeld->geometry() - w.imgCopy->geometry();
    };
    QList<QRegion> leftOver;
    answerer.seen.clear();
    answerer.answer = [&](QWidget* box) {
        leftOver << unpainted();
        auto* hoera = qobject_cast<TfrmHoera*>(box);
        if (hoera && hoera->lblOplNr->text() == "Solution 3")
            hoera->cmdCancel->click();
        else
            ModalAnswerer::DefaultAnswer(box);
        recorder.painted = QRegion();
    };
    w.cmdStart->click();
    QCOMPARE(answerer.texts(),
             QStringList({ParityQuestion, "Solution 1", "Solution 2", "Solution 3"}));
    // After the question (before the first solution) and after each Next.
    for (int k = 1; k <= 3; ++k)
        QCOMPARE(leftOver[k], QRegion());
    QCOMPARE(answerer.hung, 0);
}

void TestEditorFlow::editorOpensAtOnePlace() {
    // The main window changes its size with every board; the editor keeps to its own
    // place on the screen instead of following the main window's centre.
    TfrmTessal& w = *program_->frmTessal;
    ModalAnswerer answerer;
    QList<QPoint> places;
    const auto cancel = [&](TfrmEdit& editor) {
        places << editor.frameGeometry().topLeft();
        QTest::mouseClick(editor.cmdCancel, Qt::LeftButton);
    };
    Edit(answerer, cancel);
    DrawAndConfirm(answerer, Rectangle(0, 0, 2, 1));
    QCOMPARE(w.frameGeometry().width(), 440);
    ChoosePuzzle(w, 4);
    Edit(answerer, cancel);
    QCOMPARE(places.size(), 2);
    QCOMPARE(places[1], places[0]);

    // At 216, 123 where the screen has room for its 762 by 767 pixels; on a smaller screen
    // no further from there than keeps it on the screen.
    const QRect room = program_->frmEdit->screen()->availableGeometry();
    const QRect designed(216, 123, 762, 767);
    const QPoint at = places[0];
    if (room.contains(designed)) {
        QCOMPARE(at, designed.topLeft());
    } else {
        const int fitLeft = room.right() + 1 - designed.width();
        const int fitTop = room.bottom() + 1 - designed.height();
        QCOMPARE(at.x(), fitLeft >= room.left() ? std::min(216, fitLeft) : room.left());
        QCOMPARE(at.y(), fitTop >= room.top() ? std::min(123, fitTop) : room.top());
    }
    QCOMPARE(answerer.hung, 0);
}

QTEST_MAIN(TestEditorFlow)
#include "tst_editorflow.moc"
