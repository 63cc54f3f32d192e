#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringList>

#include "solver/fewest/fewestsearch.h"
#include "solver/formats/solutionlog.h"
#include "solver/scan/engine.h"

class TfrmTessal;

namespace tessal::ui {

// "Moves: 4000000  (2.41 M/s)   Solutions: 3   Time: 0:00:01" for the status line.
QString StatusText(std::int64_t moves, double seconds, std::int64_t solutions);
// The same as its parts, with the rate over `searchSeconds`, the time the search ran (not
// the time it waited for a dialog), and the share done when it is known (`share` >= 0).
QStringList StatusParts(std::int64_t moves, double seconds, double searchSeconds,
                        std::int64_t solutions, double share);

// Runs one search on behalf of the main window, on the user-interface thread: the wait
// cursor and button states for the length of the run, the live picture and pending
// window messages at every refresh, and for each solution its number, picture, log entry
// and announcement. It reaches the window only through the window's run operations
// (setRunning, showSolution, showLiveBoard, showStatus, announceSolution). A log that cannot be
// written ends the run and is reported once it has ended; it never passes for a successful run.
class GuiSearchHost : public SearchHost, public FewestHost {
public:
    // `log` is the open solution log, or null for a run without one.
    GuiSearchHost(TfrmTessal& main, SolutionLog* log);

    void runBegins(Solver& solver) override;
    void reportSolution(Solver& solver) override;
    void refresh(Solver& solver) override;
    void runEnds(Solver& solver, bool stopped) override;
    // The same for a run of the fewest-choices order ("Fast search").
    void runBegins(FewestSearch& search) override;
    void reportSolution(FewestSearch& search) override;
    void refresh(FewestSearch& search) override;
    void runEnds(FewestSearch& search, bool stopped) override;

    // The write or close of the log that failed, if one did.
    const std::optional<LogError>& failure() const { return failure_; }

private:
    // What either engine's run shows: its moves, time and solutions so far.
    struct Counts {
        std::int64_t moves;
        double seconds;
        std::int64_t solutions;
    };
    template <class Engine> static Counts CountsOf(const Engine& engine) {
        return {engine.moveCount(), engine.elapsedSeconds(), engine.solutionCount()};
    }
    // Runs `wait` (a dialog, pending window messages) and counts its time as time the
    // search did not run.
    template <class Wait> void waitFor(Wait&& wait);
    void begin();
    void ReportSolution(const Counts& counts);
    void refreshWith(const Counts& counts);
    void end(const Counts& counts, bool stopped);
    void redrawMainWindow();
    void showStatus(const Counts& counts);

    TfrmTessal& main_;
    SolutionLog* log_;
    std::optional<LogError> failure_;
    double waited_ = 0; // seconds the search spent waiting for the window
    double share_ = -1; // of the whole search done at the last refresh; -1: not known yet
};

} // namespace tessal::ui
