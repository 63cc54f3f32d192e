/*
 * Carries one search from start to end on a thread of its own, while the object that owns it stays
 * on the window's thread. start() makes its checks, takes the locks, opens the log and calls
 * launch(), whose thread runs the search and then queues collect() back to the owner. collect()
 * joins the thread and decides from what it left whether the run is paused, ready, stopped or
 * failed. In between, requests go to the search through the atomic interrupt_, and counts come
 * back through the Listener. result_ and thrown_ carry no lock: the thread writes them and the
 * owner reads them after joining it.
 */
#include "ui/longrunjob.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <QFile>
#include <QThread>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "render/picturefiles.h"
#include "solver/checkpoint/runsaver.h"
#include "solver/formats/safefile.h"
#include "solver/formats/transcript.h"

namespace tessal::ui {

namespace {

using Clock = std::chrono::steady_clock;

// The least time between two periodic saves. The clock is looked at when the search asks
// wantsCheckpoint(), so the real gap is somewhat longer.
constexpr auto CheckpointEvery = std::chrono::seconds(60);

QString Text(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// A covering's picture file, drawn as the main window draws the board.
std::optional<std::string> DrawPicture(const std::string& path, const Veld& covering,
                                       PictureKind kind) {
    // Any kind other than Png is drawn as SVG.
    return render::WritePictureFile(path, covering,
                                    kind == PictureKind::Png ? render::PictureFormat::Png
                                                             : render::PictureFormat::Svg);
}

} // namespace

// What the search reports, taken on the search's own thread: each covering goes into the
// log (a count-only run keeps none), progress into a snapshot the window reads, and
// checkpoints to the disk. It touches nothing of the window's.
class LongRunJob::Listener : public LongRunListener {
public:
    Listener(LongRunJob& job, Checkpoint saveTemplate)
        : job_(job), template_(std::move(saveTemplate)) {}

    // Before each start or resume, with no search running.
    void begin(double elapsedBefore) {
        elapsedBefore_ = elapsedBefore;
        start_ = Clock::now();
        // Counts the interval from the start, so the first periodic save comes a full minute in
        // and not at the first question.
        lastSave_ = start_;
    }
    // Searching time over all starts, without the pauses: 90 s before a pause and 30 s since the
    // resume give 120, however long the pause was.
    double elapsed() const {
        return elapsedBefore_ + std::chrono::duration<double>(Clock::now() - start_).count();
    }

    // Called on the search's thread for each covering; false refuses it and ends the search there.
    // Once a log write has failed, later coverings are refused too, so the log gets no entry after
    // a gap.
    bool solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) override {
        if (logError_) return false;
        if (job_.log_.isOpen()) {
            try {
                job_.log_.writeSolution(SolutionLabel(number),
                                        std::string(rows) + TimingLine(elapsed(), moveCount));
            } catch (const LogError& error) {
                // The run stops before this covering: a resume finds it again.
                logError_ = error;
                return false;
            }
        }
        // Raised after the log entry is written, so a covering whose write failed is not counted
        // here. Relaxed order is enough, as no other data is read on the strength of this number.
        coverings_.store(number, std::memory_order_relaxed);
        // Between two progress reports, which a run rich in coverings may go long without,
        // the moves still move on with each covering.
        coveringMoves_.store(moveCount, std::memory_order_relaxed);
        return true;
    }

    // Moves and share change under one lock, so that counts() reads both from the same report. The
    // covering count is atomic because solution() also stores it, without the lock.
    void progress(std::int64_t moves, std::int64_t solutions, double share) override {
        std::lock_guard lock(mutex_);
        moves_ = moves;
        share_ = share;
        coverings_.store(solutions, std::memory_order_relaxed);
    }

    bool wantsCheckpoint() override {
        return saveNow_.load(std::memory_order_relaxed) ||
               Clock::now() - lastSave_ >= CheckpointEvery;
    }

    void checkpoint(const RunPosition& position) override {
        lastSave_ = Clock::now();
        // Cleared before the extra paths are taken, while requestSave() adds its path before it
        // sets the flag. A request that comes in after the paths were taken therefore leaves the
        // flag set, and its path is served at the next look-up instead of waiting for the next
        // minute.
        saveNow_.store(false, std::memory_order_relaxed);
        std::vector<std::string> paths{job_.checkpointPath_};
        {
            std::lock_guard lock(mutex_);
            paths.insert(paths.end(), extraPaths_.begin(), extraPaths_.end());
            extraPaths_.clear();
        }
        // After a failed log write the position is past what the log holds: the last
        // checkpoint stays as it is.
        if (logError_) return;
        // Board, limits and log path come from the template; position and time are what differ
        // from one checkpoint to the next.
        Checkpoint c = template_;
        c.position = position;
        c.elapsedSeconds = elapsed();
        for (const std::string& path : paths) {
            QString error;
            try {
                SaveRunCheckpoint(path, c, job_.log_.isOpen() ? &job_.log_ : nullptr);
            } catch (const LogError& failure) {
                // A log failure is remembered and ends the run through interrupted(). Any other
                // failure, such as an unwritable target, is reported for that path and the search
                // goes on.
                logError_ = failure;
                error = Text(failure.what());
            } catch (const std::exception& failure) {
                error = Text(failure.what());
            }
            const QString where = Text(path);
            // This usually runs on the search's thread, so the signal is queued to the job's own
            // thread, with copies of the path and the error. Even for a paused run it arrives
            // after saveAs() has returned.
            QMetaObject::invokeMethod(
                &job_, [job = &job_, where, error] { emit job->saved(where, error); },
                Qt::QueuedConnection);
        }
    }

    // Any request ends the search in the same way; which one it was matters afterwards, in
    // launch()'s thread and in collect().
    bool interrupted() override {
        return job_.interrupt_.load(std::memory_order_relaxed) != Interrupt::None ||
               logError_.has_value();
    }

    void requestSave(const std::string& extraPath) {
        {
            std::lock_guard lock(mutex_);
            if (!extraPath.empty()) extraPaths_.push_back(extraPath);
        }
        saveNow_.store(true, std::memory_order_relaxed);
    }

    // Saves to the given paths now; with no search running.
    void saveNow(const RunPosition& position, const std::string& extraPath) {
        if (!extraPath.empty()) {
            std::lock_guard lock(mutex_);
            extraPaths_.push_back(extraPath);
        }
        // Writes the run's own checkpoint as well as the extra path.
        checkpoint(position);
    }

    void counts(std::int64_t& moves, std::int64_t& coverings, double& share) const {
        std::lock_guard lock(mutex_);
        // The two counts are updated at different moments, and the larger is the newer. With
        // progress at 5,000,000 and a covering at 5,200,000 this gives 5,200,000, until a report
        // of 6,000,000 overtakes it.
        moves = std::max(moves_, coveringMoves_.load(std::memory_order_relaxed));
        share = share_;
        coverings = coverings_.load(std::memory_order_relaxed);
    }
    // Where a finished search left the counts.
    void settle(std::int64_t moves, std::int64_t coverings, std::optional<double> share) {
        std::lock_guard lock(mutex_);
        moves_ = moves;
        // Zeroed so that an older covering's count cannot win the maximum in counts() over the
        // figure set here.
        coveringMoves_.store(0, std::memory_order_relaxed);
        if (share) share_ = *share;
        coverings_.store(coverings, std::memory_order_relaxed);
    }

    const std::optional<LogError>& logError() const { return logError_; }

private:
    LongRunJob& job_;
    const Checkpoint template_;
    double elapsedBefore_ = 0;
    Clock::time_point start_;
    Clock::time_point lastSave_;
    std::optional<LogError> logError_;
    std::atomic<bool> saveNow_{false};
    std::atomic<std::int64_t> coverings_{0};
    std::atomic<std::int64_t> coveringMoves_{0}; // the move count at the last covering
    // Guards moves_, share_ and extraPaths_.
    mutable std::mutex mutex_;
    std::int64_t moves_ = 0;
    double share_ = -1;
    std::vector<std::string> extraPaths_;
};

LongRunJob::LongRunJob(std::string checkpointPath, QObject* parent)
    : QObject(parent), checkpointPath_(std::move(checkpointPath)) {}

LongRunJob::~LongRunJob() {
    // The thread's function uses this object, so destruction has to wait until it has ended.
    if (unfinished()) finish(true);
}

// Stopping counts as well: the thread may still be using the log and the listener, so a new start
// must be refused until it is collected.
bool LongRunJob::unfinished() const {
    return state_ == State::Running || state_ == State::Pausing || state_ == State::Paused ||
           state_ == State::Stopping;
}

std::optional<QString> LongRunJob::start(LongRunSetup setup) {
    if (unfinished()) return QStringLiteral("a run is under way");
    Checkpoint& run = setup.run;
    RunRequest request;
    request.board = run.board;
    request.pieces = MakeCatalogue().pieces;
    AnalyseBoard(request.board, request.pieces);
    // The analysed board goes back into the run, so that the checkpoints hold the same board as
    // the search.
    run.board = request.board;
    if (request.board.emptyCount() == 0)
        return QStringLiteral("The board has no squares, only walls: there is nothing to cover.");
    if (setup.resumed)
        if (auto error = CheckCheckpointPositions(run, request.pieces)) return Text(*error);
    // Changed in the run itself and not just in the request, so the checkpoints record it too.
    if (run.order != Order::Fewest) run.distinct = false;
    request.order = run.order;
    request.distinct = run.distinct;
    request.setLimits(run.limits());
    request.jobs = setup.jobs;
    request.refreshInterval = setup.refreshInterval;

    // Held in a local until every check has passed, so a refusal on the way gives the locks up
    // again.
    auto locks = std::make_unique<RunLock>();
    if (auto error = locks->lockCheckpoint(checkpointPath_))
        return QStringLiteral("Another run holds %1: %2").arg(Text(checkpointPath_), Text(*error));
    // Before the log is touched: a refusal leaves an old log as it was.
    const std::int64_t reportedBefore = setup.resumed ? run.position.solutionCount : 0;
    auto pictures = std::make_unique<PictureFiles>(setup.pictures, request.board, DrawPicture);
    if (auto problem = pictures->prepare(reportedBefore)) {
        return problem->existing.empty()
                   ? Text(problem->message)
                   : QStringLiteral("%1 exists already, a picture of an earlier run.")
                         .arg(Text(problem->existing));
    }
    if (!run.logPath.empty()) {
        if (auto link = CheckNotLinkToFile(run.logPath)) return Text(*link);
        // A log that is already there is locked before it is opened. One that this call creates is
        // locked after the open, and the result of that lock does not decide whether the run
        // starts.
        const bool existed = QFile::exists(QString::fromLocal8Bit(run.logPath.c_str()));
        if (existed)
            if (auto error = locks->lockLog(run.logPath)) return Text(*error);
        if (setup.resumed) {
            // The last argument is one past the coverings counted at the checkpoint: with 12
            // counted it is 13.
            if (auto error = log_.resume(run.logPath, run.logLength, run.logHash, request.board,
                                         run.position.solutionCount + 1))
                return QStringLiteral("The log %1 does not match the saved run: %2")
                    .arg(Text(run.logPath), Text(*error));
        } else if (!log_.openWithoutLinks(run.logPath)) {
            return QStringLiteral("Cannot create the log %1: %2")
                .arg(Text(run.logPath), Text(log_.errorText()));
        }
        if (!existed) (void)locks->lockLog(run.logPath);
    }
    locks_ = std::move(locks);
    // From here on setup is moved from, and with it the reference run; the code below reads setup_
    // instead.
    setup_ = std::move(setup);
    request_ = std::move(request);
    Checkpoint saveTemplate = setup_.run;
    // Each checkpoint sets its own position, so the template need not carry the starting one.
    saveTemplate.position = RunPosition{};
    // The picture listener refers to both listener_ and pictures_, so it goes before either is
    // replaced.
    pictureListener_.reset();
    pictures_.reset();
    listener_ = std::make_unique<Listener>(*this, std::move(saveTemplate));
    if (setup_.pictures.any()) {
        pictures_ = std::move(pictures);
        pictureListener_ = std::make_unique<PictureListener>(*listener_, *pictures_);
    }
    elapsedBefore_ = setup_.resumed ? setup_.run.elapsedSeconds : 0.0;
    havePosition_ = setup_.resumed;
    if (havePosition_) position_ = setup_.run.position;
    const std::int64_t movesBefore = havePosition_ ? position_.headMoveCount() : 0;
    // Sets the figures shown until the first report. A resumed run's share is worked out from its
    // position; a fresh run starts at 0 in scan order and at -1, not known, in any other.
    listener_->settle(movesBefore, havePosition_ ? position_.solutionCount : 0,
                      havePosition_ ? ShareDone(request_.board, request_.pieces, position_)
                      : setup_.run.order == Order::Scan ? 0.0
                                                        : -1.0);
    problem_.clear();
    result_ = LongRunResult{};
    lastSessionSeconds_ = 0;
    lastSessionMoves_ = 0;
    launch();
    return std::nullopt;
}

double LongRunJob::elapsedNow() const {
    // While the thread lives, the current session is added to the earlier ones. collect() folds it
    // into elapsedBefore_ and then changes the state, so it is not counted twice.
    if (state_ == State::Running || state_ == State::Pausing || state_ == State::Stopping)
        return elapsedBefore_ + std::chrono::duration<double>(Clock::now() - sessionStart_).count();
    return elapsedBefore_;
}

void LongRunJob::launch() {
    // What the thread reads must be in place before it starts, and a request left from the last
    // session would end the new search at once.
    interrupt_.store(Interrupt::None);
    resultReady_ = false;
    thrown_ = nullptr;
    listener_->begin(elapsedBefore_);
    sessionStart_ = Clock::now();
    std::int64_t coverings = 0;
    double share = -1;
    // The moves at the start of this session, which are taken off later to get its rate.
    listener_->counts(sessionStartMoves_, coverings, share);
    // Points into the member, so position_ must stay unchanged while the thread runs; collect()
    // replaces it after the join.
    const RunPosition* from = havePosition_ ? &position_ : nullptr;
    thread_ = QThread::create([this, from] {
        try {
            LongRun longRun(request_);
            LongRunListener& listener =
                pictureListener_ ? static_cast<LongRunListener&>(*pictureListener_) : *listener_;
            result_ = longRun.run(listener, from);
            // A run paused or stopped to be continued is saved where it stands.
            if (result_.interrupted && interrupt_.load() != Interrupt::StopDropping)
                listener_->checkpoint(result_.position);
        } catch (...) {
            // An exception may not leave the thread's function; it is kept and thrown again in
            // collect().
            thrown_ = std::current_exception();
        }
        // Queued, so collect() runs from the owner's event loop, after launch() has set the state
        // to Running, even if the search ends at once.
        QMetaObject::invokeMethod(
            this, [this] { collect(); }, Qt::QueuedConnection);
    });
    thread_->setObjectName(QStringLiteral("long run"));
    thread_->start();
    setState(State::Running);
}

void LongRunJob::collect() {
    // finish() collects directly; the call the thread queued then finds no thread and does
    // nothing.
    if (!thread_) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    elapsedBefore_ = listener_->elapsed();
    {
        // The rate of this start or resume, kept for when the run no longer searches.
        std::int64_t moves = 0, coverings = 0;
        double share = -1;
        listener_->counts(moves, coverings, share);
        // A search that ran to its end has an exact count in its result; an interrupted one is
        // measured by its last reports.
        if (!thrown_ && !result_.interrupted) moves = result_.moveCount;
        lastSessionSeconds_ = std::chrono::duration<double>(Clock::now() - sessionStart_).count();
        lastSessionMoves_ = std::max<std::int64_t>(0, moves - sessionStartMoves_);
    }
    const Interrupt asked = interrupt_.exchange(Interrupt::None);
    // Looked at first, because after an exception result_ may still be that of an earlier session.
    if (thrown_) {
        try {
            std::rethrow_exception(thrown_);
        } catch (const std::exception& error) {
            problem_ = QStringLiteral("The search failed: %1").arg(Text(error.what()));
        } catch (...) {
            problem_ = QStringLiteral("The search failed.");
        }
        close();
        setState(State::Failed);
        return;
    }
    // Looked at before the result: a failed log also interrupts the search, which would otherwise
    // pass for a paused or stopped run.
    if (const auto& error = listener_->logError()) {
        problem_ = QStringLiteral("Cannot write the log %1: %2. The run stopped there; its "
                                  "last checkpoint stays, to be continued once there is room.")
                       .arg(Text(error->path()), Text(error->reason()));
        close();
        setState(State::Failed);
        return;
    }
    if (pictures_ && pictures_->error()) {
        // The covering whose picture failed was not reported: the run is saved before it,
        // and a resume writes its picture and logs it.
        problem_ = QStringLiteral("Cannot write the picture %1. The run stopped before that "
                                  "covering and is saved: Open run\u2026 continues it once the "
                                  "picture can be written.")
                       .arg(Text(*pictures_->error()));
        close();
        setState(State::Failed);
        return;
    }
    if (!result_.failure.empty()) {
        problem_ = QStringLiteral("The search failed: %1").arg(Text(result_.failure));
        close();
        setState(State::Failed);
        return;
    }
    const bool done = !result_.interrupted;
    // The share becomes 1 for a search that ran out, and -1 for one that ended as stopped without
    // being interrupted. An interrupted run keeps the share last reported.
    listener_->settle(result_.moveCount, result_.solutionCount,
                      done ? std::optional<double>(result_.stopped ? -1.0 : 1.0) : std::nullopt);
    if (done) {
        // Nothing is left to continue.
        std::remove(checkpointPath_.c_str());
        // The checkpoint was removed while its lock was still held, so the file removed cannot be
        // one that a following run has written.
        close();
        setState(State::Ready);
        return;
    }
    // Moved out, so result_ no longer holds a usable position; the next launch() goes on from
    // position_.
    position_ = std::move(result_.position);
    havePosition_ = true;
    // A pause returns without close(): the log stays open and the locks stay held for the resume.
    if (asked == Interrupt::Pause) {
        setState(State::Paused);
        return;
    }
    // The thread skipped its final save, but a periodic one may be on the disk.
    if (asked == Interrupt::StopDropping) std::remove(checkpointPath_.c_str());
    close();
    setState(State::Stopped);
}

void LongRunJob::close() {
    try {
        log_.close();
    } catch (const LogError& error) {
        // An earlier problem is kept, as it is the reason the run ended.
        if (problem_.isEmpty())
            problem_ = QStringLiteral("Cannot write the log %1: %2")
                           .arg(Text(error.path()), Text(error.reason()));
    }
    locks_.reset();
}

void LongRunJob::setState(State state) {
    // Directly connected slots run inside the emit and may call back into the job, so the methods
    // here make this their last step.
    state_ = state;
    emit stateChanged();
}

void LongRunJob::pause() {
    if (state_ != State::Running) return;
    interrupt_.store(Interrupt::Pause);
    setState(State::Pausing);
}

void LongRunJob::resume() {
    if (state_ != State::Paused) return;
    launch();
}

void LongRunJob::stop(bool save) {
    // No thread is left to report back, so the run is closed here and now.
    if (state_ == State::Paused) {
        // Saved when it paused.
        if (!save) std::remove(checkpointPath_.c_str());
        close();
        setState(State::Stopped);
        return;
    }
    if (state_ != State::Running && state_ != State::Pausing && state_ != State::Stopping) return;
    // A later call replaces the earlier choice, and a stop asked for during a pause turns that
    // pause into a stop.
    interrupt_.store(save ? Interrupt::StopSaving : Interrupt::StopDropping);
    setState(State::Stopping);
}

void LongRunJob::finish(bool save) {
    stop(save);
    // Blocks until the search has seen the request and ended. With no thread, as after a pause,
    // stop() has done everything.
    collect();
}

void LongRunJob::saveAs(const QString& path) {
    const std::string target = QFile::encodeName(path).toStdString();
    if (state_ == State::Running) {
        listener_->requestSave(target);
        return;
    }
    if (state_ == State::Paused) {
        // With no search running, the listener can be used from this thread.
        listener_->saveNow(position_, target);
        return;
    }
    emit saved(path, QStringLiteral("there is no unfinished run to save"));
}

std::optional<std::string> LongRunJob::EarlierPicture(const PictureOptions& options,
                                                      const Veld& board,
                                                      std::int64_t reportedBefore) {
    PictureOptions unforced = options;
    // Cleared in a copy, so the caller's own options stay as they are.
    unforced.force = false;
    // Nothing drawn: only the folders are looked at.
    PictureFiles files(unforced, board, DrawPicture);
    const auto problem = files.prepare(reportedBefore);
    // A problem without an existing picture gives no answer here; start() meets it again in its
    // own prepare() and reports it.
    if (problem && !problem->existing.empty()) return problem->existing;
    return std::nullopt;
}

RunSnapshot LongRunJob::snapshot() const {
    RunSnapshot s;
    // Before the first start there is nothing to count, and the defaults stand, with the share not
    // known.
    if (!listener_) return s;
    listener_->counts(s.moves, s.coverings, s.share);
    s.elapsedSeconds = elapsedNow();
    if (state_ == State::Running || state_ == State::Pausing || state_ == State::Stopping) {
        s.sessionSeconds = std::chrono::duration<double>(Clock::now() - sessionStart_).count();
        // Moves and seconds of this session alone give the present speed: from 4,000,000 to
        // 10,000,000 moves in 3 s is 2 million a second, whatever the earlier sessions did.
        s.sessionMoves = s.moves - sessionStartMoves_;
    } else {
        // The rate it searched at until it last paused or ended.
        s.sessionSeconds = lastSessionSeconds_;
        s.sessionMoves = lastSessionMoves_;
    }
    return s;
}

} // namespace tessal::ui
