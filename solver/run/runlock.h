#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessal {

// Keeps two runs from writing one checkpoint or one log at the same time: the second run
// is refused before it touches anything. The locks are the system's (flock), held on open
// files: they go with the process, so a run that crashes or is killed leaves none behind
// that could block the next one. On NFS, Linux takes them as byte-range locks on the
// server, which sees every client; a client that dies loses its locks when its lease runs
// out. A file system that cannot lock at all (NFS mounted with nolock) runs unlocked.
class RunLock {
public:
    RunLock() = default;
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Locks a checkpoint through "PATH.lock" beside it: the checkpoint itself is replaced
    // by a new file at every save, so a lock on it would not outlast the first save. Made
    // up front, the lock file also shows that the folder takes new files, which every save
    // needs. Removed again when the lock is released. Returns why the lock was not taken.
    std::optional<std::string> lockCheckpoint(const std::string& path);
    // Locks a log itself, if it is a regular file that exists: a missing name has no run
    // yet, and a device or a pipe may be shared. Returns why the lock was not taken.
    std::optional<std::string> lockLog(const std::string& path);

private:
    struct Held {
        int fd;
        std::string removeOnRelease; // the lock file made for it, if any
    };
    std::vector<Held> held_;
};

} // namespace tessal
