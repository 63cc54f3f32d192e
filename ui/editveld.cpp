/*
 * Runs the board editor dialog, which works on a drawing of its own and stores the result in veld_
 * only on OK. Each real showing centres the board in the grid; clicks, strokes, tools and opened
 * files then change the drawing, and OK and Save turn it back into a board through DrawnBoard.
 * EditCells and EditCount describe the same drawing and must change together, followed by the
 * counter, the undo history and a repaint. Layout comes before placement, because the position
 * depends on the final size.
 */
#include "ui/editveld.h"

#include <QBrush>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

#include <QWindow>

#include "ui/boardfile.h"
#include "ui/settings.h"
#include "ui/windowplacement.h"

// ---------------------------------------------------------------------------------------
// TfrmEdit

TfrmEdit::TfrmEdit(tessal::Veld& veld, QWidget* parent) : QDialog(parent), veld_(veld) {
    setObjectName(QStringLiteral("frmEdit"));
    setWindowTitle(QStringLiteral("Edit puzzle"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(654, 8, 81, 33);
    // Enter works from the grid too, as the grid passes that key on to the dialog.
    cmdOK->setDefault(true);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(654, 56, 81, 33);

    DrgEditVeld = new TEditDrawGrid(EditColCount, EditRowCount, this);
    DrgEditVeld->setObjectName(QStringLiteral("DrgEditVeld"));
    DrgEditVeld->setGeometry(0, 0, 641, 736);

    // Only a starting text; the first showing replaces it through UpdateCounter.
    lblCount = new QLabel(QStringLiteral("60"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    QFont countFont = lblCount->font();
    countFont.setPixelSize(24);
    countFont.setBold(true);
    lblCount->setFont(countFont);
    lblCount->move(687, 440);
    lblCount->adjustSize();

    cmdOpen = new QPushButton(QStringLiteral("Open\u2026"), this);
    cmdOpen->setObjectName(QStringLiteral("cmdOpen"));
    cmdOpen->setGeometry(654, 104, 81, 33);

    cmdSave = new QPushButton(QStringLiteral("Save\u2026"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setGeometry(654, 152, 81, 33);

    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, DrgEditVeld);
    setTabOrder(DrgEditVeld, cmdOpen);
    setTabOrder(cmdOpen, cmdSave);
    createTools();

    // Without this callback the grid would fill its cells with the plain base colour.
    DrgEditVeld->onDrawCell = [this](QPainter& painter, int col, int row, const QRect& rect) {
        DrgEditVeldDrawCell(painter, col, row, rect);
    };
    connect(DrgEditVeld, &TEditDrawGrid::clicked, this, &TfrmEdit::DrgEditVeldClick);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmEdit::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmEdit::cmdCancelClick);
    connect(cmdOpen, &QPushButton::clicked, this, &TfrmEdit::cmdOpenClick);
    connect(cmdSave, &QPushButton::clicked, this, &TfrmEdit::cmdSaveClick);

    FormCreate();
    arrangeForScreen();
    placeOnScreen();
}

void TfrmEdit::placeOnScreen() {
    // Always the same place, whatever size the main window has taken for its board: a
    // dialog centred on that window would wander with every board. Where the screen is
    // too small for the designed place, as little nearer its top-left corner as keeps the
    // dialog on it.
    const QSize outer = size() + frameSize();
    move(tessal::ui::PlaceInside(QRect(DesignedPos, outer), tessal::ui::AvailableArea(*this)));
}

// Returns only what the frame adds to the client area. It hides QWidget::frameSize, which gives
// the whole outer size, so the two must not be mixed up.
QSize TfrmEdit::frameSize() const {
    // Known once the window system has framed the dialog; until then the designed frame.
    const QWindow* window = windowHandle();
    const QMargins m = window ? window->frameMargins() : QMargins();
    // Margins that are all zero count as not yet known.
    if (!m.isNull()) return {m.left() + m.right(), m.top() + m.bottom()};
    return DesignedOuter - DesignedClient;
}

// Cells outside the grid read as off, so a caller need not test the range first.
bool TfrmEdit::editCell(int col, int row) const {
    if (col < 0 || col >= EditColCount || row < 0 || row >= EditRowCount) return false;
    return EditCells[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
}

void TfrmEdit::FormCreate() {
    for (auto& column : EditCells)
        column.fill(false);
}

void TfrmEdit::showEvent(QShowEvent* event) {
    // Restoring a minimised dialog also sends a show event; only a real showing starts
    // the drawing again from the board.
    if (!event->spontaneous()) {
        // Repeated here because the real frame margins may be known by now, and the screen may
        // have changed since the last showing.
        arrangeForScreen();
        placeOnScreen();
        FormShow();
    }
    QDialog::showEvent(event);
}

void TfrmEdit::resizeEvent(QResizeEvent* event) {
    // The grid keeps to the left edge and takes the full height of the dialog.
    DrgEditVeld->setGeometry(0, 0, DrgEditVeld->width(), event->size().height());
    QDialog::resizeEvent(event);
}

void TfrmEdit::FormShow() {
    ShowBoard(veld_);
    // Every showing starts again from the board, and so does what undo can take back.
    history_.clear();
    // ShowBoard leaves the Undo and Redo buttons alone, so they are set here, after the history is
    // emptied.
    updateToolStates();
}

// Replaces the drawing without recording it. FormShow wants just that, while cmdOpenClick wraps
// the call in changeDrawing so that opening a file can be undone.
void TfrmEdit::ShowBoard(const tessal::Veld& board) {
    for (auto& column : EditCells)
        column.fill(false);
    EditCount = 0;

    // Centres the board. The division drops the remainder: with 5 spare rows, 2 go above the board
    // and 3 below.
    const int rowOffset = (EditRowCount - board.VeldHeight) / 2;
    const int colOffset = (EditColCount - board.VeldWidth) / 2;
    for (int row = 0; row < board.VeldHeight; ++row) {
        for (int col = 0; col < board.VeldWidth; ++col) {
            // The board is addressed by row and column, the drawing by column and row. Every value
            // other than Wall counts as a square.
            if (board.cellAt(row, col) == tessal::Wall) continue;
            const int gridCol = colOffset + col;
            const int gridRow = rowOffset + row;
            // A board never exceeds the grid; the test only keeps a malformed size from
            // writing outside the drawing.
            if (gridCol < 0 || gridCol >= EditColCount || gridRow < 0 || gridRow >= EditRowCount)
                continue;
            EditCells[static_cast<std::size_t>(gridCol)][static_cast<std::size_t>(gridRow)] = true;
            ++EditCount;
        }
    }
    UpdateCounter();
    DrgEditVeld->update();
}

void TfrmEdit::UpdateCounter() {
    lblCount->setText(QString::number(EditCount));
    // No layout manages this label, so it must grow by itself when the number gains a digit, as
    // from 99 to 100.
    lblCount->adjustSize();
    lblCountHint->setText(CountHint(EditCount));
}

// The grid moves its current cell before it emits clicked, so col() and row() name the cell that
// was meant. This flip does its own bookkeeping instead of using changeDrawing: one cell is
// repainted and the count moves by one, with no recount.
void TfrmEdit::DrgEditVeldClick() {
    const auto col = static_cast<std::size_t>(DrgEditVeld->col());
    const auto row = static_cast<std::size_t>(DrgEditVeld->row());
    const tessal::ui::EditDrawing before = EditCells;
    // A reference, so after the flip it holds the new state, from which the count's step is taken
    // below.
    bool& on = EditCells[col][row];
    on = !on;
    history_.record(before, EditCells);
    updateToolStates();
    DrgEditVeld->invalidateCell(DrgEditVeld->col(), DrgEditVeld->row());
    EditCount += on ? 1 : -1;
    UpdateCounter();
}

void TfrmEdit::DrgEditVeldDrawCell(QPainter& painter, int col, int row, const QRect& rect) {
    // The hatch pattern paints only its lines, so the white must lie beneath it.
    painter.fillRect(rect, Qt::white);
    if (!editCell(col, row)) {
        // Anchor the pattern to the grid, so the hatching runs on unbroken from cell to cell.
        painter.setBrushOrigin(DrgEditVeld->contentsRect().topLeft());
        painter.fillRect(rect, QBrush(Qt::black, Qt::DiagCrossPattern));
    }
}

void TfrmEdit::cmdOKClick() {
    if (EditCount != PieceSetArea) {
        const auto answer =
            QMessageBox::question(this, QStringLiteral("Confirm"),
                                  QStringLiteral("Surface should be 210 squares!. Are you sure?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        // Any answer but Yes leaves the dialog open with the drawing as it was.
        if (answer != QMessageBox::Yes) return;
    }

    veld_ = DrawnBoard();
    accept();
}

// Cuts the drawing down to the smallest rectangle that holds its squares and moves that to the
// board's corner, so the place in the grid is not kept. Squares at column 10, row 5 and column 12,
// row 6 give a board 3 wide and 2 high, with squares at row 0, column 0 and row 1, column 2.
tessal::Veld TfrmEdit::DrawnBoard() const {
    auto on = [this](int col, int row) {
        return EditCells[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
    };
    auto rowHasOn = [&](int row) {
        for (int col = 0; col < EditColCount; ++col)
            if (on(col, row)) return true;
        return false;
    };

    tessal::Veld board; // every cell -1
    int firstRow = 0;
    while (firstRow < EditRowCount && !rowHasOn(firstRow))
        ++firstRow;
    if (firstRow == EditRowCount) {
        // Nothing drawn: a board without a single square, and without a rectangle.
        board.VeldWidth = 0;
        board.VeldHeight = 0;
        board.ResetVeld();
        return board;
    }
    // This search needs no bound, as firstRow has already shown that some row holds a square.
    int lastRow = EditRowCount - 1;
    while (!rowHasOn(lastRow))
        --lastRow;

    // Looks only at the rows found above, so it must come after both. One of them holds a square,
    // which is why the two column searches end without a bound.
    auto colHasOn = [&](int col) {
        for (int row = firstRow; row <= lastRow; ++row)
            if (on(col, row)) return true;
        return false;
    };
    int firstCol = 0;
    while (!colHasOn(firstCol))
        ++firstCol;
    int lastCol = EditColCount - 1;
    while (!colHasOn(lastCol))
        --lastCol;

    board.VeldHeight = lastRow - firstRow + 1;
    board.VeldWidth = lastCol - firstCol + 1;
    board.ResetVeld();
    for (int row = firstRow; row <= lastRow; ++row)
        for (int col = firstCol; col <= lastCol; ++col)
            if (on(col, row))
                board.setCell(tessal::CellIndex(row - firstRow, col - firstCol), tessal::Empty);
    return board;
}

namespace {

// The same file dialog on every platform, starting in the folder used last.
void PrepareFileDialog(QFileDialog& dialog, const char* name) {
    dialog.setObjectName(QLatin1String(name));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({QStringLiteral("Boards (*.txt)"), QStringLiteral("All files (*)")});
    // With no folder remembered, the dialog keeps its own starting directory.
    if (const QString folder = tessal::ui::LastFolder(); !folder.isEmpty())
        dialog.setDirectory(folder);
}

} // namespace

void TfrmEdit::cmdOpenClick() {
    QFileDialog dialog(this, QStringLiteral("Open board"));
    PrepareFileDialog(dialog, "dlgOpenBoard");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    // Done before reading, so that a file that fails to load still sets the folder for next time.
    tessal::ui::RememberFolderOf(path);
    // Read into a separate board, so an error leaves the drawing and its history untouched.
    tessal::Veld board;
    if (auto error = tessal::ui::ReadBoardFile(path, board)) {
        QMessageBox::warning(this, QStringLiteral("Open board"), *error);
        return;
    }
    changeDrawing([&] { ShowBoard(board); });
}

void TfrmEdit::cmdSaveClick() {
    const tessal::Veld board = DrawnBoard();
    // OK lets an empty drawing through after its question, but saving stops here. A count other
    // than 210 is saved without asking.
    if (EditCount == 0) {
        QMessageBox::warning(this, QStringLiteral("Save board"),
                             QStringLiteral("There is nothing to save: no square is drawn."));
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Save board"));
    PrepareFileDialog(dialog, "dlgSaveBoard");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets this one, so "board" becomes "board.txt" and matches
    // the first filter.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    tessal::ui::RememberFolderOf(path);
    if (auto reason = tessal::ui::WriteBoardFile(path, board))
        QMessageBox::critical(this, QStringLiteral("Save board"),
                              QStringLiteral("Cannot save the board %1:\n%2").arg(path, *reason));
}

void TfrmEdit::cmdCancelClick() {
    // veld_ has not been written, so the next showing starts from the unchanged board.
    reject();
}
