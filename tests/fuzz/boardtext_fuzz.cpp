// Any bytes as a board file. A board that is read must hold exactly the squares the text
// draws and survive writing and reading again unchanged; a text that is refused must say
// why and leave the grid as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/boardtext.h"
#include "model/veld.h"
#include "tests/fuzz/fuzzcheck.h"

using tessal::fuzz::Require;

namespace {

bool SameBoard(const tessal::Veld& a, const tessal::Veld& b) {
    return a.VeldWidth == b.VeldWidth && a.VeldHeight == b.VeldHeight && a.cells == b.cells;
}

// The text's lines as a reader of the file sees them: split at '\n', a '\r' before it dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (i == text.size() && line.empty()) break;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // A board already loaded, so that a refusal can be seen to leave it alone.
    tessal::Veld veld;
    veld.VeldWidth = 3;
    veld.VeldHeight = 2;
    veld.ResetVeld();
    veld.setCell(tessal::CellIndex(0, 1), tessal::Empty);
    const tessal::Veld before = veld;

    if (const auto error = tessal::ParseBoardText(text, veld)) {
        Require(!error->message.empty(), "a refused board says why");
        Require(error->line >= 0 && error->column >= 0, "an error's place is not negative");
        Require(SameBoard(veld, before), "a refused board leaves the grid as it was",
                error->message);
        return 0;
    }

    Require(veld.VeldHeight >= 1 && veld.VeldHeight <= tessal::MaxVeldHeight,
            "the height is in range");
    Require(veld.VeldWidth >= 1 && veld.VeldWidth <= tessal::MaxVeldWidth, "the width is in range");
    const std::vector<std::string> lines = Lines(text);
    for (int r = 0; r < tessal::MaxVeldHeight; ++r)
        for (int c = 0; c < tessal::MaxVeldWidth; ++c) {
            const auto row = static_cast<std::size_t>(r);
            const auto column = static_cast<std::size_t>(c);
            const bool square =
                row < lines.size() && column < lines[row].size() && lines[row][column] == '.';
            const bool inside = r < veld.VeldHeight && c < veld.VeldWidth;
            Require(veld.cell(tessal::CellIndex(r, c)) == (square ? tessal::Empty : tessal::Wall),
                    "every square the text draws is empty and everything else a wall",
                    "row " + std::to_string(r) + ", column " + std::to_string(c));
            Require(inside || !square, "no square lies outside the board's size");
        }

    const std::string saved = tessal::BoardToText(veld);
    tessal::Veld again;
    const auto error = tessal::ParseBoardText(saved, again);
    Require(!error, "a written board reads again", error ? error->message : std::string());
    Require(SameBoard(again, veld), "a written board reads back as the same board");
    Require(tessal::BoardToText(again) == saved, "writing is stable");
    return 0;
}
