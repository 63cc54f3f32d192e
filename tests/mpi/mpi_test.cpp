// tessal-mpi through mpirun, checked against tessal-cli on one thread: the same output, log
// and final board for any number of ranks, and checkpoints that cross between the two.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/mpi/mpi_process.h"

namespace tessal {
namespace {

using namespace testing::mpi;

// A signal mask from /proc/PID/status ("SigCgt", "SigIgn").
unsigned long long SignalMask(pid_t pid, const std::string& name) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("\n" + name + ":\t");
    return at == std::string::npos ? 0
                                   : std::stoull(status.substr(at + name.size() + 3), nullptr, 16);
}

// Whether the process is stopped (SIGSTOP), by its state in /proc/PID/stat.
bool IsStopped(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

// Waits until mpirun and its ranks are ready for `signal`: mpirun and rank 0 catch it, the
// workers ignore it. Sent any earlier (on a busy machine the ranks may take seconds to start),
// it would meet the default action.
bool ReadyForSignal(Process& mpirun, int ranks, int signal) {
    const unsigned long long bit = 1ULL << (signal - 1);
    return mpirun.waitFor(
        [&] {
            if ((SignalMask(mpirun.pid(), "SigCgt") & bit) == 0) return false;
            const std::vector<pid_t> pids = Ranks(mpirun.pid(), ranks);
            for (int rank = 0; rank < ranks; ++rank) {
                const pid_t pid = pids[static_cast<std::size_t>(rank)];
                if (pid == 0 || (SignalMask(pid, rank == 0 ? "SigCgt" : "SigIgn") & bit) == 0)
                    return false;
            }
            return true;
        },
        std::chrono::seconds(120));
}

class MpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(TESSAL_MPIEXEC, X_OK) != 0) GTEST_SKIP() << "mpirun is not installed";
        std::string pattern = (fs::temp_directory_path() / "tessal-mpi-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    std::string boardFile(const std::string& text, const std::string& name = "board.txt") const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return file(name);
    }

    // Runs tessal-cli on one thread and tessal-mpi on `ranks` ranks, each with its own log,
    // and expects the same exit status, output and log bytes, seconds apart. Without a log
    // (and with --quiet) the workers send only the number of their coverings.
    void expectSame(const Args& args, int ranks, bool withLog = true) {
        SCOPED_TRACE(::testing::PrintToString(args) + " on " + std::to_string(ranks) + " ranks");
        fs::remove(file("cli.log"));
        fs::remove(file("mpi.log"));
        Args cliArgs = args, mpiArgs = args;
        cliArgs.insert(cliArgs.end(), {"--jobs", "1"});
        if (withLog) {
            cliArgs.insert(cliArgs.end(), {"--log", file("cli.log")});
            mpiArgs.insert(mpiArgs.end(), {"--log", file("mpi.log")});
        }
        const Outcome cli = RunCli(cliArgs);
        const Outcome mpi = RunMpi(ranks, mpiArgs);
        ASSERT_EQ(cli.exitCode, 0) << cli.err;
        EXPECT_EQ(mpi.exitCode, 0) << mpi.err;
        EXPECT_EQ(mpi.err, "");
        EXPECT_EQ(WithoutSeconds(mpi.out), WithoutSeconds(cli.out));
        if (!withLog) return;
        const std::string cliLog = ReadFile(file("cli.log"));
        EXPECT_FALSE(cliLog.empty());
        EXPECT_TRUE(WithoutSeconds(ReadFile(file("mpi.log"))) == WithoutSeconds(cliLog))
            << "the logs differ";
    }

    fs::path dir;
};

// ---- Identity --------------------------------------------------------------------------

TEST_F(MpiTest, SameAsOneThreadOnSmallBoards) {
    const std::string sixByFour = boardFile(Repeat("......", 4), "six-by-four.txt");
    const std::string sixByFive = boardFile(Repeat("......", 5), "six-by-five.txt");
    const std::string nineByFour = boardFile(Repeat(".........", 4), "nine-by-four.txt");
    const std::string ragged = boardFile(".....\n.....\n..\n", "ragged.txt");
    struct Case {
        Args args;
        std::vector<int> ranks;
        bool withLog = true;
    };
    // clang-format off
    const Case cases[] = {
        {{"--board", sixByFour}, {2, 3, 4}},
        {{"--board", ragged}, {3}},
        {{"--board", sixByFive, "--max-solutions", "3000"}, {2}},
        {{"--board", sixByFive, "--max-moves", "100000", "--quiet"}, {4}},
        {{"--board", sixByFive, "--quiet"}, {3}, false},
        {{"--board", sixByFive, "--max-solutions", "12000", "--quiet"}, {2}, false},
        {{"--board", sixByFour, "--max-solutions", "40", "--max-moves", "700"}, {3}},
        {{"--board", sixByFour, "--max-solutions", "40", "--max-moves", "500"}, {2}},
        // Workers of several threads search their units with LongRun.
        {{"--board", nineByFour, "--max-solutions", "20000", "--quiet", "--jobs", "2"}, {3}},
        {{"--board", nineByFour, "--max-moves", "3000000", "--quiet", "--jobs", "2"}, {2}, false},
        // A built-in puzzle: a deep tree with rare coverings, divided at a fixed depth too.
        {{"--puzzle", "1", "--max-solutions", "2", "--quiet"}, {3}},
        {{"--puzzle", "1", "--max-moves", "3000000", "--quiet", "--split-depth", "4"}, {2}},
        // One rank is tessal-cli.
        {{"--board", sixByFour, "--max-solutions", "500"}, {1}},
    };
    // clang-format on
    for (const Case& c : cases)
        for (int ranks : c.ranks)
            expectSame(c.args, ranks, c.withLog);
}

// Both orders, with every kind of limit, on two and three ranks. The limits are placed by
// the uninterrupted single-threaded run of each: part way, on its last covering and move, and
// one short of them.
TEST_F(MpiTest, SameAsOneThreadInEitherOrderWithEveryLimit) {
    const std::string board = boardFile(Repeat("......", 5), "six-by-five.txt");
    const Args orders[] = {{}, {"--order", "fewest"}, {"--order", "fewest", "--distinct"}};
    // A limit as a share of the whole run's count, less `shortOf`; no option: none. Without a
    // log the workers send their coverings without rows.
    struct Limit {
        const char* option;
        int percent;
        int shortOf;
        int ranks;
        bool withLog = true;
    };
    // clang-format off
    const Limit limits[] = {
        {nullptr, 0, 0, 3},
        {"--max-solutions", 40, 0, 2},
        {"--max-solutions", 100, 0, 3, false},
        {"--max-moves", 60, 0, 3},
        {"--max-moves", 100, 1, 2},
    };
    // clang-format on
    for (const Args& order : orders) {
        Args run = {"--board", board, "--quiet"};
        run.insert(run.end(), order.begin(), order.end());
        Args full = run;
        full.insert(full.end(), {"--jobs", "1"});
        const Outcome whole = RunCli(full);
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        const std::int64_t moves = SummaryCount(whole.out, "moves");
        const std::int64_t solutions = SummaryCount(whole.out, "solutions");
        ASSERT_GT(moves, 1);
        ASSERT_GT(solutions, 1);
        for (const Limit& limit : limits) {
            Args args = run;
            if (limit.option) {
                const std::int64_t count =
                    std::string(limit.option) == "--max-moves" ? moves : solutions;
                args.insert(args.end(), {limit.option, std::to_string(count * limit.percent / 100 -
                                                                      limit.shortOf)});
            }
            expectSame(args, limit.ranks, limit.withLog);
        }
    }
}

// Limits on the last covering and the last move of the whole search, and one short of them.
TEST_F(MpiTest, SameAsOneThreadAtTheEdgesOfTheLimits) {
    const std::string board = boardFile(Repeat("......", 4));
    const Outcome full = RunCli({"--board", board, "--quiet"});
    ASSERT_EQ(full.exitCode, 0);
    const std::int64_t moves = SummaryCount(full.out, "moves");
    const std::int64_t solutions = SummaryCount(full.out, "solutions");
    ASSERT_GT(moves, 1);
    ASSERT_GT(solutions, 1);
    const std::pair<const char*, std::int64_t> limits[] = {{"--max-solutions", solutions},
                                                           {"--max-solutions", solutions - 1},
                                                           {"--max-moves", moves},
                                                           {"--max-moves", moves - 1}};
    int ranks = 2;
    for (const auto& [option, value] : limits) {
        expectSame({"--board", board, "--quiet", option, std::to_string(value)}, ranks);
        ranks = ranks == 4 ? 2 : ranks + 1;
    }
}

// Workers of several threads divide their units among their threads, and rank 0 searches on
// from the merged position on several threads where a limit falls: each covering must still
// be reported once, with every limit, printed and logged. The limits fall deep inside the
// first units, which the workers have reported coverings of before rank 0 takes over.
TEST_F(MpiTest, WorkersOnSeveralThreadsReportEachCoveringOnce) {
    const std::string board = boardFile(Repeat(".......", 6), "seven-by-six.txt");
    struct Case {
        Args limits;
        const char* jobs;
        int ranks;
        bool quiet;
    };
    // clang-format off
    const Case cases[] = {
        {{"--max-moves", "300000"}, "2", 2, true},
        {{"--max-moves", "150000"}, "3", 3, false},
        {{"--max-moves", "600000"}, "2", 3, true},
        {{"--max-solutions", "9000", "--max-moves", "250000"}, "2", 2, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        Args args = {"--board", board, "--jobs", c.jobs};
        args.insert(args.end(), c.limits.begin(), c.limits.end());
        if (c.quiet) args.push_back("--quiet");
        // tessal-cli runs with --jobs 1 whatever is asked here: the later --jobs counts.
        expectSame(args, c.ranks);
    }
}

// ---- Bad input -------------------------------------------------------------------------

// Every rank reads the command line; rank 0 alone says what is wrong, once, as tessal-cli
// would, and nothing runs.
TEST_F(MpiTest, BadOptionsAreRefusedByEveryRank) {
    const Args cases[] = {
        {"--jobs", "many"},
        {"--distinct"},
        // Only rank 0 reads files: the others are told to leave.
        {"--resume", file("missing.checkpoint")},
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome cli = RunCli(args);
        const Outcome mpi = RunMpi(3, args);
        ASSERT_EQ(cli.exitCode, 2);
        EXPECT_EQ(mpi.exitCode, 2);
        EXPECT_EQ(mpi.out, "");
        const std::string firstLine = cli.err.substr(0, cli.err.find('\n'));
        const std::string expected =
            "tessal-mpi" + firstLine.substr(std::string("tessal-cli").size());
        const std::size_t at = mpi.err.find(expected);
        EXPECT_NE(at, std::string::npos) << mpi.err;
        EXPECT_EQ(mpi.err.find(expected, at + 1), std::string::npos)
            << "said more than once: " << mpi.err;
    }
}

// ---- Stops, faults and checkpoints -----------------------------------------------------

class MpiCheckpointTest : public MpiTest {
protected:
    void SetUp() override {
        MpiTest::SetUp();
        if (IsSkipped()) return;
        board = boardFile(Repeat(".......", 6));
        run = runArgs();
        // The uninterrupted run on one thread, which every resumed run must equal.
        Args args = run;
        args.insert(args.end(), {"--log", file("reference.log")});
        reference = RunCli(args);
        ASSERT_EQ(reference.exitCode, 0);
        referenceLog = WithoutSeconds(ReadFile(file("reference.log")));
    }

    // Starts a run with a log and a checkpoint, waits until its log holds `logBytes` bytes
    // (and, with `needCheckpoint`, a checkpoint has been written), and hands it to `stop`.
    int interrupted(Args argv, std::uintmax_t logBytes, bool needCheckpoint,
                    const std::function<void(Process&)>& stop, bool ownGroup = false) {
        fs::remove(log());
        fs::remove(checkpoint());
        argv.insert(argv.end(), run.begin(), run.end());
        // A look at the signals after every placement: slow enough to be caught part way.
        argv.insert(argv.end(), {"--log", log(), "--checkpoint", checkpoint(),
                                 "--checkpoint-interval", "1", "--refresh-interval", "1"});
        Process process(argv, ownGroup);
        const bool ready = process.waitFor(
            [&] {
                return SizeOf(log()) >= logBytes && (!needCheckpoint || fs::exists(checkpoint()));
            },
            std::chrono::seconds(120));
        EXPECT_TRUE(ready) << "the run did not get far enough: " << process.err();
        stop(process);
        const int status = process.finish();
        stoppedOut = process.out();
        EXPECT_TRUE(fs::exists(checkpoint())) << process.err();
        return status;
    }

    // Resumes the checkpoint with `argv` and expects exactly the uninterrupted run.
    void expectResumesToTheEnd(Args argv) {
        argv.insert(argv.end(), {"--resume", checkpoint(), "--quiet"});
        Process process(argv);
        const Outcome resumed = Finish(process);
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
        EXPECT_EQ(resumed.out, reference.out);
        EXPECT_TRUE(WithoutSeconds(ReadFile(log())) == referenceLog)
            << "the log differs from the uninterrupted run's";
    }

    // The run every test of the fixture stops and resumes.
    virtual Args runArgs() const {
        return {"--board", board, "--max-solutions", "150000", "--quiet"};
    }

    std::string log() const { return file("run.log"); }
    std::string checkpoint() const { return file("run.checkpoint"); }

    std::string board;
    Args run;
    std::string stoppedOut; // what the last interrupted run printed
    Outcome reference;
    std::string referenceLog;
};

// tessal-cli stopped by Ctrl-C resumes on several ranks to the uninterrupted result. (Ctrl-C
// to mpirun is tried on a longer run below: mpirun holds it back for a second, in which this
// run may end.)
TEST_F(MpiCheckpointTest, InterruptedByTessalCliResumedOnSeveralRanks) {
    EXPECT_EQ(interrupted(CliArgs({"--jobs", "2"}), 50'000, false,
                          [](Process& process) { process.signal(SIGINT); }),
              130);
    expectResumesToTheEnd(MpiArgs(3, {}));
}

// SIGUSR1, which mpirun passes on and does not end the job for, stops the run as Ctrl-C stops
// tessal-cli: summary with "Stopped", checkpoint written. Also when it comes twice, as
// `timeout -s USR1` delivers it (to mpirun, then to its group once mpirun has taken the
// first, or the other way round): mpirun passes both on, and every rank stops once.
TEST_F(MpiCheckpointTest, StoppedCleanlyBySigusr1) {
    struct Case {
        const char* name;
        bool twice;
        bool groupFirst;
        Args options; // of the run, for every rank
        Args resumer;
    };
    const Case cases[] = {
        // clang-format off
        {"once", false, false, {}, MpiArgs(2, {})},
        {"to mpirun, then its group", true, false, {}, CliArgs({"--jobs", "2"})},
        {"to the group, then mpirun; workers on two threads", true, true, {"--jobs", "2"},
         MpiArgs(3, {})},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto twice = [&](Process& process) {
            if (c.groupFirst)
                process.signalGroup(SIGUSR1);
            else
                process.signal(SIGUSR1);
            if (!c.twice) return;
            EXPECT_TRUE(process.waitUntilTaken(SIGUSR1, std::chrono::seconds(30)));
            if (c.groupFirst)
                process.signal(SIGUSR1);
            else
                process.signalGroup(SIGUSR1);
        };
        EXPECT_EQ(interrupted(MpiArgs(3, c.options), 50'000, false, twice, true), 128 + SIGUSR1);
        EXPECT_NE(stoppedOut.find("\nStopped\n"), std::string::npos) << stoppedOut;
        expectResumesToTheEnd(c.resumer);
    }
}

// The fewest order, with --distinct: its checkpoints cross between tessal-cli and tessal-mpi
// both ways, each resumed run ending exactly as the uninterrupted one.
class MpiFewestCheckpointTest : public MpiCheckpointTest {
protected:
    Args runArgs() const override {
        return {"--board",         board,    "--order", "fewest", "--distinct",
                "--max-solutions", "150000", "--quiet"};
    }
};

TEST_F(MpiFewestCheckpointTest, CrossesBetweenTessalCliAndTessalMpi) {
    EXPECT_EQ(interrupted(CliArgs({"--jobs", "2"}), 50'000, false,
                          [](Process& process) { process.signal(SIGINT); }),
              130);
    expectResumesToTheEnd(MpiArgs(3, {}));
    EXPECT_EQ(
        interrupted(
            MpiArgs(2, {}), 50'000, false, [](Process& process) { process.signal(SIGUSR1); }, true),
        128 + SIGUSR1);
    EXPECT_NE(stoppedOut.find("\nStopped\n"), std::string::npos) << stoppedOut;
    expectResumesToTheEnd(CliArgs({"--jobs", "1"}));
}

// A worker killed outright: mpirun ends the job, rank 0 saves where the merged run stands, and
// the run resumes from the last checkpoint to exactly the uninterrupted result.
TEST_F(MpiCheckpointTest, KilledWorkerThenResumed) {
    interrupted(MpiArgs(3, {}), 50'000, true, [&](Process& process) {
        const std::optional<pid_t> worker = RankPid(process, 1);
        ASSERT_TRUE(worker.has_value()) << "no worker found";
        kill(*worker, SIGKILL);
    });
    expectResumesToTheEnd(CliArgs({}));
}

// A built-in puzzle's units are large: a stop lands inside them, and the workers' progress
// there is kept (the head saved as started), so the resumed run starts further than what was
// merged, and still ends exactly as the uninterrupted one. The run is long enough to outlast
// mpirun, which holds Ctrl-C back for a second before it passes it on: a shorter run on two
// ranks ends on its own first, with nothing to resume.
TEST_F(MpiTest, StopKeepsTheProgressInsideUnits) {
    const Args run = {"--puzzle", "2", "--quiet", "--max-moves", "400000000"};
    Args referenceArgs = run;
    referenceArgs.insert(referenceArgs.end(), {"--jobs", "1", "--log", file("reference.log")});
    const Outcome reference = RunCli(referenceArgs);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const std::string referenceLog = WithoutSeconds(ReadFile(file("reference.log")));
    const std::string log = file("run.log"), checkpoint = file("run.checkpoint");
    struct Stop {
        const char* name;
        int ranks;
        int signal;
        Args resumer;
    };
    const Stop stops[] = {
        {"SIGUSR1 on 3 ranks, resumed by tessal-cli", 3, SIGUSR1, CliArgs({"--jobs", "1"})},
        {"SIGUSR1 on 3 ranks, resumed by tessal-mpi", 3, SIGUSR1, MpiArgs(3, {})},
        {"Ctrl-C on 2 ranks, resumed by tessal-mpi on 3", 2, SIGINT, MpiArgs(3, {})},
        {"Ctrl-C on 3 ranks, resumed by tessal-cli", 3, SIGINT, CliArgs({"--jobs", "2"})},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        fs::remove(log);
        fs::remove(checkpoint);
        Args argv = MpiArgs(stop.ranks, run);
        argv.insert(argv.end(), {"--log", log, "--checkpoint", checkpoint});
        Process process(argv);
        ASSERT_TRUE(
            ReadyForSignal(process, stop.ranks, stop.signal == SIGINT ? SIGTERM : stop.signal));
        // Long enough for the workers to be well into their first units, not for the run to end:
        // on two workers it takes about 6 s, and mpirun passes Ctrl-C on a second late.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        process.signal(stop.signal);
        const Outcome stopped = Finish(process);
        const std::string saved = ReadFile(checkpoint);
        ASSERT_FALSE(saved.empty()) << "no checkpoint: " << stopped.out << stopped.err;
        // mpirun may no longer pass on what rank 0 prints after a Ctrl-C; SIGUSR1 leaves the
        // run its summary, whose moves include those searched inside units not merged yet.
        if (stop.signal == SIGUSR1) {
            ASSERT_EQ(stopped.exitCode, 128 + SIGUSR1) << stopped.err;
            const std::size_t at = saved.find("\nmerged ");
            ASSERT_NE(at, std::string::npos) << saved.substr(0, 400);
            const std::int64_t merged = std::stoll(saved.substr(at + 8));
            EXPECT_NE(saved.find("\nunit started "), std::string::npos);
            EXPECT_GT(SummaryCount(stopped.out, "moves"), merged) << stopped.out;
        }

        Args resume = stop.resumer;
        resume.insert(resume.end(), {"--resume", checkpoint, "--quiet"});
        const Outcome resumed = RunMpiOrCli(resume);
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
        EXPECT_EQ(WithoutSeconds(resumed.out), WithoutSeconds(reference.out));
        EXPECT_TRUE(WithoutSeconds(ReadFile(log)) == referenceLog)
            << "the log differs from the uninterrupted run's";
    }
}

// A run whose coverings are only counted (--quiet, no log): the workers send their numbers,
// which a checkpoint cannot hold, so a stop saves the units holding such coverings to be
// searched again. Resumed, the run ends exactly as the uninterrupted one.
TEST_F(MpiTest, CountedOnlyRunStoppedAndResumed) {
    const std::string board = boardFile(Repeat(".......", 6));
    const Args run = {"--board", board, "--max-solutions", "400000", "--quiet"};
    Args referenceArgs = run;
    referenceArgs.insert(referenceArgs.end(), {"--jobs", "1"});
    const Outcome reference = RunCli(referenceArgs);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const std::string checkpoint = file("run.checkpoint");
    Args argv = MpiArgs(3, run);
    // A look at the signals after every placement: slow enough to be stopped part way.
    argv.insert(argv.end(), {"--checkpoint", checkpoint, "--refresh-interval", "1"});
    Process process(argv);
    ASSERT_TRUE(ReadyForSignal(process, 3, SIGUSR1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    process.signal(SIGUSR1);
    const Outcome stopped = Finish(process);
    ASSERT_EQ(stopped.exitCode, 128 + SIGUSR1) << "the run ended before the stop: " << stopped.out;
    const Outcome resumed = RunCli({"--resume", checkpoint, "--quiet", "--jobs", "2"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_EQ(WithoutSeconds(resumed.out), WithoutSeconds(reference.out));
}

// The log without its seconds, line by line: a regular expression over tens of megabytes takes
// too long.
std::string LogWithoutSeconds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        const std::size_t sec = line.find(" sec, ");
        out += sec == std::string_view::npos ? line : line.substr(sec);
        start = end;
    }
    return out;
}

// A run that logs fast has tens of megabytes in its log when mpirun passes a stop on, and about
// a second before mpirun kills the ranks (its default): the checkpoint is saved in that time,
// the log synced with it (the log is written out to the disk as it grows). Also when a batch
// system sends SIGTERM to every process of the job, which rank 0 then gets twice: straight
// away, and passed on by mpirun a second later.
TEST_F(MpiTest, ABigLogIsSavedBeforeMpirunsKill) {
    const Args run = {"--board", boardFile(Repeat(".......", 6)), "--max-solutions", "1000000",
                      "--quiet"};
    Args referenceArgs = run;
    referenceArgs.insert(referenceArgs.end(), {"--jobs", "1", "--log", file("reference.log")});
    const Outcome reference = RunCli(referenceArgs);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const std::string referenceLog = LogWithoutSeconds(ReadFile(file("reference.log")));
    const std::string log = file("run.log"), checkpoint = file("run.checkpoint");
    for (const bool everyRank : {false, true}) {
        SCOPED_TRACE(everyRank ? "SIGTERM to mpirun and every rank" : "SIGTERM to mpirun");
        fs::remove(log);
        fs::remove(checkpoint);
        Args argv = MpiArgs(3, run);
        argv.insert(argv.end(), {"--jobs", "1", "--log", log, "--checkpoint", checkpoint});
        Process process(argv);
        ASSERT_TRUE(
            process.waitFor([&] { return SizeOf(log) >= 12'000'000; }, std::chrono::seconds(120)))
            << process.err();
        // Frozen until mpirun passes the stop on: in its hold-back a fast run could reach its
        // limit and end with nothing to save, and the test would show nothing. What is timed is
        // what matters, from mpirun's SIGTERM to the ranks to its kill.
        const std::vector<pid_t> ranks = Ranks(process.pid(), 3);
        for (const pid_t rank : ranks)
            ASSERT_EQ(kill(rank, SIGSTOP), 0) << "rank not found";
        if (everyRank)
            for (std::size_t rank = 1; rank < ranks.size(); ++rank)
                kill(ranks[rank], SIGTERM);
        process.signal(SIGTERM);
        const unsigned long long term = 1ULL << (SIGTERM - 1);
        EXPECT_TRUE(process.waitFor(
            [&] {
                return ((SignalMask(ranks[0], "ShdPnd") | SignalMask(ranks[0], "SigPnd")) & term) !=
                           0 ||
                       !IsStopped(ranks[0]);
            },
            std::chrono::seconds(60)))
            << "mpirun did not pass the stop on";
        for (const pid_t rank : ranks)
            kill(rank, SIGCONT);
        const Outcome stopped = Finish(process);
        ASSERT_TRUE(fs::exists(checkpoint)) << "no checkpoint: " << stopped.out << stopped.err;
        const Outcome resumed = RunCli({"--resume", checkpoint, "--quiet", "--jobs", "2"});
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
        EXPECT_EQ(resumed.out, reference.out);
        EXPECT_TRUE(LogWithoutSeconds(ReadFile(log)) == referenceLog)
            << "the log differs from the uninterrupted run's";
    }
}

} // namespace
} // namespace tessal
