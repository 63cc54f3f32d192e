/*
 * Drives one long search from a window of its own: starts, pauses, stops, saves and resumes a job,
 * and estimates a run beforehand. The handlers fill a LongRunSetup, from the controls for a new
 * run or from a checkpoint for a saved one, and both routes meet in startRun. The job and the
 * estimator answer by signals, after which showState sets the controls, the timer and the message
 * from the job's state. Between those signals a timer refreshes the progress alone. An estimate is
 * offered only between runs, and startRun cancels one still going.
 */
#include "ui/longrunwindow.h"

#include <algorithm>
#include <filesystem>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/runestimator.h"
#include "ui/runorders.h"
#include "ui/runprogressview.h"
#include "ui/runstore.h"
#include "ui/settings.h"
#include "ui/solutionbrowser.h"

namespace tessal::ui {

namespace {

// A lower bound in pixels, not a fixed width: fitToScreen goes wider when the content asks for it
// and narrower when the screen does.
constexpr int PreferredWidth = 560;

// Paths go to the job and to std::filesystem in the encoding Qt uses for file names; Text turns
// them back for display and for comparing with paths that come as QString.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The length is passed along, so the text need not end in a null. Error texts of the checkpoint
// functions come through here as well as paths.
QString Text(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The order of the body matters: showState reads the controls, the timer and the estimator, so all
// three must exist before it is first called, here or by a signal.
LongRunWindow::LongRunWindow(std::function<BoardChoice()> board, QWidget* parent)
    : QWidget(parent, Qt::Window), board_(std::move(board)),
      job_(std::make_unique<LongRunJob>(SavedRunPath())), refreshInterval_(DefaultRefreshInterval) {
    setObjectName(QStringLiteral("frmLongRun"));
    setWindowTitle(QStringLiteral("Long run"));
    // The main window's closing ends the program, whether or not this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    createControls();
    timer_ = new QTimer(this);
    // Four refreshes a second. The timer is not started here; showState runs it only while there
    // is a run or an estimate to follow.
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, &LongRunWindow::refreshProgress);
    connect(job_.get(), &LongRunJob::stateChanged, this, &LongRunWindow::showState);
    // The answer to a save. A failure is shown at once; a success is noted only when the path is
    // not the job's own checkpoint, so saves to that file add no text to the message.
    connect(job_.get(), &LongRunJob::saved, this,
            [this](const QString& path, const QString& error) {
                if (!error.isEmpty())
                    QMessageBox::warning(
                        this, QStringLiteral("Save run"),
                        QStringLiteral("Cannot save the run in %1:\n%2").arg(path, error));
                else if (path != Text(job_->checkpointPath()))
                    lastSaveNote_ = QStringLiteral("Saved as %1.").arg(path);
                showState();
            });
    estimator_ = new RunEstimator(this);
    // The text is kept rather than written straight to the label, because showState rebuilds the
    // message from scratch at each call.
    connect(estimator_, &RunEstimator::finished, this, [this](const QString& text) {
        estimate_ = text;
        showState();
    });
    showBoard();
    showState();
}

// The browser has no parent, so Qt would not delete it with this window. The job is finished here
// in the body, while the child widgets that its signals lead to still exist; they go later, in
// QWidget's destructor.
LongRunWindow::~LongRunWindow() {
    delete browser_;
    // A run still going is saved before its job goes.
    if (job_->unfinished()) job_->finish(true);
}

// An unfinished run keeps the board it was started with, whatever the main window holds by now, so
// that board is the one named. Otherwise the board is fetched anew at each call, since it is what
// Start would take.
void LongRunWindow::showBoard() {
    if (job_->unfinished()) {
        const Veld& veld = job_->run().board;
        lblBoard->setText(QStringLiteral("%1 by %2, %3 squares (the run's)")
                              .arg(veld.VeldWidth)
                              .arg(veld.VeldHeight)
                              .arg(veld.emptyCount()));
        return;
    }
    const BoardChoice choice = board_();
    lblBoard->setText(QStringLiteral("%1: %2 by %3, %4 squares (the main window's)")
                          .arg(choice.name)
                          .arg(choice.veld.VeldWidth)
                          .arg(choice.veld.VeldHeight)
                          .arg(choice.veld.emptyCount()));
}

// Brings the whole window in line with the job: first what may be pressed or edited, then the
// timer, the board and the progress, and last the message. It keeps no state of its own except
// shownState_, so it can be called at any time after construction, also when nothing has changed.
void LongRunWindow::showState() {
    using State = LongRunJob::State;
    const State state = job_->state();
    const bool searching = state == State::Running;
    const bool ending = state == State::Pausing || state == State::Stopping;
    const bool paused = state == State::Paused;
    const bool idle = !job_->unfinished();
    cmdStart->setEnabled(idle);
    // One button serves for both Pause and Resume. During Pausing and Stopping neither flag holds,
    // so Pause, Stop and Save run as are all disabled until the job settles.
    cmdPause->setEnabled(searching || paused);
    cmdPause->setText(paused ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
    cmdStop->setEnabled(searching || paused);
    // While the probes run the button cancels them.
    cmdEstimate->setEnabled(idle);
    cmdEstimate->setText(estimator_->busy() ? QStringLiteral("Cancel &estimate")
                                            : QStringLiteral("&Estimate"));
    cmdOpenRun->setEnabled(idle);
    cmdSaveRunAs->setEnabled(searching || paused);
    // Once a run has started, the browser stays open to it after its end too, as long as it kept a
    // log.
    const bool hasLog = !job_->run().logPath.empty() && state != State::Idle;
    cmdBrowse->setEnabled(hasLog);
    cmdBrowse->setToolTip(hasLog ? QStringLiteral("Browse the coverings found so far")
                                 : QStringLiteral("A run that counts only keeps no coverings"));
    for (QWidget* w : std::initializer_list<QWidget*>{cmbOrder, spnThreads, rdoCountOnly, rdoKeep})
        w->setEnabled(idle);
    // The field needs the Keep choice, but the Choose button beside it does not: choosing a file
    // selects Keep by itself. The picture rows below work the same way.
    edtLog->setEnabled(idle && rdoKeep->isChecked());
    cmdChooseLog->setEnabled(idle);
    for (QWidget* w : std::initializer_list<QWidget*>{chkPng, chkSvg, cmdChoosePng, cmdChooseSvg})
        w->setEnabled(idle);
    edtPng->setEnabled(idle && chkPng->isChecked());
    edtSvg->setEnabled(idle && chkSvg->isChecked());
    if (job_->unfinished() || estimator_->busy())
        timer_->start();
    else
        timer_->stop();
    showBoard();
    refreshProgress();

    const QString saved = Text(job_->checkpointPath());
    QString message;
    switch (state) {
    case State::Idle:
        message = QStringLiteral("Choose the order and press Start.");
        break;
    // The threads box is locked during a run, so it still shows the number that startRun handed to
    // the job.
    case State::Running:
        message = QStringLiteral("Searching on %1 thread(s); saved every minute.")
                      .arg(spnThreads->value());
        break;
    case State::Pausing:
        message = QStringLiteral("Pausing\u2026");
        break;
    case State::Stopping:
        message = QStringLiteral("Stopping\u2026");
        break;
    case State::Paused:
        message = QStringLiteral("Paused and saved. Resume goes on from here.");
        break;
    case State::Ready:
        message = job_->result().stopped ? QStringLiteral("Stopped at the run's limit.")
                                         : QStringLiteral("Ready: the search is exhausted.");
        break;
    case State::Stopped:
        // The file itself decides the wording, so the user is not sent to a checkpoint that is not
        // there.
        message = QFileInfo::exists(saved)
                      ? QStringLiteral("Stopped and saved in %1: Open run\u2026 continues it, "
                                       "and so does tessal-cli --resume.")
                            .arg(saved)
                      : QStringLiteral("Stopped, not saved.");
        break;
    case State::Failed:
        message = job_->problem();
        break;
    }
    // Between runs, the estimate asked for last.
    if (!job_->unfinished() && estimator_->busy())
        message = QStringLiteral("Estimating\u2026");
    else if (!job_->unfinished() && !estimate_.isEmpty())
        message = estimate_;
    // The note on a copy saved elsewhere belongs to the current run: it is dropped from view when
    // the run ends and cleared when another starts.
    if (!lastSaveNote_.isEmpty() && job_->unfinished()) message += QLatin1Char(' ') + lastSaveNote_;
    // In the Failed state the problem is already the message, so it is not added a second time.
    if (!job_->problem().isEmpty() && state != State::Failed)
        message += QLatin1Char(' ') + job_->problem();
    lblMessage->setText(message);
    lblMessage->setToolTip(QStringLiteral("The run is saved in %1").arg(saved));
    // With a range of 0 to 0 Qt draws a busy bar without a percentage. It comes after
    // refreshProgress, which updates the same view.
    if (ending) progress->bar->setRange(0, 0);
    // Before the first show the size is still to be set by fitToScreen, so there is nothing to
    // grow yet.
    if (sized_) growToContent();
    // A new state is shown where the user sees it, without undoing their own scrolling at
    // every refresh.
    if (state != shownState_) {
        // shownState_ begins as Idle, so the call in the constructor does not scroll.
        shownState_ = state;
        showProgressInView();
    }
}

void LongRunWindow::showProgressInView() {
    scroll_->ensureWidgetVisible(lblMessage, 0, 0);
    scroll_->ensureWidgetVisible(progress, 0, 0);
}

void LongRunWindow::growToContent() {
    // A longer message grows the window rather than hide behind a scroll bar, as far as the
    // screen allows.
    if (!isVisible() || !body_->hasHeightForWidth()) return;
    // The wrapped labels make the height depend on the width, so it is asked for at the viewport's
    // present width. If the content needs 460 pixels and the viewport has 400, 60 are missing.
    const int missing =
        body_->heightForWidth(scroll_->viewport()->width()) - scroll_->viewport()->height();
    if (missing <= 0) return;
    const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // The caption and borders lie outside height(), so they are taken off the screen's room: with
    // 768 pixels available and a frame of 40, the window is held to 728.
    const int frame = frameGeometry().height() - height();
    resize(width(), std::min(height() + missing, room.height() - std::max(frame, 0)));
}

// Called by the timer and by showState. An estimate takes the view first, as it runs only beside a
// job that is not unfinished; after that an ended run still shows its last snapshot, and only Idle
// clears the view.
void LongRunWindow::refreshProgress() {
    if (!job_->unfinished() && estimator_->busy()) {
        progress->showEstimating(estimator_->progress());
        return;
    }
    if (job_->state() == LongRunJob::State::Idle) {
        progress->clear();
        return;
    }
    progress->showSnapshot(job_->snapshot(), job_->state() == LongRunJob::State::Running);
}

// True means that the way is free: no saved run exists, or the user has agreed to lose it. Nothing
// is deleted here.
bool LongRunWindow::mayReplaceSavedRun() {
    const std::string saved = job_->checkpointPath();
    if (!std::filesystem::exists(saved)) return true;
    Checkpoint run;
    // A file that cannot be read is still asked about, only without its description.
    const auto error = ReadCheckpointFile(saved, run);
    const QString what = error ? QStringLiteral("A saved run")
                               : QStringLiteral("A saved run (%1)").arg(DescribeRun(run));
    return QMessageBox::question(this, QStringLiteral("Start a new run"),
                                 QStringLiteral("%1 has not ended. A new run replaces it. Start "
                                                "the new run?")
                                     .arg(what),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// Builds a new run from the controls and the main window's present board. The questions come one
// after another, on the log, the saved run and then the pictures in startRun, and a No to one of
// them leaves the job unstarted.
void LongRunWindow::cmdStartClick() {
    if (job_->unfinished()) return;
    const BoardChoice choice = board_();
    LongRunSetup setup;
    setup.run.board = choice.veld;
    // A combo box without a selection has index -1, which the clamp turns into 0, the first order.
    const OrderEntry& entry = Orders[std::clamp(cmbOrder->currentIndex(), 0, 2)];
    setup.run.order = entry.order;
    setup.run.distinct = entry.distinct;
    if (rdoKeep->isChecked()) {
        const QString path = QFileInfo(edtLog->text().trimmed()).absoluteFilePath();
        if (edtLog->text().trimmed().isEmpty()) {
            QMessageBox::warning(this, QStringLiteral("Start"),
                                 QStringLiteral("Name the log that is to keep the coverings."));
            return;
        }
        // A missing file and an empty one both have size 0, so only a log with something in it
        // raises the question.
        if (QFileInfo(path).size() > 0 &&
            QMessageBox::question(
                this, QStringLiteral("Start"),
                QStringLiteral("%1 exists. Replace it with this run's log?").arg(path),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        // Left empty when only counting; an empty logPath is how the rest of this window tells
        // such a run from one that keeps its coverings.
        setup.run.logPath = LocalPath(path);
    }
    if (!mayReplaceSavedRun()) return;
    startRun(std::move(setup));
}

// Fills in the picture folders from the controls, for new and resumed runs alike. An unticked box
// or a blank field gives an empty folder name for that kind.
bool LongRunWindow::choosePictures(LongRunSetup& setup) {
    const auto folder = [](QCheckBox* check, QLineEdit* edit) {
        const QString text = edit->text().trimmed();
        return check->isChecked() && !text.isEmpty() ? LocalPath(QFileInfo(text).absoluteFilePath())
                                                     : std::string();
    };
    setup.pictures.pngDir = folder(chkPng, edtPng);
    setup.pictures.svgDir = folder(chkSvg, edtSvg);
    setup.pictures.force = false;
    if (!setup.pictures.any()) return true;
    // A resumed run may have pictures of its own in the folder. With 120 solutions in its
    // checkpoint, 120 is passed on; a new run passes 0.
    const std::int64_t reportedBefore = setup.resumed ? setup.run.position.solutionCount : 0;
    const auto earlier =
        LongRunJob::EarlierPicture(setup.pictures, setup.run.board, reportedBefore);
    if (!earlier) return true;
    if (QMessageBox::question(this, QStringLiteral("Pictures"),
                              QStringLiteral("%1 exists already: the folder holds the pictures of "
                                             "an earlier run. Replace them with this run's?")
                                  .arg(Text(*earlier)),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return false;
    // Set only after the user's Yes; it was reset to false above, so no earlier permission carries
    // over.
    setup.pictures.force = true;
    return true;
}

// The common end of Start and Open run. Declining the pictures returns before the estimate is
// cancelled or a note is cleared.
bool LongRunWindow::startRun(LongRunSetup setup) {
    if (!choosePictures(setup)) return false;
    // The run's threads are the estimate's: a run started ends the estimate.
    if (estimator_->busy()) estimator_->cancel();
    setup.jobs = spnThreads->value();
    setup.refreshInterval = refreshInterval_;
    lastSaveNote_.clear();
    // Cleared after the cancel, so a text that the estimator hands over during the cancel would be
    // dropped as well.
    estimate_.clear();
    if (auto error = job_->start(std::move(setup))) {
        QMessageBox::warning(this, QStringLiteral("Long run"), *error);
        return false;
    }
    // The setup has been moved into the job, so the run is read back from there. For an opened
    // checkpoint this carries its order and log into the controls.
    const Checkpoint& run = job_->run();
    cmbOrder->setCurrentIndex(OrderIndex(run.order, run.distinct));
    // Both buttons are set because Qt does not let the checked button of an exclusive pair be
    // unchecked directly; checking the other one does it.
    rdoKeep->setChecked(!run.logPath.empty());
    rdoCountOnly->setChecked(run.logPath.empty());
    if (!run.logPath.empty()) edtLog->setText(Text(run.logPath));
    // A browser already made must be told of the new run; one made later gets it in browser().
    if (browser_) browser_->setRun(Text(run.logPath), run.board);
    showState();
    return true;
}

void LongRunWindow::cmdPauseClick() {
    if (job_->state() == LongRunJob::State::Paused)
        job_->resume();
    else
        job_->pause();
}

void LongRunWindow::cmdStopClick() {
    job_->stop(true);
}

// Reads the checkpoint into the setup before asking anything, so a file that cannot be read never
// costs the user the saved run.
bool LongRunWindow::openRun(const QString& path) {
    if (job_->unfinished()) return false;
    LongRunSetup setup;
    if (auto error = ReadCheckpointFile(LocalPath(path), setup.run)) {
        QMessageBox::warning(this, QStringLiteral("Open run"),
                             QStringLiteral("%1 cannot be continued: %2").arg(path, Text(*error)));
        return false;
    }
    setup.resumed = true;
    // Resuming the window's own saved run replaces nothing; any other one replaces it.
    const bool own = std::filesystem::exists(job_->checkpointPath()) &&
                     std::filesystem::equivalent(LocalPath(path), job_->checkpointPath());
    if (!own && !mayReplaceSavedRun()) return false;
    return startRun(std::move(setup));
}

// Stays silent when there is nothing to continue or the saved file cannot be read. Not now leaves
// the file in place, so the offer can be made again.
void LongRunWindow::offerToContinue(QWidget* over) {
    if (job_->unfinished() || !std::filesystem::exists(job_->checkpointPath())) return;
    Checkpoint run;
    if (ReadCheckpointFile(job_->checkpointPath(), run)) return;
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("Unfinished run"),
        QStringLiteral("A long run has not ended: %1. Continue it?").arg(DescribeRun(run)),
        QMessageBox::NoButton, over ? over : this);
    QPushButton* go = box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Not now"), QMessageBox::RejectRole);
    QPushButton* drop = box.addButton(QStringLiteral("Discard it"), QMessageBox::DestructiveRole);
    box.setDefaultButton(go);
    box.exec();
    if (box.clickedButton() == go) {
        // Shown first, so that the messages openRun may raise appear over a visible window.
        show();
        raise();
        openRun(Text(job_->checkpointPath()));
    } else if (box.clickedButton() == drop) {
        // Removes the checkpoint only; a log the run has written stays.
        std::filesystem::remove(job_->checkpointPath());
    }
}

void LongRunWindow::cmdOpenRunClick() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open run"), LastFolder(),
        QStringLiteral("Checkpoints (*.ckpt *.checkpoint);;All files (*)"), nullptr,
        QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    // The folder is remembered even if the run is then refused.
    RememberFolderOf(path);
    openRun(path);
}

// Checks the chosen target before the job is asked to write. The outcome arrives later through the
// saved signal connected in the constructor.
void LongRunWindow::cmdSaveRunAsClick() {
    QFileDialog dialog(this, QStringLiteral("Save run as"));
    dialog.setObjectName(QStringLiteral("dlgSaveRun"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {QStringLiteral("Checkpoints (*.ckpt)"), QStringLiteral("All files (*)")});
    // A name typed without an ending gets this one: "night" becomes "night.ckpt".
    dialog.setDefaultSuffix(QStringLiteral("ckpt"));
    if (const QString folder = LastFolder(); !folder.isEmpty()) dialog.setDirectory(folder);
    dialog.selectFile(QStringLiteral("run.ckpt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    RememberFolderOf(path);
    if (auto error = CheckCheckpointTarget(LocalPath(path))) {
        QMessageBox::warning(this, QStringLiteral("Save run"), Text(*error));
        return;
    }
    // Written over the run's log, the checkpoint would destroy what it records.
    const std::string& log = job_->run().logPath;
    std::error_code ignored;
    // With the error code given, a target that does not exist yet yields false instead of
    // throwing, so a new name passes.
    if (!log.empty() && std::filesystem::equivalent(LocalPath(path), log, ignored)) {
        QMessageBox::warning(
            this, QStringLiteral("Save run"),
            QStringLiteral("%1 is the run's log; save the run under another name.").arg(path));
        return;
    }
    job_->saveAs(path);
}

SolutionBrowser* LongRunWindow::browser() {
    if (!browser_) {
        // A window of its own, not held above this one.
        browser_ = new SolutionBrowser(nullptr);
        browser_->setAttribute(Qt::WA_QuitOnClose, false);
        const Checkpoint& run = job_->run();
        browser_->setRun(Text(run.logPath), run.board);
    }
    return browser_;
}

void LongRunWindow::cmdBrowseClick() {
    SolutionBrowser* b = browser();
    b->show();
    b->raise();
    b->activateWindow();
}

void LongRunWindow::cmdEstimateClick() {
    if (estimator_->busy()) {
        estimator_->cancel();
        return;
    }
    // Uses the same controls as Start, so the figures are for the run that Start would begin now.
    const OrderEntry& entry = Orders[std::clamp(cmbOrder->currentIndex(), 0, 2)];
    estimate_.clear();
    estimator_->start(board_().veld, entry.order, entry.distinct, spnThreads->value());
    // Starts the timer and turns the button into Cancel, now that the estimator is busy.
    showState();
    // Called directly because an estimate does not change the job's state, and showState scrolls
    // only on such a change.
    showProgressInView();
}

void LongRunWindow::closeEvent(QCloseEvent* event) {
    // Only hidden: a run goes on, and the main window's button shows it again.
    event->accept();
}

void LongRunWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The main window's board may have changed while this window was hidden.
    showBoard();
    if (!sized_) fitToScreen();
}

void LongRunWindow::fitToScreen() {
    sized_ = true;
    // Wide enough for the order's explanation in a few lines, as high as the content then
    // is; never larger than the screen, where the content scrolls instead.
    const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    constexpr QSize Frame(16, 48); // a usual window frame and caption
    // With 1920 pixels of room and a content hint of 480, the width is 560; a hint of 700 would
    // give 700, and the cap would be 1904.
    const int width =
        std::min(room.width() - Frame.width(), std::max(PreferredWidth, body_->sizeHint().width()));
    const int height =
        body_->hasHeightForWidth() ? body_->heightForWidth(width) : body_->sizeHint().height();
    // The height was computed for the width just chosen. On a screen with 600 pixels of room it is
    // held to 552, and the rest is reached by scrolling.
    resize(width, std::min(room.height() - Frame.height(), height));
}

} // namespace tessal::ui
