#pragma once

#include <QString>
#include <QStringList>

class QFontMetrics;

namespace tessal::ui {

// The status line's parts ("Moves: … (… M/s)", "Solutions: …", "Time: …", "…% done") laid
// out for a label `width` pixels wide and `lines` lines high: as many whole parts on a line
// as fit, the rest on the next, and a part that fits on no line shortened with an ellipsis.
// Nothing is ever cut off by the label's edge.
QString FitStatusParts(const QStringList& parts, const QFontMetrics& metrics, int width, int lines);

// The separator between the parts on one line.
inline const QString StatusSeparator = QStringLiteral("   ");

} // namespace tessal::ui
