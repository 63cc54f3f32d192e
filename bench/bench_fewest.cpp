// The fewest-choices order side by side with a textbook dancing-links search (bench/dlx.h)
// and with the scan order:
//   - time to the first covering of each built-in puzzle;
//   - time to count all coverings, and the different ones, of the 6 by 5 and 8 by 6
//     rectangles;
//   - coverings found in a fixed time on two built-in puzzles.
//
//   tessal-bench-fewest [--seconds=S] [--limit=L] [Google Benchmark flags]
//
// S (default 60) is the time of the fixed-time runs, L (default 120) caps every other run;
// a run that reaches it reports how far it came. Every run is made once: the times are those
// of one run on one core, in CPU time of the searching thread (the machine may be busy with
// other work; the wall time is the counter "wall_s"). The fixed time is CPU time too, so that
// the engines get the same work done whatever else runs (with a wall-time cap of 5 S); the
// caps L are wall time. The scan order counts what it is specified to count (piece 23
// restricted by the board's symmetry, the hole check on), which is not all coverings.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/dlx.h"
#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/fewest/fewestsearch.h"
#include "solver/scan/engine.h"

namespace {

using namespace tessal;
using Clock = std::chrono::steady_clock;

double FixedSeconds = 60;
double LimitSeconds = 120;

struct Board {
    Veld veld;
    PieceCatalogue pieces; // piece 23 analysed for the board, for the scan order
    std::string name;
};

Board MakeBoard(int entry) {
    const Catalogue catalogue = MakeCatalogue();
    Board b{Veld{}, catalogue.pieces, ""};
    if (entry > 0) {
        LoadPuzzel(b.veld, catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(entry)]);
        b.name = catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(entry)].Name;
    } else {
        // -1: 6 by 5, -2: 8 by 6.
        b.veld.VeldWidth = entry == -1 ? 6 : 8;
        b.veld.VeldHeight = entry == -1 ? 5 : 6;
        b.veld.ResetVeld();
        b.veld.OpenVeld();
        b.name = entry == -1 ? "6 by 5" : "8 by 6";
    }
    AnalyseBoard(b.veld, b.pieces);
    return b;
}

struct Outcome {
    double seconds = 0;    // to the first covering, or of the whole run
    double cpuSeconds = 0; // the same in the thread's CPU time
    std::int64_t moves = 0;
    std::int64_t coverings = 0;
    bool cut = false; // reached the time cap
};

// Stops a search at a covering count or at a deadline; either engine, through its host.
template <class Host, class Search> class Timer : public Host {
public:
    // `cpuSeconds`, when positive: the thread's CPU time the run may take.
    Timer(std::int64_t maxCoverings, Clock::time_point deadline, double cpuSeconds = 0)
        : max_(maxCoverings), deadline_(deadline), cpuSeconds_(cpuSeconds),
          startCpu_(bench::ThreadCpuSeconds()) {}
    void reportSolution(Search& s) override {
        if (first < 0) {
            first = s.elapsedSeconds();
            firstCpu = bench::ThreadCpuSeconds();
        }
        if (max_ > 0 && s.solutionCount() >= max_) s.requestStop();
    }
    void refresh(Search& s) override {
        if (Clock::now() >= deadline_ ||
            (cpuSeconds_ > 0 && bench::ThreadCpuSeconds() - startCpu_ >= cpuSeconds_)) {
            cut = true;
            s.requestStop();
        }
    }
    double first = -1;
    double firstCpu = -1;
    bool cut = false;

private:
    std::int64_t max_;
    Clock::time_point deadline_;
    double cpuSeconds_;
    double startCpu_;
};

using FewestTimer = Timer<FewestHost, FewestSearch>;
using ScanTimer = Timer<SearchHost, Solver>;

enum Engine { Fewest, FewestDistinct, Dlx, Scan };
const char* const EngineNames[] = {"fewest", "fewest --distinct", "dancing links", "scan order"};

// One run: to the first covering (maxCoverings 1), of everything (0) within `seconds` of wall
// time and, when positive, `cpuSeconds` of the thread's CPU time.
Outcome RunOnce(Engine engine, Board& b, std::int64_t maxCoverings, double seconds,
                double cpuSeconds = 0) {
    Outcome o;
    const auto start = Clock::now();
    const double startCpu = bench::ThreadCpuSeconds();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    switch (engine) {
    case Fewest:
    case FewestDistinct: {
        Veld v = b.veld;
        FewestSearch s(v, b.pieces);
        s.setDistinct(engine == FewestDistinct);
        s.setRefreshInterval(10'000);
        FewestTimer host(maxCoverings, deadline, cpuSeconds);
        s.Solve(host);
        o.moves = s.moveCount();
        o.coverings = s.solutionCount();
        o.cut = host.cut;
        o.seconds = maxCoverings == 1 && host.first >= 0 ? host.first : s.elapsedSeconds();
        o.cpuSeconds =
            (maxCoverings == 1 && host.firstCpu >= 0 ? host.firstCpu : bench::ThreadCpuSeconds()) -
            startCpu;
        break;
    }
    case Dlx: {
        bench::Dlx dlx(b.veld, b.pieces);
        const auto r = dlx.run(maxCoverings, deadline, cpuSeconds);
        o.moves = r.moves;
        o.coverings = r.solutions;
        o.cut = r.stopped && (maxCoverings == 0 || r.solutions < maxCoverings);
        o.seconds = maxCoverings == 1 && r.firstSeconds >= 0
                        ? r.firstSeconds
                        : std::chrono::duration<double>(Clock::now() - start).count();
        o.cpuSeconds = maxCoverings == 1 && r.firstCpuSeconds >= 0
                           ? r.firstCpuSeconds
                           : bench::ThreadCpuSeconds() - startCpu;
        break;
    }
    case Scan: {
        Veld v = b.veld;
        Solver s(v, b.pieces);
        s.setRefreshInterval(100'000);
        ScanTimer host(maxCoverings, deadline, cpuSeconds);
        s.Solve(host);
        o.moves = s.moveCount();
        o.coverings = s.solutionCount();
        o.cut = host.cut;
        o.seconds = maxCoverings == 1 && host.first >= 0 ? host.first : s.elapsedSeconds();
        o.cpuSeconds =
            (maxCoverings == 1 && host.firstCpu >= 0 ? host.firstCpu : bench::ThreadCpuSeconds()) -
            startCpu;
        break;
    }
    }
    return o;
}

void Report(benchmark::State& state, const Outcome& o, const Board& b, Engine engine) {
    state.SetIterationTime(o.cpuSeconds);
    state.counters["wall_s"] = o.seconds;
    state.counters["moves"] = static_cast<double>(o.moves);
    state.counters["coverings"] = static_cast<double>(o.coverings);
    state.SetLabel(std::string(EngineNames[engine]) + ", " + b.name +
                   (o.cut ? ", CUT at the time cap" : ""));
}

void BM_FirstCovering(benchmark::State& state) {
    const auto engine = static_cast<Engine>(state.range(0));
    Board b = MakeBoard(static_cast<int>(state.range(1)));
    Outcome o;
    for (auto _ : state)
        o = RunOnce(engine, b, 1, LimitSeconds);
    Report(state, o, b, engine);
}

void BM_CountAll(benchmark::State& state) {
    const auto engine = static_cast<Engine>(state.range(0));
    Board b = MakeBoard(static_cast<int>(state.range(1)));
    Outcome o;
    for (auto _ : state)
        o = RunOnce(engine, b, 0, LimitSeconds);
    Report(state, o, b, engine);
}

void BM_CoveringsInFixedTime(benchmark::State& state) {
    const auto engine = static_cast<Engine>(state.range(0));
    Board b = MakeBoard(static_cast<int>(state.range(1)));
    Outcome o;
    for (auto _ : state)
        o = RunOnce(engine, b, 0, 5 * FixedSeconds, FixedSeconds);
    Report(state, o, b, engine);
}

BENCHMARK(BM_FirstCovering)
    ->ArgsProduct({{Fewest, Dlx, Scan}, {1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAll)
    ->ArgsProduct({{Fewest, FewestDistinct, Dlx, Scan}, {-1, -2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The two puzzles on which the scan order takes longest to its first covering.
BENCHMARK(BM_CoveringsInFixedTime)
    ->ArgsProduct({{Fewest, Dlx, Scan}, {2, 4}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

bool ReadSeconds(const char* arg, const char* flag, double& out) {
    const std::size_t n = std::strlen(flag);
    if (std::strncmp(arg, flag, n) != 0) return false;
    char* end = nullptr;
    out = std::strtod(arg + n, &end);
    if (end == arg + n || *end != '\0' || !(out > 0)) {
        std::fprintf(stderr, "tessal-bench-fewest: %s needs a positive number of seconds\n", flag);
        std::exit(2);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
        if (i == 0 || (!ReadSeconds(argv[i], "--seconds=", FixedSeconds) &&
                       !ReadSeconds(argv[i], "--limit=", LimitSeconds)))
            rest.push_back(argv[i]);
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
