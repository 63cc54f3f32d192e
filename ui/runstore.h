#pragma once

#include <string>

#include <QString>

#include "solver/checkpoint/checkpoint.h"

namespace tessal::ui {

// Where the long-run window keeps its run between sessions: the program's data folder
// (QStandardPaths::AppDataLocation), made when first needed.
QString RunDataFolder();
// The checkpoint the window saves its run to, every minute and at a pause, stop or quit.
std::string SavedRunPath();
// The log offered for a run that keeps its coverings.
QString DefaultLogPath();
// The folder offered for a run's picture files.
QString DefaultPictureFolder();

// "6 by 5 board, fast order, 1,234 coverings, 56,789 moves, 0:01:02 searched": a saved
// run in a line, for the question whether to continue it.
QString DescribeRun(const Checkpoint& run);
// The order's name as the window's order list gives it.
QString OrderName(Order order, bool distinct);
// 12345678 as "12,345,678".
QString Grouped(std::int64_t value);

} // namespace tessal::ui
