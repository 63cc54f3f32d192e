#pragma once

namespace tessal {

// The two orders a run can search in: the scan order (the first empty cell, with its hole
// check and piece 23 restricted) and the fewest-choices order, which finds every covering.
enum class Order { Scan, Fewest };

} // namespace tessal
