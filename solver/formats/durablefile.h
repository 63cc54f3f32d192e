#pragma once

#include <string>

namespace tessal {

// The folder that holds the file named `path`: "." for a bare name, "/" for a name at the
// root.
std::string FolderOf(const std::string& path);

// The name ReplaceFileDurably writes before it renames: beside `path`, in the same folder,
// so that the rename cannot cross file systems.
std::string TemporaryNameOf(const std::string& path);

// Writes `text` to TemporaryNameOf(path) (never through a link at that name), syncs it to
// the disk, renames it over `path` and syncs the folder: after a crash or a power cut
// `path` holds its old bytes or the new ones, whole. A temporary file it could not finish
// is removed. Throws std::runtime_error naming the file or the folder.
void ReplaceFileDurably(const std::string& path, const std::string& text);

} // namespace tessal
