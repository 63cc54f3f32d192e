#pragma once

#include <array>
#include <cstdint>

#include "model/veld.h"
#include "solver/window.h"

namespace tessal {

// Which cells of the grid are covered (hold anything but 0), one bit per index. It spans
// the indexes the search can read: windows reach 4 cells before the first anchor and 235
// past the last one (index 959 at most). Everything outside 0..999 reads as covered, as
// the grid's read rule says.
class Occupancy {
public:
    static constexpr int Bias = 64;  // bit of index 0
    static constexpr int Words = 21;

    void load(const Veld& veld) {
        words_.fill(0);
        for (int bit = 0; bit < Words * 64; ++bit)
            if (veld.cell(bit - Bias) != Empty)
                words_[static_cast<std::size_t>(bit >> 6)] |= std::uint64_t{1} << (bit & 63);
    }

    // 64 cells from `index` on, bit 0 for `index`.
    std::uint64_t bitsFrom(int index) const {
        const auto bit = static_cast<unsigned>(index + Bias);
        const unsigned __int128 pair =
            (static_cast<unsigned __int128>(words_[(bit >> 6) + 1]) << 64) | words_[bit >> 6];
        return static_cast<std::uint64_t>(pair >> (bit & 63));
    }

    Window window(int anchor) const {
        Window window;
        for (int k = 0; k < Window::Parts; ++k)
            window.parts[static_cast<std::size_t>(k)] = bitsFrom(anchor + Window::Left + k * 2 * RowStride);
        return window;
    }

    // Lays a piece (its cells in the window of `anchor`) whose cells are all empty, or lifts
    // one that lies there: either way its cells change state.
    void toggle(const Window& piece, int anchor) {
        for (int k = 0; k < Window::Parts - 1; ++k) {
            const auto bit = static_cast<unsigned>(anchor + Window::Left + k * 2 * RowStride + Bias);
            const unsigned __int128 shifted =
                static_cast<unsigned __int128>(piece.parts[static_cast<std::size_t>(k)]) << (bit & 63);
            words_[bit >> 6] ^= static_cast<std::uint64_t>(shifted);
            words_[(bit >> 6) + 1] ^= static_cast<std::uint64_t>(shifted >> 64);
        }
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
