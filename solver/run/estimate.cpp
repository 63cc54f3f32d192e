#include "solver/run/estimate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "solver/fewest/fewestsearch.h"
#include "solver/scan/holecheck.h"
#include "solver/scan/occupancy.h"
#include "solver/scan/scanstep.h"
#include "solver/scan/searchtables.h"

namespace tessal {

namespace {

// One placement at a node, in the order the search tries them.
struct Choice {
    std::int32_t piece = 0;
    std::int32_t orient = 0;
    bool child = false; // passes the hole check: the search goes below it
};

// The scan order's tables for a catalogue, which the walks on every thread share.
std::unique_ptr<const SearchTables> TablesFor(const PieceCatalogue& pieces) {
    auto tables = std::make_unique<SearchTables>();
    // Every catalogue the program builds fits, as for the engine.
    if (!tables->build(pieces))
        throw std::invalid_argument("the search cannot hold this piece catalogue");
    return tables;
}

// The scan order's tree, walked one node at a time with the engine's own step (scanstep.h),
// on an occupancy of its own.
class ScanTree {
public:
    ScanTree(const Veld& board, const SearchTables& tables)
        : tables_(tables), holes_(TheHoleTable()),
          scanLimit_((board.VeldHeight < MaxVeldHeight ? board.VeldHeight : MaxVeldHeight) *
                     RowStride) {
        if (scanLimit_ < 0) scanLimit_ = 0;
        empty_.load(board);
        reset();
    }

    // Back at the root: the board without pieces.
    void reset() {
        occupancy_ = empty_;
        depth_ = 0;
        free_[0] = tables_.all();
    }

    // The first empty square at or after `from`, or 0 when the board is covered.
    int anchor(int from) const {
        const int found = occupancy_.firstEmpty(from < 1 ? 1 : from, scanLimit_);
        return found < scanLimit_ ? found : 0;
    }

    // Every placement the search makes at `anchor`, in its order.
    void choices(int anchor, std::vector<Choice>& out) const {
        out.clear();
        const Neighbourhood around = occupancy_.neighbourhood(anchor);
        const std::uint32_t holeCells = HoleCellsCovered(around);
        OrientationSet tried = TriedAt(tables_, around, free_[static_cast<std::size_t>(depth_)]);
        for (int g = tried.first(); g != MaxSetOrientations; g = tried.first()) {
            tried.eraseFirst(g);
            const NumberedOrientation& o = tables_.orientation(g);
            out.push_back({o.piece, o.orient, PassesHoleCheck(holes_, holeCells, o)});
        }
    }

    // Lays a piece at the anchor where choices() found it; lift() takes the last one laid.
    void place(int anchor, int piece, int orient) {
        occupancy_.toggle(shape(piece, orient), anchor);
        free_[static_cast<std::size_t>(depth_ + 1)] =
            free_[static_cast<std::size_t>(depth_)] & tables_.othersThan(piece);
        ++depth_;
    }
    void lift(int anchor, int piece, int orient) {
        occupancy_.toggle(shape(piece, orient), anchor);
        --depth_;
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
    const Neighbourhood& shape(int piece, int orient) const {
        return tables_.orientation(tables_.nextNumber(piece, orient) - 1).cells;
    }

    const SearchTables& tables_;
    const HoleTable& holes_;
    int scanLimit_;
    Occupancy empty_; // the board as the walk starts on it
    Occupancy occupancy_;
    int depth_ = 0;
    // Per depth, the orientations of the pieces not laid above it.
    std::array<OrientationSet, PieceCount + 1> free_{};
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

// What one probe found: its estimates of the moves and the coverings of the whole search.
struct ProbeSample {
    double moves = 0;
    double solutions = 0;
};

// SplitMix64's finaliser: spreads the bits of a seed, so that neighbouring numbers give
// unrelated generators.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

// Probes go out in batches of this many; each batch's probes draw, one after the other, from
// a generator of the batch's own, made from the seed and the batch's number. The batches can
// then be shared out among any number of threads in any way and every probe still walks the
// same path. (A generator a probe would cost as much as a tenth of a scan-order probe.)
// mt19937_64 and a plain remainder: the standard fixes both exactly, so a seed gives the same
// probes everywhere, which uniform_int_distribution does not promise.
constexpr std::int64_t Batch = 16;

std::mt19937_64 BatchRandom(std::uint64_t seed, std::int64_t batch) {
    return std::mt19937_64(Mix(Mix(seed) ^ static_cast<std::uint64_t>(batch)));
}

// Runs `probes` probes on `jobs` threads, each thread with a prober of its own from
// `makeProber` (called on that thread), and adds their samples to `moves` and `solutions`
// in the order of the probes' numbers: the sums, rounded alike, are the same for any number
// of threads. The probes go in blocks, so that their samples wait in a buffer of a fixed
// size whatever their number.
template <class MakeProber>
void SampleProbes(std::int64_t probes, const EstimateOptions& options, MakeProber makeProber,
                  Sampler& moves, Sampler& solutions) {
    const std::uint64_t seed = options.seed;
    const int jobs = options.jobs;
    auto cancelled = [&options] {
        return options.cancel && options.cancel->load(std::memory_order_relaxed);
    };
    // Whole batches, few enough in a block that the threads end it together.
    constexpr std::int64_t Block = 1 << 12;
    static_assert(Block % Batch == 0);
    std::vector<ProbeSample> samples(static_cast<std::size_t>(std::min(probes, Block)));
    std::int64_t blockStart = 0, blockEnd = std::min(probes, Block);
    std::atomic<std::int64_t> next{0};
    bool stopped = false;
    auto merge = [&]() noexcept {
        for (std::int64_t i = blockStart; i < blockEnd; ++i) {
            const ProbeSample& sample = samples[static_cast<std::size_t>(i - blockStart)];
            moves.add(sample.moves);
            solutions.add(sample.solutions);
        }
        blockStart = blockEnd;
        blockEnd = std::min(probes, blockEnd + Block);
        next.store(blockStart, std::memory_order_relaxed);
        stopped = cancelled();
    };
    const int threads = std::max(1, jobs);
    std::barrier blockDone(threads, merge);
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&]() {
        try {
            auto probe = makeProber();
            // Every thread sees the same answer to whether it is cancelled after a block: the
            // merge, run while all wait at the barrier, decides it for them.
            while (blockStart < probes && !stopped) {
                for (;;) {
                    const std::int64_t first = next.fetch_add(Batch, std::memory_order_relaxed);
                    if (first >= blockEnd || cancelled()) break;
                    std::mt19937_64 random = BatchRandom(seed, first / Batch);
                    const std::int64_t end = std::min(first + Batch, blockEnd);
                    for (std::int64_t i = first; i < end; ++i)
                        samples[static_cast<std::size_t>(i - blockStart)] = probe(random);
                    if (options.probesDone)
                        options.probesDone->fetch_add(end - first, std::memory_order_relaxed);
                }
                blockDone.arrive_and_wait();
            }
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
            }
            // The others finish without it, and their answer is thrown away.
            blockDone.arrive_and_drop();
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure) std::rethrow_exception(failure);
}

// One probe of the scan order's tree at a time.
class ScanProber {
public:
    ScanProber(const Veld& board, const SearchTables& tables, int countedPieces)
        : board_(board), tree_(board, tables), countedPieces_(countedPieces) {}

    ProbeSample operator()(std::mt19937_64& random) {
        ScanTree& tree = tree_;
        tree.reset();
        double weight = 1;
        ProbeSample sample;
        int cell = 1;
        int piecesLeft = board_.emptyCount() / PieceCells;
        for (;;) {
            const int anchor = tree.anchor(cell);
            if (piecesLeft <= countedPieces_) {
                // Near the leaves the tree is small and its shape varies most: counting it
                // outright costs little and takes most of the chance out of the estimate.
                double tailMoves = 0, tailSolutions = 0;
                tree.searchBelow(anchor, tailMoves, tailSolutions);
                sample.moves += weight * tailMoves;
                sample.solutions = weight * tailSolutions;
                break;
            }
            if (anchor == 0) {
                sample.solutions = weight;
                break;
            }
            tree.choices(anchor, choices_);
            sample.moves += weight * static_cast<double>(choices_.size());
            children_.clear();
            for (const Choice& c : choices_)
                if (c.child) children_.push_back(&c);
            if (children_.empty()) break;
            const Choice& next = *children_[random() % children_.size()];
            weight *= static_cast<double>(children_.size());
            tree.place(anchor, next.piece, next.orient);
            cell = anchor;
            --piecesLeft;
        }
        return sample;
    }

private:
    const Veld& board_;
    ScanTree tree_;
    int countedPieces_;
    std::vector<Choice> choices_;
    std::vector<const Choice*> children_;
};

// One walk of the fewest-choices order's tree at a time, made by a search of its own over the
// board's tables, which the probers on every thread share.
class FewestProber {
public:
    FewestProber(const Veld& board, std::shared_ptr<const FewestTables> tables, bool distinct,
                 int countedPieces)
        : grid_(std::make_unique<Veld>(board)),
          search_(std::make_unique<FewestSearch>(*grid_, std::move(tables))),
          countedPieces_(countedPieces) {
        search_->setDistinct(distinct);
    }

    ProbeSample operator()(std::mt19937_64& random) {
        const FewestSearch::Descent d = search_->descend(random, countedPieces_);
        return {d.moves, d.solutions};
    }

private:
    std::unique_ptr<Veld> grid_; // the search's board, where it stays put
    std::unique_ptr<FewestSearch> search_;
    int countedPieces_;
};

// The estimate from `options.probes` probes, each thread probing with one from
// `makeProber`. A board with no empty square has nothing to search: its one covering is the
// board itself.
template <class MakeProber>
SearchEstimate Estimated(const EstimateOptions& options, bool nothingToSearch,
                         MakeProber makeProber) {
    SearchEstimate result;
    result.probes = options.probes > 0 ? options.probes : 1;
    if (nothingToSearch) {
        result.nothingToSearch = true;
        result.solutions.mean = 1;
        return result;
    }
    Sampler moves, solutions;
    SampleProbes(result.probes, options, makeProber, moves, solutions);
    result.moves = moves.estimate();
    result.solutions = solutions.estimate();
    return result;
}

// Lets a search run until the time is up, looking at the clock only at its refreshes.
template <class Host, class Search> class TimedHost : public Host {
public:
    explicit TimedHost(double seconds) : seconds_(seconds) {}
    void reportSolution(Search&) override {}
    void refresh(Search& search) override {
        if (search.elapsedSeconds() >= seconds_) search.requestStop();
    }

private:
    double seconds_;
};

// The moves a second `search` makes in about `seconds`; 0 when it makes none.
template <class Host, class Search> double MeasuredRate(Search& search, double seconds) {
    TimedHost<Host, Search> host(seconds);
    search.Solve(host);
    const double elapsed = search.elapsedSeconds();
    if (search.moveCount() == 0 || elapsed <= 0) return 0;
    return static_cast<double>(search.moveCount()) / elapsed;
}

} // namespace

SearchEstimate EstimateSearch(const Veld& board, const PieceCatalogue& pieces,
                              const EstimateOptions& options) {
    const std::unique_ptr<const SearchTables> tables = TablesFor(pieces);
    return Estimated(options, ScanTree(board, *tables).anchor(1) == 0,
                     [&] { return ScanProber(board, *tables, options.countedPieces); });
}

double MeasureSearchRate(const Veld& board, const PieceCatalogue& pieces, double seconds) {
    Veld grid = board;
    Solver solver(grid, pieces);
    solver.setRefreshInterval(1 << 18);
    return MeasuredRate<SearchHost>(solver, seconds);
}

SearchEstimate EstimateFewestSearch(const Veld& board, const PieceCatalogue& pieces,
                                    const EstimateOptions& options, bool distinct) {
    const bool nothingToSearch = board.emptyCount() == 0;
    const std::shared_ptr<const FewestTables> tables =
        nothingToSearch ? nullptr : FewestSearch::BuildTables(board, pieces);
    return Estimated(options, nothingToSearch,
                     [&] { return FewestProber(board, tables, distinct, options.countedPieces); });
}

double MeasureFewestRate(const Veld& board, const PieceCatalogue& pieces, double seconds,
                         bool distinct) {
    Veld grid = board;
    FewestSearch search(grid, pieces);
    search.setDistinct(distinct);
    search.setRefreshInterval(1 << 12);
    return MeasuredRate<FewestHost>(search, seconds);
}

double SearchShare(const Veld& board, const PieceCatalogue& pieces, const SearchState& state) {
    const std::unique_ptr<const SearchTables> tables = TablesFor(pieces);
    ScanTree tree(board, *tables);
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
