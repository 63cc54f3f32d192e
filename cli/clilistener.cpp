/*
 * Turns the events of a long run into log entries, printed coverings, a status line and
 * checkpoints. The log leads: once writing or syncing it fails, logError_ is set, solution()
 * refuses every further covering, no more checkpoints are saved and interrupted() returns true. A
 * lost output also interrupts the run, while a checkpoint that cannot be written is only reported.
 */
#include "cli/clilistener.h"

#include <cinttypes>

#include "solver/checkpoint/runsaver.h"
#include "solver/formats/transcript.h"
#include "solver/run/estimate.h"

namespace tessal::cli {

CliListener::CliListener(Setup setup)
    : setup_(std::move(setup)), start_(std::chrono::steady_clock::now()), lastCheckpoint_(start_) {}

// Time from before this listener counts too: with elapsedBefore at 3600, thirty seconds in gives
// 3630.
double CliListener::elapsedSeconds() const {
    return setup_.elapsedBefore +
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool CliListener::solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) {
    // After a failed write nothing more is kept: the run must end where the log does.
    if (logError_) {
        // When the failure came from a checkpoint's sync, no covering has been noted yet, so the
        // first one refused is kept here. Later ones do not replace it.
        if (failedRows_.empty()) {
            failedMoveCount_ = moveCount;
            failedRows_ = rows;
        }
        return false;
    }
    if (!setup_.log && setup_.quiet) return true;
    const std::string label = SolutionLabel(number);
    const double elapsed = elapsedSeconds();
    if (setup_.log) {
        try {
            setup_.log->writeSolution(label, std::string(rows) + TimingLine(elapsed, moveCount));
            // Advanced only after the write has returned, so it never counts a covering the log
            // refused.
            loggedSolutions_ = number;
        } catch (const LogError& error) {
            // The run ends here, before searching on; what was written before stays in the file.
            logError_ = error;
            failedMoveCount_ = moveCount;
            failedRows_ = rows;
            return false;
        }
    }
    if (!setup_.quiet) {
        // The printed copy drops carriage returns; the log got the rows as they came.
        std::string text = label + ":\n";
        for (char ch : rows)
            if (ch != '\r') text += ch;
        text += TimingLine(elapsed, moveCount, "\n") + "\n";
        // The covering still counts as taken, and interrupted() passes the loss on. Relaxed order
        // is enough because the flag guards no other data.
        if (std::fputs(text.c_str(), setup_.out) < 0 || std::fflush(setup_.out) != 0)
            outputLost_.store(true, std::memory_order_relaxed);
    }
    return true;
}

void CliListener::progress(std::int64_t moves, std::int64_t solutions, double share) {
    share_ = share;
    showStatus(moves, solutions, false);
}

void CliListener::finishStatus(std::int64_t moves, std::int64_t solutions) {
    showStatus(moves, solutions, true);
}

void CliListener::showStatus(std::int64_t moves, std::int64_t solutions, bool final) {
    if (!setup_.status) return;
    const auto now = std::chrono::steady_clock::now();
    if (!final && now - lastStatus_ < std::chrono::milliseconds(250)) return;
    lastStatus_ = now;
    const double seconds = elapsedSeconds();
    const double sinceStart = std::chrono::duration<double>(now - start_).count();
    const double rate = sinceStart > 0 ? static_cast<double>(moves) / seconds : 0.0;
    std::fprintf(setup_.status,
                 "\r\033[Kmoves: %" PRId64 "  (%.1f M/s)  solutions: %" PRId64 "  elapsed: %s",
                 moves, rate / 1e6, solutions, ClockText(seconds).c_str());
    // A negative share means there is none to show, and the final line leaves it out.
    if (share_ >= 0 && !final)
        std::fprintf(setup_.status, "  %s", ShareText(share_, seconds).c_str());
    if (final) std::fputs("\n", setup_.status);
    std::fflush(setup_.status);
}

bool CliListener::wantsCheckpoint() {
    if (setup_.checkpointFile.empty()) return false;
    return std::chrono::steady_clock::now() - lastCheckpoint_ >=
           std::chrono::seconds(setup_.checkpointSeconds);
}

void CliListener::checkpoint(const RunPosition& position) {
    // The template is copied each time, so it stays unchanged for the next checkpoint.
    Checkpoint c = setup_.checkpointTemplate;
    c.position = position;
    writeCheckpoint(std::move(c));
}

void CliListener::writeCheckpoint(Checkpoint c) {
    // Set before anything can fail, so after an error the next try waits a full interval instead
    // of following at once.
    lastCheckpoint_ = std::chrono::steady_clock::now();
    // After a failed log write the position is past what the log holds; the last
    // checkpoint written stays, and a resume goes on from there.
    if (setup_.checkpointFile.empty() || logError_) return;
    c.elapsedSeconds = elapsedSeconds();
    try {
        SaveRunCheckpoint(setup_.checkpointFile, std::move(c), setup_.log);
        ++checkpointsWritten_;
    } catch (const LogError& error) {
        // The log could not be synced, so no checkpoint may record it.
        logError_ = error;
    } catch (const std::exception& error) {
        // Only the first failure is kept and printed, so a full disk does not flood the terminal.
        // The leading newline steps off the status line.
        if (!checkpointError_) {
            checkpointError_ = error.what();
            std::fprintf(stderr, "\n%s: cannot write checkpoint %s\n", setup_.program,
                         error.what());
        }
    }
}

// checkpointError_ is left out on purpose of the tests here: the search goes on without a fresh
// checkpoint.
bool CliListener::interrupted() {
    return setup_.stop.stopRequested() || logError_.has_value() ||
           outputLost_.load(std::memory_order_relaxed);
}

} // namespace tessal::cli
