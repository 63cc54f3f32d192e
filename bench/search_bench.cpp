// Placements per second of the engine and of the plain reference search on the five
// built-in puzzles, each over the same fixed number of moves from the start of the run.
//
//   tessal-bench [--moves=N] [Google Benchmark flags]
//
// N defaults to 20,000,000. Both searches make exactly the same placements, so the two
// figures for one puzzle measure the same work.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/benchsupport.h"
#include "model/puzzels.h"
#include "solver/scan/engine.h"
#include "tests/reference/reference_solver.h"

namespace {

using tessal::bench::CountingHost;
using tessal::bench::Prepare;
using tessal::bench::Prepared;

std::int64_t MoveBudget = 20'000'000;

void Report(benchmark::State& state, int entry, std::int64_t moves, int solutions) {
    const double total = static_cast<double>(moves) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(total));
    state.counters["Mplacements/s"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
    state.counters["solutions"] = solutions;
    state.SetLabel(
        tessal::MakeCatalogue().puzzels.PuzzelDefs[static_cast<std::size_t>(entry)].Name);
}

void BM_Engine(benchmark::State& state) {
    const int entry = static_cast<int>(state.range(0));
    std::int64_t moves = 0;
    int solutions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Prepared p = Prepare(entry);
        tessal::Solver solver(p.veld, p.pieces);
        solver.setMoveLimit(MoveBudget);
        CountingHost host;
        state.ResumeTiming();
        solver.Solve(host);
        moves = solver.moveCount();
        solutions = host.solutions;
    }
    if (moves != MoveBudget) state.SkipWithError("the search ended before the move budget");
    Report(state, entry, moves, solutions);
}

void BM_Reference(benchmark::State& state) {
    const int entry = static_cast<int>(state.range(0));
    std::int64_t moves = 0;
    int solutions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Prepared p = Prepare(entry);
        tessal::reference::Options options;
        options.moveLimit = MoveBudget;
        state.ResumeTiming();
        const tessal::reference::Result result =
            tessal::reference::ReferenceSolve(p.veld, p.pieces, options);
        moves = result.MoveCount;
        solutions = result.SolutionCount;
    }
    if (moves != MoveBudget) state.SkipWithError("the search ended before the move budget");
    Report(state, entry, moves, solutions);
}

BENCHMARK(BM_Engine)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return tessal::bench::RunBenchmarks(argc, argv, "tessal-bench", MoveBudget);
}
