#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/formats/fnv1a.h"
#include "solver/run/longrun.h"

namespace tessal {

// Everything needed to continue a long run exactly where it was: the board, the limits and
// options that shape the output, and where the search stands. Written by checkpointwriter.h, read
// by checkpointreader.h.
struct Checkpoint : RunLimits {
    // 3: the search divided into units of work; 64-bit solution counts. Version 2 is read
    // as the single-threaded run's position at its first item.
    static constexpr int FormatVersion = 3;
    // The first word of the file.
    static constexpr std::string_view Magic = "tessal-checkpoint";

    Veld board;                  // the board as loaded, all squares empty
    std::string logPath;         // empty: the run has no log
    std::uint64_t logLength = 0; // bytes of the complete solutions in the log
    std::uint64_t logHash = 0;   // Fnv1a64 of those bytes
    double elapsedSeconds = 0;   // time the run had taken when the checkpoint was written
    // The search order the run belongs to; its units' states are of that order.
    Order order = Order::Scan;
    bool distinct = false; // the fewest-choices order: one covering of each class
    RunPosition position;
};

// Checks that every position in the checkpoint fits its board with these pieces (piece 23
// analysed for the board).
std::optional<std::string> CheckCheckpointPositions(const Checkpoint& checkpoint,
                                                    const PieceCatalogue& pieces);

} // namespace tessal
