#pragma once

#include <QDialog>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>

#include "model/veld.h"

class QLabel;
class QPainter;
class QPushButton;

// A grid of equal owner-drawn cells with one current cell. The owner paints every cell
// through onDrawCell and hears clicked() when a mouse click on a cell is released and
// every time the keyboard moves the current cell to another cell; it then reads the
// current cell to learn which one was meant.
class TEditDrawGrid : public QFrame {
    Q_OBJECT

public:
    static constexpr int CellSize = 20;
    static constexpr int GridLineWidth = 2;
    static constexpr int CellPitch = CellSize + GridLineWidth;

    TEditDrawGrid(int colCount, int rowCount, QWidget* parent = nullptr);

    int colCount() const { return colCount_; }
    int rowCount() const { return rowCount_; }
    int col() const { return col_; }
    int row() const { return row_; }
    // Moves the current cell without a click; positions outside the grid are clamped.
    void setCurrent(int col, int row);

    // The cell's rectangle inside its grid lines, in widget coordinates.
    QRect cellRect(int col, int row) const;
    // Schedules the cell (and the focus mark around it) for repainting.
    void invalidateCell(int col, int row);

    // Paints one cell; the painter is clipped to the rectangle it is given.
    std::function<void(QPainter&, int col, int row, const QRect&)> onDrawCell;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool cellAtPoint(const QPoint& point, int& col, int& row) const;

    int colCount_;
    int rowCount_;
    int col_ = 0;
    int row_ = 0;
    bool pressed_ = false; // a left press began on a cell and has not been released
};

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

    explicit TfrmEdit(tessal::Veld& veld, QWidget* parent = nullptr);

    // The controls of the form.
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    TEditDrawGrid* DrgEditVeld;
    QLabel* lblCount;
    // Boards kept as text files, below the designed buttons and after them in tab order.
    QPushButton* cmdOpen;
    QPushButton* cmdSave;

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

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeOnScreen();

    tessal::Veld& veld_;
    // Addressed [column][row]; on means the square belongs to the drawn board.
    std::array<std::array<bool, EditRowCount>, EditColCount> EditCells{};
    std::int32_t EditCount = 0;
};
