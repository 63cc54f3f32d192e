// tessal: the desktop program. Builds the piece and puzzle catalogues, creates the main
// window, the solution dialog and the board editor in that order, and runs the event loop
// until the main window is closed.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

#include "model/puzzels.h"
#include "ui/application.h"
#include "ui/connectwindows.h"
#include "ui/editveld.h"
#include "ui/frmhoera.h"
#include "ui/frmtessal.h"
#include "ui/quitonsignal.h"

int main(int argc, char** argv) {
    // Before any window exists: every form reads the catalogues from its creation on.
    tessal::Catalogue catalogue = tessal::MakeCatalogue();

    tessal::ui::Application application(argc, argv);

    TfrmTessal frmTessal(catalogue);
    TfrmHoera frmHoera(frmTessal);
    tessal::ui::ConnectWindows(frmTessal, frmHoera);

    TfrmEdit frmEdit(frmTessal.veld(), &frmTessal);
    frmTessal.setEditor(&frmEdit);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Solves tiling puzzles with the 35 hexominoes."));
    parser.addHelpOption();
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
    tessal::ui::QuitOnSignal quitOnSignal([&frmTessal] {
        tessal::ui::CloseAndQuit(frmTessal, [] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
    });

    frmTessal.show();
    if (!parser.positionalArguments().isEmpty()) {
        // Once the window is up, so that a file that is not a board is reported over it.
        const QString path = parser.positionalArguments().constFirst();
        QTimer::singleShot(0, &frmTessal, [&frmTessal, path] { frmTessal.loadBoardFile(path); });
    }
    return application.exec();
}
