#pragma once

#include <array>
#include <cstdint>

#include "model/veld.h"
#include "solver/window.h"

namespace tessal {

// Which cells of the grid are covered (hold anything but 0), one bit per index. It spans
// the indexes the search can read: windows reach 4 cells before the first anchor and 155
// past the last one (index 959 at most), the look-ahead up to 60 cells further, and
// everything outside 0..999 reads as covered, as the grid's read rule says.
class Occupancy {
public:
    static constexpr int Bias = 64;  // bit of index 0
    static constexpr int Words = 22;

    void load(const Veld& veld) {
        words_.fill(0);
        for (int bit = 0; bit < Words * 64; ++bit)
            if (veld.cell(bit - Bias) != Empty)
                words_[static_cast<std::size_t>(bit >> 6)] |= std::uint64_t{1} << (bit & 63);
    }

    // 64 cells from `index` on, bit 0 for `index`. Read as two aligned words, which the
    // processor can take straight from the stores that toggle just made.
    std::uint64_t bitsFrom(int index) const {
        const auto bit = static_cast<unsigned>(index + Bias);
        const unsigned __int128 pair =
            (static_cast<unsigned __int128>(words_[(bit >> 6) + 1]) << 64) | words_[bit >> 6];
        return static_cast<std::uint64_t>(pair >> (bit & 63));
    }

    Window window(int anchor) const {
        return {{bitsFrom(anchor + Window::Left), bitsFrom(anchor + Window::Left + 2 * RowStride),
                 bitsFrom(anchor + Window::Left + 4 * RowStride)}};
    }

    // Lays a piece (its cells in the window of `anchor`) whose cells are all empty, or lifts
    // one that lies there: either way its cells change state.
    void toggle(const Window& piece, int anchor) {
        for (int k = 0; k < Window::Parts; ++k) {
            const auto bit = static_cast<unsigned>(anchor + Window::Left + k * 2 * RowStride + Bias);
            const unsigned __int128 shifted =
                static_cast<unsigned __int128>(piece.parts[static_cast<std::size_t>(k)]) << (bit & 63);
            words_[bit >> 6] ^= static_cast<std::uint64_t>(shifted);
            words_[(bit >> 6) + 1] ^= static_cast<std::uint64_t>(shifted >> 64);
        }
    }

    // Looks ahead from placing `piece` at `anchor`, as if it were laid but without waiting
    // for toggle to store it: the distance to the next empty cell and that cell's window,
    // or 0 when the next empty cell is more than 60 cells on.
    int lookAhead(const Window& piece, int anchor, Window& next) const {
        const auto& p = piece.parts;
        const std::uint64_t empty = ~(bitsFrom(anchor) | p[0] >> -Window::Left | p[1] << (2 * RowStride + Window::Left));
        const int delta = __builtin_ctzll(empty | std::uint64_t{1} << 63);
        if (delta > 2 * RowStride) return 0;
        // Seen from the new anchor, part k of the piece lies delta cells earlier and its
        // tail has moved into part k - 1.
        const int at = anchor + delta + Window::Left;
        next.parts[0] = bitsFrom(at) | p[0] >> delta | p[1] << (2 * RowStride - delta);
        next.parts[1] = bitsFrom(at + 2 * RowStride) | p[1] >> delta | p[2] << (2 * RowStride - delta);
        next.parts[2] = bitsFrom(at + 4 * RowStride) | p[2] >> delta;
        return delta;
    }

    // The first empty index from `from` on, or the larger of `from` and `limit` when there
    // is none below `limit`: where the scan for the next anchor stops.
    int firstEmpty(int from, int limit) const {
        for (int index = from; index < limit; index += 64) {
            const std::uint64_t empty = ~bitsFrom(index);
            if (empty != 0) {
                const int found = index + __builtin_ctzll(empty);
                return found < limit ? found : limit;
            }
        }
        return from < limit ? limit : from;
    }

private:
    std::array<std::uint64_t, Words> words_{};
};

}  // namespace tessal
