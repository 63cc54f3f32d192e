// The desktop program told to end by a signal (a logout, a shutdown, `kill`, Ctrl-C in its
// terminal): a run ends the way Stop ends it, its log closed, and the window closes, however
// often the signal comes.

#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <unistd.h>

#include "modalanswerer.h"
#include "ui/quitonsignal.h"
#include "uifixture.h"

using namespace tessal::ui;

class TestQuitOnSignal : public QObject {
    Q_OBJECT
private slots:
    void duringARun_data();
    void duringARun();
};

void TestQuitOnSignal::duringARun_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestQuitOnSignal::duringARun() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Forms forms;
    TfrmTessal& w = *forms.frmTessal;
    w.dlgSave->setDirectory(dir.path());
    int quits = 0;
    QuitOnSignal quitOnSignal([&] { CloseAndQuit(w, [&quits] { ++quits; }); });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.solver().setRefreshInterval(1000);
    w.solver().setMoveLimit(200'000); // a run that is not stopped fails instead of hanging
    w.chbSaveIt->setChecked(true);
    QTimer sender;
    QObject::connect(&sender, &QTimer::timeout, [&] {
        if (!w.running()) return;
        sender.stop();
        // Twice, as a launcher that signals the process and then its group delivers it.
        ::kill(::getpid(), signal);
        ::kill(::getpid(), signal);
    });
    sender.start(0);
    ModalAnswerer answerer;
    answerer.answer = ModalAnswerer::ChooseFile(dir.filePath(QStringLiteral("run.txt")));
    w.cmdStart->click();
    QTRY_COMPARE(quits, 1);

    // The run ended at a refresh soon after, through its usual end, the log closed and kept.
    QVERIFY(!w.isVisible());
    QCOMPARE(answerer.kinds(), QStringList({"save"}));
    QVERIFY(w.solver().moveCount() < 200'000);
    QCOMPARE(w.solver().moveCount() % 1000, std::int64_t{0});
    QVERIFY(!w.LogFile.isOpen());
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("run.txt"))));
    QVERIFY(w.cmdStart->isEnabled() && !w.cmdStop->isEnabled());
}

QTEST_MAIN(TestQuitOnSignal)
#include "tst_quitonsignal.moc"
