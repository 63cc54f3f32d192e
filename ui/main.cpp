// tessal: the desktop program. Builds the piece and puzzle catalogues, creates the main
// window, the solution dialog and the board editor in that order, and runs the event loop
// until the main window is closed.
#include <QApplication>

#include "model/puzzels.h"
#include "ui/connectwindows.h"
#include "ui/editveld.h"
#include "ui/frmhoera.h"
#include "ui/frmtessal.h"

int main(int argc, char** argv) {
    // Before any window exists: every form reads the catalogues from its creation on.
    tessal::Catalogue catalogue = tessal::MakeCatalogue();

    QApplication application(argc, argv);

    TfrmTessal frmTessal(catalogue);
    TfrmHoera frmHoera(frmTessal);
    tessal::ui::ConnectWindows(frmTessal, frmHoera);

    TfrmEdit frmEdit(frmTessal.veld(), &frmTessal);
    frmTessal.setEditor(&frmEdit);

    frmTessal.show();
    return application.exec();
}
