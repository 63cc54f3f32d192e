#pragma once

#include <mpi.h>

#include "solver/run/longrun.h"

namespace tessal::cli::mpi {

// Rank 0's part of the run `request` asks for, in either order, over the ranks of `comm`: divides
// the search into units, hands them to ranks 1..N-1 and merges what they find strictly in order.
// Reports to `listener` exactly what LongRun::run would, and returns the same result: every
// covering, number and move count of the single-threaded run, and at a limit its final board. Ranks
// that are still searching when it returns have been told to drop their units.
// With `request.countedOnly` the workers send the coverings without their rows.
LongRunResult RunCoordinator(const RunRequest& request, LongRunListener& listener,
                             const RunPosition* from, MPI_Comm comm);

} // namespace tessal::cli::mpi
