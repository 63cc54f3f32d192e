#pragma once

class TfrmHoera;
class TfrmTessal;

namespace tessal::ui {

// The one place where the windows are tied together: the two "Non-stop processing" boxes
// mirror each other, the dialog's Stop ends the main window's run, and every solution the
// main window announces is shown in the dialog.
void ConnectWindows(TfrmTessal& main, TfrmHoera& hoera);

} // namespace tessal::ui
