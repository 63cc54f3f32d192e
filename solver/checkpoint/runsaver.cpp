/*
 * Stamps a checkpoint with its log's state, then writes it.
 */
#include "solver/checkpoint/runsaver.h"

#include <utility>

namespace tessal {

void SaveRunCheckpoint(const std::string& path, Checkpoint checkpoint, SolutionLog* log) {
    // With a null or closed log, the caller's logLength and logHash stay.
    if (log && log->isOpen()) {
        log->sync();
        checkpoint.logLength = log->length();
        checkpoint.logHash = log->hash();
    }
    WriteCheckpointFile(path, checkpoint);
}

} // namespace tessal
