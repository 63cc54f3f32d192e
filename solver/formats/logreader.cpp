/*
 * Indexes a growing solution log and turns its entries back into boards. refresh() scans on from
 * the end of the last whole entry, counting entries and marking where some begin; read() then
 * seeks to a mark, or to where the previous read ended, and checks the label it finds. Both move
 * the same file position, so each seeks before reading. CoveringFromRows stands apart from the
 * file and checks row text against a board.
 */
#include "solver/formats/logreader.h"

#include <utility>

#include "solver/formats/transcript.h"

namespace tessal {

namespace {

// A piece's code from its character in a transcript; 0 for anything else.
std::int32_t PieceOfChar(char ch) {
    // Inverse of TranscriptChar for pieces: '0' gives 1, '9' gives 10, 'a' gives 11 and 'y' gives
    // 35, which leaves 0 free to mean no piece.
    if (ch >= '0' && ch <= '9') return ch - '0' + 1;
    if (ch >= 'a' && ch <= 'y') return ch - 'a' + 11;
    return 0;
}

} // namespace

LogReader::LogReader(std::string path, const Veld& board)
    : path_(std::move(path)), rows_(board.VeldHeight) {}

LogReader::~LogReader() {
    if (file_) std::fclose(file_);
}

// Zeroing nextNumber_ also retires nextOffset_, since read() accepts no number below 1 and so
// cannot match it.
void LogReader::restart() {
    nextNumber_ = 0;
    marks_.clear();
    scanned_ = 0;
    count_ = 0;
}

bool LogReader::readLine(std::string& line) {
    line.clear();
    int ch;
    while ((ch = std::fgetc(file_)) != EOF) {
        line.push_back(static_cast<char>(ch));
        if (ch == '\n') return true;
    }
    return false; // the end of the file before the line's end: not written whole yet
}

bool LogReader::refresh() {
    if (!file_) file_ = std::fopen(path_.c_str(), "rb");
    if (!file_) return false;
    // The size now: a log that got shorter was cut back by a resumed run, and is read anew.
    if (std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file_);
    if (size < 0) return false;
    if (static_cast<std::uint64_t>(size) < scanned_) restart();
    if (std::fseek(file_, static_cast<long>(scanned_), SEEK_SET) != 0) return false;
    std::string line;
    const int linesPerEntry = rows_ + 3; // label, rows, timing line, empty line
    for (;;) {
        // scanned_ moves only after a whole entry, so a half-written one is read again from its
        // label at the next refresh.
        const std::uint64_t begin = scanned_;
        int lines = 0;
        while (lines < linesPerEntry && readLine(line))
            ++lines;
        if (lines < linesPerEntry) break;
        // count_ is still the zero-based index here, so entries 1, 257 and 513 get marks.
        if (count_ % Stride == 0) marks_.push_back(begin);
        ++count_;
        scanned_ = static_cast<std::uint64_t>(std::ftell(file_));
    }
    std::clearerr(file_);
    return true;
}

std::optional<LoggedCovering> LogReader::read(std::int64_t number) {
    if (number < 1 || number > count_ || !file_) return std::nullopt;
    const std::int64_t index = number - 1;
    // Read in order (an export), each entry starts where the last one ended.
    const bool next = number == nextNumber_;
    // Entry 600 has index 599: marks_[2] is where entry 513 begins, and 87 entries are skipped
    // from there.
    const std::uint64_t from =
        next ? nextOffset_ : marks_[static_cast<std::size_t>(index / Stride)];
    if (std::fseek(file_, static_cast<long>(from), SEEK_SET) != 0) return std::nullopt;
    // Stays 0 if this read fails midway, so the next one starts from a mark.
    nextNumber_ = 0;
    std::string line;
    for (std::int64_t skip = next ? 0 : index % Stride; skip > 0; --skip)
        for (int i = 0; i < rows_ + 3; ++i)
            if (!readLine(line)) return std::nullopt;
    LoggedCovering covering;
    covering.number = number;
    // The colon keeps "Solution 1" from matching the label of entry 12.
    if (!readLine(line) || line.rfind(SolutionLabel(number) + ":", 0) != 0) return std::nullopt;
    for (int i = 0; i < rows_; ++i) {
        if (!readLine(line)) return std::nullopt;
        covering.rows += line;
    }
    if (!readLine(line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    covering.timingLine = line;
    if (!readLine(line)) return std::nullopt; // the empty line that ends the entry
    nextNumber_ = number + 1;
    nextOffset_ = static_cast<std::uint64_t>(std::ftell(file_));
    return covering;
}

std::optional<Veld> CoveringFromRows(const Veld& board, std::string_view rows) {
    Veld veld = board;
    int row = 0;
    std::size_t at = 0;
    while (at < rows.size()) {
        std::size_t end = rows.find('\n', at);
        if (end == std::string_view::npos) end = rows.size();
        std::string_view line = rows.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // After a final line end this equals the size, so no extra empty row is seen.
        at = end + 1;
        if (row >= board.VeldHeight || static_cast<int>(line.size()) != board.VeldWidth)
            return std::nullopt;
        for (int col = 0; col < board.VeldWidth; ++col) {
            const char ch = line[static_cast<std::size_t>(col)];
            const bool wall = board.cellAt(row, col) == Wall;
            // Walls must agree both ways: a blank on an open square fails, as does a piece on a
            // wall.
            if (wall != (ch == ' ')) return std::nullopt;
            if (wall) continue;
            const std::int32_t piece = PieceOfChar(ch);
            if (piece == 0) return std::nullopt;
            veld.setCell(CellIndex(row, col), piece);
        }
        ++row;
    }
    if (row != board.VeldHeight) return std::nullopt;
    return veld;
}

} // namespace tessal
