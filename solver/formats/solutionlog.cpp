#include "solver/formats/solutionlog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "solver/formats/fnv1a.h"
#include "solver/formats/safefile.h"
#include "solver/formats/transcript.h"

namespace tessal {

SolutionLog::~SolutionLog() {
    if (file_) std::fclose(file_);
}

bool SolutionLog::open(const std::string& path) {
    if (file_) std::fclose(file_);
    path_ = path;
    error_.clear();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error_ = std::strerror(errno);
        return false;
    }
    length_ = 0;
    hash_ = Fnv1a64(nullptr, 0);
    writebackFrom_ = 0;
    return true;
}

bool SolutionLog::openWithoutLinks(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_ = path;
    error_.clear();
    const int fd = OpenToReplace(path, error_);
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        error_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    length_ = 0;
    hash_ = Fnv1a64(nullptr, 0);
    return true;
}

namespace {

// Reads a log's entries line by line and says whether each line is the one an entry of this
// run has there. Fed in pieces, so that a long log is never held whole.
class LogEntryChecker {
public:
    LogEntryChecker(const Veld& board, std::int64_t firstNumber)
        : board_(board), number_(firstNumber) {}

    // Takes the next bytes; false as soon as they cannot be part of such a log.
    bool feed(std::string_view bytes) {
        for (char ch : bytes) {
            if (ch != '\n') {
                // No line of an entry is longer than a label or a timing line.
                if (line_.size() > 128) return false;
                line_ += ch;
                continue;
            }
            if (line_.empty() || line_.back() != '\r') return false;
            line_.pop_back();
            if (!lineFits(line_, true)) return false;
            advance();
            line_.clear();
        }
        return true;
    }
    // At the end: an incomplete last line must be the beginning of the line expected there.
    bool finish() const {
        if (line_.empty()) return true;
        std::string_view partial(line_);
        if (partial.back() == '\r') partial.remove_suffix(1);
        return lineFits(partial, false);
    }

private:
    enum class Part { Label, Row, Timing, Blank };

    bool lineFits(std::string_view line, bool complete) const {
        switch (part_) {
        case Part::Label: {
            const std::string label = "Solution " + std::to_string(number_) + ":";
            return complete ? line == label : label.compare(0, line.size(), line) == 0;
        }
        case Part::Row:
            return IsCoveringRow(line, board_, row_, complete);
        case Part::Timing:
            return timingFits(line, complete);
        case Part::Blank:
            return line.empty();
        }
        return false;
    }
    // Spaces, seconds with two decimals, " sec, ", a count, " moves.".
    static bool timingFits(std::string_view line, bool complete) {
        std::size_t at = 0;
        while (at < line.size() && line[at] == ' ')
            ++at;
        auto digits = [&] {
            const std::size_t from = at;
            while (at < line.size() && line[at] >= '0' && line[at] <= '9')
                ++at;
            return at - from;
        };
        auto text = [&](std::string_view expected) {
            const std::size_t n = std::min(expected.size(), line.size() - at);
            if (line.substr(at, n) != expected.substr(0, n)) return false;
            at += n;
            return n == expected.size();
        };
        const bool whole = digits() > 0 && text(".") && digits() == 2 && text(" sec, ") &&
                           digits() > 0 && text(" moves.") && at == line.size();
        return whole || (!complete && at == line.size());
    }
    void advance() {
        switch (part_) {
        case Part::Label:
            row_ = 0;
            part_ = board_.VeldHeight > 0 ? Part::Row : Part::Timing;
            break;
        case Part::Row:
            if (++row_ == board_.VeldHeight) part_ = Part::Timing;
            break;
        case Part::Timing:
            part_ = Part::Blank;
            break;
        case Part::Blank:
            ++number_;
            part_ = Part::Label;
            break;
        }
    }

    const Veld& board_;
    std::int64_t number_;
    Part part_ = Part::Label;
    int row_ = 0;
    std::string line_;
};

// Whether the first `length` bytes of the log open as `fd` end with the whole entry of
// solution `last` (none when it is 0). The hash only tells that the log is the one the
// checkpoint was written with; a checkpoint whose count was changed and signed again would
// otherwise number on from a solution the log holds already.
bool EndsWithEntry(int fd, std::uint64_t length, std::int64_t last) {
    if (last <= 0) return length == 0;
    // An entry is a label, at most 32 rows of 29 squares, a timing line and an empty line.
    constexpr std::uint64_t LongestEntry = 2048;
    const std::uint64_t from = length > LongestEntry ? length - LongestEntry : 0;
    std::string tail(static_cast<std::size_t>(length - from), '\0');
    std::size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n =
            pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(from + got));
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    const std::string label = "Solution " + std::to_string(last) + ":\r\n";
    const std::size_t at = tail.rfind("Solution ");
    const bool lineStart = at != std::string::npos && (at > 0 ? tail[at - 1] == '\n' : from == 0);
    return lineStart && tail.compare(at, label.size(), label) == 0 && tail.size() >= 4 &&
           tail.compare(tail.size() - 4, 4, "\r\n\r\n") == 0;
}

} // namespace

bool IsLogOfRun(std::string_view text, const Veld& board, std::int64_t firstNumber) {
    LogEntryChecker checker(board, firstNumber);
    return checker.feed(text) && checker.finish();
}

std::optional<std::string> SolutionLog::resume(const std::string& path, std::uint64_t length,
                                               std::uint64_t hash, const Veld& board,
                                               std::int64_t nextNumber) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_ = path;
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return std::string(std::strerror(errno));
    std::uint64_t seen = 0;
    std::uint64_t running = Fnv1a64(nullptr, 0);
    char buffer[1 << 16];
    while (seen < length) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, length - seen));
        const std::size_t got = std::fread(buffer, 1, want, file);
        if (got == 0) break;
        running = Fnv1a64(buffer, got, running);
        seen += got;
    }
    if (seen < length || running != hash) {
        std::fclose(file);
        return std::string(seen < length
                               ? "the log is shorter than the checkpoint records"
                               : "the log does not hold the solutions the checkpoint records");
    }
    if (!EndsWithEntry(fileno(file), length, nextNumber - 1)) {
        std::fclose(file);
        const std::string last = std::to_string(nextNumber - 1);
        return nextNumber <= 1 ? "the checkpoint records no solution, but its part of the log "
                                 "holds some"
                               : "the checkpoint records " + last +
                                     " solutions, but its part of the log does not end with "
                                     "solution " +
                                     last;
    }
    // The rest is cut off below: only coverings this run wrote after its checkpoint may go.
    LogEntryChecker after(board, nextNumber);
    bool ours = true;
    for (std::size_t got; ours && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        ours = after.feed(std::string_view(buffer, got));
    const bool readFailed = std::ferror(file) != 0;
    if (readFailed || !ours || !after.finish()) {
        const std::string reason =
            readFailed ? std::string(std::strerror(errno ? errno : EIO))
                       : "after the solutions the checkpoint records, the log holds "
                         "something other than later solutions of this run; "
                         "nothing was changed";
        std::fclose(file);
        return reason;
    }
    // Whatever follows was written after the checkpoint and will be written again.
    if (std::fflush(file) != 0 || ftruncate(fileno(file), static_cast<off_t>(length)) != 0 ||
        std::fseek(file, 0, SEEK_END) != 0) {
        const std::string reason = std::strerror(errno);
        std::fclose(file);
        return reason;
    }
    file_ = file;
    length_ = length;
    hash_ = hash;
    writebackFrom_ = length;
    return std::nullopt;
}

void SolutionLog::fail(int error) {
    error_ = std::strerror(error ? error : EIO);
    throw LogError(path_, error_);
}

void SolutionLog::LogLine(const std::string& text) {
    if (!file_) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
        std::fwrite("\r\n", 1, 2, file_) != 2)
        fail(errno);
    length_ += text.size() + 2;
    hash_ = Fnv1a64("\r\n", 2, Fnv1a64(text.data(), text.size(), hash_));
}

namespace {

// How much of the log may wait in memory before it is sent on to the disk.
constexpr std::uint64_t WritebackChunk = 1 << 20;

} // namespace

void SolutionLog::flush() {
    if (!file_) return;
    errno = 0;
    if (std::fflush(file_) != 0) fail(errno);
#ifdef __linux__
    // The sync before a checkpoint may have to finish within a second: mpirun kills the ranks
    // that long after it passes a stop on, and a run that logs quickly has tens of megabytes
    // unwritten by then. Starting the write-out of each megabyte as it fills (without waiting
    // for it) leaves that sync little to do. A failure here shows up at the sync.
    if (length_ - writebackFrom_ >= WritebackChunk) {
        sync_file_range(fileno(file_), static_cast<off_t>(writebackFrom_),
                        static_cast<off_t>(length_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
        writebackFrom_ = length_;
    }
#endif
}

void SolutionLog::sync() {
    if (!file_) return;
    flush();
    errno = 0;
    if (::fsync(fileno(file_)) != 0) fail(errno);
}

void SolutionLog::close() {
    if (!file_) return;
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) fail(errno);
}

void SolutionLog::writeSolution(const std::string& label, const std::string& transcript) {
    LogLine(label + ":");
    LogLine(transcript);
    flush();
}

} // namespace tessal
