// tessal-cli with --order fewest: refused combinations, the same output on any number of
// jobs, and a run interrupted by Ctrl-C and resumed that ends as an uninterrupted one.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/run/longrun.h"
#include "tests/longrun/child_process.h"
#include "tests/reference/testboards.h"

namespace tessal {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::RunToEnd;

// Timing lines differ from run to run; everything else must not.
std::string MaskSeconds(const std::string& text) {
    return std::regex_replace(text, std::regex(" *[0-9]+\\.[0-9]{2} sec,"), "T sec,");
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The summary the core's own run of the 6 by 5 board ends with, so that the command line is
// held to the library rather than to numbers copied from its output. That the library finds
// every covering is for the enumeration tests to show.
std::string LibrarySummary() {
    Veld board = reference::Rectangle(6, 5);
    Catalogue catalogue = MakeCatalogue();
    AnalyseBoard(board, catalogue.pieces);
    struct Quiet : LongRunListener {
        bool solution(std::int64_t, std::int64_t, std::string_view) override { return true; }
    } quiet;
    RunRequest request;
    request.board = board;
    request.pieces = catalogue.pieces;
    request.order = Order::Fewest;
    const LongRunResult result = LongRun(request).run(quiet);
    return "\nReady\nmoves: " + std::to_string(result.moveCount) +
           "\nsolutions: " + std::to_string(result.solutionCount) + "\n";
}

class FewestCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tessal-fewest-cli-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(path("board.txt")) << "......\n......\n......\n......\n......\n";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Starts a run of the 6 by 5 board with a log and a checkpoint, and interrupts it once some
    // coverings are in the log. Returns its exit status; `out` receives its output.
    int Interrupted(std::string& out, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--order",
                                         "fewest",
                                         "--board",
                                         path("board.txt"),
                                         "--log",
                                         path("part.log"),
                                         "--quiet",
                                         "--checkpoint",
                                         path("run.checkpoint"),
                                         "--refresh-interval",
                                         "100"};
        args.insert(args.end(), more.begin(), more.end());
        Child child(args);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ReadFile(path("part.log")).size() < 2000 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        child.signal(SIGINT);
        const int status = child.finish();
        out = child.out();
        return status;
    }

private:
    fs::path dir_;
};

TEST_F(FewestCli, RefusedCombinations) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    const Case cases[] = {
        {{"--distinct"}, "--distinct"},
        {{"--order", "scan", "--distinct"}, "--distinct"},
        {{"--order", "quickest"}, "quickest"},
        {{"--order"}, "--order"},
        {{"--resume", "x.checkpoint", "--order", "fewest"}, "--order"},
        {{"--resume", "x.checkpoint", "--distinct"}, "--distinct"},
        {{"--order", "fewest", "--estimate", "--max-moves", "5"}, "--estimate"},
        {{"--order", "fewest", "--estimate", "--probes", "0"}, "--probes"},
        {{"--order", "fewest", "--estimate", "--seed", "x"}, "--seed"},
    };
    for (const Case& c : cases) {
        const auto run = RunToEnd(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args[0];
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(FewestCli, SameOutputOnAnyNumberOfJobs) {
    std::string first, firstLog;
    for (const char* jobs : {"1", "2", "3"}) {
        const std::string log = path(std::string("jobs") + jobs + ".log");
        const auto run = RunToEnd({"--order", "fewest", "--distinct", "--board", path("board.txt"),
                                   "--jobs", jobs, "--max-solutions", "300", "--log", log});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("\nsolutions: 300\n"), std::string::npos);
        if (first.empty()) {
            first = MaskSeconds(run.out);
            firstLog = MaskSeconds(ReadFile(log));
            EXPECT_NE(firstLog.find("Solution 300:\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(MaskSeconds(run.out), first) << jobs << " jobs";
            EXPECT_EQ(MaskSeconds(ReadFile(log)), firstLog) << jobs << " jobs";
        }
    }
}

// Pictures are written for this order's coverings as for the scan order's: one per covering
// reported, numbered as they are.
TEST_F(FewestCli, PicturesOfEveryCoveringReported) {
    const auto run =
        RunToEnd({"--order", "fewest", "--distinct", "--board", path("board.txt"),
                  "--max-solutions", "3", "--quiet", "--png", path("png"), "--svg", path("svg")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path("png")))
        names.push_back(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(path("svg")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"solution-000001.png", "solution-000001.svg",
                                               "solution-000002.png", "solution-000002.svg",
                                               "solution-000003.png", "solution-000003.svg"}));
    // A second run would replace them: refused before it starts, unless forced.
    const auto again = RunToEnd({"--order", "fewest", "--board", path("board.txt"),
                                 "--max-solutions", "3", "--quiet", "--png", path("png")});
    EXPECT_EQ(again.exitCode, 2) << again.err;
}

// A covering whose picture cannot be written is neither logged nor passed over: the run stops
// before it, and the resumed run writes it, picture and log, as the uninterrupted run would.
TEST_F(FewestCli, APictureThatCannotBeWrittenIsWrittenOnResume) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
    const std::vector<std::string> run = {"--order",         "fewest", "--board", path("board.txt"),
                                          "--max-solutions", "6",      "--quiet"};
    auto with = [&run](std::vector<std::string> more) {
        more.insert(more.begin(), run.begin(), run.end());
        return more;
    };
    const auto whole = RunToEnd(with({"--log", path("whole.log")}));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;

    fs::create_directories(path("png"));
    fs::create_symlink("/dev/full", path("png/solution-000004.png"));
    const auto broken = RunToEnd(with({"--log", path("part.log"), "--png", path("png"), "--force",
                                       "--checkpoint", path("run.checkpoint")}));
    EXPECT_EQ(broken.exitCode, 1) << broken.err;
    EXPECT_NE(broken.err.find("solution-000004.png"), std::string::npos) << broken.err;
    EXPECT_NE(broken.out.find("\nStopped\n"), std::string::npos) << broken.out;
    EXPECT_NE(broken.out.find("\nsolutions: 3\n"), std::string::npos) << broken.out;

    fs::remove(path("png/solution-000004.png"));
    const auto resumed =
        RunToEnd({"--resume", path("run.checkpoint"), "--quiet", "--png", path("png")});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_EQ(resumed.out, whole.out);
    EXPECT_EQ(MaskSeconds(ReadFile(path("part.log"))), MaskSeconds(ReadFile(path("whole.log"))));
    for (int k = 1; k <= 6; ++k)
        EXPECT_TRUE(fs::is_regular_file(path("png/solution-00000" + std::to_string(k) + ".png")))
            << k;
}

// Stopped on one number of threads and resumed on another, with and without --distinct: the
// run ends as the uninterrupted one on one thread does, its log the same.
TEST_F(FewestCli, InterruptedAndResumedEndsAsUninterrupted) {
    struct Case {
        const char* interruptedOn;
        const char* resumedOn;
        bool distinct;
    };
    const Case cases[] = {{"1", "2", false}, {"2", "1", false}, {"3", "2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.interruptedOn << " jobs, then " << c.resumedOn
                                          << (c.distinct ? ", distinct" : ""));
        for (const char* file : {"whole.log", "part.log", "run.checkpoint"})
            fs::remove(path(file));
        std::vector<std::string> whole = {"--order",         "fewest", "--board",
                                          path("board.txt"), "--log",  path("whole.log"),
                                          "--quiet"};
        if (c.distinct) whole.push_back("--distinct");
        const auto reference = RunToEnd(whole);
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        if (!c.distinct) {
            ASSERT_NE(reference.out.find(LibrarySummary()), std::string::npos);
        }

        std::vector<std::string> more = {"--jobs", c.interruptedOn};
        if (c.distinct) more.push_back("--distinct");
        std::string out;
        const int status = Interrupted(out, more);
        if (status == 0) continue; // the run ended before the interrupt arrived
        EXPECT_EQ(status, 128 + SIGINT);
        EXPECT_NE(out.find("\nStopped\n"), std::string::npos);
        const std::string checkpoint = ReadFile(path("run.checkpoint"));
        EXPECT_NE(checkpoint.find(c.distinct ? "\norder fewest 1\n" : "\norder fewest 0\n"),
                  std::string::npos);

        const auto resumed =
            RunToEnd({"--resume", path("run.checkpoint"), "--quiet", "--jobs", c.resumedOn});
        ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
        EXPECT_EQ(resumed.out, reference.out);
        EXPECT_EQ(MaskSeconds(ReadFile(path("part.log"))),
                  MaskSeconds(ReadFile(path("whole.log"))));
    }
}

// The estimate of a run of this order, with and without --distinct, against the library's
// own run of it; printed to two figures, and with its default number of probes close.
TEST_F(FewestCli, EstimateOfTheSearch) {
    Veld board = reference::Rectangle(6, 5);
    Catalogue catalogue = MakeCatalogue();
    AnalyseBoard(board, catalogue.pieces);
    for (bool distinct : {false, true}) {
        SCOPED_TRACE(distinct ? "distinct" : "all");
        struct Quiet : LongRunListener {
            bool solution(std::int64_t, std::int64_t, std::string_view) override { return true; }
        } quiet;
        RunRequest request;
        request.board = board;
        request.pieces = catalogue.pieces;
        request.order = Order::Fewest;
        request.distinct = distinct;
        const LongRunResult exact = LongRun(request).run(quiet);
        std::vector<std::string> args = {"--order",    "fewest", "--board", path("board.txt"),
                                         "--estimate", "--seed", "3"};
        if (distinct) args.push_back("--distinct");
        const auto run = RunToEnd(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos;
             at = end + 1)
            lines.push_back(run.out.substr(at, end - at));
        ASSERT_GE(lines.size(), 3u) << run.out;
        const std::regex rangeLine(R"(estimated (moves|solutions): (\S+) \((\S+) to (\S+)\))");
        const double truth[] = {static_cast<double>(exact.moveCount),
                                static_cast<double>(exact.solutionCount)};
        for (std::size_t i = 0; i < 2; ++i) {
            std::smatch m;
            const std::string& line = lines[lines.size() - 3 + i];
            ASSERT_TRUE(std::regex_match(line, m, rangeLine)) << line;
            const double value = std::stod(m[2]), low = std::stod(m[3]), high = std::stod(m[4]);
            EXPECT_LE(low, value);
            EXPECT_LE(value, high);
            EXPECT_NEAR(value, truth[i], 0.2 * truth[i]) << line;
        }
        EXPECT_TRUE(std::regex_match(
            lines.back(),
            std::regex(
                R"(estimated time: \S+ (s|min|hours|days|years) at \S+ M moves/s on this machine)")))
            << lines.back();
        // The same seed, the same estimate, whatever the number of threads the probes run on.
        args.insert(args.end(), {"--jobs", distinct ? "3" : "2"});
        const auto again = RunToEnd(args);
        EXPECT_EQ(again.out.substr(0, again.out.rfind("estimated time")),
                  run.out.substr(0, run.out.rfind("estimated time")));
    }
}

TEST_F(FewestCli, ADamagedPositionIsRefused) {
    std::string out;
    if (Interrupted(out) == 0) GTEST_SKIP() << "the run ended before the interrupt arrived";
    std::string text = ReadFile(path("run.checkpoint"));
    ASSERT_FALSE(text.empty());
    // Change the first frame's square and seal it again, as a checkpoint of another board would.
    const auto at = text.find("\nframe ");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 8, "\nframe 2");
    text = text.substr(0, text.rfind("checksum "));
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char ch : text)
        hash = (hash ^ ch) * 0x100000001b3ULL;
    char tail[40];
    std::snprintf(tail, sizeof tail, "checksum %016llx\n", static_cast<unsigned long long>(hash));
    std::ofstream(path("bad.checkpoint"), std::ios::binary) << text << tail;
    const auto run = RunToEnd({"--resume", path("bad.checkpoint")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("does not match"), std::string::npos) << run.err;
}

} // namespace
} // namespace tessal
