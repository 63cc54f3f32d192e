/*
 * Enumerates coverings by exhaustive backtracking and reduces them to one representative per
 * symmetry class. AllShapes turns catalogue offsets into sorted cell lists, which AllCoverings
 * tries on a Board; Symmetries expresses the board's own turns and mirrors as index permutations,
 * which Canonical applies to a covering. They all share one convention: squares stand in reading
 * order, and a covering's entry i belongs to square i.
 */
#include "tests/fewest/bruteforce.h"

#include <algorithm>
#include <functional>

namespace tessal::brute {

namespace {

// The three bits of t combine a diagonal swap with two sign changes, giving all eight turns and
// mirrors. With t = 5, cell (0,1) is swapped to (1,0), then negated to (-1,0); Normalise removes
// the negative coordinates.
Shape Transform(const Shape& shape, int t) {
    Shape out;
    for (auto [r, c] : shape) {
        int a = r, b = c;
        if (t & 4) std::swap(a, b); // mirror in the diagonal
        if (t & 1) a = -a;          // mirror top to bottom
        if (t & 2) b = -b;          // mirror left to right
        out.emplace_back(a, b);
    }
    return Normalise(out);
}

} // namespace

// Sorting makes equal shapes compare equal and puts the first cell in reading order at index 0,
// which AllCoverings relies on. Coordinates must stay below the starting minimum of 1000.
Shape Normalise(Shape shape) {
    int r0 = 1000, c0 = 1000;
    for (auto [r, c] : shape)
        r0 = std::min(r0, r), c0 = std::min(c0, c);
    for (auto& [r, c] : shape)
        r -= r0, c -= c0;
    std::sort(shape.begin(), shape.end());
    return shape;
}

std::vector<std::vector<Shape>> AllShapes(const PieceCatalogue& pieces) {
    std::vector<std::vector<Shape>> all(PieceCount + 1);
    for (int p = 1; p <= PieceCount; ++p) {
        // The flexible piece comes from its own table, so its shapes do not depend on what the
        // given catalogue holds for it.
        const Orientation& first = p == FlexiblePiece
                                       ? FlexibleFullSet[1]
                                       : pieces.PieceOffsets[static_cast<std::size_t>(p)][1];
        Shape base;
        for (std::int32_t d : first) {
            // Adding 15 rounds to the nearest row, so cells left of the start keep their row: 29
            // gives row 1, column -1.
            const int r = (d + 15) / 30;
            base.emplace_back(r, d - 30 * r);
        }
        // The set drops the repeats a symmetric piece produces.
        std::set<Shape> seen;
        for (int t = 0; t < 8; ++t)
            seen.insert(Transform(base, t));
        all[static_cast<std::size_t>(p)].assign(seen.begin(), seen.end());
    }
    return all;
}

Board::Board(const Veld& veld) : height(veld.VeldHeight), width(veld.VeldWidth) {
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (veld.cellAt(r, c) != Wall) squares.emplace_back(r, c);
}

// The binary search needs squares sorted, as the constructor's row-by-row scan leaves them.
bool Board::isSquare(int r, int c) const {
    return std::binary_search(squares.begin(), squares.end(), Cell{r, c});
}

std::vector<Covering> AllCoverings(const Board& board,
                                   const std::vector<std::vector<Shape>>& shapes) {
    std::vector<Covering> found;
    // Cells hold -1 for a wall, 0 for empty, otherwise the number of the piece lying there.
    std::vector<std::vector<int>> grid(static_cast<std::size_t>(board.height),
                                       std::vector<int>(static_cast<std::size_t>(board.width), -1));
    for (auto [r, c] : board.squares)
        grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = 0;
    std::vector<bool> used(PieceCount + 1, false);
    auto at = [&](int r, int c) -> int* {
        if (r < 0 || c < 0 || r >= board.height || c >= board.width) return nullptr;
        return &grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    };
    std::function<void()> search = [&]() {
        int er = -1, ec = -1;
        for (auto [r, c] : board.squares)
            if (*at(r, c) == 0) {
                er = r, ec = c;
                break;
            }
        // No empty square left means a complete covering; a board without squares yields one empty
        // covering.
        if (er < 0) {
            Covering covering;
            for (auto [r, c] : board.squares)
                covering.push_back(*at(r, c));
            found.push_back(covering);
            return;
        }
        for (int p = 1; p <= PieceCount; ++p) {
            if (used[static_cast<std::size_t>(p)]) continue;
            // All earlier squares are filled, so whichever piece covers this one must do so with
            // its first cell. That cell may lie right of column 0: first cell (0,1) on square
            // (2,3) gives a shift of (2,2).
            for (const Shape& shape : shapes[static_cast<std::size_t>(p)]) {
                // The shape's first cell in reading order goes on the empty square.
                const int dr = er - shape[0].first, dc = ec - shape[0].second;
                bool fits = true;
                for (auto [r, c] : shape) {
                    const int* cell = at(r + dr, c + dc);
                    fits = fits && cell && *cell == 0;
                }
                if (!fits) continue;
                for (auto [r, c] : shape)
                    *at(r + dr, c + dc) = p;
                used[static_cast<std::size_t>(p)] = true;
                search();
                // Undoing both the flag and the cells lets the next shape start from the same
                // position.
                used[static_cast<std::size_t>(p)] = false;
                for (auto [r, c] : shape)
                    *at(r + dr, c + dc) = 0;
            }
        }
    };
    search();
    return found;
}

std::vector<std::vector<int>> Symmetries(const Board& board) {
    std::vector<std::vector<int>> result;
    const Shape squares = board.squares;
    for (int t = 0; t < 8; ++t) {
        // Turn the squares with their index attached, move back to the origin.
        Shape moved;
        for (auto [r, c] : squares) {
            int a = r, b = c;
            if (t & 4) std::swap(a, b);
            if (t & 1) a = -a;
            if (t & 2) b = -b;
            moved.emplace_back(a, b);
        }
        // The image is moved to the corner of the squares' own bounding box, which need not be
        // (0,0) when outer rows or columns are walls.
        int r0 = 1000, c0 = 1000, s0 = 1000, t0 = 1000;
        for (auto [r, c] : moved)
            r0 = std::min(r0, r), c0 = std::min(c0, c);
        for (auto [r, c] : squares)
            s0 = std::min(s0, r), t0 = std::min(t0, c);
        std::vector<int> permutation;
        bool onto = true;
        for (auto [r, c] : moved) {
            const Cell target{r - r0 + s0, c - c0 + t0};
            const auto it = std::lower_bound(squares.begin(), squares.end(), target);
            if (it == squares.end() || *it != target) {
                onto = false;
                break;
            }
            permutation.push_back(static_cast<int>(it - squares.begin()));
        }
        // Different transforms can act alike, as top-to-bottom mirroring and the identity do on a
        // single row; each permutation is kept once.
        if (onto && std::find(result.begin(), result.end(), permutation) == result.end())
            result.push_back(permutation);
    }
    return result;
}

// Entry i moves to position to[i]: covering 5,2 under permutation 1,0 becomes 2,5, which is
// smaller and wins.
Covering Canonical(const Covering& covering, const std::vector<std::vector<int>>& symmetries) {
    Covering best = covering;
    for (const std::vector<int>& to : symmetries) {
        Covering image(covering.size());
        for (std::size_t i = 0; i < covering.size(); ++i)
            image[static_cast<std::size_t>(to[i])] = covering[i];
        best = std::min(best, image);
    }
    return best;
}

} // namespace tessal::brute
