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
#include "solver/formats/fnv1a.h"
#include "solver/formats/solutionlog.h"
#include "solver/formats/transcript.h"
#include "solver/scan/engine.h"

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

// ---- Resuming the log of an interrupted run ----------------------------------------------

// Four columns, two rows, the first cell a wall.
Veld NotchedBoard() {
    Veld veld;
    veld.VeldWidth = 4;
    veld.VeldHeight = 2;
    veld.ResetVeld();
    veld.OpenVeld();
    veld.setCell(CellIndex(0, 0), Wall);
    return veld;
}

std::string Entry(int number, const std::string& row1 = " abb", const std::string& row2 = "aabb",
                  const std::string& timing = "  0.01 sec, 10 moves.") {
    return "Solution " + std::to_string(number) + ":\r\n" + row1 + "\r\n" + row2 + "\r\n" + timing +
           "\r\n\r\n";
}

class ResumeTest : public SolutionLogTest {
protected:
    // Writes `head` + `tail` and resumes after `head`, whose last covering is number
    // `head covers`.
    std::optional<std::string> resume(const std::string& head, const std::string& tail,
                                      std::int64_t nextNumber, SolutionLog& log) {
        std::ofstream(path, std::ios::binary) << head << tail;
        return log.resume(path.string(), head.size(), Fnv1a64(head.data(), head.size()),
                          NotchedBoard(), nextNumber);
    }
    void SetUp() override {
        SolutionLogTest::SetUp();
        path = dir / "run.log";
    }
    fs::path path; // in the test's folder, once it exists
};

// What follows the checkpoint's bytes is cut only when it is this run's later coverings; a
// run killed while writing leaves the last one incomplete anywhere.
TEST_F(ResumeTest, LaterCoveringsOfThisRunAreCutAtAnyByte) {
    const std::string head = Entry(1) + Entry(2, " bba", "bbaa");
    const std::string later =
        Entry(3, " yyy", "yyyx", "123.45 sec, 9223372036854775807 moves.") + Entry(4);
    for (std::size_t n = 0; n <= later.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "the first " << n << " bytes of the later coverings");
        SolutionLog log;
        ASSERT_EQ(resume(head, later.substr(0, n), 3, log), std::nullopt);
        log.LogLine("appended");
        log.close();
        ASSERT_EQ(ReadFile(path), head + "appended\r\n");
    }
}

TEST_F(ResumeTest, AnythingElseAfterTheCheckpointLeavesTheLogUntouched) {
    const std::string head = Entry(1);
    struct Case {
        const char* name;
        std::string tail;
    };
    // clang-format off
    const Case cases[] = {
        {"a covering numbered out of turn", Entry(3)},
        {"a covering repeated", Entry(1)},
        {"the next covering, then one out of turn", Entry(2) + Entry(4)},
        {"a square where the board has a wall", Entry(2, "aabb")},
        {"a wall where the board has a square", Entry(2, " ab ")},
        {"an empty square", Entry(2, " a*b")},
        {"a row too long", Entry(2, " abba")},
        {"a row too short", Entry(2, " ab")},
        {"a third row", "Solution 2:\r\n abb\r\naabb\r\naabb\r\n"},
        {"a decimal comma", Entry(2, " abb", "aabb", "  0,01 sec, 10 moves.")},
        {"line feeds alone", "Solution 2:\n abb\n"},
        {"a line far too long", std::string(1000, 'a')},
        {"two empty lines", Entry(2) + "\r\n"},
        {"other text", "notes of another run\r\n"},
        {"a byte nul", std::string("Solution 2:\r\n\0abb", 17)},
    }; // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolutionLog log;
        const auto error = resume(head, c.tail, 2, log);
        ASSERT_TRUE(error.has_value()) << "accepted";
        EXPECT_NE(error->find("something other than later solutions of this run"),
                  std::string::npos)
            << *error;
        EXPECT_FALSE(log.isOpen());
        EXPECT_EQ(ReadFile(path), head + c.tail) << "the log changed";
    }
}

// The bytes match, but the count the checkpoint gives does not end where they do: a count
// changed and signed again would have the run number its coverings on from the wrong one.
TEST_F(ResumeTest, ACountThatDoesNotEndWithTheLogsLastCoveringIsRefused) {
    struct Case {
        const char* name;
        std::string head;
        std::int64_t nextNumber;
    };
    // clang-format off
    const Case cases[] = {
        {"one fewer", Entry(1) + Entry(2), 2},
        {"one more", Entry(1) + Entry(2), 4},
        {"none, with coverings logged", Entry(1), 1},
        {"some, with none logged", "", 3},
        {"the last covering cut short", Entry(1) + Entry(2).substr(0, 20), 3},
    }; // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolutionLog log;
        const auto error = resume(c.head, "", c.nextNumber, log);
        ASSERT_TRUE(error.has_value()) << "accepted";
        const std::string says =
            c.nextNumber == 1 ? "records no solution"
                              : "does not end with solution " + std::to_string(c.nextNumber - 1);
        EXPECT_NE(error->find(says), std::string::npos) << *error;
        EXPECT_FALSE(log.isOpen());
        EXPECT_EQ(ReadFile(path), c.head) << "the log changed";
    }
}

// A checkpoint that has logged nothing yet matches the start of any file: a log of another
// run by that name must not be emptied.
TEST_F(ResumeTest, NothingLoggedYetDoesNotEmptyAnotherRunsLog) {
    const std::string otherBoard = "Solution 1:\r\nabcd\r\nabcd\r\n  0.01 sec, 10 moves.\r\n\r\n";
    SolutionLog log;
    const auto error = resume("", otherBoard + otherBoard, 1, log);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(ReadFile(path), otherBoard + otherBoard);
    // This run's own first coverings go.
    SolutionLog own;
    EXPECT_EQ(resume("", Entry(1) + Entry(2), 1, own), std::nullopt);
    own.close();
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(SolutionLogTest, SyncReportsAFailure) {
    SolutionLog full;
    ASSERT_TRUE(full.open("/dev/full"));
    full.LogLine("Solution 1:");
    EXPECT_THROW(full.sync(), LogError);
    SolutionLog log;
    ASSERT_TRUE(log.open((dir / "synced.txt").string()));
    log.LogLine("Solution 1:");
    EXPECT_NO_THROW(log.sync());
    EXPECT_EQ(ReadFile(dir / "synced.txt"), "Solution 1:\r\n");
}

} // namespace
} // namespace tessal
