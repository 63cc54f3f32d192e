#pragma once

#include <string>
#include <vector>

#include "model/pieces.h"
#include "model/veld.h"

namespace tessal {

// Which of the six mappings of the rectangle carry the board onto itself.
struct SymmetryFlags {
    bool UpDown = true;       // mirror top to bottom
    bool LeftRight = true;    // mirror left to right
    bool RotHalf = true;      // half turn
    bool RotKwart = true;     // quarter turn
    bool DiagForward = true;  // mirror in the diagonal from bottom left to top right
    bool DiagBackward = true; // mirror in the diagonal from top left to bottom right
    bool operator==(const SymmetryFlags&) const = default;
};

struct BoardAnalysis {
    SymmetryFlags flags;
    int oddCells = 0;      // playable cells whose row plus column is odd
    bool ParityOk = false; // false: a chessboard colouring shows no covering can exist
    int tableRow = 0;      // the decision-table row that applied, 1..10
    std::string classText; // empty for the diagnostic row 10
    std::string label;     // the one-line verdict on symmetry and colouring for the user
    // Row 10 only: the six "UpDown=Ja" style lines, one per symmetry, for a front end to
    // show in turn.
    std::vector<std::string> diagnosticLines;
};

// "Ja" or "Nee".
void YesNo(bool flag, std::string& text);

// Empties the board of pieces, classifies its symmetry and colouring, and chooses the
// orientations of piece 23 so that of a covering and its images under the board's
// symmetries only one is searched for.
BoardAnalysis AnalyseBoard(Veld& veld, PieceCatalogue& pieces);

} // namespace tessal
