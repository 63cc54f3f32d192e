/*
 * Turns command-line arguments into an Options and builds the help text, both from one table of
 * option descriptions. ParseOptions looks each argument up in the table, TakeValue checks its
 * value against the entry found, and the entry's store function writes it into the Options.
 * UsageText walks the same table, so the ranges and defaults in the help are those the parser
 * works with. Rules between options are tested after the last argument has been read, so the order
 * on the command line does not matter to them. Nothing is printed here: an error goes back to the
 * caller as text.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <thread>

#include "cli/picturedrawing.h"
#include "solver/run/estimate.h"

namespace tessal::cli {

namespace {

using Value = OptionSpec::Value;
using Names = OptionSpec::Names;

// Leaves `value` as OptionSpec sets it up, which must be Value::None: ParseOptions would otherwise
// take the next argument as the switch's value. `set` is a plain function pointer, so the lambdas
// passed in cannot capture anything.
OptionSpec Switch(std::string name, std::string help, void (*set)(Options&)) {
    OptionSpec option;
    option.name = std::move(name);
    option.help = std::move(help);
    option.store = [set](Options& options, std::int64_t, const std::string&) { set(options); };
    return option;
}

// Both ends of the range are allowed values. TakeValue tests the range before it calls `store`,
// and the setters in OptionTable count on that when they narrow the number to int: a `highest`
// beyond int would break them.
OptionSpec Count(std::string name, std::string valueName, std::int64_t lowest, std::int64_t highest,
                 std::string help, void (*set)(Options&, std::int64_t)) {
    OptionSpec option;
    option.name = std::move(name);
    option.valueName = std::move(valueName);
    option.value = Value::Count;
    option.lowest = lowest;
    option.highest = highest;
    option.help = std::move(help);
    option.store = [set](Options& options, std::int64_t n, const std::string&) { set(options, n); };
    return option;
}

// Takes a pointer to the member to fill, so one store function serves all the path options.
// `names` does not affect what is stored; it picks "file name" or "directory name" in TakeValue's
// message for an empty path.
OptionSpec Path(std::string name, std::string valueName, Names names, std::string help,
                std::string Options::*field) {
    OptionSpec option;
    option.name = std::move(name);
    option.valueName = std::move(valueName);
    option.value = Value::Path;
    option.names = names;
    option.help = std::move(help);
    option.store = [field](Options& options, std::int64_t, const std::string& text) {
        options.*field = text;
    };
    return option;
}

} // namespace

// Holds no line breaks, since UsageText wraps it to the width of the help.
const char* const StopNote =
    "The first Ctrl-C (or SIGTERM or SIGHUP) stops the run cleanly, and its repeats are "
    "ignored; Ctrl-C pressed again at least 2 seconds later ends it at once.";

// Each form comes without the program's name, which UsageText puts in front. The forms are text
// alone: which options go together is enforced by the checks in ParseOptions, so a change to one
// has to be made in the other too.
std::vector<std::string> UsageForms() {
    return {"[--puzzle N | --board FILE] [--log FILE] [--max-solutions N] [--max-moves N] "
            "[--quiet] [--jobs N] [--checkpoint FILE] [--order scan|fewest] [--distinct] "
            "[--png DIR] [--svg DIR] [--force]",
            "--resume FILE [--jobs N] [--checkpoint FILE] [--quiet]",
            "[--puzzle N | --board FILE] --estimate [--probes N] [--seed S] [--jobs N] "
            "[--order scan|fewest] [--distinct]"};
}

// The order of the entries is the order of the help. Built anew at each call, because the highest
// puzzle number comes from the catalogue passed in.
std::vector<OptionSpec> OptionTable(const PuzzelCatalogue& puzzles) {
    // The defaults shown are those an Options starts with, so the help cannot name another.
    const Options defaults;
    std::vector<OptionSpec> table;
    // The reference returned points into the vector, and the next push_back may move the entries.
    // It may therefore be used just within the same statement, as for `drawsPictures` and `alias`
    // below.
    auto add = [&table](OptionSpec option, std::string defaultText = {}) -> OptionSpec& {
        option.defaultText = std::move(defaultText);
        table.push_back(std::move(option));
        return table.back();
    };

    add(Count("--puzzle", "N", 0, puzzles.PuzzelCount, "built-in puzzle",
              [](Options& o, std::int64_t n) { o.puzzle = static_cast<int>(n); }),
        std::to_string(defaults.puzzle));
    add(Path("--board", "FILE", Names::File,
             "a board drawn in text: '.' a square, '#' or space a wall", &Options::boardFile));
    add(Path("--log", "FILE", Names::File, "write every solution to FILE (CRLF line ends)",
             &Options::logFile));
    // INT64_MAX as the highest value stands for no upper end, and TakeValue then words its message
    // "at least 1". `limitsGiven` records that a limit was asked for, which --resume and
    // --estimate both refuse.
    add(Count("--max-solutions", "N", 1, INT64_MAX, "stop after the N-th solution",
              [](Options& o, std::int64_t n) {
                  o.maxSolutions = n;
                  o.limitsGiven = true;
              }));
    add(Count("--max-moves", "N", 1, INT64_MAX, "stop once N placements have been made",
              [](Options& o, std::int64_t n) {
                  o.maxMoves = n;
                  o.limitsGiven = true;
              }));
    add(Switch("--quiet", "do not print the solutions, only the summary",
               [](Options& o) { o.quiet = true; }));
    // 0 is stored as it is; SearchThreads turns it into a number of threads later.
    add(Count("--jobs", "N", 0, 256,
              "search on N threads (0: one per core); the output is the same (both orders)",
              [](Options& o, std::int64_t n) { o.jobs = static_cast<int>(n); }),
        std::to_string(defaults.jobs));
    add(Path("--checkpoint", "FILE", Names::File,
             "save the run's state to FILE every minute (see --checkpoint-interval) and when "
             "interrupted",
             &Options::checkpointFile));
    add(Path("--resume", "FILE", Names::File,
             "continue the run saved in FILE, appending to its log", &Options::resumeFile));
    add(Count("--checkpoint-interval", "SECONDS", 1, MaxCheckpointSeconds, "how often to save",
              [](Options& o, std::int64_t n) { o.checkpointSeconds = n; }),
        std::to_string(defaults.checkpointSeconds));
    // The default is given in words because it is no fixed number. HelpWithRange sees that it does
    // not begin with a digit and writes "default: a depth learnt ...".
    add(Count("--split-depth", "N", 1, 35, "divide the search for other threads at this depth only",
              [](Options& o, std::int64_t n) { o.splitDepth = static_cast<int>(n); }),
        "a depth learnt from the sizes of the pieces given away, so that each keeps a thread "
        "busy for some tens of milliseconds");
    add(Count("--refresh-interval", "N", 1, INT64_MAX, "placements between looks at interrupts",
              [](Options& o, std::int64_t n) { o.refreshInterval = n; }),
        std::to_string(defaults.refreshInterval));

    // Filled in by hand, as the one option whose value is a choice from a list.
    OptionSpec order;
    order.name = "--order";
    order.valueName = "ORDER";
    order.value = Value::Choice;
    order.choices = {"scan", "fewest"};
    order.help = "scan: the first empty square, pieces in ascending number, with the hole check "
                 "and piece 23 restricted by the board's symmetry (the default); fewest: the "
                 "empty square with the fewest placements that fit, every covering of the board "
                 "exactly once";
    // `choice` is the index into `choices` that TakeValue found: "scan" gives 0, "fewest" gives 1.
    // Anything but 0 becomes Fewest, so a third choice needs a case of its own here, and
    // reordering the list would swap the meanings.
    order.store = [](Options& o, std::int64_t choice, const std::string&) {
        o.order = choice == 0 ? Options::Order::Scan : Options::Order::Fewest;
        o.orderGiven = true;
    };
    add(order);
    // Does not select the fewest order itself; ParseOptions refuses --distinct without it. It sets
    // `orderGiven` so that --resume rejects it just as it rejects --order.
    add(Switch("--distinct",
               "with --order fewest: one covering of each set of coverings that are turns or "
               "mirror images of one another under the board's symmetries (the one with the "
               "smallest transcript)",
               [](Options& o) {
                   o.distinct = true;
                   o.orderGiven = true;
               }));

    add(Switch("--estimate", "estimate the size and time of the whole search without running it",
               [](Options& o) { o.estimate = true; }));
    // Two defaults are shown, as the number depends on the order. The second is put in at the end
    // of ParseOptions, since --order may come after --estimate on the command line.
    add(Count("--probes", "N", 1, 1'000'000'000'000, "random descents the estimate averages",
              [](Options& o, std::int64_t n) { o.probes = n; }),
        std::to_string(defaults.probes) + ", " + std::to_string(FewestProbes) +
            " with --order fewest");
    // The lowest value is 0, so the conversion to an unsigned number keeps the value as typed.
    add(Count("--seed", "S", 0, INT64_MAX, "seed of the descents, for a repeatable estimate",
              [](Options& o, std::int64_t n) { o.seed = static_cast<std::uint64_t>(n); }),
        std::to_string(defaults.seed));

    // The picture options stay in the table when the build cannot draw. Their help says so, and
    // TakeValue can then give the reason instead of "unknown option".
    const std::string absent =
        PicturesBuiltIn() ? ""
                          : " Not in this build, which was made without Qt and draws no pictures.";
    add(Path("--png", "DIR", Names::Directory,
             "save every covering as DIR/solution-000001.png, ... (the numbers of the "
             "solutions; DIR is made when missing)" +
                 absent,
             &Options::pngDir))
        .drawsPictures = true;
    add(Path("--svg", "DIR", Names::Directory,
             "the same as SVG pictures, DIR/solution-000001.svg, ..." + absent, &Options::svgDir))
        .drawsPictures = true;
    // Despite its name, `forcePictures` also covers the log file: ParseOptions accepts --force
    // with --log alone.
    add(Switch("--force",
               "replace pictures of an earlier run in those directories, and a --log file "
               "that is not empty (without it either stops tessal-cli before the run). A "
               "resumed run writes the pictures after the checkpoint's last solution: give "
               "--png/--svg again.",
               [](Options& o) { o.forcePictures = true; }));

    // Just sets a flag: parsing goes on, and a wrong argument after --help is still an error.
    add(Switch("--help", "print this help and exit", [](Options& o) { o.help = true; })).alias =
        "-h";
    add(Switch("--version",
               "print the version of the program, and the source revision it was "
               "built from where known, and exit",
               [](Options& o) { o.version = true; }));
    return table;
}

// Fills lines greedily. `start` is the column the caller has already reached, `indent` the column
// where later lines begin. With start 0, indent 2 and width 5, "aa bb cc" becomes "aa bb", which
// fills the 5 columns exactly, then a new line with two spaces and "cc". Runs of spaces shrink to
// one, and a word longer than the line is not cut but runs past the width.
std::string WrapText(const std::string& text, std::size_t start, std::size_t indent,
                     std::size_t width) {
    std::string out;
    std::size_t column = start;
    std::size_t at = 0;
    // True also when `start` is not 0: the first word then follows the caller's label with no
    // space before it and no break, even if it is too long for the line.
    bool lineEmpty = true;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::size_t length = end - at;
        // The 1 is the space before the word. A word ending exactly at `width` still fits.
        if (!lineEmpty && column + 1 + length > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out.append(text, at, length);
        column += length;
        lineEmpty = false;
        at = end;
    }
    return out;
}

// For --jobs the help ends in "(from 0 to 256; default ...)". Just the first character of the
// default decides its wording, so the text for --probes, a number followed by words, still reads
// "default " without a colon. With neither range nor default, the help is returned unchanged.
std::string HelpWithRange(const OptionSpec& option) {
    std::string range;
    if (option.bounded())
        range = "from " + std::to_string(option.lowest) + " to " + std::to_string(option.highest);
    if (!option.defaultText.empty()) {
        if (!range.empty()) range += "; ";
        // A number reads "default 60"; words read "default: a depth learnt ...".
        range += option.defaultText.find_first_not_of("0123456789") == 0 ? "default: " : "default ";
        range += option.defaultText;
    }
    return range.empty() ? option.help : option.help + " (" + range + ")";
}

std::string UsageText(const PuzzelCatalogue& puzzles) {
    constexpr std::size_t Width = 80;
    constexpr std::size_t HelpColumn = 21;
    std::string text;
    const std::string program = "tessal-cli ";
    bool first = true;
    // Both leads are 7 characters and the program's name with its space is 11, so all forms, and
    // their continuation lines, start at column 18.
    for (const std::string& form : UsageForms()) {
        const std::string lead = first ? "usage: " : "       ";
        first = false;
        text += lead + program +
                WrapText(form, lead.size() + program.size(), lead.size() + program.size(), Width) +
                "\n";
    }
    text += "\n";
    for (const OptionSpec& option : OptionTable(puzzles)) {
        std::string label = "  " + option.name;
        if (!option.alias.empty()) label += ", " + option.alias;
        if (!option.valueName.empty()) label += " " + option.valueName;
        // At least two spaces must separate label and help. "  --max-solutions N" has 19
        // characters and just fits, with two spaces up to column 21. "  --checkpoint-interval
        // SECONDS" has 31, so its help begins after three spaces at column 34, and the lines after
        // it return to column 21.
        label += label.size() + 2 <= HelpColumn ? std::string(HelpColumn - label.size(), ' ')
                                                : std::string(3, ' ');
        text += label + WrapText(HelpWithRange(option), label.size(), HelpColumn, Width) + "\n";
    }
    text += "\n";
    text += WrapText(StopNote, 0, 0, Width) + "\n";
    return text;
}

namespace {

// The whole text must be the number: "12x" stops before the end and fails, as do a leading space
// or plus sign. A minus sign is read, leaving negative numbers to the range check. A number too
// large for 64 bits fails here, so it is reported as not being a whole number. `value` may have
// been changed even when the result is false.
bool ParseCount(const std::string& text, std::int64_t& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

// Checks the value given to `option` (written as `arg`) and stores it; the message on failure.
std::optional<std::string> TakeValue(const OptionSpec& option, const std::string& arg,
                                     const std::string& text, Options& options) {
    // Stays 0 for switches and paths, whose store functions ignore it; for a choice it becomes the
    // index of the name.
    std::int64_t count = 0;
    switch (option.value) {
    case Value::None:
        break;
    case Value::Count:
        if (!ParseCount(text, count))
            return "option " + arg + " needs a whole number, not '" + text + "'";
        if (count < option.lowest || count > option.highest)
            return "option " + arg + " must be " +
                   (option.highest == INT64_MAX ? "at least " + std::to_string(option.lowest)
                                                : "from " + std::to_string(option.lowest) + " to " +
                                                      std::to_string(option.highest)) +
                   ", not " + text;
        break;
    case Value::Path:
        // Refusing an empty path lets ParseOptions take a path that is not empty as the sign that
        // its option was given.
        if (text.empty())
            return "option " + option.name + " needs a " +
                   (option.names == Names::Directory ? "directory name" : "file name");
        if (option.drawsPictures && !PicturesBuiltIn())
            return "option " + option.name +
                   " cannot be used: this build was made without Qt and draws no pictures";
        break;
    case Value::Choice: {
        const auto found = std::find(option.choices.begin(), option.choices.end(), text);
        // Lists the names as "scan or fewest"; three would read "a, b or c".
        if (found == option.choices.end()) {
            std::string names;
            for (std::size_t i = 0; i < option.choices.size(); ++i)
                names += (i == 0                           ? ""
                          : i + 1 == option.choices.size() ? " or "
                                                           : ", ") +
                         option.choices[i];
            return "option " + option.name + " must be " + names + ", not '" + text + "'";
        }
        count = found - option.choices.begin();
        break;
    }
    }
    // Reached once the checks have passed, so a refused value leaves `options` as it was.
    option.store(options, count, text);
    return std::nullopt;
}

} // namespace

// Returns at the first error, with no Options; on success the error text is empty. An option given
// twice is no error: the later value replaces the earlier one.
ParseResult ParseOptions(const std::vector<std::string>& args, const PuzzelCatalogue& puzzles) {
    const std::vector<OptionSpec> table = OptionTable(puzzles);
    Options options;
    std::set<std::string> given; // the options on the command line, by name
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Most entries have no alias. Without the test for that, an empty argument would match the
        // first of them.
        const auto option = std::find_if(table.begin(), table.end(), [&arg](const OptionSpec& s) {
            return s.name == arg || (!s.alias.empty() && s.alias == arg);
        });
        if (option == table.end()) return {std::nullopt, "unknown option '" + arg + "'"};
        std::string text;
        // The next argument is taken as the value whatever it looks like: "--log --quiet" logs to
        // a file named "--quiet".
        if (option->value != Value::None) {
            if (i + 1 >= args.size()) return {std::nullopt, "option " + arg + " needs a value"};
            text = args[++i];
        }
        if (auto error = TakeValue(*option, arg, text, options)) return {std::nullopt, *error};
        // Records the full name even when the alias was typed, so the checks below need to look
        // for one spelling.
        given.insert(option->name);
    }
    // The stored number cannot tell: --puzzle followed by its default value leaves `options` as if
    // it had not been given.
    const bool puzzleGiven = given.count("--puzzle") > 0;
    if (options.distinct && options.order != Options::Order::Fewest)
        return {std::nullopt,
                "option --distinct needs --order fewest: the scan order already restricts piece 23 "
                "by the board's symmetry, which is not a count of different coverings"};
    // With --resume, --force needs --png or --svg, because --log is refused there.
    if (options.forcePictures && options.pngDir.empty() && options.svgDir.empty() &&
        options.logFile.empty())
        return {std::nullopt,
                "option --force only applies to the pictures of --png and --svg and to --log"};
    if (puzzleGiven && !options.boardFile.empty())
        return {std::nullopt, "options --puzzle and --board cannot be used together"};
    // Options about how the run is carried out, such as --jobs, --quiet and --checkpoint, may
    // still be given anew.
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
    if ((given.count("--probes") > 0 || given.count("--seed") > 0) && !options.estimate)
        return {std::nullopt, "options --probes and --seed go with --estimate"};
    if (options.estimate && (!options.resumeFile.empty() || !options.logFile.empty() ||
                             !options.checkpointFile.empty() || options.limitsGiven))
        return {std::nullopt, "option --estimate runs no search: it cannot be used with --resume, "
                              "--log, --checkpoint, --max-solutions or --max-moves"};
    // A descent of the fewest order's tree costs far more than one of the scan order's.
    if (options.estimate && options.order == Options::Order::Fewest && given.count("--probes") == 0)
        options.probes = FewestProbes;
    return {options, {}};
}

// hardware_concurrency() may return 0 when the number of cores is not known; the run then gets one
// thread.
int SearchThreads(int jobs) {
    return jobs > 0 ? jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace tessal::cli
