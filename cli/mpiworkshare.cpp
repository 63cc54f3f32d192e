// Rank 0 shares the work among the workers as the run goes on: tighter bounds for the units
// they hold, and work for a worker that has run out.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/mpicoordinatorstate.h"
#include "cli/mpiwire.h"
#include "cli/unitwire.h"

namespace tessal::cli::mpi::rank0 {

// A unit's bounds count the moves and coverings of the units before it as far as they have
// come. Handed out while those had hardly begun, a unit would search on until the limit of
// the whole run, though the units before it take most of that up: in a run with a limit of
// moves the workers searched twice the moves of a single-threaded run, all but one of them
// past the limit. Tightened as the units before it go on, as the threads' bounds are at every
// refresh, it stops near where the limit can still lie.
void Coordinator::tighten() {
    if (options_.maxMoves <= 0 && options_.maxSolutions <= 0) return;
    const auto now = Clock::now();
    if (now - lastTightened_ < TightenEvery) return;
    lastTightened_ = now;
    // One pass in order, adding up what lies before each unit as boundsOf() does.
    std::int64_t moves = ledger_.mergedMoves();
    std::int64_t coverings = ledger_.mergedCoverings();
    for (const LedgerUnit& unit : ledger_.units()) {
        const auto at = handouts_.find(&unit);
        const Bounds bounds = ledger_.boundsAfter(moves, coverings);
        moves += unit.movesSoFar();
        coverings += unit.work.coverings();
        if (at == handouts_.end()) continue;
        Handout& handout = at->second;
        if (bounds.moves >= handout.bounds.moves && bounds.coverings >= handout.bounds.coverings)
            continue;
        handout.bounds.moves = std::min(handout.bounds.moves, bounds.moves);
        handout.bounds.coverings = std::min(handout.bounds.coverings, bounds.coverings);
        // A limit that falls before the unit leaves it nothing: it stops at its first step.
        BoundsMessage message;
        message.id = handout.id;
        if (handout.bounds.moves != NoBound)
            message.moveBound = std::max<std::int64_t>(1, handout.bounds.moves);
        if (handout.bounds.coverings != NoBound)
            message.solutionBound = std::max<std::int64_t>(1, handout.bounds.coverings);
        Post(comm_, handout.rank, TagBounds, PackBounds(message));
    }
}

// A worker without work while nothing is left to hand out: as a thread without work does, it
// has the searches under way divide themselves. Without it, the search's last large unit
// kept one worker busy while the others waited: the 8 by 6 rectangle ran 1.1 times as fast
// on two workers as on one thread. The unit nearest the front is asked (what it gives
// away is needed first), one at a time; only a worker searching on one thread can divide
// its unit.
void Coordinator::askToDivide() {
    if (jobs_ != 1) return;
    for (const auto& entry : handouts_)
        if (entry.second.divideAsked) return;
    const std::vector<std::int64_t> searching = searchedIds();
    for (LedgerUnit& unit : ledger_.units()) {
        const auto at = handouts_.find(&unit);
        if (at == handouts_.end()) continue;
        Handout& handout = at->second;
        // A unit that went out to be searched again past coverings reported before cannot
        // say whether its search has found them again. One that went out without any found
        // every covering of it reported since, the first unit's as they come: skipped for
        // them, the first unit of puzzle 2 in the fewest order (85 million moves) kept one of
        // two workers idle for 22 s.
        if (searching[static_cast<std::size_t>(handout.rank)] != handout.id ||
            handout.asHandedOut.reported > 0 ||
            !ledger_.mayGiveAway(unit, unit.work.reported, true))
            continue;
        Packer out;
        out.number(handout.id);
        out.count(static_cast<std::uint64_t>(std::max(1, ledger_.divisionDepth(unit))));
        Post(comm_, handout.rank, TagDivide, out.bytes());
        handout.divideAsked = true;
        return;
    }
}

// A worker searches its units in the order they went out: the first it still holds is the one
// it searches now, the others wait. For each rank, the id of the first (INT64_MAX: none).
std::vector<std::int64_t> Coordinator::searchedIds() const {
    std::vector<std::int64_t> searching(static_cast<std::size_t>(ranks_), INT64_MAX);
    for (const auto& entry : handouts_) {
        std::int64_t& first = searching[static_cast<std::size_t>(entry.second.rank)];
        first = std::min(first, entry.second.id);
    }
    return searching;
}

// A worker without work while nothing more can go out. A worker holds units it has not begun,
// so as never to wait for rank 0 between two; behind one large unit they waited while the
// others had nothing: puzzle 2 up to 300,000,000 moves in the fewest order left one of two
// workers idle for 16 s of 180 s, and the whole run was 1.14 times as fast as one thread. So
// units waiting come back to be handed out again; with none waiting anywhere, the search
// under way nearest the front divides itself.
void Coordinator::findWorkForIdle() {
    bool idle = false;
    for (int rank = 1; rank < ranks_; ++rank)
        idle = idle || held_[static_cast<std::size_t>(rank)] == 0;
    if (!idle || recalling_ > 0) return;
    if (!recallWaiting()) askToDivide();
}

// Asks the worker with the most units waiting for the front half of them (the front: needed
// first; the half, so that two workers do not hand their units back and forth at every unit;
// one worker, so that on many ranks one idle worker does not reshuffle every other's units).
// False when no worker holds a unit waiting.
bool Coordinator::recallWaiting() {
    const std::vector<std::int64_t> searching = searchedIds();
    std::vector<std::vector<Handout*>> waiting(static_cast<std::size_t>(ranks_));
    for (LedgerUnit& unit : ledger_.units()) {
        const auto at = handouts_.find(&unit);
        if (at == handouts_.end()) continue;
        Handout& handout = at->second;
        if (handout.id != searching[static_cast<std::size_t>(handout.rank)] && !handout.recallAsked)
            waiting[static_cast<std::size_t>(handout.rank)].push_back(&handout);
    }
    const auto most =
        std::max_element(waiting.begin(), waiting.end(),
                         [](const auto& a, const auto& b) { return a.size() < b.size(); });
    for (std::size_t n = 0; n < (most->size() + 1) / 2; ++n) {
        Handout& handout = *(*most)[n];
        Packer out;
        out.number(handout.id);
        Post(comm_, handout.rank, TagRecall, out.bytes());
        handout.recallAsked = true;
        ++recalling_;
    }
    return recalling_ > 0;
}

// A worker's answer to a recall: a unit given back is free to go out again.
void Coordinator::takeRecalled(const Received& message) {
    Unpacker in(message.bytes);
    const std::int64_t id = in.number(), givenBack = in.number();
    if (!in.atEnd() || (givenBack != 0 && givenBack != 1))
        throw MpiError("rank " + std::to_string(message.source) +
                       " sent a message that cannot be read");
    recalling_ = std::max(0, recalling_ - 1);
    const auto at = byId_.find(id);
    if (at == byId_.end()) return;
    Handout& handout = handouts_.at(&*at->second);
    if (handout.rank != message.source) return;
    handout.recallAsked = false;
    if (givenBack == 0) return;
    --held_[static_cast<std::size_t>(message.source)];
    ledger_.searched(at->second, std::nullopt);
    handouts_.erase(&*at->second);
    byId_.erase(at);
}

// A worker's answer: what its unit gave away becomes units after it, and the unit ends at
// its new floor, also as saved at a stop.
void Coordinator::takeGiven(const Received& message) {
    std::optional<GivenMessage> given = UnpackGiven(message.bytes);
    if (!given)
        throw MpiError("rank " + std::to_string(message.source) +
                       " sent a message that cannot be read");
    const auto at = byId_.find(given->id);
    if (at == byId_.end()) return;
    Handout& handout = handouts_.at(&*at->second);
    if (handout.rank != message.source) return;
    handout.divideAsked = false;
    if (given->rest.empty()) return;
    std::optional<WorkUnit> rest = DecodeUnit(given->rest, options_.board, order_);
    std::optional<WorkUnit> above;
    if (!given->above.empty()) above = DecodeUnit(given->above, options_.board, order_);
    if (!rest || (!given->above.empty() && !above))
        throw MpiError("rank " + std::to_string(message.source) +
                       " gave away units that cannot be read");
    std::optional<UnitState> aboveStart;
    if (above) aboveStart = std::move(above->start);
    ledger_.given(at->second, given->floor, std::move(rest->start), rest->floor,
                  std::move(aboveStart), above ? above->floor : 0);
    handout.asHandedOut.floor = given->floor;
}

} // namespace tessal::cli::mpi::rank0
