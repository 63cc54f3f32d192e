#pragma once

#include <mpi.h>

#include "cli/options.h"

namespace tessal::cli::mpi {

// A rank other than 0: searches the units rank 0 hands it, each with `options.jobs` threads,
// and sends back their coverings and moves, until rank 0 says the run is over. Returns the
// exit status: 0, or 1 when it failed.
int RunWorker(MPI_Comm comm, const Options& options);

} // namespace tessal::cli::mpi
