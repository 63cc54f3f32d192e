#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/scan/neighbourhood.h"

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
    [[gnu::always_inline]] static OrientationSet Combined(const OrientationSet& a,
                                                          const OrientationSet& b) {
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

// A search stack entry in one word: anchor, piece and orientation, so that the search
// records a placement with one store and compares entries as numbers.
class PackedEntry {
public:
    constexpr PackedEntry() = default;
    constexpr PackedEntry(std::int32_t anchor, std::int32_t piece, std::int32_t orient)
        : bits_(static_cast<std::uint32_t>(anchor) |
                static_cast<std::uint32_t>(piece) << PieceShift |
                static_cast<std::uint32_t>(orient) << OrientShift) {}

    // The same piece and orientation at `anchor`, from an entry made without one.
    constexpr PackedEntry at(std::int32_t anchor) const {
        return PackedEntry(bits_ | static_cast<std::uint32_t>(anchor));
    }
    constexpr std::int32_t anchor() const { return static_cast<std::int32_t>(bits_ & AnchorMask); }
    constexpr std::int32_t piece() const {
        return static_cast<std::int32_t>(bits_ >> PieceShift & PieceMask);
    }
    constexpr std::int32_t orient() const {
        return static_cast<std::int32_t>(bits_ >> OrientShift);
    }

    constexpr bool operator==(const PackedEntry&) const = default;

private:
    // Anchors are below 1000, pieces at most 35 and orientations at most 8.
    static constexpr int PieceShift = 16;
    static constexpr int OrientShift = 24;
    static constexpr std::uint32_t AnchorMask = 0xFFFF;
    static constexpr std::uint32_t PieceMask = 0xFF;
    static_assert(VeldCells <= AnchorMask && PieceCount <= PieceMask && MaxOrientations < 256);

    constexpr explicit PackedEntry(std::uint32_t bits) : bits_(bits) {}

    std::uint32_t bits_ = 0;
};

// 64 bytes, so that finding one from its number is a shift.
struct alignas(64) NumberedOrientation {
    Neighbourhood cells;         // the six cells in the neighbourhood of the anchor
    std::uint64_t ahead = 0;     // the same, CellsAhead
    std::uint32_t holeCells = 0; // the same, HoleCellsCovered
    std::int32_t piece = 0;
    std::int32_t orient = 0;
    PackedEntry entry; // a stack entry of it, without its anchor
};

// Everything the search derives from the piece catalogue, built at the start of each run
// because piece 23's orientations depend on the board.
class SearchTables {
public:
    // False when some orientation has a cell out of reach of its anchor or leaves the anchor
    // itself uncovered, or the catalogue has more orientations than a set holds; the engine
    // and the estimate then refuse the catalogue.
    bool build(const PieceCatalogue& pieces);

    int size() const { return count_; }
    const NumberedOrientation& orientation(int g) const {
        return orientations_[static_cast<std::size_t>(g)];
    }
    // orientation(g).ahead on its own, eight bytes apart: the search needs it first of all.
    std::uint64_t aheadOf(int g) const { return aheadOf_[static_cast<std::size_t>(g)]; }
    // The numbers of one piece's orientations.
    const OrientationSet& ofPiece(int piece) const {
        return ofPiece_[static_cast<std::size_t>(piece)];
    }
    // All numbers but those: what stays free once the piece is placed is one AND away.
    const OrientationSet& othersThan(int piece) const {
        return othersThan_[static_cast<std::size_t>(piece)];
    }
    // Where the search goes on after trying orientation `orient` of `piece` (0: none of it
    // yet): the number of the next orientation, or size() after the last.
    int nextNumber(int piece, int orient) const;
    const OrientationSet& all() const { return all_; }

    // The orientations whose six cells are all empty in the neighbourhood of an anchor. One lookup
    // per neighbourhood row, each in a table indexed by that row's reachable cells.
    OrientationSet fitting(const Neighbourhood& neighbourhood) const {
        return fittingNear(neighbourhood) & fittingFar(neighbourhood);
    }
    // The same for the cells in rows 0..3 only (parts 0 and 1 of the neighbourhood), and in rows
    // 4 and 5 only (part 2), which few orientations reach.
    OrientationSet fittingNear(const Neighbourhood& neighbourhood) const {
        return (rowSets(0, neighbourhood) & rowSets(1, neighbourhood)) &
               (rowSets(2, neighbourhood) & rowSets(3, neighbourhood));
    }
    OrientationSet fittingFar(const Neighbourhood& neighbourhood) const {
        return rowSets(4, neighbourhood) & rowSets(5, neighbourhood);
    }

private:
    // First entry of each row's table in rowSets_.
    static constexpr std::array<int, Neighbourhood::Rows + 1> RowTableStart = [] {
        std::array<int, Neighbourhood::Rows + 1> start{};
        for (std::size_t r = 0; r < Neighbourhood::Rows; ++r)
            start[r + 1] = start[r] + (1 << Reach[r].width());
        return start;
    }();

    const OrientationSet& rowSets(int r, const Neighbourhood& neighbourhood) const {
        const ReachRow& row = Reach[static_cast<std::size_t>(r)];
        const std::uint64_t pattern = (neighbourhood.parts[static_cast<std::size_t>(r / 2)] >>
                                       Neighbourhood::BitOf(r, row.first)) &
                                      ((std::uint64_t{1} << row.width()) - 1);
        return rowSets_[static_cast<std::size_t>(RowTableStart[static_cast<std::size_t>(r)]) +
                        pattern];
    }

    int count_ = 0;
    std::array<NumberedOrientation, MaxSetOrientations> orientations_{};
    std::array<OrientationSet, PieceCount + 1> ofPiece_{};
    std::array<OrientationSet, PieceCount + 1> othersThan_{};
    std::array<std::uint64_t, MaxSetOrientations> aheadOf_{};
    std::array<int, PieceCount + 2> firstOfPiece_{};
    OrientationSet all_;
    // Per neighbourhood row and pattern of covered reachable cells in it, the orientations that
    // avoid them all.
    std::array<OrientationSet, RowTableStart[Neighbourhood::Rows]> rowSets_{};
};

} // namespace tessal
