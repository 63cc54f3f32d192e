#include "ui/guisearchhost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

#include "solver/transcript.h"
#include "ui/boardpicture.h"
#include "ui/frmhoera.h"
#include "ui/frmtessal.h"
#include "ui/showmessage.h"

namespace tessal::ui {

QString StatusText(std::int64_t moves, double seconds, std::int64_t solutions) {
    const double rate = seconds > 0 ? static_cast<double>(moves) / seconds / 1e6 : 0.0;
    const auto whole = static_cast<std::int64_t>(seconds);
    return QStringLiteral("Moves: %1  (%2 M/s)   Solutions: %3   Time: %4:%5:%6")
        .arg(moves)
        .arg(rate, 0, 'f', 2)
        .arg(solutions)
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

GuiSearchHost::GuiSearchHost(TfrmTessal& main, SolutionLog* log) : main_(main), log_(log) {}

void GuiSearchHost::setRunning(bool running) {
    main_.cmdStart->setEnabled(!running);
    main_.cmdEditVeld->setEnabled(!running);
    main_.cmdStop->setEnabled(running);
    // The board must not change under a running search, so no other puzzle can be chosen.
    main_.cmbPuzzels->setEnabled(!running);
}

void GuiSearchHost::runBegins(Solver&) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setRunning(true);
    redrawMainWindow();
}

void GuiSearchHost::redrawMainWindow() {
    // The search lets window messages run only at a refresh, which a small board never
    // reaches; where a box has just covered the window (the colouring question, the save
    // dialog, the solution dialog) a window system without a compositor would show the
    // box's remains until then. Redrawn at once, the window is whole again.
    main_.repaint();
}

void GuiSearchHost::reportSolution(Solver& solver) { ReportSolution(solver); }

void GuiSearchHost::ReportSolution(Solver& solver) {
    const std::string label = SolutionLabel(solver.solutionCount());
    const QString caption = QString::fromStdString(label);
    main_.lblOplNr->setText(caption);
    main_.lblOplNr->repaint();
    try {
        if (log_) log_->LogLine(label + ":");
        const std::string transcript = main_.DrawBoard(main_.imgCopy);
        if (log_) {
            log_->LogLine(transcript);
            // A run may be killed at any time; what was found so far is then on disk.
            log_->flush();
        }
    } catch (const LogError& error) {
        failure_ = error;
        throw;
    }
    showStatus(solver);
    if (!main_.chbNonStop->isChecked() && main_.frmHoera) {
        main_.frmHoera->lblOplNr->setText(caption);
        main_.frmHoera->exec();
        redrawMainWindow();
    }
}

void GuiSearchHost::refresh(Solver& solver) {
    main_.DrawBoard(main_.imgVeld);
    showStatus(solver);
    QCoreApplication::processEvents();
}

void GuiSearchHost::runEnds(Solver& solver, bool stopped) {
    QApplication::restoreOverrideCursor();
    showStatus(solver);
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
    setRunning(false);
    if (failure_) {
        QMessageBox::critical(&main_, QStringLiteral("Error"),
                              QStringLiteral("Cannot write the solution log %1:\n%2")
                                  .arg(QString::fromStdString(failure_->path()),
                                       QString::fromStdString(failure_->reason())));
    }
}

void GuiSearchHost::showStatus(const Solver& solver) {
    main_.lblStatus->setText(StatusText(solver.moveCount(), solver.elapsedSeconds(), solver.solutionCount()));
}

}  // namespace tessal::ui
