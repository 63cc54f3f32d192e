#pragma once

// A run of the search that may take days: spread over several threads, paused for a
// checkpoint and continued later, with everything it reports identical to one
// uninterrupted single-threaded run.
//
// The search is divided on demand. A unit of work is a start position and a floor: its
// search begins at the position and ends where it would lift the piece at the floor depth.
// The run begins as one unit, the whole search. A thread with nothing to do asks the
// running searches for a refresh at their next placement; there a search gives away what is left
// to try at one depth a few above where it stands (and what is left above that depth, as a
// further unit): they become new units right after it in the single-threaded order, and the
// giving search now ends where it would go back to that depth. On several threads the first
// running search also does so at its refreshes whenever no unit is waiting, so that a thread
// that ends its unit finds the next one ready. Units count their moves and coverings from
// their start; they are merged strictly in order, so a unit's move counts are shifted by the
// moves of all units before it. What is searched beyond the first unit counts only once that
// unit is merged, so the searches keep within a short reach of it: one that gets further
// stops, its unit to be continued later, and its thread takes work nearer the front, divided
// from the first unit when nothing else is left there.
//
// Limits: the first unit not merged yet knows where its counts start, so its search stops
// exactly where the single-threaded run stops. The others search with a bound that a limit
// cannot lie beyond; one that went further than the limit before its start was known is
// searched again from its start when it comes first, with the limit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/fewest/fewestsearch.h"
#include "solver/run/order.h"
#include "solver/run/runrequest.h"
#include "solver/scan/engine.h"

namespace tessal {

// Coverings found inside a unit, in order: each one's move count in the unit and its board
// rows (CRLF). The rows of all of them share one buffer: a board rich in coverings finds one
// every microsecond or so, too often for an allocation each.
class FoundCoverings {
public:
    std::size_t size() const { return moves_.size(); }
    bool empty() const { return moves_.empty(); }
    // How many it has room for without taking more memory; clear() keeps the room.
    std::size_t capacity() const { return moves_.capacity(); }
    std::int64_t moves(std::size_t i) const { return moves_[i]; }
    std::string_view rows(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }

    void add(std::int64_t moves, std::string_view rows);
    // The covering on the grid.
    void add(std::int64_t moves, const Veld& grid);
    // `count` coverings only counted, without rows, all at `moves` (as far as the search had
    // come when they were counted: no earlier than any of them).
    void addCounted(std::size_t count, std::int64_t moves);
    // Takes over all of `other`'s coverings after these, leaving `other` empty.
    void takeFrom(FoundCoverings& other);
    void clear();

private:
    std::vector<std::int64_t> moves_;
    std::vector<std::size_t> ends_; // where each one's rows end in text_
    std::string text_;
};

// Where a unit's search begins or stands, in the order the run searches.
using UnitState = std::variant<SearchState, FewestState>;

// A piece of the search that any thread, process or machine can do on its own, and how far
// it has come. Nothing in it refers to who searches it.
struct WorkUnit {
    enum class Stage {
        Fresh,    // not searched yet (or to be searched again from its start)
        Started,  // searched up to `current`
        Searched, // searched to its end
    };

    // The scan order: a stack and, at the anchor after it, the orientation tried last. The
    // fewest-choices order: a stack of frames, the last one's square empty.
    UnitState start;
    // The scan order: the search ends instead of lifting the piece at this depth. The
    // fewest-choices order: it ends instead of going back above this many frames.
    int floor = 0;
    Stage stage = Stage::Fresh;
    UnitState current;         // Started: where its search stands, at the end of a step
    std::int64_t moves = 0;    // Started, Searched: moves made, counted from its start
    std::int64_t reported = 0; // its first coverings already reported (only the first unit)
    // Searched again from its start because a limit falls inside it: its search ends at the
    // limit, and it is never divided.
    bool toLimit = false;
    FoundCoverings found; // found after those and not reported yet

    std::int64_t coverings() const { return reported + static_cast<std::int64_t>(found.size()); }
};

// Where a long run stands; a checkpoint stores exactly this.
struct RunPosition {
    std::int64_t mergedMoves = 0;   // the single-threaded move count where the first unit begins
    std::int64_t solutionCount = 0; // coverings reported so far
    std::vector<WorkUnit> units;    // what is left, in the single-threaded order; none: done

    // The run from the start: one unit, the whole search.
    static RunPosition Beginning(Order order = Order::Scan);
    // The order its units' states belong to (the scan order when it has none).
    Order order() const;
    // The single-threaded move count at the first unit's position: where it stands when
    // started, else at its start.
    std::int64_t headMoveCount() const;
};

// What the run reports, always on the thread that called LongRun::run, in single-threaded
// order.
class LongRunListener {
public:
    virtual ~LongRunListener() = default;
    // A covering, numbered and counted as the single-threaded run would. `rows` are the
    // board rows with CRLF line ends. Returns false when it could not be kept (a log or a
    // picture that cannot be written): the one way to say so. The run then reports nothing
    // more and stops before it, interrupted, its position the one to continue from, where it
    // is reported again. An exception is not a refusal: it ends the run at once, with no
    // position to continue from, and reaches the caller of LongRun::run.
    virtual bool solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) = 0;
    // A few times a second: moves made so far (approximate while threads run ahead),
    // solutions reported.
    // `share`: how much of the whole search lies behind (0 to 1, never going back), or -1
    // where it is not known.
    virtual void progress(std::int64_t moves, std::int64_t solutions, double share) {
        (void)moves, (void)solutions, (void)share;
    }
    // A few times a second: whether to pause for a checkpoint.
    virtual bool wantsCheckpoint() { return false; }
    // The run is paused; `position` can be written as a checkpoint.
    virtual void checkpoint(const RunPosition& position) { (void)position; }
    // A few times a second: true once the user asked the run to stop (a signal).
    virtual bool interrupted() { return false; }
};

struct LongRunResult {
    bool stopped = false;
    bool interrupted = false; // stopped by the listener's interrupt, not by a limit
    std::string failure;      // what went wrong in a search thread (the run cannot be continued)
    std::int64_t moveCount = 0;
    std::int64_t solutionCount = 0;
    Veld grid;            // the board as the single-threaded run would have left it
    RunPosition position; // where to continue, when interrupted
};

// What the share of a run done is computed from: for each unit of work left, in order,
// its start and where its search stands (none: not begun), or that it is searched.
struct ShareMark {
    SearchState start;
    std::optional<SearchState> at;
    bool searched = false;
};
// The share of the whole search behind a run whose units stand so.
double ShareDone(const Veld& board, const PieceCatalogue& pieces,
                 const std::vector<ShareMark>& marks);
// The same for a saved position: what a run resumed from it starts from; -1 for the
// fewest-choices order, whose share is not known.
double ShareDone(const Veld& board, const PieceCatalogue& pieces, const RunPosition& position);

class LongRun {
public:
    // `request.pieces` has piece 23 analysed for `request.board`.
    explicit LongRun(RunRequest request);

    // Runs from the start, or from `from` when given, until the search is exhausted, a limit
    // is reached, the listener reports an interrupt or a search thread fails.
    LongRunResult run(LongRunListener& listener, const RunPosition* from = nullptr);

private:
    RunRequest request_;
};

// Lays the pieces of a position's stack onto `veld`, which holds the empty board. Returns
// false when the position does not fit the board.
bool LayPosition(const SearchState& state, const PieceCatalogue& pieces, Veld& veld);
// The same for either order's state.
bool LayPosition(const UnitState& state, const PieceCatalogue& pieces, Veld& veld);

} // namespace tessal
