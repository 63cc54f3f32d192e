#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/veld.h"

namespace tessal {

// One covering as its entry in a solution log holds it.
struct LoggedCovering {
    std::int64_t number = 0;
    std::string rows;       // the board rows, CRLF line ends
    std::string timingLine; // "  0.25 sec, 12345 moves." without its line end
};

// Reads the coverings of a solution log back, by number, while the run that writes it
// goes on. The log may hold millions of them: only where every 256th entry begins is
// kept, and an entry is found by reading on from there, so memory stays small. Entries
// are counted only once written whole; a log cut back (a resumed run) is read again.
class LogReader {
public:
    // `board`: the run's board, which gives every entry its number of rows.
    LogReader(std::string path, const Veld& board);
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // Reads what was added to the file since the last call; false when it cannot be read.
    bool refresh();
    // Complete entries found so far.
    std::int64_t count() const { return count_; }
    // Entry `number` (from 1), once refresh() has found it. Reading on in order costs one
    // entry's bytes each.
    std::optional<LoggedCovering> read(std::int64_t number);
    const std::string& path() const { return path_; }

private:
    static constexpr std::int64_t Stride = 256;
    void restart();
    bool readLine(std::string& line);

    std::string path_;
    int rows_;
    std::FILE* file_ = nullptr;
    std::vector<std::uint64_t> marks_; // where entries 1, 1 + Stride, ... begin
    std::uint64_t scanned_ = 0;        // the end of the last complete entry
    std::int64_t count_ = 0;
    std::int64_t nextNumber_ = 0; // the entry that begins where the last read ended
    std::uint64_t nextOffset_ = 0;
};

// The covering of `board` that `rows` (as a log or BoardRows writes them, CRLF or LF line
// ends) show; nothing when they do not fit the board.
std::optional<Veld> CoveringFromRows(const Veld& board, std::string_view rows);

} // namespace tessal
