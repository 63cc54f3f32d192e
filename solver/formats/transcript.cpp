#include "solver/formats/transcript.h"

#include <algorithm>
#include <array>
#include <charconv>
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

bool IsCoveringRow(std::string_view text, const Veld& board, int row, bool whole) {
    const auto width = static_cast<std::size_t>(std::max(board.VeldWidth, 0));
    if (text.size() > width || (whole && text.size() != width)) return false;
    for (std::size_t c = 0; c < text.size(); ++c) {
        const char ch = text[c];
        const bool piece = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'y');
        if (board.cellAt(row, static_cast<int>(c)) == Wall ? ch != ' ' : !piece) return false;
    }
    return true;
}

void AppendBoardRows(const Veld& veld, std::string& out, const char* lineEnd) {
    // A board rich in coverings writes one every microsecond or so: fill the text in place
    // rather than growing it a character at a time.
    static const std::array<char, 37> Chars = [] {
        std::array<char, 37> chars{};
        for (std::int32_t code = -1; code <= 35; ++code)
            chars[static_cast<std::size_t>(code + 1)] = TranscriptChar(code);
        return chars;
    }();
    const std::size_t endLength = std::strlen(lineEnd);
    const int height = std::max(veld.VeldHeight, 0);
    const int width = std::max(veld.VeldWidth, 0);
    std::size_t at = out.size();
    out.resize(at +
               static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) + endLength));
    char* text = out.data();
    auto charOf = [](std::int32_t code) {
        const std::uint32_t slot =
            static_cast<std::uint32_t>(code) + 1; // -1 at 0, past the table when out of range
        return slot < Chars.size() ? Chars[slot] : '*';
    };
    // Within the largest board every cell lies inside the grid and is read directly.
    const bool inGrid = width <= MaxVeldWidth && height <= MaxVeldHeight;
    for (int r = 0; r < height; ++r) {
        if (inGrid) {
            const std::int32_t* row = veld.cells.data() + CellIndex(r, 0);
            for (int c = 0; c < width; ++c)
                text[at++] = charOf(row[c]);
        } else {
            for (int c = 0; c < width; ++c)
                text[at++] = charOf(veld.cell(CellIndex(r, c)));
        }
        for (std::size_t k = 0; k < endLength; ++k)
            text[at++] = lineEnd[k];
    }
}

std::string BoardRows(const Veld& veld, const char* lineEnd) {
    std::string text;
    AppendBoardRows(veld, text, lineEnd);
    return text;
}

std::string FixedDecimals(double value, int decimals, std::size_t width) {
    // Formatted without the C library's locale: a front end that sets a locale writing a
    // decimal comma (Qt does, from the environment) must not change the bytes of a file.
    // The shortest fixed notation of a double is at most 309 digits before the point.
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("nan");
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string TimingLine(double elapsedSeconds, std::int64_t moveCount, const char* lineEnd) {
    std::string line = FixedDecimals(elapsedSeconds, 2, 6);
    line += " sec, ";
    line += std::to_string(moveCount);
    line += " moves.";
    line += lineEnd;
    return line;
}

std::string BoardTranscript(const Veld& veld, double elapsedSeconds, std::int64_t moveCount) {
    return BoardRows(veld) + TimingLine(elapsedSeconds, moveCount);
}

std::string ClockText(double elapsedSeconds) {
    // Whole seconds; no clock runs for 10^18 seconds, and a clock set back reads 0.
    const auto whole = elapsedSeconds > 0
                           ? static_cast<std::int64_t>(std::min(elapsedSeconds, 1e18))
                           : std::int64_t{0};
    std::string text = std::to_string(whole / 3600);
    for (const std::int64_t part : {whole / 60 % 60, whole % 60}) {
        text += part < 10 ? ":0" : ":";
        text += std::to_string(part);
    }
    return text;
}

std::string SolutionLabel(std::int64_t solutionNumber) {
    return "Solution " + std::to_string(solutionNumber);
}

std::string PictureFileName(std::int64_t solutionNumber, const char* extension) {
    char name[48];
    std::snprintf(name, sizeof name, "solution-%06" PRId64 ".%s", solutionNumber, extension);
    return name;
}

std::int64_t PictureNumber(std::string_view name, std::string_view extension) {
    // More digits than this could overflow the count; no run finds that many coverings.
    constexpr std::size_t MostDigits = 12;
    constexpr std::string_view Prefix = "solution-";
    if (name.size() <= Prefix.size() + 1 + extension.size() || !name.starts_with(Prefix)) return 0;
    name.remove_prefix(Prefix.size());
    if (!name.ends_with(extension) || name[name.size() - extension.size() - 1] != '.') return 0;
    const std::string_view digits = name.substr(0, name.size() - extension.size() - 1);
    if (digits.size() > MostDigits || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    std::int64_t number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return number;
}

} // namespace tessal
