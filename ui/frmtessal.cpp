#include "ui/frmtessal.h"

#include <algorithm>
#include <utility>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "model/analysis.h"
#include "render/boardrenderer.h"
#include "render/picturefiles.h"
#include "solver/formats/transcript.h"
#include "ui/application.h"
#include "ui/boardfile.h"
#include "ui/boardpicture.h"
#include "ui/buttonicons.h"
#include "ui/formfont.h"
#include "ui/guisearchhost.h"
#include "ui/picturesavedialog.h"
#include "ui/settings.h"
#include "ui/showmessage.h"
#include "ui/statusline.h"
#include "ui/windowplacement.h"

using tessal::ui::BoardPicture;
using tessal::ui::FormFont;
using tessal::ui::ShowMessage;

namespace {

// Rectangles of this many squares or more are not analysed when they are laid out; the
// analysis at Start still covers them.
constexpr int AnalysisLimit = 800;
constexpr QPoint DesignedPos{205, 108};

} // namespace

TfrmTessal::TfrmTessal(tessal::Catalogue& catalogue, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      catalogue_(catalogue), solver_(veld_, catalogue.pieces) {
    setObjectName(QStringLiteral("frmTessal"));
    setFont(FormFont(8));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    createControls();
    createPictureActions();
    move(DesignedPos);
    FormCreate();
    rememberChoices();
    setAcceptDrops(true);
}

TfrmTessal::~TfrmTessal() = default;

void TfrmTessal::rememberChoices() {
    const QString nonStopKey = QStringLiteral("nonStop");
    const QString saveItKey = QStringLiteral("writeSolutions");
    chbNonStop->setChecked(tessal::ui::RememberedCheck(nonStopKey));
    chbSaveIt->setChecked(tessal::ui::RememberedCheck(saveItKey));
    connect(chbNonStop, &QCheckBox::toggled, this,
            [nonStopKey](bool on) { tessal::ui::RememberCheck(nonStopKey, on); });
    connect(chbSaveIt, &QCheckBox::toggled, this,
            [saveItKey](bool on) { tessal::ui::RememberCheck(saveItKey, on); });
}

void TfrmTessal::FormCreate() {
    cmbPuzzels->clear();
    for (int i = 1; i <= catalogue_.puzzels.PuzzelCount; ++i)
        cmbPuzzels->addItem(QString::fromStdString(
            catalogue_.puzzels.PuzzelDefs[static_cast<std::size_t>(i)].Name));
    // The list drops down wide enough for the longest name.
    cmbPuzzels->view()->setMinimumWidth(cmbPuzzels->view()->sizeHintForColumn(0) + 8);
    // The start-up rectangle is laid out first so the picture bitmaps start at its size.
    loadPuzzel(0);
    PrepareBoardView();
    cmbPuzzels->setCurrentIndex(0);
    loadPuzzel(1);
    PrepareBoardView();
    if (LogFile.isOpen()) LogFile.close();
}

void TfrmTessal::loadPuzzel(int entry) {
    const tessal::TPuzzelDef& def = catalogue_.puzzels.PuzzelDefs[static_cast<std::size_t>(entry)];
    tessal::LoadPuzzel(veld_, def);
    boardFileName_.clear();
    setWindowTitle(QString::fromStdString(def.Name));
}

void TfrmTessal::analyseBoard() {
    const tessal::BoardAnalysis analysis = tessal::AnalyseBoard(veld_, catalogue_.pieces);
    solver_.setPieces(catalogue_.pieces);
    ParityOk_ = analysis.ParityOk;
    showSymmetryText(QString::fromStdString(analysis.label));
    for (const std::string& line : analysis.diagnosticLines)
        ShowMessage(this, QString::fromStdString(line));
}

void TfrmTessal::showSymmetryText(const QString& text) {
    // Sized to its text, but never running in under the check boxes to its right: a text
    // too long for one line there takes two, growing upwards, clear of the buttons below.
    constexpr int Top = 40;
    lblSyms->setText(text);
    lblSyms->setWordWrap(false);
    const QSize oneLine = lblSyms->sizeHint();
    const int room = chbNonStop->x() - 4 - lblSyms->x();
    if (oneLine.width() <= room) {
        lblSyms->setGeometry(lblSyms->x(), Top, oneLine.width(), oneLine.height());
        return;
    }
    lblSyms->setWordWrap(true);
    const int height = lblSyms->heightForWidth(room);
    lblSyms->setGeometry(lblSyms->x(), std::min(Top, cmdEditVeld->y() - 2 - height), room, height);
}

void TfrmTessal::PrepareBoardView() {
    if (veld_.VeldWidth * veld_.VeldHeight < AnalysisLimit) analyseBoard();

    arrangeWindow();
    imgVeld->repaint();
    imgCopy->repaint();
    repaint();

    clearPicture(imgVeld);
    clearPicture(imgCopy);
    DrawBoard(imgVeld);
    DrawBoard(imgCopy);
}

void TfrmTessal::clearPicture(BoardPicture* picture) {
    QImage& bitmap = picture->bitmap(layout_.fullPicture);
    QPainter painter(&bitmap);
    const QRect area(QPoint(0, 0), layout_.fullPicture);
    painter.fillRect(area, Qt::white);
    painter.fillRect(area.left(), area.top(), area.width(), 1, Qt::black);
    painter.fillRect(area.left(), area.bottom(), area.width(), 1, Qt::black);
    painter.fillRect(area.left(), area.top(), 1, area.height(), Qt::black);
    painter.fillRect(area.right(), area.top(), 1, area.height(), Qt::black);
}

std::string TfrmTessal::DrawBoard(BoardPicture* picture) {
    QImage& bitmap = picture->bitmap(QSize(tessal::render::PictureWidth(veld_.VeldWidth),
                                           tessal::render::PictureHeight(veld_.VeldHeight)));
    QPainter painter(&bitmap);
    const bool fewest = fewestRun_ && fewest_;
    tessal::render::DrawBoard(painter, veld_);
    picture->setShownBoard(veld_);
    picture->update();
    return tessal::BoardTranscript(veld_,
                                   fewest ? fewest_->elapsedSeconds() : solver_.elapsedSeconds(),
                                   fewest ? fewest_->moveCount() : solver_.moveCount());
}

void TfrmTessal::cmbPuzzelsChange() {
    const int index = cmbPuzzels->currentIndex();
    if (index < 0) {
        ShowMessage(this, QStringLiteral("No puzzel selected"));
        return;
    }
    loadPuzzel(index + 1);
    PrepareBoardView();
}

void TfrmTessal::cmdStartClick() {
    const int index = cmbPuzzels->currentIndex();
    if (index < 0) {
        ShowMessage(this, QStringLiteral("No puzzel selected"));
        return;
    }
    if (!ParityOk_) {
        QMessageBox box(
            QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral(
                "Are you sure? - this puzzle might not have any solutions (odds & evens)"),
            QMessageBox::Ok | QMessageBox::Cancel, this);
        if (box.exec() != QMessageBox::Ok) return;
    }

    if (LogFile.isOpen()) LogFile.close();
    if (chbSaveIt->isChecked()) {
        if (const QString folder = tessal::ui::LastFolder(); !folder.isEmpty())
            dlgSave->setDirectory(folder);
        dlgSave->selectFile(logFileName());
        if (dlgSave->exec() == QDialog::Accepted && !dlgSave->selectedFiles().isEmpty()) {
            // A file that cannot be created leaves the run without a log, silently.
            tessal::ui::RememberFolderOf(dlgSave->selectedFiles().constFirst());
            LogFile.open(QFile::encodeName(dlgSave->selectedFiles().constFirst()).toStdString());
        }
    }

    analyseBoard();
    runBoard_ = veld_;
    runLogPath_ = LogFile.isOpen()
                      ? QFile::encodeName(dlgSave->selectedFiles().constFirst()).toStdString()
                      : std::string();
    runDistinct_ = chbDistinct->isChecked();
    runLogFailed_ = false;

    tessal::ui::GuiSearchHost host(*this, LogFile.isOpen() ? &LogFile : nullptr);
    running_ = true;
    try {
        fewestRun_ = chbFast->isChecked();
        if (fewestRun_) {
            fewest_ = std::make_unique<tessal::FewestSearch>(veld_, catalogue_.pieces);
            fewest_->setDistinct(chbDistinct->isChecked());
            // It makes far fewer placements a second than the scan order: the picture and
            // Stop are looked at more often, so that they answer as quickly.
            fewest_->setRefreshInterval(std::min<std::int64_t>(solver_.refreshInterval(), 100'000));
            fewest_->Solve(host);
        } else {
            solver_.Solve(host);
        }
    } catch (const tessal::LogError&) {
        // Already reported by the end of the run; what was written stays in the file.
        runLogFailed_ = true;
    } catch (const std::exception& error) {
        // Anything else that ends a run (memory running out, say) is shown, and the window
        // is left ready for another run.
        setRunning(false);
        tessal::ui::ShowFailure(error.what());
    }
    running_ = false;
    if (host.failure()) runLogFailed_ = true;
    if (afterRun_) std::exchange(afterRun_, nullptr)();
    if (closePending_) close();
}

std::optional<tessal::Checkpoint> TfrmTessal::stoppedRun() const {
    if (running_ || runLogFailed_) return std::nullopt;
    tessal::Checkpoint run;
    run.board = runBoard_;
    run.logPath = runLogPath_;
    if (!run.logPath.empty()) {
        // Closed at the run's end, the log still knows what it was handed.
        run.logLength = LogFile.length();
        run.logHash = LogFile.hash();
    }
    tessal::WorkUnit unit;
    unit.stage = tessal::WorkUnit::Stage::Started;
    if (fewestRun_) {
        if (!fewest_ || fewest_->exhausted()) return std::nullopt;
        run.order = tessal::Order::Fewest;
        run.distinct = runDistinct_;
        unit.start = tessal::FewestState{};
        unit.current = fewest_->state();
        unit.moves = fewest_->moveCount();
        unit.reported = fewest_->solutionCount();
        run.elapsedSeconds = fewest_->elapsedSeconds();
    } else {
        if (solver_.exhausted() || solver_.moveCount() == 0) return std::nullopt;
        run.order = tessal::Order::Scan;
        unit.current = solver_.state();
        unit.moves = solver_.moveCount();
        unit.reported = solver_.solutionCount();
        run.elapsedSeconds = solver_.elapsedSeconds();
    }
    run.position.solutionCount = unit.reported;
    run.position.units.push_back(std::move(unit));
    return run;
}

void TfrmTessal::cmdStopClick() {
    solver_.requestStop();
    if (fewest_) fewest_->requestStop();
}

void TfrmTessal::cmdEditVeldClick() {
    if (frmEdit) frmEdit->exec();
    PrepareBoardView();
}

void TfrmTessal::cmdClipImageClick() {
    QGuiApplication::clipboard()->setImage(imgCopy->picture(layout_.fullPicture));
}

void TfrmTessal::chbNonStopClick() {
    emit nonStopChanged(chbNonStop->isChecked());
}

void TfrmTessal::setNonStop(bool on) {
    chbNonStop->setChecked(on);
}

bool TfrmTessal::nonStop() const {
    return chbNonStop->isChecked();
}

void TfrmTessal::setRunning(bool running) {
    cmdStart->setEnabled(!running);
    cmdEditVeld->setEnabled(!running);
    cmdStop->setEnabled(running);
    // The board must not change under a running search, so no other puzzle can be chosen.
    cmbPuzzels->setEnabled(!running);
    // Nor the order the run searches in.
    chbFast->setEnabled(!running);
    chbDistinct->setEnabled(!running && chbFast->isChecked());
}

std::string TfrmTessal::showSolution(const QString& label) {
    lblOplNr->setText(label);
    // Painted together with the status line that follows it, in one go, so that the two
    // never show different numbers.
    labelPending_ = true;
    return DrawBoard(imgCopy);
}

void TfrmTessal::showLiveBoard() {
    DrawBoard(imgVeld);
}

void TfrmTessal::showStatus(const QStringList& parts) {
    statusParts_ = parts;
    // The whole line, however it had to be laid out, is also in the tooltip.
    lblStatus->setToolTip(parts.join(tessal::ui::StatusSeparator));
    fitStatus();
    // Shown at once, with the solution label when that has changed, so that the two always
    // agree on the screen too.
    QRegion dirty(lblStatus->geometry());
    if (labelPending_) dirty += lblOplNr->geometry();
    labelPending_ = false;
    repaint(dirty);
}

QString TfrmTessal::statusText() const {
    return statusParts_.join(tessal::ui::StatusSeparator);
}

void TfrmTessal::announceSolution(const QString& label) {
    emit solutionAnnounced(label);
}

bool TfrmTessal::loadBoardFile(const QString& path) {
    if (running_) return false;
    tessal::Veld board;
    if (auto error = tessal::ui::ReadBoardFile(path, board)) {
        QMessageBox::warning(this, QStringLiteral("Open board"), *error);
        return false;
    }
    tessal::ui::RememberFolderOf(path);
    // The same question the editor asks about a board that the pieces cannot fill.
    if (SquareCount(board) != PieceSetArea) {
        const auto answer =
            QMessageBox::question(this, QStringLiteral("Confirm"),
                                  QStringLiteral("Surface should be 210 squares!. Are you sure?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) return false;
    }
    veld_ = board;
    const QFileInfo file(path);
    boardFileName_ = file.completeBaseName();
    setWindowTitle(file.fileName());
    PrepareBoardView();
    return true;
}

int TfrmTessal::SquareCount(const tessal::Veld& board) {
    int count = 0;
    for (int row = 0; row < board.VeldHeight; ++row)
        for (int col = 0; col < board.VeldWidth; ++col)
            if (board.cellAt(row, col) != tessal::Wall) ++count;
    return count;
}

QString TfrmTessal::logFileName() const {
    if (!boardFileName_.isEmpty()) return boardFileName_ + QStringLiteral(".txt");
    const int index = cmbPuzzels->currentIndex();
    return QString::fromStdString(
               catalogue_.puzzels.PuzzelDefs[static_cast<std::size_t>(index + 1)].Name) +
           QStringLiteral(".txt");
}

void TfrmTessal::savePicture(BoardPicture* picture) {
    QString name = windowTitle();
    if (picture == imgCopy && !lblOplNr->text().isEmpty())
        name += QStringLiteral(" - ") + lblOplNr->text();
    tessal::ui::SavePictureAs(this, picture->picture(layout_.fullPicture), picture->shownBoard(),
                              name);
}

namespace {

// The one local file a drag carries, or nothing.
QString DraggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().constFirst().isLocalFile())
        return {};
    return data->urls().constFirst().toLocalFile();
}

} // namespace

void TfrmTessal::dragEnterEvent(QDragEnterEvent* event) {
    if (!running_ && !DraggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfrmTessal::dropEvent(QDropEvent* event) {
    const QString path = DraggedFile(event->mimeData());
    if (running_ || path.isEmpty()) return;
    event->acceptProposedAction();
    loadBoardFile(path);
}

void TfrmTessal::closeEvent(QCloseEvent* event) {
    // Asked once: a close that waits for the run to end comes back here.
    if (!closePending_ && closeGuard_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    if (running_) {
        // The run is ended first, through its usual ending (log closed, buttons back);
        // the window closes once the search has returned.
        closePending_ = true;
        cmdStopClick();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfrmTessal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    arrangeWindow();
    // The window manager frames the window a little later, and does not always move it:
    // once the frame is known, the window is fitted again.
    QTimer::singleShot(300, this, [this] {
        if (windowFrameMargins() != arrangedFrame_) arrangeWindow();
    });
}

void TfrmTessal::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A window manager reports its frame only after it has framed the window; a window the
    // user moves is left where it is put.
    if (windowFrameMargins() != arrangedFrame_) arrangeWindow();
}

void TfrmTessal::contextMenuEvent(QContextMenuEvent* event) {
    // The Menu key with the focus on neither picture opens the solution picture's menu, the
    // one Ctrl+C and Ctrl+S act on.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QContextMenuEvent forward(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                  imgCopy->mapToGlobal(QPoint(0, 0)));
        QCoreApplication::sendEvent(imgCopy, &forward);
        return;
    }
    QWidget::contextMenuEvent(event);
}
