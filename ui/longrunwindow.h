#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

#include "model/veld.h"
#include "ui/longrunjob.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace tessal::ui {

class RunProgressView;
class SolutionBrowser;
class RunEstimator;

// The board a long run is to search: the main window's, when the run starts.
struct BoardChoice {
    Veld veld;
    QString name;
};

// The long-run window, beside the main window: runs a search of the main window's board on
// every core, in either order, counting only or keeping every covering in a log; shows
// how far it is; pauses, stops, saves and resumes it in tessal-cli's checkpoint format; and
// opens the browser of the coverings found. Closing it only hides it: a run goes on.
class LongRunWindow : public QWidget {
    Q_OBJECT
public:
    explicit LongRunWindow(std::function<BoardChoice()> board, QWidget* parent = nullptr);
    ~LongRunWindow() override;

    LongRunJob& job() { return *job_; }
    // Continues the run saved in `path` (any checkpoint of tessal-cli's or this window's).
    // Refused with a message when it cannot be; returns whether the run started.
    bool openRun(const QString& path);
    // At start-up: offers to continue the unfinished run the data folder holds, if any, in
    // a box over `over` (null: this window).
    void offerToContinue(QWidget* over = nullptr);
    // Placements between the search's look-ups (tests make it small, to pause early).
    void setRefreshInterval(std::int64_t interval) { refreshInterval_ = interval; }
    // The browser of the coverings, made on first use.
    SolutionBrowser* browser();

    QLabel* lblBoard;
    QComboBox* cmbOrder;
    QLabel* lblOrderHelp;
    QSpinBox* spnThreads;
    QRadioButton* rdoCountOnly;
    QRadioButton* rdoKeep;
    QLineEdit* edtLog;
    QPushButton* cmdChooseLog;
    QCheckBox* chkPng; // picture files of the coverings, as tessal-cli --png and --svg
    QLineEdit* edtPng;
    QPushButton* cmdChoosePng;
    QCheckBox* chkSvg;
    QLineEdit* edtSvg;
    QPushButton* cmdChooseSvg;
    QPushButton* cmdStart;
    QPushButton* cmdPause; // Pause, or Resume while paused
    QPushButton* cmdStop;
    QPushButton* cmdEstimate;
    QPushButton* cmdOpenRun;
    QPushButton* cmdSaveRunAs;
    QPushButton* cmdBrowse;
    RunProgressView* progress;
    QLabel* lblMessage;

public slots:
    void cmdStartClick();
    void cmdPauseClick();
    void cmdStopClick();
    void cmdOpenRunClick();
    void cmdSaveRunAsClick();
    void cmdBrowseClick();
    void cmdEstimateClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void showBoard();
    // Sizes the window to its content and the screen, once, when first shown.
    void fitToScreen();
    void growToContent();
    void showState();
    void showOrderHelp();
    void refreshProgress();
    bool startRun(LongRunSetup setup);
    // Whether a saved run may be replaced by a new one (asks when there is one).
    bool mayReplaceSavedRun();
    // The picture folders asked for; false when the user keeps an earlier run's pictures.
    bool choosePictures(LongRunSetup& setup);

    std::function<BoardChoice()> board_;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr; // what the window scrolls, on a screen too small for it
    bool sized_ = false;
    std::unique_ptr<LongRunJob> job_;
    QTimer* timer_;
    SolutionBrowser* browser_ = nullptr;
    RunEstimator* estimator_ = nullptr;
    std::int64_t refreshInterval_;
    QString lastSaveNote_;
    QString estimate_; // the last estimate's text, shown until a run starts
    LongRunJob::State shownState_ = LongRunJob::State::Idle;
    // On a screen too small for the whole window: brings the progress into view.
    void showProgressInView();
};

} // namespace tessal::ui
