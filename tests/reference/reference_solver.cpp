#include "tests/reference/reference_solver.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace tessal::reference {

Grid GridOf(const Veld& veld) {
    Grid grid{};
    for (int i = 0; i < GridSize; ++i)
        grid[static_cast<std::size_t>(i)] = veld.cell(i);
    return grid;
}

std::string Picture(const Grid& grid, int width, int height) {
    static const char pieceChars[] = "0123456789abcdefghijklmnopqrstuvwxy";
    std::string text;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const std::int32_t code = ReadCell(grid, row * 30 + column + 1);
            if (code == -1)
                text += '#';
            else if (code == 0)
                text += '.';
            else if (code >= 1 && code <= 35)
                text += pieceChars[code - 1];
            else
                text += '?';
        }
        text += '\n';
    }
    return text;
}

std::int32_t ReadCell(const Grid& grid, int index) {
    if (index < 0 || index >= GridSize) return -1;
    return grid[static_cast<std::size_t>(index)];
}

namespace {

bool IsEmpty(const Grid& grid, int index) {
    return ReadCell(grid, index) == 0;
}
bool IsCovered(const Grid& grid, int index) {
    return ReadCell(grid, index) != 0;
}

} // namespace

bool ReferenceHoleCheck(const Grid& grid, int anchor) {
    const int a = anchor;
    auto empty = [&](int offset) { return IsEmpty(grid, a + offset); };
    auto covered = [&](int offset) { return IsCovered(grid, a + offset); };

    // 1: a single square enclosed to the right of the anchor.
    if (empty(1) && covered(2) && covered(31)) return false;
    // 2: one to three squares enclosed below and to the right, unless the row to the
    // right stays open for three squares.
    if (empty(31) && covered(30) && covered(32) && covered(61) &&
        !(empty(1) && empty(2) && empty(3)))
        return false;
    // 3: a single square enclosed below and to the left.
    if (empty(29) && covered(28) && covered(30) && covered(59)) return false;
    // 4: a single square enclosed two rows down.
    if (empty(60) && covered(30) && covered(59) && covered(61) && covered(90)) return false;
    // 5: a single square enclosed two to the right.
    if (empty(2) && covered(1) && covered(3) && covered(32)) return false;
    // 6: a single square enclosed right below the anchor.
    if (empty(30) && covered(29) && covered(31) && covered(60)) return false;
    // 7: two rows down and one to the left, unless the row below is open to the left for
    // three squares. It deliberately does not look at A+30.
    if (empty(59) && covered(58) && covered(60) && covered(89) &&
        !(empty(27) && empty(28) && empty(29)))
        return false;
    return true;
}

namespace {

// One run, with the state of the search held exactly as the text of the algorithm names
// it. Nothing here is tuned for speed.
class Run {
public:
    Run(const Veld& veld, const PieceCatalogue& pieces, const Options& options)
        : Veld_(GridOf(veld)), VeldWidth_(veld.VeldWidth), VeldHeight_(veld.VeldHeight),
          pieces_(pieces), options_(options) {
        if (options_.refreshInterval <= 0)
            throw std::invalid_argument("the refresh interval must be positive");
    }

    Result Solve() {
        BeginSearch();
        while (!Done_)
            Step();
        result_.MoveCount = MoveCount_;
        result_.SolutionCount = SolutionCount_;
        result_.stopped = stopped_;
        result_.finalGrid = Veld_;
        result_.CurCell = CurCell_;
        result_.CurPiece = CurPiece_;
        result_.CurOrient = CurOrient_;
        result_.Depth = Depth_;
        result_.PlacedCell = PlacedCell_;
        result_.PlacedPiece = PlacedPiece_;
        result_.PlacedOrient = PlacedOrient_;
        return std::move(result_);
    }

private:
    std::int32_t Read(int index) const { return ReadCell(Veld_, index); }

    void Write(int index, std::int32_t code) {
        // A placement only ever writes cells that have just read 0, so an index outside
        // the grid here means the search itself has gone wrong.
        if (index < 0 || index >= GridSize)
            throw std::logic_error("write outside the grid at index " + std::to_string(index));
        Veld_[static_cast<std::size_t>(index)] = code;
    }

    std::int32_t Offset(int piece, int orientation, int k) const {
        return pieces_.PieceOffsets[static_cast<std::size_t>(piece)][static_cast<std::size_t>(
            orientation)][static_cast<std::size_t>(k)];
    }

    std::int32_t OrientationCount(int piece) const {
        return pieces_.OrientationCount[static_cast<std::size_t>(piece)];
    }

    bool& PieceUsed(int piece) { return PieceUsed_[static_cast<std::size_t>(piece)]; }

    void BeginSearch() {
        ScanLimit_ = VeldHeight_ * 30;
        for (int p = 1; p <= 35; ++p)
            PieceUsed(p) = false;
        CurCell_ = 1;
        Depth_ = 0;
        CurOrient_ = 0;
        CurPiece_ = 1;
        StopRequested_ = false;
        Done_ = false;
        MoveCount_ = 0;
        SolutionCount_ = 0;
    }

    void NextFreePiece() {
        do {
            ++CurPiece_;
        } while (CurPiece_ <= 35 && PieceUsed(CurPiece_));
        CurOrient_ = 0;
    }

    void ReportSolution() {
        ++SolutionCount_;
        result_.solutions.push_back(
            SolutionEvent{SolutionCount_, MoveCount_, Picture(Veld_, VeldWidth_, VeldHeight_)});
        if (options_.maxSolutions > 0 && SolutionCount_ >= options_.maxSolutions)
            StopRequested_ = true;
    }

    void Refresh(int anchor, int piece, bool passed) {
        result_.refreshes.push_back(RefreshEvent{MoveCount_, Veld_, anchor, piece, passed});
        if (options_.onRefresh) options_.onRefresh(MoveCount_);
    }

    void Step() {
        // 1. Scan for the first empty cell from where we are.
        while (CurCell_ < ScanLimit_ && Read(CurCell_) != 0)
            ++CurCell_;

        // 2.
        bool Found = false;
        const int A = CurCell_;

        // 3. Try the free pieces and their orientations at the anchor.
        if (CurCell_ < ScanLimit_) {
            while (CurPiece_ <= 35 && !Found) {
                while (CurOrient_ < OrientationCount(CurPiece_) && !Found) {
                    ++CurOrient_;
                    Found = true;
                    for (int k = 1; k <= 5; ++k) {
                        if (Read(A + Offset(CurPiece_, CurOrient_, k)) != 0) {
                            Found = false;
                            break;
                        }
                    }
                }
                if (!Found) NextFreePiece();
            }
        } else {
            ReportSolution();
        }

        // 4. Place it.
        if (Found) {
            const int placed = CurPiece_;
            for (int k = 0; k <= 5; ++k)
                Write(A + Offset(CurPiece_, CurOrient_, k), CurPiece_);
            PieceUsed(CurPiece_) = true;
            ++Depth_;
            PlacedCell_[static_cast<std::size_t>(Depth_)] = A;
            PlacedPiece_[static_cast<std::size_t>(Depth_)] = CurPiece_;
            PlacedOrient_[static_cast<std::size_t>(Depth_)] = CurOrient_;
            CurPiece_ = 0;
            NextFreePiece();
            ++MoveCount_;
            Found = ReferenceHoleCheck(Veld_, CurCell_);
            if (MoveCount_ % options_.refreshInterval == 0) Refresh(A, placed, Found);
            if (MoveCount_ == options_.moveLimit) StopRequested_ = true;
        }

        // 5. Nothing stands at the anchor: finished, or back to the last placement.
        if (!Found) {
            if (Depth_ < 1) {
                Done_ = true;
            } else {
                CurOrient_ = PlacedOrient_[static_cast<std::size_t>(Depth_)];
                CurPiece_ = PlacedPiece_[static_cast<std::size_t>(Depth_)];
                CurCell_ = PlacedCell_[static_cast<std::size_t>(Depth_)];
                --Depth_;
                PieceUsed(CurPiece_) = false;
                for (int k = 0; k <= 5; ++k)
                    Write(CurCell_ + Offset(CurPiece_, CurOrient_, k), 0);
            }
        }

        // 6. A stop asked for during this step, or the move budget used up.
        if (StopRequested_) {
            Done_ = true;
            stopped_ = true;
        }
    }

    Grid Veld_;
    std::int32_t VeldWidth_;
    std::int32_t VeldHeight_;
    const PieceCatalogue& pieces_;
    Options options_;

    std::array<bool, PieceCount + 1> PieceUsed_{};
    std::array<std::int32_t, PieceCount + 1> PlacedCell_{};
    std::array<std::int32_t, PieceCount + 1> PlacedPiece_{};
    std::array<std::int32_t, PieceCount + 1> PlacedOrient_{};
    std::int32_t ScanLimit_ = 0;
    std::int32_t CurCell_ = 0;
    std::int32_t CurPiece_ = 0;
    std::int32_t CurOrient_ = 0;
    std::int32_t Depth_ = 0;
    std::int64_t MoveCount_ = 0;
    std::int64_t SolutionCount_ = 0;
    bool StopRequested_ = false;
    bool Done_ = false;
    bool stopped_ = false;

    Result result_;
};

} // namespace

Result ReferenceSolve(const Veld& veld, const PieceCatalogue& pieces, const Options& options) {
    return Run(veld, pieces, options).Solve();
}

} // namespace tessal::reference
