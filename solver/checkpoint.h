#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/longrun.h"

namespace tessal {

// 64-bit FNV-1a, used to tie a checkpoint to the bytes of its log and to detect a damaged
// checkpoint file.
std::uint64_t Fnv1a64(const void* data, std::size_t size,
                      std::uint64_t hash = 0xcbf29ce484222325ULL);

// Everything needed to continue a long run exactly where it was: the board, the options
// that shape the output, and where the search stands.
struct Checkpoint {
    // 3: the search divided into units of work; 64-bit solution counts. Version 2 is read
    // as the single-threaded run's position at its first item.
    static constexpr int FormatVersion = 3;

    Veld board;                   // the board as loaded, all squares empty
    std::string logPath;          // empty: the run has no log
    std::uint64_t logLength = 0;  // bytes of the complete solutions in the log
    std::uint64_t logHash = 0;    // Fnv1a64 of those bytes
    std::int64_t maxSolutions = 0;  // 0: no limit
    std::int64_t maxMoves = 0;      // 0: no limit
    double elapsedSeconds = 0;      // time the run had taken when the checkpoint was written
    RunPosition position;
};

std::string SerializeCheckpoint(const Checkpoint& checkpoint);
// Reads a serialized checkpoint; returns what is wrong with it when it cannot be used.
std::optional<std::string> ParseCheckpoint(const std::string& text, Checkpoint& checkpoint);

// Writes the checkpoint to a new file beside `path` and renames it over `path`, so a crash
// never leaves a half-written checkpoint. Throws std::runtime_error naming the file.
void WriteCheckpointFile(const std::string& path, const Checkpoint& checkpoint);
std::optional<std::string> ReadCheckpointFile(const std::string& path, Checkpoint& checkpoint);

// Checks that every position in the checkpoint fits its board with these pieces (piece 23
// analysed for the board).
std::optional<std::string> CheckCheckpointPositions(const Checkpoint& checkpoint,
                                                    const PieceCatalogue& pieces);

}  // namespace tessal
