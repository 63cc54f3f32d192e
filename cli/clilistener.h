#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/stoptoken.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/formats/solutionlog.h"
#include "solver/run/longrun.h"

namespace tessal::cli {

// What the command-line tool does with a run's events: print and log each covering, keep
// a live status line on a terminal, and save checkpoints.
class CliListener : public LongRunListener {
public:
    struct Setup {
        std::FILE* out = stdout;
        std::FILE* status = nullptr; // null: no live status
        SolutionLog* log = nullptr;  // null: no log
        bool quiet = false;
        double elapsedBefore = 0;   // seconds the run took before it was resumed
        std::string checkpointFile; // empty: none
        std::int64_t checkpointSeconds = 60;
        Checkpoint checkpointTemplate;      // board, log path and limits of this run
        const char* program = "tessal-cli"; // the name messages begin with
        StopToken stop;                     // the user's request to stop; none: never
    };
    explicit CliListener(Setup setup);

    bool solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) override;
    void progress(std::int64_t moves, std::int64_t solutions, double share) override;
    bool wantsCheckpoint() override;
    void checkpoint(const RunPosition& position) override;
    bool interrupted() override;

    double elapsedSeconds() const;
    void finishStatus(std::int64_t moves, std::int64_t solutions);
    // The first log write that failed, if any. The run ends at it: solution() refuses the
    // covering, then and every covering after, and no checkpoint is written from then on,
    // so none can record a position past the last covering the log holds.
    const std::optional<LogError>& logError() const { return logError_; }
    // What the log holds when a write failed: its solutions, and the move count and rows of
    // the covering that could not be written (empty when the failure was a sync).
    std::int64_t loggedSolutions() const { return loggedSolutions_; }
    std::int64_t failedMoveCount() const { return failedMoveCount_; }
    const std::string& failedRows() const { return failedRows_; }
    // How many checkpoints this run has written.
    int checkpointsWritten() const { return checkpointsWritten_; }
    // Standard output failed (a reader that went away, `| head`): the run stops as for a
    // signal, its checkpoint saved.
    bool outputLost() const { return outputLost_.load(std::memory_order_relaxed); }
    // The first checkpoint that could not be written, if any.
    const std::optional<std::string>& checkpointError() const { return checkpointError_; }

private:
    void writeCheckpoint(Checkpoint c);
    void showStatus(std::int64_t moves, std::int64_t solutions, bool final);
    double share_ = -1; // of the whole search done, as last reported; -1: not known

    Setup setup_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastStatus_{};
    std::chrono::steady_clock::time_point lastCheckpoint_;
    std::optional<LogError> logError_;
    std::int64_t loggedSolutions_ = 0;
    std::int64_t failedMoveCount_ = 0;
    std::string failedRows_;
    std::optional<std::string> checkpointError_;
    int checkpointsWritten_ = 0;
    std::atomic<bool> outputLost_{false};
};

} // namespace tessal::cli
