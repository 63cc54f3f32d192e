#pragma once

#include <array>
#include <cstdint>

#include "model/pieces.h"
#include "model/veld.h"
#include "solver/searchtables.h"

namespace tessal {

// Which cells of the grid are covered (hold anything but 0), one bit per index. It spans
// the indexes the search can read: windows reach 4 cells before the first anchor and 155
// past the last one (index 959 at most), and everything outside 0..999 reads as covered,
// as the grid's read rule says.
class Occupancy {
public:
    static constexpr int Bias = 64;  // bit of index 0
    static constexpr int Words = 20;

    void load(const Veld& veld) {
        words_.fill(0);
        for (int bit = 0; bit < Words * 64; ++bit)
            if (veld.cell(bit - Bias) != Empty)
                words_[static_cast<std::size_t>(bit >> 6)] |= std::uint64_t{1} << (bit & 63);
    }

    // A piece's cells as the window reads them: part k holds window rows 2k and 2k + 1,
    // bit j for the cell at offset 60k - 4 + j from the anchor.
    using Cells = std::array<std::uint64_t, WindowRows / 2>;
    static Cells CellsOf(std::uint64_t window) {
        Cells cells{};
        for (int r = 0; r < WindowRows; ++r) {
            const std::uint64_t row = (window >> (r * WindowColumns)) & ((std::uint64_t{1} << WindowColumns) - 1);
            cells[static_cast<std::size_t>(r / 2)] |= row << (r % 2 * RowStride);
        }
        return cells;
    }

    // Lays a piece whose cells are all empty, or lifts one that lies there: either way its
    // cells change state.
    void toggle(const Cells& cells, int anchor) {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const auto bit = static_cast<unsigned>(anchor - 4 + static_cast<int>(k) * 2 * RowStride + Bias);
            const unsigned __int128 shifted = static_cast<unsigned __int128>(cells[k]) << (bit & 63);
            words_[bit >> 6] ^= static_cast<std::uint64_t>(shifted);
            words_[(bit >> 6) + 1] ^= static_cast<std::uint64_t>(shifted >> 64);
        }
    }

    // 64 cells from `index` on, bit 0 for `index`. Read as two aligned words, which the
    // processor can take straight from the stores that lay and lift just made.
    std::uint64_t bitsFrom(int index) const {
        const auto bit = static_cast<unsigned>(index + Bias);
        const unsigned __int128 pair =
            (static_cast<unsigned __int128>(words_[(bit >> 6) + 1]) << 64) | words_[bit >> 6];
        return static_cast<std::uint64_t>(pair >> (bit & 63));
    }

    // The 60-cell window around an anchor (see searchtables.h): two window rows per read,
    // since a read starting 4 cells left of a row also holds the next row 30 cells on.
    std::uint64_t window(int anchor) const {
        constexpr std::uint64_t Row = (std::uint64_t{1} << 10) - 1;
        const std::uint64_t rows01 = bitsFrom(anchor - 4);
        const std::uint64_t rows23 = bitsFrom(anchor + 2 * RowStride - 4);
        const std::uint64_t rows45 = bitsFrom(anchor + 4 * RowStride - 4);
        return (rows01 & Row) | ((rows01 >> 20) & (Row << 10)) | ((rows23 & Row) << 20) |
               ((rows23 >> 30 & Row) << 30) | ((rows45 & Row) << 40) | ((rows45 >> 30 & Row) << 50);
    }

    // The next anchor after placing `piece` at `anchor` and its window, read as if the
    // piece were laid, without waiting for toggle to store it: returns the distance from
    // `anchor`, or 0 when the next empty cell is more than 60 cells on.
    int windowAfter(const Cells& piece, int anchor, std::uint64_t& window) const {
        const std::uint64_t empty = ~(bitsFrom(anchor) | piece[0] >> 4 | piece[1] << 56);
        const int delta = __builtin_ctzll(empty | std::uint64_t{1} << 63);
        if (delta > 60) return 0;
        // Part k of the piece holds the cells from 60k - 4 on, seen from the old anchor;
        // from the new one they lie delta cells earlier.
        constexpr std::uint64_t Row = (std::uint64_t{1} << 10) - 1;
        const int next = anchor + delta;
        const std::uint64_t rows01 = bitsFrom(next - 4) | piece[0] >> delta | piece[1] << (60 - delta);
        const std::uint64_t rows23 = bitsFrom(next + 2 * RowStride - 4) | piece[1] >> delta | piece[2] << (60 - delta);
        const std::uint64_t rows45 = bitsFrom(next + 4 * RowStride - 4) | piece[2] >> delta;
        window = (rows01 & Row) | ((rows01 >> 20) & (Row << 10)) | ((rows23 & Row) << 20) |
                 ((rows23 >> 30 & Row) << 30) | ((rows45 & Row) << 40) | ((rows45 >> 30 & Row) << 50);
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
