#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/scan/searchvariant.h"

namespace tessal {

class Solver;
class SearchTables;

// The engine's only window to the world. The GUI paints and processes events on refresh,
// the command-line tool prints, tests record. Any callback may call Solver::requestStop.
class SearchHost {
public:
    virtual ~SearchHost() = default;
    // The run has begun: nothing is counted yet, and a front end shows that a run is on.
    virtual void runBegins(Solver&) {}
    // The board is fully covered and the covering lies on the grid; SolutionCount already
    // includes it. An exception ends the run after runEnds.
    virtual void reportSolution(Solver&) = 0;
    // Every refreshInterval() placements, right after the placement (and its hole check),
    // and at the placement after a requestRefresh.
    virtual void refresh(Solver&) {}
    // The run is over, exhausted or stopped; also called when reportSolution threw.
    virtual void runEnds(Solver&, bool /*stopped*/) {}
};

constexpr std::int64_t DefaultRefreshInterval = 2'000'000;
constexpr std::int64_t NoMoveLimit = INT64_MAX;

// The search's position: enough to continue it exactly where it was.
struct SearchState {
    std::int32_t CurCell = 1;
    std::int32_t CurPiece = 1;  // 1..35, 36 when no free piece is left
    std::int32_t CurOrient = 0; // last orientation tried, 0 for none
    std::int32_t Depth = 0;
    std::array<std::int32_t, PieceCount + 1> PlacedCell{};
    std::array<std::int32_t, PieceCount + 1> PlacedPiece{};
    std::array<std::int32_t, PieceCount + 1> PlacedOrient{};
    std::array<bool, PieceCount + 1> PieceUsed{};
};

// Depth-first backtracking over the board with an explicit stack: always the first empty
// cell in reading order, free pieces in ascending number, their orientations in ascending
// number, the hole check after every placement. Coverings come out in lexicographic order
// of these choices.
class Solver {
public:
    // `variant`: which compiled copy of the loop runs (searchvariant.h). The solver keeps
    // its own copy of `pieces`: a catalogue analysed afresh afterwards reaches it only
    // through setPieces.
    Solver(Veld& veld, const PieceCatalogue& pieces, SearchVariant variant = SearchVariant::Widest);
    ~Solver();

    // The catalogue of the next runs, with piece 23 analysed for the board they search (a
    // front end that loads another board into the same grid).
    void setPieces(const PieceCatalogue& pieces);

    // One complete run. Precondition: the grid holds only -1 and 0 and piece 23 has its
    // orientations (the board analysis ran). A catalogue with an orientation that is not a
    // hexomino anchored at its first cell, or with more orientations than the 35 hexominoes
    // have, throws std::invalid_argument (after runEnds).
    void Solve(SearchHost& host);
    // Continues a run from a position at the end of a step (a stopped run's state(), or a
    // unit of work given away), with the counts it had there. The grid must hold the board
    // with the position's pieces laid. Everything else is as in Solve.
    void Resume(SearchHost& host, const SearchState& state, std::int64_t moveCount,
                std::int64_t solutionCount);

    // Thread-safe; honoured at the end of the current step.
    void requestStop() { attention_.fetch_or(StopAsked, std::memory_order_relaxed); }
    bool stopRequested() const {
        return (attention_.load(std::memory_order_relaxed) & StopAsked) != 0;
    }
    // Thread-safe: the host is refreshed with the next placement, as if a refresh were due
    // (once, however often asked before it; asked between runs, with the next run's first
    // placement). A thread left without work asks the searches under way for some: waiting
    // for a regular refresh would idle it a quarter of a millisecond or more.
    void requestRefresh() { attention_.fetch_or(RefreshAsked, std::memory_order_relaxed); }

    std::int64_t moveCount() const { return MoveCount_; }
    std::int64_t solutionCount() const { return SolutionCount_; }
    double elapsedSeconds() const;
    const SearchState& state() const { return state_; }
    const Veld& veld() const { return veld_; }
    const PieceCatalogue& pieces() const { return pieces_; }

    void setRefreshInterval(std::int64_t placements) { refreshInterval_ = placements; }
    std::int64_t refreshInterval() const { return refreshInterval_; }
    // The run stops at the end of the step in which MoveCount reaches the limit.
    void setMoveLimit(std::int64_t placements) { moveLimit_ = placements; }

    // The run ends, instead of lifting the piece at this depth: a unit's search ends when
    // it would lift the piece it starts from. Depth 0: the run ends only when the stack is empty.
    void setFloorDepth(int depth) { floorDepth_ = depth; }
    // Whether the last run ended because nothing was left to search (rather than stopped).
    bool exhausted() const { return exhausted_; }

    // What a search gives away when it divides itself (giveAwayRest).
    struct GivenWork {
        // What was left to try at one depth: the search of it continues from this position
        // (that depth's stack and the orientation tried there last), with its floor at the
        // position's depth.
        SearchState rest;
        // What was left to try at the depths above that one, when anything was: continues
        // from this position (one depth up, the orientation tried there last) with the
        // divided search's floor as it was before.
        std::optional<SearchState> above;
        int aboveFloor = 0;
    };
    // Only from SearchHost::refresh, on the search's own thread: hands what is left to try at
    // one depth, and at the depths above it, to other searches; this run then ends where it
    // would go back to that depth. The depth is the shallowest from `depth` on with
    // anything left (from the floor down to the placement just made), else the deepest
    // above it. Nothing when no depth has anything left, or when the search cannot divide
    // itself.
    std::optional<GivenWork> giveAwayRest(int depth);
    // The current floor: moved down by giveAwayRest.
    int floorDepth() const { return floorDepth_; }

private:
    class FastSearch;

    void BeginSearch(SearchHost& host);
    void runFrom(SearchHost& host);

    Veld& veld_;
    SearchState state_;
    std::int32_t ScanLimit_ = 0;
    std::int64_t MoveCount_ = 0;
    std::int64_t SolutionCount_ = 0;
    // What other threads ask of the search, read after every step: one load, tested for
    // anything at all, as a stop alone would cost.
    static constexpr std::uint8_t StopAsked = 1, RefreshAsked = 2;
    std::atomic<std::uint8_t> attention_{0};
    std::chrono::steady_clock::time_point StartTime_{};
    std::int64_t refreshInterval_ = DefaultRefreshInterval;
    std::int64_t moveLimit_ = NoMoveLimit;
    int floorDepth_ = 0;
    bool exhausted_ = false;
    FastSearch* running_ = nullptr; // the search under way, while its host is called
    std::unique_ptr<SearchTables> tables_;
    SearchVariant variant_;
    bool tablesBuilt_ = false;  // whether tables_ is built from pieces_
    bool tablesUsable_ = false; // whether tables_ could hold pieces_
    // Last, so that the fields the loop reads stay near the start of the object, where their
    // offsets are short.
    PieceCatalogue pieces_;
};

} // namespace tessal
