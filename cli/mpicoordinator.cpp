#include "cli/mpicoordinator.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "cli/mpicoordinatorstate.h"
#include "cli/mpiwire.h"
#include "solver/run/runledger.h"
#include "solver/run/unitsearch.h"

namespace tessal::cli::mpi {
namespace rank0 {

void Coordinator::take(const Received& message) {
    if (message.tag == TagFailed) {
        Unpacker in(message.bytes);
        throw MpiError("rank " + std::to_string(message.source) + ": " + std::string(in.text()));
    }
    if (message.tag == TagProgress) {
        Unpacker in(message.bytes);
        const std::int64_t id = in.number(), moves = in.number();
        if (auto it = byId_.find(id); in.ok() && it != byId_.end()) it->second->liveMoves = moves;
        return;
    }
    if (message.tag == TagGiven) {
        takeGiven(message);
        return;
    }
    if (message.tag == TagRecalled) {
        takeRecalled(message);
        return;
    }
    if (message.tag == TagAt) {
        --asked_;
        Unpacker in(message.bytes);
        const std::int64_t id = in.number();
        const std::string_view bytes = in.text();
        const auto it = byId_.find(id);
        if (!in.atEnd() || it == byId_.end()) return;
        Handout& handout = handouts_.at(&*it->second);
        if (handout.rank != message.source) return;
        std::optional<WorkUnit> at = DecodeUnit(bytes, options_.board, order_);
        if (!at) return;
        handout.at = std::move(*at);
        return;
    }
    if (message.tag != TagFound && message.tag != TagDone) return;
    std::optional<FoundMessage> found = UnpackFound(message.bytes);
    if (!found)
        throw MpiError("rank " + std::to_string(message.source) +
                       " sent a message that cannot be read");
    const auto at = byId_.find(found->id);
    // From a unit dropped since: nothing in it counts.
    if (at == byId_.end() || handouts_.at(&*at->second).rank != message.source) return;
    const UnitIt it = at->second;
    buffered_ += static_cast<std::int64_t>(found->coverings.size()) + found->counted;
    it->work.found.takeFrom(found->coverings);
    // Coverings only counted come without their moves: they count as found at the moves the
    // unit had made when they were sent, no earlier than where they were. A limit of moves
    // then falls exactly still: the first one past it, or maybe past it, makes rank 0 search
    // the unit again up to it.
    if (found->counted > 0)
        it->work.found.addCounted(static_cast<std::size_t>(found->counted), found->moves);
    if (message.tag != TagDone) return;
    --held_[static_cast<std::size_t>(message.source)];
    const std::int64_t handedMoves = handouts_.at(&*it).asHandedOut.moves;
    handouts_.erase(&*it);
    byId_.erase(at);
    doneMoves_ += found->moves - handedMoves;
    ++doneUnits_;
    const std::int64_t average = std::max<std::int64_t>(1, doneMoves_ / doneUnits_);
    heldTarget_ = static_cast<int>(
        std::clamp<std::int64_t>(HeldMoves * jobs_ / average, LeastHeld, MostHeld));
    if (found->atBound && found->halt != Halt::None) {
        // Stopped on a bound, saying where: as a thread's search stopped there, it ends the
        // run when that bound turns out to be the limit itself, and is searched again up to
        // the limit otherwise.
        if (std::optional<WorkUnit> halted = DecodeUnit(found->haltedAt, options_.board, order_)) {
            SearchEnd end;
            end.halt = found->halt;
            end.moves = found->moves;
            end.state = std::move(halted->current);
            auto grid = std::make_shared<Veld>(options_.board);
            LayPosition(end.state, options_.pieces, *grid);
            end.grid = std::move(grid);
            ledger_.searched(it, end);
            return;
        }
    }
    if (found->atBound) {
        // Stopped on the bound it was given: a limit falls inside what it searched, or before
        // it. Only a search of it up to the limit where the run stands tells where exactly,
        // and with which board: rank 0 searches it again from its start once it comes first.
        buffered_ -= static_cast<std::int64_t>(it->work.found.size());
        it->searcher = 0;
        it->restart();
        return;
    }
    SearchEnd end;
    end.exhausted = true;
    end.moves = found->moves;
    ledger_.searched(it, end);
}

// Reports the first units' coverings and merges them as far as they are complete.
Coordinator::Merge Coordinator::merge() {
    for (;;) {
        if (ledger_.empty()) return Merge::Exhausted;
        LedgerUnit& head = ledger_.head();
        // A limit falls inside it: searched again from its start on this rank.
        if (head.work.toLimit && !head.running()) return Merge::Local;
        if (!head.work.found.empty()) {
            FoundCoverings fresh;
            ledger_.takeCoverings(fresh);
            RunLedger::Report report;
            ledger_.report(fresh, listener_, report);
            ledger_.reported(report, fresh);
            buffered_ -= static_cast<std::int64_t>(fresh.size()) -
                         static_cast<std::int64_t>(head.work.found.size());
            if (report.refused) return Merge::Refused;
        }
        switch (ledger_.settleHead()) {
        case RunLedger::Head::Exhausted:
            return Merge::Exhausted;
        case RunLedger::Head::AtLimit:
            return Merge::AtLimit;
        case RunLedger::Head::Restarted:
            return Merge::Local;
        case RunLedger::Head::Waiting:
            return Merge::Waiting;
        case RunLedger::Head::Merged:
            // A stop must not wait for a long backlog to be printed.
            if (listener_.interrupted()) return Merge::Waiting;
            break;
        }
    }
}

// Rank 0 searches the first placements of a unit itself, then gives away what is left to try
// at the division depth and above it: the unit becomes the subtree it stands in, and what
// was given away two new units after it.
Coordinator::UnitIt Coordinator::divide(UnitIt it) {
    struct Divider : UnitSearch::Client {
        RunLedger& ledger;
        UnitIt unit;
        int depth;
        bool given = false;
        Divider(RunLedger& l, UnitIt u, int d) : ledger(l), unit(u), depth(d) {}
        void checkIn(UnitSearch& search, bool atRefresh) override {
            if (!atRefresh) return;
            // Stopped at the refresh that gave work away, the search could stand below its
            // new floor (on a placement the hole check undoes) and go on into what it gave
            // away; from the next refresh on it stands inside what it kept.
            if (given || search.moveCount() >= DivideBudget) {
                search.requestStop();
            } else if (search.depth() >= depth &&
                       ledger.mayGiveAway(*unit, search.solutionCount(), search.belowMoveBound())) {
                if (auto away = search.giveAwayRest(depth)) {
                    given = true;
                    ledger.given(unit, away->floor, std::move(away->rest), away->restFloor,
                                 std::move(away->above), away->aboveFloor);
                }
            }
        }
    };
    const UnitIt none = ledger_.units().end();
    const std::optional<Bounds> bounds = ledger_.take(it, RankZero);
    if (!bounds) return none;
    const UnitSearch::Start start = UnitSearch::Start::Of(it->work);
    Divider divider(ledger_, it, ledger_.divisionDepth(*it));
    FoundCoverings found;
    const SearchEnd end = divider_.run(start, *bounds, found, divider);
    buffered_ += static_cast<std::int64_t>(found.size());
    it->work.found.takeFrom(found);
    if (end.halt != Halt::None) {
        // A limit lies in what it searched: see take().
        it->searcher = 0;
        buffered_ -= static_cast<std::int64_t>(it->work.found.size());
        it->restart();
        return none;
    }
    ledger_.searched(it, end);
    // What rank 0 searched stays here; the rest goes out as a unit of its own.
    if (it->work.stage == WorkUnit::Stage::Started) return ledger_.splitAtCurrent(it);
    return it->work.stage == WorkUnit::Stage::Fresh ? it : none;
}

void Coordinator::assign(UnitIt it, int rank) {
    const std::optional<Bounds> bounds = ledger_.take(it, rank);
    if (!bounds) return;
    Handout handout;
    handout.id = nextId_++;
    handout.rank = rank;
    handout.asHandedOut = it->work;
    handout.bounds = *bounds;
    WorkMessage message;
    message.id = handout.id;
    // Whatever lies before the unit, it cannot go past these from where the run stands.
    if (bounds->moves != NoBound) message.moveBound = bounds->moves;
    if (bounds->coverings != NoBound) message.solutionBound = bounds->coverings;
    message.countedOnly = countedOnly_;
    message.unit = it->work;
    Post(comm_, rank, TagWork, PackWork(message));
    byId_[handout.id] = it;
    handouts_[&*it] = std::move(handout);
    ++held_[static_cast<std::size_t>(rank)];
}

void Coordinator::handOut() {
    // A limit already reached leaves nothing further to search.
    if (ledger_.coveringsLimitReached() ||
        buffered_ >= (countedOnly_ ? MostBufferedCounted : MostBuffered))
        return;
    for (int rank = 1; rank < ranks_; ++rank) {
        while (held_[static_cast<std::size_t>(rank)] < heldTarget_) {
            const UnitIt it = ledger_.nextRunnable();
            // Nothing to hand out: nothing runnable, or a unit searched up to a limit, which
            // this rank searches once it comes first (nothing after it counts).
            if (it == ledger_.units().end() || it->work.toLimit) {
                findWorkForIdle();
                return;
            }
            // Units go out from their start: one searched part way leaves what it searched
            // here. A fresh one is divided before it goes out, once: what it gives away is
            // divided in turn.
            UnitIt out = it;
            if (it->work.stage == WorkUnit::Stage::Started)
                out = ledger_.splitAtCurrent(it);
            else if (it->work.reported == 0)
                out = divide(it);
            if (out == ledger_.units().end()) continue;
            assign(out, rank);
        }
    }
}

void Coordinator::progress() {
    const auto now = Clock::now();
    if (now - lastProgress_ < std::chrono::milliseconds(200)) return;
    lastProgress_ = now;
    const std::vector<ShareMark> marks = ledger_.shareMarks();
    listener_.progress(ledger_.movesSoFar(), ledger_.solutionCount(),
                       marks.empty() ? -1 : ShareDone(options_.board, options_.pieces, marks));
}

// A limit falls inside the first unit: this rank searches on from the merged position, as
// the single-threaded run would, and stops exactly where it does.
LongRunResult Coordinator::finishLocally() {
    stopWorkers();
    // The first unit, searched up to the limit, goes on to the end of the search: nothing
    // after it counts.
    RunPosition from = ledger_.position();
    from.units.resize(1);
    LongRun longRun(options_);
    return longRun.run(listener_, &from);
}

LongRunResult Coordinator::run(const RunPosition* from) {
    ledger_.start(from ? *from : RunPosition::Beginning(order_));
    for (const LedgerUnit& unit : ledger_.units())
        buffered_ += static_cast<std::int64_t>(unit.work.found.size());
    try {
        for (;;) {
            bool busy = false;
            while (std::optional<Received> message = Poll(comm_)) {
                take(*message);
                busy = true;
            }
            AdvancePosted();
            switch (merge()) {
            case Merge::Exhausted: {
                stopWorkers();
                LongRunResult result;
                result.moveCount = ledger_.mergedMoves();
                result.solutionCount = ledger_.solutionCount();
                result.grid = options_.board;
                return result;
            }
            case Merge::AtLimit: {
                // Its search stopped exactly where the limit ends the run.
                stopWorkers();
                const LedgerUnit& head = ledger_.head();
                LongRunResult result;
                result.stopped = true;
                result.moveCount = ledger_.mergedMoves() + head.work.moves;
                result.solutionCount = ledger_.solutionCount();
                result.grid = *head.haltGrid;
                return result;
            }
            case Merge::Local:
                return finishLocally();
            case Merge::Refused:
                return stopHere({}, false);
            case Merge::Waiting:
                break;
            }
            if (listener_.interrupted()) return stopHere({}, true);
            if (listener_.wantsCheckpoint()) listener_.checkpoint(position());
            handOut();
            tighten();
            progress();
            if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const MpiError& error) {
        // An MPI call that failed, a worker that failed: what was merged stays good.
        return stopHere(error.what(), false);
    }
}

} // namespace rank0

LongRunResult RunCoordinator(const RunRequest& request, LongRunListener& listener,
                             const RunPosition* from, MPI_Comm comm) {
    const Order order = from && !from->units.empty() ? from->order() : request.order;
    rank0::Coordinator coordinator(request, order, listener, comm);
    return coordinator.run(from);
}

} // namespace tessal::cli::mpi
