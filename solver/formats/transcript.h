#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/veld.h"

namespace tessal {

// The character a cell is written as: a space for -1, "0".."9" and "a".."y" for pieces
// 1..35, "*" for anything else (an empty square).
char TranscriptChar(std::int32_t code);

// Whether `text` is row `row` of a covering of `board` as BoardRows writes it (a space for
// each wall, a piece's character for each square), or, when `whole` is false, the start of
// such a row.
bool IsCoveringRow(std::string_view text, const Veld& board, int row, bool whole = true);

// VeldHeight lines of VeldWidth characters, each ended by `lineEnd`.
std::string BoardRows(const Veld& veld, const char* lineEnd = "\r\n");
// The same, appended to `out`.
void AppendBoardRows(const Veld& veld, std::string& out, const char* lineEnd = "\r\n");

// `value` with `decimals` digits after a point, rounded as printf's "%.Nf" rounds, and
// padded with spaces on the left to `width` characters: the same bytes in every locale.
std::string FixedDecimals(double value, int decimals, std::size_t width = 0);

// "  0.25 sec, 12345 moves." followed by `lineEnd`.
std::string TimingLine(double elapsedSeconds, std::int64_t moveCount, const char* lineEnd = "\r\n");

// The board's rows and the timing line: what a solution contributes to the log.
std::string BoardTranscript(const Veld& veld, double elapsedSeconds, std::int64_t moveCount);

// Elapsed time as hours, minutes and seconds, "H:MM:SS" ("0:00:05", "27:46:40"); whole
// seconds, the fraction dropped.
std::string ClockText(double elapsedSeconds);

// "Solution 3".
std::string SolutionLabel(std::int64_t solutionNumber);

// "solution-000003.png": the file a covering's picture is written to, for `extension`.
std::string PictureFileName(std::int64_t solutionNumber, const char* extension);
// The other way: the solution number in a name PictureFileName gives for `extension`, or 0
// when the name is not one.
std::int64_t PictureNumber(std::string_view name, std::string_view extension);

} // namespace tessal
