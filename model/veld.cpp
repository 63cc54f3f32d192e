#include "model/veld.h"

namespace tessal {

std::int32_t Veld::cellAt(int row, int column) const {
    if (row < 0 || row >= VeldHeight || column < 0 || column >= VeldWidth) return Wall;
    return cell(CellIndex(row, column));
}

void Veld::ResetVeld() {
    cells.fill(Wall);
}

void Veld::OpenVeld() {
    // The rectangle is clamped to the grid so that a malformed size can never open a
    // separator or a cell past the end.
    const int rows = VeldHeight < MaxVeldHeight ? VeldHeight : MaxVeldHeight;
    const int columns = VeldWidth < MaxVeldWidth ? VeldWidth : MaxVeldWidth;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            setCell(CellIndex(r, c), Empty);
}

void Veld::ClearPlacements() {
    for (int i = 0; i < VeldCells; ++i)
        if (cells[static_cast<std::size_t>(i)] != Wall) cells[static_cast<std::size_t>(i)] = Empty;
}

int Veld::playableCount() const {
    int n = 0;
    for (int i = 0; i < VeldCells; ++i)
        n += cells[static_cast<std::size_t>(i)] != Wall;
    return n;
}

int Veld::emptyCount() const {
    int n = 0;
    for (int i = 0; i < VeldCells; ++i)
        n += cells[static_cast<std::size_t>(i)] == Empty;
    return n;
}

} // namespace tessal
