#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/puzzels.h"
#include "solver/engine.h"
#include "solver/order.h"

namespace tessal::cli {

struct Options {
    int puzzle = 1;                // catalogue entry, when no board file is given
    std::string boardFile;         // empty: use the catalogue
    std::string logFile;           // empty: no log
    std::int64_t maxSolutions = 0; // 0: no limit
    std::int64_t maxMoves = 0;     // 0: no limit
    bool quiet = false;
    bool help = false;
    // Long runs.
    int jobs = 1;                        // threads; 0 asks for one per core
    std::string checkpointFile;          // empty: no checkpoint
    std::string resumeFile;              // empty: a new run
    std::int64_t checkpointSeconds = 60; // at most MaxCheckpointSeconds
    int splitDepth = 0;                  // the shallowest depth whose work may go to another thread
    std::int64_t refreshInterval = DefaultRefreshInterval; // placements between looks at signals
    bool limitsGiven = false; // --max-solutions or --max-moves on the command line
    // The search order: the scan order, or the fewest-choices order, which alone can report
    // only one covering of each class of images (--distinct).
    using Order = tessal::Order;
    Order order = Order::Scan;
    bool distinct = false;
    bool orderGiven = false; // --order or --distinct on the command line
    // Estimating the search instead of running it.
    bool estimate = false;
    std::int64_t probes = 100'000; // random descents
    std::uint64_t seed = 1;
    // Pictures of the coverings (cli/picturewriter.h).
    std::string pngDir;         // empty: none
    std::string svgDir;         // empty: none
    bool forcePictures = false; // --force: pictures and a log of an earlier run may be replaced
};

struct ParseResult {
    std::optional<Options> options;
    std::string error; // set when options is empty
};

// The longest checkpoint interval: about 31 years, so that it fits any clock's duration.
constexpr std::int64_t MaxCheckpointSeconds = 1'000'000'000;

// The threads `--jobs N` asks for: N, or one per core for 0.
int SearchThreads(int jobs);

// `puzzles` gives the range of --puzzle: its selectable entries.
ParseResult ParseOptions(const std::vector<std::string>& args, const PuzzelCatalogue& puzzles);

std::string UsageText(const PuzzelCatalogue& puzzles);

} // namespace tessal::cli
