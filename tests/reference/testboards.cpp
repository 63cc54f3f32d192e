/*
 * Makes boards by opening a full rectangle, by reading text rows or by loading a catalogue entry;
 * none of them runs the board analysis.
 */
#include "tests/reference/testboards.h"

#include <algorithm>

#include "model/puzzels.h"

namespace tessal::reference {

Veld Rectangle(int width, int height) {
    Veld veld;
    veld.VeldWidth = width;
    veld.VeldHeight = height;
    veld.ResetVeld();
    veld.OpenVeld();
    return veld;
}

Veld FromRows(const std::vector<std::string>& rows) {
    Veld veld;
    veld.VeldHeight = static_cast<std::int32_t>(rows.size());
    veld.VeldWidth = 0;
    for (const std::string& row : rows)
        veld.VeldWidth = std::max(veld.VeldWidth, static_cast<std::int32_t>(row.size()));
    veld.ResetVeld();
    // Only "." squares are written, so walls, and the missing tail of a row shorter than the
    // widest, stay as ResetVeld left them.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '.')
                veld.setCell(CellIndex(static_cast<int>(r), static_cast<int>(c)), Empty);
    return veld;
}

// `entry` counts from 0 and must lie within PuzzelDefs.
Veld BuiltInPuzzle(int entry) {
    const Catalogue catalogue = MakeCatalogue();
    Veld veld;
    LoadPuzzel(veld, catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(entry)]);
    return veld;
}

} // namespace tessal::reference
