#include "ui/boardpicture.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

namespace tessal::ui {

BoardPicture::BoardPicture(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted from the bitmap; nothing behind it needs to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Reached with Tab, so that its menu opens from the keyboard too.
    setFocusPolicy(Qt::TabFocus);
}

QImage& BoardPicture::bitmap(QSize size) {
    if (bitmap_.isNull()) size = size.expandedTo(this->size());
    if (bitmap_.isNull() || bitmap_.width() < size.width() || bitmap_.height() < size.height()) {
        QImage grown(size.expandedTo(bitmap_.size()), QImage::Format_RGB32);
        grown.fill(Qt::white);
        if (!bitmap_.isNull()) {
            QPainter painter(&grown);
            painter.drawImage(0, 0, bitmap_);
        }
        bitmap_ = grown;
    }
    return bitmap_;
}

QImage BoardPicture::picture(QSize size) const {
    return bitmap_.copy(QRect(QPoint(0, 0), size));
}

void BoardPicture::setScale(int squarePixels, int fullSquare, QSize squares) {
    const bool same = squarePixels >= fullSquare;
    squarePixels_ = same ? 0 : squarePixels;
    fullSquare_ = fullSquare;
    squares_ = squares;
    update();
}

void BoardPicture::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().window());
    if (bitmap_.isNull()) return;
    if (squarePixels_ == 0)
        painter.drawImage(area.topLeft(), bitmap_, area);
    else
        paintScaled(painter);
    if (hasFocus()) {
        // Reached from the keyboard: a dashed line just inside the frame says so.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void BoardPicture::paintScaled(QPainter& painter) {
    // The squares are scaled down with their colours averaged; the one-pixel frame is drawn
    // anew, so that it stays sharp.
    const QRect inside(1, 1, squares_.width() * fullSquare_, squares_.height() * fullSquare_);
    const QSize shown(squares_.width() * squarePixels_, squares_.height() * squarePixels_);
    if (!shown.isEmpty()) {
        const QImage squares =
            bitmap_.copy(inside).scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(1, 1, squares);
    }
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, shown.width() + 1, shown.height() + 1);
}

void BoardPicture::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void BoardPicture::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void BoardPicture::contextMenuEvent(QContextMenuEvent* event) {
    if (actions().isEmpty()) return;
    // From the keyboard the menu opens over the picture's top-left corner, not wherever the
    // mouse pointer happens to be.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? mapToGlobal(QPoint(width() / 4, height() / 4))
                          : event->globalPos();
    QMenu::exec(actions(), at, nullptr, this);
}

void BoardPicture::keyPressEvent(QKeyEvent* event) {
    // Shift+F10 opens the menu as the Menu key does, on every platform.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(0, 0),
                               mapToGlobal(QPoint(0, 0)));
        contextMenuEvent(&menu);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tessal::ui
