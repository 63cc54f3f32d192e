#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/checkpoint/checkpointreader.h"
#include "solver/checkpoint/checkpointwriter.h"
#include "solver/formats/solutionlog.h"
#include "solver/run/longrun.h"
#include "solver/run/picturerun.h"
#include "solver/run/runlock.h"

class QThread;

namespace tessal::ui {

// What a long run is to search: the board, order, limits and log (`run.logPath`, empty:
// count only), and for a run that goes on from a checkpoint its position and time so far.
struct LongRunSetup {
    Checkpoint run;
    bool resumed = false; // go on from run.position
    int jobs = 1;
    std::int64_t refreshInterval = DefaultRefreshInterval;
    // Picture files of the coverings, as tessal-cli --png and --svg write them; a resumed
    // run writes those after the checkpoint's last covering.
    PictureOptions pictures;
};

// Where a run stands, as the window shows it.
struct RunSnapshot {
    std::int64_t moves = 0;
    std::int64_t coverings = 0;
    double share = -1;             // of the whole search done; -1: not known
    double elapsedSeconds = 0;     // the time it has searched, from its first start
    double sessionSeconds = 0;     // the part of that since it last started or resumed
    std::int64_t sessionMoves = 0; // moves made in that part
};

// A long run searched on worker threads, never on the window's: its log written as
// tessal-cli writes it, checkpoints in tessal-cli's format saved every minute, at a pause,
// at a stop and on request, and its progress taken up by the window when it likes. The
// run's search lives on a QThread of its own for as long as it runs; a pause ends that
// thread, keeping the position and the open log, and a resume starts another from there.
class LongRunJob : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,     // no run yet
        Running,  // searching
        Pausing,  // asked to pause, the search still ending
        Paused,   // saved, waiting for Resume
        Stopping, // asked to stop, the search still ending
        Ready,    // the search is exhausted or its limit reached
        Stopped,  // stopped by the user
        Failed,   // the log or the search failed; the last checkpoint stays
    };

    // `checkpointPath`: where the run is saved as it goes (the program's data folder).
    explicit LongRunJob(std::string checkpointPath, QObject* parent = nullptr);
    // Ends a run still going, saved as at a stop.
    ~LongRunJob() override;

    // Opens (or, for a resumed run, reopens and checks) the log, takes the locks on the
    // checkpoint and the log, prepares the picture folders and starts the search. Returns what is
    // wrong when the run cannot start; nothing has been touched then.
    std::optional<QString> start(LongRunSetup setup);
    // The search stops at its next look-up (a fraction of a second), and the run is saved.
    void pause();
    void resume();
    // Ends the run. `save`: its checkpoint is written, to be continued later; otherwise the
    // run is dropped and its checkpoint removed. Returns at once; `stateChanged` follows.
    void stop(bool save);
    // The same, returning once the search has ended and the run is closed: for quitting.
    void finish(bool save);
    // Saves the run as it stands to `path` as well: at once when it is paused, else at the
    // search's next look-up. `saved` tells how it went.
    void saveAs(const QString& path);

    State state() const { return state_; }
    // Running, pausing or paused: a run that has not ended.
    bool unfinished() const;
    RunSnapshot snapshot() const;
    const Checkpoint& run() const { return setup_.run; }
    const std::string& checkpointPath() const { return checkpointPath_; }
    // Why the run failed, or what went wrong saving it last.
    const QString& problem() const { return problem_; }
    const LongRunResult& result() const { return result_; }

signals:
    void stateChanged();
    // A checkpoint was written to `path`, or could not be (`error` says why).
    void saved(const QString& path, const QString& error);

private:
    class Listener;
    enum class Interrupt { None, Pause, StopSaving, StopDropping };

public:
    // The picture folders of a run that has reported `reportedBefore` coverings, checked as
    // the run will check them: the first picture of an earlier run in the way, if any.
    static std::optional<std::string>
    EarlierPicture(const PictureOptions& options, const Veld& board, std::int64_t reportedBefore);

private:
    void launch();
    void collect();
    void close();
    void setState(State state);
    double elapsedNow() const;

    std::string checkpointPath_;
    LongRunSetup setup_;
    RunRequest request_; // what setup_ asks for, with the analysed board
    SolutionLog log_;
    std::unique_ptr<RunLock> locks_;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<PictureFiles> pictures_;
    std::unique_ptr<PictureListener> pictureListener_; // over listener_, when pictures are on
    QThread* thread_ = nullptr;
    std::atomic<Interrupt> interrupt_{Interrupt::None};
    State state_ = State::Idle;
    RunPosition position_; // where a paused run stands
    bool havePosition_ = false;
    LongRunResult result_;
    bool resultReady_ = false; // the thread has ended and left result_ to collect
    std::exception_ptr thrown_;
    QString problem_;
    double elapsedBefore_ = 0; // seconds searched before the current start or resume
    std::chrono::steady_clock::time_point sessionStart_;
    std::int64_t sessionStartMoves_ = 0;
    double lastSessionSeconds_ = 0; // the last start or resume, once it has ended
    std::int64_t lastSessionMoves_ = 0;
};

} // namespace tessal::ui
