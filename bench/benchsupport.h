#pragma once

// What the puzzle benchmarks share: the board as a run starts on it, a host that only counts
// coverings, and a main that takes a move budget before Google Benchmark's own flags.

#include <cstdint>
#include <string>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/scan/engine.h"

namespace tessal::bench {

class CountingHost : public SearchHost {
public:
    void reportSolution(Solver&) override { ++solutions; }
    int solutions = 0;
};

struct Prepared {
    Veld veld;
    PieceCatalogue pieces;
    std::string name;
};

// Built-in puzzle `entry` loaded and analysed, piece 23's orientations chosen.
Prepared Prepare(int entry);

// The processor time of the whole process so far (every thread, user and system), in seconds.
double ProcessorSeconds();

// Reads --moves=N into `moveBudget`, then runs the benchmarks with the remaining flags.
// Returns the process's exit status.
int RunBenchmarks(int argc, char** argv, const char* program, std::int64_t& moveBudget);

} // namespace tessal::bench
