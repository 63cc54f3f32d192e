#pragma once

class TfrmTessal;

namespace tessal::ui {

class LongRunWindow;

// What quitting does to the runs under way. A long run that is searching would lose what it
// found since its last checkpoint, so the user is asked: save and quit (it is saved, and
// offered again at the next start), quit without saving (it is dropped), or cancel. A run
// of the main window itself cannot be saved: it ends as Stop ends it, its log kept, once
// the user confirms. Told to end by a signal, the program asks nothing and saves.
class QuitGuard {
public:
    QuitGuard(TfrmTessal& main, LongRunWindow& longRun) : main_(main), longRun_(longRun) {}

    // Whether the program may end now; the long run has been saved or dropped when it may.
    bool allowClose();
    // From now on the program ends without asking, saving the long run.
    void saveWithoutAsking() { silent_ = true; }

private:
    TfrmTessal& main_;
    LongRunWindow& longRun_;
    bool silent_ = false;
};

} // namespace tessal::ui
