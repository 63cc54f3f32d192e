#pragma once

#include <optional>

#include <QString>

#include "model/veld.h"

namespace tessal::ui {

// Reads a board drawn in text (the format tessal-cli --board reads) into `board`. A file
// that cannot be read or is not a board leaves `board` as it was; the message then names
// the file and, for a file that is not a board, the line that is wrong.
std::optional<QString> ReadBoardFile(const QString& path, Veld& board);

// Writes the board in that format; the reason on failure, any old file left as it was.
std::optional<QString> WriteBoardFile(const QString& path, const Veld& board);

} // namespace tessal::ui
