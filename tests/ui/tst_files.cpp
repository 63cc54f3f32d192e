// The main window's files: the pictures' context menus and keys (copy, save as PNG or SVG,
// each file checked against the covering drawn square by square), saving that fails,
// board files dropped on the window, and the choices remembered between sessions.

#include <cerrno>
#include <cstring>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

#include "modalanswerer.h"
#include "tests/render/pictureexpectation.h"
#include "ui/boardpicture.h"
#include "ui/settings.h"
#include "uifixture.h"

using tessal::testing::ExpectedPixel;
using tessal::testing::NamedColour;

namespace {

// Drives the main window as a user would, by key presses, menu actions, drops and button clicks,
// and compares what reaches the clipboard, the disk and the window with values worked out apart
// from it. Before a test body runs, init makes fresh windows and a fresh temporary folder, which
// cleanup drops again. Tests about pictures put a known covering in the window through
// ShowCovering. Where an action opens a dialog, a ModalAnswerer has to exist first: the action
// returns only once the dialog is answered, and the checks then read what was recorded.
const std::string TwelveByTwo = "............\n............\n";

// The first pixel of `image` that differs from the board's picture drawn square by square.
QString PixelMismatch(const QImage& image, const tessal::Veld& veld) {
    // A square is 20 pixels wide and the picture has 2 pixels more each way, so 12 by 2 gives 242
    // by 42. The size is checked first, which keeps the loop below inside the image.
    const QSize size(veld.VeldWidth * 20 + 2, veld.VeldHeight * 20 + 2);
    if (image.size() != size)
        return QStringLiteral("size %1x%2").arg(image.width()).arg(image.height());
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (image.pixelColor(x, y) != ExpectedPixel(veld, x, y))
                return QStringLiteral("pixel (%1, %2) is %3")
                    .arg(x)
                    .arg(y)
                    .arg(image.pixelColor(x, y).name());
    // An empty string means no difference. Callers compare the result with QString(), so a failing
    // test prints the first wrong pixel instead of a bare false.
    return {};
}

// id -> fill of every shape of an SVG picture but its frame; empty when it does not parse.
QMap<QString, QString> SvgFills(const QByteArray& svg) {
    // Keyed by id, so the order of the shapes in the file does not matter, and of two shapes with
    // one id the later fill wins.
    QMap<QString, QString> fills;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("path") &&
            xml.attributes().value(QLatin1String("id")) != QLatin1String("frame"))
            fills[xml.attributes().value(QLatin1String("id")).toString()] =
                xml.attributes().value(QLatin1String("fill")).toString();
    // A syntax error also ends the loop above, with the shapes read so far in the map. They are
    // dropped here, so that a truncated file cannot pass for a picture with fewer pieces.
    if (xml.hasError()) return {};
    return fills;
}

// The fills SvgFills should find for a covering. The squares of one piece share a code and so
// write the same entry again, which leaves one entry per piece; codes of zero or less add nothing,
// so an empty board gives an empty map.
QMap<QString, QString> PieceFills(const tessal::Veld& covering) {
    QMap<QString, QString> fills;
    for (int index = 0; index < tessal::VeldCells; ++index)
        if (const int code = covering.cell(index); code > 0)
            fills[QStringLiteral("piece-%1").arg(code)] = NamedColour(code).name();
    return fills;
}

// Stops the whole program on failure: a QVERIFY in this helper would only return from the helper,
// and the test would go on without its file. The file is closed when the function returns, so its
// bytes are there for the caller to use.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
}

// A drag of `path` onto the window and its drop; whether the window took it.
bool DropFile(QWidget& window, const QString& path) {
    // Both events point to this object, so it has to outlive them. sendEvent delivers at once,
    // which makes a local object enough.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // A window that refuses the drag gets no drop, just as in a real drag. The answer is then
    // false, without the drop handler having run.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // Tells whether the window took the drop, not whether a board was loaded: a file with bad
    // contents is taken too, and then reported in a message.
    return drop.isAccepted();
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and again before each of its data rows, so no row sees the
    // windows or files of the one before.
    void init() {
        forms_ = std::make_unique<Forms>();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    void cleanup() {
        // A dialog still open here would belong to the test just ended and would get in the way of
        // the next one.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // Resetting an empty pointer does nothing, so a test may already have dropped the windows
        // itself, as choicesRememberedBetweenSessions does.
        forms_.reset();
        dir_.reset();
    }

    void pictureMenus();
    void keysCopyAndSaveTheSolutionPicture_data();
    void keysCopyAndSaveTheSolutionPicture();
    void commandLinePictureIsTheWindowsPicture();
    void livePictureFromItsMenu();
    void pictureThatCannotBeSaved_data();
    void pictureThatCannotBeSaved();
    void droppedBoardFile();
    void droppedFileThatIsNotABoard_data();
    void droppedFileThatIsNotABoard();
    void nothingIsLoadedDuringARun();
    void choicesRememberedBetweenSessions();
    void boardFileAskedAboutAndNamed_data();
    void boardFileAskedAboutAndNamed();

private:
    // The window with the third covering of 12 by 2 in its right-hand picture, shown and active.
    tessal::Veld ShowCovering() {
        // The covering comes from a reference run of the same board, not from the window's own
        // search. It is written into the window's board and then drawn, and the caller gets a copy
        // to compare with.
        TfrmTessal& w = *forms_->frmTessal;
        SetBoard(w, TwelveByTwo);
        const ReferenceRun reference = RunReference(TwelveByTwo);
        // Index 2 is read below, so three coverings are needed. The macros of QtTest return
        // without a value and cannot be used in a function that returns a board, hence qFatal here
        // and after the wait.
        if (reference.solutions.size() < 3) qFatal("12 by 2 has fewer than three coverings");
        w.veld() = reference.solutions[2];
        w.showSolution(QStringLiteral("Solution 3"));
        w.show();
        w.activateWindow();
        // Shortcuts reach a window only while it is active, so a key press sent before this wait
        // ends could be lost.
        if (!QTest::qWaitForWindowActive(&w)) qFatal("the window did not become active");
        return reference.solutions[2];
    }

    // Null between cleanup and the next init, and after a test has reset it to end a session.
    std::unique_ptr<Forms> forms_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestFiles::pictureMenus() {
    TfrmTessal& w = *forms_->frmTessal;
    // The pictures open their menus themselves, so that the keyboard reaches them too.
    QCOMPARE(w.imgCopy->contextMenuPolicy(), Qt::DefaultContextMenu);
    QCOMPARE(w.imgVeld->contextMenuPolicy(), Qt::DefaultContextMenu);
    // The lists are compared whole, so the order of the entries counts, and an extra action in
    // either menu fails the test too.
    QCOMPARE(w.imgCopy->actions(), QList<QAction*>({w.actCopyPicture, w.actSavePicture}));
    QCOMPARE(w.imgVeld->actions(), QList<QAction*>({w.actCopyLivePicture, w.actSaveLivePicture}));
    for (QAction* copy : {w.actCopyPicture, w.actCopyLivePicture})
        QCOMPARE(copy->text(), QStringLiteral("Copy picture"));
    for (QAction* save : {w.actSavePicture, w.actSaveLivePicture})
        QCOMPARE(save->text(), QStringLiteral("Save picture as\u2026"));
    QCOMPARE(w.actCopyPicture->shortcut(), QKeySequence(QKeySequence::Copy));
    QCOMPARE(w.actSavePicture->shortcut(), QKeySequence(QKeySequence::Save));
    // The live picture's actions have no keys. If both pairs had the same ones, Qt would find the
    // shortcut ambiguous and trigger neither action.
    QVERIFY(w.actCopyLivePicture->shortcut().isEmpty() &&
            w.actSaveLivePicture->shortcut().isEmpty());
}

// Each row gives the name typed, the file type picked and the name expected on disk. An ending
// that is typed is kept as it is, capitals included; without one the file type supplies it, PNG
// unless SVG is picked.
void TestFiles::keysCopyAndSaveTheSolutionPicture_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter"); // chosen in the dialog, empty: as offered
    QTest::addColumn<QString>("written");
    QTest::newRow("png") << "board.png"
                         << ""
                         << "board.png";
    QTest::newRow("svg") << "board.svg"
                         << ""
                         << "board.svg";
    QTest::newRow("upper case") << "BOARD.SVG"
                                << ""
                                << "BOARD.SVG";
    QTest::newRow("no ending: png") << "board"
                                    << ""
                                    << "board.png";
    QTest::newRow("no ending, svg chosen") << "board"
                                           << "SVG picture (*.svg)"
                                           << "board.svg";
}

void TestFiles::keysCopyAndSaveTheSolutionPicture() {
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    TfrmTessal& w = *forms_->frmTessal;
    const tessal::Veld covering = ShowCovering();

    // Emptied first, so that a picture left by an earlier copy cannot satisfy the check if the key
    // does nothing.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    const QImage copied =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(PixelMismatch(copied, covering), QString());

    ModalAnswerer answerer;
    QString offered;
    // The answer is prepared here and run at the end of the lambda below, because it closes the
    // dialog, after which the offered name and the type list could no longer be read.
    const auto choose = ModalAnswerer::ChooseFile(dir_->filePath(typed));
    answerer.answer = [&](QWidget* box) {
        if (auto* dialog = qobject_cast<QFileDialog*>(box)) {
            offered = ModalAnswerer::FileNameField(dialog)->text();
            if (!filter.isEmpty()) {
                // Chosen as the user chooses it, in the list of file types.
                auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                // A check that fails in here marks the test as failed but returns from the lambda
                // only, leaving the dialog without its answer.
                QVERIFY(types);
                const int index = types->findText(filter);
                QVERIFY(index >= 0);
                types->setCurrentIndex(index);
                // Setting the index in code does not emit the signals a user's choice emits, so
                // they are sent by hand for whatever listens to them.
                emit types->activated(index);
                emit types->textActivated(filter);
            }
        }
        choose(box);
    };
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(answerer.kinds(), QStringList({"save"}));
    // The number comes from the caption ShowCovering gave the picture, and the ending is the
    // offered default, before any other type is picked.
    QCOMPARE(offered, w.windowTitle() + QStringLiteral(" - Solution 3.png"));
    // The whole folder is compared, so a second file, say "board" next to "board.png", fails as
    // well.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList({written}));

    const QByteArray bytes = ReadFile(dir_->filePath(written));
    if (written.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        // Brought to RGB32 because QImage counts images of different formats as unequal, and the
        // format a PNG is read in need not be that of the window's picture.
        const QImage saved = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved, w.imgCopy->picture(w.boardViewLayout().picture));
        QCOMPARE(PixelMismatch(saved, covering), QString());
    } else {
        // An SVG has no pixels to compare, so its shapes are checked by id and colour: one per
        // piece of the covering and nothing more, apart from the frame.
        QCOMPARE(SvgFills(bytes), PieceFills(covering));
    }
    QCOMPARE(answerer.hung, 0);
}

void TestFiles::commandLinePictureIsTheWindowsPicture() {
    TfrmTessal& w = *forms_->frmTessal;
    ShowCovering();
    const QString board = dir_->filePath(QStringLiteral("board.txt"));
    WriteFile(board, QByteArray::fromStdString(TwelveByTwo));
    QProcess cli;
    // TESSAL_CLI is a string literal defined by the build; QStringLiteral accepts nothing else.
    cli.start(QStringLiteral(TESSAL_CLI),
              {QStringLiteral("--board"), board, QStringLiteral("--max-solutions"),
               QStringLiteral("3"), QStringLiteral("--quiet"), QStringLiteral("--png"),
               dir_->filePath(QStringLiteral("pictures"))});
    // Waits at most 30 seconds. A program that did not start or is still running gives false, so
    // the exit code below is read only from a finished one.
    QVERIFY(cli.waitForFinished(30'000));
    QCOMPARE(cli.exitCode(), 0);
    // The files are numbered with six digits from 1, so 000003 is the covering ShowCovering puts
    // in the window, provided both searches find them in the same order.
    const QImage file(dir_->filePath(QStringLiteral("pictures/solution-000003.png")), "PNG");
    QCOMPARE(file.convertToFormat(QImage::Format_RGB32),
             w.imgCopy->picture(w.boardViewLayout().picture));
}

void TestFiles::livePictureFromItsMenu() {
    TfrmTessal& w = *forms_->frmTessal;
    ShowCovering();
    // The left-hand picture still shows the board as laid out: empty.
    const tessal::Veld empty = BoardFromText(TwelveByTwo);
    // Triggered directly, since these two actions have no shortcut to press.
    w.actCopyLivePicture->trigger();
    QCOMPARE(
        PixelMismatch(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                      empty),
        QString());

    ModalAnswerer answerer;
    answerer.answer = ModalAnswerer::ChooseFile(dir_->filePath(QStringLiteral("live.svg")));
    w.actSaveLivePicture->trigger();
    QCOMPARE(answerer.kinds(), QStringList({"save"}));
    // A board without pieces has one shape besides the frame, with the id "empty" and the colour
    // of code 0. The extra parentheses keep the macro from splitting its argument at the commas.
    QCOMPARE(SvgFills(ReadFile(dir_->filePath(QStringLiteral("live.svg")))),
             (QMap<QString, QString>{{QStringLiteral("empty"), NamedColour(0).name()}}));
}

void TestFiles::pictureThatCannotBeSaved_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("other ending")
        << "board.jpg"
        << "Pictures are saved as PNG or SVG: the name must end in .png or .svg.";
    // "plain" is made as an ordinary file by the test, so nothing can be created below it.
    QTest::newRow("below a plain file") << "plain/board.png"
                                        << "Cannot save the picture";
    // The system's own text for a full device, taken at run time because its wording depends on
    // the platform and the locale.
    QTest::newRow("full device") << "full.png" << QString::fromLocal8Bit(strerror(ENOSPC));
}

void TestFiles::pictureThatCannotBeSaved() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    TfrmTessal& w = *forms_->frmTessal;
    ShowCovering();
    WriteFile(dir_->filePath(QStringLiteral("plain")), "a file");
    if (name == "full.png") {
        if (!QFileInfo::exists(QStringLiteral("/dev/full"))) QSKIP("needs /dev/full");
        // /dev/full can be opened for writing, but writes to it fail with ENOSPC. The link gives
        // that device a name with an ending the program accepts.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), dir_->filePath(name)));
    }
    // QDir::System is needed to list the link, which leads to a device and not to a regular file.
    // Taken before the save, so that a partial file left behind shows up in the comparison below.
    const QStringList before = QDir(dir_->path()).entryList(QDir::Files | QDir::System);
    ModalAnswerer answerer;
    answerer.answer = ModalAnswerer::ChooseFile(dir_->filePath(name));
    w.actSavePicture->trigger();
    // "full.png" exists: the dialog asks before replacing it.
    const int question = name == "full.png" ? 1 : 0;
    // The save dialog and the failure message make two boxes; with the question about replacing
    // "full.png" there are three. The failure message is the last one in either case.
    QCOMPARE(answerer.seen.size(), 2 + question);
    QVERIFY2(answerer.seen.back().text.contains(message), qPrintable(answerer.seen.back().text));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::System), before);
    QCOMPARE(ReadFile(dir_->filePath(QStringLiteral("plain"))), QByteArray("a file"));
    // The link must not have led to the device being replaced by an ordinary file.
    QVERIFY(QFileInfo(QStringLiteral("/dev/full")).isFile() == false);
}

void TestFiles::droppedBoardFile() {
    TfrmTessal& w = *forms_->frmTessal;
    // 8 by 4 with the four corners taken out leaves 28 squares, which is why the question about
    // 210 squares comes up.
    const std::string text = "#......#\n........\n........\n#......#\n";
    const QString path = dir_->filePath(QStringLiteral("corners.txt"));
    WriteFile(path, QByteArray::fromStdString(text));
    const QString title = w.windowTitle();
    ModalAnswerer answerer;
    QVERIFY(DropFile(w, path));
    // As if drawn in the editor and confirmed, after the editor's question about a board
    // that is not 210 squares: the board, laid out and analysed, both pictures showing it
    // empty; the file's name is the caption.
    const tessal::Veld expected = BoardFromText(text);
    QCOMPARE(w.veld(), expected);
    QCOMPARE(w.imgVeld->size(), QSize(8 * 20 + 2, 4 * 20 + 2));
    QCOMPARE(PixelMismatch(w.imgCopy->picture(w.imgCopy->size()), expected), QString());
    QCOMPARE(w.lblSyms->text(),
             QStringLiteral("Horizontally en vertically symm. (e.g. rectangle) - seems possible"));
    QVERIFY(w.windowTitle() != title);
    QCOMPARE(w.windowTitle(), QStringLiteral("corners.txt"));
    QCOMPARE(answerer.texts(),
             QStringList({QStringLiteral("Surface should be 210 squares!. Are you sure?")}));
    // The answerer keeps adding to its list, so it is emptied to let the counts below start from
    // zero.
    answerer.seen.clear();

    // The same through the command line's way in, where a name may also be wrong.
    QVERIFY(w.loadBoardFile(path));
    QCOMPARE(w.veld(), expected);
    QCOMPARE(answerer.texts().size(), 1); // the same question
    answerer.seen.clear();
    QVERIFY(!w.loadBoardFile(dir_->filePath(QStringLiteral("missing.txt"))));
    QVERIFY(!w.loadBoardFile(dir_->path()));
    QCOMPARE(answerer.texts().size(), 2);
    // Only the start is compared, because what follows the line break is the reason the file could
    // not be read.
    QVERIFY2(answerer.texts()[0].startsWith(QStringLiteral("Cannot read missing.txt:\n")),
             qPrintable(answerer.texts()[0]));
    QVERIFY2(answerer.texts()[1].endsWith(QStringLiteral("is a folder, not a board file.")),
             qPrintable(answerer.texts()[1]));
    // Neither failed load may have touched the board loaded before it.
    QCOMPARE(w.veld(), expected);
}

void TestFiles::droppedFileThatIsNotABoard_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");
    QTest::newRow("a letter") << QByteArray("....\n..x.\n")
                              << "bad.txt is not a board: line 2, column 3: unexpected 'x'";
    QTest::newRow("a row too wide")
        << QByteArray("..\n" + QByteArray(30, '.') + "\n")
        << "bad.txt is not a board: line 2, column 30: row is 30 columns wide";
    QTest::newRow("too many rows")
        << QByteArray("..\n").repeated(33) << "bad.txt is not a board: line 33: board has 33 rows";
    QTest::newRow("empty") << QByteArray("\n\n") << "bad.txt is not a board: the board is empty";
    // 0x89 is 137, the number in the message: the byte is reported as an unsigned value, not as a
    // negative char.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n", 6)
                            << "bad.txt is not a board: line 1, column 1: unexpected byte 137";
    // 1 << 20 is 1048576, so the file is one byte over the limit named in the message.
    QTest::newRow("too large") << QByteArray((1 << 20) + 1, '.')
                               << "bad.txt is not a board: it is larger than 1048576 bytes";
}

void TestFiles::droppedFileThatIsNotABoard() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    TfrmTessal& w = *forms_->frmTessal;
    const tessal::Veld before = w.veld();
    const QImage picture = w.imgCopy->picture(w.imgCopy->size());
    WriteFile(dir_->filePath(QStringLiteral("bad.txt")), contents);
    ModalAnswerer answerer;
    // The window takes the drop, since it is a file; the contents are refused afterwards, by the
    // one message checked next.
    QVERIFY(DropFile(w, dir_->filePath(QStringLiteral("bad.txt"))));
    QCOMPARE(answerer.kinds(), QStringList({"message"}));
    QVERIFY2(answerer.seen.front().text.startsWith(message),
             qPrintable(answerer.seen.front().text));
    QCOMPARE(w.veld(), before);
    QCOMPARE(w.imgCopy->picture(w.imgCopy->size()), picture);
}

void TestFiles::nothingIsLoadedDuringARun() {
    TfrmTessal& w = *forms_->frmTessal;
    SetBoard(w, TwelveByTwo);
    const QString path = dir_->filePath(QStringLiteral("other.txt"));
    WriteFile(path, "......\n");
    // Both start as true, so the test fails if the solution dialog never comes and the lambda
    // never sets them.
    bool dropped = true;
    bool loaded = true;
    ModalAnswerer answerer;
    answerer.answer = [&](QWidget* box) {
        if (auto* hoera = qobject_cast<TfrmHoera*>(box)) {
            // The run waits in the solution dialog: the board must not change under it.
            dropped = DropFile(w, path);
            loaded = w.loadBoardFile(path);
            // Cancel ends the run, which lets the click on Start below return.
            hoera->cmdCancel->click();
        } else {
            ModalAnswerer::DefaultAnswer(box);
        }
    };
    w.cmdStart->click();
    // The solution dialog is the only box: the drop and the load attempted during the run are
    // refused without a message of their own.
    QCOMPARE(answerer.kinds(), QStringList({"hoera"}));
    QVERIFY(!dropped);
    QVERIFY(!loaded);
    QCOMPARE(w.veld().VeldWidth, 12);
    // Once the run is over, the same file loads.
    QVERIFY(DropFile(w, path));
    QCOMPARE(w.veld(), BoardFromText("......\n"));
}

void TestFiles::choicesRememberedBetweenSessions() {
    {
        TfrmTessal& w = *forms_->frmTessal;
        // Clicked once each, so both go from off to on; the loop below expects to find them
        // ticked.
        w.chbNonStop->click();
        w.chbSaveIt->click();
        WriteFile(dir_->filePath(QStringLiteral("board.txt")), "......\n");
        ModalAnswerer answerer; // the six squares' colouring estimate is not asked about here
        QVERIFY(w.loadBoardFile(dir_->filePath(QStringLiteral("board.txt"))));
    }
    forms_.reset();

    // The next session, without forgetting: both boxes ticked, the dialog's too.
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    // Two sessions after each other. The first finds the boxes ticked and clicks them off, the
    // second finds them off, so both values are shown to be remembered. The windows are built one
    // by one here because the Forms fixture would forget the settings.
    for (bool ticked : {true, false}) {
        TfrmTessal w(catalogue);
        auto* hoera = new TfrmHoera(w);
        tessal::ui::ConnectWindows(w, *hoera);
        QCOMPARE(w.chbNonStop->isChecked(), ticked);
        QCOMPARE(hoera->chbNonStop->isChecked(), ticked);
        QCOMPARE(w.chbSaveIt->isChecked(), ticked);
        w.chbNonStop->click();
        w.chbSaveIt->click();
    }
    // The log's save dialog opens in the folder used last.
    Forms forms;
    tessal::ui::RememberFolderOf(dir_->filePath(QStringLiteral("board.txt")));
    TfrmTessal& w = *forms.frmTessal;
    SetBoard(w, TwelveByTwo);
    w.chbSaveIt->setChecked(true);
    w.chbNonStop->setChecked(true);
    QString folder;
    ModalAnswerer answerer;
    answerer.answer = [&](QWidget* box) {
        // The folder is read before the default answer closes the dialog.
        if (auto* dialog = qobject_cast<QFileDialog*>(box))
            folder = dialog->directory().absolutePath();
        ModalAnswerer::DefaultAnswer(box);
    };
    w.cmdStart->click();
    QCOMPARE(answerer.kinds(), QStringList({"save", "message"}));
    // Compared as folders and not as strings, so that the spelling of the path does not decide.
    QCOMPARE(QDir(folder), QDir(dir_->path()));
}

void TestFiles::boardFileAskedAboutAndNamed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("board"); // its text
    QTest::addColumn<bool>("drop");     // dropped, or named (as on the command line)
    QTest::addColumn<bool>("yes");      // the answer to the question, if it is asked
    QTest::addColumn<bool>("asked");    // the question comes: not 210 squares
    QTest::addColumn<bool>("loaded");
    // 210 squares: 15 by 14.
    QString full;
    // 14 rows of 15 squares make 210, the number at which no question is asked.
    for (int r = 0; r < 14; ++r)
        full += QString(15, QLatin1Char('.')) + QLatin1Char('\n');
    QTest::newRow("210 squares, dropped") << "plain.txt" << full << true << false << false << true;
    QTest::newRow("210 squares, named")
        << "two.dots.brd" << full << false << false << false << true;
    QTest::newRow("28 squares, Yes") << "small.txt"
                                     << "#......#\n........\n........\n#......#\n"
                                     << true << true << true << true;
    QTest::newRow("28 squares, No") << "small.txt"
                                    << "#......#\n........\n........\n#......#\n"
                                    << false << false << true << false;
}

void TestFiles::boardFileAskedAboutAndNamed() {
    QFETCH(QString, name);
    QFETCH(QString, board);
    QFETCH(bool, drop);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    QFETCH(bool, loaded);
    TfrmTessal& w = *forms_->frmTessal;
    const QString path = dir_->filePath(name);
    WriteFile(path, board.toLatin1());
    const tessal::Veld before = w.veld();
    const QString title = w.windowTitle();
    const QString logName = w.logFileName();
    QCOMPARE(logName, title + QStringLiteral(".txt"));

    ModalAnswerer answerer;
    answerer.answer = ModalAnswerer::Press(yes ? QMessageBox::Yes : QMessageBox::No);
    // A drop counts as taken even if the board were declined, while loadBoardFile tells whether it
    // was loaded. For "28 squares, No", named and not dropped, both operands are false, so false
    // is expected.
    QCOMPARE(drop ? DropFile(w, path) : w.loadBoardFile(path), drop || loaded);
    const QStringList question = {QStringLiteral("Surface should be 210 squares!. Are you sure?")};
    QCOMPARE(answerer.texts(), asked ? question : QStringList());
    if (!loaded) {
        // Declined: nothing changes.
        QCOMPARE(w.veld(), before);
        QCOMPARE(w.windowTitle(), title);
        QCOMPARE(w.logFileName(), logName);
        return;
    }
    QCOMPARE(w.veld(), BoardFromText(board.toStdString()));
    // The file's name as the caption, its base name (all but the last ending) for the log.
    QCOMPARE(w.windowTitle(), name);
    // Only the last ending goes: "two.dots.brd" has its last point at index 8, which leaves
    // "two.dots" and the log name "two.dots.txt".
    QCOMPARE(w.logFileName(), name.left(name.lastIndexOf(QLatin1Char('.'))) + ".txt");
    // A puzzle chosen from the list takes its own names back.
    w.cmbPuzzels->setCurrentIndex(1);
    emit w.cmbPuzzels->activated(1);
    QCOMPARE(w.windowTitle(), w.cmbPuzzels->itemText(1));
    QCOMPARE(w.logFileName(), w.cmbPuzzels->itemText(1) + ".txt");
}

// The class with Q_OBJECT is declared in a .cpp file, so the code moc makes for it is included
// below; without it the program would not link.
QTEST_MAIN(TestFiles)
#include "tst_files.moc"
