// tessal-cli run as a separate process, the way a script would use it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "model/analysis.h"
#include "model/boardtext.h"
#include "model/puzzels.h"
#include "reference_run.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/checkpoint/checkpointreader.h"
#include "tests/longrun/child_process.h"
#include "tests/reference/testboards.h"

#ifndef TESSAL_CLI
#error "TESSAL_CLI must name the tessal-cli binary"
#endif

namespace tessal {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using CliRun = testing::Finished;

struct RunOptions {
    // Caps the size of any file the process writes; pipes are not files, so the captured
    // outputs are not affected.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    const char* stdoutFile = nullptr; // instead of capturing stdout
};

// Runs tessal-cli to the end, with stdin from /dev/null and both outputs captured.
CliRun RunCli(const std::vector<std::string>& args, const RunOptions& options = {}) {
    testing::Child::Command command = testing::Child::CliCommand(args);
    command.fileSizeLimit = options.fileSizeLimit;
    if (options.stdoutFile) command.stdoutFile = options.stdoutFile;
    return testing::RunToEnd(std::move(command));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Lines SplitLines(const std::string& text, const std::string& end) {
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find(end, start);
        if (stop == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, stop - start));
        start = stop + end.size();
    }
    return lines;
}

std::string ToCrlf(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// The move count of a timing line: seconds with two decimals right-aligned in six
// characters, " sec, ", the count, " moves.". The seconds vary from run to run.
std::optional<std::int64_t> TimingMoves(const std::string& line) {
    static const std::regex timing(R"(( *)(\d+\.\d\d) sec, (\d+) moves\.)");
    std::smatch m;
    if (!std::regex_match(line, m, timing)) return std::nullopt;
    if (m[1].length() + m[2].length() < 6) return std::nullopt;
    if (m[1].length() > 0 && m[1].length() + m[2].length() != 6) return std::nullopt;
    return std::stoll(m[3].str());
}

// One expected output line: the text itself, or a timing line with this move count.
struct Expect {
    std::string text;
    std::int64_t timingMoves = -1;
};
using Expected = std::vector<Expect>;

void ExpectLines(const Lines& actual, const Expected& expected, const char* what) {
    SCOPED_TRACE(what);
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        if (i >= actual.size()) {
            ADD_FAILURE() << "line " << i + 1 << " missing, expected '" << expected[i].text << "'";
            return;
        }
        if (i >= expected.size()) {
            ADD_FAILURE() << "line " << i + 1 << " not expected: '" << actual[i] << "'";
            return;
        }
        if (expected[i].timingMoves >= 0) {
            EXPECT_EQ(TimingMoves(actual[i]), std::optional<std::int64_t>(expected[i].timingMoves))
                << "line " << i + 1 << ": '" << actual[i] << "'";
        } else if (actual[i] != expected[i].text) {
            ADD_FAILURE() << "line " << i + 1 << ": '" << actual[i] << "', expected '"
                          << expected[i].text << "'";
            return;
        }
    }
}

Expected SolutionLines(const testing::ReferenceResult& ref) {
    Expected lines;
    for (std::size_t n = 0; n < ref.solutions.size(); ++n) {
        lines.push_back({"Solution " + std::to_string(n + 1) + ":"});
        for (const std::string& row : ref.solutions[n].rows)
            lines.push_back({row});
        lines.push_back({"", ref.solutions[n].moves});
        lines.push_back({""});
    }
    return lines;
}

Expected StdoutLines(const Lines& head, const testing::ReferenceResult& ref, bool quiet) {
    Expected lines;
    for (const std::string& h : head)
        lines.push_back({h});
    if (!quiet) {
        const Expected solutions = SolutionLines(ref);
        lines.insert(lines.end(), solutions.begin(), solutions.end());
    }
    lines.push_back({ref.stopped ? "Stopped" : "Ready"});
    lines.push_back({"moves: " + std::to_string(ref.moves)});
    lines.push_back({"solutions: " + std::to_string(ref.solutions.size())});
    for (const std::string& row : ref.finalRows)
        lines.push_back({row});
    return lines;
}

// A board file's text as the rows of its rectangle, read the simple way: CRLF or LF line
// ends, the longest line sets the width, short lines are padded with walls, trailing empty
// lines are dropped.
Lines RowsOfBoardText(const std::string& text) {
    Lines rows = SplitLines(text, "\n");
    for (std::string& r : rows)
        if (!r.empty() && r.back() == '\r') r.pop_back();
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    std::size_t width = 0;
    for (const std::string& r : rows)
        width = std::max(width, r.size());
    for (std::string& r : rows) {
        r.resize(width, '#');
        for (char& ch : r)
            if (ch != '.') ch = '#';
    }
    return rows;
}

// Piece 23's orientations for this board, as the tool chooses them before its run.
PieceCatalogue PiecesFor(const Lines& rows) {
    PieceCatalogue pieces;
    pieces.InitPieces();
    Veld veld = reference::FromRows(rows);
    AnalyseBoard(veld, pieces);
    return pieces;
}

testing::ReferenceResult Reference(const Lines& rows, std::int64_t maxSolutions = 0,
                                   std::int64_t maxMoves = 0) {
    const PieceCatalogue pieces = PiecesFor(rows);
    return testing::ReferenceRun(rows, pieces, maxSolutions, maxMoves).run();
}

std::string Repeat(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line + "\n";
    return text;
}

const char* const Rectangular = "Horizontally en vertically symm. (e.g. rectangle)";
const char* const SevenSquares =
    "The board has 7 squares, not a multiple of 6: it cannot be covered.";

// The line before the run on a board of `squares` squares, not a multiple of six.
std::string Uncoverable(int squares) {
    return "The board has " + std::to_string(squares) +
           " squares, not a multiple of 6: it cannot be covered.";
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessal-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string boardFile(const std::string& text, const std::string& name = "board.txt") const {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path dir;
};

// ---- Bad input ------------------------------------------------------------------------

struct BadInput {
    const char* name;
    std::vector<std::string> args; // "{board}" becomes the board file, "{dir}" the temp dir
    std::string boardText;         // written to the board file
    std::vector<std::string> says; // fragments the message must hold, placeholders too
};

TEST_F(CliTest, BadInputIsRefusedBeforeAnyRun) {
    std::string tall = Repeat(".", 33);
    // clang-format off
    const BadInput cases[] = {
        {"unknown option", {"--frobnicate"}, "", {"--frobnicate"}},
        {"unknown short option", {"-q"}, "", {"-q"}},
        {"stray argument", {"board.txt"}, "", {"board.txt"}},
        {"--puzzle without value", {"--puzzle"}, "", {"--puzzle"}},
        {"--board without value", {"--board"}, "", {"--board"}},
        {"--log without value", {"--quiet", "--log"}, "", {"--log"}},
        {"--max-solutions without value", {"--max-solutions"}, "", {"--max-solutions"}},
        {"--max-moves without value", {"--max-moves"}, "", {"--max-moves"}},
        {"--puzzle not a number", {"--puzzle", "one"}, "", {"--puzzle", "one"}},
        {"--puzzle with trailing junk", {"--puzzle", "2x"}, "", {"--puzzle", "2x"}},
        {"--max-moves not a number", {"--max-moves", "1e6"}, "", {"--max-moves", "1e6"}},
        {"--max-moves negative", {"--max-moves", "-5"}, "", {"--max-moves"}},
        {"--max-moves zero", {"--max-moves", "0"}, "", {"--max-moves"}},
        {"--max-moves too big", {"--max-moves", "99999999999999999999"}, "", {"--max-moves"}},
        {"--max-solutions empty", {"--max-solutions", ""}, "", {"--max-solutions"}},
        {"--max-solutions not a number", {"--max-solutions", "many"}, "", {"--max-solutions", "many"}},
        {"--puzzle above 5", {"--puzzle", "6"}, "", {"--puzzle", "6"}},
        {"--puzzle below 0", {"--puzzle", "-1"}, "", {"--puzzle", "-1"}},
        {"missing board file", {"--board", "{dir}/missing.txt"}, "", {"{dir}/missing.txt", std::strerror(ENOENT)}},
        {"board file is a folder", {"--board", "{dir}"}, "", {"{dir}", std::strerror(EISDIR)}},
        {"board file without end", {"--board", "/dev/zero"}, "", {"/dev/zero", "too large"}},
        {"letter in the board", {"--board", "{board}"}, "...\n..x\n", {"{board}:2:3", "'x'"}},
        {"tab in the board", {"--board", "{board}"}, "..\n\t.\n", {"{board}:2:1"}},
        {"CR inside a line", {"--board", "{board}"}, "..\r..\n", {"{board}:1:3"}},
        {"30 columns", {"--board", "{board}"}, "..\n" + std::string(30, '.') + "\n", {"{board}:2:30"}},
        {"33 rows", {"--board", "{board}"}, tall, {"{board}:33"}},
        {"empty board file", {"--board", "{board}"}, "", {"{board}", "empty"}},
        {"only empty lines", {"--board", "{board}"}, "\n\n\n", {"{board}", "empty"}},
        {"--puzzle and --board", {"--puzzle", "2", "--board", "{board}"}, "......\n", {"--puzzle", "--board"}},
        {"--board and --puzzle", {"--board", "{board}", "--puzzle", "2"}, "......\n", {"--puzzle", "--board"}},
        {"--checkpoint-interval beyond 31 years", {"--checkpoint-interval", "9300000000"}, "", {"--checkpoint-interval", "9300000000"}},
        {"--checkpoint-interval zero", {"--checkpoint-interval", "0"}, "", {"--checkpoint-interval"}},
        {"--checkpoint a device", {"--board", "{board}", "--checkpoint", "/dev/null"}, "......\n", {"/dev/null", "not a regular file"}},
        {"--checkpoint a folder", {"--board", "{board}", "--checkpoint", "{dir}"}, "......\n", {"{dir}", "not a regular file"}},
        {"--checkpoint a fifo", {"--board", "{board}", "--checkpoint", "{dir}/fifo"}, "......\n", {"{dir}/fifo", "not a regular file"}},
        {"--checkpoint in a missing folder", {"--board", "{board}", "--checkpoint", "{dir}/missing/run"}, "......\n", {"{dir}/missing/run", std::strerror(ENOENT)}},
        {"--resume a fifo", {"--resume", "{dir}/fifo"}, "", {"{dir}/fifo", "not a regular file"}},
        {"--resume a device", {"--resume", "/dev/zero"}, "", {"/dev/zero", "not a regular file"}},
        {"--log is --checkpoint", {"--board", "{board}", "--log", "{dir}/run", "--checkpoint", "{dir}/run"}, "......\n", {"same file", "{dir}/run"}},
        {"--log is --checkpoint by another path", {"--board", "{board}", "--log", "{dir}/./run", "--checkpoint", "{dir}/run"}, "......\n", {"same file"}},
        {"--log is the checkpoint's temporary file", {"--board", "{board}", "--log", "{dir}/run.tmp", "--checkpoint", "{dir}/run"}, "......\n", {"same file", "{dir}/run.tmp"}},
        {"--log is the board", {"--board", "{board}", "--log", "{board}"}, "......\n", {"same file", "{board}"}},
        {"--log is a link to the board", {"--board", "{board}", "--log", "{dir}/link"}, "......\n", {"same file"}},
        {"--checkpoint is the board", {"--board", "{board}", "--checkpoint", "{board}"}, "......\n", {"same file", "{board}"}},
        {"--probes without --estimate", {"--probes", "10"}, "", {"--probes", "--estimate"}},
        {"--seed without --estimate", {"--seed", "3"}, "", {"--seed", "--estimate"}},
        {"--probes zero", {"--estimate", "--probes", "0"}, "", {"--probes"}},
        {"--seed negative", {"--estimate", "--seed", "-1"}, "", {"--seed"}},
        {"--estimate with a log", {"--estimate", "--log", "{dir}/log.txt"}, "", {"--estimate", "--log"}},
        {"--estimate with a limit", {"--estimate", "--max-moves", "5"}, "", {"--estimate", "--max-moves"}},
        {"no square", {"--board", "{board}", "--log", "{dir}/run"}, "#\n", {"{board}", "no squares"}},
        {"no square, stopped", {"--board", "{board}", "--max-solutions", "1"}, "##\n##\n", {"{board}", "no squares"}},
    }; // clang-format on
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0) << std::strerror(errno);
    fs::create_symlink(dir / "board.txt", dir / "link");

    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string board = boardFile(c.boardText);
        auto fill = [&](std::string s) {
            for (auto [key, value] :
                 {std::pair<std::string, std::string>{"{board}", board}, {"{dir}", dir.string()}})
                for (std::size_t at; (at = s.find(key)) != std::string::npos;)
                    s.replace(at, key.size(), value);
            return s;
        };
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(fill(a));
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "") << "nothing may run";
        EXPECT_EQ(ReadFile(board), c.boardText) << "the board file changed";
        EXPECT_FALSE(fs::exists(dir / "run")) << "a file was created";
        EXPECT_FALSE(fs::exists(dir / "run.tmp")) << "a file was created";
        for (const std::string& s : c.says)
            EXPECT_NE(run.err.find(fill(s)), std::string::npos)
                << "'" << fill(s) << "' in: " << run.err;
    }
}

// ---- Output on small boards, against the reference ------------------------------------

struct Scenario {
    const char* name;
    std::string boardText; // empty: a built-in puzzle, from `args`
    std::vector<std::string> args;
    Lines head; // the lines before the solutions: diagnostics and the analysis label
    std::int64_t maxSolutions = 0, maxMoves = 0;
};

class CliOutputTest : public CliTest {
protected:
    // Runs the scenario, with a log, and checks stdout and the log against the reference.
    void check(const Scenario& s, const Lines& rows) {
        SCOPED_TRACE(s.name);
        const testing::ReferenceResult ref = Reference(rows, s.maxSolutions, s.maxMoves);
        std::vector<std::string> args = s.args;
        if (!s.boardText.empty()) args.insert(args.begin(), {"--board", boardFile(s.boardText)});
        if (s.maxSolutions > 0)
            args.insert(args.end(), {"--max-solutions", std::to_string(s.maxSolutions)});
        if (s.maxMoves > 0) args.insert(args.end(), {"--max-moves", std::to_string(s.maxMoves)});
        const std::string log = (dir / "log.txt").string();
        // The log of the scenario before is replaced.
        args.insert(args.end(), {"--log", log, "--force"});

        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        const bool quiet = std::find(args.begin(), args.end(), "--quiet") != args.end();
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), '\n');
        EXPECT_EQ(run.out.find('\r'), std::string::npos);
        ExpectLines(SplitLines(run.out, "\n"), StdoutLines(s.head, ref, quiet), "stdout");

        const std::string logged = ReadFile(log);
        ExpectLines(SplitLines(logged, "\r\n"), SolutionLines(ref), "log");
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'),
                  std::count(logged.begin(), logged.end(), '\r'));
        if (!quiet) {
            // The log is the printed solutions, byte for byte, with CRLF line ends.
            std::size_t headSize = 0;
            for (const std::string& h : s.head)
                headSize += h.size() + 1;
            const std::string summary =
                std::string("\n") + (ref.stopped ? "Stopped" : "Ready") + "\nmoves: ";
            const std::size_t end = run.out.find(summary, headSize - 1);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(logged, ToCrlf(run.out.substr(headSize, end + 1 - headSize)));
        }
    }
};

TEST_F(CliOutputTest, OneRowOfSixSquares) {
    const CliRun run = RunCli({"--board", boardFile("......\n")});
    EXPECT_EQ(run.exitCode, 0);
    const Lines lines = SplitLines(run.out, "\n");
    ExpectLines(lines,
                {{std::string(Rectangular) + " - seems impossible!"},
                 {"Solution 1:"},
                 {"yyyyyy"},
                 {"", 1},
                 {""},
                 {"Ready"},
                 {"moves: 1"},
                 {"solutions: 1"},
                 {"******"}},
                "stdout");
    const CliRun quiet = RunCli({"--board", boardFile("......\n"), "--quiet"});
    EXPECT_EQ(quiet.out, std::string(Rectangular) +
                             " - seems impossible!\nReady\nmoves: 1\nsolutions: 1\n******\n");
}

// Worked out by hand: seven squares in a row take piece 35 lying flat (the first move) and
// leave one square no piece fits, as the line before the run says; a board without squares
// is refused, as the search would report it covered by no piece.
TEST_F(CliOutputTest, SevenSquaresAndNoSquare) {
    const CliRun seven = RunCli({"--board", boardFile(".......\n")});
    EXPECT_EQ(seven.exitCode, 0);
    EXPECT_EQ(seven.out, std::string(Rectangular) + " - seems impossible!\n" + SevenSquares +
                             "\nReady\nmoves: 1\nsolutions: 0\n*******\n");

    const CliRun none = RunCli({"--board", boardFile("#\n")});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("the board has no squares"), std::string::npos) << none.err;
}

TEST_F(CliOutputTest, SmallBoards) {
    const std::string rect = std::string(Rectangular) + " - seems ";
    // clang-format off
    const Scenario scenarios[] = {
        {"4 by 3", Repeat("....", 3), {}, {rect + "possible"}},
        {"4 by 3, three solutions", Repeat("....", 3), {}, {rect + "possible"}, 3},
        {"6 by 3, quiet", Repeat("......", 3), {"--quiet"}, {rect + "impossible!"}},
        {"6 by 4, 500 solutions", Repeat("......", 4), {}, {rect + "possible"}, 500},
        {"6 by 4, 10000 moves", Repeat("......", 4), {"--quiet"}, {rect + "possible"}, 0, 10000},
        {"6 by 4, both limits, solutions first", Repeat("......", 4), {}, {rect + "possible"}, 40, 700},
        {"6 by 4, both limits, moves first", Repeat("......", 4), {}, {rect + "possible"}, 40, 500},
        {"short rows and trailing empty lines", ".....\n.....\n..\n\n\n", {}, {"Fully asymmetrical - seems possible"}},
        {"CRLF line ends", "....\r\n....\r\n....\r\n", {}, {rect + "possible"}},
        {"walls written as spaces", "..  ..\n......\n", {}, {"Horizontally symmetrical only - seems impossible!", Uncoverable(10)}},
        {"seven squares", ".......\n", {}, {rect + "impossible!", SevenSquares}},
        {"largest board", Repeat(std::string(29, '.'), 32), {"--quiet"}, {rect + "possible", Uncoverable(928)}, 0, 5000},
        {"unknown symmetry", "..#\n..#\n", {},
         {"UpDown=Ja", "LeftRight=Nee", "RotHalf=Nee", "RotKwart=Ja", "DiagForward=Nee", "DiagBackward=Ja",
          " - seems possible", Uncoverable(4)}},
    }; // clang-format on

    for (const Scenario& s : scenarios)
        check(s, RowsOfBoardText(s.boardText));
}

TEST_F(CliOutputTest, ReadyOrStoppedAtTheEdgesOfTheLimits) {
    const std::string board = Repeat("......", 3);
    const Lines rows = RowsOfBoardText(board);
    const testing::ReferenceResult full = Reference(rows);
    ASSERT_FALSE(full.stopped);
    ASSERT_GT(full.solutions.size(), 2u);
    ASSERT_GT(full.firstRejectedMove, 0);
    const Lines head = {std::string(Rectangular) + " - seems impossible!"};
    const auto solutions = static_cast<std::int64_t>(full.solutions.size());
    const Scenario scenarios[] = {
        {"limits never reached", board, {}, head, solutions + 1, full.moves + 1},
        {"the last solution", board, {}, head, solutions},
        {"the last move", board, {"--quiet"}, head, 0, full.moves},
        {"a move the hole rules undo", board, {"--quiet"}, head, 0, full.firstRejectedMove},
        {"the move before it", board, {"--quiet"}, head, 0, full.firstRejectedMove - 1},
    };
    for (const Scenario& s : scenarios)
        check(s, rows);
}

TEST_F(CliOutputTest, BuiltInPuzzles) {
    const Catalogue catalogue = MakeCatalogue();
    const char* const labels[6] = {
        "Horizontally en vertically symm. (e.g. rectangle) - seems possible",
        "Vertically symmetrical only - seems possible",
        "Horizontally en vertically symm. (e.g. rectangle) - seems possible",
        "Horizontally symmetrical only - seems possible",
        "Point-symmetrical only - seems possible",
        "symmetrical over ONE diagonal - seems possible",
    };
    for (int e = 0; e <= 5; ++e) {
        Veld veld;
        LoadPuzzel(veld, catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(e)]);
        Lines head = {labels[e]};
        // The start-up rectangle of puzzle 0 is larger than the pieces can cover.
        if (veld.emptyCount() > 210)
            head.push_back("The board has " + std::to_string(veld.emptyCount()) +
                           " squares, more than the 210 of all 35 pieces: it cannot be covered.");
        const Scenario s{"puzzle", "", {"--puzzle", std::to_string(e), "--quiet"},
                         head,     0,  1500 + 7 * e};
        SCOPED_TRACE(::testing::Message() << "--puzzle " << e);
        check(s, RowsOfBoardText(BoardToText(veld)));
    }
    // Without --puzzle or --board the tool takes puzzle 1.
    Veld veld;
    LoadPuzzel(veld, catalogue.puzzels.PuzzelDefs[1]);
    const Scenario s{"default puzzle", "", {"--quiet"}, {labels[1]}, 0, 999};
    check(s, RowsOfBoardText(BoardToText(veld)));
}

// ---- The log when it cannot be written -------------------------------------------------

// ---- Estimates ------------------------------------------------------------------------

TEST_F(CliTest, EstimateOfASmallSearch) {
    const Lines rows = {"......", "......", "......", "......", "......"};
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    const testing::ReferenceResult ref = Reference(rows, 0, 0);
    const CliRun run =
        RunCli({"--board", boardFile(text), "--estimate", "--probes", "4000", "--seed", "5"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Lines lines = SplitLines(run.out, "\n");
    ASSERT_EQ(lines.size(), 4u) << run.out;
    const std::regex rangeLine(R"(estimated (moves|solutions): (\S+) \((\S+) to (\S+)\))");
    const std::int64_t exact[] = {ref.moves, static_cast<std::int64_t>(ref.solutions.size())};
    for (int i = 0; i < 2; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[static_cast<std::size_t>(i) + 1], m, rangeLine))
            << lines[1 + i];
        // Two figures are printed; the range may miss the truth one time in twenty, but
        // with this seed and so many probes it is a factor of two at most from it.
        const double value = std::stod(m[2]), low = std::stod(m[3]), high = std::stod(m[4]);
        EXPECT_LE(low, value);
        EXPECT_LE(value, high);
        EXPECT_GT(value, 0.5 * static_cast<double>(exact[i]));
        EXPECT_LT(value, 2.0 * static_cast<double>(exact[i]));
    }
    EXPECT_TRUE(std::regex_match(
        lines[3],
        std::regex(
            R"(estimated time: \S+ (s|min|hours|days|years) at \S+ M moves/s on this machine)")))
        << lines[3];
    // The same seed, the same estimate, whatever the number of threads the probes run on.
    const CliRun again = RunCli({"--board", boardFile(text), "--estimate", "--probes", "4000",
                                 "--seed", "5", "--jobs", "2"});
    EXPECT_EQ(SplitLines(again.out, "\n")[1], lines[1]);
}

TEST_F(CliTest, LogThatCannotBeCreated) {
    const std::string log = (dir / "no such folder" / "log.txt").string();
    const CliRun run = RunCli({"--board", boardFile("......\n"), "--log", log});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(log), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::strerror(ENOENT)), std::string::npos) << run.err;
}

TEST_F(CliTest, LogOnAFullDevice) {
    const CliRun run = RunCli({"--board", boardFile("......\n"), "--log", "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("/dev/full"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::strerror(ENOSPC)), std::string::npos) << run.err;
    // The run ends there: it was not exhausted, so it must not claim to be.
    EXPECT_EQ(run.out.find("Ready"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nStopped\n"), std::string::npos) << run.out;
}

// No covering reaches /dev/full, so none may be reported as found and logged.
TEST_F(CliTest, LogOnAFullDeviceReportsNoCovering) {
    const std::string board = Repeat("....", 3);
    ASSERT_GE(Reference(RowsOfBoardText(board)).solutions.size(), 2u);
    const CliRun run = RunCli({"--board", boardFile(board), "--log", "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.find("Solution "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nStopped\nmoves: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nsolutions: 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("the log holds the first 0 solutions"), std::string::npos) << run.err;
}

TEST_F(CliTest, StandardOutputThatCannotBeWritten) {
    const CliRun run = RunCli({"--board", boardFile("......\n")}, {RLIM_INFINITY, "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::strerror(ENOSPC)), std::string::npos) << run.err;
}

// The log may grow to a hundred and fifty bytes only: the solutions written before the one that
// no longer fits stay in the file in full, and the tool says why it stopped.
TEST_F(CliTest, LogKeepsWhatWasWrittenBeforeAFailure) {
    const std::string board = Repeat("....", 3);
    const testing::ReferenceResult ref = Reference(RowsOfBoardText(board));
    ASSERT_GE(ref.solutions.size(), 4u);
    const std::string log = (dir / "log.txt").string();
    const rlim_t limit = 150;
    const CliRun run = RunCli({"--board", boardFile(board), "--log", log}, {limit});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(log), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;

    // Every entry that fits in the limit is in the file in full; the seconds stay below 10,
    // so an entry's size follows from its rows and its move count.
    const Expected all = SolutionLines(ref);
    std::size_t complete = 0, entries = 0, linesOfComplete = 0;
    for (std::size_t n = 0, line = 0; n < ref.solutions.size(); ++n) {
        const std::size_t size = std::string("Solution 1:\r\n").size() +
                                 ref.solutions[n].rows.size() * (4 + 2) +
                                 std::string("  0.00 sec,  moves.\r\n").size() +
                                 std::to_string(ref.solutions[n].moves).size() + 2;
        line += 3 + ref.solutions[n].rows.size();
        if (complete + size > limit) break;
        complete += size, ++entries, linesOfComplete = line;
    }
    ASSERT_GE(entries, 2u);
    const std::string logged = ReadFile(log);
    EXPECT_EQ(logged.size(), limit);
    ExpectLines(SplitLines(logged.substr(0, complete), "\r\n"),
                Expected(all.begin(), all.begin() + static_cast<long>(linesOfComplete)),
                "complete entries");
    // Then as much of the next entry as fits.
    std::string next = "Solution " + std::to_string(entries + 1) + ":\r\n";
    for (const std::string& row : ref.solutions[entries].rows)
        next += row + "\r\n";
    const std::string tail = logged.substr(std::min(complete, logged.size()));
    const std::size_t common = std::min(tail.size(), next.size());
    EXPECT_EQ(tail.substr(0, common), next.substr(0, common));

    // What stdout shows of the solutions agrees with the file.
    const std::size_t first = run.out.find("Solution 1:");
    const std::size_t last = run.out.find("\nStopped\n");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(last, std::string::npos) << run.out;
    const std::string printed = ToCrlf(run.out.substr(first, last + 1 - first));
    EXPECT_EQ(printed.substr(0, complete), logged.substr(0, complete));
}

// ---- The log and its checkpoint after a failed write --------------------------------------

class LogAndCheckpointTest : public CliOutputTest {
protected:
    // A run of the 6 by 5 rectangle with a log and a checkpoint, interrupted part way: its
    // printed coverings fill the pipe, which is not read until the signal has been sent, so
    // the run cannot end first.
    void interruptedRun() {
        testing::Child child({"--board", boardFile(board), "--log", log, "--checkpoint", checkpoint,
                              "--refresh-interval", "97"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        child.signal(SIGINT);
        ASSERT_EQ(child.finish(), 130) << child.err();
        ASSERT_TRUE(fs::exists(checkpoint));
    }

    const std::string board = Repeat("......", 5);
    static constexpr int LinesPerEntry = 5 + 3; // label, five rows, timing, empty line
    // Set once the folder exists.
    std::string log, checkpoint;
    void SetUp() override {
        CliOutputTest::SetUp();
        log = (dir / "run.log").string();
        checkpoint = (dir / "run.checkpoint").string();
    }
};

// The log fails in a resumed run: the run ends at that covering, no checkpoint records more
// than the log holds, and once there is room again the run resumes to exactly the log of an
// uninterrupted run.
TEST_F(LogAndCheckpointTest, ResumedAfterAFailedWriteLosesNoCovering) {
    const testing::ReferenceResult ref = Reference(RowsOfBoardText(board));
    ASSERT_GT(ref.solutions.size(), 5000u) << "too few coverings to fill the pipe";
    interruptedRun();
    const std::string savedCheckpoint = ReadFile(checkpoint);
    const std::string savedLog = ReadFile(log);

    struct Room {
        const char* what;
        rlim_t bytes; // beyond what the log holds
    };
    for (const Room& room : {Room{"a few more coverings", 500}, Room{"none", 0}}) {
        SCOPED_TRACE(room.what);
        std::ofstream(checkpoint, std::ios::binary) << savedCheckpoint;
        std::ofstream(log, std::ios::binary) << savedLog;
        const rlim_t limit = static_cast<rlim_t>(savedLog.size()) + room.bytes;
        const CliRun failed = RunCli({"--resume", checkpoint, "--refresh-interval", "97"}, {limit});
        EXPECT_EQ(failed.exitCode, 1) << failed.err;
        EXPECT_NE(failed.err.find(std::strerror(EFBIG)), std::string::npos) << failed.err;
        const std::string logged = ReadFile(log);
        ASSERT_EQ(logged.size(), limit);
        const std::size_t complete =
            static_cast<std::size_t>(std::count(logged.begin(), logged.end(), '\n')) /
            LinesPerEntry;
        EXPECT_NE(failed.out.find("\nsolutions: " + std::to_string(complete) + "\n"),
                  std::string::npos)
            << "the summary counts what the log holds: " << failed.out;
        EXPECT_NE(failed.err.find("holds the first " + std::to_string(complete) + " solutions"),
                  std::string::npos)
            << failed.err;
        EXPECT_EQ(failed.out.find("Solution " + std::to_string(complete + 1) + ":"),
                  std::string::npos)
            << "a covering the log does not hold was shown";
        EXPECT_EQ(ReadFile(checkpoint), savedCheckpoint)
            << "a checkpoint written after the failure";

        const CliRun resumed = RunCli({"--resume", checkpoint, "--quiet"});
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
        ExpectLines(SplitLines(ReadFile(log), "\r\n"), SolutionLines(ref), "log");
    }
}

// A log whose bytes after the checkpoint's are not this run's coverings is not cut.
TEST_F(LogAndCheckpointTest, ForeignTextAfterTheCheckpointIsNotCut) {
    interruptedRun();
    const std::string own = ReadFile(log);
    const std::string savedCheckpoint = ReadFile(checkpoint);
    Checkpoint saved;
    ASSERT_EQ(ReadCheckpointFile(checkpoint, saved), std::nullopt);
    const std::string kept = own.substr(0, static_cast<std::size_t>(saved.logLength));
    // clang-format off
    const std::string tails[] = {
        "Solution 1:\r\nyyyyyy\r\n  0.00 sec, 1 moves.\r\n\r\n",
        "Solution " + std::to_string(saved.position.solutionCount + 1) + ":\r\nyyyyyyy\r\n",
        "notes\r\n",
    }; // clang-format on
    for (const std::string& tail : tails) {
        SCOPED_TRACE(tail);
        std::ofstream(log, std::ios::binary) << kept << tail;
        const CliRun run = RunCli({"--resume", checkpoint, "--quiet"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("something other than later solutions of this run"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadFile(log), kept + tail) << "the log changed";
        EXPECT_EQ(ReadFile(checkpoint), savedCheckpoint) << "the checkpoint changed";
    }
}

// ---- The locale ---------------------------------------------------------------------------

// Under a locale that writes a decimal comma the log and the printed coverings keep their
// points: the same lines as in the C locale.
TEST_F(CliOutputTest, LogIsTheSameInADecimalCommaLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 not installed (scripts/install-deps.sh generates it)";
    std::setlocale(LC_ALL, "C");
    const std::string board = Repeat("....", 3);
    const std::string log = (dir / "log.txt").string();
    const char* names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    for (const char* name : names)
        setenv(name, "de_DE.UTF-8", 1);
    const CliRun german = RunCli({"--board", boardFile(board), "--log", log});
    for (const char* name : names)
        unsetenv(name);
    EXPECT_EQ(german.exitCode, 0) << german.err;
    const std::string germanLog = ReadFile(log);
    const CliRun plain = RunCli({"--board", boardFile(board), "--log", log, "--force"});
    const std::string plainLog = ReadFile(log);
    // The timing lines' digits may differ between two runs; the points may not.
    const testing::ReferenceResult ref = Reference(RowsOfBoardText(board));
    ExpectLines(SplitLines(germanLog, "\r\n"), SolutionLines(ref), "log under de_DE");
    ExpectLines(SplitLines(plainLog, "\r\n"), SolutionLines(ref), "log under C");
    EXPECT_EQ(germanLog.size(), plainLog.size());
    EXPECT_FALSE(std::regex_search(german.out, std::regex("[0-9],[0-9]"))) << german.out;
}

} // namespace
} // namespace tessal
