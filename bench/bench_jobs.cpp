// Exhaustive runs through the long-run driver on one thread and on two, side by side: each
// iteration runs the board single-threaded and then on two threads, back to back, so that
// both see the same machine. The counters give the wall time of each and their ratio, the
// speed-up of --jobs 2; the output of the two runs is identical (checked here on the counts).
//
//   tessal-bench-jobs [Google Benchmark flags]
//
// The boards are small ones whose full search takes seconds to tens of seconds on one
// thread: 7 by 6 (about a second), 8 by 6 (rich in coverings) and 12 by 4 (about one
// covering every 300 placements).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "model/analysis.h"
#include "model/boardtext.h"
#include "model/puzzels.h"
#include "solver/longrun.h"

namespace {

class Counting : public tessal::LongRunListener {
public:
    void solution(std::int32_t, std::int64_t, std::string_view) override {}
};

struct Timed {
    tessal::LongRunResult result;
    double seconds = 0;
};

Timed RunOnce(const tessal::Veld& board, const tessal::PieceCatalogue& pieces, int jobs, int splitDepth) {
    tessal::LongRunOptions options;
    options.jobs = jobs;
    options.splitDepth = splitDepth;
    Counting listener;
    tessal::LongRun run(board, pieces, options);
    const auto start = std::chrono::steady_clock::now();
    Timed timed;
    timed.result = run.run(listener);
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return timed;
}

// Arguments: split depth (0: chosen from the board).
void BM_SpeedUp(benchmark::State& state, const char* rows) {
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    tessal::Veld board;
    tessal::ParseBoardText(rows, board);
    tessal::AnalyseBoard(board, catalogue.pieces);
    const int splitDepth = static_cast<int>(state.range(0));
    double single = 0;
    double both = 0;
    tessal::LongRunResult result;
    for (auto _ : state) {
        const Timed one = RunOnce(board, catalogue.pieces, 1, splitDepth);
        const Timed two = RunOnce(board, catalogue.pieces, 2, splitDepth);
        if (one.result.moveCount != two.result.moveCount || one.result.solutionCount != two.result.solutionCount) {
            state.SkipWithError("one and two threads disagree");
            return;
        }
        single += one.seconds;
        both += two.seconds;
        result = two.result;
        state.SetIterationTime(two.seconds);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["moves"] = static_cast<double>(result.moveCount);
    state.counters["solutions"] = result.solutionCount;
    state.counters["1 thread s"] = single / n;
    state.counters["2 threads s"] = both / n;
    state.counters["speed-up"] = single / both;
}

constexpr const char* Board7x6 = ".......\n.......\n.......\n.......\n.......\n.......\n";
constexpr const char* Board8x6 = "........\n........\n........\n........\n........\n........\n";
constexpr const char* Board12x4 = "............\n............\n............\n............\n";

}  // namespace

// The reported time is that of the two-thread run.
BENCHMARK_CAPTURE(BM_SpeedUp, rectangle_7x6, Board7x6)
    ->ArgName("split")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SpeedUp, rectangle_8x6, Board8x6)
    ->ArgName("split")
    ->Arg(0)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SpeedUp, rectangle_12x4, Board12x4)
    ->ArgName("split")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

BENCHMARK_MAIN();
