/*
 * Turns each message struct into bytes and back, and moves those bytes between ranks with
 * nonblocking sends and probed receives. An Unpack function reads its fields in exactly the order
 * the matching Pack function wrote them, so the two must change together. Send stays with one
 * message until MPI has finished with it, while Post parks the message in a process-wide list that
 * only AdvancePosted empties, so whoever posts must keep calling that.
 */
#include "cli/mpiwire.h"

#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tessal::cli::mpi {

std::string PackWork(const WorkMessage& work) {
    Packer out;
    // The cast would turn a negative value into a huge one: -1 becomes 2^64 - 1, beyond the
    // INT64_MAX that UnpackWork accepts.
    out.count(static_cast<std::uint64_t>(work.id));
    out.count(static_cast<std::uint64_t>(work.moveBound));
    out.count(static_cast<std::uint64_t>(work.solutionBound));
    out.count(work.countedOnly ? 1 : 0);
    PackUnit(out, work.unit);
    return out.bytes();
}

std::optional<WorkMessage> UnpackWork(std::string_view bytes, const Veld& board, Order order) {
    Unpacker in(bytes);
    WorkMessage work;
    work.id = in.count(1, INT64_MAX);
    work.moveBound = in.count(0, INT64_MAX);
    work.solutionBound = in.count(0, INT64_MAX);
    work.countedOnly = in.count(0, 1) == 1;
    // The unit is read against this rank's own board and order, as the message carries neither;
    // bytes left over after it refuse the message too.
    if (!UnpackUnit(in, board, order, work.unit) || !in.atEnd()) return std::nullopt;
    return work;
}

std::string PackBounds(const BoundsMessage& bounds) {
    Packer out;
    out.count(static_cast<std::uint64_t>(bounds.id));
    out.count(static_cast<std::uint64_t>(bounds.moveBound));
    out.count(static_cast<std::uint64_t>(bounds.solutionBound));
    return out.bytes();
}

std::optional<BoundsMessage> UnpackBounds(std::string_view bytes) {
    Unpacker in(bytes);
    BoundsMessage bounds;
    bounds.id = in.count(1, INT64_MAX);
    bounds.moveBound = in.count(0, INT64_MAX);
    bounds.solutionBound = in.count(0, INT64_MAX);
    // No field is tested on its own: this one test decides for the whole message.
    if (!in.atEnd()) return std::nullopt;
    return bounds;
}

std::string PackGiven(const GivenMessage& given) {
    Packer out;
    out.count(static_cast<std::uint64_t>(given.id));
    out.count(static_cast<std::uint64_t>(given.floor));
    out.text(given.rest);
    out.text(given.above);
    return out.bytes();
}

std::optional<GivenMessage> UnpackGiven(std::string_view bytes) {
    Unpacker in(bytes);
    GivenMessage given;
    given.id = in.count(1, INT64_MAX);
    // A floor may lie one past PieceCount, unlike the depth in a TagDivide request, which ends at
    // PieceCount.
    given.floor = static_cast<int>(in.count(0, PieceCount + 1));
    given.rest = in.text();
    given.above = in.text();
    // Both texts empty is a valid answer, that nothing was given; work above without a rest is
    // not.
    if (!in.atEnd() || (given.rest.empty() && !given.above.empty())) return std::nullopt;
    return given;
}

std::string PackFound(const FoundMessage& found) {
    Packer out;
    out.number(found.id);
    out.number(found.moves);
    out.number(found.atBound ? 1 : 0);
    out.number(static_cast<std::int64_t>(found.halt));
    out.text(found.haltedAt);
    out.number(found.counted);
    // The count goes ahead of the pairs: two coverings travel as 2, moves, rows, moves, rows.
    out.number(static_cast<std::int64_t>(found.coverings.size()));
    for (std::size_t i = 0; i < found.coverings.size(); ++i) {
        out.number(found.coverings.moves(i));
        out.text(found.coverings.rows(i));
    }
    return out.bytes();
}

std::optional<FoundMessage> UnpackFound(std::string_view bytes) {
    Unpacker in(bytes);
    FoundMessage found;
    found.id = in.number();
    found.moves = in.number();
    found.atBound = in.number() != 0;
    const std::int64_t halt = in.number();
    // Checked before the cast, so a Halt value added beyond AtCoveringBound would be refused here
    // until this limit moves.
    if (halt < 0 || halt > static_cast<std::int64_t>(Halt::AtCoveringBound)) return std::nullopt;
    found.halt = static_cast<Halt>(halt);
    found.haltedAt = in.text();
    found.counted = in.number();
    const std::int64_t count = in.number();
    // Testing ok() each time ends the loop at the first failed read, however large a count a
    // damaged message claims.
    for (std::int64_t i = 0; in.ok() && i < count; ++i) {
        const std::int64_t moves = in.number();
        const std::string_view rows = in.text();
        if (in.ok()) found.coverings.add(moves, rows);
    }
    if (!in.atEnd()) return std::nullopt;
    return found;
}

void Check(int code, const char* what) {
    if (code == MPI_SUCCESS) return;
    char text[MPI_MAX_ERROR_STRING] = {};
    int length = 0;
    MPI_Error_string(code, text, &length);
    throw MpiError(std::string(what) + ": " + std::string(text, static_cast<std::size_t>(length)));
}

std::optional<Received> Poll(MPI_Comm comm) {
    int waiting = 0;
    MPI_Status status;
    Check(MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, comm, &waiting, &status), "MPI_Iprobe");
    if (!waiting) return std::nullopt;
    int count = 0;
    Check(MPI_Get_count(&status, MPI_BYTE, &count), "MPI_Get_count");
    Received message;
    message.source = status.MPI_SOURCE;
    message.tag = status.MPI_TAG;
    message.bytes.resize(static_cast<std::size_t>(count));
    // Names the probed source and tag instead of the wildcards, which could match another sender's
    // message, larger than the buffer just sized.
    Check(MPI_Recv(message.bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, comm,
                   MPI_STATUS_IGNORE),
          "MPI_Recv");
    return message;
}

void Send(MPI_Comm comm, int rank, int tag, const std::string& bytes) {
    // MPI takes the length as an int, so 2147483647 bytes still pass and one more throws before
    // any send starts.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        throw MpiError("message too large for MPI");
    MPI_Request request;
    Check(MPI_Isend(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, rank, tag, comm,
                    &request),
          "MPI_Isend");
    // The first 101 tests follow each other without a pause, which suits small messages. Returning
    // only when done also keeps the caller's bytes alive for as long as MPI may read them.
    for (int spins = 0;; ++spins) {
        int done = 0;
        Check(MPI_Test(&request, &done, MPI_STATUS_IGNORE), "MPI_Test");
        if (done) return;
        // A large message waits for the receiver to take it: give the core away meanwhile.
        if (spins > 100) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

namespace {

struct Posted {
    // On the heap so that the address given to MPI stays the same when the entry moves into the
    // list; a short string held directly would move its characters with it.
    std::unique_ptr<std::string> bytes;
    MPI_Request request = MPI_REQUEST_NULL;
};

// A send that never completes (its receiver died) keeps its bytes to the end of the process.
std::list<Posted>& PostedSends() {
    // Never deleted, since a plain static list would be destroyed at exit and free buffers MPI may
    // still be reading.
    static auto* posted = new std::list<Posted>;
    return *posted;
}

} // namespace

void Post(MPI_Comm comm, int rank, int tag, std::string bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        throw MpiError("message too large for MPI");
    Posted posted;
    posted.bytes = std::make_unique<std::string>(std::move(bytes));
    // If the send cannot start, Check throws here and nothing joins the list.
    Check(MPI_Isend(posted.bytes->data(), static_cast<int>(posted.bytes->size()), MPI_BYTE, rank,
                    tag, comm, &posted.request),
          "MPI_Isend");
    PostedSends().push_back(std::move(posted));
}

// Tests each send once without waiting. Sends may finish in any order: if only the second of three
// is done, it alone is erased with its bytes, and the result is false.
bool AdvancePosted() {
    auto& posted = PostedSends();
    for (auto it = posted.begin(); it != posted.end();) {
        int done = 0;
        Check(MPI_Test(&it->request, &done, MPI_STATUS_IGNORE), "MPI_Test");
        it = done ? posted.erase(it) : std::next(it);
    }
    return posted.empty();
}

} // namespace tessal::cli::mpi
