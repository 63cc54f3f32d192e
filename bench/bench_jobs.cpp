// Exhaustive runs through the long-run driver on one and on several threads, side by side:
// wall-clock time for the same run, whose output is identical whatever the thread count.
//
//   tessal-bench-jobs [Google Benchmark flags]
//
// The boards are small rectangles whose full search takes seconds to tens of seconds on one
// thread; the ratio of the wall times is the speed-up of --jobs.

#include <benchmark/benchmark.h>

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

void BM_Exhaustive(benchmark::State& state, const char* rows) {
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    tessal::Veld board;
    tessal::ParseBoardText(rows, board);
    tessal::AnalyseBoard(board, catalogue.pieces);
    tessal::LongRunOptions options;
    options.jobs = static_cast<int>(state.range(0));
    options.splitDepth = static_cast<int>(state.range(1));
    tessal::LongRunResult result;
    for (auto _ : state) {
        Counting listener;
        tessal::LongRun run(board, catalogue.pieces, options);
        result = run.run(listener);
    }
    state.counters["moves"] = static_cast<double>(result.moveCount);
    state.counters["solutions"] = result.solutionCount;
    state.counters["Mplacements/s"] =
        benchmark::Counter(static_cast<double>(result.moveCount) * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

constexpr const char* Board7x6 = ".......\n.......\n.......\n.......\n.......\n.......\n";
constexpr const char* Board8x6 = "........\n........\n........\n........\n........\n........\n";

}  // namespace

// Wall time, not CPU time: the point is how much sooner the run is over.
BENCHMARK_CAPTURE(BM_Exhaustive, rectangle_7x6, Board7x6)
    ->ArgsProduct({{1, 2}, {2, 3}})
    ->ArgNames({"jobs", "split"})
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Exhaustive, rectangle_8x6, Board8x6)
    ->ArgsProduct({{1, 2}, {2, 3}})
    ->ArgNames({"jobs", "split"})
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

BENCHMARK_MAIN();
