// The long-run window: its counts against tessal-cli's for both orders and for distinct
// coverings, a run paused, saved and continued in a new window against the uninterrupted
// run, checkpoints passed between the window and tessal-cli both ways, and the browser's
// coverings against the log's.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "modalanswerer.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/formats/transcript.h"
#include "ui/exportrange.h"
#include "ui/longrunwindow.h"
#include "ui/quitguard.h"
#include "ui/quitonsignal.h"
#include "ui/runprogressview.h"
#include "ui/runstore.h"
#include "ui/solutionbrowser.h"
#include "uifixture.h"

using namespace tessal::ui;
using State = tessal::ui::LongRunJob::State;

namespace {

// Runs the windows and tessal-cli mostly on small rectangles and holds their counts, logs,
// pictures and checkpoints against each other. Typically a test takes its reference from an
// uninterrupted tessal-cli run, then drives a window through its widgets and waits on the event
// loop for the job's state. Runs are interrupted from the event loop once the search is under way,
// by a pause, a close or a signal. The file at SavedRunPath is shared by the windows and by
// successive tests, so init and cleanup both remove it. Logs are compared with their seconds
// masked, since those differ from run to run.
std::string Rectangle(int width, int height) {
    std::string text;
    for (int row = 0; row < height; ++row)
        text += std::string(static_cast<std::size_t>(width), '.') + "\n";
    return text;
}

// The order list's entries.
enum OrderEntry { Scan = 0, Fewest = 1, Distinct = 2 };

// Turns an entry of the order list into the matching tessal-cli arguments, so that both programs
// search alike. Distinct is the fewest order with --distinct added; it is not an order of its own.
QStringList OrderArguments(int entry) {
    if (entry == Scan) return {QStringLiteral("--order"), QStringLiteral("scan")};
    QStringList args{QStringLiteral("--order"), QStringLiteral("fewest")};
    if (entry == Distinct) args << QStringLiteral("--distinct");
    return args;
}

// A count of -1 means its line was not in the output, so a run that printed no summary cannot be
// mistaken for one that found nothing.
struct CliCounts {
    std::int64_t moves = -1;
    std::int64_t solutions = -1;
    bool stopped = false;
};

// The summary tessal-cli prints at the end of a run.
CliCounts ParseSummary(const QByteArray& out) {
    CliCounts counts;
    for (const QByteArray& line : out.split('\n')) {
        // The offsets are the lengths of the prefixes: "moves: " has 7 characters and "solutions:
        // " has 11, so "moves: 250" gives 250. Lines must start with the word, which leaves out
        // "estimated moves: ".
        if (line.startsWith("moves: ")) counts.moves = line.mid(7).toLongLong();
        if (line.startsWith("solutions: ")) counts.solutions = line.mid(11).toLongLong();
        // The whole line has to match, so the word inside a longer line does not count.
        if (line == "Stopped") counts.stopped = true;
    }
    return counts;
}

// Runs tessal-cli to its end, for at most 60 seconds. A failure is only a warning here, with the
// program's error text; the counts it leaves at -1 then fail the caller's checks.
CliCounts RunCli(const QStringList& args) {
    QProcess cli;
    cli.start(QStringLiteral(TESSAL_CLI), args);
    if (!cli.waitForFinished(60'000) || cli.exitCode() != 0)
        qWarning("tessal-cli failed: %s", cli.readAllStandardError().constData());
    return ParseSummary(cli.readAllStandardOutput());
}

// The log's entries, each its label line, rows and timing line, split by the test itself.
QList<QByteArray> LogEntries(const QByteArray& log) {
    // A line starting with "Solution " opens an entry but is not stored in it. Lines before the
    // first one are skipped, and so are blank lines, which are a lone "\r" after the split. What
    // remains of an entry is its rows followed by its timing line, each with its line end put
    // back.
    QList<QByteArray> entries;
    for (const QByteArray& part : log.split('\n')) {
        if (part.startsWith("Solution "))
            entries << QByteArray();
        else if (!entries.isEmpty() && part != "\r" && !part.isEmpty())
            entries.last() += part + '\n';
    }
    return entries;
}

} // namespace

// A fresh folder is made for each data row, and windows are made inside the tests. Leaving the
// scope of a window stands for the end of a session, after which only the files on disk can carry
// the run on.
class TestLongRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void countsAsTheCommandLine_data();
    void countsAsTheCommandLine();
    void pausedSavedAndContinued_data();
    void pausedSavedAndContinued();
    void windowRunContinuesInTheCommandLine();
    void commandLineRunContinuesInTheWindow();
    void browserShowsTheLogsCoverings();
    void countOnlyKeepsNothingToBrowse();
    void estimateAsTheCommandLine_data();
    void estimateAsTheCommandLine();
    void estimateShowsProgressAndCancels();
    void exportWritesTheCommandLinesPictures();
    void picturesAsTheCommandLine_data();
    void picturesAsTheCommandLine();
    void badRunsAreRefused();
    void quittingDuringALongRun_data();
    void quittingDuringALongRun();
    void signalSavesAndQuits();
    void signalSavesTheMainWindowsRun();
    void quittingDuringAMainWindowRun_data();
    void quittingDuringAMainWindowRun();
    void mainWindowRunSavedAtQuitContinues_data();
    void mainWindowRunSavedAtQuitContinues();

private:
    std::unique_ptr<LongRunWindow> makeWindow(const std::string& boardText);
    QString writeBoard(const std::string& text);
    // Starts the window's run and pauses it as soon as it has found a covering.
    void startAndPause(LongRunWindow& w);

    std::unique_ptr<QTemporaryDir> dir_;
    // What makeWindow's windows are given when they ask for a board. They read this member at that
    // moment, so a second makeWindow also changes the board an earlier window would get.
    tessal::Veld board_;
};

void TestLongRun::init() {
    // Forgotten before any window is made, so that choices stored by one test do not set the boxes
    // of the next.
    ForgetSettings();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // A saved run left by an earlier test would bring up questions this test does not expect.
    // Removing a file that is not there is no error.
    std::filesystem::remove(SavedRunPath());
}

void TestLongRun::cleanup() {
    std::filesystem::remove(SavedRunPath());
}

std::unique_ptr<LongRunWindow> TestLongRun::makeWindow(const std::string& boardText) {
    board_ = BoardFromText(boardText);
    // The window gets a function and not a board. It captures this object, so the window must not
    // outlive the test object.
    auto w = std::make_unique<LongRunWindow>([this] {
        return BoardChoice{board_, QStringLiteral("test board")};
    });
    return w;
}

QString TestLongRun::writeBoard(const std::string& text) {
    // The name is the same each time, so a second call replaces the first board.
    const QString path = dir_->filePath(QStringLiteral("board.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the board");
    file.write(QByteArray::fromStdString(text));
    return path;
}

// Returns with the run paused, or ended if the search was over first. A failed wait only leaves
// this helper, so callers check for State::Paused themselves.
void TestLongRun::startAndPause(LongRunWindow& w) {
    // Looked at with every turn of the event loop: the pause comes within moments of the
    // first covering, long before the search could end.
    QTimer pauser;
    QObject::connect(&pauser, &QTimer::timeout, [&] {
        if (w.job().state() == State::Running && w.job().snapshot().coverings > 0) {
            // Stopped before the click: the button turns into Resume once the run is paused, and a
            // second click would set it going again.
            pauser.stop();
            w.cmdPause->click();
        }
    });
    // An interval of 0 fires on each pass of the event loop. It is started before the run, though
    // it can only fire while the wait below turns the loop.
    pauser.start(0);
    w.cmdStart->click();
    // The second half ends the wait at once if the run finishes before it could be paused, instead
    // of using up the 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(w.job().state() == State::Paused || !w.job().unfinished(), 30'000);
    pauser.stop();
}

void TestLongRun::countsAsTheCommandLine_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("threads");
    // Two boards, three orders and two thread counts make 12 rows.
    for (const auto& [w, h] : {std::pair{6, 5}, std::pair{12, 3}})
        for (int order : {Scan, Fewest, Distinct})
            for (int threads : {1, 2})
                QTest::addRow("%dx%d order %d on %d", w, h, order, threads)
                    << w << h << order << threads;
}

void TestLongRun::countsAsTheCommandLine() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, order);
    QFETCH(int, threads);
    const std::string text = Rectangle(width, height);
    // tessal-cli gets no thread count, so the rows for one and for two threads are held against
    // the same kind of run: the number of threads may not change the counts.
    const CliCounts expected =
        RunCli(QStringList{QStringLiteral("--board"), writeBoard(text), QStringLiteral("--quiet")} +
               OrderArguments(order));
    QVERIFY(expected.solutions > 0);

    auto w = makeWindow(text);
    w->cmbOrder->setCurrentIndex(order);
    w->spnThreads->setValue(threads);
    // Checked, not set: counting only is what a new window starts with.
    QVERIFY(w->rdoCountOnly->isChecked());
    w->cmdStart->click();
    // Waits for the run to end in whatever way; the state checked next tells whether it ended
    // well, so that a failure shows up at once and not as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!w->job().unfinished(), 30'000);
    QCOMPARE(w->job().state(), State::Ready);
    QCOMPARE(w->job().result().solutionCount, expected.solutions);
    QCOMPARE(w->job().result().moveCount, expected.moves);
    // What the window shows is what the run found, and nothing is left to continue.
    QCOMPARE(w->progress->lblCoverings->text(), Grouped(expected.solutions));
    QCOMPARE(w->progress->lblMoves->text(), Grouped(expected.moves));
    // A run that is complete leaves no file that the next start would offer to continue.
    QVERIFY(!std::filesystem::exists(SavedRunPath()));
}

void TestLongRun::pausedSavedAndContinued_data() {
    QTest::addColumn<int>("order");
    QTest::newRow("scan") << int(Scan);
    QTest::newRow("fewest") << int(Fewest);
    QTest::newRow("distinct") << int(Distinct);
}

void TestLongRun::pausedSavedAndContinued() {
    QFETCH(int, order);
    const std::string text = Rectangle(6, 5);
    const QString referenceLog = dir_->filePath(QStringLiteral("reference.txt"));
    const CliCounts expected =
        RunCli(QStringList{QStringLiteral("--board"), writeBoard(text), QStringLiteral("--quiet"),
                           QStringLiteral("--log"), referenceLog} +
               OrderArguments(order));
    QVERIFY(expected.solutions > 0);

    const QString log = dir_->filePath(QStringLiteral("window.txt"));
    // Kept outside the block, since the window that knows the number is gone when the question
    // about continuing is checked.
    std::int64_t pausedAt = 0;
    {
        auto w = makeWindow(text);
        w->setRefreshInterval(1000);
        w->cmbOrder->setCurrentIndex(order);
        w->spnThreads->setValue(1);
        w->rdoKeep->setChecked(true);
        w->edtLog->setText(log);
        startAndPause(*w);
        QCOMPARE(w->job().state(), State::Paused);
        QCOMPARE(w->cmdPause->text(), QStringLiteral("&Resume"));
        pausedAt = w->job().snapshot().coverings;
        // Both bounds matter: at 0 the log would have nothing to continue, and at the full count
        // the second window would have nothing left to find.
        QVERIFY(pausedAt > 0 && pausedAt < expected.solutions);
        // Pausing alone has to write the saved run; the test never asks for it to be saved.
        QVERIFY(std::filesystem::exists(SavedRunPath()));
        // The window goes as the program does when it quits with the run saved.
    }
    auto w = makeWindow(Rectangle(4, 4)); // a board of its own: the saved run brings its board
    // Paused with one thread and continued with two, so the saved position may not depend on the
    // number of threads.
    w->spnThreads->setValue(2);
    ModalAnswerer answerer;
    answerer.answer = [](QWidget* box) {
        // Returns straight after the click, because the box may be closed by then and its other
        // buttons should not be touched.
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Continue")) return button->click();
        ModalAnswerer::DefaultAnswer(box);
    };
    w->offerToContinue();
    QCOMPARE(answerer.seen.size(), 1);
    // The question names the number of coverings at the pause, grouped as in the window.
    QVERIFY(answerer.seen.front().text.contains(Grouped(pausedAt) + QStringLiteral(" coverings")));
    QTRY_VERIFY_WITH_TIMEOUT(!w->job().unfinished(), 30'000);
    QCOMPARE(w->job().state(), State::Ready);
    QCOMPARE(w->job().result().solutionCount, expected.solutions);
    QCOMPARE(w->job().result().moveCount, expected.moves);
    // The second window was never told the log's name. The logs can agree only if the name came
    // with the saved run and the entries follow on without a gap or a repeat.
    QCOMPARE(MaskSeconds(ReadFile(log)), MaskSeconds(ReadFile(referenceLog)));
}

void TestLongRun::windowRunContinuesInTheCommandLine() {
    const std::string text = Rectangle(6, 5);
    const QString referenceLog = dir_->filePath(QStringLiteral("reference.txt"));
    const QStringList order = OrderArguments(Fewest);
    const CliCounts expected =
        RunCli(QStringList{QStringLiteral("--board"), writeBoard(text), QStringLiteral("--quiet"),
                           QStringLiteral("--log"), referenceLog} +
               order);
    const QString log = dir_->filePath(QStringLiteral("window.txt"));
    {
        auto w = makeWindow(text);
        w->setRefreshInterval(1000);
        w->cmbOrder->setCurrentIndex(Fewest);
        w->spnThreads->setValue(2);
        w->rdoKeep->setChecked(true);
        w->edtLog->setText(log);
        startAndPause(*w);
        QCOMPARE(w->job().state(), State::Paused);
        // Makes sure something is left for tessal-cli to do.
        QVERIFY(w->job().snapshot().coverings < expected.solutions);
        // "Save run as…" writes the same checkpoint elsewhere.
        ModalAnswerer answerer;
        answerer.answer = ModalAnswerer::ChooseFile(dir_->filePath(QStringLiteral("saved.ckpt")));
        // Set up before the click, so that no signal is missed.
        QSignalSpy saved(&w->job(), &LongRunJob::saved);
        w->cmdSaveRunAs->click();
        // The click does not promise that the file is written, so the test waits for two saved
        // signals, and then requires the second argument of each to be empty.
        QTRY_VERIFY(saved.size() >= 2);
        for (const auto& signal : saved)
            QCOMPARE(signal.at(1).toString(), QString());
    }
    const QString saved = dir_->filePath(QStringLiteral("saved.ckpt"));
    // Neither board, order nor log is given: they have to come from the checkpoint.
    const CliCounts resumed =
        RunCli({QStringLiteral("--resume"), saved, QStringLiteral("--quiet")});
    QCOMPARE(resumed.stopped, false);
    QCOMPARE(resumed.solutions, expected.solutions);
    QCOMPARE(resumed.moves, expected.moves);
    // The same file, begun by the window and finished by tessal-cli.
    QCOMPARE(MaskSeconds(ReadFile(log)), MaskSeconds(ReadFile(referenceLog)));
}

void TestLongRun::commandLineRunContinuesInTheWindow() {
    const std::string text = Rectangle(6, 5);
    const QString board = writeBoard(text);
    const QString referenceLog = dir_->filePath(QStringLiteral("reference.txt"));
    const QStringList order = OrderArguments(Fewest);
    const CliCounts expected =
        RunCli(QStringList{QStringLiteral("--board"), board, QStringLiteral("--quiet"),
                           QStringLiteral("--log"), referenceLog} +
               order);
    // tessal-cli stopped by SIGTERM once it has printed its first covering.
    const QString log = dir_->filePath(QStringLiteral("cli.txt"));
    const QString checkpoint = dir_->filePath(QStringLiteral("cli.ckpt"));
    QProcess cli;
    // Keeps the signal to one: the output goes on arriving after the first covering, and each
    // arrival runs the lambda again.
    bool signalled = false;
    QObject::connect(&cli, &QProcess::readyReadStandardOutput, [&] {
        // peek leaves the output in the buffer, where the summary is read from once the program
        // has ended. --quiet is left out of the arguments because this depends on the coverings
        // being printed.
        if (!signalled && cli.peek(1 << 20).contains("Solution 1:")) {
            signalled = true;
            cli.terminate();
        }
    });
    cli.start(QStringLiteral(TESSAL_CLI),
              QStringList{QStringLiteral("--board"), board, QStringLiteral("--log"), log,
                          QStringLiteral("--checkpoint"), checkpoint} +
                  order);
    QVERIFY(cli.waitForStarted());
    // This wait turns the event loop, which is what delivers the output to the lambda above.
    QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 60'000);
    const CliCounts stopped = ParseSummary(cli.readAllStandardOutput());
    // Tells a run that was interrupted from one that came to its end before the signal, which
    // would leave nothing to test.
    QVERIFY(stopped.stopped);
    QVERIFY(stopped.solutions < expected.solutions);

    // The window's own board and its order are not those of the run, so openRun has to bring them;
    // the list and the keep button are checked for that below.
    auto w = makeWindow(Rectangle(4, 4));
    w->spnThreads->setValue(2);
    QVERIFY(w->openRun(checkpoint));
    QCOMPARE(w->cmbOrder->currentIndex(), int(Fewest));
    QVERIFY(w->rdoKeep->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!w->job().unfinished(), 30'000);
    QCOMPARE(w->job().state(), State::Ready);
    QCOMPARE(w->job().result().solutionCount, expected.solutions);
    QCOMPARE(w->job().result().moveCount, expected.moves);
    QCOMPARE(MaskSeconds(ReadFile(log)), MaskSeconds(ReadFile(referenceLog)));
}

void TestLongRun::browserShowsTheLogsCoverings() {
    auto w = makeWindow(Rectangle(6, 5));
    const QString log = dir_->filePath(QStringLiteral("window.txt"));
    w->cmbOrder->setCurrentIndex(Fewest);
    w->rdoKeep->setChecked(true);
    w->edtLog->setText(log);
    w->cmdStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->job().unfinished(), 30'000);
    QCOMPARE(w->job().state(), State::Ready);
    const QList<QByteArray> entries = LogEntries(ReadFile(log));
    // One log entry per covering; the browser is compared with these entries, so the split has to
    // be right first.
    QCOMPARE(static_cast<std::int64_t>(entries.size()), w->job().result().solutionCount);

    QVERIFY(w->cmdBrowse->isEnabled());
    w->cmdBrowse->click();
    SolutionBrowser* b = w->browser();
    QVERIFY(b->isVisible());
    QCOMPARE(b->count(), static_cast<std::int64_t>(entries.size()));
    QCOMPARE(b->shownNumber(), std::int64_t{1});
    // Coverings count from 1 and the list from 0. The entry must begin with the rows of the board
    // shown and end with its timing line, seconds included, since both come from the same log and
    // nothing needs masking.
    const auto showsEntry = [&](std::int64_t n) {
        const QByteArray& entry = entries.at(static_cast<qsizetype>(n - 1));
        const QByteArray rows = QByteArray::fromStdString(tessal::BoardRows(b->shownBoard()));
        return b->shownNumber() == n && entry.startsWith(rows) &&
               entry.endsWith(QByteArray::fromStdString(b->shownCovering()->timingLine) + "\r\n");
    };
    QVERIFY(showsEntry(1));
    b->cmdNext->click();
    QVERIFY(showsEntry(2));
    b->cmdPrevious->click();
    QVERIFY(showsEntry(1));
    b->cmdLast->click();
    QVERIFY(showsEntry(static_cast<std::int64_t>(entries.size())));
    // Numbers on either side of the reader's marks, typed into the box.
    for (const std::int64_t n : {std::int64_t{256}, std::int64_t{257}, std::int64_t{1000}}) {
        b->spnNumber->setValue(static_cast<int>(n));
        QVERIFY2(showsEntry(n), qPrintable(QString::number(n)));
    }
    b->cmdFirst->click();
    QVERIFY(showsEntry(1));
    // Back at the first covering there is nothing before it, so the button is off.
    QVERIFY(!b->cmdPrevious->isEnabled());
}

void TestLongRun::countOnlyKeepsNothingToBrowse() {
    // No mode is chosen, so the run only counts: the browser stays empty and says why.
    auto w = makeWindow(Rectangle(6, 5));
    w->cmdStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->job().unfinished(), 30'000);
    QVERIFY(!w->cmdBrowse->isEnabled());
    QCOMPARE(w->browser()->count(), std::int64_t{0});
    QVERIFY(w->browser()->lblSource->text().contains(QStringLiteral("counts only")));
}

void TestLongRun::estimateAsTheCommandLine_data() {
    QTest::addColumn<int>("order");
    // The fast order's probes only: the scan order's hundred thousand take seconds.
    QTest::newRow("fewest") << int(Fewest);
    QTest::newRow("distinct") << int(Distinct);
}

// The estimate's moves and coverings, with their ranges, as tessal-cli --estimate prints
// them for the same board and order (the same probes and seed).
void TestLongRun::estimateAsTheCommandLine() {
    QFETCH(int, order);
    const std::string text = Rectangle(6, 5);
    QProcess cli;
    cli.start(QStringLiteral(TESSAL_CLI), QStringList{QStringLiteral("--board"), writeBoard(text),
                                                      QStringLiteral("--estimate")} +
                                              OrderArguments(order));
    QVERIFY(cli.waitForFinished(60'000));
    QStringList ranges; // "1.1e+05 (1e+05 to 1.2e+05)" for the moves, then the coverings
    // Takes what follows the first ": ", the figure with its range. The moves are printed before
    // the solutions, so ranges[0] is the moves and ranges[1] the coverings.
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n'))
        if (line.startsWith("estimated moves: ") || line.startsWith("estimated solutions: "))
            ranges << QString::fromLatin1(line.mid(line.indexOf(": ") + 2));
    // Guards the two indices used below; it fails if tessal-cli printed neither line or only one.
    QCOMPARE(ranges.size(), 2);

    auto w = makeWindow(text);
    w->cmbOrder->setCurrentIndex(order);
    w->cmdEstimate->click();
    // Checked right after the click, while the estimate is under way. The same button starts and
    // cancels, and its caption is how the tests tell whether an estimate is still going.
    QCOMPARE(w->cmdEstimate->text(), QStringLiteral("Cancel &estimate"));
    QVERIFY(w->progress->bar->format().startsWith(QStringLiteral("estimating")));
    QTRY_COMPARE_WITH_TIMEOUT(w->cmdEstimate->text(), QStringLiteral("&Estimate"), 60'000);
    const QString shown = w->lblMessage->text();
    QVERIFY2(shown.contains(QStringLiteral("Estimated moves: ") + ranges[0]), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("Estimated coverings: ") + ranges[1]),
             qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("Estimated time: ")), qPrintable(shown));
}

// The bar follows the probes as they are made, and the button cancels them.
void TestLongRun::estimateShowsProgressAndCancels() {
    // The scan order's hundred thousand probes of a large board take many seconds.
    auto w = makeWindow(Rectangle(12, 10));
    w->cmbOrder->setCurrentIndex(Scan);
    w->spnThreads->setValue(2);
    w->cmdEstimate->click();
    // Some progress has to be seen before the end, so a bar that only jumps when the estimate is
    // done would not do.
    QTRY_VERIFY_WITH_TIMEOUT(w->progress->bar->value() > 0, 30'000);
    QVERIFY(w->progress->bar->text().contains(QStringLiteral("of the probes made")));
    QTRY_COMPARE_WITH_TIMEOUT(w->cmdEstimate->text(), QStringLiteral("&Estimate"), 60'000);
    QVERIFY(w->lblMessage->text().startsWith(QStringLiteral("Estimated moves: ")));
    // Cancelled at once, before it can have ended (how far it came before would depend on
    // the machine's speed).
    w->cmdEstimate->click();
    // The second click is the cancel, since the first has already changed what the button does.
    w->cmdEstimate->click();
    // The cancel is not waited for by the click, so the caption is watched until it is back.
    QTRY_COMPARE_WITH_TIMEOUT(w->cmdEstimate->text(), QStringLiteral("&Estimate"), 10'000);
    QCOMPARE(w->lblMessage->text(), QStringLiteral("Estimate cancelled."));
    // A cancelled estimate leaves no half-filled bar.
    QCOMPARE(w->progress->bar->value(), 0);
}

// A range of coverings exported from the browser: the same files, by name and picture, as
// tessal-cli writes for those coverings of the same run.
void TestLongRun::exportWritesTheCommandLinesPictures() {
    const std::string text = Rectangle(6, 5);
    const QString cliPictures = dir_->filePath(QStringLiteral("cli"));
    // Seven coverings are enough, since the range exported ends at 7. The counts are not looked
    // at: a failed run shows up below as a picture that cannot be read.
    RunCli(QStringList{QStringLiteral("--board"), writeBoard(text), QStringLiteral("--quiet"),
                       QStringLiteral("--max-solutions"), QStringLiteral("7"),
                       QStringLiteral("--png"), cliPictures} +
           OrderArguments(Fewest));
    auto w = makeWindow(text);
    w->cmbOrder->setCurrentIndex(Fewest);
    w->rdoKeep->setChecked(true);
    w->edtLog->setText(dir_->filePath(QStringLiteral("window.txt")));
    w->cmdStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->job().unfinished(), 30'000);
    w->cmdBrowse->click();
    SolutionBrowser* b = w->browser();
    // The covering shown is where the dialog should start its range.
    b->spnNumber->setValue(3);
    const QString exported = dir_->filePath(QStringLiteral("window"));
    ModalAnswerer answerer;
    answerer.answer = [&](QWidget* box) {
        auto* dialog = qobject_cast<ExportRangeDialog*>(box);
        if (!dialog) return ModalAnswerer::DefaultAnswer(box);
        // It proposes the covering shown, to the last one found.
        QCOMPARE(dialog->spnFirst->value(), 3);
        QCOMPARE(static_cast<std::int64_t>(dialog->spnLast->value()), b->count());
        // From 3 to 7, both ends included, gives the five files expected below.
        dialog->spnLast->setValue(7);
        dialog->edtFolder->setText(exported);
        dialog->accept();
    };
    b->cmdExport->click();
    QCOMPARE(answerer.kinds().size(), 1);
    const QStringList names = QDir(exported).entryList(QDir::Files, QDir::Name);
    QCOMPARE(names.size(), 5);
    for (int n = 3; n <= 7; ++n) {
        // Padded with zeros to six digits, so 3 gives solution-000003.png. Sorting by name is then
        // sorting by number, and names.at(n - 3) is the file of covering n.
        const QString name = QStringLiteral("solution-%1.png").arg(n, 6, 10, QLatin1Char('0'));
        QCOMPARE(names.at(n - 3), name);
        const QImage cli(QDir(cliPictures).filePath(name), "PNG");
        // Two pictures that both failed to load would compare as equal, so one of them is checked
        // to be there.
        QVERIFY(!cli.isNull());
        const QImage window(QDir(exported).filePath(name), "PNG");
        QVERIFY2(window.convertToFormat(QImage::Format_RGB32) ==
                     cli.convertToFormat(QImage::Format_RGB32),
                 qPrintable(name));
    }
}

void TestLongRun::picturesAsTheCommandLine_data() {
    QTest::addColumn<int>("order");
    QTest::newRow("scan") << int(Scan);
    QTest::newRow("fewest") << int(Fewest);
}

// The pictures a run writes as it goes, PNG and SVG: the same files, byte for byte, as
// tessal-cli writes for the same run. A picture that cannot be written stops the run before
// its covering, saved; continued, the run writes the rest; an earlier run's pictures are
// replaced only when the user says so.
void TestLongRun::picturesAsTheCommandLine() {
    QFETCH(int, order);
    const std::string text = Rectangle(3, 6);
    const QString cliPictures = dir_->filePath(QStringLiteral("cli"));
    const CliCounts expected = RunCli(
        QStringList{QStringLiteral("--board"), writeBoard(text), QStringLiteral("--quiet"),
                    QStringLiteral("--png"), cliPictures, QStringLiteral("--svg"), cliPictures} +
        OrderArguments(order));
    // The fifth covering is the one blocked, so there must be more than five for the run to have
    // something left after it.
    QVERIFY(expected.solutions > 5);
    const QString pictures = dir_->filePath(QStringLiteral("window"));
    // A folder where the fifth covering's PNG is to go: that picture cannot be written.
    const QString blocker = QDir(pictures).filePath(QStringLiteral("solution-000005.png"));
    // mkpath makes the folder "window" on the way to the blocker, so the pictures' folder exists
    // before the run.
    QVERIFY(QDir().mkpath(blocker));
    {
        auto w = makeWindow(text);
        w->cmbOrder->setCurrentIndex(order);
        w->spnThreads->setValue(2);
        for (QCheckBox* check : {w->chkPng, w->chkSvg})
            check->setChecked(true);
        for (QLineEdit* edit : {w->edtPng, w->edtSvg})
            edit->setText(pictures);
        ModalAnswerer answerer;
        answerer.answer = ModalAnswerer::Press(QMessageBox::Yes);
        // The question comes up during this click, so the answerer already has its record on the
        // next line.
        w->cmdStart->click();
        // The blocker is taken for an earlier run's picture: replaced, when the user agrees.
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY2(answerer.seen.front().text.contains(blocker), qPrintable(answerer.seen[0].text));
        QTRY_VERIFY_WITH_TIMEOUT(!w->job().unfinished(), 30'000);
        // Agreeing does not help, because a folder cannot be replaced by a picture. The run goes
        // on until it needs that file and then fails.
        QCOMPARE(w->job().state(), State::Failed);
        QVERIFY2(w->lblMessage->text().contains(blocker), qPrintable(w->lblMessage->text()));
        tessal::Checkpoint saved;
        // The function returns something that tests as true on failure, hence the negation.
        QVERIFY(!tessal::ReadCheckpointFile(SavedRunPath(), saved));
        // The run stops at the fifth picture with four coverings counted, so continuing starts
        // with the fifth and neither skips nor repeats one.
        QCOMPARE(saved.position.solutionCount, std::int64_t{4});
    }
    // Frees the name, so that the continued run can write the picture that failed.
    QVERIFY(QDir(blocker).removeRecursively());
    auto w = makeWindow(Rectangle(4, 4));
    for (QCheckBox* check : {w->chkPng, w->chkSvg})
        check->setChecked(true);
    for (QLineEdit* edit : {w->edtPng, w->edtSvg})
        edit->setText(pictures);
    {
        // Nothing of the run is in the way: no question.
        ModalAnswerer answerer;
        QVERIFY(w->openRun(QString::fromStdString(SavedRunPath())));
        QTRY_VERIFY_WITH_TIMEOUT(!w->job().unfinished(), 30'000);
        QCOMPARE(answerer.seen.size(), 0);
    }
    QCOMPARE(w->job().state(), State::Ready);
    QCOMPARE(w->job().result().solutionCount, expected.solutions);
    QCOMPARE(w->job().result().moveCount, expected.moves);
    const QStringList names = QDir(cliPictures).entryList(QDir::Files, QDir::Name);
    // One PNG and one SVG for each covering.
    QCOMPARE(names.size(), 2 * expected.solutions);
    // Equal lists also mean that the interrupted run left no stray or partial file next to its
    // pictures.
    QCOMPARE(QDir(pictures).entryList(QDir::Files, QDir::Name), names);
    for (const QString& name : names)
        QVERIFY2(ReadFile(QDir(pictures).filePath(name)) ==
                     ReadFile(QDir(cliPictures).filePath(name)),
                 qPrintable(name));

    // A new run over these pictures: refused when the user keeps them.
    const QString first = QDir(pictures).filePath(names.front());
    // Cut to nothing as a mark: had the refused run written this picture again, its size would no
    // longer be 0 at the end.
    QVERIFY(QFile::resize(first, 0));
    ModalAnswerer answerer;
    answerer.answer = ModalAnswerer::Press(QMessageBox::No);
    w->cmdStart->click();
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(w->cmdStart->isEnabled());
    // Still the state of the run before, since the refused one never began.
    QCOMPARE(w->job().state(), State::Ready);
    QCOMPARE(QFileInfo(first).size(), qint64{0});
}

// A file that is no checkpoint, and a saved run whose log is gone, are refused with a
// message; nothing starts and the window's own saved run is left alone.
void TestLongRun::badRunsAreRefused() {
    const QString log = dir_->filePath(QStringLiteral("window.txt"));
    const QString copy = dir_->filePath(QStringLiteral("copy.ckpt"));
    {
        auto w = makeWindow(Rectangle(6, 5));
        w->setRefreshInterval(1000);
        w->cmbOrder->setCurrentIndex(Fewest);
        w->spnThreads->setValue(1);
        w->rdoKeep->setChecked(true);
        w->edtLog->setText(log);
        startAndPause(*w);
        QCOMPARE(w->job().state(), State::Paused);
    }
    // Copied while the log still exists. The copy is a good checkpoint by itself; removing the log
    // afterwards is what makes it impossible to continue.
    QVERIFY(QFile::copy(QString::fromStdString(SavedRunPath()), copy));
    // Kept to show at the end that the refusals did not change a single byte of the window's saved
    // run.
    const QByteArray saved = ReadFile(QString::fromStdString(SavedRunPath()));
    QVERIFY(QFile::remove(log));
    const QString garbage = dir_->filePath(QStringLiteral("garbage.ckpt"));
    {
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a checkpoint\n");
    }
    auto w = makeWindow(Rectangle(6, 5));
    for (const QString& path : {garbage, copy}) {
        // A new answerer for each path, so that the last box seen belongs to that path.
        ModalAnswerer answerer;
        // The saved run is replaced only when the user says so: here the question is
        // answered Yes, and the refusal must still come.
        QVERIFY(!w->openRun(path));
        QVERIFY(!answerer.seen.isEmpty());
        QCOMPARE(answerer.seen.last().kind, QStringLiteral("message"));
        // The two refusals have different reasons: the first file cannot be read as a checkpoint,
        // the second can, but the log it names is no longer there.
        QVERIFY2(answerer.seen.last().text.contains(path == garbage
                                                        ? QStringLiteral("cannot be continued")
                                                        : QStringLiteral("does not match")),
                 qPrintable(answerer.seen.last().text));
        QCOMPARE(w->job().state(), State::Idle);
        QVERIFY(w->cmdStart->isEnabled());
    }
    QCOMPARE(ReadFile(QString::fromStdString(SavedRunPath())), saved);
}

// Clicks the button of that caption in a message box.
std::function<void(QWidget*)> PressButton(const QString& caption) {
    // The caption is captured by value, so the function can be kept after the call that made it. A
    // box without such a button gets the default answer, which lets other questions pass on the
    // way.
    return [caption](QWidget* box) {
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
            if (button->text() == caption) return button->click();
        ModalAnswerer::DefaultAnswer(box);
    };
}

// Of the three answers, only Cancel keeps the program open, and only the first leaves a saved run
// behind.
void TestLongRun::quittingDuringALongRun_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("saved");
    QTest::newRow("save") << QStringLiteral("Save and quit") << true << true;
    QTest::newRow("drop") << QStringLiteral("Quit without saving") << true << false;
    QTest::newRow("cancel") << QStringLiteral("Cancel") << false << false;
}

void TestLongRun::quittingDuringALongRun() {
    QFETCH(QString, answer);
    QFETCH(bool, quits);
    QFETCH(bool, saved);
    Forms forms;
    // Declared before the long-run window and the guard, which refer to it, so it is destroyed
    // after them.
    TfrmTessal& main = *forms.frmTessal;
    // The first puzzle: a search of years, under way whenever the window is closed.
    LongRunWindow w([&main] { return BoardChoice{main.veld(), main.windowTitle()}; });
    QuitGuard guard(main, w);
    // Whether the window may close is left to the guard, and that is where the question is asked.
    main.setCloseGuard([&guard] { return guard.allowClose(); });
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    w.cmdStart->click();
    QCOMPARE(w.job().state(), State::Running);

    ModalAnswerer answerer;
    answerer.answer = PressButton(answer);
    // Returns after the question is answered, so the checks follow without a wait.
    main.close();
    QCOMPARE(answerer.texts(), QStringList({QStringLiteral("The long run is searching.")}));
    QCOMPARE(main.isVisible(), !quits);
    QCOMPARE(w.job().state(), quits ? State::Stopped : State::Running);
    QCOMPARE(std::filesystem::exists(SavedRunPath()), saved);
    if (saved) {
        // The saved run is the main window's board, part way through.
        tessal::Checkpoint run;
        QVERIFY(!tessal::ReadCheckpointFile(SavedRunPath(), run));
        QCOMPARE(run.board.emptyCount(), main.veld().emptyCount());
        // Units of work in the position show that the search had been split up and was not saved
        // as a bare board.
        QVERIFY(!run.position.units.empty());
    }
    // After Cancel the search is still going and would not end by itself, so it is ended before
    // the window is destroyed.
    if (!quits) w.job().finish(false);
}

void TestLongRun::signalSavesAndQuits() {
    Forms forms;
    TfrmTessal& main = *forms.frmTessal;
    LongRunWindow w([&main] { return BoardChoice{main.veld(), main.windowTitle()}; });
    QuitGuard guard(main, w);
    main.setCloseGuard([&guard] { return guard.allowClose(); });
    int quits = 0;
    QuitOnSignal quitOnSignal([&] {
        // Saving comes first. It ends the run, so the close that follows finds nothing to ask
        // about.
        guard.saveWithoutAsking();
        // The function given here only counts, where the program would quit, so the test process
        // lives on and can check that it was called once.
        CloseAndQuit(main, [&quits] { ++quits; });
    });
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    w.cmdStart->click();
    QCOMPARE(w.job().state(), State::Running);
    // Made before the signal is sent, so that a question, which there should not be, would be
    // recorded.
    ModalAnswerer answerer;
    ::kill(::getpid(), SIGTERM);
    // The handler runs from the event loop, which this wait turns; nothing has happened yet when
    // kill returns.
    QTRY_COMPARE(quits, 1);
    // Nothing asked: the run is saved, to be offered at the next start.
    QCOMPARE(answerer.seen.size(), 0);
    QVERIFY(!main.isVisible());
    QCOMPARE(w.job().state(), State::Stopped);
    tessal::Checkpoint run;
    QVERIFY(!tessal::ReadCheckpointFile(SavedRunPath(), run));
    QVERIFY(!run.position.units.empty());
}

// The main window's run, told to end by a signal: saved without a question, where it stood.
void TestLongRun::signalSavesTheMainWindowsRun() {
    Forms forms;
    TfrmTessal& main = *forms.frmTessal;
    LongRunWindow w([&main] { return BoardChoice{main.veld(), main.windowTitle()}; });
    QuitGuard guard(main, w);
    main.setCloseGuard([&guard] { return guard.allowClose(); });
    int quits = 0;
    QuitOnSignal quitOnSignal([&] {
        guard.saveWithoutAsking();
        CloseAndQuit(main, [&quits] { ++quits; });
    });
    SetBoard(main, Rectangle(6, 5));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Without this the run would stop at each covering to show its dialog.
    main.chbNonStop->setChecked(true);
    main.solver().setRefreshInterval(1000);
    QTimer signaller;
    QObject::connect(&signaller, &QTimer::timeout, [&] {
        // Waits for two coverings, so that the saved position lies inside the search and not at
        // its start.
        if (!main.running() || main.solver().solutionCount() < 2) return;
        // Stopped first, so that one signal is sent and not one per pass of the event loop.
        signaller.stop();
        ::kill(::getpid(), SIGTERM);
    });
    signaller.start(0);
    ModalAnswerer answerer;
    main.cmdStart->click();
    QTRY_COMPARE(quits, 1);
    // Nothing asked at the quit (the board's parity warning comes before the run).
    for (const SeenBox& box : answerer.seen)
        QVERIFY2(box.title != QStringLiteral("Quit"), qPrintable(box.text));
    tessal::Checkpoint run;
    QVERIFY(!tessal::ReadCheckpointFile(SavedRunPath(), run));
    // The box for the fast order is left alone here, so the run is in scan order.
    QCOMPARE(run.order, tessal::Order::Scan);
    // The saved counts are those the solver stopped with: nothing was searched after the save, and
    // nothing found before it was lost.
    QCOMPARE(run.position.solutionCount, main.solver().solutionCount());
    QCOMPARE(run.position.headMoveCount(), main.solver().moveCount());
    QVERIFY(run.position.solutionCount >= 2);
}

void TestLongRun::quittingDuringAMainWindowRun_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("saved");
    QTest::newRow("save") << QStringLiteral("Save and quit") << true << true;
    QTest::newRow("drop") << QStringLiteral("Quit without saving") << true << false;
    QTest::newRow("cancel") << QStringLiteral("Cancel") << false << false;
}

void TestLongRun::quittingDuringAMainWindowRun() {
    QFETCH(QString, answer);
    QFETCH(bool, quits);
    QFETCH(bool, saved);
    Forms forms;
    TfrmTessal& main = *forms.frmTessal;
    LongRunWindow w([&main] { return BoardChoice{main.veld(), main.windowTitle()}; });
    QuitGuard guard(main, w);
    main.setCloseGuard([&guard] { return guard.allowClose(); });
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.chbNonStop->setChecked(true);
    main.solver().setRefreshInterval(1000);
    // A run that is not stopped ends at its limit instead of hanging.
    main.solver().setMoveLimit(100'000);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!main.running()) return;
        // Stopped before closing, because the question opens an event loop of its own, in which
        // the timer would fire again and close the window a second time.
        closer.stop();
        main.close();
    });
    closer.start(0);
    ModalAnswerer answerer;
    answerer.answer = PressButton(answer);
    main.cmdStart->click();
    QCOMPARE(answerer.texts(), QStringList({QStringLiteral("A search is running.")}));
    // Quit ends the run at once, as Stop does; Cancel lets it run to its limit.
    QCOMPARE(main.solver().moveCount() < 100'000, quits);
    QCOMPARE(main.isVisible(), !quits);
    // The long-run window was never started and must stay out of it, although the guard watches
    // over both.
    QCOMPARE(w.job().state(), State::Idle);
    QCOMPARE(std::filesystem::exists(SavedRunPath()), saved);
}

void TestLongRun::mainWindowRunSavedAtQuitContinues_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("inWindow"); // continued in the long-run window, else in tessal-cli
    QTest::newRow("scan, tessal-cli") << int(Scan) << false;
    QTest::newRow("fewest, window") << int(Fewest) << true;
    QTest::newRow("distinct, tessal-cli") << int(Distinct) << false;
}

// The main window's run, saved as the program quits, goes on in tessal-cli --resume, or in
// the long-run window at the next start, to the log and counts of the uninterrupted run.
void TestLongRun::mainWindowRunSavedAtQuitContinues() {
    QFETCH(int, order);
    QFETCH(bool, inWindow);
    const std::string text = Rectangle(6, 5);
    const QString referenceLog = dir_->filePath(QStringLiteral("reference.txt"));
    const CliCounts expected =
        RunCli(QStringList{QStringLiteral("--board"), writeBoard(text), QStringLiteral("--quiet"),
                           QStringLiteral("--log"), referenceLog} +
               OrderArguments(order));
    QVERIFY(expected.solutions > 3);
    const QString log = dir_->filePath(QStringLiteral("main.txt"));
    std::int64_t stoppedAt = 0;
    {
        Forms forms;
        TfrmTessal& main = *forms.frmTessal;
        LongRunWindow w([&main] { return BoardChoice{main.veld(), main.windowTitle()}; });
        QuitGuard guard(main, w);
        main.setCloseGuard([&guard] { return guard.allowClose(); });
        SetBoard(main, text);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.chbNonStop->setChecked(true);
        main.chbSaveIt->setChecked(true);
        // The two boxes together stand for the order: neither for scan, the first for fewest, both
        // for distinct.
        main.chbFast->setChecked(order != Scan);
        main.chbDistinct->setChecked(order == Distinct);
        main.solver().setRefreshInterval(1000);
        // Closed once a few coverings are in the log, long before the search could end.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // The scan order counts in solver(), the other two in fewest(), which may still be
            // null when the timer first fires; the scan solver's count is then read instead.
            const std::int64_t found = order == Scan || !main.fewest()
                                           ? main.solver().solutionCount()
                                           : main.fewest()->solutionCount();
            // At three coverings or more the log has something to be continued, and the check on
            // expected.solutions above leaves more to find.
            if (!main.running() || found < 3) return;
            closer.stop();
            main.close();
        });
        closer.start(0);
        ModalAnswerer answerer;
        const auto chooseLog = ModalAnswerer::ChooseFile(log);
        const auto saveAndQuit = PressButton(QStringLiteral("Save and quit"));
        answerer.answer = [&](QWidget* box) {
            // The run first asks where the log goes, and later whether to quit. Boxes that are
            // neither, such as the warning about the board, get the default answer through
            // PressButton.
            if (qobject_cast<QFileDialog*>(box)) return chooseLog(box);
            saveAndQuit(box);
        };
        main.cmdStart->click();
        QVERIFY(!main.isVisible());
        QVERIFY(answerer.texts().contains(QStringLiteral("A search is running.")));
        // Read before the block ends, as the solvers go with the windows.
        stoppedAt = order == Scan ? main.solver().solutionCount() : main.fewest()->solutionCount();
    }
    tessal::Checkpoint run;
    QVERIFY(!tessal::ReadCheckpointFile(SavedRunPath(), run));
    // The checkpoint and the log must agree on where the run stood. A covering counted but not
    // logged would be missing after the run is continued, and one logged but not counted would
    // appear twice.
    QCOMPARE(run.position.solutionCount, stoppedAt);
    QVERIFY(stoppedAt >= 3 && stoppedAt < expected.solutions);
    QCOMPARE(LogEntries(ReadFile(log)).size(), stoppedAt);
    if (inWindow) {
        auto w = makeWindow(Rectangle(4, 4));
        ModalAnswerer answerer;
        answerer.answer = PressButton(QStringLiteral("Continue"));
        // The main window saved to the same place that the long-run window looks in, so no path is
        // passed.
        w->offerToContinue();
        QCOMPARE(answerer.seen.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!w->job().unfinished(), 30'000);
        QCOMPARE(w->job().state(), State::Ready);
        QCOMPARE(w->job().result().solutionCount, expected.solutions);
        QCOMPARE(w->job().result().moveCount, expected.moves);
    } else {
        // tessal-cli reads the saved file where it lies, without a copy being made.
        const CliCounts resumed =
            RunCli({QStringLiteral("--resume"), QString::fromStdString(SavedRunPath()),
                    QStringLiteral("--quiet")});
        QCOMPARE(resumed.stopped, false);
        QCOMPARE(resumed.solutions, expected.solutions);
        QCOMPARE(resumed.moves, expected.moves);
    }
    // Holds for both ways of continuing: the log begun by the main window, finished by another
    // program or window, reads like that of a run that was never interrupted.
    QCOMPARE(MaskSeconds(ReadFile(log)), MaskSeconds(ReadFile(referenceLog)));
}

QTEST_MAIN(TestLongRun)
#include "tst_longrun.moc"
