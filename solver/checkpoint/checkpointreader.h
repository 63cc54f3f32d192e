#pragma once

#include <optional>
#include <string>

#include "solver/checkpoint/checkpoint.h"

namespace tessal {

// Reads a serialized checkpoint; returns what is wrong with it when it cannot be used.
// Every number is range-checked, so that an edited file (its checksum signed again) is
// refused with a message naming the item and the line. Checkpoints of the earlier formats
// are still read.
std::optional<std::string> ParseCheckpoint(const std::string& text, Checkpoint& checkpoint);
std::optional<std::string> ReadCheckpointFile(const std::string& path, Checkpoint& checkpoint);

} // namespace tessal
