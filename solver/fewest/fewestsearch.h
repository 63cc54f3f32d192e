#pragma once

// The second search order: always the empty square with the fewest placements that fit.
//
// Where the scan order fills the first empty square and leans on its hole check, this order
// looks at every empty square and branches on the one with the fewest fitting placements
// (ties: the first in reading order). A square with no fitting placement ends the branch at
// once, and so does an enclosed empty region whose size is not a multiple of 6, or more
// empty squares than the free pieces can cover. It has no hole check and no restriction of
// piece 23: every covering of the board is found exactly once, with all 35 pieces in all
// their orientations (piece 23 in its full set F1..F8).
//
// Order of the placements tried at a square: piece ascending; within a piece, orientation
// ascending (the catalogue's numbering, F1..F8 for piece 23); within an orientation, anchor
// (the placement's first cell in reading order) ascending. So the same board gives the same
// coverings in the same order, on every machine.
//
// A move is one placement laid on the board, whether or not the checks after it keep it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/scan/engine.h"

namespace tessal {

class FewestSearch;
class FewestTables;
class FewestBoard;
class BoardSymmetry;
namespace fewest {
struct Placement;
}

// How a search counts; both choices give the same runs, and tests hold them to it.
struct FewestSettings {
    // The AVX-512 loops where the processor has them; off, the loops every x86-64 processor
    // runs.
    bool wideLoops = true;
    // A board whose squares fit in one 64-bit word kept in that word; off, every board takes
    // the windows large boards take.
    bool oneWord = true;
};

// What a run of this order reports; as SearchHost for the scan order.
class FewestHost {
public:
    virtual ~FewestHost() = default;
    virtual void runBegins(FewestSearch&) {}
    // The board is covered and the covering lies on the grid; solutionCount() includes it.
    // An exception ends the run after runEnds; so does refuseSolution, more gently.
    virtual void reportSolution(FewestSearch&) = 0;
    // Every refreshInterval() placements, at the end of the step.
    virtual void refresh(FewestSearch&) {}
    virtual void runEnds(FewestSearch&, bool /*stopped*/) {}
};

// One level of the search: the square branched on (its position among the board's squares in
// reading order), and the index, in that square's list of placements in the order above, of
// the next placement to try there.
struct FewestFrame {
    std::int32_t cell = 0;
    std::int32_t next = 0;
    bool operator==(const FewestFrame&) const = default;
};

// Where the search stands at the end of a step: every frame but the last has its placement
// (index next - 1) laid; the last frame's square is empty and the search goes on there at
// `next`. An empty stack is the start of the run. Plain data, so that it can be saved and
// handed to another thread.
struct FewestState {
    std::vector<FewestFrame> frames;
    bool operator==(const FewestState&) const = default;
};

class FewestSearch {
public:
    // `veld` holds the board; any code but -1 counts as a square. The catalogue supplies the
    // orientations of every piece but 23, whose full set is used whatever its count.
    FewestSearch(Veld& veld, const PieceCatalogue& pieces, const FewestSettings& settings = {});
    // A search over tables already built for the same board (by BuildTables or another
    // search's tables()): the tables never change, so searches on several threads can share
    // them. The tables' own setting of oneWord holds.
    FewestSearch(Veld& veld, std::shared_ptr<const FewestTables> tables,
                 const FewestSettings& settings = {});
    static std::shared_ptr<const FewestTables> BuildTables(const Veld& veld,
                                                           const PieceCatalogue& pieces,
                                                           const FewestSettings& settings = {});
    const std::shared_ptr<const FewestTables>& tables() const { return tables_; }
    ~FewestSearch();
    FewestSearch(const FewestSearch&) = delete;
    FewestSearch& operator=(const FewestSearch&) = delete;

    // Reports only one covering of each class of coverings that are images of one another
    // under the board's symmetries: the representative BoardSymmetry chooses. Positions
    // whose every completion already has a smaller image are not searched further, so such a
    // run makes fewer moves than one that reports every covering.
    void setDistinct(bool distinct);
    bool distinct() const { return distinct_; }

    // One complete run from the empty board.
    void Solve(FewestHost& host);
    // Continues a run from a stopped run's state() with the counts it had then. Returns what
    // is wrong when the state does not belong to this board; nothing is run then.
    std::optional<std::string> Resume(FewestHost& host, const FewestState& state,
                                      std::int64_t moveCount, std::int64_t solutionCount);
    // Checks a state against this board without running.
    std::optional<std::string> CheckState(const FewestState& state) const;

    // Called from reportSolution when the covering could not be kept: the run stops as if
    // the step that found it had not been made, so that state(), moveCount() and
    // solutionCount() then lead a continued run to it again.
    void refuseSolution() { refused_ = true; }

    // Thread-safe; honoured at the end of the current step.
    void requestStop() { stop_.store(true, std::memory_order_relaxed); }
    bool stopRequested() const { return stop_.load(std::memory_order_relaxed); }
    // Thread-safe: the host is refreshed at the end of the next step, as if a refresh were
    // due (once, however often asked before it). A thread left without work asks the
    // searches under way for some.
    void requestRefresh() { refreshAsked_.store(true, std::memory_order_relaxed); }

    std::int64_t moveCount() const { return moves_; }
    std::int64_t solutionCount() const { return solutions_; }
    double elapsedSeconds() const;
    // The position at the end of the last step; what Resume takes.
    const FewestState& state() const { return state_; }
    const Veld& veld() const { return veld_; }
    bool exhausted() const { return exhausted_; }
    // How much of the search lies behind state(), with every entry of a square's list of
    // placements weighing the same whether it fits or not: 0 at the start, 1 once the search
    // is exhausted, and it never decreases as the search goes on. Cheap enough for every
    // refresh.
    double shareDone() const;

    void setRefreshInterval(std::int64_t placements) { refreshInterval_ = placements; }
    std::int64_t refreshInterval() const { return refreshInterval_; }
    // The run stops at the end of the step in which the move count reaches the limit.
    void setMoveLimit(std::int64_t placements) { moveLimit_ = placements; }

    // Dividing the search between threads. The run ends, instead of going back above the
    // first `frames` frames of its stack: a piece of the search given away ends where the
    // next piece begins. 0: the run ends only when the stack is empty.
    void setFloorDepth(int frames) { floor_ = frames; }
    int floorDepth() const { return floor_; }
    // What a search gives away when it divides itself (giveAwayRest).
    struct GivenWork {
        // What was left to try at one frame: continues from this state, its floor at the
        // state's frames.
        FewestState rest;
        // What was left at the frames above it, when anything was: continues from this state
        // with the divided search's floor as it was before.
        std::optional<FewestState> above;
        int aboveFloor = 0;
    };
    // Only from FewestHost::refresh, on the search's own thread: hands what is left to try at
    // one frame, and at the frames above it, to other searches; this run then ends where it
    // would go back to that frame. The frame is the shallowest from `frame` on with anything
    // left (among those whose placement is laid), else the deepest above it. Nothing when no
    // frame has anything left.
    std::optional<GivenWork> giveAwayRest(int frame);
    // Lays the state's pieces on the grid, as a run continued from it would; what is wrong
    // when they do not fit.
    std::optional<std::string> lay(const FewestState& state) { return layState(state); }

    // Placements that can lie on the empty board, and those covering one square: for tests
    // and benchmarks.
    std::size_t placementCount() const;

    // One random walk down the tree this search would go through (with distinct() as set),
    // for Knuth's estimator: from the empty board, at each node, one of the placements the
    // search would go below, each as likely; its moves and coverings there count as many
    // times as the product of the numbers of such placements above it. With
    // `countedPieces` pieces or fewer left to lay, the rest is counted by searching it. The
    // board is left empty again; nothing is reported and the counts do not change.
    struct Descent {
        double moves = 0;
        double solutions = 0;
    };
    Descent descend(std::mt19937_64& random, int countedPieces);

private:
    void run(FewestHost& host);
    // Lays the state's pieces on the grid; what is wrong when they do not fit.
    std::optional<std::string> layState(const FewestState& state);
    // Empties the board and lays the state's pieces on it, checking each frame as the search
    // would have made it; `laid` is the state then, or the empty stack.
    static std::optional<std::string> LayState(FewestBoard& board, const FewestState& state,
                                               FewestState& laid);

    // What the search does at a node, the run and the estimator's walk alike. Lays the
    // placement if the search would go below it, else leaves the board as it was.
    bool enter(const fewest::Placement& p);
    enum class Node { Covered, Dead, Branch };
    // After a placement that stands (`last`; none at the start): the square to branch on, or
    // the end of the branch, Covered only for a covering that counts.
    Node nodeAt(const fewest::Placement* last, int& square);

    Veld& veld_;
    FewestSettings settings_;
    std::shared_ptr<const FewestTables> tables_;
    std::unique_ptr<FewestBoard> board_;
    std::unique_ptr<BoardSymmetry> symmetry_;
    FewestState state_;
    std::int64_t moves_ = 0;
    std::int64_t solutions_ = 0;
    bool refused_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> refreshAsked_{false};
    int floor_ = 0;
    // While a run is under way: per frame, the fitting placements found at its square and how
    // far they are tried (the run's own arrays), for giveAwayRest.
    const int* fitCount_ = nullptr;
    const int* cursor_ = nullptr;
    const bool* ready_ = nullptr;
    std::chrono::steady_clock::time_point start_{};
    std::int64_t refreshInterval_ = DefaultRefreshInterval;
    std::int64_t moveLimit_ = NoMoveLimit;
    bool distinct_ = false;
    bool exhausted_ = false;
};

} // namespace tessal
