#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QWidget>

#include "model/puzzels.h"
#include "model/veld.h"
#include "solver/engine.h"
#include "solver/fewestsearch.h"
#include "solver/solutionlog.h"
#include "ui/boardviewlayout.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QDialog;
class QLabel;
class QToolButton;
class TfrmHoera;

namespace tessal::ui {
class BoardPicture;
}

// The main window: the puzzle list, the buttons that run and stop a search, the live
// picture of the board on the left and the latest solution on the right. It owns the
// board that the search, the editor and the pictures work on.
class TfrmTessal : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTessal(tessal::Catalogue& catalogue, QWidget* parent = nullptr);
    ~TfrmTessal() override;

    // The board every part of the program works on; the editor writes into it.
    tessal::Veld& veld() { return veld_; }
    tessal::Solver& solver() { return solver_; }
    // The last "Fast search" run, while no other run has replaced it; null before the first.
    tessal::FewestSearch* fewest() { return fewest_.get(); }
    // Wired by the program body once the dialogs exist.
    void setHoera(TfrmHoera* dialog) { frmHoera = dialog; }
    void setEditor(QDialog* editor) { frmEdit = editor; }

    // Analyses a small board, sizes the pictures and the window to the board and draws
    // the board, empty, into both pictures.
    void PrepareBoardView();
    // Draws the current board into one of the pictures and returns its transcript, with
    // the timing of the current (or last) run.
    std::string DrawBoard(tessal::ui::BoardPicture* picture);

    const tessal::ui::BoardViewLayout& boardViewLayout() const { return layout_; }
    // The window's frame and caption around the client area, as far as they are known.
    QMargins windowFrameMargins() const;
    bool ParityOk() const { return ParityOk_; }
    bool running() const { return running_; }

    tessal::ui::BoardPicture* imgVeld;
    QComboBox* cmbPuzzels;
    QLabel* Label1;
    tessal::ui::BoardPicture* imgCopy;
    QLabel* lblOplNr;
    QCheckBox* chbNonStop;
    QLabel* lblSyms;
    QFileDialog* dlgSave;
    QCheckBox* chbSaveIt;
    QLabel* lblAuthor;
    QToolButton* cmdEditVeld;
    QToolButton* cmdStop;
    QToolButton* cmdStart;
    QToolButton* cmdClipImage;
    QCheckBox* cbxStepMode;
    QLabel* lblStatus;  // moves, speed, solutions and time of the current or last run
    QCheckBox* chbFast;      // search in the fewest-choices order
    QCheckBox* chbDistinct;  // with it: one covering of each set of turned or mirrored copies

    TfrmHoera* frmHoera = nullptr;
    QDialog* frmEdit = nullptr;
    tessal::SolutionLog LogFile;

public slots:
    void FormCreate();
    void cmbPuzzelsChange();
    void cmdStartClick();
    void cmdStopClick();
    void cmdEditVeldClick();
    void cmdClipImageClick();
    void chbNonStopClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void createControls();
    void loadPuzzel(int entry);
    void analyseBoard();
    void showSymmetryText(const QString& text);
    void applyWindowSize();
    void clearPicture(tessal::ui::BoardPicture* picture);

    tessal::Catalogue& catalogue_;
    tessal::Veld veld_;
    tessal::Solver solver_;
    std::unique_ptr<tessal::FewestSearch> fewest_;
    bool fewestRun_ = false;  // the current or last run is a "Fast search"
    tessal::ui::BoardViewLayout layout_;
    bool ParityOk_ = false;
    bool running_ = false;
    bool closePending_ = false;  // the window was closed during a run; close once it has ended
};
