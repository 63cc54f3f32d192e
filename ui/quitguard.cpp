/*
 * Decides whether the program may close while searches are under way, and what becomes of them.
 * allowClose settles the long run at once through its job, but the main window's run can only be
 * saved later, so a callback is left with that window for when its search has returned. Both runs
 * may need saving at one quit, and mainRunPath keeps their checkpoints in separate files.
 */
#include "ui/quitguard.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include "solver/checkpoint/runsaver.h"
#include "ui/frmtessal.h"
#include "ui/longrunwindow.h"
#include "ui/runstore.h"

namespace tessal::ui {

namespace {

// The main window's log is closed when its run ends; what it holds is handed to the disk
// before a checkpoint records it, as a long run's log is.
void SyncFile(const std::string& path) {
    // Opened for reading only, as fsync needs no write access here. A log that cannot be opened is
    // passed over and the checkpoint is still written.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

// The usual saved-run file is taken only if no long run is unfinished and no such file exists yet.
// Either one sends the main window's run to main-window-run.ckpt, so a saved long run is not
// overwritten.
std::string QuitGuard::mainRunPath() const {
    const std::string saved = SavedRunPath();
    if (!longRun_.job().unfinished() && !std::filesystem::exists(saved)) return saved;
    return QFile::encodeName(RunDataFolder() + QStringLiteral("/main-window-run.ckpt"))
        .toStdString();
}

void QuitGuard::saveMainRunWhenStopped() {
    // The path is settled now, not when the search returns, so what happens to the long run in
    // between cannot change it. The callback holds this guard, which must therefore still exist
    // when the run ends.
    const std::string path = mainRunPath();
    main_.setAfterRun([this, path] {
        const auto run = main_.stoppedRun();
        // Empty when there is no stopped run to keep; no checkpoint is written then.
        if (!run) return;
        if (!run->logPath.empty()) SyncFile(run->logPath);
        try {
            SaveRunCheckpoint(path, *run, nullptr);
        } catch (const std::exception& error) {
            // A failed save is only reported: by now the close has been allowed and goes on.
            QMessageBox::warning(
                &main_, QStringLiteral("Save run"),
                QStringLiteral("Cannot save the run in %1:\n%2")
                    .arg(QFile::decodeName(path.c_str()), QString::fromLocal8Bit(error.what())));
        }
    });
}

// Returns false only when the question is cancelled, and then both runs are left as they were. A
// paused long run raises no question by itself, but once the program does close it is finished
// along with the rest.
bool QuitGuard::allowClose() {
    LongRunJob& job = longRun_.job();
    const bool searching = job.state() == LongRunJob::State::Running ||
                           job.state() == LongRunJob::State::Pausing ||
                           job.state() == LongRunJob::State::Stopping;
    const bool mainRuns = main_.running();
    if (silent_ || (!searching && !mainRuns)) {
        // Saved before the long run is, which would otherwise take the data folder's place.
        if (mainRuns) saveMainRunWhenStopped();
        // A paused run is saved already; its log is closed in order.
        if (job.unfinished()) job.finish(true);
        longRun_.close();
        return true;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quit"), QString(), QMessageBox::NoButton,
                    &main_);
    box.setObjectName(QStringLiteral("dlgQuit"));
    if (searching) {
        box.setText(QStringLiteral("The long run is searching."));
        box.setInformativeText(
            mainRuns ? QStringLiteral("Save it and the main window's run to continue later, or "
                                      "drop the long run and end the main window's run as Stop "
                                      "ends it, its log kept?")
                     : QStringLiteral("Save it to continue at the next start, or drop it?"));
    } else {
        box.setText(QStringLiteral("A search is running."));
        box.setInformativeText(QStringLiteral(
            "Save it to continue at the next start, in the long-run window or with tessal-cli "
            "--resume? Without saving, quitting ends it as Stop does; its log keeps the "
            "coverings found so far."));
    }
    QPushButton* save = box.addButton(QStringLiteral("Save and quit"), QMessageBox::AcceptRole);
    QPushButton* drop =
        box.addButton(QStringLiteral("Quit without saving"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    // Escape, or closing the box, counts as Cancel, so no run is lost by dismissing the question.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) {
        if (mainRuns) saveMainRunWhenStopped();
        if (job.unfinished()) job.finish(true);
    } else if (box.clickedButton() == drop) {
        // No callback is set for the main window's run here, so this branch writes no checkpoint
        // of it.
        if (job.unfinished()) job.finish(false);
    } else {
        return false;
    }
    longRun_.close();
    return true;
}

} // namespace tessal::ui
