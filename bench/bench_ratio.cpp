// The engine against the plain reference search, side by side: for each built-in puzzle,
// both make the same placements from the start of a run up to the move budget, and the
// benchmark reports the placements per second of each and how many times faster the engine
// is.
//
//   tessal-bench-ratio [--moves=N] [Google Benchmark flags]
//
// N defaults to 200,000,000 moves per search; the reference needs about half a minute for
// that on each puzzle. Rates are taken from the thread's CPU time, so that other work on
// the machine does not count against either search, and the two searches take turns in
// slices of 10,000,000 placements, the engine continuing its run where it stopped.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <string>

#include "bench/benchsupport.h"
#include "solver/run/longrun.h"
#include "solver/scan/engine.h"
#include "tests/reference/reference_solver.h"

namespace {

using tessal::bench::CountingHost;
using tessal::bench::Prepare;
using tessal::bench::Prepared;

std::int64_t MoveBudget = 200'000'000;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Placements per slice: the reference pauses at every multiple of this, and the engine makes
// the same stretch of the same run in the pause.
constexpr std::int64_t SliceMoves = 10'000'000;

void BM_EngineAgainstReference(benchmark::State& state) {
    const int entry = static_cast<int>(state.range(0));
    double engineRate = 0;
    double referenceRate = 0;
    for (auto _ : state) {
        // The two take turns a second or so at a time, so that both see the machine as it
        // is over the whole run: on a shared host the speed of a core can change by a
        // fifth from one minute to the next.
        Prepared engineBoard = Prepare(entry);
        const tessal::Veld emptyBoard = engineBoard.veld;
        tessal::Solver solver(engineBoard.veld, engineBoard.pieces);
        CountingHost host;
        double engineSeconds = 0;
        bool started = false;
        auto engineUpTo = [&](std::int64_t moves) {
            solver.setMoveLimit(moves);
            const double start = ThreadSeconds();
            if (!started) {
                solver.Solve(host);
                started = true;
            } else {
                // Continued from its position, on a grid that shows just that position.
                const tessal::SearchState position = solver.state();
                engineBoard.veld = emptyBoard;
                tessal::LayPosition(position, engineBoard.pieces, engineBoard.veld);
                solver.Resume(host, position, solver.moveCount(), solver.solutionCount());
            }
            engineSeconds += ThreadSeconds() - start;
        };

        const Prepared referenceBoard = Prepare(entry);
        tessal::reference::Options options;
        options.moveLimit = MoveBudget;
        options.refreshInterval = SliceMoves;
        double referenceSeconds = 0;
        double sliceStart = 0;
        options.onRefresh = [&](std::int64_t moves) {
            referenceSeconds += ThreadSeconds() - sliceStart;
            engineUpTo(moves);
            sliceStart = ThreadSeconds();
        };
        sliceStart = ThreadSeconds();
        const tessal::reference::Result reference =
            tessal::reference::ReferenceSolve(referenceBoard.veld, referenceBoard.pieces, options);
        referenceSeconds += ThreadSeconds() - sliceStart;
        if (solver.moveCount() < reference.MoveCount) engineUpTo(reference.MoveCount);

        if (reference.MoveCount != MoveBudget || solver.moveCount() != MoveBudget) {
            state.SkipWithError("a search ended before the move budget");
            return;
        }
        if (host.solutions != reference.SolutionCount) {
            state.SkipWithError("the engine and the reference found different coverings");
            return;
        }
        engineRate = static_cast<double>(MoveBudget) / engineSeconds;
        referenceRate = static_cast<double>(MoveBudget) / referenceSeconds;
        state.SetIterationTime(engineSeconds + referenceSeconds);
        state.SetLabel(engineBoard.name);
    }
    state.counters["engine_Mplacements/s"] = engineRate / 1e6;
    state.counters["reference_Mplacements/s"] = referenceRate / 1e6;
    state.counters["ratio"] = engineRate / referenceRate;
}

BENCHMARK(BM_EngineAgainstReference)
    ->DenseRange(1, 5)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return tessal::bench::RunBenchmarks(argc, argv, "tessal-bench-ratio", MoveBudget);
}
