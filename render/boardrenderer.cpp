#include "render/boardrenderer.h"

#include <QBrush>
#include <QPainter>

namespace tessal::render {

const std::array<std::uint32_t, 13> CellColourTable = {
    0xFFFFFF, // white: the hatch of non-squares
    0xFFFF00, // aqua: empty, 12, 24
    0xFF0000, // blue: 1, 13, 25
    0x808080, // gray: 2, 14, 26
    0xFF00FF, // fuchsia: 3, 15, 27
    0x008000, // green: 4, 16, 28
    0x00FF00, // lime: 5, 17, 29
    0xC0C0C0, // silver: 6, 18, 30
    0x000080, // maroon: 7, 19, 31
    0x800080, // purple: 8, 20, 32
    0x0000FF, // red: 9, 21, 33
    0x00FFFF, // yellow: 10, 22, 34
    0x800000, // navy: 11, 23, 35
};

QColor ColourFromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

QColor CellColour(std::int32_t code) {
    const std::size_t entry = code < 0 ? 0 : static_cast<std::size_t>(code % 12 + 1);
    return ColourFromBgr(CellColourTable[entry]);
}

namespace {

const QColor Black(0, 0, 0);

// The hatch must only touch the pattern's own pixels: whatever lies beneath a
// non-square (white after a layout) shows through between the lines.
QBrush HatchBrush() {
    return QBrush(ColourFromBgr(CellColourTable[0]), Qt::DiagCrossPattern);
}

// A straight outline segment from (x, y) running `length` pixels right or down, end
// point excluded. Filled as a rectangle so no pen rule can add or drop a pixel.
void HorizontalLine(QPainter& painter, int x, int y, int length) {
    painter.fillRect(x, y, length, 1, Black);
}
void VerticalLine(QPainter& painter, int x, int y, int length) {
    painter.fillRect(x, y, 1, length, Black);
}

} // namespace

void DrawCell(QPainter& painter, const Veld& veld, int index) {
    const std::int32_t code = veld.cell(index);
    const QRect square(ColumnOf(index) * SquarePixels + 1, RowOf(index) * SquarePixels + 1,
                       SquarePixels, SquarePixels);
    if (code < 0)
        painter.fillRect(square, HatchBrush());
    else
        painter.fillRect(square, CellColour(code));
}

void DrawBoard(QPainter& painter, const Veld& veld) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBackgroundMode(Qt::TransparentMode);

    const int w = PictureWidth(veld.VeldWidth);
    const int h = PictureHeight(veld.VeldHeight);
    painter.fillRect(1, 1, w - 2, h - 2, HatchBrush());
    HorizontalLine(painter, 0, 0, w);
    HorizontalLine(painter, 0, h - 1, w);
    VerticalLine(painter, 0, 0, h);
    VerticalLine(painter, w - 1, 0, h);

    constexpr int Span =
        SquarePixels + 1; // an outline reaches one pixel into the next row or column
    for (int r = 0; r < veld.VeldHeight; ++r) {
        for (int c = 0; c < veld.VeldWidth; ++c) {
            const int index = CellIndex(r, c);
            DrawCell(painter, veld, index);
            const std::int32_t code = veld.cell(index);
            if (c >= 1 && code != veld.cell(index - 1))
                VerticalLine(painter, c * SquarePixels, r * SquarePixels, Span);
            if (r >= 1 && code != veld.cell(index - RowStride))
                HorizontalLine(painter, c * SquarePixels, r * SquarePixels, Span);
        }
    }
    painter.restore();
}

} // namespace tessal::render
