#include "ui/settings.h"

#include <QFileInfo>
#include <QSettings>

namespace tessal::ui {

namespace {

// Named here rather than through the application's names, which the program leaves at
// their defaults (the window's title follows the chosen puzzle).
QSettings Settings() {
    return QSettings(QSettings::UserScope, QStringLiteral("tessal"), QStringLiteral("tessal"));
}

const QString FolderKey = QStringLiteral("files/lastFolder");

QString CheckKey(const QString& key) {
    return QStringLiteral("checks/") + key;
}

} // namespace

QString LastFolder() {
    return Settings().value(FolderKey).toString();
}

void RememberFolderOf(const QString& file) {
    Settings().setValue(FolderKey, QFileInfo(file).absolutePath());
}

bool RememberedCheck(const QString& key) {
    return Settings().value(CheckKey(key), false).toBool();
}

void RememberCheck(const QString& key, bool on) {
    Settings().setValue(CheckKey(key), on);
}

} // namespace tessal::ui
