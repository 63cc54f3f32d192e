// The search engine.
//
// What the search does is fixed placement by placement: anchor on the first empty cell,
// free pieces in ascending number and their orientations in ascending number, the first
// that fits is placed and counted, the hole check may undo it at once, backtrack when
// nothing fits. Done cell by cell on the grid, that is the plain search, which the tests
// keep as their reference. FastSearch makes the same placements in the same order, with the
// same counts, callbacks and stops, from another representation, in portable C++ (on
// x86-64 also compiled for the wider instruction set, searchvariant.h):
//
// - Orientations are numbered in the order the plain search tries them (piece ascending,
//   then orientation ascending), so what it would try at an anchor, in its order, is the
//   ascending members of a 256-bit set (searchtables.h).
// - The cells around an anchor that a piece or the hole check can reach are read as a
//   Neighbourhood of 64-bit parts (neighbourhood.h), a set bit for every cell that is not 0.
//   Per row of it a table gives the orientations whose cells in that row are empty; ANDing the
//   lookups with the orientations of the free pieces gives exactly those that pass the plain
//   search's fit test there, and taking the lowest member each time walks them in its order.
// - A Frame per depth keeps its anchor, neighbourhood and what is left to try there. The
//   grid at a depth is the board plus the pieces of the frames below, and the search
//   returns to a frame only after lifting everything laid since: the frame's neighbourhood
//   stays true.
// - For each placement the engine looks ahead as if the piece stayed: the next anchor is
//   the first empty cell after it; its neighbourhood is cut from the current one with the
//   piece's cells added (cells more than 175 on, which no piece on the stack reaches, come
//   from the board as the run found it); what fits there follows from the tables. So one branch
//   decides whether the search goes deeper, and pieces are never laid into any grid while
//   it runs. A placement that the hole check rejects is one step; one that stays with
//   nothing fitting after it is two (the placement, then its lifting); both are counted
//   and written to the stack slot they took, as the plain search leaves them there, and
//   differ only in the position a stop request finds. An anchor more than 60 cells on is
//   rare; for it the board with the stack laid is built (Occupancy) and scanned.
// - Veld's cells and state() are brought up to date from the frames (publish) whenever the
//   host is called and when the run ends, the only moments anyone can look at them.
// - A refresh and the move limit share one countdown to the next move at which either is
//   due; the requests of other threads are read after every step, as the stop flag is in
//   the plain search: a stop ends the run there, a refresh asked for cuts the countdown
//   to the next placement.

#include "solver/scan/engine.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "solver/scan/holecheck.h"
#include "solver/scan/occupancy.h"
#include "solver/scan/scanstep.h"
#include "solver/scan/searchtables.h"
#include "solver/scan/searchvariant.h"

namespace tessal {

Solver::Solver(Veld& veld, const PieceCatalogue& pieces, SearchVariant variant)
    : veld_(veld), tables_(std::make_unique<SearchTables>()), variant_(variant), pieces_(pieces) {}

Solver::~Solver() = default;

void Solver::setPieces(const PieceCatalogue& pieces) {
    pieces_ = pieces;
    tablesBuilt_ = false;
}

double Solver::elapsedSeconds() const {
    // A monotonic clock: a clock change or a daylight-saving switch during a long run must
    // not make the timing lines jump or go negative.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - StartTime_).count();
}

void Solver::BeginSearch(SearchHost& host) {
    // Rows from VeldHeight on are outside the board; clamped so a malformed height can
    // never take an anchor beyond the grid.
    ScanLimit_ = (veld_.VeldHeight < MaxVeldHeight ? veld_.VeldHeight : MaxVeldHeight) * RowStride;
    if (ScanLimit_ < 0) ScanLimit_ = 0;
    state_ = SearchState{};
    // Cleared before the host hears of the run, so that a stop it asks for there holds. A
    // refresh asked for stays asked: it may come from a thread that has just seen this
    // solver take on new work.
    attention_.fetch_and(static_cast<std::uint8_t>(~StopAsked), std::memory_order_relaxed);
    host.runBegins(*this);
    MoveCount_ = 0;
    SolutionCount_ = 0;
    StartTime_ = std::chrono::steady_clock::now();
}

namespace {

// The move count at which the next refresh or the move limit is due. An interval of 0
// would never come round (and cannot be divided by), so it means no refresh; a negative
// one has the multiples of its magnitude, as the remainder test below finds them.
std::int64_t NextMoveEvent(std::int64_t moves, std::int64_t refreshInterval,
                           std::int64_t moveLimit) {
    std::int64_t next = moveLimit > moves ? moveLimit : NoMoveLimit;
    if (refreshInterval != 0) {
        const std::uint64_t interval = refreshInterval < 0
                                           ? 0 - static_cast<std::uint64_t>(refreshInterval)
                                           : static_cast<std::uint64_t>(refreshInterval);
        // At most moves + interval, which fits in 64 unsigned bits.
        const std::uint64_t refresh = (static_cast<std::uint64_t>(moves) / interval + 1) * interval;
        if (refresh < static_cast<std::uint64_t>(next)) next = static_cast<std::int64_t>(refresh);
    }
    return next;
}

bool RefreshDue(std::int64_t moves, std::int64_t refreshInterval) {
    return refreshInterval != 0 && moves % refreshInterval == 0;
}

} // namespace

class Solver::FastSearch {
public:
    FastSearch(Solver& solver, SearchHost& host)
        : solver_(solver), host_(host), tables_(*solver.tables_), holes_(TheHoleTable()),
          scanLimit_(solver.ScanLimit_) {
        // A run continued from a position finds the position's pieces on the grid; the
        // search keeps those in its frames, so its picture of the board is without them.
        const SearchState& s = solver.state_;
        board_.load(solver.veld_);
        for (int i = 1; i <= s.Depth; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const Orientation& o =
                solver.pieces_.PieceOffsets[static_cast<std::size_t>(s.PlacedPiece[at])]
                                           [static_cast<std::size_t>(s.PlacedOrient[at])];
            for (const std::int32_t offset : o) {
                const int index = s.PlacedCell[at] + offset;
                if (index >= 0 && index < VeldCells) board_.clear(index);
            }
        }
        occupancy_ = board_;
        floor_ = solver.floorDepth_;
        for (std::size_t i = 1; i <= PieceCount; ++i)
            frames_[i - 1].entry =
                PackedEntry(s.PlacedCell[i], s.PlacedPiece[i], s.PlacedOrient[i]);
        drawnDepth_ = s.Depth;
        for (int i = 1; i <= drawnDepth_; ++i)
            drawn_[static_cast<std::size_t>(i)] = entry(i);
        moves_ = solver.MoveCount_;
        nextEvent_ = NextMoveEvent(moves_, solver.refreshInterval_, solver.moveLimit_);
    }

    void run();
    std::optional<GivenWork> giveAway(int depth);

private:
    // Where a run ends: the stack depth and the cursor as the plain search leaves them.
    struct Position {
        int depth;
        int curCell;
        int curPiece;
        int curOrient;
        bool exhausted = false; // nothing left to search, rather than stopped
    };
    // The loop, in the variants of searchvariant.h, all from one source.
    Position search() {
#if TESSAL_WIDE_SEARCH_VARIANT
        if (TakesWideSearchVariant(solver_.variant_)) return searchWide();
#endif
        return searchBaseline();
    }
#if TESSAL_WIDE_SEARCH_VARIANT
    __attribute__((target("arch=x86-64-v3"))) Position searchWide();
#endif
    Position searchBaseline();
    Position searchLoop();

    // One depth of the search: the anchor it fills and what is left to try there.
    struct Frame {
        Neighbourhood around;    // covered cells around the anchor before a piece is placed at it
        std::uint64_t ahead = 0; // the same, CellsAhead
        std::uint32_t holeCells = 0; // the same, HoleCellsCovered
        std::int32_t anchor = 0;
        // How far on from the anchor the next one lies beyond the look-ahead: 61, where the
        // cells ahead end, or the scan limit if that is nearer.
        std::int32_t room = 0;
        OrientationSet untried;  // fitting orientations of free pieces not placed here yet
        OrientationSet free;     // orientations of the pieces not on the stack below this frame
        std::int32_t placed = 0; // the orientation lying at the anchor while deeper frames live
        // The stack entry one deeper: the last placement made at this anchor, as the plain
        // search leaves it in its stack, even when that placement was undone at once.
        PackedEntry entry;
    };

    int depthOf(const Frame* f) const {
        return static_cast<int>(f - frames_.data());
    }
    PackedEntry entry(int depth) const {
        return frames_[static_cast<std::size_t>(depth - 1)].entry;
    }

    // The ways a run ends, and where each leaves the cursor as the plain search would.
    // Nothing left: no orientation is left at frame f's anchor, and f is the floor.
    Position exhaustedAt(const Frame* f) const {
        return {depthOf(f), f->anchor, PieceCount + 1, 0, true};
    }
    // Stopped after `piece` in `orient` was tried at f's anchor and does not lie there
    // (lifted again, or turned down by the hole check): next comes the orientation after it.
    Position stoppedAfterTry(const Frame* f, int piece, int orient) const {
        return {depthOf(f), f->anchor, piece, orient};
    }
    // Stopped with a piece just laid at `anchor` that stays: next comes the lowest free piece
    // at the first empty cell after it.
    Position stoppedAfterPlacing(const Frame* next, int anchor) const {
        return {depthOf(next), anchor, lowestFreePiece(depthOf(next)), 0};
    }

    // Takes the frame's neighbourhood from the occupancy and what fits in it.
    void enter(Frame& f) {
        f.room = RoomAhead(f.anchor, scanLimit_);
        f.around = occupancy_.neighbourhood(f.anchor);
        f.untried = TriedAt(tables_, f.around, f.free);
        describe(f);
    }
    static std::int32_t RoomAhead(std::int32_t anchor, int scanLimit) {
        return std::min(2 * RowStride + 1, scanLimit - anchor);
    }
    // The frame's summaries of its neighbourhood.
    static void describe(Frame& f) {
        f.ahead = CellsAhead(f.around);
        f.holeCells = HoleCellsCovered(f.around);
    }

    // Lays the pieces of the frames below `f` and orientation `g` at f's anchor into
    // occupancy_.
    void occupyUpTo(const Frame* f, int g) {
        occupancy_ = board_;
        for (const Frame* below = frames_.data(); below != f; ++below)
            occupancy_.toggle(tables_.orientation(below->placed).cells, below->anchor);
        occupancy_.toggle(tables_.orientation(g).cells, f->anchor);
    }

    int lowestFreePiece(int depth) const;
    SearchState restAt(int k) const;
    void publish(int depth, int curCell, int curPiece, int curOrient);
    void moveEvent(int depth, int anchor);
    void reportSolution(int depth, int scanEnd);

    Solver& solver_;
    SearchHost& host_;
    const SearchTables& tables_;
    const HoleTable& holes_;
    const int scanLimit_;
    // The board as the run found it. Stack pieces are not laid in it during the search: a
    // frame's neighbourhood is cut from the one below it, with the piece placed there added,
    // and only cells more than 175 on from an anchor are read from the grid, where no piece on
    // the stack reaches.
    Occupancy board_;
    // The board with the stack laid, built afresh for the rare anchor beyond the look-ahead.
    Occupancy occupancy_;
    std::array<Frame, PieceCount + 1> frames_{};
    // What Veld's cells show beyond the board: stack entries 1..drawnDepth_ as they were
    // when last published.
    std::array<PackedEntry, PieceCount + 1> drawn_{};
    int drawnDepth_ = 0;
    // The stack depth with the placement that called the refresh, while the host is called.
    int refreshDepth_ = 0;
    std::int64_t moves_ = 0;
    std::int64_t nextEvent_ = 0;
    // The depth whose piece the run never lifts.
    int floor_ = 0;
};

int Solver::FastSearch::lowestFreePiece(int depth) const {
    std::uint64_t used = 0;
    for (int i = 1; i <= depth; ++i)
        used |= std::uint64_t{1} << entry(i).piece();
    int piece = 1;
    while (piece <= PieceCount && (used >> piece & 1))
        ++piece;
    return piece;
}

void Solver::FastSearch::publish(int depth, int curCell, int curPiece, int curOrient) {
    SearchState& s = solver_.state_;
    s.CurCell = curCell;
    s.CurPiece = curPiece;
    s.CurOrient = curOrient;
    s.Depth = depth;
    s.PieceUsed.fill(false);
    for (int i = 1; i <= PieceCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        s.PlacedCell[at] = entry(i).anchor();
        s.PlacedPiece[at] = entry(i).piece();
        s.PlacedOrient[at] = entry(i).orient();
        if (i <= depth) s.PieceUsed[static_cast<std::size_t>(s.PlacedPiece[at])] = true;
    }
    solver_.MoveCount_ = moves_;

    // The grid: keep the entries that still lie as drawn, lift the rest, lay the new ones.
    auto paint = [this](PackedEntry placement, std::int32_t code) {
        const Orientation& o =
            solver_.pieces_.PieceOffsets[static_cast<std::size_t>(placement.piece())]
                                        [static_cast<std::size_t>(placement.orient())];
        for (const std::int32_t offset : o)
            solver_.veld_.setCell(placement.anchor() + offset, code);
    };
    int kept = 0;
    while (kept < drawnDepth_ && kept < depth &&
           drawn_[static_cast<std::size_t>(kept + 1)] == entry(kept + 1))
        ++kept;
    for (int i = drawnDepth_; i > kept; --i)
        paint(drawn_[static_cast<std::size_t>(i)], Empty);
    for (int i = kept + 1; i <= depth; ++i) {
        paint(entry(i), entry(i).piece());
        drawn_[static_cast<std::size_t>(i)] = entry(i);
    }
    drawnDepth_ = depth;
}

// The placement just made has taken stack entry `depth`; the refresh sees it whether the
// hole check accepted it or not.
void Solver::FastSearch::moveEvent(int depth, int anchor) {
    std::atomic<std::uint8_t>& attention = solver_.attention_;
    const bool asked =
        (attention.load(std::memory_order_relaxed) & RefreshAsked) != 0 &&
        (attention.fetch_and(static_cast<std::uint8_t>(~RefreshAsked), std::memory_order_relaxed) &
         RefreshAsked) != 0;
    if (asked || RefreshDue(moves_, solver_.refreshInterval_)) {
        publish(depth, anchor, lowestFreePiece(depth), 0);
        refreshDepth_ = depth;
        host_.refresh(solver_);
        refreshDepth_ = 0;
    }
    if (moves_ == solver_.moveLimit_) solver_.requestStop();
    nextEvent_ = NextMoveEvent(moves_, solver_.refreshInterval_, solver_.moveLimit_);
}

void Solver::FastSearch::reportSolution(int depth, int scanEnd) {
    publish(depth, scanEnd, depth == 0 ? solver_.state_.CurPiece : lowestFreePiece(depth),
            depth == 0 ? solver_.state_.CurOrient : 0);
    ++solver_.SolutionCount_;
    host_.reportSolution(solver_);
    nextEvent_ = NextMoveEvent(moves_, solver_.refreshInterval_, solver_.moveLimit_);
}

// The frames from the floor up to the placement just made are the ones whose rest this run
// still owns; the placement's own frame counts, as the search comes back to it for its next
// orientation.
std::optional<Solver::GivenWork> Solver::FastSearch::giveAway(int depth) {
    int chosen = -1;
    for (int k = floor_; k < refreshDepth_; ++k) {
        if (frames_[static_cast<std::size_t>(k)].untried.empty()) continue;
        chosen = k;
        if (k >= depth) break;
    }
    if (chosen < 0) return std::nullopt;
    GivenWork given;
    given.rest = restAt(chosen);
    frames_[static_cast<std::size_t>(chosen)].untried = OrientationSet{};
    for (int k = floor_; k < chosen; ++k)
        if (!frames_[static_cast<std::size_t>(k)].untried.empty()) {
            given.above = restAt(chosen - 1);
            given.aboveFloor = floor_;
            break;
        }
    floor_ = chosen + 1;
    solver_.floorDepth_ = floor_;
    return given;
}

// Where the search stands when it goes on with what is left at depth k: the stack below it
// and the orientation tried there last.
SearchState Solver::FastSearch::restAt(int k) const {
    SearchState rest;
    rest.Depth = k;
    for (int i = 1; i <= k; ++i) {
        const auto at = static_cast<std::size_t>(i);
        rest.PlacedCell[at] = entry(i).anchor();
        rest.PlacedPiece[at] = entry(i).piece();
        rest.PlacedOrient[at] = entry(i).orient();
        rest.PieceUsed[static_cast<std::size_t>(rest.PlacedPiece[at])] = true;
    }
    const Frame& frame = frames_[static_cast<std::size_t>(k)];
    rest.CurCell = frame.anchor;
    rest.CurPiece = frame.entry.piece();
    rest.CurOrient = frame.entry.orient();
    return rest;
}

std::optional<Solver::GivenWork> Solver::giveAwayRest(int depth) {
    return running_ ? running_->giveAway(depth) : std::nullopt;
}

void Solver::FastSearch::run() {
    struct Running {
        Solver& solver;
        ~Running() { solver.running_ = nullptr; }
    } running{solver_};
    solver_.running_ = this;
    const Position end = search();
    publish(end.depth, end.curCell, end.curPiece, end.curOrient);
    solver_.exhausted_ = end.exhausted;
}

#if TESSAL_WIDE_SEARCH_VARIANT
__attribute__((target("arch=x86-64-v3"))) Solver::FastSearch::Position
Solver::FastSearch::searchWide() {
    return searchLoop();
}
#endif

Solver::FastSearch::Position Solver::FastSearch::searchBaseline() {
    return searchLoop();
}

// Inlined into every variant, so that each is compiled from it for its instruction set.
[[gnu::always_inline]] inline Solver::FastSearch::Position Solver::FastSearch::searchLoop() {
    // Moves still to make before the next refresh or the move limit; moves_ is brought up
    // to date from it whenever something outside the loop may look.
    std::int64_t toEvent = nextEvent_ - moves_;
    struct CopyBack {
        FastSearch& search;
        const std::int64_t& toEvent;
        ~CopyBack() { search.moves_ = search.nextEvent_ - toEvent; }
    } copyBack{*this, toEvent};
    const std::atomic<std::uint8_t>& attention = solver_.attention_;
    auto stopped = [&] {
        const std::uint8_t asked = attention.load(std::memory_order_relaxed);
        if (asked == 0) [[likely]]
            return false;
        if (asked & StopAsked) return true;
        // A refresh asked for: due with the next placement.
        nextEvent_ -= toEvent - 1;
        toEvent = 1;
        return false;
    };

    Frame* const bottom = frames_.data();
    Frame* f = bottom;
    // The floor as a frame, compared with f rather than a depth: the run ends at a dead end
    // in floorFrame or below it.
    auto frameAt = [bottom](int depth) { return bottom + std::clamp(depth, 0, PieceCount + 1); };
    // A refresh may give the rest of a frame away, which moves the floor down.
    Frame* floorFrame = frameAt(floor_);
    {
        const SearchState& s = solver_.state_;
        f->free = tables_.all();
        // A run continued from a position: a frame for every piece on its stack, each with
        // what is still to try at its anchor after the piece lying there.
        for (int i = 1; i <= s.Depth; ++i) {
            const auto at = static_cast<std::size_t>(i);
            f->anchor = s.PlacedCell[at];
            enter(*f);
            const int next = tables_.nextNumber(s.PlacedPiece[at], s.PlacedOrient[at]);
            for (int g = 0; g < next; ++g)
                f->untried.erase(g);
            f->placed = next - 1;
            f->entry = PackedEntry(s.PlacedCell[at], s.PlacedPiece[at], s.PlacedOrient[at]);
            occupancy_.toggle(tables_.orientation(f->placed).cells, f->anchor);
            Frame* const above = f + 1;
            above->free = AndNot(f->free, tables_.ofPiece(s.PlacedPiece[at]));
            f = above;
        }
        // The first anchor, going on from where the run's position says the last try left off.
        f->anchor = occupancy_.firstEmpty(s.CurCell, scanLimit_);
        if (f->anchor >= scanLimit_) {
            // Covered: report it, then lift the piece that completed it, as a step would.
            reportSolution(s.Depth, f->anchor);
            // At the floor the covering was all that was left: the cursor stays where it was.
            if (s.Depth <= floor_) return {s.Depth, f->anchor, s.CurPiece, s.CurOrient, true};
            --f;
            const NumberedOrientation& lifted = tables_.orientation(f->placed);
            if (stopped()) return stoppedAfterTry(f, lifted.piece, lifted.orient);
        } else {
            enter(*f);
            const int start = tables_.nextNumber(s.CurPiece, s.CurOrient);
            for (int g = 0; g < start; ++g)
                f->untried.erase(g);
        }
    }

    // Kept in locals: the compiler cannot tell that the frames written below never alias them.
    const SearchTables& tables = tables_;
    const HoleTable& holes = holes_;
    const int scanLimit = scanLimit_;

    for (;;) {
        const int g = f->untried.first();
        if (g == MaxSetOrientations) {
            // Nothing more fits at this anchor: back to the piece below, or the search is over.
            if (f <= floorFrame) return exhaustedAt(f);
            --f;
            if (stopped()) {
                const NumberedOrientation& lifted = tables_.orientation(f->placed);
                return stoppedAfterTry(f, lifted.piece, lifted.orient);
            }
            continue;
        }

        // Place the next fitting orientation, count it and let the hole check judge it.
        f->untried.eraseFirst(g);
        const NumberedOrientation& o = tables.orientation(g);
        f->entry = o.entry.at(f->anchor);
        f->placed = g;
        const bool stands = PassesHoleCheck(holes, f->holeCells, o);
        if (--toEvent == 0) {
            moves_ = nextEvent_;
            moveEvent(depthOf(f) + 1, f->anchor);
            toEvent = nextEvent_ - moves_;
            floorFrame = frameAt(floor_);
        }
        // Look ahead, as if the piece stayed: the next anchor, its neighbourhood and what
        // fits there, cut from this frame's neighbourhood with the piece added. Done for
        // rejected placements too, so that one branch tells whether the search goes deeper.
        Frame* const next = f + 1;
        const Neighbourhood placed = f->around | o.cells;
        // The first empty cell after the anchor, 61 when there is none within 60.
        const int delta = std::countr_zero(~(f->ahead | tables.aheadOf(g)) |
                                           std::uint64_t{1} << (2 * RowStride + 1));
        next->anchor = f->anchor + delta;
        next->around.parts[0] = ShiftedPart(placed, delta, 0);
        next->around.parts[1] = ShiftedPart(placed, delta, 1);
        next->free = f->free & tables.othersThan(o.piece);
        // Rows 4 and 5, which few orientations reach, wait until the search goes there.
        const OrientationSet nearFit = tables.fittingNear(next->around) & next->free;

        // Beyond the look-ahead: no empty cell within 60, or none before the scan limit.
        // As one comparison, so that it stays one branch: rarely taken, but whether the hole
        // check passed is hard to foresee on its own. The room is at least 1.
        if ((delta & -static_cast<int>(stands)) >= f->room) {
            // The piece stays; the next anchor has to be found on the whole grid.
            if (stopped()) return stoppedAfterPlacing(next, f->anchor);
            occupyUpTo(f, g);
            next->anchor = occupancy_.firstEmpty(f->anchor, scanLimit_);
            if (next->anchor < scanLimit_) {
                f = next;
                enter(*f);
                continue;
            }
            // Covered: report, then lift the piece just placed and go on.
            moves_ = nextEvent_ - toEvent;
            reportSolution(depthOf(next), next->anchor);
            toEvent = nextEvent_ - moves_;
            if (stopped()) return stoppedAfterTry(f, o.piece, o.orient);
            continue;
        }

        // The piece stays when the hole check passed it and something fits at the next
        // anchor: the search goes on from there.
        // One branch for both conditions: which way it goes is hard to foresee.
        if (stands & !nearFit.empty()) {
            if (stopped()) return stoppedAfterPlacing(next, f->anchor);
            next->around.parts[2] = ShiftedPart(placed, delta, 2);
            next->untried = nearFit & tables.fittingFar(next->around);
            if (!next->untried.empty()) {
                f = next;
                f->room = RoomAhead(f->anchor, scanLimit);
                f->around.parts[3] =
                    board_.bitsFrom(f->anchor + Neighbourhood::Left + 6 * RowStride);
                describe(*f);
                continue;
            }
            // Rows 4 and 5 leave nothing after all: the next step finds nothing and lifts the
            // piece again, which is settled here rather than one frame up.
            if (stopped()) return stoppedAfterTry(f, o.piece, o.orient);
            continue;
        }
        // Either the hole check rejected the piece (one step), or it stays but nothing fits
        // at the next anchor (two steps: the placement, then its lifting). The search goes on
        // with the next orientation here; only a stop request tells the cases apart.
        if (stopped()) {
            if (stands) return stoppedAfterPlacing(next, f->anchor);
            return stoppedAfterTry(f, o.piece, o.orient);
        }
    }
}

void Solver::Solve(SearchHost& host) {
    BeginSearch(host);
    runFrom(host);
}

void Solver::Resume(SearchHost& host, const SearchState& state, std::int64_t moveCount,
                    std::int64_t solutionCount) {
    BeginSearch(host);
    state_ = state;
    MoveCount_ = moveCount;
    SolutionCount_ = solutionCount;
    runFrom(host);
}

void Solver::runFrom(SearchHost& host) {
    exhausted_ = false;
    try {
        // The tables depend only on the catalogue: a run continued many times (a worker of
        // a long run continues one for every unit) reuses them.
        if (!tablesBuilt_) {
            tablesUsable_ = tables_->build(pieces_);
            tablesBuilt_ = true;
        }
        // Every catalogue the program builds fits; anything else is a caller's mistake.
        if (!tablesUsable_)
            throw std::invalid_argument("the search cannot hold this piece catalogue");
        FastSearch(*this, host).run();
    } catch (...) {
        host.runEnds(*this, stopRequested());
        throw;
    }
    host.runEnds(*this, stopRequested());
}

} // namespace tessal
