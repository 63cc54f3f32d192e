#pragma once

#include <array>
#include <cstdint>

#include <QColor>

#include "model/veld.h"

class QPainter;

namespace tessal::render {

// Scale of every board picture: 20 pixels a square inside a one-pixel frame.
constexpr int SquarePixels = 20;

// A board of width x height squares is drawn as a picture of this many pixels.
constexpr int PictureWidth(int veldWidth) {
    return veldWidth * SquarePixels + 2;
}
constexpr int PictureHeight(int veldHeight) {
    return veldHeight * SquarePixels + 2;
}

// The thirteen cell colours in the $BBGGRR notation the piece colours were chosen in
// (blue in the high byte). Entry 0 is the hatch of non-squares; entry (code mod 12) + 1
// colours an empty square or a piece.
extern const std::array<std::uint32_t, 13> CellColourTable;

// $BBGGRR -> an RGB colour.
QColor ColourFromBgr(std::uint32_t bgr);

// The colour a cell code is drawn in: solid for 0..35, the hatch colour for -1.
QColor CellColour(std::int32_t code);

// Paints one square of the board. Non-squares get a white diagonal cross-hatch that
// leaves the pixels between its lines as they were.
void DrawCell(QPainter& painter, const Veld& veld, int index);

// Paints the whole board from the surface's top-left corner: frame, squares and the
// black outlines between squares of different codes.
void DrawBoard(QPainter& painter, const Veld& veld);

} // namespace tessal::render
