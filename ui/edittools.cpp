// The board editor's tools beside its clicks: undo and redo, strokes drawn with a drag,
// clear, fill and invert, the count's hint, and the layout of it all for the screen.
#include <QAction>
#include <QFont>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "ui/editveld.h"
#include "ui/windowplacement.h"

namespace {

constexpr int ButtonWidth = 81;
constexpr int ButtonHeight = 33;
constexpr int ButtonPitch = 48; // the designed OK and Cancel, one below the other
constexpr int ColumnGap = 13;   // between the grid and the buttons, and after them

// The drawing's rectangle: the bounding box of its squares; empty when none is drawn.
QRect DrawingRectangle(const tessal::ui::EditDrawing& cells) {
    // A default QRect is null, with left 0 and right -1. Uniting it with the first square gives
    // that square alone, and a box that stays null makes a loop from left to right run zero times.
    QRect box;
    for (int col = 0; col < tessal::MaxVeldWidth; ++col)
        for (int row = 0; row < tessal::MaxVeldHeight; ++row)
            if (cells[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)])
                box |= QRect(col, row, 1, 1);
    return box;
}

} // namespace

// The constructor calls this once the grid and the Save button exist, as the tooltip, the tab
// order and the stroke connection use them, and before arrangeForScreen, which places the buttons
// made here.
void TfrmEdit::createTools() {
    auto button = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        // Push buttons in a QDialog are auto-default, so one with the focus would take Enter away
        // from OK.
        b->setAutoDefault(false);
        return b;
    };
    cmdUndo = button("cmdUndo", QStringLiteral("Undo"), QStringLiteral("Undo (Ctrl+Z)"));
    cmdRedo = button("cmdRedo", QStringLiteral("Redo"), QStringLiteral("Redo (Ctrl+Shift+Z)"));
    cmdClear = button("cmdClear", QStringLiteral("Clear"), QStringLiteral("No square drawn"));
    cmdFill = button("cmdFill", QStringLiteral("Fill"),
                     QStringLiteral("Every cell of the board's rectangle a square"));
    cmdInvert = button("cmdInvert", QStringLiteral("Invert"),
                       QStringLiteral("Squares and walls change places in the board's rectangle"));
    DrgEditVeld->setToolTip(
        QStringLiteral("Click or Space: flip a cell; arrows: move and flip; Ctrl+arrows: move "
                       "only.\nShift+drag: draw a line; Ctrl+drag: draw a rectangle (starting on "
                       "a square erases)."));

    lblCountHint = new QLabel(this);
    lblCountHint->setObjectName(QStringLiteral("lblCountHint"));
    lblCountHint->setWordWrap(true);
    lblCountHint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Ctrl+Z and Ctrl+Shift+Z anywhere in the dialog, and the platform's own undo keys.
    // A key given twice would make the shortcut ambiguous, and it would do nothing.
    auto keys = [](QKeySequence own, QKeySequence::StandardKey standard) {
        QList<QKeySequence> list = {own};
        for (const QKeySequence& key : QKeySequence::keyBindings(standard))
            if (!list.contains(key)) list << key;
        return list;
    };
    auto* undoKey = new QAction(this);
    undoKey->setShortcuts(keys(QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence::Undo));
    auto* redoKey = new QAction(this);
    redoKey->setShortcuts(keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence::Redo));
    // A parent alone does not make a shortcut work: the action must be added to a widget, whose
    // window then listens for it.
    addAction(undoKey);
    addAction(redoKey);

    // Continues the chain the constructor began, which ends at Save.
    setTabOrder(cmdSave, cmdUndo);
    setTabOrder(cmdUndo, cmdRedo);
    setTabOrder(cmdRedo, cmdClear);
    setTabOrder(cmdClear, cmdFill);
    setTabOrder(cmdFill, cmdInvert);

    connect(undoKey, &QAction::triggered, this, &TfrmEdit::undo);
    connect(redoKey, &QAction::triggered, this, &TfrmEdit::redo);
    connect(cmdUndo, &QPushButton::clicked, this, &TfrmEdit::undo);
    connect(cmdRedo, &QPushButton::clicked, this, &TfrmEdit::redo);
    connect(cmdClear, &QPushButton::clicked, this, &TfrmEdit::clearDrawing);
    connect(cmdFill, &QPushButton::clicked, this, &TfrmEdit::fillRectangle);
    connect(cmdInvert, &QPushButton::clicked, this, &TfrmEdit::invertDrawing);
    connect(DrgEditVeld, &TEditDrawGrid::stroked, this, &TfrmEdit::drawStroke);
}

// With PieceSetArea at 210, a count of 203 gives "7 short of 210" and 212 gives "2 over 210". The
// 210 in the texts is written out, so it must change together with the constant.
QString TfrmEdit::CountHint(int count) {
    if (count < PieceSetArea) return QStringLiteral("%1 short of 210").arg(PieceSetArea - count);
    if (count > PieceSetArea) return QStringLiteral("%1 over 210").arg(count - PieceSetArea);
    return QStringLiteral("210 squares");
}

// Puts a whole drawing in place without recording it, which is why undo and redo can use it. The
// squares are counted afresh, since any number of cells may differ from the drawing before.
void TfrmEdit::setDrawing(const tessal::ui::EditDrawing& drawing) {
    EditCells = drawing;
    EditCount = 0;
    for (const auto& column : EditCells)
        EditCount += static_cast<std::int32_t>(std::count(column.begin(), column.end(), true));
    DrgEditVeld->update();
    UpdateCounter();
    updateToolStates();
}

// Runs one edit as one undo step. The change writes straight into EditCells, and the copy taken
// first is what undo returns to. The history is updated before setDrawing, because that call sets
// the Undo and Redo buttons from it. A change may leave the count alone, as setDrawing works it
// out again.
void TfrmEdit::changeDrawing(const std::function<void()>& change) {
    const tessal::ui::EditDrawing before = EditCells;
    change();
    history_.record(before, EditCells);
    setDrawing(EditCells);
}

void TfrmEdit::updateToolStates() {
    cmdUndo->setEnabled(history_.canUndo());
    cmdRedo->setEnabled(history_.canRedo());
}

void TfrmEdit::undo() {
    // The shortcut gets here even while the button is disabled. With nothing to undo, the history
    // returns the drawing it was given, so setting it changes nothing.
    setDrawing(history_.undo(EditCells));
}

void TfrmEdit::redo() {
    setDrawing(history_.redo(EditCells));
}

void TfrmEdit::clearDrawing() {
    changeDrawing([this] {
        for (auto& column : EditCells)
            column.fill(false);
    });
}

void TfrmEdit::fillRectangle() {
    // Squares at column 3, row 4 and column 6, row 5 give columns 3 to 6 and rows 4 to 5, so eight
    // cells end up on. With no square drawn the loops do not run and nothing is recorded.
    const QRect box = DrawingRectangle(EditCells);
    changeDrawing([&] {
        for (int col = box.left(); col <= box.right(); ++col)
            for (int row = box.top(); row <= box.bottom(); ++row)
                EditCells[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)] = true;
    });
}

void TfrmEdit::invertDrawing() {
    QRect box = DrawingRectangle(EditCells);
    // Without a square there is no rectangle, so the whole grid is taken and comes out full.
    // Otherwise the box follows the drawing of the moment: squares at columns 0 and 2 of one row
    // leave only column 1 on, and the next invert works on that cell alone.
    if (box.isEmpty()) box = QRect(0, 0, EditColCount, EditRowCount);
    changeDrawing([&] {
        for (int col = box.left(); col <= box.right(); ++col)
            for (int row = box.top(); row <= box.bottom(); ++row) {
                bool& on = EditCells[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
                on = !on;
            }
    });
}

void TfrmEdit::drawStroke(TEditDrawGrid::Stroke shape, QPoint from, QPoint to) {
    // Read before the change, since the stroke overwrites its first cell too. That cell decides
    // for the whole stroke: starting on a wall draws, starting on a square erases, and no cell is
    // flipped on its own. The grid keeps both ends inside its columns and rows, so the cells
    // between them are valid indexes.
    const bool draw = !editCell(from.x(), from.y());
    changeDrawing([&] {
        for (const QPoint& cell : TEditDrawGrid::StrokeCells(shape, from, to))
            EditCells[static_cast<std::size_t>(cell.x())][static_cast<std::size_t>(cell.y())] =
                draw;
    });
}

// Runs in the constructor and again at each real showing. The room is the available area less the
// window frame; when no area is known, the designed size is taken as the room, which leads to the
// designed layout.
void TfrmEdit::arrangeForScreen() {
    const QRect room = tessal::ui::AvailableArea(*this);
    const QSize frame = frameSize();
    const int roomHeight =
        room.isEmpty() ? DesignedClient.height() : room.height() - frame.height();
    const int roomWidth = room.isEmpty() ? DesignedClient.width() : room.width() - frame.width();
    const auto gridSize = [this](int cell) {
        const int pitch = cell + TEditDrawGrid::GridLineWidth;
        const int frameWidth = 2 * DrgEditVeld->frameWidth();
        return QSize(EditColCount * pitch + frameWidth, EditRowCount * pitch + frameWidth);
    };

    // The order decides the places: top to bottom in the single column, or the first four in one
    // column and the other five in the next.
    QList<QWidget*> buttons = {cmdOK,   cmdCancel, cmdOpen, cmdSave,  cmdUndo,
                               cmdRedo, cmdClear,  cmdFill, cmdInvert};
    if (roomHeight >= DesignedClient.height() && roomWidth >= DesignedClient.width()) {
        // As designed: the grid at the full size, one column of buttons at 654, the count
        // at 687, 440 and its hint below it.
        DrgEditVeld->setCellSize(TEditDrawGrid::CellSize);
        DrgEditVeld->setGeometry(0, 0, 641, DesignedClient.height());
        // The ninth button ends at 8 + 48 * 8 + 33 = 425, just above the count at 440.
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setGeometry(654, 8 + ButtonPitch * i, ButtonWidth, ButtonHeight);
        lblCount->move(687, 440);
        lblCountHint->setGeometry(654 - 6, 474, ButtonWidth + 12, 36);
        resize(DesignedClient);
        return;
    }

    // Too small a screen: two columns of buttons, the first with the count below it, and
    // the largest cells with which the grid and the columns fit.
    constexpr int Pitch = ButtonHeight + 7;
    // Two buttons of 81, the 8 between them and a gap of 13 on either side make 196 pixels.
    const int columnsWidth = 2 * ButtonWidth + 8 + 2 * ColumnGap;
    const int cell = tessal::ui::LargestFitting(TEditDrawGrid::CellSize, 4, [&](int c) {
        const QSize grid = gridSize(c);
        return grid.height() <= roomHeight && grid.width() + columnsWidth <= roomWidth;
    });
    const QSize grid = gridSize(cell);
    DrgEditVeld->setCellSize(cell);
    DrgEditVeld->setGeometry(0, 0, grid.width(), grid.height());
    const int first = grid.width() + ColumnGap;
    const int second = first + ButtonWidth + 8;
    for (int i = 0; i < 4; ++i)
        buttons[i]->setGeometry(first, 8 + Pitch * i, ButtonWidth, ButtonHeight);
    for (int i = 4; i < buttons.size(); ++i)
        buttons[i]->setGeometry(second, 8 + Pitch * (i - 4), ButtonWidth, ButtonHeight);
    // Pitch is 40, so the fourth button ends at 161 and the count starts at 172.
    const int countTop = 8 + Pitch * 4 + 4;
    // Keeps the designed offsets: 33 right of the buttons' edge, with the hint 34 below the count.
    lblCount->move(first + 33, countTop);
    lblCountHint->setGeometry(first - 6, countTop + 34, ButtonWidth + 12, 36);
    // The hint's bottom edge is at 241, so the dialog is at least 249 high however small the cells
    // become. Where that exceeds the grid's height, resizeEvent stretches the grid widget to
    // match.
    const int bottom = std::max(
        {grid.height(), lblCountHint->geometry().bottom() + 8, 8 + Pitch * 5 + ButtonHeight + 8});
    resize(second + ButtonWidth + ColumnGap, bottom);
}
