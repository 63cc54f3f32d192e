#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/veld.h"

namespace tessal {

// A failed create, write or close of the solution log: names the file and the reason.
class LogError : public std::runtime_error {
public:
    LogError(const std::string& path, const std::string& reason)
        : std::runtime_error(path + ": " + reason), path_(path), reason_(reason) {}
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// The optional plain-text file that receives every covering of one run: per covering a
// label line, the board transcript with its timing line and an empty line, all with CRLF
// line ends, so the GUI and the command-line tool write the same bytes.
// Whether `text`, the bytes of a log after some point, holds nothing but entries of one
// run on `board`, numbered from `firstNumber` on; the last entry may stop anywhere, as a
// run killed while writing it leaves it.
bool IsLogOfRun(std::string_view text, const Veld& board, std::int64_t firstNumber);

class SolutionLog {
public:
    SolutionLog() = default;
    ~SolutionLog();
    SolutionLog(const SolutionLog&) = delete;
    SolutionLog& operator=(const SolutionLog&) = delete;

    // Creates the file empty, replacing any file of that name. Returns false and leaves
    // the log closed when that fails; errorText() then says why.
    bool open(const std::string& path);
    // The same, but never through a symbolic link to a file, and a regular file is emptied
    // only once it is open (solver/formats/safefile.h): for logs named on a command line.
    bool openWithoutLinks(const std::string& path);
    // Reopens the log of an interrupted run: checks that it begins with `length` bytes whose
    // Fnv1a64 is `hash`, cuts off anything after them and appends from there. What is cut
    // must be entries of the same run: coverings of `board` numbered on from `nextNumber`,
    // the last one possibly incomplete. Returns what is wrong when the file does not match
    // or holds anything else after those bytes; the file is then left untouched.
    std::optional<std::string> resume(const std::string& path, std::uint64_t length,
                                      std::uint64_t hash, const Veld& board,
                                      std::int64_t nextNumber);
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& errorText() const { return error_; }

    // Writes text and CRLF. Throws LogError when the write fails.
    void LogLine(const std::string& text);
    // Hands what was written so far to the system, so that a killed run loses no
    // covering already found. Throws LogError on failure.
    void flush();
    // Hands what was written so far to the disk itself (flush, then fsync), so that it
    // survives a power cut. Throws LogError on failure.
    void sync();
    // Throws LogError when the final write-out fails; the file is closed either way.
    void close();

    // The whole entry of one covering: label line, transcript, empty line; then flushed.
    void writeSolution(const std::string& label, const std::string& transcript);

    // What has been handed over so far: its length and its Fnv1a64.
    std::uint64_t length() const { return length_; }
    std::uint64_t hash() const { return hash_; }

private:
    [[noreturn]] void fail(int error);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
    std::uint64_t length_ = 0;
    std::uint64_t hash_ = 0;
    std::uint64_t writebackFrom_ = 0; // where the bytes not yet sent on to the disk begin
};

} // namespace tessal
