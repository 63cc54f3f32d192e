/*
 * Writes solutions to a log file and keeps the byte count and running hash of what went in, the
 * two values resume checks an existing log against. Call open for a fresh log or resume to
 * continue one, then writeSolution for each solution, then close. With no file open, writing,
 * flushing and closing do nothing; when one of them fails, LogError is thrown.
 */
#include "solver/solutionlog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "solver/checkpoint.h"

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
    return true;
}

std::optional<std::string> SolutionLog::resume(const std::string& path, std::uint64_t length,
                                               std::uint64_t hash) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_ = path;
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return std::string(std::strerror(errno));
    std::uint64_t seen = 0;
    std::uint64_t running = Fnv1a64(nullptr, 0);
    char buffer[1 << 16];
    while (seen < length) {
        // Stops at `length`, so later bytes stay out of the hash: 70000 is read as 65536, then
        // 4464.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, length - seen));
        const std::size_t got = std::fread(buffer, 1, want, file);
        if (got == 0) break;
        running = Fnv1a64(buffer, got, running);
        seen += got;
    }
    if (seen < length || running != hash) {
        std::fclose(file);
        return std::string(seen < length ? "the log is shorter than the checkpoint records"
                                         : "the log does not hold the solutions the checkpoint records");
    }
    // Whatever follows was written after the checkpoint and will be written again.
    if (std::fflush(file) != 0 || ftruncate(fileno(file), static_cast<off_t>(length)) != 0 ||
        std::fseek(file, 0, SEEK_END) != 0) {
        // Taken before fclose, which may change errno.
        const std::string reason = std::strerror(errno);
        std::fclose(file);
        return reason;
    }
    // Set only once every check has passed; after a refusal file_ stays null.
    file_ = file;
    length_ = length;
    hash_ = hash;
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
    // Counted only when both writes succeed: "abc" adds 5, line end included.
    length_ += text.size() + 2;
    hash_ = Fnv1a64("\r\n", 2, Fnv1a64(text.data(), text.size(), hash_));
}

void SolutionLog::flush() {
    if (!file_) return;
    errno = 0;
    if (std::fflush(file_) != 0) fail(errno);
}

void SolutionLog::close() {
    if (!file_) return;
    std::FILE* file = file_;
    // Cleared first, since fclose ends the stream even when it fails and the destructor must not
    // close it again.
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) fail(errno);
}

// A transcript that ends in its own line end is followed by an empty line. The flush makes a write
// error surface at this solution, not a later one.
void SolutionLog::writeSolution(const std::string& label, const std::string& transcript) {
    LogLine(label + ":");
    LogLine(transcript);
    flush();
}

}  // namespace tessal
