#pragma once

#include <string>

#include "solver/checkpoint/checkpoint.h"
#include "solver/checkpoint/checkpointwriter.h"
#include "solver/formats/solutionlog.h"

namespace tessal {

// Saves a run as a checkpoint, the same way from every front end: the log (null: the run
// has none) is synced to the disk first, so that it holds at least what the checkpoint
// records even after a power cut; the checkpoint then records the log's length and hash
// and is written through WriteCheckpointFile. `checkpoint` carries the board, log path,
// limits, order, elapsed time and position. Throws LogError when the log cannot be synced
// (nothing is written then), std::runtime_error when the checkpoint cannot be written.
void SaveRunCheckpoint(const std::string& path, Checkpoint checkpoint, SolutionLog* log);

} // namespace tessal
