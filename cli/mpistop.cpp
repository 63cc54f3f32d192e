// Rank 0 at a stop: what the workers hold goes back into the ledger, and the position a
// checkpoint saves.

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/mpicoordinatorstate.h"
#include "cli/mpiwire.h"
#include "cli/unitwire.h"

namespace tessal::cli::mpi::rank0 {
namespace {

// The summary of a stopped run counts the moves up to where it resumes, as on threads; the
// workers may have searched much further in units after the first, which the checkpoint keeps.
// Said plainly, so that no one takes the summary for all that was searched.
void SayWhatLiesAhead(const RunPosition& position) {
    std::int64_t moves = 0, units = 0;
    for (std::size_t i = 1; i < position.units.size(); ++i)
        if (position.units[i].stage != WorkUnit::Stage::Fresh) {
            moves += position.units[i].moves;
            ++units;
        }
    if (units == 0) return;
    std::fprintf(stderr,
                 "tessal-mpi: the moves shown count up to where the run resumes; %" PRId64
                 " more, searched in %" PRId64 " units further on, are kept in the checkpoint\n",
                 moves, units);
}

} // namespace

// At a stop, every worker that holds units says where the one it searches stands, so that
// the checkpoint keeps the work done inside units not finished. mpirun kills the ranks about
// a second after passing Ctrl-C on: a worker that does not answer in time loses its unit's
// progress, nothing else. Workers of several threads search with LongRun, which cannot say
// where a unit stands from outside and looks at messages only a few times a second: they are
// not asked, and their units go back to where they were handed out.
void Coordinator::askWhere() {
    constexpr auto Patience = std::chrono::milliseconds(250);
    asked_ = 0;
    if (options_.jobs != 1) return;
    try {
        for (int rank = 1; rank < ranks_; ++rank)
            if (held_[static_cast<std::size_t>(rank)] > 0) {
                Post(comm_, rank, TagWhere, std::string());
                ++asked_;
            }
        const auto deadline = Clock::now() + Patience;
        while (asked_ > 0 && Clock::now() < deadline) {
            bool busy = false;
            while (std::optional<Received> message = Poll(comm_)) {
                take(*message);
                busy = true;
            }
            AdvancePosted();
            if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const MpiError&) {
        // A worker gone: its units go back to where they were handed out.
    }
}

// Drops every unit the workers hold: each goes back to what saved() makes of it.
void Coordinator::stopWorkers() {
    try {
        for (int rank = 1; rank < ranks_; ++rank)
            if (held_[static_cast<std::size_t>(rank)] > 0)
                Post(comm_, rank, TagStop, std::string());
    } catch (const MpiError&) {
        // A rank that cannot be told has died; the job ends with it, and nothing it held
        // counts.
    }
    std::fill(held_.begin(), held_.end(), 0);
    recalling_ = 0;
    for (LedgerUnit& unit : ledger_.units()) {
        const auto handout = handouts_.find(&unit);
        if (handout == handouts_.end()) continue;
        unit.work = saved(unit, handout->second);
        unit.searcher = 0;
    }
    handouts_.clear();
    byId_.clear();
    buffered_ = 0;
    for (const LedgerUnit& unit : ledger_.units())
        buffered_ += static_cast<std::int64_t>(unit.work.found.size());
}

// What a checkpoint keeps of a unit a worker searches. When its worker said where it paused,
// it is saved as started there, with the coverings it found and not yet reported, as LongRun
// saves one. Otherwise its progress cannot be saved: it goes back to where it was handed out,
// and when coverings of it were reported since, it is searched again from its start past
// them.
WorkUnit Coordinator::saved(const LedgerUnit& unit, const Handout& handout) const {
    WorkUnit work = handout.asHandedOut;
    if (handout.at) {
        work.stage = WorkUnit::Stage::Started;
        work.current = handout.at->current;
        work.moves = handout.at->moves;
        work.reported = unit.work.reported;
        work.found = unit.work.found;
    } else if (unit.work.reported > handout.asHandedOut.reported) {
        work.stage = WorkUnit::Stage::Fresh;
        work.moves = 0;
        work.reported = unit.work.reported;
        work.found.clear();
    }
    return work;
}

// A checkpoint holds a unit's coverings, not their number: a unit that holds coverings only
// counted (which have no rows) is saved to be searched again from its start, past those
// reported already. Every unit a worker searches went out from its start.
WorkUnit Coordinator::savable(WorkUnit work) const {
    bool counted = false;
    for (std::size_t n = 0; n < work.found.size() && !counted; ++n)
        counted = work.found.rows(n).empty();
    if (!counted) return work;
    work.stage = WorkUnit::Stage::Fresh;
    work.moves = 0;
    work.found.clear();
    return work;
}

RunPosition Coordinator::position() const {
    RunPosition position = ledger_.position();
    auto saving = position.units.begin();
    for (const LedgerUnit& unit : ledger_.units()) {
        if (saving == position.units.end()) break;
        if (const auto handout = handouts_.find(&unit); handout != handouts_.end())
            *saving = saved(unit, handout->second);
        *saving = savable(std::move(*saving));
        ++saving;
    }
    return position;
}

// Stopped by a signal, a refused covering or a failure: the run stands at the first unit's
// position, as a run on threads does.
LongRunResult Coordinator::stopHere(std::string failure, bool save) {
    if (save) {
        // Saved at once as it stands, units under way from where they were handed out: mpirun
        // may kill this rank before the workers have said where they are, or before it is
        // scheduled again on a loaded machine. The caller saves the fuller position after.
        listener_.checkpoint(position());
        askWhere();
    }
    stopWorkers();
    for (LedgerUnit& unit : ledger_.units())
        unit.work = savable(std::move(unit.work));
    LongRunResult result;
    result.stopped = true;
    result.interrupted = true;
    result.failure = std::move(failure);
    result.position = ledger_.position();
    result.solutionCount = ledger_.solutionCount();
    result.moveCount =
        ledger_.stoppedAt(options_.board, options_.pieces, options_.distinct, result.grid);
    if (save) SayWhatLiesAhead(result.position);
    return result;
}

} // namespace tessal::cli::mpi::rank0
