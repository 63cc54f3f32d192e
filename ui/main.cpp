// tessal: the desktop program. Builds the piece and puzzle catalogues, creates the main
// window, the solution dialog and the board editor in that order, and runs the event loop
// until the main window is closed.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "model/puzzels.h"
#include "ui/application.h"
#include "ui/connectwindows.h"
#include "ui/editveld.h"
#include "ui/frmhoera.h"
#include "ui/frmtessal.h"
#include "ui/longrunwindow.h"
#include "ui/quitguard.h"
#include "ui/quitonsignal.h"
#include "version/version.h"

int main(int argc, char** argv) {
    // Before the application starts, which needs a display: a package script or a user on a
    // server asks this too.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("tessal %s\n", tessal::VersionText());
            return 0;
        }

    // Before any window exists: every form reads the catalogues from its creation on.
    tessal::Catalogue catalogue = tessal::MakeCatalogue();

    tessal::ui::Application application(argc, argv);

    TfrmTessal frmTessal(catalogue);
    TfrmHoera frmHoera(frmTessal);
    tessal::ui::ConnectWindows(frmTessal, frmHoera);

    TfrmEdit frmEdit(frmTessal.veld(), &frmTessal);
    frmTessal.setEditor(&frmEdit);

    // The long searches: the main window's board, searched on every core beside it.
    tessal::ui::LongRunWindow longRun([&frmTessal] {
        return tessal::ui::BoardChoice{frmTessal.veld(), frmTessal.windowTitle()};
    });
    QObject::connect(&frmTessal, &TfrmTessal::longRunRequested, &longRun, [&longRun] {
        longRun.show();
        longRun.raise();
        longRun.activateWindow();
    });
    tessal::ui::QuitGuard quitGuard(frmTessal, longRun);
    frmTessal.setCloseGuard([&quitGuard] { return quitGuard.allowClose(); });

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Solves tiling puzzles with the 35 hexominoes."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("board"),
        QStringLiteral("A board file to start with: '.' a square, '#' or a space a wall, "
                       "as tessal-cli --board reads it."));
    parser.process(application);
    if (parser.positionalArguments().size() > 1) {
        std::fputs("tessal: give at most one board file\n", stderr);
        return 2;
    }

    // A logout, a shutdown or `kill` ends a run the way Stop does, its log closed, then quits.
    // A long run is saved first, without asking, and offered again at the next start.
    tessal::ui::QuitOnSignal quitOnSignal([&frmTessal, &quitGuard] {
        quitGuard.saveWithoutAsking();
        tessal::ui::CloseAndQuit(frmTessal, [] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
    });

    frmTessal.show();
    // Once the window is up, so that the question stands over it.
    QTimer::singleShot(0, &longRun,
                       [&longRun, &frmTessal] { longRun.offerToContinue(&frmTessal); });
    if (!parser.positionalArguments().isEmpty()) {
        // Once the window is up, so that a file that is not a board is reported over it.
        const QString path = parser.positionalArguments().constFirst();
        QTimer::singleShot(0, &frmTessal, [&frmTessal, path] { frmTessal.loadBoardFile(path); });
    }
    return application.exec();
}
