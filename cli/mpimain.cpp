// tessal-mpi: tessal-cli over the ranks of an MPI job. Rank 0 reads the command line, prints,
// logs and saves checkpoints exactly as tessal-cli does; the other ranks search the units of
// work it hands them. With one rank it is tessal-cli.
#include <mpi.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/mpicoordinator.h"
#include "cli/mpiwire.h"
#include "cli/mpiworker.h"
#include "cli/runcommand.h"
#include "cli/stopsignals.h"
#include "model/puzzels.h"

using namespace tessal;

namespace {

const char* const UsagePreface =
    "tessal-mpi: the search of tessal-cli spread over the ranks of an MPI job, started as\n"
    "  mpirun -np N tessal-mpi [options]\n"
    "Rank 0 divides the search, merges the results in order and writes the output, the log\n"
    "and the checkpoints; ranks 1..N-1 search, each on --jobs threads. The results are those\n"
    "of tessal-cli --jobs 1, in either order. --estimate runs on rank 0 alone.\n"
    "A stopped run's summary counts the moves before the position it saved: the units\n"
    "merged in order and the progress of the first one; what the workers searched further\n"
    "ahead is kept in the checkpoint, not counted.\n"
    "Stopping: SIGUSR1 to mpirun (also twice, as `timeout -s USR1` sends it) stops the run\n"
    "with its summary and checkpoint, exit status 138. mpirun passes Ctrl-C, SIGTERM and\n"
    "SIGHUP on as SIGTERM a second later and ends the ranks a second after that: the\n"
    "checkpoint is saved, the summary may be lost. A second SIGINT or SIGTERM to mpirun\n"
    "ends the job at once, with no checkpoint: use SIGUSR1 with launchers that signal twice.\n"
    "\n";

// mpirun passes SIGUSR1 on to the ranks and does not end the job for it. It turns Ctrl-C and
// its own SIGTERM into SIGTERM to the ranks, stops passing their output on and kills them a
// second later: SIGTERM breaks off a write to standard output that waits, so that the
// checkpoint is saved in that second.
const cli::StopSignalSetup StopSetup{SIGUSR1, true};

// Tells every worker the run is over and takes in whatever they still send, until each has
// said its last word; false when one did not within the time.
bool ReleaseWorkers(int size) {
    try {
        for (int rank = 1; rank < size; ++rank)
            cli::mpi::Post(MPI_COMM_WORLD, rank, cli::mpi::TagQuit, std::string());
        int left = size - 1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (left > 0 || !cli::mpi::AdvancePosted()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            bool any = false;
            while (auto message = cli::mpi::Poll(MPI_COMM_WORLD)) {
                any = true;
                if (message->tag == cli::mpi::TagQuit) --left;
            }
            if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    } catch (const cli::mpi::MpiError& error) {
        std::fprintf(stderr, "tessal-mpi: %s\n", error.what());
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Before MPI_Init, which may take seconds on a busy machine: a stop that comes meanwhile
    // is held on rank 0 and ignored by the workers, never the signal's default kill.
    cli::InstallStopSignals(StopSetup);
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    // A rank that dies must not take rank 0 with it before the run is saved: errors come back
    // as codes (where the MPI library can go on at all).
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    const std::vector<std::string> args(argv + 1, argv + argc);

    int status = 0;
    if (rank == 0) {
        cli::CommandSetup setup;
        setup.program = "tessal-mpi";
        setup.usagePreface = UsagePreface;
        setup.extraStopSignal = StopSetup.extraStopSignal;
        setup.termBreaksWrites = StopSetup.termBreaksWrites;
        if (size > 1)
            setup.runSearch = [](const RunRequest& request, LongRunListener& listener,
                                 const RunPosition* from) {
                // Every worker has the board before its first unit, which comes without it.
                cli::mpi::RunMessage run{request.board, request.order, request.distinct};
                const std::string bytes = cli::mpi::PackRun(run);
                int ranks = 1;
                MPI_Comm_size(MPI_COMM_WORLD, &ranks);
                for (int rank = 1; rank < ranks; ++rank)
                    cli::mpi::Post(MPI_COMM_WORLD, rank, cli::mpi::TagRun, bytes);
                return cli::mpi::RunCoordinator(request, listener, from, MPI_COMM_WORLD);
            };
        status = cli::RunCommand(args, setup);
        if (size > 1 && !ReleaseWorkers(size)) {
            std::fprintf(stderr, "tessal-mpi: a worker did not answer at the end of the run\n");
            std::fflush(stdout);
            MPI_Abort(MPI_COMM_WORLD, status != 0 ? status : 1);
        }
    } else {
        // The signals meant for the run reach every rank; rank 0 decides what they mean.
        cli::IgnoreStopSignals();
        // Every rank reads the same command line: one rank 0 refuses, all refuse, quietly.
        Catalogue catalogue = MakeCatalogue();
        const cli::ParseResult parsed = cli::ParseOptions(args, catalogue.puzzels);
        const cli::Options options = parsed.options ? *parsed.options : cli::Options{};
        status = cli::mpi::RunWorker(MPI_COMM_WORLD, options);
        if (!parsed.options && status == 0) status = 2;
    }
    MPI_Finalize();
    return status;
}
