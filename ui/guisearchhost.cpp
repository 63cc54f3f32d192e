#include "ui/guisearchhost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>

#include <algorithm>

#include "solver/formats/transcript.h"
#include "solver/run/estimate.h"
#include "ui/frmtessal.h"
#include "ui/showmessage.h"

namespace tessal::ui {

QStringList StatusParts(std::int64_t moves, double seconds, double searchSeconds,
                        std::int64_t solutions, double share) {
    const double rate = searchSeconds > 0 ? static_cast<double>(moves) / searchSeconds / 1e6 : 0.0;
    QStringList parts = {
        QStringLiteral("Moves: %1  (%2 M/s)").arg(moves).arg(rate, 0, 'f', 2),
        QStringLiteral("Solutions: %1").arg(solutions),
        QStringLiteral("Time: %1").arg(QString::fromStdString(ClockText(seconds)))};
    if (share >= 0) parts.append(QString::fromStdString(ShareText(share, searchSeconds)));
    return parts;
}

QString StatusText(std::int64_t moves, double seconds, std::int64_t solutions) {
    return StatusParts(moves, seconds, seconds, solutions, -1).join(QStringLiteral("   "));
}

template <class Wait> void GuiSearchHost::waitFor(Wait&& wait) {
    QElapsedTimer timer;
    timer.start();
    wait();
    waited_ += static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

GuiSearchHost::GuiSearchHost(TfrmTessal& main, SolutionLog* log) : main_(main), log_(log) {}

void GuiSearchHost::runBegins(Solver&) {
    begin();
}
void GuiSearchHost::runBegins(FewestSearch&) {
    begin();
}
void GuiSearchHost::reportSolution(FewestSearch& search) {
    ReportSolution(CountsOf(search));
}
void GuiSearchHost::refresh(FewestSearch& search) {
    share_ = search.shareDone();
    refreshWith(CountsOf(search));
}
void GuiSearchHost::runEnds(FewestSearch& search, bool stopped) {
    if (!stopped) share_ = 1;
    end(CountsOf(search), stopped);
}

void GuiSearchHost::begin() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    main_.setRunning(true);
    redrawMainWindow();
}

void GuiSearchHost::redrawMainWindow() {
    // The search lets window messages run only at a refresh, which a small board never
    // reaches; where a box has just covered the window (the colouring question, the save
    // dialog, the solution dialog) a window system without a compositor would show the
    // box's remains until then. Redrawn at once, the window is whole again.
    main_.repaint();
}

void GuiSearchHost::reportSolution(Solver& solver) {
    ReportSolution(CountsOf(solver));
}

void GuiSearchHost::ReportSolution(const Counts& counts) {
    const std::string label = SolutionLabel(counts.solutions);
    const QString caption = QString::fromStdString(label);
    const std::string transcript = main_.showSolution(caption);
    try {
        if (log_) log_->writeSolution(label, transcript);
    } catch (const LogError& error) {
        failure_ = error;
        throw;
    }
    showStatus(counts);
    if (!main_.nonStop()) {
        waitFor([&] { main_.announceSolution(caption); });
        redrawMainWindow();
    }
}

void GuiSearchHost::refresh(Solver& solver) {
    // The share is measured on the empty board; the search's own position says which
    // pieces lie where.
    Veld board = solver.veld();
    board.ClearPlacements();
    share_ = SearchShare(board, solver.pieces(), solver.state());
    refreshWith(CountsOf(solver));
}

void GuiSearchHost::refreshWith(const Counts& counts) {
    main_.showLiveBoard();
    showStatus(counts);
    // What the user does meanwhile (a save dialog, say) is time the search did not run.
    waitFor([] { QCoreApplication::processEvents(); });
}

void GuiSearchHost::runEnds(Solver& solver, bool stopped) {
    if (!stopped) share_ = 1;
    end(CountsOf(solver), stopped);
}

void GuiSearchHost::end(const Counts& counts, bool stopped) {
    QApplication::restoreOverrideCursor();
    showStatus(counts);
    // The log is closed before "Ready" is shown, so that a log that could not be
    // completed is never announced as a successful run.
    if (log_) {
        try {
            log_->close();
        } catch (const LogError& error) {
            if (!failure_) failure_ = error;
        }
    }
    if (!stopped && !failure_) ShowMessage(&main_, QStringLiteral("Ready"));
    main_.setRunning(false);
    if (failure_) {
        QMessageBox::critical(&main_, QStringLiteral("Error"),
                              QStringLiteral("Cannot write the solution log %1:\n%2")
                                  .arg(QString::fromStdString(failure_->path()),
                                       QString::fromStdString(failure_->reason())));
    }
}

void GuiSearchHost::showStatus(const Counts& counts) {
    // The share stays shown between refreshes; it is "0.0% done" until the first one.
    const double searchSeconds = std::max(0.0, counts.seconds - waited_);
    main_.showStatus(StatusParts(counts.moves, counts.seconds, searchSeconds, counts.solutions,
                                 std::max(share_, 0.0)));
}

} // namespace tessal::ui
