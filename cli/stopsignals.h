#pragma once

// How tessal-cli and tessal-mpi take the signals that end a run. Launchers often deliver one
// stop request several times within microseconds: coreutils `timeout` signals the process and
// then its process group, Slurm and shells forward what they get, mpirun passes signals on.
// Every delivery after the first belongs to the same request and must not cost the checkpoint.
//
// The rule: SIGINT, SIGTERM, SIGHUP (and the front end's extra signal) ask the run to stop
// cleanly; the first one counts, later ones are ignored. Only SIGINT pressed again at least
// `RepeatGraceSeconds` after the first stop request ends the program at once, for a person
// who does not want to wait for the clean stop. SIGTERM and SIGHUP never do: a batch system
// that repeats them still gets its checkpoint.
//
// SIGPIPE is ignored: a reader that goes away (`| head`) turns into a failed write, which the
// run treats as a reason to stop cleanly, instead of a kill before the checkpoint is saved.
// So is SIGXFSZ: a log past the file size limit fails to be written, which ends the run as
// a full disk does.

#include "cli/stoptoken.h"

namespace tessal::cli {

constexpr int RepeatGraceSeconds = 2;

struct StopSignalSetup {
    int extraStopSignal = 0; // a signal that stops the run as SIGTERM does; 0: none
    // SIGTERM also breaks off a write that waits (no SA_RESTART).
    bool termBreaksWrites = false;
};

// Installs the handlers. Called as early as possible, before anything slow (reading a
// checkpoint, hashing a log, MPI_Init): a request that comes during start-up is held and the
// run stops as soon as it can. Calling it again changes the flags only, never what was seen.
void InstallStopSignals(const StopSignalSetup& setup = {});

// A process that must not be stopped by these signals at all (an MPI worker: rank 0 decides).
void IgnoreStopSignals();

// For work that has nothing to save (such as an estimate): the signals end the program at
// once from now on, and one that came already does so now.
void EndAtOnceOnStopSignals();

// The signal of the first stop request; 0 when none came.
int FirstStopSignal();

// Asks for a stop once a stop request has come.
StopToken StopSignalToken();

} // namespace tessal::cli
