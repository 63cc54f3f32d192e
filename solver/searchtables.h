#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/window.h"

namespace tessal {

// All orientations of a run numbered in the order the search tries them: piece ascending,
// then orientation ascending. 35 pieces of at most 8 orientations need at most 280
// numbers; the catalogue of the 35 hexominoes has at most 216 (34 pieces with 208, piece 23
// with up to 8), so 256 bits cover every catalogue the program builds.
constexpr int MaxSetOrientations = 256;

class OrientationSet {
public:
    bool contains(int g) const { return (word(g) >> (g & 63)) & 1; }
    void insert(int g) { word(g) |= std::uint64_t{1} << (g & 63); }
    void erase(int g) { word(g) &= ~(std::uint64_t{1} << (g & 63)); }
    // The lowest member, MaxSetOrientations when there is none.
    int first() const {
        int g = 192 + std::countr_zero(std::uint64_t{high_[1]});
        g = high_[0] != 0 ? 128 + std::countr_zero(std::uint64_t{high_[0]}) : g;
        g = low_[1] != 0 ? 64 + std::countr_zero(std::uint64_t{low_[1]}) : g;
        return low_[0] != 0 ? std::countr_zero(std::uint64_t{low_[0]}) : g;
    }
    bool empty() const {
        const Half any = low_ | high_;
        return (any[0] | any[1]) == 0;
    }
    // Removes the lowest member, `g` = first().
    void eraseFirst(int g) { word(g) &= word(g) - 1; }

    friend OrientationSet operator&(const OrientationSet& a, const OrientationSet& b) {
        OrientationSet set;
        set.low_ = a.low_ & b.low_;
        set.high_ = a.high_ & b.high_;
        return set;
    }
    friend OrientationSet AndNot(const OrientationSet& a, const OrientationSet& b) {
        OrientationSet set;
        set.low_ = a.low_ & ~b.low_;
        set.high_ = a.high_ & ~b.high_;
        return set;
    }

private:
    // Two vectors of two words, so that the compiler works on whole sets with SIMD
    // instructions. Not one vector of four: the search is compiled for more than one
    // instruction set, and such a set would be passed between them differently.
    using Half = std::uint64_t __attribute__((vector_size(16)));
    std::uint64_t& word(int g) { return g < 128 ? low_[g >> 6] : high_[(g >> 6) - 2]; }
    std::uint64_t word(int g) const { return g < 128 ? low_[g >> 6] : high_[(g >> 6) - 2]; }
    alignas(32) Half low_{};
    Half high_{};
};

struct NumberedOrientation {
    Window cells;                 // the six cells in the window of the anchor
    std::uint64_t ahead = 0;      // the same, CellsAhead
    std::uint32_t holeCells = 0;  // the same, HoleCellsCovered
    std::int32_t piece = 0;
    std::int32_t orient = 0;
    std::uint32_t entry = 0;      // piece << 16 | orient << 24: a stack entry without its anchor
};

// Everything the search derives from the piece catalogue, built at the start of each run
// because piece 23's orientations depend on the board.
class SearchTables {
public:
    // False when some orientation has a cell out of reach of its anchor, or the catalogue
    // has more orientations than a set holds; the engine then tests cell by cell.
    bool build(const PieceCatalogue& pieces);

    int size() const { return count_; }
    const NumberedOrientation& orientation(int g) const { return orientations_[static_cast<std::size_t>(g)]; }
    // The numbers of one piece's orientations.
    const OrientationSet& ofPiece(int piece) const { return ofPiece_[static_cast<std::size_t>(piece)]; }
    // Where the search goes on after trying orientation `orient` of `piece` (0: none of it
    // yet): the number of the next orientation, or size() after the last.
    int nextNumber(int piece, int orient) const;
    const OrientationSet& all() const { return all_; }

    // The orientations whose six cells are all empty in the window of an anchor. One lookup
    // per window row, each in a table indexed by that row's reachable cells.
    OrientationSet fitting(const Window& window) const {
        OrientationSet fit = rowSets(0, window);
        for (int r = 1; r < Window::Rows; ++r) fit = fit & rowSets(r, window);
        return fit;
    }

private:
    // First entry of each row's table in rowSets_.
    static constexpr std::array<int, Window::Rows + 1> RowTableStart = [] {
        std::array<int, Window::Rows + 1> start{};
        for (std::size_t r = 0; r < Window::Rows; ++r) start[r + 1] = start[r] + (1 << Reach[r].width());
        return start;
    }();

    const OrientationSet& rowSets(int r, const Window& window) const {
        const ReachRow& row = Reach[static_cast<std::size_t>(r)];
        const std::uint64_t pattern = (window.parts[static_cast<std::size_t>(r / 2)] >> Window::BitOf(r, row.first)) &
                                      ((std::uint64_t{1} << row.width()) - 1);
        return rowSets_[static_cast<std::size_t>(RowTableStart[static_cast<std::size_t>(r)]) + pattern];
    }

    int count_ = 0;
    std::array<NumberedOrientation, MaxSetOrientations> orientations_{};
    std::array<OrientationSet, PieceCount + 1> ofPiece_{};
    std::array<int, PieceCount + 2> firstOfPiece_{};
    OrientationSet all_;
    // Per window row and pattern of covered reachable cells in it, the orientations that
    // avoid them all.
    std::array<OrientationSet, RowTableStart[Window::Rows]> rowSets_{};
};

}  // namespace tessal
