// tessal-cli over a long run: the same output on any number of threads, interrupted and
// resumed runs that end exactly as an uninterrupted one, and checkpoints that are refused
// when they cannot be trusted.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/checkpoint/checkpointreader.h"

namespace tessal {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::Finished;
using testing::RunToEnd;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

#ifdef NDEBUG
constexpr bool FastBuild = true;
#else
constexpr bool FastBuild = false; // unoptimised, often under the sanitizers
#endif

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

const std::regex& TimingLine() {
    static const std::regex timing(R"(^ *[0-9.]+ sec, ([0-9]+) moves\.\r?\n$)");
    return timing;
}

// The seconds of timing lines differ from run to run; everything else must not.
std::string MaskSeconds(const std::string& text) {
    static const std::regex seconds(R"(^ *[0-9.]+ sec,)");
    std::string masked;
    for (const std::string& line : SplitLines(text))
        masked += std::regex_replace(line, seconds, "<seconds> sec,");
    return masked;
}

// Standard output cut into its parts.
struct Printed {
    std::string head;                // analysis lines
    std::vector<std::string> blocks; // one per solution, seconds masked
    std::vector<std::int64_t> moves; // the move count of each
    std::string summary;             // from "Ready" or "Stopped" to the end
    std::string status;              // "Ready", "Stopped" or "" when missing
    std::int64_t moveCount = -1;
    std::string boardRows;
};

Printed Parse(const std::string& out) {
    Printed p;
    const std::vector<std::string> lines = SplitLines(out);
    std::size_t i = 0;
    for (; i < lines.size() && lines[i].rfind("Solution ", 0) != 0 && lines[i] != "Ready\n" &&
           lines[i] != "Stopped\n";
         ++i)
        p.head += lines[i];
    while (i < lines.size() && lines[i].rfind("Solution ", 0) == 0) {
        std::string block;
        std::smatch m;
        for (; i < lines.size(); ++i) {
            block += lines[i];
            if (std::regex_match(lines[i], m, TimingLine())) break;
        }
        if (i < lines.size()) p.moves.push_back(std::stoll(m[1].str()));
        if (++i < lines.size()) block += lines[i++]; // the empty line
        p.blocks.push_back(MaskSeconds(block));
    }
    if (i < lines.size()) {
        p.status = lines[i].substr(0, lines[i].size() - 1);
        for (std::size_t k = i; k < lines.size(); ++k)
            p.summary += lines[k];
        if (i + 1 < lines.size() && lines[i + 1].rfind("moves: ", 0) == 0)
            p.moveCount = std::stoll(lines[i + 1].substr(7));
        for (std::size_t k = i + 3; k < lines.size(); ++k)
            p.boardRows += lines[k];
    }
    return p;
}

std::string ToCrlf(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

std::string Join(const std::vector<std::string>& parts, std::size_t from = 0,
                 std::size_t to = SIZE_MAX) {
    std::string text;
    for (std::size_t i = from; i < std::min(to, parts.size()); ++i)
        text += parts[i];
    return text;
}

std::string Rectangle(int width, int height) {
    std::string text;
    for (int r = 0; r < height; ++r)
        text += std::string(static_cast<std::size_t>(width), '.') + "\n";
    return text;
}

// Shapes with walls and holes, always the same ones.
std::vector<std::string> GeneratedBoards(int count) {
    std::mt19937 random(20240611);
    std::vector<std::string> boards;
    while (static_cast<int>(boards.size()) < count) {
        const int width = 4 + static_cast<int>(random() % 4),
                  height = 3 + static_cast<int>(random() % 3);
        std::string text;
        int squares = 0;
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const bool wall = random() % 6 == 0;
                text += wall ? '#' : '.';
                squares += !wall;
            }
            text += '\n';
        }
        if (squares >= 6) boards.push_back(text);
    }
    return boards;
}

class LongRunCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessal-longrun-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string board(const std::string& text, const std::string& name = "board.txt") const {
        WriteFile(dir / name, text);
        return path(name);
    }

    fs::path dir;
};

// ---- The same output on any number of threads --------------------------------------------

struct Limits {
    const char* what;
    std::int64_t maxSolutions = 0, maxMoves = 0;
};

Args WithLimits(Args args, const Limits& limits) {
    if (limits.maxSolutions > 0)
        args.insert(args.end(), {"--max-solutions", std::to_string(limits.maxSolutions)});
    if (limits.maxMoves > 0)
        args.insert(args.end(), {"--max-moves", std::to_string(limits.maxMoves)});
    return args;
}

class SameOnAnyThreads : public LongRunCliTest {
protected:
    // Runs on one thread, then on 2 and 3 threads dividing the work as they go and with the
    // depth set at 1 to 4, and compares.
    Finished expectSame(const Args& boardArgs, const Limits& limits, bool allSplits = true) {
        SCOPED_TRACE(limits.what);
        // Workers look at a stop only every refresh interval, so a small one keeps these short
        // runs short; it changes nothing they report.
        Args args = WithLimits(boardArgs, limits);
        args.insert(args.end(), {"--refresh-interval", "4096"});
        Args one = args;
        one.insert(one.end(), {"--jobs", "1", "--log", path("one.log"), "--force"});
        const Finished base = RunToEnd(one);
        EXPECT_EQ(base.exitCode, 0) << base.err;
        EXPECT_EQ(base.err, "");
        const std::string baseOut = MaskSeconds(base.out),
                          baseLog = MaskSeconds(ReadFile(path("one.log")));
        int combination = 0;
        for (int jobs : {2, 3})
            for (int depth = 0; depth <= 4; ++depth) {
                if (!allSplits && depth > 0 && combination++ % 3 != 0) continue;
                SCOPED_TRACE(::testing::Message()
                             << "--jobs " << jobs << " --split-depth " << depth);
                Args many = args;
                many.insert(many.end(),
                            {"--jobs", std::to_string(jobs), "--log", path("many.log"), "--force"});
                if (depth > 0) many.insert(many.end(), {"--split-depth", std::to_string(depth)});
                const Finished run = RunToEnd(many);
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(MaskSeconds(run.out), baseOut);
                EXPECT_EQ(MaskSeconds(ReadFile(path("many.log"))), baseLog);
            }
        return base;
    }

    // Every kind of limit, placed from what the unlimited run shows.
    void checkBoard(const Args& boardArgs, std::int64_t budget) {
        const Finished full =
            expectSame(WithLimits(boardArgs, {"budget", 0, budget}), {"no limit"});
        const Printed p = Parse(full.out);
        ASSERT_FALSE(p.status.empty()) << full.out;
        const std::int64_t moves = p.moveCount;
        const auto solutions = static_cast<std::int64_t>(p.moves.size());
        std::vector<Limits> limits = {
            {"first move", 0, 1},
            {"second move, in the prefix", 0, 2},
            {"inside the first subtree", 0, 7},
            {"the last move", 0, moves},
            {"the move before the last", 0, std::max<std::int64_t>(1, moves - 1)},
            {"beyond the end", solutions + 1, moves + 1},
        };
        if (solutions > 0) {
            const std::size_t k = p.moves.size() / 2;
            limits.push_back({"the first solution", 1, 0});
            limits.push_back({"the last solution", solutions, 0});
            limits.push_back({"a middle solution", static_cast<std::int64_t>(k) + 1, 0});
            limits.push_back({"on a solution's move", 0, p.moves[k]});
            limits.push_back({"just after a solution's move", 0, p.moves[k] + 1});
            limits.push_back({"on the first solution's move", 0, p.moves[0]});
            limits.push_back(
                {"both, the solutions first", static_cast<std::int64_t>(k) + 1, p.moves[k] + 1});
            limits.push_back(
                {"both, the moves first", static_cast<std::int64_t>(k) + 1, p.moves[k]});
        }
        for (Limits& l : limits)
            if (budget > 0 && (l.maxMoves == 0 || l.maxMoves > budget)) l.maxMoves = budget;
        for (std::size_t i = 0; i < limits.size(); ++i)
            expectSame(boardArgs, limits[i], false);
    }
};

TEST_F(SameOnAnyThreads, Rectangles) {
    const std::pair<int, int> sizes[] = {{6, 1}, {6, 2}, {4, 3}, {6, 3}, {6, 4}, {3, 8}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(::testing::Message() << w << " by " << h);
        checkBoard({"--board", board(Rectangle(w, h))}, 0);
    }
}

TEST_F(SameOnAnyThreads, ShapesWithWallsAndHoles) {
    for (const std::string& text : GeneratedBoards(FastBuild ? 12 : 6)) {
        SCOPED_TRACE(text);
        checkBoard({"--board", board(text)}, FastBuild ? 400'000 : 100'000);
    }
}

TEST_F(SameOnAnyThreads, BuiltInPuzzlesOnABudget) {
    for (int puzzle = 0; puzzle <= 5; ++puzzle) {
        SCOPED_TRACE(::testing::Message() << "--puzzle " << puzzle);
        const std::int64_t budget = (FastBuild ? 60'000 : 15'000) + 1'013 * puzzle;
        expectSame({"--puzzle", std::to_string(puzzle), "--quiet"}, {"budget", 0, budget});
    }
}

// Where users stop long runs on the built-in puzzles: a limit in the first placements, one
// deep in the tree after the threads have divided the work many times, and limits on the
// coverings, whose places come from the run on one thread.
TEST_F(SameOnAnyThreads, BuiltInPuzzlesWithLimitsAnywhere) {
    const std::int64_t deep = FastBuild ? 1'000'003 : 100'003;
    for (int puzzle = 1; puzzle <= 5; ++puzzle) {
        SCOPED_TRACE(::testing::Message() << "--puzzle " << puzzle);
        const Args boardArgs = {"--puzzle", std::to_string(puzzle)};
        for (const Limits& limits :
             {Limits{"the first placement", 0, 1}, Limits{"in the first levels", 0, 6},
              Limits{"deep in the tree", 0, deep}})
            expectSame(boardArgs, limits, false);
    }
    // Puzzle 4 has coverings early: at about 0.8 and 2 million moves.
    const Args puzzle4 = {"--puzzle", "4"};
    const Finished budget = RunToEnd(WithLimits({"--puzzle", "4", "--jobs", "1"},
                                                {"budget", 0, FastBuild ? 2'100'000 : 900'000}));
    const Printed p = Parse(budget.out);
    ASSERT_GE(p.moves.size(), 2u) << budget.out;
    for (const Limits& limits :
         {Limits{"the first covering", 1, 0}, Limits{"the second covering", 2, 0},
          Limits{"on a covering's move", 0, p.moves[1]},
          Limits{"just after a covering's move", 0, p.moves[0] + 1}})
        expectSame(puzzle4, limits, false);
}

// With a refresh every 64 moves a search may get only some thousand moves or 64 coverings
// ahead of the first unit: searches stop there and are continued later, again and again,
// the first unit is divided whenever the others wait for it, and units stop with their
// coverings in hand. Built-in puzzles stopped deep in the tree and on a covering, and
// boards rich in coverings, on two and three threads against one.
TEST_F(SameOnAnyThreads, SearchesKeptCloseToTheFirstUnit) {
    struct Case {
        Args boardArgs;
        Limits limits;
    };
    const std::int64_t deep = FastBuild ? 600'011 : 60'011;
    const Case cases[] = {
        {{"--puzzle", "1", "--quiet"}, {"puzzle 1, deep in the tree", 0, deep}},
        {{"--puzzle", "2", "--quiet"}, {"puzzle 2, deep in the tree", 0, deep + 1'000}},
        {{"--puzzle", "5", "--quiet"}, {"puzzle 5, deep in the tree", 0, deep + 2'000}},
        {{"--puzzle", "4", "--quiet"}, {"puzzle 4, on its first covering", 1, 0}},
        {{"--board", board(Rectangle(6, 6), "six.txt"), "--quiet"},
         {"6 by 6, many coverings", FastBuild ? 20'000 : 3'000, 0}},
        {{"--board", board(Rectangle(6, 5), "five.txt"), "--quiet"}, {"6 by 5, to the end", 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limits.what);
        Args one = WithLimits(c.boardArgs, c.limits);
        one.insert(one.end(), {"--jobs", "1", "--log", path("one.log"), "--force"});
        const Finished base = RunToEnd(one);
        ASSERT_EQ(base.exitCode, 0) << base.err;
        const std::string baseLog = MaskSeconds(ReadFile(path("one.log")));
        for (const char* jobs : {"2", "3"}) {
            SCOPED_TRACE(::testing::Message() << "--jobs " << jobs);
            Args many = WithLimits(c.boardArgs, c.limits);
            many.insert(many.end(), {"--jobs", jobs, "--refresh-interval", "64", "--log",
                                     path("many.log"), "--force"});
            const Finished run = RunToEnd(many);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(MaskSeconds(run.out), MaskSeconds(base.out));
            EXPECT_TRUE(MaskSeconds(ReadFile(path("many.log"))) == baseLog) << "the logs differ";
        }
    }
}

// The fewest-choices order with a refresh every few moves: searches divide themselves at
// almost every step, deep and shallow, stop at their reach and are continued again and again;
// units are searched again up to a limit that falls inside them.
TEST_F(SameOnAnyThreads, FewestOrderDividedAtEveryStep) {
    struct Case {
        Args boardArgs;
        Limits limits;
    };
    const std::string fiveRows = board(Rectangle(6, 5), "five.txt");
    const std::string fourRows = board(Rectangle(9, 4), "nine.txt");
    const Case cases[] = {
        {{"--board", fiveRows}, {"6 by 5, to the end", 0, 0}},
        {{"--board", fiveRows, "--distinct"}, {"6 by 5, distinct, to the end", 0, 0}},
        {{"--board", fiveRows}, {"6 by 5, a covering deep in the run", 9'001, 0}},
        {{"--board", fiveRows, "--distinct"},
         {"6 by 5, distinct, a move deep in the run", 0, 30'011}},
        {{"--board", fourRows, "--distinct", "--quiet"},
         {"9 by 4, distinct, both limits", 15'000, FastBuild ? 200'003 : 50'003}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limits.what);
        Args order = {"--order", "fewest"};
        order.insert(order.end(), c.boardArgs.begin(), c.boardArgs.end());
        Args one = WithLimits(order, c.limits);
        one.insert(one.end(), {"--jobs", "1", "--log", path("one.log"), "--force"});
        const Finished base = RunToEnd(one);
        ASSERT_EQ(base.exitCode, 0) << base.err;
        const std::string baseLog = MaskSeconds(ReadFile(path("one.log")));
        for (const char* jobs : {"2", "3"}) {
            SCOPED_TRACE(::testing::Message() << "--jobs " << jobs);
            Args many = WithLimits(order, c.limits);
            many.insert(many.end(), {"--jobs", jobs, "--refresh-interval", "16", "--log",
                                     path("many.log"), "--force"});
            const Finished run = RunToEnd(many);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(MaskSeconds(run.out), MaskSeconds(base.out));
            EXPECT_TRUE(MaskSeconds(ReadFile(path("many.log"))) == baseLog) << "the logs differ";
        }
    }
}

// Random boards under random limits, as a hostile user would try them: the same output on
// one thread as on two or three, with the work divided wherever the refreshes fall.
TEST_F(SameOnAnyThreads, RandomBoardsUnderRandomLimits) {
    std::mt19937 random(20261215);
    auto below = [&random](std::int64_t n) {
        return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(n));
    };
    for (int trial = 0; trial < (FastBuild ? 60 : 15); ++trial) {
        const int width = 4 + static_cast<int>(below(5)), height = 3 + static_cast<int>(below(4));
        std::string text;
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c)
                text += below(7) == 0 ? '#' : '.';
            text += '\n';
        }
        SCOPED_TRACE(text);
        const Args boardArgs = {"--board", board(text)};
        const Finished whole =
            RunToEnd(WithLimits(boardArgs, {"budget", 0, FastBuild ? 400'000 : 100'000}));
        if (whole.exitCode != 0) continue; // a board the analysis refuses
        const Printed p = Parse(whole.out);
        ASSERT_FALSE(p.status.empty()) << whole.out;
        if (p.moveCount == 0) continue; // nothing fits anywhere
        Limits limits{"random", 0, 1 + below(p.moveCount)};
        if (!p.moves.empty() && below(2) == 0)
            limits.maxSolutions = 1 + below(static_cast<std::int64_t>(p.moves.size()));
        SCOPED_TRACE(::testing::Message() << "--max-moves " << limits.maxMoves
                                          << " --max-solutions " << limits.maxSolutions);
        Args one = WithLimits(boardArgs, limits);
        one.insert(one.end(), {"--jobs", "1", "--log", path("one.log"), "--force"});
        const Finished base = RunToEnd(one);
        ASSERT_EQ(base.exitCode, 0) << base.err;
        Args many = WithLimits(boardArgs, limits);
        many.insert(many.end(),
                    {"--jobs", std::to_string(2 + below(2)), "--refresh-interval",
                     std::to_string(16 + below(4000)), "--log", path("many.log"), "--force"});
        const Finished run = RunToEnd(many);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(MaskSeconds(run.out), MaskSeconds(base.out));
        EXPECT_TRUE(MaskSeconds(ReadFile(path("many.log"))) ==
                    MaskSeconds(ReadFile(path("one.log"))))
            << "the logs differ";
    }
}

// ---- Interrupted and resumed --------------------------------------------------------------

// What an uninterrupted single-threaded run on the interrupt tests' board shows.
struct Uninterrupted {
    Args boardArgs;
    Printed printed;
    std::string log; // seconds masked
    double seconds = 0;
};

// 64-bit FNV-1a, written out here so that re-signed checkpoints do not lean on the code
// under test.
std::uint64_t Fnv1a(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char ch : bytes) {
        hash ^= ch;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string Resign(const std::string& checkpoint) {
    const std::string body = checkpoint.substr(0, checkpoint.rfind("checksum "));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(body)));
    return body + "checksum " + hex + "\n";
}

// When to send the signal.
struct Trigger {
    double fraction = -1;    // of the uninterrupted run's time
    int afterSolution = 0;   // as soon as the leg has printed this many solutions
    bool afterLabel = false; // as soon as the first line is out
    bool blocked = false;    // after this long without reading its output, so that it waits
                             // in a write
    bool handlers = false;   // as soon as it catches the signal: during its start-up, while it
                             // reads a checkpoint and its log
};

// How the stop reaches the process.
enum class Delivery {
    Once,
    // Twice, as coreutils `timeout` sends it: to the process, then (once it has taken that)
    // to its process group; or the other way round, as a shell forwarding a signal may.
    ProcessThenGroup,
    GroupThenProcess,
};

struct Leg {
    int jobs = 1;
    std::optional<Trigger> trigger; // none: the leg runs to the end
    int signal = SIGINT;
    Delivery delivery = Delivery::Once;
};

Trigger After(double fraction) {
    return {fraction, 0, false, false};
}
Trigger AfterSolution(int n) {
    return {-1, n, false, false};
}
Trigger AtStart() {
    return {-1, 0, true, false};
}
Trigger WhileBlocked(double fraction) {
    return {fraction, 0, false, true};
}
Trigger DuringStartUp() {
    return {-1, 0, false, false, true};
}
Leg Stop(int jobs, Trigger trigger, int signal = SIGINT) {
    return {jobs, trigger, signal};
}
Leg End(int jobs) {
    return {jobs, std::nullopt, SIGINT};
}
Leg Burst(int jobs, Trigger trigger, int signal, Delivery delivery) {
    return {jobs, trigger, signal, delivery};
}

struct Plan {
    const char* name;
    std::vector<Leg> legs; // the first starts the run, the others resume it
};

class InterruptAndResume : public LongRunCliTest {
protected:
    static const Uninterrupted& reference() {
        static const Uninterrupted ref = [] {
            Uninterrupted u;
            const fs::path where =
                fs::temp_directory_path() / ("tessal-longrun-ref-" + std::to_string(getpid()));
            // A folder of an earlier process with this number may still be there, its log
            // with it; the reference run must start afresh.
            fs::remove_all(where);
            fs::create_directories(where);
            WriteFile(where / "board.txt", Rectangle(6, 5));
            // The board file stays: the runs read it by name.
            u.boardArgs = {"--board", (where / "board.txt").string()};
            Args args = u.boardArgs;
            args.insert(args.end(), {"--jobs", "1", "--log", (where / "ref.log").string()});
            const auto start = std::chrono::steady_clock::now();
            const Finished run = RunToEnd(args);
            u.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(run.exitCode, 0) << run.err;
            u.printed = Parse(run.out);
            u.log = MaskSeconds(ReadFile(where / "ref.log"));
            return u;
        }();
        return ref;
    }

    // One leg stopped by a signal: checks what it printed, logged and saved against the
    // uninterrupted run, and adds its solutions to `shown`.
    void stoppedLeg(const Args& args, const Leg& leg, std::vector<std::string>& shown) {
        const Uninterrupted& ref = reference();
        Child::Command command = Child::CliCommand(args);
        command.ownGroup = leg.delivery != Delivery::Once;
        Child child(command);
        const Trigger& t = *leg.trigger;
        if (t.handlers) {
            EXPECT_TRUE(child.waitUntilCaught(leg.signal, 60s));
        } else if (t.afterLabel) {
            EXPECT_TRUE(child.readUntil(
                [](const std::string& out) { return out.find('\n') != std::string::npos; }, 60s));
        } else if (t.afterSolution > 0) {
            // Counted from the first solution this leg shows.
            const std::string label =
                "Solution " +
                std::to_string(shown.size() + static_cast<std::size_t>(t.afterSolution)) + ":\n";
            EXPECT_TRUE(child.readUntil(
                [&](const std::string& out) {
                    const std::size_t at = out.find(label);
                    return at != std::string::npos &&
                           out.find(" moves.\n", at) != std::string::npos;
                },
                60s));
        } else if (t.blocked) {
            EXPECT_TRUE(child.readUntil(
                [](const std::string& out) { return out.find('\n') != std::string::npos; }, 60s));
            std::this_thread::sleep_for(
                std::chrono::milliseconds(static_cast<int>(t.fraction * ref.seconds * 1000)));
        } else {
            // Counted from the first line: a signal before it may end the tool at once.
            EXPECT_TRUE(child.readUntil(
                [](const std::string& out) { return out.find('\n') != std::string::npos; }, 60s));
            // On a machine busier while the reference ran than now, that time could take the
            // leg to the end of the run, leaving nothing for the legs after it: it stops half
            // way through the coverings left at the latest.
            const std::size_t left = ref.printed.blocks.size() - shown.size();
            const std::string halfway =
                "Solution " + std::to_string(shown.size() + left / 2 + 1) + ":\n";
            child.readUntil(
                [&](const std::string& out) { return out.find(halfway) != std::string::npos; },
                std::chrono::milliseconds(static_cast<int>(t.fraction * ref.seconds * 1000)));
        }
        switch (leg.delivery) {
        case Delivery::Once:
            child.signal(leg.signal);
            break;
        case Delivery::ProcessThenGroup:
            child.signal(leg.signal);
            EXPECT_TRUE(child.waitUntilTaken(leg.signal, 30s));
            child.signalGroup(leg.signal);
            break;
        case Delivery::GroupThenProcess:
            child.signalGroup(leg.signal);
            EXPECT_TRUE(child.waitUntilTaken(leg.signal, 30s));
            child.signal(leg.signal);
            break;
        }
        EXPECT_EQ(child.finish(), 128 + leg.signal) << child.err();
        EXPECT_EQ(child.err(), "");
        const Printed p = Parse(child.out());
        ASSERT_EQ(p.status, "Stopped") << p.summary;
        shown.insert(shown.end(), p.blocks.begin(), p.blocks.end());

        // What was shown so far is the uninterrupted run's beginning: every solution found up
        // to the move where the run stopped, and none after it.
        ASSERT_LE(shown.size(), ref.printed.blocks.size());
        EXPECT_EQ(Join(shown), Join(ref.printed.blocks, 0, shown.size()));
        EXPECT_EQ(p.summary.substr(0, p.summary.size() - p.boardRows.size()),
                  "Stopped\nmoves: " + std::to_string(p.moveCount) +
                      "\nsolutions: " + std::to_string(shown.size()) + "\n");
        if (!shown.empty()) {
            EXPECT_LE(ref.printed.moves[shown.size() - 1], p.moveCount);
        }
        if (shown.size() < ref.printed.moves.size()) {
            // Equal when the stop came at the end of the step whose placement completed the
            // next covering: that covering is reported by the step after, which never comes.
            EXPECT_GE(ref.printed.moves[shown.size()], p.moveCount);
        }
        // The board as the single-threaded run leaves it at that move. Only on one thread:
        // on several, a stop shows the position where the merge stands, which may lie a few
        // backtracks past the board at that move (a known difference, display only).
        if (p.moveCount > 0 && leg.jobs == 1) {
            Args limited = ref.boardArgs;
            limited.insert(limited.end(), {"--quiet", "--max-moves", std::to_string(p.moveCount)});
            const Finished there = RunToEnd(limited);
            EXPECT_EQ(p.boardRows, Parse(there.out).boardRows);
        }

        // The log holds exactly the solutions shown, and the checkpoint records it.
        const std::string log = ReadFile(path("run.log"));
        EXPECT_EQ(MaskSeconds(log), ToCrlf(Join(shown)));
        Checkpoint saved;
        const auto error = ReadCheckpointFile(path("run.checkpoint"), saved);
        ASSERT_FALSE(error.has_value()) << *error;
        EXPECT_EQ(saved.logLength, log.size());
        EXPECT_EQ(saved.logHash, Fnv1a(log));
        EXPECT_EQ(saved.position.solutionCount, static_cast<std::int32_t>(shown.size()));
        EXPECT_FALSE(fs::exists(path("run.checkpoint.tmp")));
    }

    void follow(const Plan& plan) {
        SCOPED_TRACE(plan.name);
        const Uninterrupted& ref = reference();
        ASSERT_EQ(ref.printed.status, "Ready");
        fs::remove(path("run.log"));
        fs::remove(path("run.checkpoint"));
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < plan.legs.size(); ++i) {
            const Leg& leg = plan.legs[i];
            SCOPED_TRACE(::testing::Message() << "leg " << i + 1 << ", --jobs " << leg.jobs);
            Args args = i == 0 ? ref.boardArgs : Args{"--resume", path("run.checkpoint")};
            if (i == 0)
                args.insert(args.end(),
                            {"--log", path("run.log"), "--checkpoint", path("run.checkpoint")});
            args.insert(args.end(),
                        {"--jobs", std::to_string(leg.jobs), "--refresh-interval", "97"});
            if (leg.trigger) {
                stoppedLeg(args, leg, shown);
                if (::testing::Test::HasFatalFailure()) return;
                continue;
            }
            const Finished last = RunToEnd(args);
            EXPECT_EQ(last.exitCode, 0) << last.err;
            EXPECT_EQ(last.err, "");
            const Printed p = Parse(last.out);
            EXPECT_EQ(p.head, ref.printed.head);
            shown.insert(shown.end(), p.blocks.begin(), p.blocks.end());
            EXPECT_EQ(p.summary, ref.printed.summary);
            EXPECT_EQ(shown.size(), ref.printed.blocks.size());
            EXPECT_TRUE(Join(shown) == Join(ref.printed.blocks)) << "the solutions differ";
            EXPECT_TRUE(MaskSeconds(ReadFile(path("run.log"))) == ref.log) << "the logs differ";
        }
    }
};

TEST_F(InterruptAndResume, AfterADelay) {
    const Plan plans[] = {
        {"one thread", {Stop(1, After(0.3)), End(1)}},
        {"two threads, resumed on three", {Stop(2, After(0.1)), End(3)}},
        {"three threads, resumed on one", {Stop(3, After(0.5)), End(1)}},
        {"one thread, resumed on two", {Stop(1, After(0.05)), End(2)}},
    };
    for (const Plan& plan : plans)
        follow(plan);
}

TEST_F(InterruptAndResume, RightAfterASolution) {
    const Plan plans[] = {
        {"the first, one thread", {Stop(1, AfterSolution(1)), End(2)}},
        {"the first, two threads", {Stop(2, AfterSolution(1)), End(1)}},
        {"a later one, three threads", {Stop(3, AfterSolution(700)), End(3)}},
        {"a later one, two threads", {Stop(2, AfterSolution(2500)), End(2)}},
    };
    for (const Plan& plan : plans)
        follow(plan);
}

TEST_F(InterruptAndResume, AsSoonAsItStarts) {
    const Plan plans[] = {
        {"one thread", {Stop(1, AtStart()), End(1)}},
        {"three threads", {Stop(3, AtStart()), End(2)}},
    };
    for (const Plan& plan : plans)
        follow(plan);
}

// The output is a pipe nobody reads for a while: the signal lands while the tool waits in a
// write, which must carry on afterwards, not fail.
TEST_F(InterruptAndResume, WhileWaitingToWrite) {
    const Plan plans[] = {
        {"one thread", {Stop(1, WhileBlocked(0.5)), End(1)}},
        {"two threads", {Stop(2, WhileBlocked(0.5)), End(3)}},
    };
    for (const Plan& plan : plans)
        follow(plan);
}

TEST_F(InterruptAndResume, AgainAndAgain) {
    follow({"interrupted three times",
            {Stop(2, AfterSolution(300)), Stop(3, After(0.15)), Stop(1, AfterSolution(1500)),
             End(2)}});
}

TEST_F(InterruptAndResume, Terminated) {
    follow(
        {"SIGTERM", {Stop(2, After(0.2), SIGTERM), Stop(1, AfterSolution(900), SIGTERM), End(3)}});
}

// One stop delivered twice, the second time after the first was taken (as `timeout`, Slurm or
// a forwarding shell deliver it), stops the run once and cleanly, on any number of threads;
// SIGHUP (a closed terminal or SSH session) stops it as SIGTERM does.
TEST_F(InterruptAndResume, ARepeatedStopIsOneStop) {
    using enum Delivery;
    const Plan plans[] = {
        {"SIGINT, one thread", {Burst(1, After(0.2), SIGINT, ProcessThenGroup), End(2)}},
        {"SIGINT to the group first, two threads",
         {Burst(2, AfterSolution(500), SIGINT, GroupThenProcess), End(1)}},
        {"SIGTERM, two threads", {Burst(2, After(0.1), SIGTERM, ProcessThenGroup), End(2)}},
        {"SIGHUP, one thread", {Burst(1, AfterSolution(300), SIGHUP, GroupThenProcess), End(2)}},
        {"during a resume's start-up",
         {Stop(2, AfterSolution(2000)), Burst(1, DuringStartUp(), SIGTERM, ProcessThenGroup),
          Burst(2, DuringStartUp(), SIGHUP, GroupThenProcess), End(2)}},
    };
    for (const Plan& plan : plans)
        follow(plan);
}

// A checkpoint of the previous format, as a single-threaded run wrote it (its position, the
// counts so far and nothing pending), still resumes, on any number of threads.
TEST_F(InterruptAndResume, FromACheckpointOfThePreviousFormat) {
    const Uninterrupted& ref = reference();
    Child child(Args{ref.boardArgs[0], ref.boardArgs[1], "--log", path("run.log"), "--checkpoint",
                     path("run.checkpoint"), "--jobs", "1", "--refresh-interval", "97"});
    ASSERT_TRUE(child.readUntil(
        [](const std::string& out) { return out.find("Solution 300:") != std::string::npos; },
        60s));
    child.signal(SIGINT);
    ASSERT_EQ(child.finish(), 130) << child.err();
    const std::string now = ReadFile(path("run.checkpoint"));
    // Written again in the old layout: "merged 0 S", "prefix MOVES 0 0", the position, "pending 0".
    const std::smatch m = [&] {
        std::smatch found;
        static const std::regex unit(
            R"(merged 0 ([0-9]+)\nunits 1\nunit started 0 ([0-9]+) [0-9]+ 0 0\nstart 1 1 0 0\ncurrent ([^\n]*\n(?:placed [^\n]*\n)*))");
        EXPECT_TRUE(std::regex_search(now, found, unit)) << now;
        return found;
    }();
    if (m.empty()) return;
    std::string old = now.substr(0, static_cast<std::size_t>(m.position(0)));
    old.replace(0, old.find('\n'), "tessal-checkpoint 2");
    old += "merged 0 " + m[1].str() + "\nprefix " + m[2].str() + " 0 0\nposition " + m[3].str() +
           "pending 0\n";
    for (const int jobs : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "--jobs " << jobs);
        WriteFile(path("old.checkpoint"), Resign(old + "checksum 0\n"));
        const std::string log = ReadFile(path("run.log"));
        const Finished run =
            RunToEnd({"--resume", path("old.checkpoint"), "--jobs", std::to_string(jobs)});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Parse(run.out).summary, ref.printed.summary);
        EXPECT_TRUE(MaskSeconds(ReadFile(path("run.log"))) == ref.log) << "the logs differ";
        WriteFile(path("run.log"), log);
    }
}

// A unit saved fresh after some of its coverings were reported (as tessal-mpi saves one whose
// progress it could not learn) is searched again from its start past those coverings, on any
// number of threads: none of them is reported twice, and none is left out.
TEST_F(InterruptAndResume, FromAUnitSavedFresh) {
    const Uninterrupted& ref = reference();
    static const std::regex started(
        R"(unit started ([0-9]+) [0-9]+ ([0-9]+) 0 0\n(start [^\n]*\n(?:placed [^\n]*\n)*)current [^\n]*\n(?:placed [^\n]*\n)*)");
    for (const int stopAfter : {1, 2500}) {
        SCOPED_TRACE(::testing::Message() << "stopped after solution " << stopAfter);
        Child child(Args{ref.boardArgs[0], ref.boardArgs[1], "--log", path("run.log"), "--force",
                         "--checkpoint", path("run.checkpoint"), "--jobs", "1",
                         "--refresh-interval", "97"});
        const std::string label = "Solution " + std::to_string(stopAfter) + ":\n";
        ASSERT_TRUE(child.readUntil(
            [&](const std::string& out) { return out.find(label) != std::string::npos; }, 60s));
        child.signal(SIGINT);
        ASSERT_EQ(child.finish(), 130) << child.err();
        const std::string saved = ReadFile(path("run.checkpoint"));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(saved, m, started)) << saved;
        ASSERT_NE(m[2].str(), "0");
        const std::string fresh = m.prefix().str() + "unit fresh " + m[1].str() + " 0 " +
                                  m[2].str() + " 0 0\n" + m[3].str() + m.suffix().str();
        const std::string log = ReadFile(path("run.log"));
        for (const int jobs : {2, 3}) {
            SCOPED_TRACE(::testing::Message() << "--jobs " << jobs);
            WriteFile(path("fresh.checkpoint"), Resign(fresh));
            WriteFile(path("run.log"), log);
            const Finished run =
                RunToEnd({"--resume", path("fresh.checkpoint"), "--jobs", std::to_string(jobs),
                          "--refresh-interval", "97", "--quiet"});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(Parse(run.out).summary, ref.printed.summary);
            EXPECT_TRUE(MaskSeconds(ReadFile(path("run.log"))) == ref.log) << "the logs differ";
        }
    }
}

// A checkpoint written every second survives the process being killed: resumed from a copy
// taken while it ran, the run ends as an uninterrupted one, the log cut back to the
// solutions the copy records.
TEST_F(LongRunCliTest, PeriodicCheckpointAfterAKill) {
    // Long enough, with the fast engine on two threads, for a checkpoint a second to come
    // round and the run still to be going well after it; on a board with a covering every
    // million moves or so, whose log stays small (a rectangle's would take hundreds of
    // megabytes in that time, and the test would time the disk).
    const Args args = {"--puzzle", "1", "--quiet", "--max-moves",
                       FastBuild ? "200000000" : "1500000"};
    Args plain = args;
    plain.insert(plain.end(), {"--jobs", "1", "--log", path("ref.log")});
    const Finished ref = RunToEnd(plain);
    ASSERT_EQ(ref.exitCode, 0) << ref.err;

    Args watched = args;
    watched.insert(watched.end(), {"--jobs", "2", "--log", path("run.log"), "--checkpoint",
                                   path("run.checkpoint"), "--checkpoint-interval", "1"});
    Child child(watched);
    ASSERT_TRUE(child.readUntil(
        [&](const std::string&) { return fs::exists(path("run.checkpoint")); }, 60s))
        << "no checkpoint written while the run lasted";
    // Frozen while the copy is taken, so that a loaded machine cannot let the run end first;
    // then it goes on writing its log past what the copy records, and is killed.
    child.signal(SIGSTOP);
    fs::copy_file(path("run.checkpoint"), path("copy.checkpoint"));
    child.signal(SIGCONT);
    child.readUntil(nullptr, 300ms);
    child.signal(SIGKILL);
    EXPECT_EQ(child.finish(), 128 + SIGKILL);
    EXPECT_EQ(Parse(child.out()).status, "") << "it ended before it was killed";

    Checkpoint copy;
    const auto error = ReadCheckpointFile(path("copy.checkpoint"), copy);
    ASSERT_FALSE(error.has_value()) << *error;
    const std::string killedLog = ReadFile(path("run.log"));
    ASSERT_GE(killedLog.size(), copy.logLength);
    EXPECT_EQ(Fnv1a(killedLog.substr(0, copy.logLength)), copy.logHash);

    const Finished resumed =
        RunToEnd({"--resume", path("copy.checkpoint"), "--jobs", "3", "--quiet"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "");
    EXPECT_EQ(MaskSeconds(resumed.out), MaskSeconds(ref.out));
    EXPECT_TRUE(MaskSeconds(ReadFile(path("run.log"))) == MaskSeconds(ReadFile(path("ref.log"))))
        << "the logs differ";
}

// ---- The live status line -----------------------------------------------------------------

// A run on one thread with standard error on a terminal keeps a status line there that
// changes as the run goes on; standard output goes elsewhere.
TEST_F(LongRunCliTest, StatusLineOnATerminal) {
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
        const int out = open("/dev/null", O_WRONLY);
        if (out >= 0) dup2(out, STDOUT_FILENO);
        execl(TESSAL_CLI, TESSAL_CLI, "--puzzle", "1", "--quiet", "--jobs", "1",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    static const std::regex status(
        R"re(\r\x1b\[Kmoves: ([0-9]+)  \([0-9.]+ M/s\)  solutions: [0-9]+  elapsed: [0-9]+:[0-9]{2}:[0-9]{2})re");
    std::string seen;
    std::set<std::int64_t> counts;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (counts.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
        counts.clear();
        for (std::sregex_iterator it(seen.begin(), seen.end(), status), end; it != end; ++it)
            counts.insert(std::stoll((*it)[1].str()));
    }
    kill(pid, SIGINT);
    int exitStatus = 0;
    waitpid(pid, &exitStatus, 0);
    close(terminal);
    EXPECT_GE(counts.size(), 3u) << "status lines seen: " << seen;
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 130) << exitStatus;
}

// With standard error on a pipe, a run that lasts long enough for many status updates
// writes nothing there, whatever the number of threads.
TEST_F(LongRunCliTest, NoStatusLineOnAPipe) {
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(::testing::Message() << "--jobs " << jobs);
        Child child({"--puzzle", "1", "--quiet", "--jobs", jobs});
        EXPECT_TRUE(child.readUntil(
            [](const std::string& out) { return out.find('\n') != std::string::npos; }, 60s));
        child.readUntil(nullptr, 800ms);
        child.signal(SIGINT);
        EXPECT_EQ(child.finish(), 130);
        EXPECT_EQ(child.err(), "");
        EXPECT_EQ(Parse(child.out()).status, "Stopped");
    }
}

// ---- Checkpoints and logs that cannot be trusted -------------------------------------------

class RefusedResume : public LongRunCliTest {
protected:
    void SetUp() override {
        LongRunCliTest::SetUp();
        // A real checkpoint: a run on two threads interrupted after its 200th solution.
        Child child({"--board", board(Rectangle(6, 5)), "--jobs", "2", "--log", path("run.log"),
                     "--checkpoint", path("run.checkpoint"), "--refresh-interval", "97"});
        ASSERT_TRUE(child.readUntil(
            [](const std::string& out) { return out.find("Solution 201:") != std::string::npos; },
            60s));
        child.signal(SIGINT);
        ASSERT_EQ(child.finish(), 130) << child.err();
        checkpoint = ReadFile(path("run.checkpoint"));
        log = ReadFile(path("run.log"));
        ASSERT_NE(checkpoint.find("\nplaced "), std::string::npos);
        ASSERT_GT(log.size(), 100u);
    }

    std::string checkpoint, log;
};

TEST_F(RefusedResume, EachWithAClearMessageAndNothingOverwritten) {
    std::string otherVersion = checkpoint;
    otherVersion.replace(0, otherVersion.find('\n'), "tessal-checkpoint 7");
    std::string flipped = checkpoint;
    flipped[flipped.size() / 2] ^= 0x01;
    // A piece laid outside the board, signed again so that only the position is wrong.
    std::string misplaced = checkpoint;
    const std::size_t placed = misplaced.find("\nplaced ") + 8;
    misplaced.replace(placed, misplaced.find(' ', placed) - placed, "9999");
    misplaced = Resign(misplaced);
    std::string editedLog = log;
    editedLog[editedLog.size() / 3] = editedLog[editedLog.size() / 3] == '*' ? '#' : '*';
    // The solutions counted as reported moved by `by`, in the run's count and the first
    // unit's share of it alike, and signed again: the log no longer ends where it says.
    std::int64_t solutions = 0;
    const auto recounted = [&](int by) {
        static const std::regex counts(
            R"(\nmerged ([0-9]+) ([0-9]+)\nunits ([0-9]+)\nunit ([a-z]+) ([0-9]+) ([0-9]+) ([0-9]+) )");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(checkpoint, m, counts)) << checkpoint;
        if (m.empty()) return checkpoint;
        solutions = std::stoll(m[2].str());
        const auto moved = [&](const std::string& n) {
            return std::to_string(std::max<std::int64_t>(0, std::stoll(n) + by));
        };
        const std::string reported = m[7].str() == "0" ? "0" : moved(m[7].str());
        return Resign(m.prefix().str() + "\nmerged " + m[1].str() + " " + moved(m[2].str()) +
                      "\nunits " + m[3].str() + "\nunit " + m[4].str() + " " + m[5].str() + " " +
                      m[6].str() + " " + reported + " " + m.suffix().str());
    };

    struct Case {
        const char* name;
        Args args;
        std::string checkpointText, logText; // what the files hold before the run
        std::vector<std::string> says;
    };
    const std::string cp = path("run.checkpoint");
    const std::string lowered = recounted(-1), raised = recounted(1);
    const auto endsWith = [&](int by) {
        return "does not end with solution " + std::to_string(solutions + by);
    };
    // clang-format off
    const Case cases[] = {
        {"with --board", {"--resume", cp, "--board", board("......\n", "other.txt")}, checkpoint, log, {"--resume", "--board"}},
        {"with --puzzle", {"--resume", cp, "--puzzle", "2"}, checkpoint, log, {"--resume", "--puzzle"}},
        {"with --log", {"--resume", cp, "--log", path("other.log")}, checkpoint, log, {"--resume", "--log"}},
        {"with --max-moves", {"--resume", cp, "--max-moves", "5"}, checkpoint, log, {"--resume", "--max-moves"}},
        {"with --max-solutions", {"--resume", cp, "--max-solutions", "5"}, checkpoint, log, {"--resume", "--max-solutions"}},
        {"another version", {"--resume", cp}, otherVersion, log, {cp, "version 7"}},
        {"another version, signed", {"--resume", cp}, Resign(otherVersion), log, {cp, "version 7"}},
        {"a flipped byte", {"--resume", cp}, flipped, log, {cp, "checksum"}},
        {"cut in half", {"--resume", cp}, checkpoint.substr(0, checkpoint.size() / 2), log, {cp, "truncated"}},
        {"without its last line end", {"--resume", cp}, checkpoint.substr(0, checkpoint.size() - 1), log, {cp, "truncated"}},
        {"empty", {"--resume", cp}, "", log, {cp}},
        {"a position off its board", {"--resume", cp}, misplaced, log, {cp, "does not match its board"}},
        {"missing", {"--resume", path("missing.checkpoint")}, checkpoint, log, {path("missing.checkpoint"), std::strerror(ENOENT)}},
        {"an edited log", {"--resume", cp}, checkpoint, editedLog, {path("run.log"), "does not match"}},
        {"a shortened log", {"--resume", cp}, checkpoint, log.substr(0, log.size() / 2), {path("run.log"), "shorter"}},
        {"a lowered solution count, signed", {"--resume", cp}, lowered, log, {path("run.log"), endsWith(-1)}},
        {"a raised solution count, signed", {"--resume", cp}, raised, log, {path("run.log"), endsWith(1)}},
    }; // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(cp, c.checkpointText);
        WriteFile(path("run.log"), c.logText);
        const Finished run = RunToEnd(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        for (const std::string& s : c.says)
            EXPECT_NE(run.err.find(s), std::string::npos) << "'" << s << "' in: " << run.err;
        EXPECT_TRUE(ReadFile(cp) == c.checkpointText) << "the checkpoint changed";
        EXPECT_TRUE(ReadFile(path("run.log")) == c.logText) << "the log changed";
        EXPECT_FALSE(fs::exists(path("other.log")));
    }
    // Untouched, the same files resume.
    WriteFile(cp, checkpoint);
    WriteFile(path("run.log"), log);
    const Finished run = RunToEnd({"--resume", cp, "--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

} // namespace
} // namespace tessal
