#pragma once

#include <cstdint>
#include <string>

#include "model/veld.h"

namespace tessal {

// The character a cell is written as: a space for -1, "0".."9" and "a".."y" for pieces
// 1..35, "*" for anything else (an empty square).
char TranscriptChar(std::int32_t code);

// VeldHeight lines of VeldWidth characters, each ended by `lineEnd`.
std::string BoardRows(const Veld& veld, const char* lineEnd = "\r\n");
// The same, appended to `out`.
void AppendBoardRows(const Veld& veld, std::string& out, const char* lineEnd = "\r\n");

// "  0.25 sec, 12345 moves." followed by `lineEnd`.
std::string TimingLine(double elapsedSeconds, std::int64_t moveCount, const char* lineEnd = "\r\n");

// The board's rows and the timing line: what a solution contributes to the log.
std::string BoardTranscript(const Veld& veld, double elapsedSeconds, std::int64_t moveCount);

// "Solution 3".
std::string SolutionLabel(std::int64_t solutionNumber);

}  // namespace tessal
