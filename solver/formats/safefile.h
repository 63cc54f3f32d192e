#pragma once

#include <optional>
#include <string>

namespace tessal {

// The files a run writes (its log, its checkpoint and that one's temporary file, its
// pictures) are reached by their own names, never through a symbolic link to a file: a link
// left in a folder (a stale temporary file, an old picture) would otherwise make the run
// overwrite whatever it points to. A link to a device or a pipe (/dev/stdout, a shell's
// >(...)) names a stream, not a file that could be lost, and is written through.

// Why `path` must not be written: it is a symbolic link that leads to a regular file, a
// folder or nowhere. Nothing when it is no link, does not exist, or leads to a device or
// a pipe.
std::optional<std::string> CheckNotLinkToFile(const std::string& path);

// Opens `path` for writing as an empty file: a missing name is created, a regular file is
// emptied (only once it is open, so that nothing is lost through a link), a device or a
// pipe is opened as it is. Refuses a link that CheckNotLinkToFile refuses, even one made
// after that check. Returns the descriptor, or -1 and sets `error` to the reason.
int OpenToReplace(const std::string& path, std::string& error);

// Opens `path` for writing without following a link at its name, creating it when missing
// and emptying it when it exists (a checkpoint's temporary file). Returns the descriptor,
// or -1 and sets `error` to the reason.
int OpenOwnFile(const std::string& path, std::string& error);

} // namespace tessal
