#pragma once

#include <QString>

namespace tessal::ui {

// What the desktop program remembers between sessions, in the user's settings for
// "tessal": the folder of the last file opened or saved, and the states of check boxes.

// The folder of the last file opened or saved; empty when none has been yet.
QString LastFolder();
// Remembers the folder `file` lies in.
void RememberFolderOf(const QString& file);

// A check box's remembered state, false when there is none; `key` names the box.
bool RememberedCheck(const QString& key);
void RememberCheck(const QString& key, bool on);

} // namespace tessal::ui
