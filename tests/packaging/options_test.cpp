// The parser made from the option table, in-process: every number option's range, default
// and messages as the README documents them, written out here rather than read from the
// table, so that a slip in the table shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "model/puzzels.h"

namespace tessal::cli {
namespace {

// One row of the expectations that the range test and the help test share. Both loop over these
// rows and build their arguments and expected texts from the fields, so a new number option needs
// only a new row.
struct NumberOption {
    std::string name;
    std::int64_t lowest;
    std::int64_t highest; // INT64_MAX: no upper bound
    // Where this is 0, the row's lowest value is 1, so 0 can only mean the option was not given.
    std::int64_t byDefault;
    std::vector<std::string> companions; // what the option needs beside it to be accepted
    // Returns every field as 64 bits, whatever its own type, so one comparison serves all rows.
    std::function<std::int64_t(const Options&)> read;
};

std::vector<NumberOption> NumberOptions() {
    return {
        {"--puzzle", 0, 5, 1, {}, [](const Options& o) { return o.puzzle; }},
        {"--max-solutions", 1, INT64_MAX, 0, {}, [](const Options& o) { return o.maxSolutions; }},
        {"--max-moves", 1, INT64_MAX, 0, {}, [](const Options& o) { return o.maxMoves; }},
        {"--jobs", 0, 256, 1, {}, [](const Options& o) { return o.jobs; }},
        {"--checkpoint-interval",
         1,
         1'000'000'000,
         60,
         {},
         [](const Options& o) { return o.checkpointSeconds; }},
        {"--split-depth", 1, 35, 0, {}, [](const Options& o) { return o.splitDepth; }},
        {"--refresh-interval",
         1,
         INT64_MAX,
         2'000'000,
         {},
         [](const Options& o) { return o.refreshInterval; }},
        {"--probes",
         1,
         1'000'000'000'000,
         100'000,
         {"--estimate"},
         [](const Options& o) { return o.probes; }},
        {"--seed",
         0,
         INT64_MAX,
         1,
         {"--estimate"},
         [](const Options& o) { return static_cast<std::int64_t>(o.seed); }},
    };
}

class OptionsTest : public ::testing::Test {
protected:
    ParseResult parse(std::vector<std::string> args) const {
        return ParseOptions(args, catalogue.puzzels);
    }
    Catalogue catalogue = MakeCatalogue();
};

TEST_F(OptionsTest, NumbersAreTakenAtTheEndsOfTheirRangeAndRefusedBeyond) {
    for (const NumberOption& option : NumberOptions()) {
        SCOPED_TRACE(option.name);
        // Companions go in front, so 7 for --probes is parsed as --estimate --probes 7.
        auto with = [&option](const std::string& value) {
            std::vector<std::string> args = option.companions;
            args.push_back(option.name);
            args.push_back(value);
            return args;
        };
        // The wording the refusal must carry: "from 0 to 256" for --jobs, but "at least 1" for
        // --max-moves, whose highest is INT64_MAX.
        const std::string range =
            option.highest == INT64_MAX
                ? "at least " + std::to_string(option.lowest)
                : "from " + std::to_string(option.lowest) + " to " + std::to_string(option.highest);
        for (const std::int64_t value : {option.lowest, option.highest}) {
            const ParseResult taken = parse(with(std::to_string(value)));
            // Must be an ASSERT, since the next line dereferences the optional.
            ASSERT_TRUE(taken.options) << taken.error;
            EXPECT_EQ(option.read(*taken.options), value);
        }
        // Where the lowest is 0 this gives "-1", which must be reported as a number out of range
        // although it starts with a dash like an option.
        std::vector<std::string> beyond = {std::to_string(option.lowest - 1)};
        // INT64_MAX + 1 would overflow a signed integer, so rows without an upper bound are tested
        // below only.
        if (option.highest != INT64_MAX) beyond.push_back(std::to_string(option.highest + 1));
        for (const std::string& value : beyond) {
            const ParseResult refused = parse(with(value));
            EXPECT_FALSE(refused.options);
            EXPECT_EQ(refused.error,
                      "option " + option.name + " must be " + range + ", not " + value);
        }
        const ParseResult word = parse(with("12x"));
        EXPECT_EQ(word.error, "option " + option.name + " needs a whole number, not '12x'");
        // Companions are left out on purpose: --probes by itself must be told of its missing
        // value, not of the missing --estimate.
        const ParseResult missing = parse({option.name});
        EXPECT_EQ(missing.error, "option " + option.name + " needs a value");

        // Companions alone, so for --probes this parses just --estimate and expects 100000.
        const ParseResult absent = parse(option.companions);
        ASSERT_TRUE(absent.options) << absent.error;
        EXPECT_EQ(option.read(*absent.options), option.byDefault) << "the default";
    }
}

// --help shows a default where there is one to show, and it is the one the parser uses.
TEST_F(OptionsTest, HelpShowsTheDefaultsTheParserUses) {
    const std::string help = UsageText(catalogue.puzzels);
    for (const NumberOption& option : NumberOptions()) {
        SCOPED_TRACE(option.name);
        // The line feed and indent pin the match to the start of an entry, and the closing space
        // keeps a name from matching a longer one that begins with it.
        const std::size_t at = help.find("\n  " + option.name + " ");
        ASSERT_NE(at, std::string::npos) << help;
        const std::size_t next = help.find("\n  --", at + 1);
        // The option's entry, its continuation lines joined.
        std::string entry;
        // Line feeds become spaces and runs of spaces shrink to one, so a range wrapped as "from
        // 1" and "to 35" on the next line is still found as "from 1 to 35".
        for (std::size_t p = at + 1; p < next; ++p) {
            const char c = help[p] == '\n' ? ' ' : help[p];
            if (c != ' ' || entry.empty() || entry.back() != ' ') entry += c;
        }
        // A default of 0 stands for no limit or no fixed choice given, so the help is not required
        // to print it.
        if (option.byDefault != 0) {
            const std::string shown = "default " + std::string(std::to_string(option.byDefault));
            EXPECT_NE(entry.find(shown), std::string::npos) << entry;
        }
        if (option.highest != INT64_MAX && option.highest - option.lowest > 0) {
            EXPECT_NE(entry.find("from " + std::to_string(option.lowest) + " to " +
                                 std::to_string(option.highest)),
                      std::string::npos)
                << entry;
        }
    }
}

// Covers the options that take a word or a name, and the flags. Words are case-sensitive, and an
// empty name gets its own message, unlike a value left out altogether.
TEST_F(OptionsTest, WordsAndNamesAreCheckedAsBefore) {
    struct Case {
        std::vector<std::string> args;
        std::string error; // empty: accepted
    };
    const Case cases[] = {
        {{"--order", "fewest"}, ""},
        {{"--order", "Fewest"}, "option --order must be scan or fewest, not 'Fewest'"},
        {{"--board", ""}, "option --board needs a file name"},
        {{"--log", ""}, "option --log needs a file name"},
        {{"--checkpoint", ""}, "option --checkpoint needs a file name"},
        {{"--resume", ""}, "option --resume needs a file name"},
        {{"--png", ""}, "option --png needs a directory name"},
        {{"--svg", ""}, "option --svg needs a directory name"},
        {{"-q"}, "unknown option '-q'"},
        {{"--version", "--quiet"}, ""},
        {{"-h"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ParseResult result = parse(c.args);
        EXPECT_EQ(result.error, c.error);
        // Error and options exclude each other: a parse yields options exactly when its message is
        // empty.
        EXPECT_EQ(result.options.has_value(), c.error.empty());
    }
    // The table shows only that these are accepted; here the flag must also reach its field.
    EXPECT_TRUE(parse({"--version"}).options->version);
    EXPECT_TRUE(parse({"-h"}).options->help);
}

// With --order fewest an estimate takes fewer descents unless --probes says otherwise.
TEST_F(OptionsTest, FewestEstimateTakesItsOwnDefaultOnlyWhenProbesAreNotGiven) {
    // 5000 replaces the general default of 100000.
    EXPECT_EQ(parse({"--estimate", "--order", "fewest"}).options->probes, 5'000);
    EXPECT_EQ(parse({"--estimate", "--order", "fewest", "--probes", "7"}).options->probes, 7);
    // Giving another number option, even with the same 7, must not count as giving --probes.
    EXPECT_EQ(parse({"--estimate", "--order", "fewest", "--seed", "7"}).options->probes, 5'000);
}

} // namespace
} // namespace tessal::cli
