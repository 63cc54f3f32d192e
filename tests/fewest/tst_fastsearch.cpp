// The desktop program with "Fast search" ticked: the run goes through the fewest-choices
// order with the usual dialog, labels, status line and pictures.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QtTest>

#include <map>

#include "render/boardrenderer.h"
#include "tests/ui/modalanswerer.h"
#include "tests/ui/uifixture.h"
#include "ui/boardpicture.h"

namespace {

// Thirty squares, so a covering takes five pieces of six squares. The window asks the parity
// question on this board before it runs.
const std::string SixByFive = "......\n......\n......\n......\n......\n";
const QString ParityQuestion =
    QStringLiteral("Are you sure? - this puzzle might not have any solutions (odds & evens)");

QImage PictureOf(const tessal::Veld& veld) {
    QImage image(tessal::render::PictureWidth(veld.VeldWidth),
                 tessal::render::PictureHeight(veld.VeldHeight), QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the fill, whatever DrawBoard leaves unpainted
    // could differ between two pictures of one board.
    image.fill(Qt::white);
    QPainter painter(&image);
    tessal::render::DrawBoard(painter, veld);
    return image;
}

// Each square covered, each piece's six squares one of its orientations (piece 23's full
// set included), no piece twice, no wall covered.
bool ValidCovering(const tessal::Veld& board, const tessal::Veld& covering,
                   const tessal::PieceCatalogue& pieces) {
    // Squares are gathered by ascending index, so at[0] below is a piece's lowest square.
    std::map<int, std::vector<int>> cells;
    for (int index = 0; index < tessal::VeldCells; ++index) {
        const int code = covering.cell(index);
        if ((board.cell(index) == tessal::Wall) != (code == tessal::Wall)) return false;
        if (code == tessal::Empty || code > tessal::PieceCount) return false;
        if (code > 0) cells[code].push_back(index);
    }
    for (const auto& [piece, at] : cells) {
        // This also catches a piece used twice: both copies share one code and would give twelve
        // squares.
        if (at.size() != tessal::PieceCells) return false;
        tessal::Orientation shape{};
        // Offsets from the lowest square make the shape independent of its place: indexes 40 to 45
        // become 0, 1, 2, 3, 4, 5. The comparison goes element by element, so the tables must list
        // offsets in the same order.
        for (std::size_t k = 0; k < at.size(); ++k)
            shape[k] = at[k] - at[0];
        bool found = false;
        // Orientations are numbered from 1; slot 0 is not looked at.
        for (int k = 1; k <= tessal::MaxOrientations; ++k) {
            const tessal::Orientation& o =
                piece == tessal::FlexiblePiece
                    ? tessal::FlexibleFullSet[static_cast<std::size_t>(k)]
                    : pieces.PieceOffsets[static_cast<std::size_t>(piece)]
                                         [static_cast<std::size_t>(k)];
            // Slots up to MaxOrientations are read for each piece, but one beyond the piece's own
            // count cannot match.
            found =
                found || (k <= (piece == tessal::FlexiblePiece
                                    ? 8
                                    : pieces.OrientationCount[static_cast<std::size_t>(piece)]) &&
                          o == shape);
        }
        if (!found) return false;
    }
    return true;
}

} // namespace

class TestFastSearch : public QObject {
    Q_OBJECT
private slots:
    void init() { forms_ = std::make_unique<Forms>(); }
    // QtTest calls this after each test function. A dialog or cursor left behind is looked for
    // while the forms still exist.
    void cleanup() {
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        forms_.reset();
    }

    void boxesOffByDefault();
    void runShowsAValidCoveringAndTheDialog();
    void differentOnlyReportsWhatTheCoreReports();

private:
    std::unique_ptr<Forms> forms_;
};

void TestFastSearch::boxesOffByDefault() {
    TfrmTessal& w = *forms_->frmTessal;
    QVERIFY(!w.chbFast->isChecked());
    QVERIFY(!w.chbDistinct->isChecked());
    QVERIFY(!w.chbDistinct->isEnabled());
    w.chbFast->setChecked(true);
    QVERIFY(w.chbDistinct->isEnabled());
    // They follow the designed controls in the tab order.
    QList<QWidget*> order;
    order << w.cmdClipImage << w.cbxStepMode << w.chbFast << w.chbDistinct << w.cmbPuzzels;
    QList<QWidget*> visited;
    // The focus chain is a ring. The walk starts after cmdClipImage, so the expected list leaves
    // that one out; in a wrong order cmdClipImage may be met again and recorded, and the compare
    // fails.
    for (QWidget* next = w.cmdClipImage->nextInFocusChain(); visited.size() < 4;
         next = next->nextInFocusChain())
        if (order.contains(next)) visited << next;
    QCOMPARE(visited, order.mid(1));
}

void TestFastSearch::runShowsAValidCoveringAndTheDialog() {
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, SixByFive);
    // A copy from before the run, since the window's own grid holds a covering by the time a
    // dialog opens.
    const tessal::Veld board = w.veld();
    w.chbFast->setChecked(true);

    std::vector<tessal::Veld> shown;
    QStringList dialogLabels;
    ModalAnswerer answerer;
    // Called while cmdStart->click() below is still running, so the checks inside see the window
    // in mid-run.
    answerer.answer = [&](QWidget* box) {
        if (auto* hoera = qobject_cast<TfrmHoera*>(box)) {
            shown.push_back(w.veld());
            dialogLabels << hoera->lblOplNr->text();
            QVERIFY(!w.cmdStart->isEnabled() && w.cmdStop->isEnabled());
            // The order of a run cannot be changed under it.
            QVERIFY(!w.chbFast->isEnabled() && !w.chbDistinct->isEnabled());
            QCOMPARE(w.lblOplNr->text(), hoera->lblOplNr->text());
            QCOMPARE(w.imgCopy->picture(w.imgCopy->size()), PictureOf(w.veld()));
            // The first dialog gets the default answer and the run goes on; the second is
            // cancelled, which ends it at two solutions.
            if (shown.size() == 2) {
                hoera->cmdCancel->click();
                return;
            }
        }
        ModalAnswerer::DefaultAnswer(box);
    };
    w.cmdStart->click();

    // The exact list also shows that a cancelled run does not end with the "Ready" message.
    QCOMPARE(answerer.texts(), QStringList({ParityQuestion, "Solution 1", "Solution 2"}));
    QCOMPARE(dialogLabels, QStringList({"Solution 1", "Solution 2"}));
    QVERIFY(w.fewest());
    QCOMPARE(w.fewest()->solutionCount(), 2);
    // The trailing space keeps a count such as 20 from matching.
    QVERIFY(w.lblStatus->text().contains(QStringLiteral("Solutions: 2 ")));
    QVERIFY(w.lblStatus->text().startsWith(
        QStringLiteral("Moves: %1  (").arg(w.fewest()->moveCount())));
    // The ordinary solver made no move, so the coverings came from the fewest-choices search.
    QCOMPARE(w.solver().moveCount(), std::int64_t{0});
    for (const tessal::Veld& covering : shown)
        QVERIFY(ValidCovering(board, covering, forms_->catalogue.pieces));
    QVERIFY(shown[0] != shown[1]);
    QVERIFY(w.cmdStart->isEnabled() && !w.cmdStop->isEnabled());
    QVERIFY(w.chbFast->isEnabled() && w.chbDistinct->isEnabled());
    QCOMPARE(answerer.hung, 0);
}

// With both boxes ticked the window's run is the core's run with distinct coverings.
void TestFastSearch::differentOnlyReportsWhatTheCoreReports() {
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, SixByFive);
    const tessal::Veld board = w.veld();
    w.chbFast->setChecked(true);
    w.chbDistinct->setChecked(true);
    w.chbNonStop->setChecked(true);
    ModalAnswerer answerer;
    w.cmdStart->click();
    // Non-stop: no dialog, the run goes to its end.
    QCOMPARE(answerer.texts(), QStringList({ParityQuestion, "Ready"}));

    // Each report overwrites the one before, leaving the run's final covering for the picture
    // check.
    struct Last : tessal::FewestHost {
        void reportSolution(tessal::FewestSearch& s) override { last = s.veld(); }
        tessal::Veld last;
    };
    for (bool distinct : {true, false}) {
        // A new copy each time, so the second search starts from the bare board whatever the first
        // left in its grid.
        tessal::Veld grid = board;
        tessal::FewestSearch core(grid, forms_->catalogue.pieces);
        core.setDistinct(distinct);
        Last host;
        core.Solve(host);
        if (distinct) {
            QCOMPARE(w.fewest()->solutionCount(), core.solutionCount());
            QCOMPARE(w.fewest()->moveCount(), core.moveCount());
            QCOMPARE(w.imgCopy->picture(w.imgCopy->size()), PictureOf(host.last));
        } else {
            // Strictly fewer: this board has coverings that the distinct setting drops, so the
            // equal counts above could not come from a window that ignored the box.
            QVERIFY(w.fewest()->solutionCount() < core.solutionCount());
        }
    }
    QCOMPARE(w.lblOplNr->text(), QStringLiteral("Solution %1").arg(w.fewest()->solutionCount()));
    QCOMPARE(answerer.hung, 0);
}

// Supplies main() with a QApplication; the moc include after it is needed because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestFastSearch)
#include "tst_fastsearch.moc"
