// Runs driven through the main window: the states during a run, the solution dialog's
// Next and Stop, non-stop processing, the "Ready" box, the solution log (its bytes against
// the core's own log of the same run), failures of the log, and Stop or closing the
// window in the middle of a run.

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "modalanswerer.h"
#include "render/boardrenderer.h"
#include "solver/run/estimate.h"
#include "ui/boardpicture.h"
#include "ui/guisearchhost.h"
#include "uifixture.h"

using namespace tessal::ui;
using namespace tessal::render;

namespace {

const std::string SixInARow = "......\n";
const std::string TwelveByTwo = "............\n............\n";
const std::string SixByThree = "......\n......\n......\n";
const QString ParityQuestion =
    QStringLiteral("Are you sure? - this puzzle might not have any solutions (odds & evens)");

// A board's picture as a freshly laid-out picture box shows it once the board is drawn.
QImage PictureOf(const tessal::Veld& veld) {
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

// The covering less the piece the search placed last: the one whose first square in
// reading order comes latest.
tessal::Veld WithoutLastPlaced(tessal::Veld veld) {
    int lastAnchor = -1;
    std::int32_t lastPiece = 0;
    std::vector<bool> seen(36, false);
    for (int index = 0; index < tessal::VeldCells; ++index) {
        const std::int32_t code = veld.cell(index);
        if (code >= 1 && code <= 35 && !seen[static_cast<std::size_t>(code)]) {
            seen[static_cast<std::size_t>(code)] = true;
            lastAnchor = index;
            lastPiece = code;
        }
    }
    if (lastAnchor < 0) return veld;
    for (int index = 0; index < tessal::VeldCells; ++index)
        if (veld.cell(index) == lastPiece) veld.setCell(index, tessal::Empty);
    return veld;
}

// The entries of a log: "Solution k:" then the board rows then the timing line.
QStringList LabelLines(const QByteArray& log) {
    QStringList labels;
    for (const QByteArray& line : log.split('\n'))
        if (line.startsWith("Solution ")) labels << QString::fromLatin1(line.trimmed());
    return labels;
}

} // namespace

class TestRun : public QObject {
    Q_OBJECT
private slots:
    void init() {
        forms_ = std::make_unique<Forms>();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        forms_->frmTessal->dlgSave->setDirectory(dir_->path());
    }
    void cleanup() {
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        forms_.reset();
        dir_.reset();
    }

    void statusText();
    void runEndsWithReady();
    void nextThenStopFromTheDialog();
    void nonStopTickedInTheDialog();
    void parityQuestionCancelled();
    void logBytesEqualTheCoreLog();
    void saveDialogCancelled();
    void logCannotBeCreated();
    void logWriteFails();
    void stopDuringARefresh();
    void closingDuringARun();

private:
    std::unique_ptr<Forms> forms_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestRun::statusText() {
    QCOMPARE(StatusText(4'000'000, 2.0, 3),
             QStringLiteral("Moves: 4000000  (2.00 M/s)   Solutions: 3   Time: 0:00:02"));
    QCOMPARE(StatusText(3'000'000'000LL, 3725.5, 12),
             QStringLiteral("Moves: 3000000000  (0.81 M/s)   Solutions: 12   Time: 1:02:05"));
    QCOMPARE(StatusText(0, 0.0, 0),
             QStringLiteral("Moves: 0  (0.00 M/s)   Solutions: 0   Time: 0:00:00"));

    // The rate over the time the search ran; the clock (as in the log) over all of it, and
    // the time left from the share done over the time the search ran.
    QCOMPARE(StatusParts(4'000'000, 10.0, 2.0, 3, -1),
             QStringList({"Moves: 4000000  (2.00 M/s)", "Solutions: 3", "Time: 0:00:10"}));
    QCOMPARE(StatusParts(4'000'000, 10.0, 2.0, 3, 0.5).value(3),
             QString::fromStdString(tessal::ShareText(0.5, 2.0)));
    QCOMPARE(StatusParts(7, 100.0, 0.0, 0, 0).value(0), QStringLiteral("Moves: 7  (0.00 M/s)"));
}

void TestRun::runEndsWithReady() {
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, SixInARow);
    // A refresh after every placement: the live picture keeps the last refreshed grid.
    w.solver().setRefreshInterval(1);

    struct DuringDialog {
        bool start, edit, stop, list, waitCursor;
        QString mainLabel;
        QColor solutionSquare;
    } during{};
    bool startEnabledAtReady = true;
    bool cursorAtReady = true;
    ModalAnswerer answerer;
    answerer.answer = [&](QWidget* box) {
        if (qobject_cast<TfrmHoera*>(box)) {
            during = {w.cmdStart->isEnabled(),
                      w.cmdEditVeld->isEnabled(),
                      w.cmdStop->isEnabled(),
                      w.cmbPuzzels->isEnabled(),
                      QApplication::overrideCursor() &&
                          QApplication::overrideCursor()->shape() == Qt::WaitCursor,
                      w.lblOplNr->text(),
                      w.imgCopy->bitmap().pixelColor(10, 10)};
        } else if (auto* message = qobject_cast<QMessageBox*>(box);
                   message && message->text() == "Ready") {
            startEnabledAtReady = w.cmdStart->isEnabled();
            cursorAtReady = QApplication::overrideCursor() != nullptr;
        }
        ModalAnswerer::DefaultAnswer(box);
    };
    w.cmdStart->click();

    // Six in a row cannot pass the colouring estimate; the one covering is piece 35 flat.
    QCOMPARE(answerer.texts(), QStringList({ParityQuestion, "Solution 1", "Ready"}));
    QCOMPARE(answerer.kinds(), QStringList({"message", "hoera", "message"}));
    QVERIFY(!during.start && !during.edit && during.stop && !during.list && during.waitCursor);
    QCOMPARE(during.mainLabel, QStringLiteral("Solution 1"));
    QCOMPARE(during.solutionSquare, QColor(QLatin1String("navy")));
    // "Ready" comes with the cursor restored and before the buttons are.
    QVERIFY(!startEnabledAtReady);
    QVERIFY(!cursorAtReady);

    QVERIFY(w.cmdStart->isEnabled() && w.cmdEditVeld->isEnabled() && !w.cmdStop->isEnabled());
    QVERIFY(w.cmbPuzzels->isEnabled());
    QCOMPARE(w.lblOplNr->text(), QStringLiteral("Solution 1"));
    QCOMPARE(w.solver().moveCount(), std::int64_t{1});
    QVERIFY(w.lblStatus->text().startsWith(QStringLiteral("Moves: 1  (")));
    QVERIFY(w.lblStatus->text().contains(QStringLiteral("Solutions: 1 ")));
    // The search is exhausted and the grid empty, but the live picture shows the refresh
    // after the one placement.
    QCOMPARE(w.veld().emptyCount(), 6);
    tessal::Veld placed = w.veld();
    for (int c = 0; c < 6; ++c)
        placed.setCell(tessal::CellIndex(0, c), 35);
    QCOMPARE(ShownPicture(w.imgVeld), PictureOf(placed));
    QCOMPARE(ShownPicture(w.imgCopy), PictureOf(placed));
    QCOMPARE(answerer.hung, 0);
}

void TestRun::nextThenStopFromTheDialog() {
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, TwelveByTwo);
    const ReferenceRun reference = RunReference(TwelveByTwo);
    QVERIFY(reference.solutions.size() > 3);

    ModalAnswerer answerer;
    answerer.answer = [&](QWidget* box) {
        auto* hoera = qobject_cast<TfrmHoera*>(box);
        if (hoera && hoera->lblOplNr->text() == "Solution 3")
            hoera->cmdCancel->click();
        else
            ModalAnswerer::DefaultAnswer(box);
    };
    w.cmdStart->click();

    // Stopped: no "Ready".
    QCOMPARE(answerer.texts(), QStringList({"Solution 1", "Solution 2", "Solution 3"}));
    QCOMPARE(w.lblOplNr->text(), QStringLiteral("Solution 3"));
    QVERIFY(w.cmdStart->isEnabled() && !w.cmdStop->isEnabled());
    // The stop came after the backtrack that followed the third report.
    QCOMPARE(w.veld(), WithoutLastPlaced(reference.solutions[2]));
    QCOMPARE(ShownPicture(w.imgCopy), PictureOf(reference.solutions[2]));
    w.cmdClipImage->click();
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
             PictureOf(reference.solutions[2]));

    // The next Start runs the board afresh.
    answerer.seen.clear();
    answerer.answer = [&](QWidget* box) {
        if (auto* hoera = qobject_cast<TfrmHoera*>(box))
            hoera->cmdCancel->click();
        else
            ModalAnswerer::DefaultAnswer(box);
    };
    w.cmdStart->click();
    QCOMPARE(answerer.texts(), QStringList({"Solution 1"}));
    QCOMPARE(w.veld(), WithoutLastPlaced(reference.solutions[0]));
    QCOMPARE(answerer.hung, 0);
}

void TestRun::nonStopTickedInTheDialog() {
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, TwelveByTwo);
    const ReferenceRun reference = RunReference(TwelveByTwo);

    bool mainTickedAtOnce = false;
    ModalAnswerer answerer;
    answerer.answer = [&](QWidget* box) {
        if (auto* hoera = qobject_cast<TfrmHoera*>(box)) {
            hoera->chbNonStop->click();
            mainTickedAtOnce = w.chbNonStop->isChecked();
            // The open dialog stays until Next.
            if (!hoera->isVisible()) return;
        }
        ModalAnswerer::DefaultAnswer(box);
    };
    w.cmdStart->click();

    QVERIFY(mainTickedAtOnce);
    QCOMPARE(answerer.texts(), QStringList({"Solution 1", "Ready"}));
    QCOMPARE(w.lblOplNr->text(), QStringLiteral("Solution %1").arg(reference.solutions.size()));
    QCOMPARE(ShownPicture(w.imgCopy), PictureOf(reference.solutions.back()));
    QVERIFY(w.lblStatus->text().contains(
        QStringLiteral("Solutions: %1 ").arg(reference.solutions.size())));
    QVERIFY(w.lblStatus->text().startsWith(QStringLiteral("Moves: %1  (").arg(reference.moves)));
    QCOMPARE(answerer.hung, 0);
}

void TestRun::parityQuestionCancelled() {
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, SixByThree);
    QVERIFY(!w.ParityOk());
    w.chbSaveIt->setChecked(true);
    ModalAnswerer answerer;
    answerer.answer = [](QWidget* box) {
        ModalAnswerer::Click(qobject_cast<QMessageBox*>(box), QMessageBox::Cancel);
    };
    w.cmdStart->click();
    // Nothing else happens: no save dialog, no run.
    QCOMPARE(answerer.texts(), QStringList({ParityQuestion}));
    QCOMPARE(answerer.seen.front().title, QStringLiteral("Error"));
    QCOMPARE(w.lblStatus->text(), QString());
    QCOMPARE(w.solver().moveCount(), std::int64_t{0});
    QVERIFY(QDir(dir_->path()).isEmpty());
}

void TestRun::logBytesEqualTheCoreLog() {
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, SixByThree);
    w.chbSaveIt->setChecked(true);
    w.chbNonStop->setChecked(true);
    const QString referencePath = dir_->filePath(QStringLiteral("reference.log"));
    const ReferenceRun reference = RunReference(SixByThree, {referencePath.toStdString()});
    const QByteArray expected = MaskSeconds(ReadFile(referencePath));
    QVERIFY(reference.solutions.size() >= 10);

    QString offered;
    ModalAnswerer answerer;
    // Typed without an extension: the dialog adds ".txt".
    const auto saveAs = ModalAnswerer::ChooseFile(dir_->filePath(QStringLiteral("gui")));
    answerer.answer = [&](QWidget* box) {
        if (auto* dialog = qobject_cast<QFileDialog*>(box))
            offered = ModalAnswerer::FileNameField(dialog)->text();
        saveAs(box);
    };
    for (int round = 1; round <= 2; ++round) {
        answerer.seen.clear();
        w.cmdStart->click();
        // The second run offers the same name and asks before replacing the first log.
        const QStringList kinds = round == 1
                                      ? QStringList({"message", "save", "message"})
                                      : QStringList({"message", "save", "message", "message"});
        QCOMPARE(answerer.kinds(), kinds);
        QCOMPARE(answerer.seen.back().text, QStringLiteral("Ready"));
        if (round == 2) QVERIFY(answerer.seen[2].text.contains(QStringLiteral("already exists")));
        QCOMPARE(offered, QStringLiteral("Beat the computer no.600.txt"));
        QVERIFY(!w.LogFile.isOpen());

        const QByteArray log = ReadFile(dir_->filePath(QStringLiteral("gui.txt")));
        QCOMPARE(MaskSeconds(log), expected);
        // Read on its own: one numbered entry per covering of the reference, CRLF only.
        QStringList labels;
        for (std::size_t k = 1; k <= reference.solutions.size(); ++k)
            labels << QStringLiteral("Solution %1:").arg(k);
        QCOMPARE(LabelLines(log), labels);
        QCOMPARE(log.count("\r\n"), log.count('\n'));
        QCOMPARE(log.count("\r\n"),
                 static_cast<qsizetype>(reference.solutions.size() * (1 + 3 + 1 + 1)));
    }
    QCOMPARE(answerer.hung, 0);
}

void TestRun::saveDialogCancelled() {
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, TwelveByTwo);
    w.chbSaveIt->setChecked(true);
    w.chbNonStop->setChecked(true);
    ModalAnswerer answerer;
    w.cmdStart->click();
    QCOMPARE(answerer.kinds(), QStringList({"save", "message"}));
    QCOMPARE(answerer.seen.back().text, QStringLiteral("Ready"));
    QVERIFY(!w.LogFile.isOpen());
    QVERIFY(QDir(dir_->path()).isEmpty());
}

void TestRun::logCannotBeCreated() {
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, TwelveByTwo);
    w.chbSaveIt->setChecked(true);
    w.chbNonStop->setChecked(true);
    // A name below a plain file cannot be created.
    QFile blocker(dir_->filePath(QStringLiteral("plain")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target = dir_->filePath(QStringLiteral("plain/log.txt"));
    QString chosen;
    ModalAnswerer answerer;
    answerer.answer = ModalAnswerer::ChooseFile(target, &chosen);
    w.cmdStart->click();
    // The run goes on without a log and says nothing about it.
    QCOMPARE(chosen, target);
    QCOMPARE(answerer.kinds(), QStringList({"save", "message"}));
    QCOMPARE(answerer.seen.back().text, QStringLiteral("Ready"));
    QVERIFY(w.lblOplNr->text().startsWith(QStringLiteral("Solution ")));
    QVERIFY(!w.LogFile.isOpen());
}

void TestRun::logWriteFails() {
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) QSKIP("needs /dev/full");
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, TwelveByTwo);
    w.chbSaveIt->setChecked(true);
    // A log name that opens fine but refuses every byte written to it.
    const QString full = dir_->filePath(QStringLiteral("full.txt"));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), full));
    ModalAnswerer answerer;
    answerer.answer = ModalAnswerer::ChooseFile(full);
    w.cmdStart->click();
    // The first covering's entry cannot be written out: the run ends there, without its
    // dialog and without "Ready", and the failure is named.
    QCOMPARE(answerer.kinds(), QStringList({"save", "message", "message"}));
    const SeenBox& error = answerer.seen.back();
    QCOMPARE(error.title, QStringLiteral("Error"));
    QVERIFY2(error.text.contains(full), qPrintable(error.text));
    QVERIFY2(error.text.contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(error.text));
    QCOMPARE(w.lblOplNr->text(), QStringLiteral("Solution 1"));
    QVERIFY(w.cmdStart->isEnabled() && w.cmdEditVeld->isEnabled() && !w.cmdStop->isEnabled());
    QVERIFY(!w.LogFile.isOpen());
    QCOMPARE(answerer.hung, 0);
}

void TestRun::stopDuringARefresh() {
    TfrmTessal& w = *forms_->frmTessal;
    // The first built-in puzzle, far too long to run out: Stop pressed at the first refresh.
    const tessal::Veld board = w.veld();
    const ReferenceRun reference = RunReference(board, {{}, 50, 50});
    w.solver().setRefreshInterval(50);
    w.solver().setMoveLimit(200'000); // a run that is not stopped fails instead of hanging
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (w.cmdStop->isEnabled()) w.cmdStop->click();
    });
    stopper.start(0);
    ModalAnswerer answerer;
    w.cmdStart->click();
    stopper.stop();

    QCOMPARE(answerer.seen.size(), 0);
    // The stop is seen at the end of the step of that refresh.
    QCOMPARE(w.solver().moveCount(), std::int64_t{50});
    QCOMPARE(w.veld(), reference.final);
    QCOMPARE(reference.refreshes.size(), std::size_t{1});
    QCOMPARE(ShownPicture(w.imgVeld), PictureOf(reference.refreshes.front()));
    QVERIFY(w.lblStatus->text().startsWith(QStringLiteral("Moves: 50  (")));
    QVERIFY(w.cmdStart->isEnabled() && !w.cmdStop->isEnabled() && w.cmbPuzzels->isEnabled());
}

void TestRun::closingDuringARun() {
    TfrmTessal& w = *forms_->frmTessal;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.solver().setRefreshInterval(1000);
    w.solver().setMoveLimit(200'000); // a run that is not stopped fails instead of hanging
    w.chbSaveIt->setChecked(true);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (w.running()) w.close();
    });
    closer.start(0);
    ModalAnswerer answerer;
    answerer.answer = ModalAnswerer::ChooseFile(dir_->filePath(QStringLiteral("closed.txt")));
    w.cmdStart->click();
    closer.stop();
    QApplication::processEvents();

    // The run ended through its usual end (no "Ready"), the log is closed, the window gone.
    QCOMPARE(answerer.kinds(), QStringList({"save"}));
    QCOMPARE(w.solver().moveCount(), std::int64_t{1000});
    QVERIFY(!w.LogFile.isOpen());
    QVERIFY(QFileInfo::exists(dir_->filePath(QStringLiteral("closed.txt"))));
    QVERIFY(!w.isVisible());
    QVERIFY(w.cmdStart->isEnabled() && !w.cmdStop->isEnabled());
}

QTEST_MAIN(TestRun)
#include "tst_run.moc"
