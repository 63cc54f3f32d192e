#pragma once

// The units of a long run, in the single-threaded order, and every decision about them that
// does not depend on who searches them: where the limits fall in each, which unit to search
// next, when and how deep a search gives part of its unit away, what of the first unit may
// be reported, when it is merged or searched again up to a limit, the position a checkpoint
// saves and the share of the search behind the run. The thread pool (LongRun) and the MPI
// coordinator drive one each; it holds no lock and knows nothing of threads or ranks, so
// that it can be driven step by step from a test as well.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/run/longrun.h"

namespace tessal {

constexpr std::int64_t NoBound = INT64_MAX;

// Why a unit's search stopped short of its end, when that may be where the run ends.
enum class Halt {
    None,
    AtMoveBound,     // on the placement that made its move count reach its bound
    AtCoveringBound, // on reporting the covering that made its count reach its bound
};

// A unit's counts at which the run's limits fall, at most: its moves and coverings so far
// count from its start, and the units before it have made at least what they show. Exact
// for the first unit, which knows where its counts start.
struct Bounds {
    std::int64_t moves = NoBound;
    std::int64_t coverings = NoBound;
};

// How a search of a unit ended (UnitSearch), for the ledger to record.
struct SearchEnd {
    bool exhausted = false;           // searched to its end (or to its floor)
    Halt halt = Halt::None;           // stopped on a bound
    std::int64_t moves = 0;           // its moves, counted from the unit's start
    std::int64_t coverings = 0;       // its coverings, counted from the unit's start
    UnitState state;                  // where it stands, when not exhausted
    std::shared_ptr<const Veld> grid; // with a halt: the grid as the search left it
};

// A unit of work and how its search is going. Only `work` is ever saved: the rest belongs to
// the process that drives the ledger.
struct LedgerUnit {
    WorkUnit work;
    // Who searches it now, as its driver numbers them (a thread, a rank, its own search);
    // 0: nobody.
    int searcher = 0;
    Halt halt = Halt::None;               // Started: how its last search stopped
    bool pastLimit = false;               // a covering it found lies beyond a limit of the run
    std::int64_t liveMoves = 0;           // while searched: its move count when last heard of
    std::optional<UnitState> liveState;   // while searched: where its search stood then
    int givenAt = -1;                     // given away whole at this depth in this run
    std::shared_ptr<const Veld> haltGrid; // with a halt: the grid as its search left it
    // Its coverings are out to be reported (takeCoverings) and not counted yet: a search
    // that took it up now would count from short of them, and so would never find itself
    // past what was reported, the condition for dividing itself or stopping at a bound.
    bool reporting = false;

    bool running() const { return searcher != 0; }
    std::int64_t movesSoFar() const { return running() ? liveMoves : work.moves; }
    // A limit falls inside what it has searched: searched again from its start up to the
    // limit, as one search that would go on to the end of the tree; everything after the
    // unit lies beyond the limit. The coverings already reported stay reported.
    void restart();
};

struct LedgerSettings : RunLimits {
    Order order = Order::Scan;
    int splitDepth = 0; // fixed by the user; 0: learnt from the pieces given away
    // How far the searches may run ahead of the first unit, in moves searched after it. What
    // lies beyond the first unit counts only once that unit is merged: a run stopped by the
    // user or a limit reports the moves merged in order, and a unit searched far ahead of a
    // limit was searched in vain.
    std::int64_t reach = NoBound;
    // The moves a piece given away should hold: the split depth follows the sizes of the
    // pieces searched. 0: a quarter of the reach.
    std::int64_t pieceMoves = 0;
    // Coverings found and not reported yet that a unit after the first may hold before its
    // search waits for its turn.
    std::size_t backlog = SIZE_MAX;
};

class RunLedger {
public:
    using Units = std::list<LedgerUnit>;
    using UnitIt = Units::iterator;

    // `board` holds the empty board: its size sets the first split depth.
    RunLedger(const Veld& board, LedgerSettings settings);

    // Takes the units of a saved position (or the beginning of a run).
    void start(const RunPosition& from);

    const LedgerSettings& settings() const { return settings_; }
    Units& units() { return units_; }
    const Units& units() const { return units_; }
    bool empty() const { return units_.empty(); }
    LedgerUnit& head() { return units_.front(); }
    const LedgerUnit& head() const { return units_.front(); }
    std::int64_t mergedMoves() const { return mergedMoves_; }
    // The coverings of the units merged, without those the first unit has reported.
    std::int64_t mergedCoverings() const {
        return solutionCount_ - (units_.empty() ? 0 : units_.front().work.reported);
    }
    std::int64_t solutionCount() const { return solutionCount_; }
    // Moves made so far, in order or ahead of it.
    std::int64_t movesSoFar() const;

    // ---- Limits
    Bounds boundsOf(const LedgerUnit& unit) const;
    Bounds boundsAfter(std::int64_t movesBefore, std::int64_t coveringsBefore) const;
    // Whether the covering numbered `number` + 1 of the run, found at `moveCount` moves of
    // the single-threaded run, lies beyond a limit: the single-threaded run never reports it.
    bool beyondLimit(std::int64_t moveCount, std::int64_t number) const;
    // A limit already reached leaves nothing further to search.
    bool coveringsLimitReached() const {
        return settings_.maxSolutions > 0 && solutionCount_ >= settings_.maxSolutions;
    }

    // ---- Choosing work
    // Whether a searcher could take the unit now.
    bool runnable(const LedgerUnit& unit, const Bounds& bounds) const;
    // The first unit in order that a searcher could take now, within reach of the first.
    UnitIt nextRunnable();
    // The moves searched in the units between the first one and `unit` (all after the first
    // one: nullptr): done, but not merged while the first unit is not.
    std::int64_t aheadOf(const LedgerUnit* unit) const;
    bool withinReach(const LedgerUnit& unit, std::int64_t ahead) const {
        return &unit == &units_.front() || ahead + unit.movesSoFar() < settings_.reach;
    }
    const LedgerUnit* firstRunning() const;
    // A searcher takes the unit: its bounds to search with, none when it may not go on.
    std::optional<Bounds> take(UnitIt unit, int searcher);
    // Its search ended as `end` says; nothing: its searcher gave it up as it stood.
    void searched(UnitIt unit, const std::optional<SearchEnd>& end);
    // A unit searched part way becomes two: what it has searched, as a unit searched to its
    // end (its moves and the coverings it found), and what is left, a unit that begins where
    // its search stands, returned. A unit handed out from its start can be searched again
    // from there, which one handed out part way cannot: its floor may have moved since.
    UnitIt splitAtCurrent(UnitIt unit);

    // ---- Giving work away
    // Whether a search of `unit` should divide itself now: it may go on past this move
    // (`belowMoveBound`), is not searched up to a limit, has found again the coverings
    // already reported, and no unit is waiting for a searcher.
    bool mayDivide(const LedgerUnit& unit, std::int64_t coveringsFound, bool belowMoveBound);
    // The same without a look at the other units.
    bool mayGiveAway(const LedgerUnit& unit, std::int64_t coveringsFound,
                     bool belowMoveBound) const;
    // The depth at which a search of `unit` gives the rest of its work away.
    int divisionDepth(const LedgerUnit& unit) const;
    // What a search of `unit` gave away: the rest at one depth, after it, with its floor,
    // and what was left above that depth, after the unit and before the rest. The unit now
    // ends at `floor`.
    void given(UnitIt unit, int floor, UnitState rest, int restFloor,
               std::optional<UnitState> above, int aboveFloor);
    // A unit given away whole and searched to its end, or stopped at the reach, made this many
    // moves: the split depth follows the size of such pieces.
    void learn(LedgerUnit& unit, std::int64_t moves);
    int splitDepth() const { return splitDepth_; }

    // ---- Merging
    // How far the first unit's coverings went to the listener.
    struct Report {
        std::size_t count = 0;  // reported
        bool pastLimit = false; // stopped before one that lies beyond a limit
        bool refused = false;   // stopped at one the listener could not keep
    };
    // Takes the first unit's coverings out into `fresh` (empty) to be reported. Until
    // reported() counts them, no searcher may take the unit up.
    void takeCoverings(FoundCoverings& fresh);
    // Hands `fresh`, coverings taken from the first unit, to `listener` in order, numbered
    // and counted as the single-threaded run does, until one lies beyond a limit or is
    // refused. Reads only what no searcher changes (the merged counts and the limits), so it
    // may run without the driver's lock; `report` says how far it came, also when the
    // listener throws.
    void report(const FoundCoverings& fresh, LongRunListener& listener, Report& report) const;
    // Takes in how far report() came: the coverings reported count, and those left over go
    // back in front of the first unit's (refused) or are dropped as past a limit. The unit
    // can be taken up again.
    void reported(const Report& report, const FoundCoverings& fresh);
    enum class Head {
        Exhausted, // nothing left: the run is over
        Waiting,   // searched (or to be searched) further before it can be merged
        AtLimit,   // stopped exactly where a limit ends the run
        Restarted, // a limit lies in what it searched: to be searched again up to it
        Merged,    // merged: the next unit comes first now
    };
    // Once the first unit's coverings are reported as far as they can be: merges it when it is
    // searched, or says why not. A merged unit's buffer of coverings goes to `spare`.
    Head settleHead(FoundCoverings* spare = nullptr);

    // ---- Where the run stands
    // What a checkpoint saves. Paused, and merged as far as it goes, the first unit never stands
    // past a limit.
    RunPosition position() const;
    // Where each unit begins and how far its search has come, as last seen: for the share
    // done of the scan order (nothing for the fewest order, whose share is not known).
    std::vector<ShareMark> shareMarks() const;
    // The move count and board of a run stopped here by the user or a failure: the first
    // unit's position, or at a unit's start the first placement from there (as a
    // single-threaded run stopped by a signal shows the board after a placement).
    std::int64_t stoppedAt(const Veld& board, const PieceCatalogue& pieces, bool distinct,
                           Veld& grid) const;

private:
    LedgerSettings settings_;
    const bool splitDepthFixed_;
    Units units_;
    std::int64_t mergedMoves_ = 0;
    std::int64_t solutionCount_ = 0;
    // The depth at which a search divides itself. Work handed to a searcher should take it
    // some tens of milliseconds: much less and the searchers spend their time waiting for
    // work, much more and it lies so far ahead of the output that a stop or a limit comes
    // before it counts. Set from the sizes of the pieces given away so far, beginning deep
    // in the tree.
    int splitDepth_ = 0;
    // The pieces searched to their end since the depth last changed: how many, their moves.
    int learnedPieces_ = 0;
    std::int64_t learnedMoves_ = 0;
    int learnedShallowest_ = PieceCount; // the shallowest depth they were given away at
};

// The floor of a piece given away: where it begins.
int FloorOf(const UnitState& state);

} // namespace tessal
