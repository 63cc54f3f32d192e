// Long runs through the long-run driver on one thread and on two, side by side: each
// iteration runs a case single-threaded and then on two threads, back to back, so that both
// see the same machine. The counters give the moves per second of each (the moves the run
// reports, which are merged in the single-threaded order) and their ratio, the speed-up of
// --jobs 2; the two runs of a case that ends by itself must report the same counts.
//
// On a machine shared with other work the wall-clock ratio says little, so the counters also
// give, for each run, the cores it kept busy (processor time of the whole process over wall
// time), the cores its search threads wanted (the time they ran or were ready to run and
// waited for a processor, over wall time: near two when both threads always have work,
// however busy the machine) and its moves per processor-second, which with --jobs 2 should stay
// near those of one thread (the work divided, not repeated or lost).
//
//   tessal-bench-jobs [--seconds=S] [Google Benchmark flags]
//
// The cases:
// - the five built-in puzzles, each run stopped after S seconds (default 10) as a user stops
//   it with Ctrl-C: only the moves merged in order by then count;
// - the 8 by 6 rectangle searched exhaustively;
// - the 8 by 6 rectangle, rich in coverings, stopped by a limit of 3,000,000 coverings;
// - the complete order (--order fewest): the 8 by 6 rectangle searched exhaustively, all
//   coverings and --distinct, and the 9 by 6 rectangle with --distinct (minutes: filter it
//   out with --benchmark_filter when in a hurry); puzzles 2 and 4 stopped after S seconds,
//   where the counters give the coverings each run reported, and their ratio;
// - the time to the first covering of each built-in puzzle, in both orders (a run with
//   --max-solutions 1): dividing the search must not delay it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/benchsupport.h"
#include "model/analysis.h"
#include "model/boardtext.h"
#include "model/puzzels.h"
#include "solver/run/longrun.h"

namespace {

using Clock = std::chrono::steady_clock;

double StopAfterSeconds = 10;

// The time each thread of the process but the calling one has run or waited for a processor
// (/proc/self/task/*/schedstat), in nanoseconds: the search threads of a run. They end with
// the run, so they are sampled while it goes on; the last sample of each counts. The calling
// thread, which merges, wakes every few milliseconds and would count its waits for a
// processor after each.
class ThreadTimes {
public:
    void sample() {
        std::error_code error;
        const std::string caller = std::to_string(gettid());
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            if (task.path().filename() == caller) continue;
            std::ifstream in(task.path() / "schedstat");
            long long running = 0, waiting = 0;
            if (in >> running >> waiting)
                last_[task.path().filename().string()] = running + waiting;
        }
    }
    // Seconds wanted since `before` was sampled.
    double secondsSince(const ThreadTimes& before) const {
        long long total = 0;
        for (const auto& [thread, nanoseconds] : last_) {
            const auto earlier = before.last_.find(thread);
            total += nanoseconds - (earlier == before.last_.end() ? 0 : earlier->second);
        }
        return static_cast<double>(total) / 1e9;
    }

private:
    std::map<std::string, long long> last_;
};

// Counts and drops the coverings; reports an interrupt once the time is up.
class Counting : public tessal::LongRunListener {
public:
    Counting(double seconds, ThreadTimes& times)
        : deadline_(seconds > 0 ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds))
                                : Clock::time_point::max()),
          times_(times) {}
    bool solution(std::int64_t, std::int64_t, std::string_view) override { return true; }
    bool interrupted() override {
        const auto now = Clock::now();
        if (now - lastSample_ >= std::chrono::milliseconds(20)) {
            lastSample_ = now;
            times_.sample();
        }
        return now >= deadline_;
    }

private:
    Clock::time_point deadline_;
    ThreadTimes& times_;
    Clock::time_point lastSample_{};
};

struct Timed {
    tessal::LongRunResult result;
    double seconds = 0;
    double processorSeconds = 0; // of every thread of the process
    double wantedSeconds = 0;    // run or ready to run, every thread
};

// How a case searches.
struct Search {
    tessal::Order order = tessal::Order::Scan;
    bool distinct = false;
};

Timed RunOnce(const tessal::Veld& board, const tessal::PieceCatalogue& pieces, int jobs,
              double stopAfter, std::int64_t maxSolutions, const Search& search) {
    tessal::RunRequest request;
    request.board = board;
    request.pieces = pieces;
    request.order = search.order;
    request.distinct = search.distinct;
    request.jobs = jobs;
    request.maxSolutions = maxSolutions;
    ThreadTimes before, times;
    before.sample();
    Counting listener(stopAfter, times);
    tessal::LongRun run(request);
    const auto start = Clock::now();
    const double processorStart = tessal::bench::ProcessorSeconds();
    Timed timed;
    timed.result = run.run(listener);
    timed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    timed.processorSeconds = tessal::bench::ProcessorSeconds() - processorStart;
    times.sample();
    timed.wantedSeconds = times.secondsSince(before);
    return timed;
}

struct Case {
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    tessal::Veld board;
};

void Measure(benchmark::State& state, Case& c, double stopAfter, std::int64_t maxSolutions,
             const Search& search = {}) {
    tessal::AnalyseBoard(c.board, c.catalogue.pieces);
    double singleSeconds = 0, bothSeconds = 0;
    double singleMoves = 0, bothMoves = 0;
    double singleCoverings = 0, bothCoverings = 0;
    double singleProcessor = 0, bothProcessor = 0;
    double singleWanted = 0, bothWanted = 0;
    for (auto _ : state) {
        const Timed one = RunOnce(c.board, c.catalogue.pieces, 1, stopAfter, maxSolutions, search);
        const Timed two = RunOnce(c.board, c.catalogue.pieces, 2, stopAfter, maxSolutions, search);
        if (stopAfter <= 0 && (one.result.moveCount != two.result.moveCount ||
                               one.result.solutionCount != two.result.solutionCount)) {
            state.SkipWithError("one and two threads disagree");
            return;
        }
        singleSeconds += one.seconds;
        bothSeconds += two.seconds;
        singleMoves += static_cast<double>(one.result.moveCount);
        bothMoves += static_cast<double>(two.result.moveCount);
        singleCoverings += static_cast<double>(one.result.solutionCount);
        bothCoverings += static_cast<double>(two.result.solutionCount);
        singleProcessor += one.processorSeconds;
        bothProcessor += two.processorSeconds;
        singleWanted += one.wantedSeconds;
        bothWanted += two.wantedSeconds;
        state.SetIterationTime(two.seconds);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["1 thread M/s"] = singleMoves / singleSeconds / 1e6;
    state.counters["2 threads M/s"] = bothMoves / bothSeconds / 1e6;
    state.counters["1 thread s"] = singleSeconds / n;
    state.counters["2 threads s"] = bothSeconds / n;
    state.counters["speed-up"] = (bothMoves / bothSeconds) / (singleMoves / singleSeconds);
    state.counters["1 thread coverings"] = singleCoverings / n;
    state.counters["2 threads coverings"] = bothCoverings / n;
    if (singleCoverings > 0)
        state.counters["coverings ratio"] =
            (bothCoverings / bothSeconds) / (singleCoverings / singleSeconds);
    state.counters["1 thread cores"] = singleProcessor / singleSeconds;
    state.counters["2 threads cores"] = bothProcessor / bothSeconds;
    state.counters["1 thread search cores wanted"] = singleWanted / singleSeconds;
    state.counters["2 threads search cores wanted"] = bothWanted / bothSeconds;
    state.counters["1 thread M/cpu-s"] = singleMoves / singleProcessor / 1e6;
    state.counters["2 threads M/cpu-s"] = bothMoves / bothProcessor / 1e6;
}

void BM_Puzzle(benchmark::State& state) {
    Case c;
    tessal::LoadPuzzel(c.board,
                       c.catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(state.range(0))]);
    Measure(state, c, StopAfterSeconds, 0);
}

constexpr const char* Board8x6 = "........\n........\n........\n........\n........\n........\n";

void BM_Rectangle8x6(benchmark::State& state) {
    Case c;
    tessal::ParseBoardText(Board8x6, c.board);
    Measure(state, c, 0, state.range(0));
}

// The complete order over a rectangle, searched to its end.
void BM_FewestRectangle(benchmark::State& state) {
    Case c;
    const auto width = static_cast<std::size_t>(state.range(0));
    std::string text;
    for (int r = 0; r < 6; ++r)
        text += std::string(width, '.') + "\n";
    tessal::ParseBoardText(text, c.board);
    Measure(state, c, 0, 0, {tessal::Order::Fewest, state.range(1) != 0});
}

void BM_FewestPuzzle(benchmark::State& state) {
    Case c;
    tessal::LoadPuzzel(c.board,
                       c.catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(state.range(0))]);
    Measure(state, c, StopAfterSeconds, 0, {tessal::Order::Fewest, false});
}

// To its first covering: the times are the counters to compare ("1 thread s", "2 threads s").
void BM_FirstCovering(benchmark::State& state) {
    Case c;
    tessal::LoadPuzzel(c.board,
                       c.catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(state.range(0))]);
    Measure(state, c, 0, 1,
            {state.range(1) != 0 ? tessal::Order::Fewest : tessal::Order::Scan, false});
}

} // namespace

// The reported time is that of the two-thread run.
BENCHMARK(BM_Puzzle)
    ->ArgName("puzzle")
    ->DenseRange(1, 5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_Rectangle8x6)
    ->ArgName("max_solutions")
    ->Arg(0)
    ->Arg(3'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

BENCHMARK(BM_FewestRectangle)
    ->ArgNames({"width", "distinct"})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({9, 1})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_FewestPuzzle)
    ->ArgName("puzzle")
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

BENCHMARK(BM_FirstCovering)
    ->ArgNames({"puzzle", "fewest"})
    ->ArgsProduct({{1, 2, 3, 4, 5}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            StopAfterSeconds = std::atof(argv[i] + 10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
