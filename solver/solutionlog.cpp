#include "solver/solutionlog.h"

#include <cerrno>
#include <cstring>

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
    return true;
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
}

void SolutionLog::flush() {
    if (!file_) return;
    errno = 0;
    if (std::fflush(file_) != 0) fail(errno);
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

}  // namespace tessal
