#include "solver/fewestsearch.h"

#include <algorithm>
#include <bit>
#include <climits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "solver/boardsymmetry.h"

namespace tessal {

namespace {

constexpr int GridSpan = VeldCells + VeldPadding;

// Every square of a placement lies within five steps (up, down, left, right) of each of its
// other squares. The 61 cells within five steps of a square are its window, one bit each.
constexpr int WindowRadius = 5;
struct WindowCell {
    int dr, dc;
};
constexpr std::array<WindowCell, 61> MakeWindow() {
    std::array<WindowCell, 61> cells{};
    int k = 0;
    for (int dr = -WindowRadius; dr <= WindowRadius; ++dr)
        for (int dc = -WindowRadius; dc <= WindowRadius; ++dc)
            if ((dr < 0 ? -dr : dr) + (dc < 0 ? -dc : dc) <= WindowRadius)
                cells[k++] = WindowCell{dr, dc};
    return cells;
}
constexpr std::array<WindowCell, 61> Window = MakeWindow();

// The bit of (dr, dc) in the window, looked up for every cell of every placement.
constexpr std::array<std::int8_t, 11 * 11> MakeWindowBits() {
    std::array<std::int8_t, 11 * 11> bits{};
    for (auto& bit : bits)
        bit = -1;
    for (std::size_t k = 0; k < Window.size(); ++k)
        bits[static_cast<std::size_t>((Window[k].dr + WindowRadius) * 11 + Window[k].dc +
                                      WindowRadius)] = static_cast<std::int8_t>(k);
    return bits;
}
constexpr std::array<std::int8_t, 11 * 11> WindowBits = MakeWindowBits();

int WindowBit(int dr, int dc) {
    return WindowBits[static_cast<std::size_t>((dr + WindowRadius) * 11 + dc + WindowRadius)];
}

// One placement as seen from one of its squares.
struct Entry {
    std::uint32_t placement;
};

// Counting fitting placements is most of the search's work and a plain loop of AND and
// compare: where the processor has AVX2 it does four placements at a time. The program picks
// the version when it starts, so it runs on any x86-64 processor. Under ThreadSanitizer the
// picking would run before the sanitizer is ready, and crash.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TESSAL_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define TESSAL_WIDE_LOOPS
#endif

// The fitting placements of the free pieces among a square's entries (`masks`, piece p's
// from starts[p] to starts[p + 1]) when the window holds `taken`; counted piece by piece
// until they reach `cap` (the result may then exceed it).
TESSAL_WIDE_LOOPS int CountFits(const std::uint64_t* masks, const std::uint32_t* starts,
                                std::uint64_t freePieces, std::uint64_t taken, int cap) {
    int n = 0;
    for (std::uint64_t free = freePieces; free != 0; free &= free - 1) {
        const int p = std::countr_zero(free);
        const std::uint32_t stop = starts[p + 1];
        for (std::uint32_t i = starts[p]; i < stop; ++i)
            n += (taken & masks[i]) == 0;
        if (n >= cap) return n;
    }
    return n;
}

// The same entries' indexes, from `first`, of the placements that fit, in order; returns how
// many there are.
TESSAL_WIDE_LOOPS int CollectFits(const std::uint64_t* masks, const std::uint32_t* starts,
                                  std::uint64_t freePieces, std::uint64_t taken,
                                  std::uint32_t* out) {
    int n = 0;
    for (std::uint64_t free = freePieces; free != 0; free &= free - 1) {
        const int p = std::countr_zero(free);
        const std::uint32_t stop = starts[p + 1];
        for (std::uint32_t i = starts[p]; i < stop; ++i) {
            out[n] = i;
            n += (taken & masks[i]) == 0;
        }
    }
    return n;
}

// Where the processor has AVX-512, eight placements at a time, the fits of eight a bit mask
// counted at once: the same results as the loops above.
#if defined(__x86_64__) && defined(__GNUC__)
#define TESSAL_AVX512 1
#define TESSAL_AVX512_LOOP __attribute__((target("avx512f,avx512vl,popcnt")))

std::atomic<bool> WideLoopsAllowed{true};

bool HaveAvx512() {
    return WideLoopsAllowed.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("popcnt");
}

TESSAL_AVX512_LOOP int CountFits512(const std::uint64_t* masks, const std::uint32_t* starts,
                                    std::uint64_t freePieces, std::uint64_t taken, int cap) {
    const __m512i window = _mm512_set1_epi64(static_cast<long long>(taken));
    int n = 0;
    for (std::uint64_t free = freePieces; free != 0; free &= free - 1) {
        const int p = std::countr_zero(free);
        const std::uint32_t stop = starts[p + 1];
        std::uint32_t i = starts[p];
        for (; i + 8 <= stop; i += 8)
            n += __builtin_popcount(_mm512_testn_epi64_mask(_mm512_loadu_si512(masks + i), window));
        if (i < stop) {
            const auto rest = static_cast<__mmask8>((1u << (stop - i)) - 1);
            n += __builtin_popcount(_mm512_mask_testn_epi64_mask(
                rest, _mm512_maskz_loadu_epi64(rest, masks + i), window));
        }
        if (n >= cap) return n;
    }
    return n;
}

TESSAL_AVX512_LOOP int CollectFits512(const std::uint64_t* masks, const std::uint32_t* starts,
                                      std::uint64_t freePieces, std::uint64_t taken,
                                      std::uint32_t* out) {
    const __m512i window = _mm512_set1_epi64(static_cast<long long>(taken));
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int n = 0;
    for (std::uint64_t free = freePieces; free != 0; free &= free - 1) {
        const int p = std::countr_zero(free);
        const std::uint32_t stop = starts[p + 1];
        for (std::uint32_t i = starts[p]; i < stop; i += 8) {
            const auto rest = static_cast<__mmask8>(stop - i >= 8 ? 0xffu : (1u << (stop - i)) - 1);
            const __mmask8 fit = _mm512_mask_testn_epi64_mask(
                rest, _mm512_maskz_loadu_epi64(rest, masks + i), window);
            const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(i)), steps);
            _mm256_mask_compressstoreu_epi32(out + n, fit, index);
            n += __builtin_popcount(fit);
        }
    }
    return n;
}
#endif

std::atomic<bool> OneWordAllowed{true};

// Bits set, in plain operations: the program is built for every x86-64 processor, where
// std::popcount becomes a library call.
int Ones(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

struct Placement {
    std::array<std::uint16_t, PieceCells> cells; // ascending; cells[0] is the anchor
    std::uint8_t piece;
    std::uint8_t orientation;
    std::uint16_t shape; // its cells less the anchor, as an index into the shapes' tables
    std::uint64_t bits;  // on a board of one word (see Tables::oneWord), its squares' bits
};

// Grid indexes around the board that a window reaches: windows are kept per grid index,
// from this far before the first cell to this far after the last.
constexpr int WindowMargin = WindowRadius * RowStride + WindowRadius + 1;

// The linear offset, in grid indexes, of window bit k from its square.
int WindowOffset(std::size_t k) {
    return Window[k].dr * RowStride + Window[k].dc;
}

} // namespace

// The board's squares and every placement on them, built once per search, and the state of
// the board during the search.
class FewestSearch::Tables : public BoardSymmetry::FitQuery {
public:
    Tables(const Veld& board, const PieceCatalogue& pieces);

    std::vector<std::int32_t> squares;  // grid indexes in reading order
    std::vector<std::int16_t> squareOf; // grid index -> position in squares, -1 for none
    std::vector<Placement> placements;
    std::vector<Entry> entries; // per square, ordered as the search tries them
    // Per entry, on a board of one word only: the placement's squares' bits. (Larger boards
    // count in shapeList, below.)
    std::vector<std::uint64_t> masks;
    // Per square: the cells of its window that are walls or lie beyond the board's rows and
    // columns; they never change.
    std::vector<std::uint64_t> walls;
    // Per grid index (shifted by WindowMargin): the cells of the window around it that are
    // covered. Laying a piece and lifting it both flip the same bits, which depend only on
    // the piece's shape: per shape, the grid offsets from its anchor of the windows that hold
    // one of its cells, with those bits. Where a window's row runs past the board's edge
    // into the next row a flip can land on a bit that `walls` already sets; the two are
    // read together, so it changes nothing.
    std::vector<std::uint64_t> covered;
    std::vector<std::uint32_t> shapeStart; // per shape, into shapeOffsets and shapeBits
    std::vector<std::int16_t> shapeOffsets;
    std::vector<std::uint64_t> shapeBits;

    // Bit s of word s / 64: square s is empty.
    std::vector<std::uint64_t> emptySquares;
    void flipSquares(const Placement& p) {
        for (std::uint16_t c : p.cells) {
            const auto s = static_cast<std::size_t>(squareOf[c]);
            emptySquares[s / 64] ^= std::uint64_t{1} << (s % 64);
        }
    }

    // A board whose squares' rectangle, with one more column between rows, fits in 64 bits
    // is kept as one word: bit (row - top) * stride + (column - left) for each square. Then
    // the whole board is every square's window, a fit is one AND with the placement's bits,
    // and laying a piece is one OR; the per-index windows are not kept.
    bool oneWord = false;
    int stride = 0;
    std::uint64_t boardBits = 0; // the squares
    std::uint64_t occupied = 0;  // everything but the empty squares

    std::uint64_t window(int square) const {
        if (oneWord) return occupied;
        const auto g =
            static_cast<std::size_t>(squares[static_cast<std::size_t>(square)] + WindowMargin);
        return walls[static_cast<std::size_t>(square)] | covered[g];
    }
    void flip(const Placement& p) {
        if (oneWord) return;
        const std::size_t anchor = static_cast<std::size_t>(p.cells[0] + WindowMargin);
        std::uint64_t* w = covered.data() + anchor;
        const std::uint32_t stop = shapeStart[p.shape + 1u];
        for (std::uint32_t i = shapeStart[p.shape]; i < stop; ++i)
            w[shapeOffsets[i]] ^= shapeBits[i];
    }
    // Per square, per piece 0..35: where that piece's entries begin; slot 36 is the end.
    std::vector<std::uint32_t> pieceStart;

    // The search's board: non-zero for a wall or a covered square.
    std::array<std::uint8_t, GridSpan> taken{};
    std::uint64_t freePieces = 0; // bit p: piece p is still free
    int emptyCount = 0;
    int freeCount = 0;

    std::uint32_t begin(int square) const {
        return pieceStart[static_cast<std::size_t>(square) * 37];
    }
    std::uint32_t end(int square) const {
        return pieceStart[static_cast<std::size_t>(square) * 37 + 36];
    }
    std::uint32_t pieceEnd(int square, int piece) const {
        return pieceStart[static_cast<std::size_t>(square) * 37 + static_cast<std::size_t>(piece) +
                          1];
    }

    bool fits(const Placement& p) const {
        return std::none_of(p.cells.begin(), p.cells.end(),
                            [&](std::uint16_t c) { return taken[c]; });
    }

    // Fitting placements at a square, counted until they reach `cap` (the result may then
    // exceed it).
    int count(int square, int cap) const { return countOf(square, freePieces, cap); }

    // Whether a placement of one of `pieces` that covers the empty square at grid index
    // `cell` fits.
    bool fits(std::int32_t cell, std::uint64_t pieces) const override {
        return countOf(squareOf[static_cast<std::size_t>(cell)], freePieces & pieces, 1) > 0;
    }

    // The indexes of the placements that fit at a square, in the order they are tried.
    int collect(int square, std::uint32_t* out) const {
        if (oneWord && emptyCount == PieceCells) {
            // The square is the first of the one placement left (see choose).
            out[0] = static_cast<std::uint32_t>(closingEntry());
            return 1;
        }
        if (oneWord) {
            const std::uint32_t* starts = pieceStart.data() + static_cast<std::size_t>(square) * 37;
#ifdef TESSAL_AVX512
            if (wide) return CollectFits512(masks.data(), starts, freePieces, occupied, out);
#endif
            return CollectFits(masks.data(), starts, freePieces, occupied, out);
        }
        // The shapes that fit, as in countOf, then where each stands in the square's list.
        int n = 0;
#ifdef TESSAL_AVX512
        if (wide)
            n = CollectFits512(shapeList.data(), shapeStarts.data(), freePieces,
                               window(square) | Unfit, out);
        else
#endif
            n = CollectFits(shapeList.data(), shapeStarts.data(), freePieces,
                            window(square) | Unfit, out);
        const auto s = static_cast<std::size_t>(square);
        const std::uint64_t* held = shapesHeld.data() + s * shapeWords;
        const std::uint32_t* before = shapesBefore.data() + s * shapeWords;
        for (int k = 0; k < n; ++k) {
            const std::uint32_t shape = out[k];
            out[k] = begin(square) + before[shape / 64] +
                     static_cast<std::uint32_t>(
                         Ones(held[shape / 64] & ((std::uint64_t{1} << (shape % 64)) - 1)));
        }
        return n;
    }
    int countOf(int square, std::uint64_t pieces, int cap) const {
        // On a large board every square counts in the same short list, of each shape as seen
        // from each of its cells, which stays in the cache where the squares' own lists would
        // not: a shape that would reach a wall or past the edge meets the window's walls.
        const std::uint64_t* list = oneWord ? masks.data() : shapeList.data();
        const std::uint32_t* starts =
            oneWord ? pieceStart.data() + static_cast<std::size_t>(square) * 37
                    : shapeStarts.data();
        const std::uint64_t w = oneWord ? occupied : window(square) | Unfit;
#ifdef TESSAL_AVX512
        if (wide) return CountFits512(list, starts, pieces, w, cap);
#endif
        return CountFits(list, starts, pieces, w, cap);
    }
    // Per piece, its shapes' masks from each cell (the shape's other five cells in that
    // cell's window): orientation ascending, then the cell in reading order descending, which
    // is the order of the placements' anchors in a square's list. Each piece's part is filled
    // up to a multiple of eight with Unfit, a bit outside the window that the counts add to
    // it, so that the wide loops never take a part of eight.
    std::vector<std::uint64_t> shapeList;
    static constexpr std::uint64_t Unfit = std::uint64_t{1} << 63;
    std::vector<std::uint32_t> shapeStarts; // per piece 0..35 into shapeList; slot 36 the end
    // Per square, a bit per shapeList entry that is one of its placements on this board, and
    // per word of those bits how many come before it: the square's list is the shapes it
    // holds, in shapeList's order.
    std::size_t shapeWords = 0;
    std::vector<std::uint64_t> shapesHeld;
    std::vector<std::uint32_t> shapesBefore;
#ifdef TESSAL_AVX512
    bool wide = HaveAvx512();
#endif
    // The most placements any square has.
    std::uint32_t mostEntries() const {
        std::uint32_t most = 0;
        for (std::size_t s = 0; s < squares.size(); ++s)
            most = std::max(most, end(static_cast<int>(s)) - begin(static_cast<int>(s)));
        return most;
    }

    enum class Choice { Covered, Dead, Branch };
    // The empty square with the fewest fitting placements, the first in reading order among
    // equals. The squares beside `last` (the placement just laid, if any) are looked at
    // first: a square left without a placement is most often one of them, and a small count
    // found there early lets every other square's count stop as soon as it reaches it.
    Choice choose(int& square, const Placement* last) {
        if (oneWord && emptyCount == PieceCells) {
            // Only the placement on all six empty squares can lie there, so each square's
            // count is 1 or each is 0: the first of them is chosen, or the branch is dead.
            const std::int64_t entry = closingEntry();
            if (entry < 0) return Choice::Dead;
            square =
                squareOf[placements[entries[static_cast<std::size_t>(entry)].placement].cells[0]];
            return Choice::Branch;
        }
        int best = INT_MAX;
        square = -1;
        const std::uint64_t mark = ++visit_;
        // Whether square s beats the choice so far; its count may stop once it cannot.
        auto consider = [&](int s) {
            const int cap = square < 0 ? INT_MAX : best + (s < square ? 1 : 0);
            const int c = count(s, cap);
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
                    if (next < 0 || taken[static_cast<std::size_t>(next)]) continue;
                    const int s = squareOf[static_cast<std::size_t>(next)];
                    std::uint64_t& seen = visited_[static_cast<std::size_t>(s)];
                    if (seen == mark) continue;
                    seen = mark;
                    if (consider(s)) return Choice::Dead;
                }
        }
        for (std::size_t word = 0; word < emptySquares.size(); ++word)
            for (std::uint64_t bits = emptySquares[word]; bits != 0; bits &= bits - 1) {
                const int s = static_cast<int>(word * 64) + std::countr_zero(bits);
                if (visited_[static_cast<std::size_t>(s)] == mark) continue;
                if (consider(s)) return Choice::Dead;
            }
        return square < 0 ? Choice::Covered : Choice::Branch;
    }

    void lay(const Placement& p, Veld& veld) {
        layCells(p, veld);
        layWindows(p);
    }
    // A placement is laid in two parts: its cells, which the checks of a new position read,
    // and the windows and empty squares, which only choosing the next square reads. Most
    // placements fail those checks, and are lifted without their windows ever changing.
    void layCells(const Placement& p, Veld& veld) {
        for (std::uint16_t c : p.cells) {
            taken[c] = 1;
            veld.cells[c] = p.piece;
            block(c, true);
        }
        occupied |= p.bits;
        freePieces &= ~(std::uint64_t{1} << p.piece);
        emptyCount -= PieceCells;
        --freeCount;
    }
    void layWindows(const Placement& p) {
        flip(p);
        flipSquares(p);
    }
    void liftCells(const Placement& p, Veld& veld) {
        for (std::uint16_t c : p.cells) {
            taken[c] = 0;
            veld.cells[c] = Empty;
            block(c, false);
        }
        occupied &= ~p.bits;
        freePieces |= std::uint64_t{1} << p.piece;
        emptyCount += PieceCells;
        ++freeCount;
    }
    void lift(const Placement& p, Veld& veld) {
        liftCells(p, veld);
        flip(p);
        flipSquares(p);
    }

    // Whether the position can still be completed as far as cheap tests tell: the free pieces
    // can cover the empty squares, and every empty region next to `around` (or every region
    // at all, with none) has a multiple of 6 squares.
    bool viable(const Placement* around) {
        if (emptyCount > PieceCells * freeCount) return false;
        if (oneWord) return wordRegionsOk(around ? around->bits : boardBits);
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

    // On a board of one word: the entry, at its first square, of the placement of a free
    // piece that covers exactly the empty squares; -1 for none. Found by its bits in a table
    // (open addressing, 0 for a free slot), where counting would look at every free piece.
    std::int64_t closingEntry() const {
        const std::uint64_t empty = ~occupied & boardBits;
        for (std::size_t h = closingHash(empty);; h = (h + 1) & (closingBits_.size() - 1)) {
            if (closingBits_[h] == 0) return -1;
            if (closingBits_[h] != empty) continue;
            const std::uint32_t entry = closingEntries_[h];
            if (!(freePieces >> placements[entries[entry].placement].piece & 1)) return -1;
            return entry;
        }
    }
    std::size_t closingHash(std::uint64_t bits) const {
        return static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15u) >> closingShift_);
    }
    std::vector<std::uint64_t> closingBits_;
    std::vector<std::uint32_t> closingEntries_;
    int closingShift_ = 64;

private:
    // The same test on a board of one word, with every region next to `near` (or in it)
    // grown at once by shifts.
    bool wordRegionsOk(std::uint64_t near) const {
        const std::uint64_t empty = ~occupied & boardBits;
        const auto s = static_cast<unsigned>(stride);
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

    // The empty squares row by row, bit c for column c, with a row of none above and below.
    static constexpr std::size_t Rows = MaxVeldHeight + 2;
    std::array<std::uint32_t, Rows> emptyRows_{};
    std::array<std::uint32_t, Rows> judged_{}; // regions already walked in this check
    std::array<std::uint32_t, Rows> region_{}; // the region being walked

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
        // Large regions are left alone: walking them costs more than the rare dead position
        // it would catch, which the counts of fitting placements find soon anyway.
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

    static constexpr int RegionLimit = 60;
    std::vector<std::uint64_t> visited_ = std::vector<std::uint64_t>(GridSpan, 0); // per square
    std::uint64_t visit_ = 0;

public:
    // Keeps the rows of empty squares; the cells' own state is in `taken`.
    void block(int cell, bool blocked) {
        const std::uint32_t bit = std::uint32_t{1} << ColumnOf(cell);
        std::uint32_t& row = emptyRows_[static_cast<std::size_t>(RowOf(cell) + 1)];
        row = blocked ? row & ~bit : row | bit;
    }

private:
    std::vector<std::uint64_t> bitOf_; // per grid index, on a board of one word
};

FewestSearch::Tables::Tables(const Veld& board, const PieceCatalogue& pieces) {
    squareOf.assign(GridSpan, -1);
    taken.fill(1);
    for (int r = 0; r < board.VeldHeight && r < MaxVeldHeight; ++r)
        for (int c = 0; c < board.VeldWidth && c < MaxVeldWidth; ++c) {
            const int index = CellIndex(r, c);
            if (board.cell(index) == Wall) continue;
            squareOf[static_cast<std::size_t>(index)] = static_cast<std::int16_t>(squares.size());
            squares.push_back(index);
            taken[static_cast<std::size_t>(index)] = 0;
        }
    for (std::int32_t s : squares)
        block(s, false);
    if (!squares.empty()) {
        int top = MaxVeldHeight, bottom = -1, left = MaxVeldWidth, right = -1;
        for (std::int32_t s : squares) {
            top = std::min(top, RowOf(s)), bottom = std::max(bottom, RowOf(s));
            left = std::min(left, ColumnOf(s)), right = std::max(right, ColumnOf(s));
        }
        stride = right - left + 2;
        oneWord =
            stride * (bottom - top + 1) <= 64 && OneWordAllowed.load(std::memory_order_relaxed);
        if (oneWord) {
            bitOf_.assign(GridSpan, 0);
            for (std::int32_t s : squares) {
                const std::uint64_t bit = std::uint64_t{1}
                                          << ((RowOf(s) - top) * stride + ColumnOf(s) - left);
                bitOf_[static_cast<std::size_t>(s)] = bit;
                boardBits |= bit;
            }
            occupied = ~boardBits;
        }
    }
    emptyCount = static_cast<int>(squares.size());
    freeCount = PieceCount;
    for (int p = 1; p <= PieceCount; ++p)
        freePieces |= std::uint64_t{1} << p;

    walls.assign(squares.size(), 0);
    emptySquares.assign((squares.size() + 63) / 64, 0);
    for (std::size_t s = 0; s < squares.size(); ++s)
        emptySquares[s / 64] |= std::uint64_t{1} << (s % 64);
    covered.assign(GridSpan + 2 * WindowMargin, 0);
    for (std::size_t s = 0; s < squares.size(); ++s) {
        const int row = RowOf(squares[s]), column = ColumnOf(squares[s]);
        for (int k = 0; k < static_cast<int>(Window.size()); ++k) {
            const int r = row + Window[static_cast<std::size_t>(k)].dr;
            const int c = column + Window[static_cast<std::size_t>(k)].dc;
            const bool square = r >= 0 && r < board.VeldHeight && c >= 0 && c < board.VeldWidth &&
                                r < MaxVeldHeight && c < MaxVeldWidth &&
                                board.cell(CellIndex(r, c)) != Wall;
            if (!square) walls[s] |= std::uint64_t{1} << k;
        }
    }

    // The shapes met so far, by their cells' offsets from the anchor.
    std::vector<std::array<int, PieceCells>> shapes;
    auto shapeOf = [&](const Placement& p) {
        std::array<int, PieceCells> cells{};
        for (int n = 0; n < PieceCells; ++n)
            cells[static_cast<std::size_t>(n)] = p.cells[static_cast<std::size_t>(n)] - p.cells[0];
        const auto at = std::find(shapes.begin(), shapes.end(), cells);
        if (at != shapes.end()) return static_cast<std::uint16_t>(at - shapes.begin());
        shapes.push_back(cells);
        return static_cast<std::uint16_t>(shapes.size() - 1);
    };

    // Placements in the order the search tries them: piece, orientation, anchor.
    for (int p = 1; p <= PieceCount; ++p) {
        for (int k = 1; k <= FullOrientationCount(pieces, p); ++k) {
            const Orientation& o = FullOrientation(pieces, p, k);
            int shape = -1; // the same for every anchor
            for (std::int32_t anchor : squares) {
                Placement placement{};
                bool ok = true;
                for (int n = 0; n < PieceCells && ok; ++n) {
                    const int at = anchor + o[static_cast<std::size_t>(n)];
                    ok = at >= 0 && at < VeldCells && board.cell(at) != Wall;
                    placement.cells[static_cast<std::size_t>(n)] =
                        static_cast<std::uint16_t>(ok ? at : 0);
                }
                if (!ok) continue;
                std::sort(placement.cells.begin(), placement.cells.end());
                placement.piece = static_cast<std::uint8_t>(p);
                placement.orientation = static_cast<std::uint8_t>(k);
                if (shape < 0) shape = shapeOf(placement);
                placement.shape = static_cast<std::uint16_t>(shape);
                placement.bits = 0;
                if (oneWord)
                    for (std::uint16_t c : placement.cells)
                        placement.bits |= bitOf_[c];
                placements.push_back(placement);
            }
        }
    }
    // Every piece's shapes as seen from each of their cells, whether or not the board holds
    // them.
    shapeStarts.assign(37, 0);
    for (int p = 0; p <= PieceCount; ++p) {
        shapeStarts[static_cast<std::size_t>(p)] = static_cast<std::uint32_t>(shapeList.size());
        if (p == 0) continue;
        for (int k = 1; k <= FullOrientationCount(pieces, p); ++k) {
            const Orientation& o = FullOrientation(pieces, p, k);
            // Offsets from the anchor into rows and columns (a shape is less than half a row
            // wide either way), last cell first.
            Orientation sorted = o;
            std::sort(sorted.begin(), sorted.end(), std::greater<>());
            std::array<WindowCell, PieceCells> cells{};
            for (std::size_t n = 0; n < PieceCells; ++n) {
                const int d = sorted[n];
                const int dr =
                    (d + RowStride * PieceCells + RowStride / 2) / RowStride - PieceCells;
                cells[n] = WindowCell{dr, d - dr * RowStride};
            }
            for (const WindowCell& from : cells) {
                std::uint64_t mask = 0;
                for (const WindowCell& other : cells)
                    if (other.dr != from.dr || other.dc != from.dc)
                        mask |= std::uint64_t{1}
                                << WindowBit(other.dr - from.dr, other.dc - from.dc);
                shapeList.push_back(mask);
            }
        }
        while (shapeList.size() % 8 != 0)
            shapeList.push_back(Unfit);
    }
    shapeStarts[36] = static_cast<std::uint32_t>(shapeList.size());

    // Each shape's windows: the window of grid index anchor + d holds cell anchor + c at the
    // bit of offset c - d. The offsets reach from the window's far side before the anchor to
    // its far side after the shape's last cell: one slot each, filled in order of offset.
    const int lowest = -WindowOffset(Window.size() - 1);
    std::vector<std::uint64_t> flips(static_cast<std::size_t>(GridSpan + 2 * WindowMargin), 0);
    for (const auto& cells : shapes) {
        shapeStart.push_back(static_cast<std::uint32_t>(shapeOffsets.size()));
        for (int c : cells)
            for (std::size_t k = 0; k < Window.size(); ++k)
                flips[static_cast<std::size_t>(c - WindowOffset(k) - lowest)] |= std::uint64_t{1}
                                                                                 << k;
        const auto stop = static_cast<std::size_t>(cells[PieceCells - 1] - 2 * lowest + 1);
        for (std::size_t at = 0; at < stop; ++at)
            if (flips[at] != 0) {
                shapeOffsets.push_back(static_cast<std::int16_t>(static_cast<int>(at) + lowest));
                shapeBits.push_back(flips[at]);
                flips[at] = 0;
            }
    }
    shapeStart.push_back(static_cast<std::uint32_t>(shapeOffsets.size()));

    // Each square's list, piece by piece; within a piece the placements keep their order.
    const std::size_t n = squares.size();
    std::vector<std::uint32_t> perPiece(n * 37, 0);
    for (const Placement& p : placements)
        for (std::uint16_t c : p.cells)
            ++perPiece[static_cast<std::size_t>(squareOf[c]) * 37 + p.piece];
    pieceStart.assign(n * 37, 0);
    std::uint32_t at = 0;
    for (std::size_t s = 0; s < n; ++s) {
        for (int p = 0; p <= PieceCount; ++p) {
            pieceStart[s * 37 + static_cast<std::size_t>(p)] = at;
            at += perPiece[s * 37 + static_cast<std::size_t>(p)];
        }
        pieceStart[s * 37 + 36] = at;
    }
    entries.resize(at);
    if (oneWord) masks.resize(at);
    // Where each piece's orientations begin in shapeList.
    std::vector<std::uint32_t> orientationStart(static_cast<std::size_t>(PieceCount + 1) *
                                                (MaxOrientations + 1));
    for (int p = 1; p <= PieceCount; ++p)
        for (int k = 1; k <= MaxOrientations; ++k)
            orientationStart[static_cast<std::size_t>(p * (MaxOrientations + 1) + k)] =
                shapeStarts[static_cast<std::size_t>(p)] +
                static_cast<std::uint32_t>((k - 1) * PieceCells);
    shapeWords = (shapeList.size() + 63) / 64;
    if (!oneWord) shapesHeld.assign(n * shapeWords, 0);
    std::vector<std::uint32_t> fill(pieceStart);
    for (std::uint32_t id = 0; id < placements.size(); ++id) {
        const Placement& p = placements[id];
        for (std::size_t n = 0; n < PieceCells; ++n) {
            const auto square = static_cast<std::size_t>(squareOf[p.cells[n]]);
            const std::uint32_t slot = fill[square * 37 + p.piece]++;
            entries[slot] = Entry{id};
            if (oneWord) {
                masks[slot] = p.bits;
                continue;
            }
            const std::uint32_t shape = orientationStart[static_cast<std::size_t>(
                                            p.piece * (MaxOrientations + 1) + p.orientation)] +
                                        static_cast<std::uint32_t>(PieceCells - 1 - n);
            shapesHeld[square * shapeWords + shape / 64] |= std::uint64_t{1} << (shape % 64);
        }
    }
    if (!oneWord) {
        shapesBefore.assign(n * shapeWords, 0);
        for (std::size_t square = 0; square < n; ++square) {
            std::uint32_t before = 0;
            for (std::size_t w = 0; w < shapeWords; ++w) {
                shapesBefore[square * shapeWords + w] = before;
                before += static_cast<std::uint32_t>(Ones(shapesHeld[square * shapeWords + w]));
            }
        }
    }
    if (oneWord) {
        // No two placements cover the same squares: the pieces' shapes are all different.
        std::size_t size = 2; // a shift of 64 would be undefined
        int bits = 1;
        while (size < 2 * placements.size())
            size *= 2, ++bits;
        closingShift_ = 64 - bits;
        closingBits_.assign(size, 0);
        closingEntries_.assign(size, 0);
        for (std::uint32_t id = 0; id < placements.size(); ++id) {
            const Placement& p = placements[id];
            std::size_t h = closingHash(p.bits);
            while (closingBits_[h] != 0)
                h = (h + 1) & (size - 1);
            closingBits_[h] = p.bits;
            const std::uint32_t first =
                pieceStart[static_cast<std::size_t>(squareOf[p.cells[0]]) * 37];
            for (std::uint32_t e = first;; ++e)
                if (entries[e].placement == id) {
                    closingEntries_[h] = e;
                    break;
                }
        }
    }
}

FewestSearch::FewestSearch(Veld& veld, const PieceCatalogue& pieces)
    : veld_(veld), tables_(std::make_unique<Tables>(veld, pieces)) {}

FewestSearch::~FewestSearch() = default;

void FewestSearch::setDistinct(bool distinct) {
    distinct_ = distinct;
    if (distinct && !symmetry_) symmetry_ = std::make_unique<BoardSymmetry>(veld_);
}

void FewestSearch::AllowWideLoops(bool allow) {
#ifdef TESSAL_AVX512
    WideLoopsAllowed.store(allow, std::memory_order_relaxed);
#else
    (void)allow;
#endif
}

void FewestSearch::AllowOneWord(bool allow) {
    OneWordAllowed.store(allow, std::memory_order_relaxed);
}

double FewestSearch::shareDone() const {
    if (exhausted_) return 1.0;
    // A number in mixed radix: each level's digit is how many of its square's entries lie
    // behind, its base the length of that square's list. Below the top of the stack the
    // entry at next - 1 is the one being searched under, so only those before it are done.
    const std::vector<FewestFrame>& frames = state_.frames;
    double share = 0;
    double weight = 1;
    for (std::size_t d = 0; d < frames.size(); ++d) {
        const FewestFrame& f = frames[d];
        const double size = tables_->end(f.cell) - tables_->begin(f.cell);
        if (size <= 0) break;
        const double done = d + 1 < frames.size() ? f.next - 1 : f.next;
        share += weight * std::max(done, 0.0) / size;
        weight /= size;
    }
    return std::min(share, 1.0);
}

std::size_t FewestSearch::placementCount() const {
    return tables_->placements.size();
}

double FewestSearch::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void FewestSearch::Solve(FewestHost& host) {
    moves_ = 0;
    solutions_ = 0;
    if (auto error = layState(FewestState{})) return; // cannot happen: the empty stack always lays
    run(host);
}

std::optional<std::string> FewestSearch::Resume(FewestHost& host, const FewestState& state,
                                                std::int64_t moveCount,
                                                std::int64_t solutionCount) {
    if (auto error = layState(state)) return error;
    moves_ = moveCount;
    solutions_ = solutionCount;
    run(host);
    return std::nullopt;
}

std::optional<std::string> FewestSearch::CheckState(const FewestState& state) const {
    Tables tables(*tables_);
    Veld grid = veld_;
    FewestState laid;
    return LayState(tables, grid, state, laid);
}

std::optional<std::string> FewestSearch::layState(const FewestState& state) {
    exhausted_ = false;
    return LayState(*tables_, veld_, state, state_);
}

std::optional<std::string> FewestSearch::LayState(Tables& t, Veld& veld, const FewestState& state,
                                                  FewestState& laid) {
    // Back to the empty board.
    for (std::int32_t s : t.squares) {
        t.taken[static_cast<std::size_t>(s)] = 0;
        veld.cells[static_cast<std::size_t>(s)] = Empty;
        t.block(s, false);
    }
    std::fill(t.covered.begin(), t.covered.end(), 0);
    t.occupied = ~t.boardBits;
    std::fill(t.emptySquares.begin(), t.emptySquares.end(), 0);
    for (std::size_t s = 0; s < t.squares.size(); ++s)
        t.emptySquares[s / 64] |= std::uint64_t{1} << (s % 64);
    t.freePieces = 0;
    for (int p = 1; p <= PieceCount; ++p)
        t.freePieces |= std::uint64_t{1} << p;
    t.emptyCount = static_cast<int>(t.squares.size());
    t.freeCount = PieceCount;
    laid = FewestState{};

    const std::string wrong = "the search position does not belong to this board";
    if (state.frames.empty()) return std::nullopt;
    if (state.frames.size() > static_cast<std::size_t>(PieceCount)) return wrong;
    if (!t.viable(nullptr)) return wrong;
    const std::size_t last = state.frames.size() - 1;
    for (std::size_t d = 0; d <= last; ++d) {
        const FewestFrame& f = state.frames[d];
        // Each square must be the one the search would have chosen there.
        int square = -1;
        if (t.choose(square, nullptr) != Tables::Choice::Branch || square != f.cell) return wrong;
        const auto size = static_cast<std::int32_t>(t.end(square) - t.begin(square));
        if (f.next < (d < last ? 1 : 0) || f.next > size) return wrong;
        if (d == last) break;
        const std::uint32_t slot = t.begin(square) + static_cast<std::uint32_t>(f.next - 1);
        const Placement& p = t.placements[t.entries[slot].placement];
        if (!(t.freePieces >> p.piece & 1) || !t.fits(p)) return wrong;
        t.lay(p, veld);
        if (!t.viable(&p)) return wrong;
    }
    laid = state;
    return std::nullopt;
}

FewestSearch::Descent FewestSearch::descend(std::mt19937_64& random, int countedPieces) {
    Descent result;
    Tables& t = *tables_;
    // A run may have left pieces on the board; the walks before lift theirs.
    if (t.emptyCount != static_cast<int>(t.squares.size()) && layState(FewestState{}))
        return result; // cannot happen: the empty stack always lays
    if (!t.viable(nullptr)) return result;
    const std::uint32_t most = t.mostEntries();
    // Per level: the fitting placements at its square (CollectFits writes one slot past the
    // last), then those the search goes below.
    std::vector<std::uint32_t> fits((PieceCount + 1) * (static_cast<std::size_t>(most) + 1));
    std::vector<std::uint32_t> children;
    std::vector<const Placement*> laid;

    // The search's own steps at a node: the square it branches on (or the end of the
    // branch, a covering counted), the fitting placements, and which of them it goes below.
    struct Node {
        FewestSearch& search;
        Tables& t;
        std::vector<std::uint32_t>& fits;
        std::uint32_t most;
        // The number of fitting placements at the node, written from `fit`; -1 at a leaf.
        int open(const Placement* last, std::uint32_t* fit, double weight, Descent& counts) {
            int square = -1;
            switch (t.choose(square, last)) {
            case Tables::Choice::Covered:
                if (!search.distinct_ || search.symmetry_->isRepresentative(search.veld_))
                    counts.solutions += weight;
                return -1;
            case Tables::Choice::Dead:
                return -1;
            case Tables::Choice::Branch:
                break;
            }
            const int n = t.collect(square, fit);
            counts.moves += weight * n;
            return n;
        }
        // Lays the placement of entry `i` if the search would go below it; false otherwise.
        bool enter(std::uint32_t i) {
            const Placement& p = t.placements[t.entries[i].placement];
            t.layCells(p, search.veld_);
            if (!t.viable(&p)) {
                t.liftCells(p, search.veld_);
                return false;
            }
            t.layWindows(p);
            if (search.distinct_ && !search.symmetry_->mayLead(search.veld_, t.freePieces, &t)) {
                t.lift(p, search.veld_);
                return false;
            }
            return true;
        }
        void countBelow(const Placement* last, std::size_t depth, Descent& counts) {
            std::uint32_t* fit = fits.data() + depth * (most + 1);
            const int n = open(last, fit, 1, counts);
            for (int k = 0; k < n; ++k) {
                if (!enter(fit[k])) continue;
                const Placement& p = t.placements[t.entries[fit[k]].placement];
                countBelow(&p, depth + 1, counts);
                t.lift(p, search.veld_);
            }
        }
    } node{*this, t, fits, most};

    double weight = 1;
    const Placement* last = nullptr;
    for (;;) {
        if (t.emptyCount <= countedPieces * PieceCells) {
            Descent tail;
            node.countBelow(last, laid.size(), tail);
            result.moves += weight * tail.moves;
            result.solutions += weight * tail.solutions;
            break;
        }
        std::uint32_t* fit = fits.data();
        const int n = node.open(last, fit, weight, result);
        children.clear();
        for (int k = 0; k < n; ++k)
            if (node.enter(fit[k])) {
                children.push_back(fit[k]);
                t.lift(t.placements[t.entries[fit[k]].placement], veld_);
            }
        if (children.empty()) break;
        // mt19937_64 and a plain remainder: the standard fixes both exactly, so a seed gives
        // the same walks everywhere.
        const std::uint32_t i = children[random() % children.size()];
        weight *= static_cast<double>(children.size());
        const Placement& p = t.placements[t.entries[i].placement];
        t.lay(p, veld_);
        laid.push_back(&p);
        last = &p;
    }
    while (!laid.empty()) {
        t.lift(*laid.back(), veld_);
        laid.pop_back();
    }
    return result;
}

std::optional<FewestSearch::GivenWork> FewestSearch::giveAwayRest(int frame) {
    if (!cursor_) return std::nullopt;
    const std::vector<FewestFrame>& frames = state_.frames;
    // Frames below the floor belong to other searches; the one at the floor's edge is this
    // search's from its next placement on. Only a frame whose placement is laid can be
    // given away: the search then ends when it comes back to it.
    const int lowest = std::max(floor_ - 1, 0);
    const int top = static_cast<int>(frames.size()) - 2;
    auto hasRest = [&](int j) {
        const auto i = static_cast<std::size_t>(j);
        return ready_[i] && cursor_[i] < fitCount_[i];
    };
    int chosen = -1;
    for (int j = std::max(lowest, frame); j <= top && chosen < 0; ++j)
        if (hasRest(j)) chosen = j;
    for (int j = std::min(top, frame - 1); j >= lowest && chosen < 0; --j)
        if (hasRest(j)) chosen = j;
    if (chosen < 0) return std::nullopt;
    const auto end = static_cast<std::ptrdiff_t>(chosen);
    GivenWork given;
    given.rest.frames.assign(frames.begin(), frames.begin() + end + 1);
    // A frame below the one the run was continued at has not had its placements listed
    // yet: whatever it has left goes with the rest above.
    bool above = false;
    for (int j = lowest; j < chosen && !above; ++j)
        above = !ready_[static_cast<std::size_t>(j)] || hasRest(j);
    if (above) {
        given.above = FewestState{};
        given.above->frames.assign(frames.begin(), frames.begin() + end);
        given.aboveFloor = floor_;
    }
    floor_ = chosen + 2;
    return given;
}

void FewestSearch::run(FewestHost& host) {
    Tables& t = *tables_;
    std::vector<FewestFrame>& frames = state_.frames;
    frames.reserve(PieceCount + 1);
    stop_.store(false, std::memory_order_relaxed);
    start_ = std::chrono::steady_clock::now();
    exhausted_ = false;
    refused_ = false;
    bool stopped = false;
    host.runBegins(*this);

    // Per level of the stack: the fitting placements at its square, and how far they are tried.
    const std::uint32_t most = t.mostEntries();
    // One more than the most fitting placements: CollectFits writes one slot past the last.
    std::vector<std::uint32_t> fits((PieceCount + 1) * static_cast<std::size_t>(most) + 1);
    std::array<int, PieceCount + 1> fitCount{};
    std::array<int, PieceCount + 1> cursor{};
    std::array<bool, PieceCount + 1> ready{};
    struct Levels {
        FewestSearch& search;
        ~Levels() {
            search.fitCount_ = nullptr;
            search.cursor_ = nullptr;
            search.ready_ = nullptr;
        }
    } levels{*this};
    fitCount_ = fitCount.data();
    cursor_ = cursor.data();
    ready_ = ready.data();

    auto placementAt = [&](const FewestFrame& f) -> const Placement& {
        return t.placements[t.entries[t.begin(f.cell) + static_cast<std::uint32_t>(f.next - 1)]
                                .placement];
    };
    auto report = [&]() {
        if (distinct_ && !symmetry_->isRepresentative(veld_)) return;
        ++solutions_;
        host.reportSolution(*this);
        if (refused_) --solutions_;
    };
    // After a placement that stands: branch on the next square, or report the covering. The
    // frame on top then holds an empty square again.
    auto descend = [&](const Placement* last) {
        int square = -1;
        switch (t.choose(square, last)) {
        case Tables::Choice::Branch:
            frames.push_back(FewestFrame{square, 0});
            ready[frames.size() - 1] = false;
            return;
        case Tables::Choice::Covered:
            report();
            break;
        case Tables::Choice::Dead:
            break;
        }
        if (!frames.empty()) t.lift(placementAt(frames.back()), veld_);
    };

    try {
        if (frames.empty()) {
            // The start of the run: the board itself may be beyond covering, or covered.
            if (t.viable(nullptr)) descend(nullptr);
            // A board covered before any step: the next run reports it again from the start.
            stopped = refused_;
        }
        while (!stopped && !frames.empty()) {
            FewestFrame& f = frames.back();
            const int square = f.cell;
            // The placements that fit at the square, found once when the search first stands
            // here (at the top of the stack nothing below has changed since it chose the
            // square); the frame's `next` says how far they have been tried.
            const std::size_t depth = frames.size() - 1;
            std::uint32_t* fit = fits.data() + depth * most;
            if (!ready[depth]) {
                fitCount[depth] = t.collect(square, fit);
                cursor[depth] = 0;
                ready[depth] = true;
            }
            const std::uint32_t from = t.begin(square) + static_cast<std::uint32_t>(f.next);
            int k = cursor[depth];
            while (k < fitCount[depth] && fit[k] < from)
                ++k;
            cursor[depth] = k + 1;
            if (k >= fitCount[depth]) {
                // Nothing more at this square: back to the square above, unless that lies
                // below the floor, where another search goes on.
                if (frames.size() <= static_cast<std::size_t>(floor_)) break;
                frames.pop_back();
                if (!frames.empty()) t.lift(placementAt(frames.back()), veld_);
                continue;
            }
            const std::uint32_t i = fit[k];
            f.next = static_cast<std::int32_t>(i - t.begin(square) + 1);
            const Placement& p = t.placements[t.entries[i].placement];
            t.layCells(p, veld_);
            ++moves_;
            if (!t.viable(&p)) {
                t.liftCells(p, veld_);
            } else {
                t.layWindows(p);
                // With --distinct, a position whose every completion has a smaller image is
                // dead too.
                if (!distinct_ || symmetry_->mayLead(veld_, t.freePieces, &t))
                    descend(&p);
                else
                    t.lift(p, veld_);
            }

            if (refused_) {
                // Undone as a step: the placement that completed the covering is tried again.
                --f.next;
                --moves_;
                stopped = true;
                break;
            }
            // The end of a step.
            if (moves_ % refreshInterval_ == 0 || refreshAsked_.load(std::memory_order_relaxed)) {
                refreshAsked_.store(false, std::memory_order_relaxed);
                host.refresh(*this);
            }
            if (moves_ >= moveLimit_ || stopRequested()) {
                stopped = !frames.empty();
                break;
            }
        }
    } catch (...) {
        host.runEnds(*this, true);
        throw;
    }
    exhausted_ = !stopped;
    host.runEnds(*this, stopped);
}

} // namespace tessal
