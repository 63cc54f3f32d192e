#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessal::cli {

struct Options {
    int puzzle = 1;                  // catalogue entry, when no board file is given
    std::string boardFile;           // empty: use the catalogue
    std::string logFile;             // empty: no log
    std::int64_t maxSolutions = 0;   // 0: no limit
    std::int64_t maxMoves = 0;       // 0: no limit
    bool quiet = false;
    bool help = false;
    // Long runs.
    int jobs = 1;                       // threads; 0 asks for one per core
    std::string checkpointFile;         // empty: no checkpoint
    std::string resumeFile;             // empty: a new run
    std::int64_t checkpointSeconds = 60;
    int splitDepth = 0;                 // the shallowest depth whose work may go to another thread
    std::int64_t refreshInterval = 2'000'000;  // placements between looks at signals
    bool limitsGiven = false;           // --max-solutions or --max-moves on the command line
};

struct ParseResult {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

ParseResult ParseOptions(const std::vector<std::string>& args);

extern const char* const UsageText;

}  // namespace tessal::cli
