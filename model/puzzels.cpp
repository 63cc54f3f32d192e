/*
 * Fills the table of built-in puzzles and turns an entry into a board. An entry holds a size and a
 * pattern number; its walls are worked out only when it is loaded into a grid. At their listed
 * sizes, patterns 1 to 5 each leave 210 open squares, room for 35 pieces of six.
 */
#include "model/puzzels.h"

namespace tessal {

void PuzzelCatalogue::AddPuzzel(std::int32_t width, std::int32_t height, const std::string& name,
                                std::int32_t kind) {
    // PuzzelCount is the last filled index, not a size: at 49 the call still fills entry 50, at 50
    // it does nothing.
    if (PuzzelCount >= MaxPuzzels - 1) return;
    ++PuzzelCount;
    PuzzelDefs[static_cast<std::size_t>(PuzzelCount)] = TPuzzelDef{width, height, kind, name};
}

void InitCatalogue(Catalogue& catalogue) {
    catalogue.pieces.InitPieces();
    PuzzelCatalogue& p = catalogue.puzzels;
    p.PuzzelCount = -1;
    p.AddPuzzel(20, 30, "20 x 30 = ALLEEN VOOR INIT !!!", 0);
    p.AddPuzzel(12, 19, "Beat the computer no.600", 1);
    p.AddPuzzel(15, 15, "15x15 square with center hole", 2);
    p.AddPuzzel(13, 17, "13x16 rectangle with 2 dots", 3);
    p.AddPuzzel(14, 28, "parallellogram", 4);
    p.AddPuzzel(20, 20, "triangle", 5);
}

Catalogue MakeCatalogue() {
    Catalogue catalogue;
    InitCatalogue(catalogue);
    return catalogue;
}

namespace {

void SetWall(Veld& veld, int row, int column) {
    veld.setCell(CellIndex(row, column), Wall);
}

void CutWalls(Veld& veld, std::int32_t kind) {
    switch (kind) {
    case 1: // 11 by 19 with one extra square at row 9, column 11
        for (int r = 0; r <= 18; ++r)
            if (r != 9) SetWall(veld, r, 11);
        break;
    case 2: // 15 by 15 with a 5 by 3 hole in the middle
        for (int r = 6; r <= 8; ++r)
            for (int c = 5; c <= 9; ++c)
                SetWall(veld, r, c);
        break;
    case 3: // 13 by 16 with two single squares above it
        for (int c : {0, 1, 3, 4, 5, 6, 7, 8, 9, 11, 12})
            SetWall(veld, 0, c);
        break;
    case 4: // parallelogram
        // Row j keeps columns 0 to j, row 27 - j keeps columns 13 - j to 13; rows 13 and 14 stay
        // whole.
        for (int j = 0; j <= 12; ++j) {
            for (int c = j + 1; c <= 13; ++c)
                SetWall(veld, j, c);
            for (int c = 0; c <= 12 - j; ++c)
                SetWall(veld, 27 - j, c);
        }
        break;
    case 5: // right triangle, right angle at the top right
        for (int r = 1; r <= 19; ++r)
            for (int c = 0; c <= r - 1; ++c)
                SetWall(veld, r, c);
        break;
    default:
        break;
    }
}

} // namespace

void LoadPuzzel(Veld& veld, const TPuzzelDef& puzzle) {
    veld.VeldWidth = puzzle.Width;
    veld.VeldHeight = puzzle.Height;
    // Clears squares left by a larger board. OpenVeld then needs the size set above, and the walls
    // come last because OpenVeld would reopen them.
    veld.ResetVeld();
    veld.OpenVeld();
    CutWalls(veld, puzzle.Kind);
}

} // namespace tessal
