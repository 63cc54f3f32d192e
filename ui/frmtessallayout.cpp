#include "ui/frmtessal.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QWindow>

#include "ui/boardpicture.h"
#include "ui/statusline.h"
#include "ui/windowplacement.h"

// How the main window fits itself around the board and onto the screen.

namespace {

constexpr int StatusGap = 4;   // between the lower picture and the options below it
constexpr int StatusLines = 2; // the status line wraps onto a second line rather than be cut
constexpr QPoint StepModePos{464, 32};
constexpr int CheckBoxesLeft = 280; // "Non-stop processing" and "Write solutions to textfile"

} // namespace

QMargins TfrmTessal::windowFrameMargins() const {
    const QWindow* window = windowHandle();
    return window ? window->frameMargins() : QMargins();
}

void TfrmTessal::arrangeWindow() {
    const QMargins frame = windowFrameMargins();
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect room = tessal::ui::AvailableArea(*this);
    arrangedFrame_ = frame;
    // Until the window system has framed the window its frame is not known; a usual frame
    // is reckoned with meanwhile, so that the window is not made too large for the screen.
    const QSize fitFrame = frame.isNull() ? QSize(8, 31) : frameSize;

    // The full scale where the window fits the screen at it; fewer pixels a square where
    // it does not, as many as let it fit.
    const int squarePixels = tessal::ui::LargestFitting(
        tessal::ui::FullSquarePixels, tessal::ui::SmallestSquarePixels, [&](int pixels) {
            const auto l = tessal::ui::LayOutBoardView(veld_.VeldWidth, veld_.VeldHeight, pixels);
            const QSize outer = clientSizeFor(l, fitFrame) + fitFrame;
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
    // Not while the window is being made: the start-up board it lays out first is larger
    // than most screens, and would move it off its designed place for good.
    if (!room.isEmpty() && isVisible()) {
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
    // Both together while they can, so that they stay one above the other.
    const int leftmost =
        std::max(cmbPuzzels->geometry().right(), cmdClipImage->geometry().right()) + 1;
    const int widest = std::max(chbNonStop->sizeHint().width(), chbSaveIt->sizeHint().width());
    const int together = std::min(CheckBoxesLeft, client.width() - 1 - widest);
    auto keepWhole = [&](QCheckBox* box, const QWidget* leftNeighbour) {
        if (together >= leftmost) {
            box->move(together, box->y());
            return;
        }
        const int left = std::min(CheckBoxesLeft, client.width() - 1 - box->sizeHint().width());
        box->move(std::max(leftNeighbour->geometry().right() + 1, left), box->y());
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

    // The long-run window's button closes the row, at the window's right edge where it fits.
    const int longRunWidth = cmdLongRun->sizeHint().width();
    cmdLongRun->setGeometry(std::max(x, client.width() - 8 - longRunWidth), rowTop - 1,
                            longRunWidth, optionsRowHeight());

    lblStatus->setGeometry(tessal::ui::ImgVeldLeft, rowTop + optionsRowHeight(),
                           std::max(0, client.width() - tessal::ui::ImgVeldLeft - 8),
                           statusHeight());
    fitStatus();
}

void TfrmTessal::fitStatus() {
    lblStatus->setText(tessal::ui::FitStatusParts(statusParts_, lblStatus->fontMetrics(),
                                                  lblStatus->width(), StatusLines));
}
