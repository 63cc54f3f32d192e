// How tessal-cli ends when it is told to stop, or its output and log go away: a clean stop with
// a checkpoint that resumes to the uninterrupted result, or a refusal before anything is lost.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace tessal {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::Finished;
using testing::RunToEnd;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WithoutSeconds(const std::string& text) {
    static const std::regex seconds(" *[0-9]+\\.[0-9]+ sec,");
    return std::regex_replace(text, seconds, "sec,");
}

std::string Rectangle(int width, int height) {
    std::string text;
    for (int r = 0; r < height; ++r)
        text += std::string(static_cast<std::size_t>(width), '.') + "\n";
    return text;
}

// What follows "Ready" or "Stopped" up to the end.
std::string Summary(const std::string& out) {
    for (const char* status : {"\nReady\n", "\nStopped\n"})
        if (const std::size_t at = out.rfind(status); at != std::string::npos)
            return out.substr(at + 1);
    return "";
}

class StopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessal-stop-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir = pattern;
        std::ofstream(dir / "board.txt", std::ios::binary) << Rectangle(6, 5);
        std::ofstream(dir / "long.txt", std::ios::binary) << Rectangle(7, 6);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // The 6 by 5 rectangle run to the end on one thread, with its log.
    Finished reference(const Args& order = {}) {
        Args args = {"--board", path("board.txt"), "--jobs", "1", "--log", path("ref.log")};
        args.insert(args.end(), order.begin(), order.end());
        const Finished ref = RunToEnd(args);
        EXPECT_EQ(ref.exitCode, 0) << ref.err;
        return ref;
    }

    // Resumes run.checkpoint to the end and expects the reference's summary and log.
    void expectResumesTo(const Finished& ref) {
        const Finished resumed = RunToEnd({"--resume", path("run.checkpoint"), "--jobs", "2"});
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
        EXPECT_EQ(Summary(resumed.out), Summary(ref.out));
        EXPECT_TRUE(WithoutSeconds(ReadFile(path("run.log"))) ==
                    WithoutSeconds(ReadFile(path("ref.log"))))
            << "the log differs from the uninterrupted run's";
    }

    fs::path dir;
};

// A log that cannot be synced to the disk (a device, a pipe) can never be recorded by a
// checkpoint: with --checkpoint it is refused before the run, and nothing is written.
// Without one it is a fine place for a log.
TEST_F(StopTest, ALogThatCannotBeSynced) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0) << std::strerror(errno);
    struct Case {
        const char* name;
        std::string log;
        bool checkpoint;
        int exitCode;
    };
    const Case cases[] = {
        {"/dev/null with a checkpoint", "/dev/null", true, 2},
        {"a pipe with a checkpoint", path("fifo"), true, 2},
        {"/dev/null without a checkpoint", "/dev/null", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args args = {"--board", path("board.txt"), "--quiet", "--max-solutions",
                     "20",      "--log",           c.log};
        if (c.checkpoint) args.insert(args.end(), {"--checkpoint", path("run.checkpoint")});
        const Finished run = RunToEnd(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_NE(Summary(run.out), "") << run.out;
        } else {
            EXPECT_NE(run.err.find("cannot be synced"), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
        EXPECT_FALSE(fs::exists(path("run.checkpoint")));
    }
}

// A log that fills up before the first checkpoint (here at the file size limit a batch system
// sets, whose signal would otherwise kill the tool): the run stops there, says so, and names
// no checkpoint to resume, since none exists.
TEST_F(StopTest, ALogFullBeforeTheFirstCheckpointNamesNoCheckpoint) {
    Child::Command command;
    command.argv = {"/bin/bash",
                    "-c",
                    "ulimit -f 3 && exec \"$@\"",
                    "bash",
                    TESSAL_CLI,
                    "--board",
                    path("board.txt"),
                    "--quiet",
                    "--log",
                    path("run.log"),
                    "--checkpoint",
                    path("run.checkpoint")};
    const Finished run = RunToEnd(command);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot write log file"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("--resume"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no checkpoint was written before the failure"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(path("run.checkpoint")));
}

// The same stop delivered twice, the second after the first was taken, to the process and to
// its group, as `timeout` does it: in the fewest order too, the run stops once and cleanly.
TEST_F(StopTest, ARepeatedStopInTheFewestOrder) {
    const Finished ref = reference({"--order", "fewest"});
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(path("run.log"));
        fs::remove(path("run.checkpoint"));
        Child::Command command = Child::CliCommand(
            {"--board", path("board.txt"), "--order", "fewest", "--log", path("run.log"),
             "--checkpoint", path("run.checkpoint"), "--refresh-interval", "97"});
        command.ownGroup = true;
        Child child(command);
        ASSERT_TRUE(child.readUntil(
            [](const std::string& out) { return out.find("Solution 300:") != std::string::npos; },
            60s));
        child.signal(signal);
        EXPECT_TRUE(child.waitUntilTaken(signal, 30s));
        child.signalGroup(signal);
        EXPECT_EQ(child.finish(), 128 + signal) << child.err();
        EXPECT_EQ(child.err(), "");
        EXPECT_NE(child.out().find("\nStopped\n"), std::string::npos) << Summary(child.out());
        expectResumesTo(ref);
    }
}

// A reader that goes away (`| head`) stops the run as a signal does: the checkpoint saved, the
// failed output reported, and the resumed run ends as an uninterrupted one.
TEST_F(StopTest, AReaderThatGoesAway) {
    const Finished ref = reference();
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(::testing::Message() << "--jobs " << jobs);
        fs::remove(path("run.log"));
        fs::remove(path("run.checkpoint"));
        Child::Command command;
        command.argv = {"/bin/bash",
                        "-c",
                        "\"$@\" | head -n 40 > /dev/null; echo \"status ${PIPESTATUS[0]}\"",
                        "bash",
                        TESSAL_CLI,
                        "--board",
                        path("board.txt"),
                        "--jobs",
                        jobs,
                        "--log",
                        path("run.log"),
                        "--checkpoint",
                        path("run.checkpoint"),
                        "--refresh-interval",
                        "97"};
        const Finished run = RunToEnd(command);
        EXPECT_EQ(run.out, "status 1\n") << run.err;
        EXPECT_NE(run.err.find("cannot write standard output"), std::string::npos) << run.err;
        expectResumesTo(ref);
    }
}

// Ctrl-C pressed again once the grace time after the first has passed ends the program at
// once, even while its clean stop waits (here in a write nobody reads).
TEST_F(StopTest, CtrlCAgainAfterTheGraceTimeEndsAtOnce) {
    Child child({"--board", path("board.txt"), "--jobs", "1"});
    // Nobody reads its output: it soon waits in a write.
    const auto waitsInAWrite = [&] {
        const std::string wchan = ReadFile("/proc/" + std::to_string(child.pid()) + "/wchan");
        return wchan.find("pipe_write") != std::string::npos ||
               wchan.find("pipe_wait") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!waitsInAWrite() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(waitsInAWrite()) << "the run never waited to write";
    child.signal(SIGINT);
    ASSERT_TRUE(child.waitUntilTaken(SIGINT, 30s));
    // The grace time, which the rule itself is made of; it decides only which of two right
    // answers is expected.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    child.signal(SIGINT);
    ASSERT_TRUE(child.waitUntilTaken(SIGINT, 30s));
    EXPECT_EQ(child.finish(), 128 + SIGINT);
    EXPECT_EQ(child.out().find("\nStopped\n"), std::string::npos) << "it stopped cleanly";
}

// However rarely the run is asked to look up, a stop is seen within moments: on one thread
// and on two, in both orders.
TEST_F(StopTest, ARefreshIntervalAsLongAsItGets) {
    const Args orders[] = {{"--jobs", "1"}, {"--jobs", "2"}, {"--order", "fewest"}};
    for (const Args& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        Args args = {"--board", path("long.txt"), "--quiet", "--refresh-interval",
                     "9223372036854775807"};
        args.insert(args.end(), order.begin(), order.end());
        Child child(args);
        ASSERT_TRUE(child.readUntil(
            [](const std::string& out) { return out.find('\n') != std::string::npos; }, 60s));
        child.signal(SIGINT);
        EXPECT_EQ(child.finish(), 128 + SIGINT) << child.err();
        EXPECT_NE(child.out().find("\nStopped\n"), std::string::npos) << child.out();
    }
}

} // namespace
} // namespace tessal
