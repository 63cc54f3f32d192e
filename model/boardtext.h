#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/veld.h"

namespace tessal {

// Where a board drawn in text went wrong: 1-based line and column (0 when not about one
// place) and what is wrong there.
struct BoardTextError {
    int line = 0;
    int column = 0;
    std::string message;
};

// A board drawn in text: one line per row, "." a square, "#" or a space a wall. The width
// is the longest line; trailing walls may be left out and trailing empty lines are ignored.
// On success the grid holds the new board, all squares empty; on failure it is untouched.
std::optional<BoardTextError> ParseBoardText(const std::string& text, Veld& veld);

// The inverse, for saving and for tests: "." for a playable cell, "#" for a wall.
std::string BoardToText(const Veld& veld);

// One row of the board as BoardToText writes it, without a line end.
std::string BoardRowText(const Veld& veld, int row);
// Reads one row of board text ("." a square, "#" or a space a wall) into row `row` of the
// grid, whose rectangle must already hold it; columns past the text are walls. Returns the
// 0-based column of the first character that is neither, or -1 when the row was read; the
// grid's row is left as it was on failure.
int ReadBoardRowText(std::string_view text, int row, Veld& veld);

} // namespace tessal
