/*
 * Builds fonts from a family chosen once, on the first call, and kept from then on; only the size
 * and the weight differ between calls.
 */
#include "ui/formfont.h"

#include <QFontDatabase>
#include <QStringList>

namespace tessal::ui {

QFont FormFont(int pointSize, bool bold) {
    static const QString family = [] {
        const QString designed = QStringLiteral("MS Sans Serif");
        if (QFontDatabase::families().contains(designed)) return designed;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    QFont font(family, pointSize);
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    return font;
}

} // namespace tessal::ui
