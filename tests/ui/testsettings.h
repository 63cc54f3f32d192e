#pragma once

// The windows remember choices between sessions. Tests keep theirs apart from the user's
// own (Qt's test locations, under ~/.qttest) and start every window from none.

#include <QSettings>
#include <QStandardPaths>

// Before anything can read settings: QSettings fixes its folder on first use.
inline const bool TestSettingsInUse = [] {
    QStandardPaths::setTestModeEnabled(true);
    return true;
}();

// Forgets everything the program remembered.
inline void ForgetSettings() {
    QSettings(QSettings::UserScope, QStringLiteral("tessal"), QStringLiteral("tessal")).clear();
}
