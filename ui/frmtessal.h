#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QMargins>
#include <QStringList>
#include <QWidget>

#include "model/puzzels.h"
#include "model/veld.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/fewest/fewestsearch.h"
#include "solver/formats/solutionlog.h"
#include "solver/scan/engine.h"
#include "ui/boardviewlayout.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QDialog;
class QLabel;
class QToolButton;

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
    // Wired by the program body once the editor exists.
    void setEditor(QDialog* editor) { frmEdit = editor; }
    // Asked before the window closes (the program's end): false keeps it open. Wired by
    // the program body, which knows every run that a quit would cut short.
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }
    // Called once, when the search under way has returned and before a close that waited
    // for it: where the program body saves a run that quitting stopped.
    void setAfterRun(std::function<void()> then) { afterRun_ = std::move(then); }
    // The last run, stopped part way, as a checkpoint that continues it where it stood (in
    // the long-run window, or with tessal-cli --resume): its board, order, log and the
    // engine's position as one unit of work. None when it ran to its end, or its log
    // failed, or while it runs.
    std::optional<tessal::Checkpoint> stoppedRun() const;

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
    bool nonStop() const;

    // Loads a board file as if it had been drawn in the editor and confirmed: a board that
    // is not 210 squares is loaded only when the user confirms it. The file's name becomes
    // the caption and its base name the log name offered. A file that cannot be read or is
    // not a board is refused with a message, and nothing changes; nothing is loaded while a
    // run goes on.
    bool loadBoardFile(const QString& path);
    // The name the save dialog offers for the solution log.
    QString logFileName() const;
    static int SquareCount(const tessal::Veld& board);
    static constexpr int PieceSetArea = 210; // 35 pieces of 6 squares
    // Asks for a name and saves the picture as PNG or SVG, by the name's ending.
    void savePicture(tessal::ui::BoardPicture* picture);

    // What a run shows in the window. The search host calls these; nothing outside the
    // window touches its controls.
    // Start, Edit and the puzzle list off and Stop on for the length of a run, and back.
    void setRunning(bool running);
    // The covering on the grid goes into the right-hand picture, its label above it;
    // returns the covering's transcript with the run's timing.
    std::string showSolution(const QString& label);
    // The grid as the search holds it goes into the left-hand picture.
    void showLiveBoard();
    // The status line's parts, laid out to fit the window (the tooltip holds it whole).
    void showStatus(const QStringList& parts);
    // The status line as one line, whatever its layout.
    QString statusText() const;
    // Asks whoever announces solutions (the solution dialog) to do so, and returns when
    // that is done.
    void announceSolution(const QString& label);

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
    QLabel* lblStatus;       // moves, speed, solutions and time of the current or last run
    QCheckBox* chbFast;      // search in the fewest-choices order
    QCheckBox* chbDistinct;  // with it: one covering of each set of turned or mirrored copies
    QToolButton* cmdLongRun; // opens the long-run window
    // The pictures' context menus: copy or save the picture. Ctrl+C and Ctrl+S are the
    // right-hand picture's, anywhere in the window.
    QAction* actCopyPicture;
    QAction* actSavePicture;
    QAction* actCopyLivePicture;
    QAction* actSaveLivePicture;

    QDialog* frmEdit = nullptr;
    tessal::SolutionLog LogFile;

signals:
    // The user ticked or unticked "Non-stop processing" here.
    void nonStopChanged(bool on);
    // A solution is to be announced; the receiver returns once the user has answered.
    void solutionAnnounced(const QString& label);
    // The user asked for the long-run window.
    void longRunRequested();

public slots:
    // Ticks or unticks "Non-stop processing" as the other window's box says.
    void setNonStop(bool on);
    void FormCreate();
    void cmbPuzzelsChange();
    void cmdStartClick();
    void cmdStopClick();
    void cmdEditVeldClick();
    void cmdClipImageClick();
    void chbNonStopClick();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void createControls();
    void createPictureActions();
    void rememberChoices();
    void loadPuzzel(int entry);
    void analyseBoard();
    void showSymmetryText(const QString& text);
    // Sizes the pictures, the window and what moves with them for the board and the screen,
    // and keeps the window on the screen.
    void arrangeWindow();
    QSize clientSizeFor(const tessal::ui::BoardViewLayout& layout, QSize frameSize) const;
    void placeControls(QSize client);
    int topControlsWidth() const;
    int optionsRowHeight() const;
    int statusHeight() const;
    void fitStatus();
    void clearPicture(tessal::ui::BoardPicture* picture);

    tessal::Catalogue& catalogue_;
    tessal::Veld veld_;
    tessal::Solver solver_;
    std::unique_ptr<tessal::FewestSearch> fewest_;
    bool fewestRun_ = false; // the current or last run is a "Fast search"
    tessal::ui::BoardViewLayout layout_;
    QMargins arrangedFrame_; // the frame the window was last arranged with
    QStringList statusParts_;
    bool labelPending_ = false; // the solution label changed; painted with the status line
    QString boardFileName_;     // base name of the file the board came from; empty: the list's
    bool ParityOk_ = false;
    bool running_ = false;
    bool closePending_ = false; // the window was closed during a run; close once it has ended
    std::function<bool()> closeGuard_;
    std::function<void()> afterRun_;
    // What stoppedRun() needs of the last run beside the engine.
    tessal::Veld runBoard_;  // the board as the run began, analysed, all squares empty
    std::string runLogPath_; // empty: the run had no log
    bool runDistinct_ = false;
    bool runLogFailed_ = false;
};
