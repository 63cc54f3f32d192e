#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/puzzels.h"
#include "solver/run/order.h"
#include "solver/run/runrequest.h"
#include "solver/scan/engine.h"

namespace tessal::cli {

// The command line: the run it asks for, all but the board (read from the file or the
// catalogue it names), and how the tool is to carry it out. `jobs` may be 0 here, for one
// thread per core (SearchThreads).
struct Options : RunRequest {
    int puzzle = 1;        // catalogue entry, when no board file is given
    std::string boardFile; // empty: use the catalogue
    std::string logFile;   // empty: no log
    bool quiet = false;
    bool help = false;
    bool version = false;
    // Long runs.
    std::string checkpointFile;          // empty: no checkpoint
    std::string resumeFile;              // empty: a new run
    std::int64_t checkpointSeconds = 60; // at most MaxCheckpointSeconds
    bool limitsGiven = false;            // --max-solutions or --max-moves on the command line
    // The search order: the scan order, or the fewest-choices order, which alone can report
    // only one covering of each class of images (--distinct).
    using Order = tessal::Order;
    bool orderGiven = false; // --order or --distinct on the command line
    // Estimating the search instead of running it.
    bool estimate = false;
    std::int64_t probes = 100'000; // random descents
    std::uint64_t seed = 1;
    // Pictures of the coverings (solver/picturerun.h).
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

// One option of tessal-cli and tessal-mpi. The table of these is the one description of the
// command line: the parser, its range checks and messages, --help, the manual pages and the
// shell completion are all made from it, so none of them can say something the others don't.
struct OptionSpec {
    enum class Value {
        None,   // a switch
        Count,  // a whole number from `lowest` to `highest`
        Path,   // a file or directory name, not empty
        Choice, // one of `choices`
    };
    // What a path names: the messages say "file name" or "directory name", and completion
    // offers files or directories.
    enum class Names { File, Directory };

    std::string name;      // "--puzzle"
    std::string alias;     // another spelling ("-h"), or empty
    std::string valueName; // "N", "FILE", ...; empty for a switch
    Value value = Value::None;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    std::vector<std::string> choices;
    Names names = Names::File;
    bool drawsPictures = false; // refused by a build without pictures
    // What the option does, one paragraph without line breaks; the range and the default
    // are added to it.
    std::string help;
    // The default as the help shows it; empty where there is none to show.
    std::string defaultText;
    // Stores a value that passed the checks: the number, the path or the index of the choice.
    std::function<void(Options&, std::int64_t count, const std::string& text)> store;

    bool bounded() const { return value == Value::Count && highest != INT64_MAX; }
};

// Every option, in the order --help lists them. `puzzles` gives the range of --puzzle: its
// selectable entries.
std::vector<OptionSpec> OptionTable(const PuzzelCatalogue& puzzles);

// The forms of a command line, without the program's name ("[--puzzle N | --board FILE] ...").
std::vector<std::string> UsageForms();

// What follows the options in --help and the manual pages: how the run is stopped.
extern const char* const StopNote;

// The threads `--jobs N` asks for: N, or one per core for 0.
int SearchThreads(int jobs);

ParseResult ParseOptions(const std::vector<std::string>& args, const PuzzelCatalogue& puzzles);

std::string UsageText(const PuzzelCatalogue& puzzles);

// What an option does, with its range and default: "built-in puzzle (from 0 to 5; default 1)".
std::string HelpWithRange(const OptionSpec& option);

// `text` broken into lines of at most `width` characters, each after the first starting
// with `indent` spaces; the first line continues a line already `start` characters long.
std::string WrapText(const std::string& text, std::size_t start, std::size_t indent,
                     std::size_t width);

} // namespace tessal::cli
