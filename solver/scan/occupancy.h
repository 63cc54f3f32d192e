#pragma once

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/veld.h"
#include "solver/scan/neighbourhood.h"

namespace tessal {

// Which cells of the grid are covered (hold anything but 0), one bit per index. It spans
// the indexes the search can read: neighbourhoods reach 4 cells before the first anchor and 235
// past the last one (index 959 at most). Everything outside 0..999 reads as covered, as
// the grid's read rule says.
class Occupancy {
public:
    static constexpr int Bias = 64; // bit of index 0
    static constexpr int Words = 21;

    void load(const Veld& veld) {
        // Everything before index 0 and from 1000 on reads as covered. A continued run loads
        // the board once per subtree, so the cells in between are compared sixteen at a
        // time where the processor can (SSE2, which every x86-64 processor has).
        words_.fill(~std::uint64_t{0});
        static_assert(Bias == 64 && VeldCells % 16 == 8 && VeldPadding >= 8);
        // Sixteen cells a step, the last step reading eight cells of the padding, which are
        // walls like everything after the grid.
        for (int step = 0; step * 16 < VeldCells; ++step) {
            const std::uint64_t emptyBits = EmptySixteen(veld.cells.data() + step * 16);
            const int bit = step * 16 + Bias;
            words_[static_cast<std::size_t>(bit >> 6)] &= ~(emptyBits << (bit & 63));
        }
    }

    // Marks one cell of 0..999 empty.
    void clear(int index) {
        const auto bit = static_cast<unsigned>(index + Bias);
        words_[bit >> 6] &= ~(std::uint64_t{1} << (bit & 63));
    }

    // 64 cells from `index` on, bit 0 for `index`.
    std::uint64_t bitsFrom(int index) const {
        const auto bit = static_cast<unsigned>(index + Bias);
        const unsigned __int128 pair =
            (static_cast<unsigned __int128>(words_[(bit >> 6) + 1]) << 64) | words_[bit >> 6];
        return static_cast<std::uint64_t>(pair >> (bit & 63));
    }

    Neighbourhood neighbourhood(int anchor) const {
        Neighbourhood neighbourhood;
        for (int k = 0; k < Neighbourhood::Parts; ++k)
            neighbourhood.parts[static_cast<std::size_t>(k)] =
                bitsFrom(anchor + Neighbourhood::Left + k * 2 * RowStride);
        return neighbourhood;
    }

    // Lays a piece (its cells in the neighbourhood of `anchor`) whose cells are all empty, or lifts
    // one that lies there: either way its cells change state.
    void toggle(const Neighbourhood& piece, int anchor) {
        for (int k = 0; k < Neighbourhood::Parts - 1; ++k) {
            const auto bit =
                static_cast<unsigned>(anchor + Neighbourhood::Left + k * 2 * RowStride + Bias);
            const unsigned __int128 shifted =
                static_cast<unsigned __int128>(piece.parts[static_cast<std::size_t>(k)])
                << (bit & 63);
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
    // Bit i set when cells[i] is 0, for i in 0..15.
    static std::uint64_t EmptySixteen(const std::int32_t* cells) {
#if defined(__SSE2__)
        const auto* at = reinterpret_cast<const __m128i*>(cells);
        const __m128i empty = _mm_setzero_si128();
        const __m128i low = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(at), empty),
                                            _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), empty));
        const __m128i high = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(at + 2), empty),
                                             _mm_cmpeq_epi32(_mm_loadu_si128(at + 3), empty));
        return static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
        std::uint64_t bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= static_cast<std::uint64_t>(cells[i] == 0) << i;
        return bits;
#endif
    }

    std::array<std::uint64_t, Words> words_{};
};

} // namespace tessal
