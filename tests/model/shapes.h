#pragma once

// Plain geometry on sets of (row, column) cells, kept apart from the catalogue so the tests
// can derive orientations, symmetries and offsets for themselves and compare.

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "model/pieces.h"

namespace tessal::testing {

using Cell = std::pair<int, int>; // row (down), column (right)
using Shape = std::vector<Cell>;  // cells in reading order

// A grid offset back to the cell it points at, relative to the anchor. Columns of a piece
// stay within -4..+5 of the anchor, so the rounding is unambiguous.
inline Cell DecodeOffset(int d) {
    const int r = (d + 15) / 30;
    return {r, d - 30 * r};
}

inline Shape CellsOf(const Orientation& o) {
    Shape cells;
    for (int d : o)
        cells.push_back(DecodeOffset(d));
    return cells;
}

// Sorted in reading order and moved so that the first cell is (0, 0).
inline Shape Normalise(Shape cells) {
    std::sort(cells.begin(), cells.end());
    const Cell first = cells.front();
    for (Cell& c : cells)
        c = {c.first - first.first, c.second - first.second};
    return cells;
}

inline std::vector<int> OffsetsOf(const Shape& normalised) {
    std::vector<int> offsets;
    for (const Cell& c : normalised)
        offsets.push_back(30 * c.first + c.second);
    return offsets;
}

inline std::vector<int> OffsetsOf(const Orientation& o) {
    return std::vector<int>(o.begin(), o.end());
}

// A picture such as "X../XXX": rows separated by '/', X a cell.
inline Shape FromPicture(const std::string& picture) {
    Shape cells;
    int row = 0, column = 0;
    for (char ch : picture) {
        if (ch == '/') {
            ++row;
            column = 0;
            continue;
        }
        if (ch == 'X') cells.push_back({row, column});
        ++column;
    }
    return Normalise(cells);
}

// The eight maps of the square, as seen on the board with row 0 at the top.
enum class Map {
    Identity,
    TurnClockwise,
    HalfTurn,
    TurnCounterClockwise,
    MirrorLeftRight,
    MirrorTopBottom,
    MirrorMainDiagonal, // top left to bottom right
    MirrorAntiDiagonal, // bottom left to top right
};
constexpr std::array<Map, 8> AllMaps = {
    Map::Identity,        Map::TurnClockwise,   Map::HalfTurn,           Map::TurnCounterClockwise,
    Map::MirrorLeftRight, Map::MirrorTopBottom, Map::MirrorMainDiagonal, Map::MirrorAntiDiagonal};

inline Cell Apply(Map m, Cell c) {
    const auto [r, k] = c;
    switch (m) {
    case Map::Identity:
        return {r, k};
    case Map::TurnClockwise:
        return {k, -r};
    case Map::HalfTurn:
        return {-r, -k};
    case Map::TurnCounterClockwise:
        return {-k, r};
    case Map::MirrorLeftRight:
        return {r, -k};
    case Map::MirrorTopBottom:
        return {-r, k};
    case Map::MirrorMainDiagonal:
        return {k, r};
    case Map::MirrorAntiDiagonal:
        return {-k, -r};
    }
    return c;
}

inline Shape Mapped(const Shape& shape, Map m) {
    Shape out;
    for (const Cell& c : shape)
        out.push_back(Apply(m, c));
    return Normalise(out);
}

// The same free shape whatever the orientation: the least of its eight images.
inline Shape Canonical(const Shape& shape) {
    Shape best = Mapped(shape, Map::Identity);
    for (Map m : AllMaps)
        best = std::min(best, Mapped(shape, m));
    return best;
}

inline bool EdgeConnected(const Shape& shape) {
    std::vector<Cell> reached{shape.front()};
    for (std::size_t i = 0; i < reached.size(); ++i) {
        const auto [r, c] = reached[i];
        for (Cell n : {Cell{r - 1, c}, Cell{r + 1, c}, Cell{r, c - 1}, Cell{r, c + 1}})
            if (std::find(shape.begin(), shape.end(), n) != shape.end() &&
                std::find(reached.begin(), reached.end(), n) == reached.end())
                reached.push_back(n);
    }
    return reached.size() == shape.size();
}

inline std::string Picture(const Shape& shape) {
    int minR = 0, maxR = 0, minC = 0, maxC = 0;
    for (auto [r, c] : shape) {
        minR = std::min(minR, r), maxR = std::max(maxR, r);
        minC = std::min(minC, c), maxC = std::max(maxC, c);
    }
    std::string text;
    for (int r = minR; r <= maxR; ++r) {
        if (r > minR) text += '/';
        for (int c = minC; c <= maxC; ++c)
            text += std::find(shape.begin(), shape.end(), Cell{r, c}) != shape.end() ? 'X' : '.';
    }
    return text;
}

} // namespace tessal::testing
