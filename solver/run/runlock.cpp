#include "solver/run/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessal {

namespace {

enum class Outcome { Locked, Busy, Unsupported };

// Takes an exclusive lock without waiting: a run that finds the file in use is refused at
// once rather than left waiting for a run that may go on for weeks.
Outcome TryLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Outcome::Busy;
        return Outcome::Unsupported; // ENOLCK, EOPNOTSUPP: a file system without locks
    }
    return Outcome::Locked;
}

bool SameFile(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::string InUse(const std::string& path) {
    return path + " is in use by another run (it holds the lock); wait until that run has "
                  "ended, or give another name";
}

} // namespace

RunLock::~RunLock() {
    for (const Held& held : held_) {
        // Removed while still locked: a run that opened it meanwhile finds it gone when it
        // gets the lock, and makes a new one.
        if (!held.removeOnRelease.empty()) ::unlink(held.removeOnRelease.c_str());
        ::close(held.fd);
    }
}

std::optional<std::string> RunLock::lockCheckpoint(const std::string& path) {
    const std::string lockPath = path + ".lock";
    // A run that releases its lock removes the file; the one locked here must still be
    // the one of that name, or another run may lock the new file at the same time.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Opened for writing: NFS grants an exclusive lock only on a file open for writing.
        const int fd =
            ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            if (error == ELOOP)
                return lockPath + ": a symbolic link stands where the checkpoint's lock file "
                                  "goes; remove it";
            return path + ": cannot write a checkpoint in that folder (the lock file " + lockPath +
                   " cannot be made: " + std::strerror(error) + ")";
        }
        const Outcome outcome = TryLock(fd);
        if (outcome == Outcome::Busy) {
            ::close(fd);
            return InUse(path);
        }
        if (outcome == Outcome::Unsupported || SameFile(fd, lockPath)) {
            held_.push_back({fd, lockPath});
            return std::nullopt;
        }
        ::close(fd);
    }
    return InUse(path);
}

std::optional<std::string> RunLock::lockLog(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A log that cannot be opened here is reported when the run opens it.
    if (fd < 0) return std::nullopt;
    if (TryLock(fd) == Outcome::Busy) {
        ::close(fd);
        return InUse(path);
    }
    held_.push_back({fd, ""});
    return std::nullopt;
}

} // namespace tessal
