#pragma once

// Boards the engine tests are run on, built without the program's own board parser.

#include <string>
#include <vector>

#include "model/veld.h"

namespace tessal::reference {

// An open rectangle.
Veld Rectangle(int width, int height);
// "." a square, anything else a wall; the width is the longest row.
Veld FromRows(const std::vector<std::string>& rows);
// Built-in puzzle `entry` as loaded, before any analysis.
Veld BuiltInPuzzle(int entry);

} // namespace tessal::reference
