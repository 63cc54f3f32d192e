#pragma once

#include <optional>
#include <string>

#include "solver/checkpoint/checkpoint.h"

namespace tessal {

// The checkpoint as text: a header with the format's version, one line per item, and a
// checksum over all of it. The same checkpoint always gives the same bytes.
std::string SerializeCheckpoint(const Checkpoint& checkpoint);

// Why `path` cannot take a checkpoint: it exists and is not a regular file (a device, a
// fifo, a folder), or cannot be looked at. Nothing when it can.
std::optional<std::string> CheckCheckpointTarget(const std::string& path);

// Writes the checkpoint to a new file beside `path`, syncs it to the disk, renames it over
// `path` and syncs the folder: after a crash or a power cut `path` holds the old checkpoint
// or the new one, complete. Refuses a `path` that CheckCheckpointTarget refuses. Throws
// std::runtime_error naming the file.
void WriteCheckpointFile(const std::string& path, const Checkpoint& checkpoint);

} // namespace tessal
