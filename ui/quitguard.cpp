#include "ui/quitguard.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui/frmtessal.h"
#include "ui/longrunwindow.h"

namespace tessal::ui {

bool QuitGuard::allowClose() {
    LongRunJob& job = longRun_.job();
    const bool searching = job.state() == LongRunJob::State::Running ||
                           job.state() == LongRunJob::State::Pausing ||
                           job.state() == LongRunJob::State::Stopping;
    const bool mainRuns = main_.running();
    if (silent_ || (!searching && !mainRuns)) {
        // A paused run is saved already; its log is closed in order.
        if (job.unfinished()) job.finish(true);
        longRun_.close();
        return true;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quit"), QString(), QMessageBox::NoButton,
                    &main_);
    box.setObjectName(QStringLiteral("dlgQuit"));
    QPushButton* save = nullptr;
    QPushButton* drop = nullptr;
    if (searching) {
        box.setText(QStringLiteral("The long run is searching."));
        box.setInformativeText(
            mainRuns ? QStringLiteral("Save it to continue at the next start, or drop it? The "
                                      "main window's run ends as Stop ends it, its log kept.")
                     : QStringLiteral("Save it to continue at the next start, or drop it?"));
        save = box.addButton(QStringLiteral("Save and quit"), QMessageBox::AcceptRole);
        drop = box.addButton(QStringLiteral("Quit without saving"), QMessageBox::DestructiveRole);
    } else {
        box.setText(QStringLiteral("A search is running."));
        box.setInformativeText(QStringLiteral(
            "Quitting ends it as Stop does; its log keeps the coverings found so far."));
        save = box.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
    }
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) {
        if (job.unfinished()) job.finish(true);
    } else if (drop && box.clickedButton() == drop) {
        job.finish(false);
    } else {
        return false;
    }
    longRun_.close();
    return true;
}

} // namespace tessal::ui
