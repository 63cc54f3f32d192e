#include "ui/frmtessal.h"

#include <algorithm>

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
#include <QToolButton>
#include <QWindow>

#include "model/analysis.h"
#include "render/boardrenderer.h"
#include "render/picturefiles.h"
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
constexpr int StatusGap = 4;   // between the lower picture and the options below it
constexpr int StatusLines = 2; // the status line wraps onto a second line rather than be cut
constexpr QPoint DesignedPos{205, 108};
constexpr QPoint StepModePos{464, 32};
constexpr int CheckBoxesLeft = 280; // "Non-stop processing" and "Write solutions to textfile"

QToolButton* PictureButton(QWidget* parent, const char* name, const QString& caption,
                           const QIcon& icon, QRect geometry) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    // Widened about its designed centre where the caption would not fit otherwise.
    const int width = std::max(geometry.width(), button->sizeHint().width());
    button->setGeometry(geometry.center().x() - (width - 1) / 2, geometry.y(), width,
                        geometry.height());
    return button;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry.x(), geometry.y(),
                     std::max(geometry.width(), box->sizeHint().width()), geometry.height());
    return box;
}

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

void TfrmTessal::createControls() {
    imgVeld = new BoardPicture(this);
    imgVeld->setObjectName(QStringLiteral("imgVeld"));
    imgVeld->setGeometry(tessal::ui::ImgVeldLeft, 116, 233, 381);

    cmbPuzzels = new QComboBox(this);
    cmbPuzzels->setObjectName(QStringLiteral("cmbPuzzels"));
    cmbPuzzels->setGeometry(104, 13, 161, 21);
    cmbPuzzels->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    Label1 = new QLabel(QStringLiteral("Wich puzzle?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The list's caption ends just before the list, however wide the face draws it.
    const QSize label1(std::max(64, Label1->sizeHint().width()),
                       std::max(13, Label1->sizeHint().height()));
    Label1->setGeometry(98 - label1.width(), 18 + (13 - label1.height()) / 2, label1.width(),
                        label1.height());

    imgCopy = new BoardPicture(this);
    imgCopy->setObjectName(QStringLiteral("imgCopy"));
    imgCopy->setGeometry(272, 116, 233, 381);

    lblOplNr = new QLabel(this);
    lblOplNr->setObjectName(QStringLiteral("lblOplNr"));
    lblOplNr->setGeometry(271, 87, 161, 22);
    lblOplNr->setFont(FormFont(10, true));

    chbNonStop = CheckBox(this, "chbNonStop", QStringLiteral("&Non-stop processing"),
                          QRect(280, 27, 137, 17));

    lblSyms = new QLabel(QStringLiteral("Symmetricity"), this);
    lblSyms->setObjectName(QStringLiteral("lblSyms"));
    lblSyms->move(32, 40);
    lblSyms->adjustSize();

    dlgSave = new QFileDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    dlgSave->setAcceptMode(QFileDialog::AcceptSave);
    dlgSave->setFileMode(QFileDialog::AnyFile);
    dlgSave->setDefaultSuffix(QStringLiteral("txt"));
    dlgSave->setNameFilters(
        {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    // The same dialog on every platform; it asks before replacing an existing file.
    dlgSave->setOption(QFileDialog::DontUseNativeDialog);

    chbSaveIt = CheckBox(this, "chbSaveIt", QStringLiteral("&Write solutions to textfile"),
                         QRect(280, 51, 145, 25));

    lblAuthor = new QLabel(QStringLiteral("\u00a9 tessal team"), this);
    lblAuthor->setObjectName(QStringLiteral("lblAuthor"));
    lblAuthor->setGeometry(279, 3, tessal::ui::AuthorWidth, 16);
    lblAuthor->setFont(FormFont(10, true));

    cmdEditVeld = PictureButton(this, "cmdEditVeld", QStringLiteral("Edit..."),
                                tessal::ui::EditIcon(), QRect(35, 64, 49, 41));
    cmdStop = PictureButton(this, "cmdStop", QStringLiteral("Stop"), tessal::ui::StopIcon(),
                            QRect(151, 64, 49, 41));
    cmdStop->setEnabled(false);
    cmdStart = PictureButton(this, "cmdStart", QStringLiteral("Start"), tessal::ui::StartIcon(),
                             QRect(93, 64, 49, 41));
    cmdClipImage = PictureButton(this, "cmdClipImage", QStringLiteral("Copy pict."),
                                 tessal::ui::ClipIcon(), QRect(210, 64, 49, 41));
    cmdClipImage->setToolTip(QStringLiteral("Copy picture to clipboard"));
    // Escape stops a run as Stop does; the keys are named in the buttons' tooltips.
    auto shortcut = [](QToolButton* button, const QKeySequence& keys, const QString& tip) {
        button->setShortcut(keys);
        button->setToolTip(
            QStringLiteral("%1 (%2)").arg(tip, keys.toString(QKeySequence::NativeText)));
    };
    shortcut(cmdStart, QKeySequence(Qt::Key_F5), QStringLiteral("Start a run"));
    shortcut(cmdStop, QKeySequence(Qt::Key_Escape), QStringLiteral("Stop the run"));
    shortcut(cmdEditVeld, QKeySequence(Qt::CTRL | Qt::Key_E), QStringLiteral("Edit the board"));

    cbxStepMode =
        CheckBox(this, "cbxStepMode", QStringLiteral("Step mode"), QRect(464, 32, 105, 25));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Below the pictures, above the status line, where every layout has room for them; the
    // layout step places them.
    chbFast = CheckBox(this, "chbFast", QStringLiteral("Fast search"), QRect(0, 0, 105, 17));
    chbFast->setToolTip(QStringLiteral(
        "Branch on the square with the fewest fitting pieces; finds every covering"));
    chbDistinct =
        CheckBox(this, "chbDistinct", QStringLiteral("Different only"), QRect(0, 0, 105, 17));
    chbDistinct->setToolTip(
        QStringLiteral("One covering of each set of turned or mirrored copies"));
    chbDistinct->setEnabled(false);

    setTabOrder(cmbPuzzels, chbNonStop);
    setTabOrder(chbNonStop, cmdEditVeld);
    setTabOrder(cmdEditVeld, cmdStop);
    setTabOrder(cmdStop, cmdStart);
    setTabOrder(cmdStart, chbSaveIt);
    setTabOrder(chbSaveIt, cmdClipImage);
    setTabOrder(cmdClipImage, cbxStepMode);
    setTabOrder(cbxStepMode, chbFast);
    setTabOrder(chbFast, chbDistinct);
    // "Different only" is a choice of the fast search alone, and goes with it.
    connect(chbFast, &QCheckBox::toggled, this, [this](bool on) {
        chbDistinct->setEnabled(on);
        if (!on) chbDistinct->setChecked(false);
    });

    // `activated` comes only from the user: selecting from code must not load a board.
    connect(cmbPuzzels, &QComboBox::activated, this, &TfrmTessal::cmbPuzzelsChange);
    connect(cmdStart, &QToolButton::clicked, this, &TfrmTessal::cmdStartClick);
    connect(cmdStop, &QToolButton::clicked, this, &TfrmTessal::cmdStopClick);
    connect(cmdEditVeld, &QToolButton::clicked, this, &TfrmTessal::cmdEditVeldClick);
    connect(cmdClipImage, &QToolButton::clicked, this, &TfrmTessal::cmdClipImageClick);
    // `toggled` also follows changes made from code, which is how the dialog's box
    // passes its state on.
    connect(chbNonStop, &QCheckBox::toggled, this, &TfrmTessal::chbNonStopClick);
}

void TfrmTessal::createPictureActions() {
    auto action = [this](const char* name, const QString& text, BoardPicture* picture) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        picture->addAction(a);
        // The picture opens its menu itself, from the mouse, the Menu key or Shift+F10.
        picture->setContextMenuPolicy(Qt::DefaultContextMenu);
        return a;
    };
    actCopyPicture = action("actCopyPicture", QStringLiteral("Copy picture"), imgCopy);
    actSavePicture = action("actSavePicture", QStringLiteral("Save picture as\u2026"), imgCopy);
    actCopyLivePicture = action("actCopyLivePicture", QStringLiteral("Copy picture"), imgVeld);
    actSaveLivePicture =
        action("actSaveLivePicture", QStringLiteral("Save picture as\u2026"), imgVeld);
    // The keys act on the right-hand picture wherever the focus is in the window.
    actCopyPicture->setShortcut(QKeySequence::Copy);
    actSavePicture->setShortcut(QKeySequence::Save);
    addAction(actCopyPicture);
    addAction(actSavePicture);

    connect(actCopyPicture, &QAction::triggered, this, &TfrmTessal::cmdClipImageClick);
    connect(actSavePicture, &QAction::triggered, this, [this] { savePicture(imgCopy); });
    connect(actCopyLivePicture, &QAction::triggered, this, [this] {
        QGuiApplication::clipboard()->setImage(imgVeld->picture(layout_.fullPicture));
    });
    connect(actSaveLivePicture, &QAction::triggered, this, [this] { savePicture(imgVeld); });
}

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

QMargins TfrmTessal::windowFrameMargins() const {
    const QWindow* window = windowHandle();
    return window ? window->frameMargins() : QMargins();
}

void TfrmTessal::arrangeWindow() {
    const QMargins frame = windowFrameMargins();
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect room = tessal::ui::AvailableArea(*this);
    arrangedFrame_ = frame;

    // The full scale where the window fits the screen at it; fewer pixels a square where
    // it does not, as many as let it fit.
    const int squarePixels = tessal::ui::LargestFitting(
        tessal::ui::FullSquarePixels, tessal::ui::SmallestSquarePixels, [&](int pixels) {
            const auto l = tessal::ui::LayOutBoardView(veld_.VeldWidth, veld_.VeldHeight, pixels);
            const QSize outer = clientSizeFor(l, frameSize) + frameSize;
            return room.isEmpty() ||
                   (outer.width() <= room.width() && outer.height() <= room.height());
        });
    layout_ = tessal::ui::LayOutBoardView(veld_.VeldWidth, veld_.VeldHeight, squarePixels);
    const QSize client = clientSizeFor(layout_, frameSize);
    placeControls(client);

    const QSize squares(veld_.VeldWidth, veld_.VeldHeight);
    imgVeld->setGeometry(QRect(layout_.veldPos, layout_.picture));
    imgVeld->setScale(layout_.squarePixels, tessal::ui::FullSquarePixels, squares);
    imgCopy->setGeometry(QRect(layout_.copyPos, layout_.picture));
    imgCopy->setScale(layout_.squarePixels, tessal::ui::FullSquarePixels, squares);
    if (size() != client || minimumSize() != client || maximumSize() != client)
        setFixedSize(client);

    // Where it is (the designed place, at first) when it fits there; else as near as fits.
    if (!room.isEmpty()) {
        const QPoint at = tessal::ui::PlaceInside(QRect(pos(), client + frameSize), room);
        if (at != pos()) move(at);
    }
}

int TfrmTessal::topControlsWidth() const {
    // The two designed check boxes may be drawn wider than designed; the window is at least
    // wide enough for them where they can stand furthest left: clear of the list beside
    // "Non-stop processing", of the buttons beside "Write solutions to textfile".
    return std::max(cmbPuzzels->geometry().right() + 1 + chbNonStop->sizeHint().width(),
                    cmdClipImage->geometry().right() + 1 + chbSaveIt->sizeHint().width()) +
           1;
}

QSize TfrmTessal::clientSizeFor(const tessal::ui::BoardViewLayout& l, QSize frameSize) const {
    // The layout gives the outer size; the frame the window system adds comes off it.
    QSize client = l.outer - frameSize;
    client.setWidth(std::max(client.width(), topControlsWidth()));
    // Below the pictures: a row of options and the status line. Where the frame leaves too
    // little room for them, the window grows just enough to show them.
    const int picturesBottom = l.copyPos.y() + l.picture.height();
    const int bottom = picturesBottom + StatusGap + optionsRowHeight() + statusHeight();
    client.setHeight(std::max(client.height(), bottom));
    return client;
}

int TfrmTessal::optionsRowHeight() const {
    return std::max(17, chbFast->sizeHint().height()) + 2;
}

int TfrmTessal::statusHeight() const {
    return lblStatus->fontMetrics().lineSpacing() * StatusLines + 2;
}

void TfrmTessal::placeControls(QSize client) {
    // The designed check boxes keep their place where the window is wide enough, and move
    // left just as far as keeps them whole where it is not.
    auto keepWhole = [&](QCheckBox* box, const QWidget* leftNeighbour) {
        const int leftmost = leftNeighbour->geometry().right() + 1;
        const int left = std::min(CheckBoxesLeft, client.width() - 1 - box->sizeHint().width());
        box->move(std::max(leftmost, left), box->y());
    };
    keepWhole(chbNonStop, cmbPuzzels);
    keepWhole(chbSaveIt, cmdClipImage);
    lblAuthor->move(std::min(layout_.authorLeft, client.width() - lblAuthor->width()),
                    lblAuthor->y());

    const int picturesBottom = layout_.copyPos.y() + layout_.picture.height();
    const int rowTop = picturesBottom + StatusGap;
    int x = tessal::ui::ImgVeldLeft;
    auto inRow = [&](QCheckBox* box) {
        box->setGeometry(x, rowTop, box->sizeHint().width(), optionsRowHeight() - 2);
        x += box->width() + 12;
    };
    inRow(chbFast);
    inRow(chbDistinct);
    // Step mode stands at its designed place where the window reaches that far, and in the
    // row of options where it does not.
    const int stepWidth = std::max(105, cbxStepMode->sizeHint().width());
    if (StepModePos.x() + stepWidth + 4 <= client.width())
        cbxStepMode->setGeometry(QRect(StepModePos, QSize(stepWidth, 25)));
    else
        inRow(cbxStepMode);

    lblStatus->setGeometry(tessal::ui::ImgVeldLeft, rowTop + optionsRowHeight(),
                           std::max(0, client.width() - tessal::ui::ImgVeldLeft - 8),
                           statusHeight());
    fitStatus();
}

void TfrmTessal::fitStatus() {
    lblStatus->setText(tessal::ui::FitStatusParts(statusParts_, lblStatus->fontMetrics(),
                                                  lblStatus->width(), StatusLines));
}

void TfrmTessal::clearPicture(BoardPicture* picture) {
    QImage& bitmap = picture->bitmap(layout_.picture);
    QPainter painter(&bitmap);
    const QRect area(QPoint(0, 0), layout_.picture);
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
    std::string transcript = tessal::render::DrawBoard(
        painter, veld_, fewest ? fewest_->elapsedSeconds() : solver_.elapsedSeconds(),
        fewest ? fewest_->moveCount() : solver_.moveCount());
    picture->setShownBoard(veld_);
    picture->update();
    return transcript;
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
    } catch (const std::exception& error) {
        // Anything else that ends a run (memory running out, say) is shown, and the window
        // is left ready for another run.
        setRunning(false);
        tessal::ui::ShowFailure(error.what());
    }
    running_ = false;
    if (closePending_) close();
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
    lblOplNr->repaint();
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
    // Shown at once, as the solution label is, so that the two always agree.
    lblStatus->repaint();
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
