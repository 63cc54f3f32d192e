// How many units of work and coverings rank 0 of tessal-mpi can hand out and merge per
// second, with workers that answer every unit at once: the rate at which rank 0 would become
// the limit of a cluster. Run under MPI:
//
//   mpirun -np N tessal-bench-mpi-coordinator [--seconds=S] [--coverings=K] [--moves=M]
//
// Each worker answers a unit with M moves (default 2^25, the size rank 0 aims at) and K
// coverings (default 0; a board rich in coverings finds thousands in a unit). Rank 0 runs its
// real coordinator on built-in puzzle 1, whose tree never runs out of units in S seconds
// (default 5), and counts the coverings it reports; nothing is printed or logged, so the
// rates are rank 0's own, without the output.

#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "cli/mpicoordinator.h"
#include "cli/mpiwire.h"
#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/formats/transcript.h"

using namespace tessal;
using namespace tessal::cli::mpi;
using Clock = std::chrono::steady_clock;

namespace {

class Counting : public LongRunListener {
public:
    explicit Counting(double seconds)
        : deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds))) {}
    bool solution(std::int64_t, std::int64_t, std::string_view) override {
        ++coverings;
        return true;
    }
    bool interrupted() override { return Clock::now() >= deadline_; }
    std::int64_t coverings = 0;

private:
    Clock::time_point deadline_;
};

// Answers every unit at once; says how many it answered when told to leave. It has the board
// from the start, as tessal-mpi's workers have it from their TagRun.
int FakeWorker(const Veld& board, std::int64_t moves, std::int64_t coverings,
               const std::string& rows) {
    std::int64_t answered = 0;
    for (;;) {
        std::optional<Received> message = Poll(MPI_COMM_WORLD);
        if (!message) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (message->tag == TagQuit) {
            Packer out;
            out.number(answered);
            Send(MPI_COMM_WORLD, 0, TagQuit, out.bytes());
            return 0;
        }
        if (message->tag != TagWork) continue;
        const std::optional<WorkMessage> work = UnpackWork(message->bytes, board, Order::Scan);
        FoundMessage done;
        done.id = work->id;
        // Every covering comes after the moves of the unit's start, as a search finds them.
        done.moves = moves;
        for (std::int64_t i = 0; i < coverings; ++i)
            done.coverings.add(1 + i * (moves - 1) / std::max<std::int64_t>(1, coverings), rows);
        Send(MPI_COMM_WORLD, 0, TagDone, PackFound(done));
        ++answered;
    }
}

} // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    double seconds = 5;
    std::int64_t coverings = 0, moves = std::int64_t{1} << 25;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
        if (std::strncmp(argv[i], "--coverings=", 12) == 0) coverings = std::atoll(argv[i] + 12);
        if (std::strncmp(argv[i], "--moves=", 8) == 0) moves = std::atoll(argv[i] + 8);
    }
    Catalogue catalogue = MakeCatalogue();
    Veld board;
    LoadPuzzel(board, catalogue.puzzels.PuzzelDefs[1]);
    Veld analysed = board;
    AnalyseBoard(analysed, catalogue.pieces);
    const std::string rows = BoardRows(board, "\r\n");
    if (size < 2) {
        std::fprintf(stderr, "run it under mpirun with at least 2 ranks\n");
        MPI_Finalize();
        return 2;
    }
    if (rank != 0) {
        const int status = FakeWorker(board, moves, coverings, rows);
        MPI_Finalize();
        return status;
    }
    Counting listener(seconds);
    RunRequest request;
    request.board = board;
    request.pieces = catalogue.pieces;
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    const LongRunResult result = RunCoordinator(request, listener, nullptr, MPI_COMM_WORLD);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::int64_t answered = 0;
    for (int worker = 1; worker < size; ++worker)
        Post(MPI_COMM_WORLD, worker, TagQuit, std::string());
    for (int left = size - 1; left > 0;) {
        AdvancePosted();
        std::optional<Received> message = Poll(MPI_COMM_WORLD);
        if (!message) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (message->tag != TagQuit) continue;
        Unpacker in(message->bytes);
        answered += in.number();
        --left;
    }
    const double merged = static_cast<double>(result.moveCount) / static_cast<double>(moves);
    // With few workers rank 0 mostly waits for their answers; its processor time per unit is
    // what bounds it on a cluster.
    std::printf(
        "workers %d, %lld coverings a unit: %.0f units handed out/s, %.0f merged/s, %.0f coverings "
        "merged/s"
        " in %.1f s; rank 0 busy %.2f s: %.0f units, %.0f coverings per second of its time\n",
        size - 1, static_cast<long long>(coverings), static_cast<double>(answered) / elapsed,
        merged / elapsed, static_cast<double>(listener.coverings) / elapsed, elapsed, cpu,
        cpu > 0 ? merged / cpu : 0.0,
        cpu > 0 ? static_cast<double>(listener.coverings) / cpu : 0.0);
    MPI_Finalize();
    return 0;
}
