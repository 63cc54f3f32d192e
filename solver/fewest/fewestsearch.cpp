#include "solver/fewest/fewestsearch.h"

#include <algorithm>
#include <utility>

#include "solver/fewest/boardsymmetry.h"
#include "solver/fewest/fewestboard.h"
#include "solver/fewest/fewesttables.h"

namespace tessal {

using fewest::Placement;

FewestSearch::FewestSearch(Veld& veld, const PieceCatalogue& pieces, const FewestSettings& settings)
    : FewestSearch(veld, BuildTables(veld, pieces, settings), settings) {}

FewestSearch::FewestSearch(Veld& veld, std::shared_ptr<const FewestTables> tables,
                           const FewestSettings& settings)
    : veld_(veld), settings_(settings), tables_(std::move(tables)),
      board_(std::make_unique<FewestBoard>(tables_, veld_, settings.wideLoops)) {}

std::shared_ptr<const FewestTables> FewestSearch::BuildTables(const Veld& veld,
                                                              const PieceCatalogue& pieces,
                                                              const FewestSettings& settings) {
    return std::make_shared<const FewestTables>(veld, pieces, settings.oneWord);
}

FewestSearch::~FewestSearch() = default;

void FewestSearch::setDistinct(bool distinct) {
    distinct_ = distinct;
    if (distinct && !symmetry_) symmetry_ = std::make_unique<BoardSymmetry>(veld_);
}

double FewestSearch::shareDone() const {
    if (exhausted_) return 1.0;
    // A number in mixed radix: each level's digit is how many of its square's entries lie
    // behind, its base the length of that square's list. Below the top of the stack the
    // entry at next - 1 is the one being searched under, so only those before it are done.
    const std::vector<FewestFrame>& frames = state_.frames;
    double share = 0;
    double weight = 1;
    for (std::size_t d = 0; d < frames.size(); ++d) {
        const FewestFrame& f = frames[d];
        const double size = tables_->end(f.cell) - tables_->begin(f.cell);
        if (size <= 0) break;
        const double done = d + 1 < frames.size() ? f.next - 1 : f.next;
        share += weight * std::max(done, 0.0) / size;
        weight /= size;
    }
    return std::min(share, 1.0);
}

std::size_t FewestSearch::placementCount() const {
    return tables_->placements.size();
}

double FewestSearch::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void FewestSearch::Solve(FewestHost& host) {
    moves_ = 0;
    solutions_ = 0;
    if (auto error = layState(FewestState{})) return; // cannot happen: the empty stack always lays
    run(host);
}

std::optional<std::string> FewestSearch::Resume(FewestHost& host, const FewestState& state,
                                                std::int64_t moveCount,
                                                std::int64_t solutionCount) {
    if (auto error = layState(state)) return error;
    moves_ = moveCount;
    solutions_ = solutionCount;
    run(host);
    return std::nullopt;
}

std::optional<std::string> FewestSearch::CheckState(const FewestState& state) const {
    // A board of its own over the same tables, on a grid of its own.
    Veld grid = veld_;
    FewestBoard board(tables_, grid, settings_.wideLoops);
    FewestState laid;
    return LayState(board, state, laid);
}

std::optional<std::string> FewestSearch::layState(const FewestState& state) {
    exhausted_ = false;
    return LayState(*board_, state, state_);
}

std::optional<std::string> FewestSearch::LayState(FewestBoard& board, const FewestState& state,
                                                  FewestState& laid) {
    board.reset();
    laid = FewestState{};
    const FewestTables& t = board.tables();

    const std::string wrong = "the search position does not belong to this board";
    if (state.frames.empty()) return std::nullopt;
    if (state.frames.size() > static_cast<std::size_t>(PieceCount)) return wrong;
    if (!board.viable(nullptr)) return wrong;
    const std::size_t last = state.frames.size() - 1;
    for (std::size_t d = 0; d <= last; ++d) {
        const FewestFrame& f = state.frames[d];
        // Each square must be the one the search would have chosen there.
        int square = -1;
        if (board.choose(square, nullptr) != FewestBoard::Choice::Branch || square != f.cell)
            return wrong;
        const auto size = static_cast<std::int32_t>(t.end(square) - t.begin(square));
        if (f.next < (d < last ? 1 : 0) || f.next > size) return wrong;
        if (d == last) break;
        const std::uint32_t slot = t.begin(square) + static_cast<std::uint32_t>(f.next - 1);
        const Placement& p = t.placementOf(slot);
        if (!(board.freePieces() >> p.piece & 1) || !board.fits(p)) return wrong;
        board.lay(p);
        if (!board.viable(&p)) return wrong;
    }
    laid = state;
    return std::nullopt;
}

// Inlined: it is the run loop's every move.
[[gnu::always_inline]] inline bool FewestSearch::enter(const Placement& p) {
    FewestBoard& b = *board_;
    b.layCells(p);
    if (!b.viable(&p)) {
        b.liftCells(p);
        return false;
    }
    b.layWindows(p);
    // With --distinct, a position whose every completion has a smaller image is dead too.
    if (distinct_ && !symmetry_->mayLead(veld_, b.freePieces(), &b)) {
        b.lift(p);
        return false;
    }
    return true;
}

[[gnu::always_inline]] inline FewestSearch::Node FewestSearch::nodeAt(const Placement* last,
                                                                      int& square) {
    switch (board_->choose(square, last)) {
    case FewestBoard::Choice::Branch:
        return Node::Branch;
    case FewestBoard::Choice::Covered:
        // With --distinct only the representative of its class counts.
        return !distinct_ || symmetry_->isRepresentative(veld_) ? Node::Covered : Node::Dead;
    case FewestBoard::Choice::Dead:
        break;
    }
    return Node::Dead;
}

FewestSearch::Descent FewestSearch::descend(std::mt19937_64& random, int countedPieces) {
    Descent result;
    FewestBoard& b = *board_;
    const FewestTables& t = *tables_;
    // A run may have left pieces on the board; the walks before lift theirs.
    if (!b.empty() && layState(FewestState{}))
        return result; // cannot happen: the empty stack always lays
    if (!b.viable(nullptr)) return result;
    const std::uint32_t most = t.mostEntries();
    // Per level: the fitting placements at its square (CollectFits writes one slot past the
    // last), then those the search goes below.
    std::vector<std::uint32_t> fits((PieceCount + 1) * (static_cast<std::size_t>(most) + 1));
    std::vector<std::uint32_t> children;
    std::vector<const Placement*> laid;

    // The search's own step at a node: the square it branches on (or the end of the branch,
    // a covering counted), and its fitting placements, written from `fit`, whose moves count
    // `weight` each. The number of them; -1 at a leaf.
    auto open = [&](const Placement* last, std::uint32_t* fit, double weight, Descent& counts) {
        int square = -1;
        switch (nodeAt(last, square)) {
        case Node::Covered:
            counts.solutions += weight;
            return -1;
        case Node::Dead:
            return -1;
        case Node::Branch:
            break;
        }
        const int n = b.collect(square, fit);
        counts.moves += weight * n;
        return n;
    };
    // The rest of the tree below a node, counted by searching it.
    auto countBelow = [&](auto& self, const Placement* last, std::size_t depth,
                          Descent& counts) -> void {
        std::uint32_t* fit = fits.data() + depth * (most + 1);
        const int n = open(last, fit, 1, counts);
        for (int k = 0; k < n; ++k) {
            const Placement& p = t.placementOf(fit[k]);
            if (!enter(p)) continue;
            self(self, &p, depth + 1, counts);
            b.lift(p);
        }
    };

    double weight = 1;
    const Placement* last = nullptr;
    for (;;) {
        if (b.emptyCount() <= countedPieces * PieceCells) {
            Descent tail;
            countBelow(countBelow, last, laid.size(), tail);
            result.moves += weight * tail.moves;
            result.solutions += weight * tail.solutions;
            break;
        }
        std::uint32_t* fit = fits.data();
        const int n = open(last, fit, weight, result);
        children.clear();
        for (int k = 0; k < n; ++k) {
            const Placement& p = t.placementOf(fit[k]);
            if (enter(p)) {
                children.push_back(fit[k]);
                b.lift(p);
            }
        }
        if (children.empty()) break;
        // mt19937_64 and a plain remainder: the standard fixes both exactly, so a seed gives
        // the same walks everywhere.
        const std::uint32_t i = children[random() % children.size()];
        weight *= static_cast<double>(children.size());
        const Placement& p = t.placementOf(i);
        b.lay(p);
        laid.push_back(&p);
        last = &p;
    }
    while (!laid.empty()) {
        b.lift(*laid.back());
        laid.pop_back();
    }
    return result;
}

std::optional<FewestSearch::GivenWork> FewestSearch::giveAwayRest(int frame) {
    if (!cursor_) return std::nullopt;
    const std::vector<FewestFrame>& frames = state_.frames;
    // Frames below the floor belong to other searches; the one at the floor's edge is this
    // search's from its next placement on. Only a frame whose placement is laid can be
    // given away: the search then ends when it comes back to it.
    const int lowest = std::max(floor_ - 1, 0);
    const int top = static_cast<int>(frames.size()) - 2;
    auto hasRest = [&](int j) {
        const auto i = static_cast<std::size_t>(j);
        return ready_[i] && cursor_[i] < fitCount_[i];
    };
    int chosen = -1;
    for (int j = std::max(lowest, frame); j <= top && chosen < 0; ++j)
        if (hasRest(j)) chosen = j;
    for (int j = std::min(top, frame - 1); j >= lowest && chosen < 0; --j)
        if (hasRest(j)) chosen = j;
    if (chosen < 0) return std::nullopt;
    const auto end = static_cast<std::ptrdiff_t>(chosen);
    GivenWork given;
    given.rest.frames.assign(frames.begin(), frames.begin() + end + 1);
    // A frame below the one the run was continued at has not had its placements listed
    // yet: whatever it has left goes with the rest above.
    bool above = false;
    for (int j = lowest; j < chosen && !above; ++j)
        above = !ready_[static_cast<std::size_t>(j)] || hasRest(j);
    if (above) {
        given.above = FewestState{};
        given.above->frames.assign(frames.begin(), frames.begin() + end);
        given.aboveFloor = floor_;
    }
    floor_ = chosen + 2;
    return given;
}

void FewestSearch::run(FewestHost& host) {
    FewestBoard& b = *board_;
    const FewestTables& t = *tables_;
    std::vector<FewestFrame>& frames = state_.frames;
    frames.reserve(PieceCount + 1);
    stop_.store(false, std::memory_order_relaxed);
    start_ = std::chrono::steady_clock::now();
    exhausted_ = false;
    refused_ = false;
    bool stopped = false;
    host.runBegins(*this);

    // Per level of the stack: the fitting placements at its square, and how far they are tried.
    const std::uint32_t most = t.mostEntries();
    // One more than the most fitting placements: CollectFits writes one slot past the last.
    std::vector<std::uint32_t> fits((PieceCount + 1) * static_cast<std::size_t>(most) + 1);
    std::array<int, PieceCount + 1> fitCount{};
    std::array<int, PieceCount + 1> cursor{};
    std::array<bool, PieceCount + 1> ready{};
    struct Levels {
        FewestSearch& search;
        ~Levels() {
            search.fitCount_ = nullptr;
            search.cursor_ = nullptr;
            search.ready_ = nullptr;
        }
    } levels{*this};
    fitCount_ = fitCount.data();
    cursor_ = cursor.data();
    ready_ = ready.data();

    auto placementAt = [&](const FewestFrame& f) -> const Placement& {
        return t.placementOf(t.begin(f.cell) + static_cast<std::uint32_t>(f.next - 1));
    };
    auto report = [&]() {
        ++solutions_;
        host.reportSolution(*this);
        if (refused_) --solutions_;
    };
    // After a placement that stands: branch on the next square, or report the covering. The
    // frame on top then holds an empty square again.
    auto descend = [&](const Placement* last) {
        int square = -1;
        switch (nodeAt(last, square)) {
        case Node::Branch:
            frames.push_back(FewestFrame{square, 0});
            ready[frames.size() - 1] = false;
            return;
        case Node::Covered:
            report();
            break;
        case Node::Dead:
            break;
        }
        if (!frames.empty()) b.lift(placementAt(frames.back()));
    };

    try {
        if (frames.empty()) {
            // The start of the run: the board itself may be beyond covering, or covered.
            if (b.viable(nullptr)) descend(nullptr);
            // A board covered before any step: the next run reports it again from the start.
            stopped = refused_;
        }
        while (!stopped && !frames.empty()) {
            FewestFrame& f = frames.back();
            const int square = f.cell;
            // The placements that fit at the square, found once when the search first stands
            // here (at the top of the stack nothing below has changed since it chose the
            // square); the frame's `next` says how far they have been tried.
            const std::size_t depth = frames.size() - 1;
            std::uint32_t* fit = fits.data() + depth * most;
            if (!ready[depth]) {
                fitCount[depth] = b.collect(square, fit);
                cursor[depth] = 0;
                ready[depth] = true;
            }
            const std::uint32_t from = t.begin(square) + static_cast<std::uint32_t>(f.next);
            int k = cursor[depth];
            while (k < fitCount[depth] && fit[k] < from)
                ++k;
            cursor[depth] = k + 1;
            if (k >= fitCount[depth]) {
                // Nothing more at this square: back to the square above, unless that lies
                // below the floor, where another search goes on.
                if (frames.size() <= static_cast<std::size_t>(floor_)) break;
                frames.pop_back();
                if (!frames.empty()) b.lift(placementAt(frames.back()));
                continue;
            }
            const std::uint32_t i = fit[k];
            f.next = static_cast<std::int32_t>(i - t.begin(square) + 1);
            const Placement& p = t.placementOf(i);
            ++moves_;
            if (enter(p)) descend(&p);

            if (refused_) {
                // Undone as a step: the placement that completed the covering is tried again.
                --f.next;
                --moves_;
                stopped = true;
                break;
            }
            // The end of a step.
            if (moves_ % refreshInterval_ == 0 || refreshAsked_.load(std::memory_order_relaxed)) {
                refreshAsked_.store(false, std::memory_order_relaxed);
                host.refresh(*this);
            }
            if (moves_ >= moveLimit_ || stopRequested()) {
                stopped = !frames.empty();
                break;
            }
        }
    } catch (...) {
        host.runEnds(*this, true);
        throw;
    }
    exhausted_ = !stopped;
    host.runEnds(*this, stopped);
}

} // namespace tessal
