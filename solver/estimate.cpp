#include "solver/estimate.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "solver/fewestsearch.h"
#include "solver/holecheck.h"

namespace tessal {

namespace {

// One placement at a node, in the order the search tries them.
struct Choice {
    std::int32_t piece = 0;
    std::int32_t orient = 0;
    bool child = false; // passes the hole check: the search goes below it
};

// The scan order's tree, walked one node at a time on a grid of its own.
class ScanTree {
public:
    ScanTree(const Veld& board, const PieceCatalogue& pieces)
        : grid_(board), pieces_(pieces), holes_(TheHoleTable()),
          scanLimit_((board.VeldHeight < MaxVeldHeight ? board.VeldHeight : MaxVeldHeight) *
                     RowStride) {
        if (scanLimit_ < 0) scanLimit_ = 0;
    }

    // The first empty square at or after `from`, or 0 when the board is covered.
    int anchor(int from) const {
        for (int cell = from < 1 ? 1 : from; cell < scanLimit_; ++cell)
            if (grid_.cells[static_cast<std::size_t>(cell)] == Empty) return cell;
        return 0;
    }

    // Every placement the search makes at `anchor`, in its order.
    void choices(int anchor, std::vector<Choice>& out) {
        out.clear();
        for (int piece = 1; piece <= PieceCount; ++piece) {
            if (used_[static_cast<std::size_t>(piece)]) continue;
            for (int orient = 1;
                 orient <= pieces_.OrientationCount[static_cast<std::size_t>(piece)]; ++orient) {
                if (!fits(anchor, piece, orient)) continue;
                lay(anchor, piece, orient, piece);
                const bool child =
                    holes_.accepts(HolePattern(&grid_.cells[static_cast<std::size_t>(anchor)]));
                lay(anchor, piece, orient, Empty);
                out.push_back({piece, orient, child});
            }
        }
    }

    void place(int anchor, int piece, int orient) {
        lay(anchor, piece, orient, piece);
        used_[static_cast<std::size_t>(piece)] = true;
    }
    void lift(int anchor, int piece, int orient) {
        lay(anchor, piece, orient, Empty);
        used_[static_cast<std::size_t>(piece)] = false;
    }

    // Moves and coverings of the whole subtree below the node at `anchor` (0: a covering),
    // counted by searching it.
    void searchBelow(int anchor, double& moves, double& solutions) {
        if (anchor == 0) {
            solutions += 1;
            return;
        }
        std::vector<Choice> here;
        choices(anchor, here);
        moves += static_cast<double>(here.size());
        for (const Choice& c : here) {
            if (!c.child) continue;
            place(anchor, c.piece, c.orient);
            searchBelow(this->anchor(anchor), moves, solutions);
            lift(anchor, c.piece, c.orient);
        }
    }

private:
    const Orientation& shape(int piece, int orient) const {
        return pieces_
            .PieceOffsets[static_cast<std::size_t>(piece)][static_cast<std::size_t>(orient)];
    }
    bool fits(int anchor, int piece, int orient) const {
        // Offsets are never negative and an anchor lies within the rows, so every cell read
        // is inside the grid or its wall padding.
        for (const std::int32_t offset : shape(piece, orient))
            if (grid_.cells[static_cast<std::size_t>(anchor + offset)] != Empty) return false;
        return true;
    }
    void lay(int anchor, int piece, int orient, std::int32_t code) {
        for (const std::int32_t offset : shape(piece, orient))
            grid_.setCell(anchor + offset, code);
    }

    Veld grid_;
    const PieceCatalogue& pieces_;
    const HoleTable& holes_;
    int scanLimit_;
    std::array<bool, PieceCount + 1> used_{};
};

// Mean and standard error of a stream of samples (Welford's method, which stays accurate
// when the samples span many orders of magnitude).
class Sampler {
public:
    void add(double x) {
        ++n_;
        const long double delta = x - mean_;
        mean_ += delta / static_cast<long double>(n_);
        m2_ += delta * (x - mean_);
    }
    Estimate estimate() const {
        Estimate e;
        e.mean = static_cast<double>(mean_);
        if (n_ > 1)
            e.standardError = static_cast<double>(
                std::sqrt(m2_ / static_cast<long double>(n_ - 1) / static_cast<long double>(n_)));
        return e;
    }

private:
    std::int64_t n_ = 0;
    long double mean_ = 0;
    long double m2_ = 0;
};

} // namespace

SearchEstimate EstimateSearch(const Veld& board, const PieceCatalogue& pieces,
                              const EstimateOptions& options) {
    SearchEstimate result;
    result.probes = options.probes > 0 ? options.probes : 1;
    if (ScanTree(board, pieces).anchor(1) == 0) {
        result.nothingToSearch = true;
        result.solutions.mean = 1;
        return result;
    }
    // mt19937_64 and a plain remainder: the standard fixes both exactly, so a seed gives
    // the same probes everywhere, which uniform_int_distribution does not promise.
    std::mt19937_64 random(options.seed);
    Sampler moves, solutions;
    std::vector<Choice> choices;
    std::vector<const Choice*> children;
    for (std::int64_t probe = 0; probe < result.probes; ++probe) {
        ScanTree tree(board, pieces);
        double weight = 1, probeMoves = 0, probeSolutions = 0;
        int cell = 1;
        int piecesLeft = board.emptyCount() / PieceCells;
        for (;;) {
            const int anchor = tree.anchor(cell);
            if (piecesLeft <= options.countedPieces) {
                // Near the leaves the tree is small and its shape varies most: counting it
                // outright costs little and takes most of the chance out of the estimate.
                double tailMoves = 0, tailSolutions = 0;
                tree.searchBelow(anchor, tailMoves, tailSolutions);
                probeMoves += weight * tailMoves;
                probeSolutions = weight * tailSolutions;
                break;
            }
            if (anchor == 0) {
                probeSolutions = weight;
                break;
            }
            tree.choices(anchor, choices);
            probeMoves += weight * static_cast<double>(choices.size());
            children.clear();
            for (const Choice& c : choices)
                if (c.child) children.push_back(&c);
            if (children.empty()) break;
            const Choice& next = *children[random() % children.size()];
            weight *= static_cast<double>(children.size());
            tree.place(anchor, next.piece, next.orient);
            cell = anchor;
            --piecesLeft;
        }
        moves.add(probeMoves);
        solutions.add(probeSolutions);
    }
    result.moves = moves.estimate();
    result.solutions = solutions.estimate();
    return result;
}

namespace {

// Lets the engine run until the time is up, looking at the clock only at its refreshes.
class TimedHost : public SearchHost {
public:
    explicit TimedHost(double seconds) : seconds_(seconds) {}
    void reportSolution(Solver&) override {}
    void refresh(Solver& solver) override {
        if (solver.elapsedSeconds() >= seconds_) solver.requestStop();
    }

private:
    double seconds_;
};

} // namespace

double MeasureSearchRate(const Veld& board, const PieceCatalogue& pieces, double seconds) {
    Veld grid = board;
    Solver solver(grid, pieces);
    solver.setRefreshInterval(1 << 18);
    TimedHost host(seconds);
    solver.Solve(host);
    const double elapsed = solver.elapsedSeconds();
    if (solver.moveCount() == 0 || elapsed <= 0) return 0;
    return static_cast<double>(solver.moveCount()) / elapsed;
}

SearchEstimate EstimateFewestSearch(const Veld& board, const PieceCatalogue& pieces,
                                    const EstimateOptions& options, bool distinct) {
    SearchEstimate result;
    result.probes = options.probes > 0 ? options.probes : 1;
    if (board.emptyCount() == 0) {
        result.nothingToSearch = true;
        result.solutions.mean = 1;
        return result;
    }
    Veld grid = board;
    FewestSearch search(grid, pieces);
    search.setDistinct(distinct);
    std::mt19937_64 random(options.seed);
    Sampler moves, solutions;
    for (std::int64_t probe = 0; probe < result.probes; ++probe) {
        const FewestSearch::Descent d = search.descend(random, options.countedPieces);
        moves.add(d.moves);
        solutions.add(d.solutions);
    }
    result.moves = moves.estimate();
    result.solutions = solutions.estimate();
    return result;
}

namespace {

class TimedFewestHost : public FewestHost {
public:
    explicit TimedFewestHost(double seconds) : seconds_(seconds) {}
    void reportSolution(FewestSearch&) override {}
    void refresh(FewestSearch& search) override {
        if (search.elapsedSeconds() >= seconds_) search.requestStop();
    }

private:
    double seconds_;
};

} // namespace

double MeasureFewestRate(const Veld& board, const PieceCatalogue& pieces, double seconds,
                         bool distinct) {
    Veld grid = board;
    FewestSearch search(grid, pieces);
    search.setDistinct(distinct);
    search.setRefreshInterval(1 << 12);
    TimedFewestHost host(seconds);
    search.Solve(host);
    const double elapsed = search.elapsedSeconds();
    if (search.moveCount() == 0 || elapsed <= 0) return 0;
    return static_cast<double>(search.moveCount()) / elapsed;
}

double SearchShare(const Veld& board, const PieceCatalogue& pieces, const SearchState& state) {
    ScanTree tree(board, pieces);
    std::vector<Choice> choices;
    double share = 0, weight = 1;
    int cell = 1;
    // Down the stack: at each level the children before the one in place are behind us.
    for (int depth = 1; depth <= state.Depth + 1; ++depth) {
        const int anchor = tree.anchor(cell);
        if (anchor == 0) return share + weight; // a covering: its leaf is done
        tree.choices(anchor, choices);
        std::int64_t children = 0, before = 0;
        const bool current = depth == state.Depth + 1;
        const auto at = static_cast<std::size_t>(depth);
        // At the deepest level the search stands after its last try there, so that one is
        // done too; further up, the piece in place is still being searched.
        const std::int32_t piece = current ? state.CurPiece : state.PlacedPiece[at];
        const std::int32_t orient = current ? state.CurOrient : state.PlacedOrient[at];
        bool inPlace = false; // the piece in place is one of the children
        for (const Choice& c : choices) {
            if (!c.child) continue;
            ++children;
            const bool earlier = c.piece < piece || (c.piece == piece && c.orient < orient);
            const bool same = c.piece == piece && c.orient == orient;
            inPlace = inPlace || same;
            if (earlier || (current && same)) ++before;
        }
        if (children == 0) return share + weight; // a dead end: all of it is behind us
        share += weight * static_cast<double>(before) / static_cast<double>(children);
        // A placement the hole check has just rejected is seen before its lifting: nothing
        // lies below it, so the share is the one after the lifting.
        if (current || !inPlace) break;
        weight /= static_cast<double>(children);
        tree.place(anchor, piece, orient);
        cell = anchor;
    }
    return share < 1 ? share : 1;
}

std::string RoughDuration(double seconds) {
    char text[64];
    if (!(seconds >= 0)) seconds = 0;
    constexpr double Minute = 60, Hour = 3600, Day = 86400, Year = 365.25 * Day;
    if (seconds < 10)
        std::snprintf(text, sizeof text, "%.2g s", seconds);
    else if (seconds < 2 * Minute)
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    else if (seconds < 2 * Hour)
        std::snprintf(text, sizeof text, "%.0f min", seconds / Minute);
    else if (seconds < 2 * Day)
        std::snprintf(text, sizeof text, "%.0f hours", seconds / Hour);
    else if (seconds < 2 * Year)
        std::snprintf(text, sizeof text, "%.0f days", seconds / Day);
    else if (seconds < 1e4 * Year)
        std::snprintf(text, sizeof text, "%.0f years", seconds / Year);
    else
        std::snprintf(text, sizeof text, "%.0e years", seconds / Year);
    return text;
}

std::string ShareText(double share, double elapsedSeconds) {
    char text[96];
    if (!(share > 0)) return "0.0% done";
    if (share > 1) share = 1;
    // Never shown as finished while any of it is left.
    const double percent = std::floor(share * 1000) / 10;
    std::snprintf(text, sizeof text, "%.1f%% done", percent);
    std::string result = text;
    if (share < 1)
        result += ", about " + RoughDuration(elapsedSeconds * (1 - share) / share) + " left";
    return result;
}

} // namespace tessal
