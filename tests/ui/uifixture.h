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
#include "solver/engine.h"
#include "solver/solutionlog.h"
#include "solver/transcript.h"
#include "ui/frmhoera.h"
#include "ui/frmtessal.h"

struct Forms {
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    std::unique_ptr<TfrmTessal> frmTessal;
    TfrmHoera* frmHoera = nullptr;  // a child of the main window, which deletes it

    Forms() {
        frmTessal = std::make_unique<TfrmTessal>(catalogue);
        frmHoera = new TfrmHoera(*frmTessal);
        frmTessal->setHoera(frmHoera);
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
    std::vector<tessal::Veld> solutions;
    std::int64_t moves = 0;
};

class RecordingHost : public tessal::SearchHost {
public:
    explicit RecordingHost(tessal::SolutionLog* log) : log_(log) {}
    std::vector<tessal::Veld> solutions;
    void reportSolution(tessal::Solver& solver) override {
        solutions.push_back(solver.veld());
        if (log_)
            log_->writeSolution(tessal::SolutionLabel(solver.solutionCount()),
                                tessal::BoardTranscript(solver.veld(), solver.elapsedSeconds(), solver.moveCount()));
    }

private:
    tessal::SolutionLog* log_;
};

inline ReferenceRun RunReference(const std::string& boardText, const std::string& logPath = {},
                                 std::int64_t moveLimit = 0) {
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    tessal::Veld veld = BoardFromText(boardText);
    tessal::AnalyseBoard(veld, catalogue.pieces);
    tessal::SolutionLog log;
    if (!logPath.empty() && !log.open(logPath)) qFatal("cannot create the reference log");
    RecordingHost host(log.isOpen() ? &log : nullptr);
    tessal::Solver solver(veld, catalogue.pieces);
    if (moveLimit > 0) solver.setMoveLimit(moveLimit);
    solver.Solve(host);
    log.close();
    ReferenceRun run;
    run.solutions = host.solutions;
    run.moves = solver.moveCount();
    return run;
}

// The log with the seconds of every timing line blanked: the only bytes in which two runs
// of the same board may differ.
inline QByteArray MaskSeconds(const QByteArray& log) {
    QString text = QString::fromLatin1(log);
    text.replace(QRegularExpression(QStringLiteral("(^|\\n) *[0-9]+\\.[0-9][0-9] sec, ")), QStringLiteral("\\1# sec, "));
    return text.toLatin1();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}
