// The desktop program run as a user whose locale writes a decimal comma: Qt sets the C
// library's locale from the environment, and the solution log must still be the bytes the
// C locale gives.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "modalanswerer.h"
#include "uifixture.h"

namespace {

const std::string SixByThree = "......\n......\n......\n";
const char* const CommaLocale = "de_DE.UTF-8";

bool WritesDecimalComma() {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    return std::string(probe) == "0,5";
}

} // namespace

class TestLocale : public QObject {
    Q_OBJECT
private slots:
    void logIsTheCLocalesUnderADecimalComma();
};

void TestLocale::logIsTheCLocalesUnderADecimalComma() {
    if (!WritesDecimalComma())
        QSKIP("locale de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The same run through the core in the C locale: the bytes the log must have.
    const std::string userLocale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const QString referencePath = dir.filePath(QStringLiteral("reference.log"));
    const ReferenceRun reference = RunReference(SixByThree, {referencePath.toStdString()});
    std::setlocale(LC_ALL, userLocale.c_str());
    QVERIFY(WritesDecimalComma());
    const QByteArray expected = ReadFile(referencePath);
    QVERIFY(reference.solutions.size() >= 10);

    Forms forms;
    TfrmTessal& w = *forms.frmTessal;
    w.dlgSave->setDirectory(dir.path());
    SetBoard(w, SixByThree);
    w.chbSaveIt->setChecked(true);
    w.chbNonStop->setChecked(true);
    ModalAnswerer answerer;
    answerer.answer = [&](QWidget* box) {
        if (auto* dialog = qobject_cast<QFileDialog*>(box)) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(dir.filePath(QStringLiteral("gui.txt")));
            static_cast<QDialog*>(dialog)->accept();
        } else {
            ModalAnswerer::DefaultAnswer(box);
        }
    };
    w.cmdStart->click();
    QCOMPARE(answerer.seen.back().text, QStringLiteral("Ready"));
    QCOMPARE(answerer.hung, 0);

    const QByteArray log = ReadFile(dir.filePath(QStringLiteral("gui.txt")));
    // Only the seconds may differ from run to run; each still with its point.
    QCOMPARE(MaskSeconds(log), MaskSeconds(expected));
    const QRegularExpression timing(
        QStringLiteral("^ *[0-9]+\\.[0-9][0-9] sec, [0-9]+ moves\\.\\r$"));
    int timingLines = 0;
    for (const QByteArray& line : log.split('\n'))
        if (line.contains(" sec, ")) {
            ++timingLines;
            QVERIFY2(timing.match(QString::fromLatin1(line)).hasMatch(), line.constData());
        }
    QCOMPARE(timingLines, static_cast<int>(reference.solutions.size()));
}

int main(int argc, char** argv) {
    // As the user's session would: Qt reads these when the application object is made.
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"})
        setenv(name, CommaLocale, 1);
    QApplication app(argc, argv);
    TestLocale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_locale.moc"
