#include "ui/connectwindows.h"

#include "ui/frmhoera.h"
#include "ui/frmtessal.h"

namespace tessal::ui {

void ConnectWindows(TfrmTessal& main, TfrmHoera& hoera) {
    hoera.setNonStop(main.nonStop());
    QObject::connect(&main, &TfrmTessal::nonStopChanged, &hoera, &TfrmHoera::setNonStop);
    QObject::connect(&hoera, &TfrmHoera::nonStopChanged, &main, &TfrmTessal::setNonStop);
    QObject::connect(&hoera, &TfrmHoera::stopRequested, &main, &TfrmTessal::cmdStopClick);
    // Direct: the run waits inside the announcement until the dialog is answered.
    QObject::connect(&main, &TfrmTessal::solutionAnnounced, &hoera, &TfrmHoera::announce,
                     Qt::DirectConnection);
}

} // namespace tessal::ui
