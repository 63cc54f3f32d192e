#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/veld.h"

namespace tessal {

// The symmetries of a board's shape: the turns and mirror images of the square's group that
// carry the board's squares onto themselves. They are taken about the smallest rectangle that
// holds every square, so a board drawn off-centre in its rectangle keeps its symmetries.
//
// A symmetry carries a covering into another covering of the same board (each piece keeps
// its number, turned or mirrored). Of the coverings that are images of one another, the
// representative is the one whose transcript is smallest in character order ("0" < "9" <
// "a" < "y"), which is the smallest sequence of piece numbers read in reading order.
class BoardSymmetry {
public:
    explicit BoardSymmetry(const Veld& board);

    // Names of the symmetries found besides the identity, in a fixed order.
    const std::vector<std::string>& names() const { return names_; }
    // Members of the group, the identity included: 1, 2, 4 or 8.
    int order() const { return static_cast<int>(names_.size()) + 1; }

    // Whether the covering on `veld` (the board this was built from) is the representative of
    // its class: no image of it under a symmetry reads smaller. A covering that is its own
    // image under some symmetry is a representative when no other image is smaller.
    bool isRepresentative(const Veld& veld) const;

    // What the search can tell about an empty square of a partial covering.
    class FitQuery {
    public:
        virtual ~FitQuery() = default;
        // Whether some placement of one of `pieces` (bit p for piece p) that covers the
        // square at grid index `cell` fits the partial covering.
        virtual bool fits(std::int32_t cell, std::uint64_t pieces) const = 0;
    };

    // For a partial covering (0 for an empty square) whose empty squares are to be covered by
    // pieces of `freePieces` (bit p for piece p), none of which lies on the board: false when
    // some image of it is already certainly smaller, whatever fills the empty squares, so
    // that no completion of it can be a representative. With `fits`, an empty square counts
    // as able to hold only the free pieces that fit there now.
    bool mayLead(const Veld& veld, std::uint64_t freePieces, const FitQuery* fits = nullptr) const;

    // The covering's image under symmetry `k` (0 .. order() - 2), on a copy of `veld`.
    Veld image(const Veld& veld, int k) const;

private:
    std::vector<std::int32_t> squares_; // grid indexes of the squares, in reading order
    // Per symmetry: for each square in reading order, the grid index of the square that the
    // symmetry carries onto it.
    std::vector<std::vector<std::int32_t>> sources_;
    std::vector<std::string> names_;
};

} // namespace tessal
