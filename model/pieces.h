#pragma once

#include <array>
#include <cstdint>

namespace tessal {

constexpr int PieceCount = 35;
constexpr int MaxOrientations = 8;
constexpr int PieceCells = 6;
constexpr int FlexiblePiece = 23; // the piece whose orientations the board analysis chooses

// One orientation: six ascending grid offsets, the first 0 for the anchor, the piece's
// first cell in reading order.
using Orientation = std::array<std::int32_t, PieceCells>;

// The 35 hexominoes with their orientations in the order the search tries them.
// Pieces are indexed 1..35 and orientations 1..8; index 0 is unused in both.
struct PieceCatalogue {
    std::array<std::array<Orientation, MaxOrientations + 1>, PieceCount + 1> PieceOffsets{};
    std::array<std::int32_t, PieceCount + 1> OrientationCount{};

    void SetOrientation(int piece, int orientation, std::int32_t o1, std::int32_t o2,
                        std::int32_t o3, std::int32_t o4, std::int32_t o5);
    // Fills every piece but 23, whose orientations depend on the board being solved.
    void InitPieces();
    // Slots 1..8 of piece 23 receive its full set F1..F8; the count is not touched.
    void WriteFlexibleFullSet();
    bool operator==(const PieceCatalogue&) const = default;
};

// Piece 23's full set, F1..F8 (index 0 unused), in the order the board analysis relies on.
extern const std::array<Orientation, 9> FlexibleFullSet;

// A piece's orientations on searches that use all of them: those of the catalogue, and piece
// 23's full set whatever the board analysis chose for it. Numbered from 1.
inline int FullOrientationCount(const PieceCatalogue& pieces, int piece) {
    return piece == FlexiblePiece ? MaxOrientations
                                  : pieces.OrientationCount[static_cast<std::size_t>(piece)];
}
inline const Orientation& FullOrientation(const PieceCatalogue& pieces, int piece, int k) {
    return piece == FlexiblePiece
               ? FlexibleFullSet[static_cast<std::size_t>(k)]
               : pieces.PieceOffsets[static_cast<std::size_t>(piece)][static_cast<std::size_t>(k)];
}

} // namespace tessal
