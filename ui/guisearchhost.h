#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "solver/engine.h"
#include "solver/solutionlog.h"

class TfrmTessal;

namespace tessal::ui {

// "Moves: 4000000  (2.41 M/s)   Solutions: 3   Time: 0:00:01" for the status line.
QString StatusText(std::int64_t moves, double seconds, std::int64_t solutions);

// Runs one search on behalf of the main window, on the user-interface thread: the wait
// cursor and button states for the length of the run, the live picture and pending
// window messages at every refresh, and for each solution its number, picture, log entry
// and announcement. A log that cannot be written ends the run and is reported once it
// has ended; it never passes for a successful run.
class GuiSearchHost : public SearchHost {
public:
    // `log` is the open solution log, or null for a run without one.
    GuiSearchHost(TfrmTessal& main, SolutionLog* log);

    void runBegins(Solver& solver) override;
    void reportSolution(Solver& solver) override;
    void refresh(Solver& solver) override;
    void runEnds(Solver& solver, bool stopped) override;

    // The write or close of the log that failed, if one did.
    const std::optional<LogError>& failure() const { return failure_; }

private:
    void ReportSolution(Solver& solver);
    void setRunning(bool running);
    void redrawMainWindow();
    void showStatus(const Solver& solver);

    TfrmTessal& main_;
    SolutionLog* log_;
    std::optional<LogError> failure_;
};

}  // namespace tessal::ui
