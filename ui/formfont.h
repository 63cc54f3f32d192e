#pragma once

#include <QFont>

namespace tessal::ui {

// The forms were laid out for "MS Sans Serif"; where that face is missing the platform's
// default sans-serif face takes its place at the same point size.
QFont FormFont(int pointSize, bool bold = false);

} // namespace tessal::ui
