/*
 * Sets up what the puzzle benchmarks run on: a loaded and analysed board, a clock of the process's
 * own work, and a command line split between the move budget and Google Benchmark.
 */
#include "bench/benchsupport.h"

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/analysis.h"
#include "model/puzzels.h"

namespace tessal::bench {

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Prepared Prepare(int entry) {
    const Catalogue catalogue = MakeCatalogue();
    const TPuzzelDef& puzzle = catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(entry)];
    Prepared p{Veld{}, catalogue.pieces, puzzle.Name};
    LoadPuzzel(p.veld, puzzle);
    AnalyseBoard(p.veld, p.pieces);
    return p;
}

int RunBenchmarks(int argc, char** argv, const char* program, std::int64_t& moveBudget) {
    // Our own flag first; Google Benchmark rejects flags it does not know.
    std::vector<char*> rest;
    // Argument 0, the program name, stays in `rest`, where Google Benchmark expects it. A later
    // --moves overrides an earlier one.
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--moves=", 8) == 0) {
            char* end = nullptr;
            const long long value = std::strtoll(argv[i] + 8, &end, 10);
            // Without digits `end` stays at the start, and trailing text keeps it off the
            // terminator: "--moves=20k" stops at the k and is refused.
            if (end == argv[i] + 8 || *end != '\0' || value <= 0) {
                std::fprintf(stderr, "%s: --moves needs a positive number\n", program);
                return 2;
            }
            moveBudget = value;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    // Initialize has taken out the flags it knows and lowered restCount, so whatever remains after
    // the program name is an unknown flag.
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tessal::bench
