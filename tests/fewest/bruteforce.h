#pragma once

// Every covering of a small board, by the plainest search there is: the first empty square in
// reading order, every free piece in every shape. The shapes are made here by turning and
// mirroring each piece's first orientation, so they do not come from the engine's tables.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/pieces.h"
#include "model/veld.h"

namespace tessal::brute {

using Cell = std::pair<int, int>; // row, column
using Shape = std::vector<Cell>;  // sorted, moved so that its smallest row and column are 0

// A covering: the piece on each square of the board, squares in reading order.
using Covering = std::vector<int>;

// All distinct shapes of each piece 1..35 (index 0 empty).
std::vector<std::vector<Shape>> AllShapes(const PieceCatalogue& pieces);

// The shape's cells moved to the origin and sorted.
Shape Normalise(Shape shape);

struct Board {
    explicit Board(const Veld& veld);
    int height = 0, width = 0;
    std::vector<Cell> squares; // reading order
    bool isSquare(int r, int c) const;
};

std::vector<Covering> AllCoverings(const Board& board,
                                   const std::vector<std::vector<Shape>>& shapes);

// The eight turns and mirror images of the plane that carry the board's squares onto
// themselves, each given as the permutation of square positions (index into squares).
std::vector<std::vector<int>> Symmetries(const Board& board);

// The smallest of the covering's images (the covering itself included), compared as
// sequences of piece numbers.
Covering Canonical(const Covering& covering, const std::vector<std::vector<int>>& symmetries);

} // namespace tessal::brute
