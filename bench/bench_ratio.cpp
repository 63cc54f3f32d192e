// The engine against the plain reference search, side by side: for each built-in puzzle,
// both make the same placements from the start of a run up to the move budget, and the
// benchmark reports the placements per second of each and how many times faster the engine
// is.
//
//   tessal-bench-ratio [--moves=N] [Google Benchmark flags]
//
// N defaults to 200,000,000 moves per search; the reference needs about half a minute for
// that on each puzzle. Rates are taken from the thread's CPU time, so that other work on
// the machine does not count against either search; the engine runs before and after the
// reference and its rate is that of both runs together.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/engine.h"
#include "tests/reference/reference_solver.h"

namespace {

std::int64_t MoveBudget = 200'000'000;

class CountingHost : public tessal::SearchHost {
public:
    void reportSolution(tessal::Solver&) override { ++solutions; }
    int solutions = 0;
};

struct Prepared {
    tessal::Veld veld;
    tessal::PieceCatalogue pieces;
    std::string name;
};

// The board as a run starts on it: loaded, analysed, piece 23's orientations chosen.
Prepared Prepare(int entry) {
    const tessal::Catalogue catalogue = tessal::MakeCatalogue();
    const tessal::TPuzzelDef& puzzle = catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(entry)];
    Prepared p{tessal::Veld{}, catalogue.pieces, puzzle.Name};
    tessal::LoadPuzzel(p.veld, puzzle);
    tessal::AnalyseBoard(p.veld, p.pieces);
    return p;
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Timed {
    double seconds = 0;
    std::int64_t moves = 0;
    int solutions = 0;
};

Timed RunEngine(int entry) {
    Prepared p = Prepare(entry);
    tessal::Solver solver(p.veld, p.pieces);
    solver.setMoveLimit(MoveBudget);
    CountingHost host;
    const double start = ThreadSeconds();
    solver.Solve(host);
    return {ThreadSeconds() - start, solver.moveCount(), host.solutions};
}

Timed RunReference(int entry) {
    const Prepared p = Prepare(entry);
    tessal::reference::Options options;
    options.moveLimit = MoveBudget;
    const double start = ThreadSeconds();
    const tessal::reference::Result result = tessal::reference::ReferenceSolve(p.veld, p.pieces, options);
    return {ThreadSeconds() - start, result.MoveCount, result.SolutionCount};
}

void BM_EngineAgainstReference(benchmark::State& state) {
    const int entry = static_cast<int>(state.range(0));
    double engineRate = 0;
    double referenceRate = 0;
    for (auto _ : state) {
        // The engine before and after the reference, so that its rate is taken over the
        // same stretch of time as the reference's, on a machine whose load may change.
        const Timed before = RunEngine(entry);
        const Timed reference = RunReference(entry);
        const Timed after = RunEngine(entry);
        for (const Timed* run : {&before, &reference, &after}) {
            if (run->moves != MoveBudget) {
                state.SkipWithError("a search ended before the move budget");
                return;
            }
            if (run->solutions != reference.solutions) {
                state.SkipWithError("the engine and the reference found different coverings");
                return;
            }
        }
        engineRate = 2 * static_cast<double>(MoveBudget) / (before.seconds + after.seconds);
        referenceRate = static_cast<double>(MoveBudget) / reference.seconds;
        state.SetIterationTime(before.seconds + reference.seconds + after.seconds);
        state.SetLabel(Prepare(entry).name);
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

}  // namespace

int main(int argc, char** argv) {
    // Our own flag first; Google Benchmark rejects flags it does not know.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--moves=", 8) == 0) {
            char* end = nullptr;
            const long long value = std::strtoll(argv[i] + 8, &end, 10);
            if (end == argv[i] + 8 || *end != '\0' || value <= 0) {
                std::fprintf(stderr, "tessal-bench-ratio: --moves needs a positive number\n");
                return 2;
            }
            MoveBudget = value;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
