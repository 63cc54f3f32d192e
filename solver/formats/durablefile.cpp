#include "solver/formats/durablefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "solver/formats/safefile.h"

namespace tessal {

namespace {

[[noreturn]] void FailWriting(const std::string& path, int error) {
    throw std::runtime_error(path + ": " + std::strerror(error ? error : EIO));
}

// Writes all of `text` to a new file and hands it to the disk before it is closed. A file
// it made and could not finish is removed; what stood at the name before it opened one,
// such as a link it refused, stays.
void WriteDurably(const std::string& path, const std::string& text) {
    std::string reason;
    const int fd = OpenOwnFile(path, reason);
    if (fd < 0) throw std::runtime_error(path + ": " + reason);
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(path.c_str());
        FailWriting(path, error);
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        ::unlink(path.c_str());
        FailWriting(path, errno);
    }
}

// Makes a rename in the folder of `path` survive a power cut.
void SyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) FailWriting(folder, errno);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename itself has then happened.
    if (result != 0 && error != EINVAL && error != ENOTSUP) FailWriting(folder, error);
}

} // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TemporaryNameOf(const std::string& path) {
    return path + ".tmp";
}

void ReplaceFileDurably(const std::string& path, const std::string& text) {
    const std::string temporary = TemporaryNameOf(path);
    WriteDurably(temporary, text);
    // Renamed only once its bytes are on the disk, so that after a power cut the name holds
    // the old bytes or the new ones, whole.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        FailWriting(path, error);
    }
    SyncFolderOf(path);
}

} // namespace tessal
