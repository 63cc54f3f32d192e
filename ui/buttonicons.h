#pragma once

#include <QIcon>

namespace tessal::ui {

// The 16 x 16 pictures of the main window's four buttons, drawn in code so the program
// ships no image files. QIcon derives the greyed disabled look from them.
QIcon EditIcon();  // a pencil writing on a sheet
QIcon StartIcon(); // a personal computer
QIcon StopIcon();  // a red circle crossed by a bar
QIcon ClipIcon();  // a sheet with a red arrow into a clipboard

} // namespace tessal::ui
