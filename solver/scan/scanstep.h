#pragma once

// What the scan order does at a node, in one place for the engine's loop and the estimator's
// walk of the same tree: the orientations tried at the anchor, in order, and which of them
// the hole check lets the search go below. Inlined, so that the loop compiles as if written
// out in it.

#include <cstdint>

#include "solver/scan/holecheck.h"
#include "solver/scan/neighbourhood.h"
#include "solver/scan/searchtables.h"

namespace tessal {

// The orientations tried at an anchor with this neighbourhood: those of the free pieces
// that fit there, numbered in the order the search tries them.
[[gnu::always_inline]] inline OrientationSet
TriedAt(const SearchTables& tables, const Neighbourhood& around, const OrientationSet& free) {
    return tables.fitting(around) & free;
}

// Whether the search goes below orientation `o` laid at an anchor whose neighbourhood covers
// `holeCells` (HoleCellsCovered) of the cells the hole check reads.
[[gnu::always_inline]] inline bool PassesHoleCheck(const HoleTable& holes, std::uint32_t holeCells,
                                                   const NumberedOrientation& o) {
    return holes.accepts(~(holeCells | o.holeCells) & (HolePatternCount - 1));
}

} // namespace tessal
