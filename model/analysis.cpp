/*
 * Works out which symmetries a board has and whether its colouring allows a covering, then narrows
 * the orientations of piece 23 in the catalogue to match. AnalyseBoard empties the board, has the
 * six mappings tested, looks the flags up in a decision table and copies the chosen orientations
 * into the front slots. The catalogue keeps the last choice, so a search that relies on it must
 * follow the analysis of its own board.
 */
#include "model/analysis.h"

#include <array>

namespace tessal {

void YesNo(bool flag, std::string& text) {
    text = flag ? "Ja" : "Nee";
}

namespace {

// Each flag starts true and drops at the first cell that differs from its partner; after that its
// test is skipped.
SymmetryFlags FindSymmetries(const Veld& veld, int& oddCells) {
    SymmetryFlags f;
    const int H = veld.VeldHeight;
    const int W = veld.VeldWidth;
    oddCells = 0;
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            const std::int32_t c = veld.cellAt(i, j);
            if (c == Empty && (i + j) % 2 == 1) ++oddCells;
            // A partner outside the rectangle reads -1, so it only matches a wall.
            if (f.UpDown && c != veld.cellAt(H - 1 - i, j)) f.UpDown = false;
            if (f.LeftRight && c != veld.cellAt(i, W - 1 - j)) f.LeftRight = false;
            if (f.RotHalf && c != veld.cellAt(H - 1 - i, W - 1 - j)) f.RotHalf = false;
            if (f.RotKwart && c != veld.cellAt(H - 1 - j, i)) f.RotKwart = false;
            if (f.DiagForward && c != veld.cellAt(H - 1 - j, W - 1 - i)) f.DiagForward = false;
            if (f.DiagBackward && c != veld.cellAt(j, i)) f.DiagBackward = false;
        }
    }
    return f;
}

struct Selection {
    int row;
    int count;
    std::array<int, MaxOrientations> slots; // which of F1..F8 go into slots 1..count
    const char* classText;
};

// The first row of the decision table whose condition holds; row 10 when none does.
Selection Classify(const SymmetryFlags& f) {
    // In rows 1 to 9 the count times the number of symmetries, the identity included, is 8: a
    // rectangle has four, so two orientations of piece 23 are enough to meet one of each set of
    // images. The slot numbers hold only for the order of FlexibleFullSet.
    const bool noMirrors = !f.UpDown && !f.LeftRight;
    const bool noDiagonals = !f.DiagForward && !f.DiagBackward;
    if (noMirrors && !f.RotHalf && noDiagonals)
        return {1, 8, {1, 2, 3, 4, 5, 6, 7, 8}, "Fully asymmetrical"};
    if (f.UpDown && f.LeftRight && f.RotKwart && f.DiagForward && f.DiagBackward)
        return {2, 1, {1}, "Fully symmetrical (e.g. square)"};
    // The half turn needs no test, as it is the two mirrors one after the other.
    if (f.UpDown && f.LeftRight && !f.RotKwart && noDiagonals)
        return {3, 2, {1, 2}, "Horizontally en vertically symm. (e.g. rectangle)"};
    if (noMirrors && !f.RotKwart && f.DiagForward && f.DiagBackward)
        return {4, 2, {1, 3}, "symmetrical over both diagonals"};
    if (noMirrors && f.RotKwart && noDiagonals)
        return {5, 2, {1, 3}, "rotation-symmetrical (e.g. mill)"};
    if (noMirrors && f.RotHalf && !f.RotKwart && noDiagonals)
        return {6, 4, {1, 2, 3, 4}, "Point-symmetrical only"};
    if (f.UpDown && !f.LeftRight && !f.RotHalf && !f.RotKwart && noDiagonals)
        return {7, 4, {1, 2, 3, 4}, "Vertically symmetrical only"};
    if (noMirrors && !f.RotHalf && !f.RotKwart && (f.DiagForward != f.DiagBackward))
        return {8, 4, {1, 3, 7, 8}, "symmetrical over ONE diagonal"};
    if (!f.UpDown && f.LeftRight && !f.RotHalf && !f.RotKwart && noDiagonals)
        return {9, 4, {1, 2, 5, 7}, "Horizontally symmetrical only"};
    return {10, -1, {}, ""};
}

std::vector<std::string> DiagnosticLines(const SymmetryFlags& f) {
    std::vector<std::string> lines;
    for (auto [prefix, flag] : {std::pair{"UpDown=", f.UpDown},
                                {"LeftRight=", f.LeftRight},
                                {"RotHalf=", f.RotHalf},
                                {"RotKwart=", f.RotKwart},
                                {"DiagForward=", f.DiagForward},
                                {"DiagBackward=", f.DiagBackward}}) {
        std::string text;
        YesNo(flag, text);
        lines.push_back(prefix + text);
    }
    return lines;
}

} // namespace

BoardAnalysis AnalyseBoard(Veld& veld, PieceCatalogue& pieces) {
    BoardAnalysis result;
    // Must come first: FindSymmetries compares raw cell values and counts only Empty cells, so
    // pieces left on the board would spoil both results.
    veld.ClearPlacements();
    result.flags = FindSymmetries(veld, result.oddCells);
    // Of the 35 hexominoes 24 cover three odd cells each, 72 together, and the other 11 cover two
    // or four, so a covering with every piece takes an even number. A 14 by 15 rectangle has 105
    // and fails.
    result.ParityOk = result.oddCells % 2 == 0;

    // Undoes the choice made for an earlier board.
    pieces.WriteFlexibleFullSet();
    const Selection selection = Classify(result.flags);
    result.tableRow = selection.row;
    result.classText = selection.classText;
    if (selection.row == 10) {
        // No known symmetry group: piece 23 keeps its count and the user is told the flags.
        result.diagnosticLines = DiagnosticLines(result.flags);
    } else {
        // Row 8 gives count 4 and puts F1, F3, F7 and F8 in slots 1 to 4; slots 5 to 8 still hold
        // F5 to F8 but lie past the count.
        pieces.OrientationCount[FlexiblePiece] = selection.count;
        int slot = 1;
        for (int k = 0; k < selection.count; ++k)
            pieces.PieceOffsets[FlexiblePiece][static_cast<std::size_t>(slot++)] =
                FlexibleFullSet[static_cast<std::size_t>(
                    selection.slots[static_cast<std::size_t>(k)])];
    }
    result.label = result.classText + " - seems " + (result.ParityOk ? "possible" : "impossible!");
    return result;
}

} // namespace tessal
