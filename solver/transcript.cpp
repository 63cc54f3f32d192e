#include "solver/transcript.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace tessal {

char TranscriptChar(std::int32_t code) {
    static constexpr char PieceChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (code == Wall) return ' ';
    if (code >= 1 && code <= 35) return PieceChars[code - 1];
    return '*';
}

void AppendBoardRows(const Veld& veld, std::string& out, const char* lineEnd) {
    // A board rich in coverings writes one every microsecond or so: fill the text in place
    // rather than growing it a character at a time.
    static const std::array<char, 37> Chars = [] {
        std::array<char, 37> chars{};
        for (std::int32_t code = -1; code <= 35; ++code) chars[static_cast<std::size_t>(code + 1)] = TranscriptChar(code);
        return chars;
    }();
    const std::size_t endLength = std::strlen(lineEnd);
    const int height = std::max(veld.VeldHeight, 0);
    const int width = std::max(veld.VeldWidth, 0);
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) + endLength));
    char* text = out.data();
    auto charOf = [](std::int32_t code) {
        const std::uint32_t slot = static_cast<std::uint32_t>(code) + 1;  // -1 at 0, past the table when out of range
        return slot < Chars.size() ? Chars[slot] : '*';
    };
    // Within the largest board every cell lies inside the grid and is read directly.
    const bool inGrid = width <= MaxVeldWidth && height <= MaxVeldHeight;
    for (int r = 0; r < height; ++r) {
        if (inGrid) {
            const std::int32_t* row = veld.cells.data() + CellIndex(r, 0);
            for (int c = 0; c < width; ++c) text[at++] = charOf(row[c]);
        } else {
            for (int c = 0; c < width; ++c) text[at++] = charOf(veld.cell(CellIndex(r, c)));
        }
        for (std::size_t k = 0; k < endLength; ++k) text[at++] = lineEnd[k];
    }
}

std::string BoardRows(const Veld& veld, const char* lineEnd) {
    std::string text;
    AppendBoardRows(veld, text, lineEnd);
    return text;
}

std::string TimingLine(double elapsedSeconds, std::int64_t moveCount, const char* lineEnd) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%6.2f sec, %" PRId64 " moves.", elapsedSeconds, moveCount);
    return std::string(buffer) + lineEnd;
}

std::string BoardTranscript(const Veld& veld, double elapsedSeconds, std::int64_t moveCount) {
    return BoardRows(veld) + TimingLine(elapsedSeconds, moveCount);
}

std::string SolutionLabel(std::int64_t solutionNumber) {
    return "Solution " + std::to_string(solutionNumber);
}

}  // namespace tessal
