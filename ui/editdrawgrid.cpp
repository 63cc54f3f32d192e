#include "ui/editdrawgrid.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------------------------------
// TEditDrawGrid

namespace {

const QColor GridLineColour(192, 192, 192); // silver lines between the cells

} // namespace

TEditDrawGrid::TEditDrawGrid(int colCount, int rowCount, QWidget* parent)
    : QFrame(parent), colCount_(colCount), rowCount_(rowCount) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(GridLineWidth);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TEditDrawGrid::sizeHint() const {
    const int frame = 2 * frameWidth();
    return {colCount_ * cellPitch() + frame, rowCount_ * cellPitch() + frame};
}

void TEditDrawGrid::setCellSize(int pixels) {
    cellSize_ = std::clamp(pixels, 4, CellSize);
    updateGeometry();
    update();
}

std::vector<QPoint> TEditDrawGrid::StrokeCells(Stroke shape, QPoint from, QPoint to) {
    std::vector<QPoint> cells;
    if (shape == Stroke::Rectangle) {
        for (int row = std::min(from.y(), to.y()); row <= std::max(from.y(), to.y()); ++row)
            for (int col = std::min(from.x(), to.x()); col <= std::max(from.x(), to.x()); ++col)
                cells.emplace_back(col, row);
        return cells;
    }
    // Bresenham's line: every cell the straight line passes nearest, one per step along
    // its longer side, so that it has no gaps and no thick corners.
    const int dx = std::abs(to.x() - from.x());
    const int dy = -std::abs(to.y() - from.y());
    const int sx = from.x() < to.x() ? 1 : -1;
    const int sy = from.y() < to.y() ? 1 : -1;
    int error = dx + dy;
    QPoint at = from;
    for (;;) {
        cells.push_back(at);
        if (at == to) break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            at.rx() += sx;
        }
        if (twice <= dx) {
            error += dx;
            at.ry() += sy;
        }
    }
    return cells;
}

void TEditDrawGrid::setCurrent(int col, int row) {
    col = std::clamp(col, 0, colCount_ - 1);
    row = std::clamp(row, 0, rowCount_ - 1);
    if (col == col_ && row == row_) return;
    invalidateCell(col_, row_);
    col_ = col;
    row_ = row;
    invalidateCell(col_, row_);
}

QRect TEditDrawGrid::cellRect(int col, int row) const {
    const QPoint origin = contentsRect().topLeft();
    return {origin.x() + col * cellPitch(), origin.y() + row * cellPitch(), cellSize_, cellSize_};
}

void TEditDrawGrid::invalidateCell(int col, int row) {
    // The focus mark lies on the grid lines around the cell.
    update(
        cellRect(col, row).adjusted(-GridLineWidth, -GridLineWidth, GridLineWidth, GridLineWidth));
}

bool TEditDrawGrid::cellAtPoint(const QPoint& point, int& col, int& row) const {
    // A grid line belongs to the cell on its left or above it, as in any draw grid.
    const QPoint p = point - contentsRect().topLeft();
    if (p.x() < 0 || p.y() < 0) return false;
    col = p.x() / cellPitch();
    row = p.y() / cellPitch();
    return col < colCount_ && row < rowCount_;
}

void TEditDrawGrid::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setClipRect(area.intersected(event->rect()));
    painter.fillRect(area, palette().color(QPalette::Base));
    painter.fillRect(QRect(area.topLeft(), QSize(colCount_ * cellPitch(), rowCount_ * cellPitch())),
                     GridLineColour);

    for (int row = 0; row < rowCount_; ++row) {
        for (int col = 0; col < colCount_; ++col) {
            const QRect rect = cellRect(col, row);
            if (!rect.intersects(event->rect())) continue;
            if (onDrawCell) {
                painter.save();
                painter.setClipRect(rect.intersected(event->rect()));
                onDrawCell(painter, col, row, rect);
                painter.restore();
            } else {
                painter.fillRect(rect, palette().color(QPalette::Base));
            }
        }
    }

    if (stroking_) {
        // The stroke as it stands, over the cells it will draw or erase.
        QColor shade = palette().color(QPalette::Highlight);
        shade.setAlpha(110);
        for (const QPoint& cell : StrokeCells(strokeShape_, strokeFrom_, strokeTo_))
            painter.fillRect(cellRect(cell.x(), cell.y()), shade);
    }

    if (hasFocus()) {
        // The current cell is marked on the grid lines around it, so that its own fill
        // always shows the cell's state alone. Along the outer edge the mark covers the
        // frame, which is why the clip is widened to the whole widget here.
        painter.setClipRect(event->rect());
        const QRect outer =
            cellRect(col_, row_)
                .adjusted(-GridLineWidth, -GridLineWidth, GridLineWidth, GridLineWidth);
        const QColor mark = palette().color(QPalette::Highlight);
        painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), GridLineWidth), mark);
        painter.fillRect(
            QRect(outer.left(), outer.bottom() - GridLineWidth + 1, outer.width(), GridLineWidth),
            mark);
        painter.fillRect(QRect(outer.left(), outer.top(), GridLineWidth, outer.height()), mark);
        painter.fillRect(
            QRect(outer.right() - GridLineWidth + 1, outer.top(), GridLineWidth, outer.height()),
            mark);
    }
}

void TEditDrawGrid::mousePressEvent(QMouseEvent* event) {
    int col = 0;
    int row = 0;
    if (event->button() == Qt::LeftButton && cellAtPoint(event->position().toPoint(), col, row)) {
        // The press picks the cell; the release clicks it, wherever the pointer went in
        // between, so a drag never flips more than the cell where it began.
        setCurrent(col, row);
        const auto modifiers = event->modifiers();
        if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
            // With a modifier the drag draws a stroke instead, from here to the release.
            stroking_ = true;
            strokeShape_ = modifiers & Qt::ControlModifier ? Stroke::Rectangle : Stroke::Line;
            strokeFrom_ = strokeTo_ = QPoint(col, row);
            update();
            event->accept();
            return;
        }
        pressed_ = true;
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TEditDrawGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!stroking_) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint() - contentsRect().topLeft();
    const QPoint to(std::clamp(p.x() / cellPitch(), 0, colCount_ - 1),
                    std::clamp(p.y() / cellPitch(), 0, rowCount_ - 1));
    if (to != strokeTo_) {
        strokeTo_ = to;
        update();
    }
    event->accept();
}

void TEditDrawGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && stroking_) {
        stroking_ = false;
        update();
        event->accept();
        emit stroked(strokeShape_, strokeFrom_, strokeTo_);
        return;
    }
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        event->accept();
        emit clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void TEditDrawGrid::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::AltModifier) {
        QFrame::keyPressEvent(event);
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // Flips the current cell, which a walk with Ctrl and the arrows does not.
        event->accept();
        emit clicked();
        return;
    }
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                       event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    int col = col_;
    int row = row_;
    switch (event->key()) {
    case Qt::Key_Left:
        --col;
        break;
    case Qt::Key_Right:
        ++col;
        break;
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_Home:
        col = 0;
        if (control) row = 0;
        break;
    case Qt::Key_End:
        col = colCount_ - 1;
        if (control) row = rowCount_ - 1;
        break;
    case Qt::Key_PageUp:
        row = 0;
        break; // the whole grid is always in view
    case Qt::Key_PageDown:
        row = rowCount_ - 1;
        break;
    default:
        // Enter, Escape and Tab belong to the dialog.
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    col = std::clamp(col, 0, colCount_ - 1);
    row = std::clamp(row, 0, rowCount_ - 1);
    if (col == col_ && row == row_) return; // against an edge: nothing moves, nothing flips
    setCurrent(col, row);
    // Ctrl with an arrow only moves, so that the keyboard can reach a cell without
    // flipping every cell on the way.
    if (!(control && arrow)) emit clicked();
}

void TEditDrawGrid::focusInEvent(QFocusEvent* event) {
    invalidateCell(col_, row_);
    QFrame::focusInEvent(event);
}

void TEditDrawGrid::focusOutEvent(QFocusEvent* event) {
    pressed_ = false;
    stroking_ = false;
    update();
    QFrame::focusOutEvent(event);
}
