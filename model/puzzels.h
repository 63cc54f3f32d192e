#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/pieces.h"
#include "model/veld.h"

namespace tessal {

// One built-in puzzle: a rectangle with one of the fixed wall patterns cut out of it.
struct TPuzzelDef {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Kind = 0; // wall pattern 1..5; anything else means none
    std::string Name;
    bool operator==(const TPuzzelDef&) const = default;
};

constexpr int MaxPuzzels = 51; // entries 0..50

struct PuzzelCatalogue {
    std::array<TPuzzelDef, MaxPuzzels> PuzzelDefs{};
    std::int32_t PuzzelCount = -1; // index of the last filled entry

    // Appends one entry; a full table ignores the call.
    void AddPuzzel(std::int32_t width, std::int32_t height, const std::string& name,
                   std::int32_t kind);
};

// Everything built once at start-up: the pieces (all but 23) and the puzzles.
struct Catalogue {
    PieceCatalogue pieces;
    PuzzelCatalogue puzzels;
};

// Entry 0 is the 20 by 30 start-up rectangle, entries 1..5 the selectable puzzles.
void InitCatalogue(Catalogue& catalogue);
Catalogue MakeCatalogue();

// Writes the puzzle's board into the grid: the rectangle opened, then its walls.
// Setting the window caption to the name is the caller's business.
void LoadPuzzel(Veld& veld, const TPuzzelDef& puzzle);

} // namespace tessal
