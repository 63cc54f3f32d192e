#pragma once

// The baseline users of other solvers compare with: Knuth's Algorithm X with dancing links,
// written from the textbook. One column per square (primary: covered exactly once) and one
// per piece (secondary: used at most once, as a board of fewer than 210 squares leaves
// pieces over); one row per placement of a piece in one of its orientations. At every level
// it branches on the primary column with the fewest rows left, the first such in reading
// order, and tries its rows top to bottom.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/pieces.h"
#include "model/veld.h"

namespace tessal::bench {

// The CPU time the calling thread has used: on a loaded machine the wall clock measures the
// other programs too.
double ThreadCpuSeconds();

class Dlx {
public:
    Dlx(const Veld& board, const PieceCatalogue& pieces);

    struct Result {
        std::int64_t solutions = 0;
        std::int64_t moves = 0;      // rows chosen
        bool stopped = false;        // by the solution limit or the deadline
        double firstSeconds = -1;    // time to the first covering
        double firstCpuSeconds = -1; // the thread's CPU time to it
    };
    // Counts coverings until `maxSolutions` (0: all), the deadline or, when `cpuSeconds` is
    // positive, that much of the thread's CPU time.
    Result run(std::int64_t maxSolutions, std::chrono::steady_clock::time_point deadline,
               double cpuSeconds = 0);

    std::size_t rows() const { return rowCount_; }

private:
    struct Node {
        int left, right, up, down, column;
    };
    void cover(int c);
    void uncover(int c);
    bool search();

    std::vector<Node> nodes_;
    std::vector<int> size_;
    int primaryEnd_ = 0; // columns 1..primaryEnd_ - 1 are primary; the root's list holds only them
    std::size_t rowCount_ = 0;
    Result result_;
    std::int64_t maxSolutions_ = 0;
    std::chrono::steady_clock::time_point start_, deadline_;
    double startCpu_ = 0;
    double cpuBudget_ = 0;
};

} // namespace tessal::bench
