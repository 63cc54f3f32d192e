#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>

#include "model/veld.h"
#include "ui/editdrawgrid.h"
#include "ui/edithistory.h"

class QLabel;
class QPainter;
class QPushButton;

// The board editor: draws a board square by square on a fixed 29 by 32 grid, starting
// from the current board, and writes the drawing into that board only when confirmed
// with OK. Nothing but the board and its dimensions is ever changed.
class TfrmEdit : public QDialog {
    Q_OBJECT

public:
    static constexpr int EditColCount = tessal::MaxVeldWidth;  // 29
    static constexpr int EditRowCount = tessal::MaxVeldHeight; // 32
    static constexpr int PieceSetArea = 210;                   // 35 pieces of 6 squares
    // Where the dialog opens on the screen and its outer size, frame included.
    static constexpr QPoint DesignedPos{216, 123};
    static constexpr QSize DesignedOuter{762, 767};
    static constexpr QSize DesignedClient{754, 736}; // the grid fills its height

    explicit TfrmEdit(tessal::Veld& veld, QWidget* parent = nullptr);

    // The controls of the form.
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    TEditDrawGrid* DrgEditVeld;
    QLabel* lblCount;
    // Boards kept as text files, below the designed buttons and after them in tab order.
    QPushButton* cmdOpen;
    QPushButton* cmdSave;
    // Drawing tools beside the clicks: undo and redo over every change, and changes of
    // the whole drawing at once.
    QPushButton* cmdUndo;
    QPushButton* cmdRedo;
    QPushButton* cmdClear;
    QPushButton* cmdFill;
    QPushButton* cmdInvert;
    // How far the drawing is from the 210 squares the pieces cover, below the count.
    QLabel* lblCountHint;

    // The drawing as it stands; (column, row) outside the grid reads as off.
    bool editCell(int col, int row) const;
    std::int32_t editCount() const { return EditCount; }

    void FormCreate();
    void FormShow();
    void UpdateCounter();
    void DrgEditVeldClick();
    void DrgEditVeldDrawCell(QPainter& painter, int col, int row, const QRect& rect);
    void cmdOKClick();
    void cmdCancelClick();
    // Replaces the drawing with a board read from a file; a file that is not a board is
    // refused with the line that is wrong, and the drawing stays as it was.
    void cmdOpenClick();
    // Writes the drawing, trimmed to its squares as OK would make it, to a file.
    void cmdSaveClick();

    // The board the drawing becomes when confirmed: its bounding box moved to the top
    // left, the drawn cells empty squares; no cell drawn gives 0 by 0.
    tessal::Veld DrawnBoard() const;
    // Draws `board` centred in the grid, as a showing of the dialog draws the current one.
    void ShowBoard(const tessal::Veld& board);

    // The tools. Each is one step that undo takes back.
    void undo();
    void redo();
    void clearDrawing();
    // Every cell of the drawing's rectangle (its bounding box) becomes a square.
    void fillRectangle();
    // Squares and walls change places inside the drawing's rectangle, or the whole grid
    // when nothing is drawn.
    void invertDrawing();
    // Draws (or, where the stroke begins on a square, erases) the stroke's cells.
    void drawStroke(TEditDrawGrid::Stroke shape, QPoint from, QPoint to);
    const tessal::ui::EditHistory& history() const { return history_; }
    // "12 short of 210", "6 over 210", "210 squares".
    static QString CountHint(int count);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeOnScreen();
    QSize frameSize() const;
    void createTools();
    // Sizes the grid's cells and places the buttons for the screen: as designed where the
    // dialog fits at the full size, smaller cells and the buttons in two columns where not.
    void arrangeForScreen();
    // Applies `change` to the drawing as one step of the history.
    void changeDrawing(const std::function<void()>& change);
    void setDrawing(const tessal::ui::EditDrawing& drawing);
    void updateToolStates();

    tessal::Veld& veld_;
    // Addressed [column][row]; on means the square belongs to the drawn board.
    tessal::ui::EditDrawing EditCells{};
    tessal::ui::EditHistory history_;
    std::int32_t EditCount = 0;
};
