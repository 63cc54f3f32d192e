// One run passed from leg to leg: started by tessal-cli or tessal-mpi, stopped, or cut short
// by a worker killed outright, resumed by either with any number of ranks and threads, until
// a leg runs to the end. After every leg the log the checkpoint records must be the start of
// the uninterrupted single-threaded run's log, and every stop must end within a bound; the
// last leg must end with exactly that run's output and log.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/mpi/mpi_process.h"

namespace tessal {
namespace {

using namespace testing::mpi;
using namespace std::chrono_literals;

#ifdef NDEBUG
constexpr bool FastBuild = true;
#else
constexpr bool FastBuild = false; // unoptimised, often under the sanitizers
#endif

// How a leg ends.
enum class Ending {
    Runs,         // to the end of the run
    Stopped,      // by the signal that stops it cleanly
    WorkerKilled, // tessal-mpi only: rank 1 killed outright
};

struct Leg {
    bool mpi = false;
    int ranks = 1; // with mpi
    int jobs = 1;
    Ending ending = Ending::Runs;
    double at = 0; // stopped once the log has grown by this share of what the run has left
};

std::string Describe(const Leg& leg) {
    std::ostringstream text;
    text << (leg.mpi ? "tessal-mpi on " + std::to_string(leg.ranks) + " ranks" : "tessal-cli")
         << ", --jobs " << leg.jobs << ", "
         << (leg.ending == Ending::Runs      ? "to the end"
             : leg.ending == Ending::Stopped ? "stopped"
                                             : "worker killed")
         << (leg.ending == Ending::Runs ? "" : " at " + std::to_string(leg.at));
    return text.str();
}

// The log bytes a checkpoint records ("log LENGTH HASH SIZE:PATH"); -1 when it cannot be read.
std::int64_t RecordedLogLength(const std::string& checkpoint) {
    const std::size_t at = checkpoint.find("\nlog ");
    if (at == std::string::npos) return -1;
    return std::stoll(checkpoint.substr(at + 5));
}

class MpiChainTest : public ::testing::Test {
protected:
    // The uninterrupted run: a board rich in coverings, so that the workers send many of them
    // and a stop finds them busy sending, and a limit that keeps it short.
    struct Reference {
        Args run;
        Outcome outcome;
        std::string log; // seconds masked
        std::uintmax_t logBytes = 0;
    };

    void SetUp() override {
        if (access(TESSAL_MPIEXEC, X_OK) != 0) GTEST_SKIP() << "mpirun is not installed";
        std::string pattern = (fs::temp_directory_path() / "tessal-mpi-chain-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir = pattern;
        std::ofstream(dir / "board.txt", std::ios::binary) << Repeat(".......", 6);
        reference.run = {"--board", file("board.txt"), "--max-solutions",
                         FastBuild ? "80000" : "20000", "--quiet"};
        Args args = reference.run;
        args.insert(args.end(), {"--jobs", "1", "--log", file("reference.log")});
        reference.outcome = RunCli(args);
        ASSERT_EQ(reference.outcome.exitCode, 0) << reference.outcome.err;
        const std::string log = ReadFile(file("reference.log"));
        reference.log = WithoutSeconds(log);
        reference.logBytes = log.size();
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    void follow(const std::vector<Leg>& legs) {
        const std::string log = file("run.log"), checkpoint = file("run.checkpoint");
        fs::remove(log);
        fs::remove(checkpoint);
        std::uintmax_t recorded = 0; // log bytes the last checkpoint records
        for (std::size_t i = 0; i < legs.size(); ++i) {
            const Leg& leg = legs[i];
            SCOPED_TRACE("leg " + std::to_string(i + 1) + ": " + Describe(leg));
            Args args = i == 0 ? reference.run : Args{"--resume", checkpoint, "--quiet"};
            if (i == 0)
                args.insert(args.end(), {"--log", log, "--checkpoint", checkpoint,
                                         "--checkpoint-interval", "1"});
            args.insert(args.end(), {"--jobs", std::to_string(leg.jobs)});
            Process process(leg.mpi ? MpiArgs(leg.ranks, args) : CliArgs(args));
            bool reached = false;
            if (leg.ending != Ending::Runs) {
                const auto target = static_cast<std::uintmax_t>(
                    static_cast<double>(recorded) +
                    leg.at * static_cast<double>(reference.logBytes - recorded));
                // A worker killed before the run's first checkpoint would leave nothing to
                // resume.
                reached = process.waitFor(
                    [&] {
                        return SizeOf(log) >= target &&
                               (leg.ending != Ending::WorkerKilled || fs::exists(checkpoint));
                    },
                    60s);
            }
            if (reached) {
                if (leg.ending == Ending::Stopped) {
                    // mpirun passes SIGUSR1 on to every rank, and rank 0 alone acts on it: it
                    // goes to rank 0 itself here, so that only tessal-mpi is under test.
                    const std::optional<pid_t> rank0 =
                        leg.mpi ? RankPid(process, 0) : std::optional<pid_t>(process.pid());
                    ASSERT_TRUE(rank0.has_value());
                    kill(*rank0, leg.mpi ? SIGUSR1 : SIGINT);
                } else {
                    const std::optional<pid_t> worker = RankPid(process, 1);
                    ASSERT_TRUE(worker.has_value());
                    kill(*worker, SIGKILL);
                }
            }
            // A stop never hangs: rank 0 and every worker are gone well within this.
            const int status = process.finish(40s);
            const std::string out = process.out(), err = process.err();
            if (!reached || status == 0) {
                // The run got to its end before it was stopped.
                EXPECT_EQ(status, 0) << err;
                EXPECT_EQ(WithoutSeconds(out), WithoutSeconds(reference.outcome.out));
                EXPECT_TRUE(WithoutSeconds(ReadFile(log)) == reference.log)
                    << "the log differs from the uninterrupted run's";
                return;
            }
            if (leg.ending == Ending::Stopped) {
                EXPECT_EQ(status, leg.mpi ? 128 + SIGUSR1 : 128 + SIGINT) << err;
                EXPECT_NE(out.find("\nStopped\n"), std::string::npos) << out << err;
            }
            const std::int64_t length = RecordedLogLength(ReadFile(checkpoint));
            ASSERT_GE(length, 0) << "no checkpoint to resume: " << err;
            const std::string kept =
                WithoutSeconds(ReadFile(log).substr(0, static_cast<std::size_t>(length)));
            ASSERT_TRUE(reference.log.compare(0, kept.size(), kept) == 0)
                << "the log the checkpoint records is not the uninterrupted run's beginning";
            recorded = static_cast<std::uintmax_t>(length);
        }
        ADD_FAILURE() << "the last leg must run to the end";
    }

    fs::path dir;
    Reference reference;
};

// A checkpoint of tessal-cli resumed on workers of several threads, which cannot say where
// their units stand at a stop: the first unit is saved fresh, past the coverings it reported.
TEST_F(MpiChainTest, WorkersOfSeveralThreadsStoppedAndResumed) {
    struct Plan {
        const char* name;
        std::vector<Leg> legs;
    };
    const Plan plans[] = {
        {"stopped, finished on two threads",
         {{false, 1, 1, Ending::Stopped, 0.1},
          {true, 3, 2, Ending::Stopped, 0.2},
          {false, 1, 2, Ending::Runs, 0}}},
        {"a worker killed, finished on one thread",
         {{false, 1, 1, Ending::Stopped, 0.1},
          {true, 3, 2, Ending::WorkerKilled, 0.2},
          {false, 1, 1, Ending::Runs, 0}}},
        {"stopped twice while the workers send, finished by tessal-mpi",
         {{true, 3, 2, Ending::Stopped, 0.15},
          {true, 3, 2, Ending::Stopped, 0.2},
          {true, 2, 2, Ending::Runs, 0}}},
    };
    for (const Plan& plan : plans) {
        SCOPED_TRACE(plan.name);
        follow(plan.legs);
        if (HasFatalFailure()) return;
    }
}

// Legs drawn at random from a seed: which program, how many ranks and threads, how each ends
// and when. TESSAL_CHAIN_SEED draws other chains.
TEST_F(MpiChainTest, RandomInterruptChain) {
    const char* given = std::getenv("TESSAL_CHAIN_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::stoul(given)) : 20261217u;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<Leg> legs;
    for (int i = 0; i < 4; ++i) {
        Leg leg;
        leg.mpi = pick(5) < 3;
        leg.ranks = 2 + pick(2);
        leg.jobs = 1 + pick(2);
        leg.ending = i == 3                    ? Ending::Runs
                     : leg.mpi && pick(4) == 0 ? Ending::WorkerKilled
                                               : Ending::Stopped;
        leg.at = 0.05 + 0.05 * pick(6);
        legs.push_back(leg);
    }
    follow(legs);
}

} // namespace
} // namespace tessal
