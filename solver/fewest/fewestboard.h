#pragma once

// The fast order's board during a search: which squares are covered and which pieces are
// free, kept in the forms the search reads (cells, rows of empty squares, windows, one word),
// over the immutable FewestTables.

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/veld.h"
#include "solver/fewest/boardsymmetry.h"
#include "solver/fewest/fewestkernels.h"
#include "solver/fewest/fewesttables.h"

namespace tessal {

class FewestBoard : public BoardSymmetry::FitQuery {
public:
    using Placement = fewest::Placement;

    // The board of `tables`, empty; its pieces are also laid on `veld`. `wideLoops`: as
    // FitKernels.
    FewestBoard(std::shared_ptr<const FewestTables> tables, Veld& veld, bool wideLoops);

    // Back to the empty board, as a new one would be; the grid's squares are emptied too.
    void reset();

    const FewestTables& tables() const { return t_; }
    std::uint64_t freePieces() const { return freePieces_; }
    int emptyCount() const { return emptyCount_; }
    bool empty() const { return emptyCount_ == static_cast<int>(t_.squares.size()); }

    bool fits(const Placement& p) const {
        return std::none_of(p.cells.begin(), p.cells.end(),
                            [&](std::uint16_t c) { return taken_[c]; });
    }
    // Whether a placement of one of `pieces` that covers the empty square at grid index
    // `cell` fits.
    bool fits(std::int32_t cell, std::uint64_t pieces) const override {
        return countOf(t_.squareOf[static_cast<std::size_t>(cell)], freePieces_ & pieces, 1) > 0;
    }

    // The indexes of the placements that fit at a square, in the order they are tried. Writes
    // one slot past the last.
    int collect(int square, std::uint32_t* out) const {
        if (oneWord_ && emptyCount_ == PieceCells) {
            // The square is the first of the one placement left (see choose).
            out[0] = static_cast<std::uint32_t>(closingEntry());
            return 1;
        }
        if (oneWord_)
            return kernels_.collect(t_.masks.data(), t_.pieceStarts(square), freePieces_, occupied_,
                                    out);
        // The shapes that fit, as in countOf, then where each stands in the square's list.
        const int n = kernels_.collect(t_.shapeList.data(), t_.shapeStarts.data(), freePieces_,
                                       window(square) | fewest::Unfit, out);
        const auto s = static_cast<std::size_t>(square);
        const std::uint64_t* held = t_.shapesHeld.data() + s * t_.shapeWords;
        const std::uint32_t* before = t_.shapesBefore.data() + s * t_.shapeWords;
        const std::uint32_t first = t_.begin(square);
        for (int k = 0; k < n; ++k) {
            const std::uint32_t shape = out[k];
            const std::uint64_t below = (std::uint64_t{1} << (shape % fewest::WordBits)) - 1;
            out[k] = first + before[shape / fewest::WordBits] +
                     static_cast<std::uint32_t>(Ones(held[shape / fewest::WordBits] & below));
        }
        return n;
    }

    enum class Choice { Covered, Dead, Branch };
    // The empty square with the fewest fitting placements, the first in reading order among
    // equals. The squares beside `last` (the placement just laid, if any) are looked at
    // first: a square left without a placement is most often one of them, and a small count
    // found there early lets every other square's count stop as soon as it reaches it.
    Choice choose(int& square, const Placement* last) {
        if (oneWord_ && emptyCount_ == PieceCells) {
            // Only the placement on all six empty squares can lie there, so each square's
            // count is 1 or each is 0: the first of them is chosen, or the branch is dead.
            const std::int64_t entry = closingEntry();
            if (entry < 0) return Choice::Dead;
            square = t_.squareOf[t_.placementOf(static_cast<std::uint32_t>(entry)).cells[0]];
            return Choice::Branch;
        }
        int best = INT_MAX;
        square = -1;
        const std::uint64_t mark = ++visit_;
        // Whether square s beats the choice so far; its count may stop once it cannot.
        auto consider = [&](int s) {
            const int cap = square < 0 ? INT_MAX : best + (s < square ? 1 : 0);
            const int c = countOf(s, freePieces_, cap);
            if (c < best || (c == best && s < square)) {
                best = c;
                square = s;
            }
            return c == 0;
        };
        if (last) {
            for (std::uint16_t cell : last->cells)
                for (int d : {-RowStride, -1, 1, RowStride}) {
                    const int next = cell + d;
                    if (next < 0 || taken_[static_cast<std::size_t>(next)]) continue;
                    const int s = t_.squareOf[static_cast<std::size_t>(next)];
                    std::uint64_t& seen = visited_[static_cast<std::size_t>(s)];
                    if (seen == mark) continue;
                    seen = mark;
                    if (consider(s)) return Choice::Dead;
                }
        }
        for (std::size_t word = 0; word < emptySquares_.size(); ++word)
            for (std::uint64_t bits = emptySquares_[word]; bits != 0; bits &= bits - 1) {
                const int s = static_cast<int>(word) * fewest::WordBits + std::countr_zero(bits);
                if (visited_[static_cast<std::size_t>(s)] == mark) continue;
                if (consider(s)) return Choice::Dead;
            }
        return square < 0 ? Choice::Covered : Choice::Branch;
    }

    void lay(const Placement& p) {
        layCells(p);
        layWindows(p);
    }
    // A placement is laid in two parts: its cells, which the checks of a new position read,
    // and the windows and empty squares, which only choosing the next square reads. Most
    // placements fail those checks, and are lifted without their windows ever changing.
    void layCells(const Placement& p) {
        for (std::uint16_t c : p.cells) {
            taken_[c] = 1;
            veld_.cells[c] = p.piece;
            block(c, true);
        }
        occupied_ |= p.bits;
        freePieces_ &= ~(std::uint64_t{1} << p.piece);
        emptyCount_ -= PieceCells;
        --freeCount_;
    }
    void layWindows(const Placement& p) {
        flip(p);
        flipSquares(p);
    }
    void liftCells(const Placement& p) {
        for (std::uint16_t c : p.cells) {
            taken_[c] = 0;
            veld_.cells[c] = Empty;
            block(c, false);
        }
        occupied_ &= ~p.bits;
        freePieces_ |= std::uint64_t{1} << p.piece;
        emptyCount_ += PieceCells;
        ++freeCount_;
    }
    void lift(const Placement& p) {
        liftCells(p);
        flip(p);
        flipSquares(p);
    }

    // Whether the position can still be completed as far as cheap tests tell: the free pieces
    // can cover the empty squares, and every empty region next to `around` (or every region
    // at all, with none) has a multiple of 6 squares.
    bool viable(const Placement* around) {
        if (emptyCount_ > PieceCells * freeCount_) return false;
        if (oneWord_) return wordRegionsOk(around ? around->bits : boardBits_);
        return rowRegionsOk(around);
    }

private:
    // The state of the empty board, the grid aside.
    void clear();

    int countOf(int square, std::uint64_t pieces, int cap) const {
        if (oneWord_)
            return kernels_.count(t_.masks.data(), t_.pieceStarts(square), pieces, occupied_, cap);
        return kernels_.count(t_.shapeList.data(), t_.shapeStarts.data(), pieces,
                              window(square) | fewest::Unfit, cap);
    }

    std::uint64_t window(int square) const {
        const auto g = static_cast<std::size_t>(t_.squares[static_cast<std::size_t>(square)] +
                                                fewest::WindowMargin);
        return t_.walls[static_cast<std::size_t>(square)] | covered_[g];
    }
    void flip(const Placement& p) {
        if (oneWord_) return;
        const std::size_t anchor = static_cast<std::size_t>(p.cells[0] + fewest::WindowMargin);
        std::uint64_t* w = covered_.data() + anchor;
        const std::uint32_t stop = t_.shapeStart[p.shape + 1u];
        for (std::uint32_t i = t_.shapeStart[p.shape]; i < stop; ++i)
            w[t_.shapeOffsets[i]] ^= t_.shapeBits[i];
    }
    void flipSquares(const Placement& p) {
        for (std::uint16_t c : p.cells) {
            const auto s = static_cast<std::size_t>(t_.squareOf[c]);
            emptySquares_[s / fewest::WordBits] ^= std::uint64_t{1} << (s % fewest::WordBits);
        }
    }
    // Keeps the rows of empty squares; the cells' own state is in `taken_`.
    void block(int cell, bool blocked) {
        const std::uint32_t bit = std::uint32_t{1} << ColumnOf(cell);
        std::uint32_t& row = emptyRows_[static_cast<std::size_t>(RowOf(cell) + 1)];
        row = blocked ? row & ~bit : row | bit;
    }

    // On a board of one word: the entry, at its first square, of the placement of a free
    // piece that covers exactly the empty squares; -1 for none.
    std::int64_t closingEntry() const {
        const std::int64_t entry = t_.closingEntry(~occupied_ & boardBits_);
        if (entry < 0) return -1;
        const Placement& p = t_.placementOf(static_cast<std::uint32_t>(entry));
        return freePieces_ >> p.piece & 1 ? entry : -1;
    }

    // The region test on a board of one word, with every region next to `near` (or in it)
    // grown at once by shifts.
    bool wordRegionsOk(std::uint64_t near) const {
        const std::uint64_t empty = ~occupied_ & boardBits_;
        const auto s = static_cast<unsigned>(stride_);
        std::uint64_t seeds = (near | near << 1 | near >> 1 | near << s | near >> s) & empty;
        while (seeds != 0) {
            std::uint64_t region = seeds & (~seeds + 1);
            for (;;) {
                const std::uint64_t grown =
                    (region | region << 1 | region >> 1 | region << s | region >> s) & empty;
                if (grown == region) break;
                region = grown;
            }
            const int size = Ones(region);
            if (size <= RegionLimit && size % PieceCells != 0) return false;
            seeds &= ~region;
        }
        return true;
    }

    // The region test on the rows of empty squares.
    bool rowRegionsOk(const Placement* around) {
        judged_.fill(0);
        // Each region is walked from its first seed not yet walked over: the empty squares
        // beside the placement, row by row.
        auto walk = [&](std::size_t row, std::uint32_t seeds) {
            for (seeds &= emptyRows_[row]; (seeds &= ~judged_[row]) != 0;)
                if (!regionOk(row, seeds & (~seeds + 1))) return false;
            return true;
        };
        if (!around) {
            for (std::size_t row = 1; row + 1 < Rows; ++row)
                if (!walk(row, ~std::uint32_t{0})) return false;
            return true;
        }
        // The rows from the one above the placement's first to the one below its last.
        const int first = RowOf(around->cells[0]);
        std::array<std::uint32_t, PieceCells + 2> seeds{};
        for (std::uint16_t c : around->cells) {
            const auto k = static_cast<std::size_t>(RowOf(c) - first + 1);
            const std::uint32_t bit = std::uint32_t{1} << ColumnOf(c);
            seeds[k - 1] |= bit;
            seeds[k + 1] |= bit;
            seeds[k] |= bit << 1 | bit >> 1;
        }
        for (std::size_t k = 0; k < seeds.size(); ++k)
            if (seeds[k] != 0 && !walk(static_cast<std::size_t>(first) + k, seeds[k])) return false;
        return true;
    }

    // The runs of `empty` that hold a bit of `seeds`: up from each run's lowest seed by
    // adding, then down by doubling shifts.
    static std::uint32_t Runs(std::uint32_t empty, std::uint32_t seeds) {
        std::uint32_t g = (((empty + seeds) ^ empty) & empty) | seeds;
        std::uint32_t open = empty;
        for (int shift = 1; shift < 32; shift *= 2) {
            g |= open & (g >> shift);
            open &= open >> shift;
        }
        return g;
    }

    // Grows the empty region of the empty square `bit` of row `r0` (of emptyRows_), which no
    // walk of this check has reached, a row's runs at a time. A walk that meets an earlier
    // one is in a region already judged: found sound, or given up on as large.
    bool regionOk(std::size_t r0, std::uint32_t bit) {
        std::size_t top = r0, bottom = r0;
        region_[r0] = Runs(emptyRows_[r0], bit);
        int size = Ones(region_[r0]);
        bool joined = false;
        for (bool grown = true; grown && !joined && size <= RegionLimit;) {
            grown = false;
            const std::size_t first = std::max<std::size_t>(top - 1, 1);
            const std::size_t last = std::min<std::size_t>(bottom + 1, Rows - 2);
            for (std::size_t r = first; r <= last && size <= RegionLimit; ++r) {
                const std::uint32_t seeds =
                    (region_[r - 1] | region_[r + 1]) & emptyRows_[r] & ~region_[r];
                if (seeds == 0) continue;
                const std::uint32_t add = Runs(emptyRows_[r], seeds) & ~region_[r];
                region_[r] |= add;
                size += Ones(add);
                grown = true;
                top = std::min(top, r), bottom = std::max(bottom, r);
                if (add & judged_[r]) joined = true;
            }
        }
        for (std::size_t r = top; r <= bottom; ++r) {
            judged_[r] |= region_[r];
            region_[r] = 0;
        }
        return joined || size > RegionLimit || size % PieceCells == 0;
    }

    // Larger regions are left alone: walking them costs more than the rare dead position it
    // would catch, which the counts of fitting placements find soon anyway.
    static constexpr int RegionLimit = 60;
    // The empty squares row by row, bit c for column c, with a row of none above and below.
    static constexpr std::size_t Rows = MaxVeldHeight + 2;

    std::shared_ptr<const FewestTables> tables_;
    const FewestTables& t_;
    Veld& veld_;
    FitKernels kernels_;
    // The tables' shape of the board, kept here too: read at every move.
    const bool oneWord_;
    const int stride_;
    const std::uint64_t boardBits_;

    // Non-zero for a wall or a covered square, per grid index.
    std::array<std::uint8_t, fewest::GridSpan> taken_{};
    std::uint64_t freePieces_ = 0; // bit p: piece p is still free
    int emptyCount_ = 0;
    int freeCount_ = 0;
    // Bit s % WordBits of word s / WordBits: square s is empty.
    std::vector<std::uint64_t> emptySquares_;
    // Per grid index (shifted by WindowMargin): the cells of the window around it that are
    // covered. Where a window's row runs past the board's edge into the next row a flip can
    // land on a bit that the tables' walls already set; the two are read together, so it
    // changes nothing.
    std::vector<std::uint64_t> covered_;
    // On a board of one word: everything but the empty squares.
    std::uint64_t occupied_ = 0;

    std::array<std::uint32_t, Rows> emptyRows_{};
    std::array<std::uint32_t, Rows> judged_{}; // regions already walked in this check
    std::array<std::uint32_t, Rows> region_{}; // the region being walked

    // Per square, the last choose() that looked at it.
    std::vector<std::uint64_t> visited_ = std::vector<std::uint64_t>(fewest::GridSpan, 0);
    std::uint64_t visit_ = 0;
};

} // namespace tessal
