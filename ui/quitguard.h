#pragma once

#include <string>

class TfrmTessal;

namespace tessal::ui {

class LongRunWindow;

// What quitting does to the runs under way. A run that is searching, in the long-run window
// or the main window, would lose what it found since it was last saved, so the user is
// asked: save and quit (it is saved, and offered again at the next start), quit without
// saving (the main window's run ends as Stop ends it, its log kept; a long run is
// dropped), or cancel. Told to end by a signal, the program asks nothing and saves.
class QuitGuard {
public:
    QuitGuard(TfrmTessal& main, LongRunWindow& longRun) : main_(main), longRun_(longRun) {}

    // Whether the program may end now; the long run has been saved or dropped when it may,
    // and the main window's run is saved once its search has returned, if it is to be.
    bool allowClose();
    // From now on the program ends without asking, saving the runs.
    void saveWithoutAsking() { silent_ = true; }

    // Where the main window's run is saved at quit: the data folder's saved run, offered at
    // the next start, unless that holds a long run; then a file beside it.
    std::string mainRunPath() const;

private:
    // Saves the main window's run once its search, told to stop, has returned.
    void saveMainRunWhenStopped();

    TfrmTessal& main_;
    LongRunWindow& longRun_;
    bool silent_ = false;
};

} // namespace tessal::ui
