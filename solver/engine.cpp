#include "solver/engine.h"

#include <algorithm>

#include "solver/holecheck.h"

namespace tessal {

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
    host.runBegins(*this);
    StopRequested_.store(false, std::memory_order_relaxed);
    MoveCount_ = 0;
    SolutionCount_ = 0;
    StartTime_ = std::chrono::steady_clock::now();
}

void Solver::NextFreePiece() {
    SearchState& s = state_;
    do {
        ++s.CurPiece;
    } while (s.CurPiece <= PieceCount && s.PieceUsed[static_cast<std::size_t>(s.CurPiece)]);
    s.CurOrient = 0;
}

bool Solver::HoleCheck() const {
    return TheHoleTable().accepts(HolePattern(&veld_.cells[static_cast<std::size_t>(state_.CurCell)]));
}

void Solver::Solve(SearchHost& host) {
    BeginSearch(host);
    runFrom(host);
}

void Solver::Resume(SearchHost& host, const SearchState& state, std::int64_t moveCount,
                    std::int32_t solutionCount) {
    BeginSearch(host);
    state_ = state;
    MoveCount_ = moveCount;
    SolutionCount_ = solutionCount;
    runFrom(host);
}

void Solver::runFrom(SearchHost& host) {
    exhausted_ = false;
    try {
        runLoop(host);
    } catch (...) {
        host.runEnds(*this, stopRequested());
        throw;
    }
    host.runEnds(*this, stopRequested());
}

void Solver::runLoop(SearchHost& host) {
    SearchState& s = state_;
    std::int32_t* const cells = veld_.cells.data();
    auto offsetsOf = [this](std::int32_t piece, std::int32_t orient) -> const Orientation& {
        return pieces_.PieceOffsets[static_cast<std::size_t>(piece)][static_cast<std::size_t>(orient)];
    };

    bool done = false;
    while (!done) {
        // 1. The anchor is the first empty cell at or after the current one.
        while (s.CurCell < ScanLimit_ && cells[s.CurCell] != Empty) ++s.CurCell;

        bool found = false;
        if (s.CurCell < ScanLimit_) {
            // 3. The first free piece and orientation, from where the last try left off,
            // whose five other cells are empty. Cells past the grid read -1 from the padding.
            const std::int32_t* anchor = cells + s.CurCell;
            while (s.CurPiece <= PieceCount && !found) {
                const std::int32_t count = pieces_.OrientationCount[static_cast<std::size_t>(s.CurPiece)];
                while (s.CurOrient < count && !found) {
                    ++s.CurOrient;
                    const Orientation& o = offsetsOf(s.CurPiece, s.CurOrient);
                    found = true;
                    for (int k = 1; k < PieceCells; ++k) {
                        if (anchor[o[static_cast<std::size_t>(k)]] != Empty) {
                            found = false;
                            break;
                        }
                    }
                }
                if (!found) NextFreePiece();
            }
        } else {
            ++SolutionCount_;
            host.reportSolution(*this);
        }

        if (found) {
            // 4. Place it, count it, and let the hole check decide whether it stays.
            const Orientation& o = offsetsOf(s.CurPiece, s.CurOrient);
            for (int k = 0; k < PieceCells; ++k) cells[s.CurCell + o[static_cast<std::size_t>(k)]] = s.CurPiece;
            s.PieceUsed[static_cast<std::size_t>(s.CurPiece)] = true;
            ++s.Depth;
            s.PlacedCell[static_cast<std::size_t>(s.Depth)] = s.CurCell;
            s.PlacedPiece[static_cast<std::size_t>(s.Depth)] = s.CurPiece;
            s.PlacedOrient[static_cast<std::size_t>(s.Depth)] = s.CurOrient;
            s.CurPiece = 0;
            NextFreePiece();
            ++MoveCount_;
            found = HoleCheck();
            // Rejected placements count too, and the refresh shows them before they go.
            if (MoveCount_ % refreshInterval_ == 0) host.refresh(*this);
            if (MoveCount_ == moveLimit_) requestStop();
            if (found && splitCut_ > 0 && s.Depth >= splitCut_) {
                host.subtreeReached(*this);
                found = false;
            }
        }

        if (!found) {
            // 5. Backtrack: lift the last piece and go on with its next orientation.
            if (s.Depth <= floorDepth_) {
                done = true;
                exhausted_ = true;
            } else {
                const auto d = static_cast<std::size_t>(s.Depth);
                s.CurOrient = s.PlacedOrient[d];
                s.CurPiece = s.PlacedPiece[d];
                s.CurCell = s.PlacedCell[d];
                --s.Depth;
                s.PieceUsed[static_cast<std::size_t>(s.CurPiece)] = false;
                const Orientation& o = offsetsOf(s.CurPiece, s.CurOrient);
                for (int k = 0; k < PieceCells; ++k) cells[s.CurCell + o[static_cast<std::size_t>(k)]] = Empty;
                if (splitDepth_ > 0) splitCut_ = std::max(splitDepth_, std::min(splitCut_, s.Depth + 1));
            }
        }

        // 6. A stop request is honoured at the end of the step.
        if (stopRequested()) done = true;
    }
}

}  // namespace tessal
