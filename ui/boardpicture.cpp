#include "ui/boardpicture.h"

#include <QPaintEvent>
#include <QPainter>

namespace tessal::ui {

BoardPicture::BoardPicture(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted from the bitmap; nothing behind it needs to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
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

void BoardPicture::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().window());
    if (!bitmap_.isNull()) painter.drawImage(area.topLeft(), bitmap_, area);
}

} // namespace tessal::ui
