#pragma once

// What the GUI tests share: the program's forms wired as the program body wires them,
// small boards written in text, and a reference run of the same board through the core
// alone (the path the command-line tool takes), to hold the windows' results against.

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>

#include "model/analysis.h"
#include "model/boardtext.h"
#include "model/puzzels.h"
#include "solver/formats/solutionlog.h"
#include "solver/formats/transcript.h"
#include "solver/scan/engine.h"
#include "testsettings.h"
#include "ui/connectwindows.h"
#include "ui/frmhoera.h"
#include "ui/frmtessal.h"

struct Forms {
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    std::unique_ptr<TfrmTessal> frmTessal;
    TfrmHoera* frmHoera = nullptr; // a child of the main window, which deletes it

    Forms() {
        ForgetSettings();
        frmTessal = std::make_unique<TfrmTessal>(catalogue);
        frmHoera = new TfrmHoera(*frmTessal);
        tessal::ui::ConnectWindows(*frmTessal, *frmHoera);
    }
};

// A board drawn in text ("." a square, "#" a wall), empty.
inline tessal::Veld BoardFromText(const std::string& text) {
    tessal::Veld veld;
    if (tessal::ParseBoardText(text, veld)) qFatal("bad test board");
    return veld;
}

// Puts a board into the main window as the editor would, and lays it out.
inline void SetBoard(TfrmTessal& window, const std::string& text) {
    window.veld() = BoardFromText(text);
    window.PrepareBoardView();
}

// The board solved by the core alone, each covering kept and, when asked, logged the way
// the command-line tool logs it.
struct ReferenceRun {
    std::vector<tessal::Veld> solutions; // the grid at each covering
    std::vector<tessal::Veld> refreshes; // the grid at each refresh
    std::int64_t moves = 0;
    tessal::Veld final; // the grid when the run has ended
};

class RecordingHost : public tessal::SearchHost {
public:
    explicit RecordingHost(tessal::SolutionLog* log) : log_(log) {}
    ReferenceRun run;
    void reportSolution(tessal::Solver& solver) override {
        run.solutions.push_back(solver.veld());
        if (log_)
            log_->writeSolution(tessal::SolutionLabel(solver.solutionCount()),
                                tessal::BoardTranscript(solver.veld(), solver.elapsedSeconds(),
                                                        solver.moveCount()));
    }
    void refresh(tessal::Solver& solver) override { run.refreshes.push_back(solver.veld()); }

private:
    tessal::SolutionLog* log_;
};

struct ReferenceOptions {
    std::string logPath;        // empty: no log
    std::int64_t moveLimit = 0; // 0: none
    std::int64_t refreshInterval = tessal::DefaultRefreshInterval;
};

inline ReferenceRun RunReference(tessal::Veld veld, const ReferenceOptions& options = {}) {
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    tessal::AnalyseBoard(veld, catalogue.pieces);
    tessal::SolutionLog log;
    if (!options.logPath.empty() && !log.open(options.logPath))
        qFatal("cannot create the reference log");
    RecordingHost host(log.isOpen() ? &log : nullptr);
    tessal::Solver solver(veld, catalogue.pieces);
    if (options.moveLimit > 0) solver.setMoveLimit(options.moveLimit);
    solver.setRefreshInterval(options.refreshInterval);
    solver.Solve(host);
    log.close();
    host.run.moves = solver.moveCount();
    host.run.final = veld;
    return host.run;
}

inline ReferenceRun RunReference(const std::string& boardText,
                                 const ReferenceOptions& options = {}) {
    return RunReference(BoardFromText(boardText), options);
}

// The log with the seconds of every timing line blanked: the only bytes in which two runs
// of the same board may differ.
inline QByteArray MaskSeconds(const QByteArray& log) {
    QString text = QString::fromLatin1(log);
    text.replace(QRegularExpression(QStringLiteral("(^|\\n) *[0-9]+\\.[0-9][0-9] sec, ")),
                 QStringLiteral("\\1# sec, "));
    return text.toLatin1();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}
