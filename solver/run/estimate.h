#pragma once

// How big a search is before it runs, and how much of it lies behind a running one.
//
// Both look at the search tree of the scan order node by node: a node is a position at
// which the search looks for the first empty square; its placements are the fitting
// orientations of the free pieces there, each one a move; its children are those that pass
// the hole check. Nothing here runs the engine's loop, so neither can slow it down. The
// fewest-choices order's tree is estimated too, its walks made by that search itself.

#include <atomic>
#include <cstdint>
#include <string>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/scan/engine.h"

namespace tessal {

// A mean over random samples and its standard error.
struct Estimate {
    double mean = 0;
    double standardError = 0;
    // Two standard errors either side, never below zero.
    double low() const { return mean - 2 * standardError > 0 ? mean - 2 * standardError : 0; }
    double high() const { return mean + 2 * standardError; }
};

struct SearchEstimate {
    std::int64_t probes = 0;
    Estimate moves;     // placements of the whole search
    Estimate solutions; // coverings it reports
    // The board has no empty square in reach: the search reports its one "covering" at once.
    bool nothingToSearch = false;
};

struct EstimateOptions {
    std::int64_t probes = 100'000; // a few seconds on a 210-square board
    std::uint64_t seed = 1;
    // With this many pieces or fewer left to place, a probe counts the rest of the tree by
    // searching it instead of choosing at random: near the leaves the tree is small and its
    // shape varies most, so this takes most of the chance out of the estimate.
    int countedPieces = 2;
    // Threads the probes run on. Each batch of probes draws from a generator of its own,
    // made from the seed and the batch's number, and the samples are summed in the probes'
    // order: the answer is the same for any number of threads.
    int jobs = 1;
    // For a caller on another thread (may be null): the probes made are added to
    // `probesDone` as they go, and once `cancel` is set the estimate ends early, its answer
    // then of no use. Neither changes the answer of an estimate that runs to its end.
    std::atomic<std::int64_t>* probesDone = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

// Knuth's estimator: a probe walks from the root to a leaf, choosing each child at random
// with equal chances; a node reached with the product of the numbers of children above it
// stands for that many nodes, so the sums along the path estimate the whole tree without
// bias. `pieces` has piece 23 analysed for the board, as for a run. The same seed gives the
// same answer on every machine and with any number of threads.
SearchEstimate EstimateSearch(const Veld& board, const PieceCatalogue& pieces,
                              const EstimateOptions& options = {});

// The same estimate for the fewest-choices order (solver/fewest/fewestsearch.h): its moves and the
// coverings it reports, with `distinct` those of a run that reports one covering of each
// class of images. Its tree's nodes cost far more than the scan order's, so that
// FewestProbes is the number of probes that takes a few seconds.
constexpr std::int64_t FewestProbes = 5'000;
SearchEstimate EstimateFewestSearch(const Veld& board, const PieceCatalogue& pieces,
                                    const EstimateOptions& options, bool distinct);
// Moves per second the fewest-choices order makes on this board, as MeasureSearchRate.
double MeasureFewestRate(const Veld& board, const PieceCatalogue& pieces, double seconds,
                         bool distinct);

// Moves per second the engine makes on this board, measured by running it for about
// `seconds` (less when the search ends sooner).
double MeasureSearchRate(const Veld& board, const PieceCatalogue& pieces, double seconds);

// The share of the search that lies before `state` in the search's order, with every
// child of a node weighing the same: 0 at the start, 1 once the search is exhausted, and it
// never decreases as the search goes on. `board` is the empty board; the state's pieces are
// laid here, not read from any grid.
double SearchShare(const Veld& board, const PieceCatalogue& pieces, const SearchState& state);

// "4 min", "3 hours", "3e+12 years": a duration as a person plans by.
std::string RoughDuration(double seconds);
// "37.2% done, about 4 min left"; without a time once nothing is done yet.
std::string ShareText(double share, double elapsedSeconds);

} // namespace tessal
