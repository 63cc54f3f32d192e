/*
 * Reads a board drawn in text into the grid and writes it out again, row by row. ParseBoardText
 * splits and checks the whole text before it touches the grid, then sets the size, resets the grid
 * and lets ReadBoardRowText fill each row. Writing uses only '.' and '#', so a space read as a
 * wall comes back as '#'.
 */
#include "model/boardtext.h"

#include <vector>

namespace tessal {

namespace {

bool IsBoardTextChar(char ch) {
    return ch == '.' || ch == '#' || ch == ' ';
}

} // namespace

int ReadBoardRowText(std::string_view text, int row, Veld& veld) {
    // The whole text is checked before a cell is set, which is what keeps the row intact on
    // failure. At width 3, "..x" gives 2 and "...." gives 3.
    for (std::size_t c = 0; c < text.size(); ++c)
        if (!IsBoardTextChar(text[c]) || c >= static_cast<std::size_t>(veld.VeldWidth))
            return static_cast<int>(c);
    for (int c = 0; c < veld.VeldWidth; ++c) {
        const bool square =
            static_cast<std::size_t>(c) < text.size() && text[static_cast<std::size_t>(c)] == '.';
        veld.setCell(CellIndex(row, c), square ? Empty : Wall);
    }
    return -1;
}

std::string BoardRowText(const Veld& veld, int row) {
    std::string text;
    for (int c = 0; c < veld.VeldWidth; ++c)
        text += veld.cellAt(row, c) == Wall ? '#' : '.';
    return text;
}

std::optional<BoardTextError> ParseBoardText(const std::string& text, Veld& veld) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back(); // tolerate CRLF files
        rows.push_back(line);
        start = end + 1;
    }
    // Only lines with nothing in them go: a last line of spaces stays as a row of walls, and so
    // does an empty line between others.
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    if (rows.empty()) return BoardTextError{0, 0, "the board is empty"};

    std::size_t width = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            const char ch = row[c];
            if (!IsBoardTextChar(ch)) {
                // Goes through unsigned char, since a negative char would turn into a huge number;
                // a tab is shown as "byte 9".
                const unsigned code = static_cast<unsigned char>(ch);
                std::string shown;
                if (code >= 32 && code < 127) {
                    shown = "'";
                    shown += ch;
                    shown += '\'';
                } else {
                    shown = "byte " + std::to_string(code);
                }
                return BoardTextError{static_cast<int>(r + 1), static_cast<int>(c + 1),
                                      "unexpected " + shown +
                                          " (use '.' for a square, '#' or a space for a wall)"};
            }
        }
        // Comes after the character check, so a wrong character in a row that is too long is
        // reported first.
        if (row.size() > static_cast<std::size_t>(MaxVeldWidth))
            return BoardTextError{static_cast<int>(r + 1), MaxVeldWidth + 1,
                                  "row is " + std::to_string(row.size()) +
                                      " columns wide; at most " + std::to_string(MaxVeldWidth) +
                                      " are allowed"};
        if (row.size() > width) width = row.size();
    }
    if (rows.size() > static_cast<std::size_t>(MaxVeldHeight))
        return BoardTextError{MaxVeldHeight + 1, 0,
                              "board has " + std::to_string(rows.size()) + " rows; at most " +
                                  std::to_string(MaxVeldHeight) + " are allowed"};

    // ReadBoardRowText needs the size in place. Its result can be ignored below, as the loop above
    // has passed each character and the width is that of the longest row.
    veld.VeldWidth = static_cast<std::int32_t>(width);
    veld.VeldHeight = static_cast<std::int32_t>(rows.size());
    veld.ResetVeld();
    for (std::size_t r = 0; r < rows.size(); ++r)
        ReadBoardRowText(rows[r], static_cast<int>(r), veld);
    return std::nullopt;
}

std::string BoardToText(const Veld& veld) {
    std::string text;
    for (int r = 0; r < veld.VeldHeight; ++r)
        text += BoardRowText(veld, r) + '\n';
    return text;
}

} // namespace tessal
