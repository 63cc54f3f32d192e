/*
 * Fills rows greedily, joins them with newlines and elides on the right a row that is still too
 * wide.
 */
#include "ui/statusline.h"

#include <QFontMetrics>

#include <algorithm>

namespace tessal::ui {

QString FitStatusParts(const QStringList& parts, const QFontMetrics& metrics, int width,
                       int lines) {
    QStringList rows;
    QString row;
    for (const QString& part : parts) {
        const QString longer = row.isEmpty() ? part : row + StatusSeparator + part;
        // A row's first part is taken whatever its width, and the last allowed line takes all the
        // remaining parts, to be elided below.
        if (row.isEmpty() || metrics.horizontalAdvance(longer) <= width ||
            rows.size() + 1 >= lines) {
            row = longer;
            continue;
        }
        rows.append(row);
        row = part;
    }
    if (!row.isEmpty() || rows.isEmpty()) rows.append(row);
    for (QString& r : rows)
        if (metrics.horizontalAdvance(r) > width)
            r = metrics.elidedText(r, Qt::ElideRight, std::max(0, width));
    return rows.join(QLatin1Char('\n'));
}

} // namespace tessal::ui
