#include "cli/clilistener.h"

#include <cinttypes>

#include "solver/transcript.h"

namespace tessal::cli {

std::atomic<bool> Interrupted{false};

CliListener::CliListener(Setup setup)
    : setup_(std::move(setup)), start_(std::chrono::steady_clock::now()), lastCheckpoint_(start_) {
    if (setup_.log) {
        logLength_ = setup_.log->length();
        logHash_ = setup_.log->hash();
    }
}

double CliListener::elapsedSeconds() const {
    return setup_.elapsedBefore +
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool CliListener::solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) {
    if (logError_) return false;
    if (!setup_.log && setup_.quiet) return true;
    const std::string label = SolutionLabel(number);
    const double elapsed = elapsedSeconds();
    if (setup_.log) {
        try {
            setup_.log->writeSolution(label, std::string(rows) + TimingLine(elapsed, moveCount));
            logLength_ = setup_.log->length();
            logHash_ = setup_.log->hash();
        } catch (const LogError& error) {
            // The run stops here; what was written before stays in the file.
            logError_ = error;
            return false;
        }
    }
    if (!setup_.quiet) {
        std::string text = label + ":\n";
        for (char ch : rows)
            if (ch != '\r') text += ch;
        text += TimingLine(elapsed, moveCount, "\n") + "\n";
        std::fputs(text.c_str(), setup_.out);
        std::fflush(setup_.out);
    }
    return true;
}

void CliListener::progress(std::int64_t moves, std::int64_t solutions) { showStatus(moves, solutions, false); }

void CliListener::finishStatus(std::int64_t moves, std::int64_t solutions) { showStatus(moves, solutions, true); }

void CliListener::showStatus(std::int64_t moves, std::int64_t solutions, bool final) {
    if (!setup_.status) return;
    const auto now = std::chrono::steady_clock::now();
    if (!final && now - lastStatus_ < std::chrono::milliseconds(250)) return;
    lastStatus_ = now;
    const double seconds = elapsedSeconds();
    const double sinceStart = std::chrono::duration<double>(now - start_).count();
    const double rate = sinceStart > 0 ? static_cast<double>(moves) / seconds : 0.0;
    const auto whole = static_cast<std::int64_t>(seconds);
    std::fprintf(setup_.status,
                 "\r\033[Kmoves: %" PRId64 "  (%.1f M/s)  solutions: %" PRId64 "  elapsed: %" PRId64 ":%02d:%02d", moves,
                 rate / 1e6, solutions, whole / 3600, static_cast<int>(whole / 60 % 60),
                 static_cast<int>(whole % 60));
    if (final) std::fputs("\n", setup_.status);
    std::fflush(setup_.status);
}

bool CliListener::wantsCheckpoint() {
    if (setup_.checkpointFile.empty()) return false;
    return std::chrono::steady_clock::now() - lastCheckpoint_ >= std::chrono::seconds(setup_.checkpointSeconds);
}

void CliListener::checkpoint(const RunPosition& position) {
    lastCheckpoint_ = std::chrono::steady_clock::now();
    if (setup_.checkpointFile.empty()) return;
    Checkpoint c = setup_.checkpointTemplate;
    c.logLength = logLength_;
    c.logHash = logHash_;
    c.elapsedSeconds = elapsedSeconds();
    c.position = position;
    try {
        WriteCheckpointFile(setup_.checkpointFile, c);
    } catch (const std::exception& error) {
        if (!checkpointError_) {
            checkpointError_ = error.what();
            std::fprintf(stderr, "\ntessal-cli: cannot write checkpoint %s\n", error.what());
        }
    }
}

bool CliListener::interrupted() { return Interrupted.load(std::memory_order_relaxed) || logError_.has_value(); }

}  // namespace tessal::cli
