#pragma once

// What a board's picture must look like, pixel by pixel, written out directly from the
// board and the colours' names: the expectation the renderer and the picture files are
// held against.

#include <QColor>

#include "model/veld.h"

namespace tessal::testing {

// The colour names under which the pieces' colours are known, for code mod 12.
inline QColor NamedColour(int code) {
    static const char* const names[12] = {"aqua",   "blue", "gray",   "fuchsia",
                                          "green",  "lime", "silver", "maroon",
                                          "purple", "red",  "yellow", "navy"};
    return QColor(QLatin1String(names[code % 12]));
}

// What pixel (x, y) of a board drawn onto a white picture must be: the frame, the outlines
// between squares of different codes (each 21 pixels, on the last pixel row or column of
// the square before it), the squares' colours, white for non-squares.
inline QColor ExpectedPixel(const Veld& v, int x, int y) {
    const int w = v.VeldWidth * 20 + 2;
    const int h = v.VeldHeight * 20 + 2;
    auto code = [&](int r, int c) { return v.cellAt(r, c); };
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return Qt::black;
    // Outline of square (r, c) on its left: column c*20, rows r*20 .. r*20+20.
    for (int r = 0; r < v.VeldHeight; ++r)
        for (int c = 1; c < v.VeldWidth; ++c)
            if (code(r, c) != code(r, c - 1) && x == c * 20 && y >= r * 20 && y <= r * 20 + 20)
                return Qt::black;
    // Outline of square (r, c) on its top: row r*20, columns c*20 .. c*20+20.
    for (int r = 1; r < v.VeldHeight; ++r)
        for (int c = 0; c < v.VeldWidth; ++c)
            if (code(r, c) != code(r - 1, c) && y == r * 20 && x >= c * 20 && x <= c * 20 + 20)
                return Qt::black;
    const int square = code((y - 1) / 20, (x - 1) / 20);
    return square < 0 ? QColor(Qt::white) : NamedColour(square);
}

} // namespace tessal::testing
