#include "cli/options.h"

#include <charconv>

namespace tessal::cli {

const char* const UsageText =
    "usage: tessal-cli [--puzzle N | --board FILE] [--log FILE] [--max-solutions N]\n"
    "                  [--max-moves N] [--quiet] [--jobs N] [--checkpoint FILE]\n"
    "       tessal-cli --resume FILE [--jobs N] [--checkpoint FILE] [--quiet]\n"
    "\n"
    "  --puzzle N         built-in puzzle 0..5 (default 1)\n"
    "  --board FILE       a board drawn in text: '.' a square, '#' or space a wall\n"
    "  --log FILE         write every solution to FILE (CRLF line ends)\n"
    "  --max-solutions N  stop after the N-th solution\n"
    "  --max-moves N      stop once N placements have been made\n"
    "  --quiet            do not print the solutions, only the summary\n"
    "  --jobs N           search on N threads (0: one per core); the output is the same\n"
    "  --checkpoint FILE  save the run's state to FILE every minute and when interrupted\n"
    "  --resume FILE      continue the run saved in FILE, appending to its log\n"
    "  --checkpoint-interval SECONDS   how often to save (default 60)\n"
    "  --split-depth N    hand no work to another thread above this depth (default: any;\n"
    "                     a thread with nothing to do takes the untried branches nearest\n"
    "                     the root of a running search)\n"
    "  --refresh-interval N   placements between looks at interrupts (default 2000000)\n"
    "\n"
    "The first Ctrl-C (or SIGTERM) stops the run cleanly; a second Ctrl-C ends it at once.\n";

namespace {

bool ParseCount(const std::string& text, std::int64_t& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
    Options options;
    bool puzzleGiven = false;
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
                       (highest == INT64_MAX ? "at least " + std::to_string(lowest)
                                             : "from " + std::to_string(lowest) + " to " +
                                                   std::to_string(highest)) +
                       ", not " + text;
            return std::nullopt;
        };

        std::optional<std::string> error;
        if (arg == "--puzzle") {
            std::int64_t n = 0;
            error = number(n, 0, 5);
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
            if (!error && options.checkpointFile.empty()) error = "option --checkpoint needs a file name";
        } else if (arg == "--resume") {
            error = value(options.resumeFile);
            if (!error && options.resumeFile.empty()) error = "option --resume needs a file name";
        } else if (arg == "--checkpoint-interval") {
            error = number(options.checkpointSeconds, 1, INT64_MAX);
        } else if (arg == "--split-depth") {
            std::int64_t n = 0;
            error = number(n, 1, 35);
            options.splitDepth = static_cast<int>(n);
        } else if (arg == "--refresh-interval") {
            error = number(options.refreshInterval, 1, INT64_MAX);
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            error = "unknown option '" + arg + "'";
        }
        if (error) return {std::nullopt, *error};
    }
    if (puzzleGiven && !options.boardFile.empty())
        return {std::nullopt, "options --puzzle and --board cannot be used together"};
    if (!options.resumeFile.empty()) {
        // A resumed run is the saved one: its board, log and limits come from the checkpoint.
        if (puzzleGiven || !options.boardFile.empty())
            return {std::nullopt, "option --resume cannot be used with --puzzle or --board: the board comes from the checkpoint"};
        if (!options.logFile.empty())
            return {std::nullopt, "option --resume cannot be used with --log: the run goes on with the log of the checkpoint"};
        if (options.limitsGiven)
            return {std::nullopt, "option --resume cannot be used with --max-solutions or --max-moves: the limits come from the checkpoint"};
    }
    return {options, {}};
}

}  // namespace tessal::cli
