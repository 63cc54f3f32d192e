#include "solver/scan/holecheck.h"

namespace tessal {

namespace {

// Bit positions of the cells in HoleCheckOffsets.
enum Cell : int { A1, A2, A3, A27, A28, A29, A30, A31, A32, A58, A59, A60, A61, A89, A90 };

} // namespace

bool HoleCheckAccepts(std::uint32_t pattern) {
    auto empty = [pattern](Cell c) { return ((pattern >> c) & 1) != 0; };
    auto covered = [&](Cell c) { return !empty(c); };

    // Each rule names an empty cell whose remaining neighbours are all covered; the
    // neighbours not listed are the anchor itself or cells before it, covered anyway.
    if (empty(A1) && covered(A2) && covered(A31)) return false;
    if (empty(A31) && covered(A30) && covered(A32) && covered(A61) &&
        !(empty(A1) && empty(A2) && empty(A3)))
        return false;
    if (empty(A29) && covered(A28) && covered(A30) && covered(A59)) return false;
    if (empty(A60) && covered(A30) && covered(A59) && covered(A61) && covered(A90)) return false;
    if (empty(A2) && covered(A1) && covered(A3) && covered(A32)) return false;
    if (empty(A30) && covered(A29) && covered(A31) && covered(A60)) return false;
    // Does not look at A+30, so it can also reject an area that is not closed; that is part
    // of how the search behaves and fixes which coverings it reports.
    if (empty(A59) && covered(A58) && covered(A60) && covered(A89) &&
        !(empty(A27) && empty(A28) && empty(A29)))
        return false;
    return true;
}

HoleTable::HoleTable() {
    for (std::uint32_t p = 0; p < HolePatternCount; ++p)
        if (HoleCheckAccepts(p)) bits_[p >> 6] |= std::uint64_t{1} << (p & 63);
}

const HoleTable& TheHoleTable() {
    static const HoleTable table;
    return table;
}

} // namespace tessal
