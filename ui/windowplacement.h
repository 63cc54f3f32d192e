#pragma once

#include <functional>

#include <QRect>

class QWidget;

namespace tessal::ui {

// Where a window whose outer rectangle (frame included) is `frame` goes on a screen whose
// free area is `room`: where it is when it lies inside; otherwise moved as little as makes
// it lie inside. A window larger than the room keeps its top and left edges on the room's,
// so that its caption and controls stay in reach.
QPoint PlaceInside(const QRect& frame, const QRect& room);

// The largest value from `largest` down to `smallest` for which `fits` holds; `smallest`
// when none does.
int LargestFitting(int largest, int smallest, const std::function<bool(int)>& fits);

// The free area of the screen the window is on, or of the primary screen before it has one.
QRect AvailableArea(const QWidget& window);

} // namespace tessal::ui
