#pragma once

// What a front end asks of a run, in either order: the desktop program, tessal-cli,
// tessal-mpi, the tests and the benchmarks all fill one of these and hand it to the run
// layer (LongRun, or tessal-mpi's coordinator), with where to resume.

#include <algorithm>
#include <cstdint>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/run/order.h"
#include "solver/scan/engine.h"

namespace tessal {

// Where a run stops of its own accord. Saved in a checkpoint, so that a resumed run stops
// where the whole run would have.
struct RunLimits {
    std::int64_t maxSolutions = 0; // 0: no limit
    std::int64_t maxMoves = 0;     // 0: no limit

    // The limits alone, of a type that holds them among other things.
    const RunLimits& limits() const { return *this; }
    void setLimits(const RunLimits& limits) { *this = limits; }
    bool operator==(const RunLimits&) const = default;
};

// The most placements between two looks at a stop request, whatever the request asks: well
// under a second of search. The fewest-choices order makes only a few hundred thousand moves
// a second, and must still answer Ctrl-C at once.
constexpr std::int64_t MaxRefreshInterval(Order order) {
    return order == Order::Fewest ? 50'000 : std::int64_t{1} << 24;
}

struct RunRequest : RunLimits {
    Veld board;            // the empty board
    PieceCatalogue pieces; // piece 23 analysed for the board
    Order order = Order::Scan;
    bool distinct = false; // the fewest-choices order: one covering of each class
    int jobs = 1;          // threads searching (per rank, for tessal-mpi's workers)
    int splitDepth = 0;    // the shallowest depth whose rest may go to another thread; 0: learnt
    std::int64_t refreshInterval = DefaultRefreshInterval; // placements between looks at a stop
    // The listener does nothing with a covering but count it (no output, log or picture wants
    // it), so a search may report coverings it only counted, without their rows.
    bool countedOnly = false;

    // The placements between two looks at a stop: as asked, within MaxRefreshInterval.
    std::int64_t refreshPlacements(Order searched) const {
        return std::clamp<std::int64_t>(refreshInterval, 1, MaxRefreshInterval(searched));
    }
};

} // namespace tessal
