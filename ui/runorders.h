/*
 * Ties each choice of search order to its label, its settings and its help text, and finds the
 * position of a choice from its settings.
 */
#pragma once

#include "solver/run/order.h"

namespace tessal::ui {

// The order list's entries, in order: what each runs and what its count means.
struct OrderEntry {
    const char* name;
    Order order;
    bool distinct;
    const char* help;
};
// OrderIndex returns fixed positions in this array, so moving or inserting an entry means changing
// both.
inline constexpr OrderEntry Orders[] = {
    {"Scan order (the main window's)", Order::Scan, false,
     "The main window's own order. It passes over a few coverings, and of a covering and its "
     "turned or mirrored copies it looks for one only: its count is not the number of all "
     "coverings."},
    {"Fast order: every covering", Order::Fewest, false,
     "Branches on the square with the fewest fitting pieces. Finds every covering of the "
     "board exactly once, turned and mirrored copies included."},
    {"Fast order, different only", Order::Fewest, true,
     "The fast order, counting one covering of each set of coverings that are turns or "
     "mirror images of one another."},
};

// Scan gives 0 whatever `distinct` says, as it has one entry only; Fewest gives 1, or 2 with
// `distinct` set.
inline int OrderIndex(Order order, bool distinct) {
    if (order == Order::Scan) return 0;
    return distinct ? 2 : 1;
}

} // namespace tessal::ui
