#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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
    bool contains(int g) const { return (words_[Word(g)] >> (g & 63)) & 1; }
    void insert(int g) { words_[Word(g)] |= std::uint64_t{1} << (g & 63); }
    void erase(int g) { words_[Word(g)] &= ~(std::uint64_t{1} << (g & 63)); }
    // The lowest member, MaxSetOrientations when there is none.
    // Which word holds it depends on the search's position and is hard to foresee, so it is
    // found without branches: countr_zero gives 64 for an empty word, so each empty word adds
    // its 64 and passes on to the next.
    int first() const {
        const auto onIfEmpty = [](std::uint64_t word) { return -static_cast<int>(word == 0); };
        int g = std::countr_zero(words_[3]);
        g = std::countr_zero(words_[2]) + (onIfEmpty(words_[2]) & g);
        g = std::countr_zero(words_[1]) + (onIfEmpty(words_[1]) & g);
        return std::countr_zero(words_[0]) + (onIfEmpty(words_[0]) & g);
    }
    bool empty() const { return (words_[0] | words_[1] | words_[2] | words_[3]) == 0; }
    // Removes the lowest member, `g` = first().
    void eraseFirst(int g) { words_[Word(g)] &= words_[Word(g)] - 1; }

    friend OrientationSet operator&(const OrientationSet& a, const OrientationSet& b) {
        return Combined<false>(a, b);
    }
    friend OrientationSet AndNot(const OrientationSet& a, const OrientationSet& b) {
        return Combined<true>(a, b);
    }

private:
    static constexpr std::size_t Words = MaxSetOrientations / 64;
    static std::size_t Word(int g) { return static_cast<std::size_t>(g >> 6); }

    // The set operations work on the whole set as one vector, which the compiler maps to
    // the widest registers the instruction set has. The set itself is stored as plain
    // words and no vector is passed to or returned from a function: the search is compiled
    // for more than one instruction set, and a vector would be passed between the variants
    // differently.
    using Bits = std::uint64_t __attribute__((vector_size(MaxSetOrientations / 8)));
    // a & b, or a & ~b.
    template <bool WithoutB>
    [[gnu::always_inline]] static OrientationSet Combined(const OrientationSet& a, const OrientationSet& b) {
        Bits x;
        Bits y;
        std::memcpy(&x, a.words_.data(), sizeof x);
        std::memcpy(&y, b.words_.data(), sizeof y);
        x &= WithoutB ? ~y : y;
        OrientationSet set;
        std::memcpy(set.words_.data(), &x, sizeof x);
        return set;
    }

    alignas(32) std::array<std::uint64_t, Words> words_{};
};

// 64 bytes, so that finding one from its number is a shift.
struct alignas(64) NumberedOrientation {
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
    // False when some orientation has a cell out of reach of its anchor or leaves the anchor
    // itself uncovered, or the catalogue has more orientations than a set holds; the engine
    // then tests cell by cell.
    bool build(const PieceCatalogue& pieces);

    int size() const { return count_; }
    const NumberedOrientation& orientation(int g) const { return orientations_[static_cast<std::size_t>(g)]; }
    // orientation(g).ahead on its own, eight bytes apart: the search needs it first of all.
    std::uint64_t aheadOf(int g) const { return aheadOf_[static_cast<std::size_t>(g)]; }
    // The numbers of one piece's orientations.
    const OrientationSet& ofPiece(int piece) const { return ofPiece_[static_cast<std::size_t>(piece)]; }
    // All numbers but those: what stays free once the piece is placed is one AND away.
    const OrientationSet& othersThan(int piece) const { return othersThan_[static_cast<std::size_t>(piece)]; }
    // Where the search goes on after trying orientation `orient` of `piece` (0: none of it
    // yet): the number of the next orientation, or size() after the last.
    int nextNumber(int piece, int orient) const;
    const OrientationSet& all() const { return all_; }

    // The orientations whose six cells are all empty in the window of an anchor. One lookup
    // per window row, each in a table indexed by that row's reachable cells.
    OrientationSet fitting(const Window& window) const { return fittingNear(window) & fittingFar(window); }
    // The same for the cells in rows 0..3 only (parts 0 and 1 of the window), and in rows
    // 4 and 5 only (part 2), which few orientations reach.
    OrientationSet fittingNear(const Window& window) const {
        return (rowSets(0, window) & rowSets(1, window)) & (rowSets(2, window) & rowSets(3, window));
    }
    OrientationSet fittingFar(const Window& window) const { return rowSets(4, window) & rowSets(5, window); }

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
    std::array<OrientationSet, PieceCount + 1> othersThan_{};
    std::array<std::uint64_t, MaxSetOrientations> aheadOf_{};
    std::array<int, PieceCount + 2> firstOfPiece_{};
    OrientationSet all_;
    // Per window row and pattern of covered reachable cells in it, the orientations that
    // avoid them all.
    std::array<OrientationSet, RowTableStart[Window::Rows]> rowSets_{};
};

}  // namespace tessal
