#include "solver/formats/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessal {

namespace {

const char* const LinkRefused =
    "it is a symbolic link to a file; files are not written through links, so name the "
    "file itself or remove the link";

bool IsStream(const struct stat& info) {
    return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

} // namespace

std::optional<std::string> CheckNotLinkToFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
    // A link that leads nowhere would create a file wherever it points.
    if (::stat(path.c_str(), &info) == 0 && IsStream(info)) return std::nullopt;
    return path + ": " + LinkRefused;
}

int OpenToReplace(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP) {
        // A link: written through only when it leads to a stream, and never created anew.
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = errno == ENOENT ? LinkRefused : std::strerror(errno);
            return -1;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !IsStream(info)) {
            ::close(fd);
            error = LinkRefused;
            return -1;
        }
        return fd;
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenOwnFile(const std::string& path, std::string& error) {
    // Not blocking: a fifo of that name must not hold the run up until someone reads it.
    const int fd =
        ::open(path.c_str(),
               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == ELOOP ? LinkRefused : std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return -1;
    }
    return fd;
}

} // namespace tessal
