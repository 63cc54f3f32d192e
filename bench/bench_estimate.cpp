// --estimate on one thread and on two, side by side: each iteration estimates a case with
// --jobs 1 and then with --jobs 2, back to back, so that both see the same machine. The
// counters give the seconds of each, their ratio (the speed-up of --jobs 2) and, since on a
// shared machine the wall-clock ratio says little, the cores each kept busy (processor time
// over wall time). The two estimates of a case must be the same to the last bit.
//
//   tessal-bench-estimate [Google Benchmark flags]
//
// The cases, each with the number of probes tessal-cli takes by default:
// - the scan order on the built-in puzzles 1 and 2 (100,000 probes);
// - the fewest order on the 8 by 6 rectangle with --distinct and on puzzle 2 (5,000 probes).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/benchsupport.h"
#include "model/analysis.h"
#include "model/boardtext.h"
#include "model/puzzels.h"
#include "solver/run/estimate.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    tessal::Veld board;
    bool fewest = false;
    bool distinct = false;
};

struct Timed {
    tessal::SearchEstimate estimate;
    double seconds = 0;
    double processorSeconds = 0;
};

Timed EstimateOnce(const Case& c, int jobs) {
    tessal::EstimateOptions options;
    options.probes = c.fewest ? tessal::FewestProbes : options.probes;
    options.jobs = jobs;
    const auto start = Clock::now();
    const double processorStart = tessal::bench::ProcessorSeconds();
    Timed timed;
    timed.estimate =
        c.fewest ? tessal::EstimateFewestSearch(c.board, c.catalogue.pieces, options, c.distinct)
                 : tessal::EstimateSearch(c.board, c.catalogue.pieces, options);
    timed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    timed.processorSeconds = tessal::bench::ProcessorSeconds() - processorStart;
    return timed;
}

void Measure(benchmark::State& state, Case& c) {
    tessal::AnalyseBoard(c.board, c.catalogue.pieces);
    double singleSeconds = 0, bothSeconds = 0, singleProcessor = 0, bothProcessor = 0;
    for (auto _ : state) {
        const Timed one = EstimateOnce(c, 1);
        const Timed two = EstimateOnce(c, 2);
        if (one.estimate.moves.mean != two.estimate.moves.mean ||
            one.estimate.moves.standardError != two.estimate.moves.standardError ||
            one.estimate.solutions.mean != two.estimate.solutions.mean ||
            one.estimate.solutions.standardError != two.estimate.solutions.standardError) {
            state.SkipWithError("one and two threads disagree");
            return;
        }
        singleSeconds += one.seconds;
        bothSeconds += two.seconds;
        singleProcessor += one.processorSeconds;
        bothProcessor += two.processorSeconds;
        state.SetIterationTime(two.seconds);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["1 thread s"] = singleSeconds / n;
    state.counters["2 threads s"] = bothSeconds / n;
    state.counters["speed-up"] = singleSeconds / bothSeconds;
    state.counters["1 thread cores"] = singleProcessor / singleSeconds;
    state.counters["2 threads cores"] = bothProcessor / bothSeconds;
}

void LoadEntry(Case& c, std::int64_t entry) {
    tessal::LoadPuzzel(c.board, c.catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(entry)]);
}

void BM_ScanPuzzle(benchmark::State& state) {
    Case c;
    LoadEntry(c, state.range(0));
    Measure(state, c);
}

void BM_FewestPuzzle(benchmark::State& state) {
    Case c;
    LoadEntry(c, state.range(0));
    c.fewest = true;
    Measure(state, c);
}

constexpr const char* Board8x6 = "........\n........\n........\n........\n........\n........\n";

void BM_FewestRectangle8x6Distinct(benchmark::State& state) {
    Case c;
    tessal::ParseBoardText(Board8x6, c.board);
    c.fewest = true;
    c.distinct = true;
    Measure(state, c);
}

} // namespace

// The reported time is that of the two-thread estimate.
BENCHMARK(BM_ScanPuzzle)
    ->ArgName("puzzle")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
BENCHMARK(BM_FewestPuzzle)
    ->ArgName("puzzle")
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
BENCHMARK(BM_FewestRectangle8x6Distinct)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

BENCHMARK_MAIN();
