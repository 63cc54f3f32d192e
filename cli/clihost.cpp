/*
 * Reports a run to the terminal and the log through the solver's callbacks. Each covering goes to
 * the log first and is printed after, then checked against the solution limit. The status line is
 * shared by reportSolution(), refresh() and runEnds(), which all go through showStatus() and its
 * time limit.
 */
#include "cli/clihost.h"

#include <cinttypes>

#include "solver/transcript.h"

namespace tessal::cli {

CliHost::CliHost(std::FILE* out, std::FILE* status, SolutionLog* log, bool quiet,
                 std::int64_t maxSolutions)
    : out_(out), status_(status), log_(log), quiet_(quiet), maxSolutions_(maxSolutions) {}

// Starting the interval here holds the first status line back until 250 ms into the run.
void CliHost::runBegins(Solver&) { lastStatus_ = std::chrono::steady_clock::now(); }

void CliHost::reportSolution(Solver& solver) {
    const std::string label = SolutionLabel(solver.solutionCount());
    const double elapsed = solver.elapsedSeconds();
    if (log_ && log_->isOpen()) {
        try {
            log_->writeSolution(label, BoardTranscript(solver.veld(), elapsed, solver.moveCount()));
        } catch (const LogError&) {
            // The run ends here; what was written before stays in the file.
            solver.requestStop();
            // Rethrown so that the caller learns of it; the covering that failed to reach the log
            // is not printed either.
            throw;
        }
    }
    if (!quiet_) {
        std::fprintf(out_, "%s:\n%s%s\n", label.c_str(), BoardRows(solver.veld(), "\n").c_str(),
                     TimingLine(elapsed, solver.moveCount(), "\n").c_str());
        std::fflush(out_);
    }
    // A limit of 0 means no limit. The stop is only requested here; the status is still refreshed.
    if (maxSolutions_ > 0 && solver.solutionCount() >= maxSolutions_) solver.requestStop();
    showStatus(solver, false);
}

void CliHost::refresh(Solver& solver) { showStatus(solver, false); }

void CliHost::runEnds(Solver& solver, bool stopped) {
    stopped_ = stopped;
    showStatus(solver, true);
}

void CliHost::showStatus(const Solver& solver, bool final) {
    if (!status_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most four lines a second, however often the solver calls; the final one is always
    // written.
    if (!final && now - lastStatus_ < std::chrono::milliseconds(250)) return;
    lastStatus_ = now;
    const double seconds = solver.elapsedSeconds();
    const double rate = seconds > 0 ? static_cast<double>(solver.moveCount()) / seconds : 0.0;
    const auto whole = static_cast<std::int64_t>(seconds);
    // Returns to the line's start and clears it, so a shorter text leaves no remains. 3725 seconds
    // show as 1:02:05.
    std::fprintf(status_, "\r\033[Kmoves: %" PRId64 "  (%.1f M/s)  solutions: %d  elapsed: %" PRId64
                          ":%02d:%02d",
                 solver.moveCount(), rate / 1e6, solver.solutionCount(), whole / 3600,
                 static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60));
    if (final) std::fputs("\n", status_);
    std::fflush(status_);
}

}  // namespace tessal::cli
