#pragma once

// The messages rank 0 of tessal-mpi and its workers exchange, and the little MPI they need.
// Blocking MPI calls spin on a core; every wait here polls and sleeps instead, so that a
// rank waiting for work leaves the processor to the ranks searching.

#include <mpi.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/unitwire.h"
#include "solver/run/longrun.h"
#include "solver/run/runledger.h"

namespace tessal::cli::mpi {

// A failed MPI call, a rank that died or a message that cannot be read.
class MpiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum Tag : int {
    TagWork = 1,      // to a worker: a unit to search (WorkMessage)
    TagStop = 2,      // to a worker: drop every unit it has
    TagQuit = 3,      // to a worker: the run is over, leave
    TagFound = 4,     // to rank 0: coverings of a unit, in order (FoundMessage)
    TagDone = 5,      // to rank 0: a unit searched, with its last coverings (FoundMessage)
    TagProgress = 6,  // to rank 0: moves a unit has made so far
    TagFailed = 7,    // to rank 0: a worker's search failed (text)
    TagWhere = 8,     // to a worker: the run stops; say where the unit under way stands
    TagAt = 9,        // to rank 0: the answer (unit id, then the unit as EncodeUnit; id 0: none)
    TagRun = 10,      // to a worker, before its first unit: the board and the order (RunMessage)
    TagBounds = 11,   // to a worker: tighter bounds for a unit it holds (BoundsMessage)
    TagDivide = 12,   // to a worker: give away the rest of a unit it searches (id, depth)
    TagGiven = 13,    // to rank 0: what it gave away, or nothing (GivenMessage)
    TagRecall = 14,   // to a worker: give back a unit it holds and has not begun (unit id)
    TagRecalled = 15, // to rank 0: the answer (unit id, then 1: given back, 0: begun already)
};

// A unit handed to a worker (cli/unitwire.h: without the board, which the worker has from
// the run's TagRun), and the bounds, counted in the unit, that a limit of the run cannot
// lie beyond (0: none).
struct WorkMessage {
    std::int64_t id = 0;
    std::int64_t moveBound = 0;
    std::int64_t solutionBound = 0;
    bool countedOnly = false; // send the number of coverings, not the coverings
    WorkUnit unit;
};
std::string PackWork(const WorkMessage& work);

// The bounds of a unit handed out, tighter now that the units before it have searched
// further: a limit of moves or coverings cannot lie beyond them (0: none).
struct BoundsMessage {
    std::int64_t id = 0;
    std::int64_t moveBound = 0;
    std::int64_t solutionBound = 0;
};
std::string PackBounds(const BoundsMessage& bounds);

// What a worker's search of a unit gave away when asked (its search ends at `floor` now):
// the rest at one depth, and what was left above it, as units from their start with their
// floors (cli/unitwire.h). No rest: nothing was given.
struct GivenMessage {
    std::int64_t id = 0;
    int floor = 0;
    std::string rest;
    std::string above;
};
std::string PackGiven(const GivenMessage& given);
std::optional<GivenMessage> UnpackGiven(std::string_view bytes);
std::optional<BoundsMessage> UnpackBounds(std::string_view bytes);
// Refuses a message that is not exactly a unit of a run of `order` on `board`.
std::optional<WorkMessage> UnpackWork(std::string_view bytes, const Veld& board, Order order);

// Coverings of a unit, numbered within it from `first` on (their move counts counted from the
// unit's start). TagDone adds the unit's moves and whether it stopped at a bound.
struct FoundMessage {
    std::int64_t id = 0;
    std::int64_t moves = 0; // TagDone: all its moves; TagFound: so far
    bool atBound = false;   // TagDone: stopped at a bound, not searched to its end
    // TagDone, stopped on a bound by a search that can say where: which bound, and the unit
    // as it stands there (EncodeUnit), from which rank 0 has its board. Otherwise None.
    Halt halt = Halt::None;
    std::string haltedAt;
    FoundCoverings coverings;
    std::int64_t counted = 0; // coverings found and only counted, after those given
};
std::string PackFound(const FoundMessage& found);
std::optional<FoundMessage> UnpackFound(std::string_view bytes);

// A message waiting, if any: its source and tag, and its bytes received.
struct Received {
    int source = 0;
    int tag = 0;
    std::string bytes;
};
// Throws MpiError when MPI reports an error (a rank that died, with errors
// returned rather than fatal).
std::optional<Received> Poll(MPI_Comm comm);
// Sends and waits, polling with short sleeps, until the message has left. For the workers:
// rank 0 never waits on a send, so two ranks cannot wait on each other.
void Send(MPI_Comm comm, int rank, int tag, const std::string& bytes);
// Starts a send and returns at once; the bytes are kept until it completes. For rank 0,
// which must go on taking in the workers' messages meanwhile.
void Post(MPI_Comm comm, int rank, int tag, std::string bytes);
// Moves the posted sends on; true when none is left.
bool AdvancePosted();
// Throws MpiError describing a failed MPI call.
void Check(int code, const char* what);

} // namespace tessal::cli::mpi
