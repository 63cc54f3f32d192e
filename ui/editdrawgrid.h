#pragma once

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

class QPainter;

// A grid of equal owner-drawn cells with one current cell. The owner paints every cell
// through onDrawCell and hears clicked() when a mouse click on a cell is released and
// every time the keyboard moves the current cell to another cell; it then reads the
// current cell to learn which one was meant.
class TEditDrawGrid : public QFrame {
    Q_OBJECT

public:
    static constexpr int CellSize = 20; // as designed; smaller where the screen is small
    static constexpr int GridLineWidth = 2;

    // How a drag with a modifier draws: Shift a straight line, Ctrl a filled rectangle.
    enum class Stroke { Line, Rectangle };
    // The cells a stroke from `from` to `to` covers, both ends included.
    static std::vector<QPoint> StrokeCells(Stroke shape, QPoint from, QPoint to);

    TEditDrawGrid(int colCount, int rowCount, QWidget* parent = nullptr);

    int colCount() const { return colCount_; }
    int rowCount() const { return rowCount_; }
    int col() const { return col_; }
    int row() const { return row_; }
    // Moves the current cell without a click; positions outside the grid are clamped.
    void setCurrent(int col, int row);
    int cellSize() const { return cellSize_; }
    int cellPitch() const { return cellSize_ + GridLineWidth; }
    void setCellSize(int pixels);

    // The cell's rectangle inside its grid lines, in widget coordinates.
    QRect cellRect(int col, int row) const;
    // Schedules the cell (and the focus mark around it) for repainting.
    void invalidateCell(int col, int row);

    // Paints one cell; the painter is clipped to the rectangle it is given.
    std::function<void(QPainter&, int col, int row, const QRect&)> onDrawCell;

    QSize sizeHint() const override;

signals:
    void clicked();
    // A drag with Shift or Ctrl was released: the owner draws or erases the stroke's cells.
    void stroked(Stroke shape, QPoint from, QPoint to);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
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
    int cellSize_ = CellSize;
    bool stroking_ = false; // a press with a modifier: a stroke follows the pointer
    Stroke strokeShape_ = Stroke::Line;
    QPoint strokeFrom_;
    QPoint strokeTo_;
};
