/*
 * Draws the four button icons as shapes on transparent pixmaps. Each icon function hands a lambda
 * to Paint, which prepares pixmap and painter, runs the lambda and wraps the result in a QIcon;
 * the edit and clipboard icons share Sheet. Coordinates are pixels of the 16 x 16 canvas, and
 * later shapes cover earlier ones. Nothing is cached, so a call paints its icon anew.
 */
#include "ui/buttonicons.h"

#include <functional>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tessal::ui {

namespace {

constexpr int IconSize = 16;

QIcon Paint(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(IconSize, IconSize);
    // A new QPixmap holds undefined pixels, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    draw(painter);
    // The painter must let go of the pixmap before the icon copies it.
    painter.end();
    return QIcon(pixmap);
}

void Sheet(QPainter& p, const QRect& r) {
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QColor(150, 150, 150));
    // For the edit icon, top 2 and height 13 give a bottom of 14, so lines fall at y = 5, 7, 9 and
    // 11.
    for (int y = r.top() + 3; y < r.bottom() - 1; y += 2)
        p.drawLine(r.left() + 2, y, r.right() - 2, y);
}

} // namespace

QIcon EditIcon() {
    return Paint([](QPainter& p) {
        Sheet(p, QRect(1, 2, 10, 13));
        // Switched on after the sheet, whose straight one-pixel lines stay crisp without it; the
        // slanted pencil needs it.
        p.setRenderHint(QPainter::Antialiasing);
        // The pencil lies from the upper right down to its point on the sheet.
        QPainterPath body;
        body.moveTo(14.5, 1.5);
        body.lineTo(15.8, 2.8);
        body.lineTo(8.3, 10.3);
        body.lineTo(7.0, 9.0);
        body.closeSubpath();
        p.setPen(QPen(QColor(120, 80, 0), 0.8));
        p.setBrush(QColor(240, 190, 40));
        p.drawPath(body);
        QPainterPath tip;
        // Shares the body's lower edge, so that the two join without a gap.
        tip.moveTo(7.0, 9.0);
        tip.lineTo(8.3, 10.3);
        tip.lineTo(6.0, 11.5);
        tip.closeSubpath();
        p.setBrush(QColor(60, 60, 60));
        p.drawPath(tip);
    });
}

QIcon StartIcon() {
    return Paint([](QPainter& p) {
        // Monitor with a blue screen, on a small stand, and a keyboard in front.
        p.setPen(QColor(48, 48, 48));
        p.setBrush(QColor(200, 200, 200));
        // With a one-pixel pen drawRect covers 13 x 10 pixels here; the screen below, drawn
        // without a pen, covers exactly 9 x 6.
        p.drawRect(2, 1, 12, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 64, 192));
        p.drawRect(4, 3, 9, 6);
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(7, 11, 3, 1);
        p.setPen(QColor(48, 48, 48));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(1, 12, 14, 3);
        p.setPen(QColor(90, 90, 90));
        for (int x = 3; x <= 13; x += 2)
            p.drawPoint(x, 13);
    });
}

QIcon StopIcon() {
    return Paint([](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(210, 0, 0), 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2.0, 2.0, 12.0, 12.0));
        p.drawLine(QPointF(4.2, 4.2), QPointF(11.8, 11.8));
    });
}

QIcon ClipIcon() {
    return Paint([](QPainter& p) {
        // Clipboard on the right, the sheet on the left, the arrow between them.
        p.setPen(QColor(90, 60, 20));
        p.setBrush(QColor(190, 140, 70));
        p.drawRect(8, 3, 7, 12);
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(10, 2, 3, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(9, 5, 5, 9);
        Sheet(p, QRect(0, 1, 6, 8));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(220, 0, 0), 1.6));
        p.drawLine(QPointF(3.0, 11.5), QPointF(8.5, 11.5));
        QPainterPath head;
        head.moveTo(12.5, 11.5);
        head.lineTo(8.5, 8.5);
        head.lineTo(8.5, 14.5);
        head.closeSubpath();
        // An outline would thicken the head and push its point past 12.5.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 0, 0));
        p.drawPath(head);
    });
}

} // namespace tessal::ui
