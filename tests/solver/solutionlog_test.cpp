#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/engine.h"
#include "solver/solutionlog.h"
#include "solver/transcript.h"

namespace tessal {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SolutionLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessal-log-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

// Logs every covering with its timing fixed at zero seconds, as the desktop program would
// for a run that finds it within five thousandths of a second.
class LoggingHost : public SearchHost {
public:
    explicit LoggingHost(SolutionLog& log) : log_(log) {}
    void reportSolution(Solver& solver) override {
        log_.writeSolution(SolutionLabel(solver.solutionCount()),
                           BoardTranscript(solver.veld(), 0.0, solver.moveCount()));
    }

private:
    SolutionLog& log_;
};

// A run over a board given as its width, height and wall pattern, logged into `path`.
std::int64_t LoggedRun(const TPuzzelDef& board, const fs::path& path) {
    Catalogue catalogue = MakeCatalogue();
    Veld veld;
    LoadPuzzel(veld, board);
    AnalyseBoard(veld, catalogue.pieces);
    SolutionLog log;
    EXPECT_TRUE(log.open(path.string())) << log.errorText();
    LoggingHost host(log);
    Solver solver(veld, catalogue.pieces);
    solver.Solve(host);
    log.close();
    return solver.moveCount();
}

TEST_F(SolutionLogTest, OneRowOfSixSquares) {
    const fs::path path = dir / "six.txt";
    EXPECT_EQ(LoggedRun(TPuzzelDef{6, 1, 0, "six"}, path), 1);
    EXPECT_EQ(ReadFile(path), "Solution 1:\r\n"
                              "yyyyyy\r\n"
                              "  0.00 sec, 1 moves.\r\n"
                              "\r\n");
}

TEST_F(SolutionLogTest, NoCoveringLeavesAnEmptyFileInPlaceOfTheOldOne) {
    const fs::path path = dir / "seven.txt";
    std::ofstream(path) << "an earlier run's log";
    LoggedRun(TPuzzelDef{7, 1, 0, "seven"}, path);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(SolutionLogTest, NothingIsWrittenWhileClosed) {
    SolutionLog log;
    EXPECT_FALSE(log.isOpen());
    EXPECT_NO_THROW(log.LogLine("lost"));
    EXPECT_NO_THROW(log.flush());
    EXPECT_NO_THROW(log.close());
}

TEST_F(SolutionLogTest, CreateFailureSaysWhy) {
    SolutionLog log;
    const std::string path = (dir / "no such folder" / "log.txt").string();
    EXPECT_FALSE(log.open(path));
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(log.errorText(), std::strerror(ENOENT));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SolutionLogTest, WriteFailureNamesTheFileAndTheReason) {
    SolutionLog log;
    ASSERT_TRUE(log.open("/dev/full")) << log.errorText();
    // The text waits in the buffer; handing it to the system is what fails.
    EXPECT_NO_THROW(log.LogLine("Solution 1:"));
    try {
        log.flush();
        FAIL() << "flushing to /dev/full succeeded";
    } catch (const LogError& e) {
        EXPECT_EQ(e.path(), "/dev/full");
        EXPECT_EQ(e.reason(), std::strerror(ENOSPC));
        EXPECT_EQ(std::string(e.what()), std::string("/dev/full: ") + std::strerror(ENOSPC));
    }
    try {
        log.close();
    } catch (const LogError& e) {
        EXPECT_EQ(e.path(), "/dev/full");
    }
    EXPECT_FALSE(log.isOpen());

    SolutionLog second;
    ASSERT_TRUE(second.open("/dev/full"));
    EXPECT_THROW(second.writeSolution("Solution 1", "yyyyyy\r\n  0.00 sec, 1 moves.\r\n"),
                 LogError);
}

// The file may not grow past `limit` bytes: every covering logged before the one that no
// longer fits must be in the file in full.
TEST_F(SolutionLogTest, WhatWasWrittenBeforeAFailureStays) {
    const fs::path path = dir / "limited.txt";
    const std::string entry1 = "Solution 1:\r\n**ab\r\n  0.01 sec, 10 moves.\r\n\r\n";
    const std::string entry2 = "Solution 2:\r\n**ba\r\n  0.02 sec, 20 moves.\r\n\r\n";
    const std::string entry3 = "Solution 3:\r\n*abb\r\n  0.03 sec, 30 moves.\r\n\r\n";
    const std::string all = entry1 + entry2 + entry3;
    const std::size_t limit = entry1.size() + entry2.size() + 10;

    int reasonPipe[2];
    ASSERT_EQ(pipe(reasonPipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only this child has the size limit; going over it makes write() fail with EFBIG.
        close(reasonPipe[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        SolutionLog log;
        if (!log.open(path.string())) _exit(10);
        int written = 0;
        try {
            log.writeSolution("Solution 1", "**ab\r\n  0.01 sec, 10 moves.\r\n");
            ++written;
            log.writeSolution("Solution 2", "**ba\r\n  0.02 sec, 20 moves.\r\n");
            ++written;
            log.writeSolution("Solution 3", "*abb\r\n  0.03 sec, 30 moves.\r\n");
            ++written;
        } catch (const LogError& e) {
            const std::string reason = e.path() + "|" + e.reason();
            if (write(reasonPipe[1], reason.data(), reason.size()) < 0) _exit(11);
        }
        try {
            log.close();
        } catch (const LogError&) {
        }
        _exit(written);
    }
    close(reasonPipe[1]);
    std::string reason;
    char buffer[256];
    for (ssize_t n; (n = read(reasonPipe[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, static_cast<std::size_t>(n));
    close(reasonPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "the third covering should be the one that fails";
    EXPECT_EQ(reason, path.string() + "|" + std::strerror(EFBIG));
    EXPECT_EQ(ReadFile(path), all.substr(0, limit));
}

} // namespace
} // namespace tessal
