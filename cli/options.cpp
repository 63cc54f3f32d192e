#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include "solver/estimate.h"

namespace tessal::cli {

std::string UsageText(const PuzzelCatalogue& puzzles) {
    std::string text =
        "usage: tessal-cli [--puzzle N | --board FILE] [--log FILE] [--max-solutions N]\n"
        "                  [--max-moves N] [--quiet] [--jobs N] [--checkpoint FILE]\n"
        "                  [--order scan|fewest] [--distinct] [--png DIR] [--svg DIR] [--force]\n"
        "       tessal-cli --resume FILE [--jobs N] [--checkpoint FILE] [--quiet]\n"
        "       tessal-cli [--puzzle N | --board FILE] --estimate [--probes N] [--seed S]\n"
        "                  [--order scan|fewest] [--distinct]\n"
        "\n";
    text += "  --puzzle N         built-in puzzle 0.." + std::to_string(puzzles.PuzzelCount) +
            " (default 1)\n";
    text +=
        "  --board FILE       a board drawn in text: '.' a square, '#' or space a wall\n"
        "  --log FILE         write every solution to FILE (CRLF line ends)\n"
        "  --max-solutions N  stop after the N-th solution\n"
        "  --max-moves N      stop once N placements have been made\n"
        "  --quiet            do not print the solutions, only the summary\n"
        "  --jobs N           search on N threads (0: one per core); the output is the same\n"
        "                     (both orders)\n"
        "  --checkpoint FILE  save the run's state to FILE every minute and when interrupted\n"
        "  --resume FILE      continue the run saved in FILE, appending to its log\n"
        "  --checkpoint-interval SECONDS   how often to save (default 60)\n"
        "  --split-depth N    divide the search for other threads at this depth only (default:\n"
        "                     a depth learnt from the sizes of the pieces given away, so\n"
        "                     that each keeps a thread busy for some tens of milliseconds)\n";
    text += "  --refresh-interval N   placements between looks at interrupts (default " +
            std::to_string(DefaultRefreshInterval) + ")\n";
    text += "  --order ORDER      scan: the first empty square, pieces in ascending number, with\n"
            "                     the hole check and piece 23 restricted by the board's symmetry\n"
            "                     (the default); fewest: the empty square with the fewest\n"
            "                     placements that fit, every covering of the board exactly once\n"
            "  --distinct         with --order fewest: one covering of each set of coverings that\n"
            "                     are turns or mirror images of one another under the board's\n"
            "                     symmetries (the one with the smallest transcript)\n";
    text +=
        "  --estimate         estimate the size and time of the whole search without running it\n"
        "  --probes N         random descents the estimate averages (default 100000,\n"
        "                     5000 with --order fewest)\n"
        "  --seed S           seed of the descents, for a repeatable estimate (default 1)\n";
    text += "  --png DIR          save every covering as DIR/solution-000001.png, ... (the\n"
            "                     numbers of the solutions; DIR is made when missing)\n"
            "  --svg DIR          the same as SVG pictures, DIR/solution-000001.svg, ...\n"
            "  --force            replace pictures of an earlier run in those directories,\n"
            "                     and a --log file that is not empty (without it either\n"
            "                     stops tessal-cli before the run). A resumed run writes the\n"
            "                     pictures after the checkpoint's last solution: give\n"
            "                     --png/--svg again.\n";
    text +=
        "\n"
        "The first Ctrl-C (or SIGTERM) stops the run cleanly; a second Ctrl-C ends it at once.\n";
    return text;
}

namespace {

bool ParseCount(const std::string& text, std::int64_t& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

} // namespace

ParseResult ParseOptions(const std::vector<std::string>& args, const PuzzelCatalogue& puzzles) {
    Options options;
    bool puzzleGiven = false;
    bool probesGiven = false;     // --probes or --seed
    bool probeCountGiven = false; // --probes
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return "option " + arg + " needs a value";
            out = args[++i];
            return std::nullopt;
        };
        auto number = [&](std::int64_t& out, std::int64_t lowest,
                          std::int64_t highest) -> std::optional<std::string> {
            std::string text;
            if (auto error = value(text)) return error;
            if (!ParseCount(text, out))
                return "option " + arg + " needs a whole number, not '" + text + "'";
            if (out < lowest || out > highest)
                return "option " + arg + " must be " +
                       (highest == INT64_MAX
                            ? "at least " + std::to_string(lowest)
                            : "from " + std::to_string(lowest) + " to " + std::to_string(highest)) +
                       ", not " + text;
            return std::nullopt;
        };

        std::optional<std::string> error;
        if (arg == "--puzzle") {
            std::int64_t n = 0;
            error = number(n, 0, puzzles.PuzzelCount);
            options.puzzle = static_cast<int>(n);
            puzzleGiven = true;
        } else if (arg == "--board") {
            error = value(options.boardFile);
            if (!error && options.boardFile.empty()) error = "option --board needs a file name";
        } else if (arg == "--log") {
            error = value(options.logFile);
            if (!error && options.logFile.empty()) error = "option --log needs a file name";
        } else if (arg == "--max-solutions") {
            error = number(options.maxSolutions, 1, INT64_MAX);
            options.limitsGiven = true;
        } else if (arg == "--max-moves") {
            error = number(options.maxMoves, 1, INT64_MAX);
            options.limitsGiven = true;
        } else if (arg == "--jobs") {
            std::int64_t n = 0;
            error = number(n, 0, 256);
            options.jobs = static_cast<int>(n);
        } else if (arg == "--checkpoint") {
            error = value(options.checkpointFile);
            if (!error && options.checkpointFile.empty())
                error = "option --checkpoint needs a file name";
        } else if (arg == "--resume") {
            error = value(options.resumeFile);
            if (!error && options.resumeFile.empty()) error = "option --resume needs a file name";
        } else if (arg == "--checkpoint-interval") {
            error = number(options.checkpointSeconds, 1, MaxCheckpointSeconds);
        } else if (arg == "--split-depth") {
            std::int64_t n = 0;
            error = number(n, 1, 35);
            options.splitDepth = static_cast<int>(n);
        } else if (arg == "--refresh-interval") {
            error = number(options.refreshInterval, 1, INT64_MAX);
        } else if (arg == "--order") {
            std::string name;
            error = value(name);
            if (!error && name == "scan")
                options.order = Options::Order::Scan;
            else if (!error && name == "fewest")
                options.order = Options::Order::Fewest;
            else if (!error)
                error = "option --order must be scan or fewest, not '" + name + "'";
            options.orderGiven = true;
        } else if (arg == "--distinct") {
            options.distinct = true;
            options.orderGiven = true;
        } else if (arg == "--estimate") {
            options.estimate = true;
        } else if (arg == "--probes") {
            error = number(options.probes, 1, 1'000'000'000'000);
            probesGiven = true;
            probeCountGiven = true;
        } else if (arg == "--seed") {
            std::int64_t n = 0;
            error = number(n, 0, INT64_MAX);
            options.seed = static_cast<std::uint64_t>(n);
            probesGiven = true;
        } else if (arg == "--png") {
            error = value(options.pngDir);
            if (!error && options.pngDir.empty()) error = "option --png needs a directory name";
        } else if (arg == "--svg") {
            error = value(options.svgDir);
            if (!error && options.svgDir.empty()) error = "option --svg needs a directory name";
        } else if (arg == "--force") {
            options.forcePictures = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            error = "unknown option '" + arg + "'";
        }
        if (error) return {std::nullopt, *error};
    }
    if (options.distinct && options.order != Options::Order::Fewest)
        return {std::nullopt,
                "option --distinct needs --order fewest: the scan order already restricts piece 23 "
                "by the board's symmetry, which is not a count of different coverings"};
    if (options.forcePictures && options.pngDir.empty() && options.svgDir.empty() &&
        options.logFile.empty())
        return {std::nullopt,
                "option --force only applies to the pictures of --png and --svg and to --log"};
    if (puzzleGiven && !options.boardFile.empty())
        return {std::nullopt, "options --puzzle and --board cannot be used together"};
    if (!options.resumeFile.empty()) {
        // A resumed run is the saved one: its board, log and limits come from the checkpoint.
        if (puzzleGiven || !options.boardFile.empty())
            return {std::nullopt, "option --resume cannot be used with --puzzle or --board: the "
                                  "board comes from the checkpoint"};
        if (!options.logFile.empty())
            return {std::nullopt, "option --resume cannot be used with --log: the run goes on with "
                                  "the log of the checkpoint"};
        if (options.limitsGiven)
            return {std::nullopt, "option --resume cannot be used with --max-solutions or "
                                  "--max-moves: the limits come from the checkpoint"};
        if (options.orderGiven)
            return {std::nullopt, "option --resume cannot be used with --order or --distinct: the "
                                  "order comes from the checkpoint"};
    }
    if (probesGiven && !options.estimate)
        return {std::nullopt, "options --probes and --seed go with --estimate"};
    if (options.estimate && (!options.resumeFile.empty() || !options.logFile.empty() ||
                             !options.checkpointFile.empty() || options.limitsGiven))
        return {std::nullopt, "option --estimate runs no search: it cannot be used with --resume, "
                              "--log, --checkpoint, --max-solutions or --max-moves"};
    // A descent of the fewest order's tree costs far more than one of the scan order's.
    if (options.estimate && options.order == Options::Order::Fewest && !probeCountGiven)
        options.probes = FewestProbes;
    return {options, {}};
}

int SearchThreads(int jobs) {
    return jobs > 0 ? jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace tessal::cli
