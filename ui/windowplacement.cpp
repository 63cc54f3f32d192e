#include "ui/windowplacement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tessal::ui {

QPoint PlaceInside(const QRect& frame, const QRect& room) {
    // Right and bottom first, then left and top, so that the latter win when it is too large.
    const int left =
        std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
    const int top = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
    return {left, top};
}

int LargestFitting(int largest, int smallest, const std::function<bool(int)>& fits) {
    for (int value = largest; value > smallest; --value)
        if (fits(value)) return value;
    return smallest;
}

QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace tessal::ui
