#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "model/pieces.h"
#include "model/veld.h"
#include "solver/run/longrun.h"

namespace tessal::cli {

// Runs `request` from the start, or from `from`, reporting to `listener` exactly as
// LongRun::run does.
using SearchRunner = std::function<LongRunResult(
    const RunRequest& request, LongRunListener& listener, const RunPosition* from)>;

// Either order on this process's threads.
LongRunResult RunOnThreads(const RunRequest& request, LongRunListener& listener,
                           const RunPosition* from);

struct CommandSetup {
    const char* program = "tessal-cli"; // the name messages begin with
    std::string usagePreface;           // printed before the options by --help
    SearchRunner runSearch;             // searches either order; empty: RunOnThreads
    int extraStopSignal = 0;            // a signal that stops the run as SIGINT does; 0: none
    // SIGTERM also breaks off a write to standard output that waits: sent by a launcher that
    // has stopped reading the output and ends the process soon after, it must not find the
    // run stuck in a write with its checkpoint not yet saved.
    bool termBreaksWrites = false;
};

// Does what the command line asks: checks the options and files, runs the search with its
// log, checkpoints and pictures, and prints the summary. Returns the exit status.
int RunCommand(const std::vector<std::string>& args, const CommandSetup& command = {});

} // namespace tessal::cli
