/*
 * Numbers the catalogue's orientations in search order and builds, for each window row, a table of
 * the orientations that avoid a given pattern of covered cells. build first turns the orientations
 * into bit masks, then sizes each row's table by the columns those masks use, so the second stage
 * needs the first complete. nextNumber finds a place in the numbering from the piece boundaries
 * build leaves behind.
 */
#include "solver/searchtables.h"

#include <algorithm>

#include "solver/occupancy.h"

namespace tessal {

bool SearchTables::build(const PieceCatalogue& pieces) {
    count_ = 0;
    all_ = OrientationSet{};
    for (int p = 1; p <= PieceCount; ++p) {
        const auto pi = static_cast<std::size_t>(p);
        firstOfPiece_[pi] = count_;
        ofPiece_[pi] = OrientationSet{};
        // The search tries orientations 1..count; a negative count tries none.
        const int orientations = std::max(pieces.OrientationCount[pi], 0);
        if (orientations > MaxOrientations) return false;
        for (int k = 1; k <= orientations; ++k) {
            if (count_ == MaxSetOrientations) return false;
            NumberedOrientation& o = orientations_[static_cast<std::size_t>(count_)];
            o.piece = p;
            o.orient = k;
            // Cleared first because the loop below only adds bits, and an earlier build may have
            // left its own here.
            o.window = 0;
            for (const std::int32_t offset : pieces.PieceOffsets[pi][static_cast<std::size_t>(k)]) {
                const int bit = WindowBit(offset);
                // Must come before the shift, which is undefined for a negative count.
                if (bit < 0) return false;
                o.window |= std::uint64_t{1} << bit;
            }
            o.cells = Occupancy::CellsOf(o.window);
            ofPiece_[pi].insert(count_);
            all_.insert(count_);
            ++count_;
        }
    }
    firstOfPiece_[PieceCount + 1] = count_;

    // Per window row, the columns that some orientation uses, and for every pattern of
    // covered cells among them the orientations that avoid all covered ones.
    std::size_t used = 0;
    for (int r = 0; r < WindowRows; ++r) {
        std::uint64_t columns = 0;
        for (int g = 0; g < count_; ++g)
            columns |= (orientations_[static_cast<std::size_t>(g)].window >> (r * WindowColumns)) &
                       ((std::uint64_t{1} << WindowColumns) - 1);
        RowTable& row = rows_[static_cast<std::size_t>(r)];
        const int low = columns == 0 ? 0 : __builtin_ctzll(columns);
        // Spans lowest to highest used column, gaps included: columns 2, 4 and 5 give low 2 and
        // width 64 - 58 - 2 = 4. An unused row gets width 0, hence mask 0 and a single set, all_.
        // The zero test also keeps 0 from the bit-count builtins, whose result is undefined for
        // it.
        const int width = columns == 0 ? 0 : 64 - __builtin_clzll(columns) - low;
        row.shift = static_cast<unsigned>(r * WindowColumns + low);
        row.mask = (std::uint64_t{1} << width) - 1;
        OrientationSet* sets = &rowSets_[used];
        // Points into rowSets_, where the rows' tables lie end to end, 2^width sets each.
        row.sets = sets;
        used += std::size_t{1} << width;

        // Column i of the row: the orientations that do not use it.
        std::array<OrientationSet, WindowColumns> avoiding{};
        for (int i = 0; i < width; ++i) {
            avoiding[static_cast<std::size_t>(i)] = all_;
            for (int g = 0; g < count_; ++g)
                if ((orientations_[static_cast<std::size_t>(g)].window >> (row.shift + static_cast<unsigned>(i))) & 1)
                    avoiding[static_cast<std::size_t>(i)].erase(g);
        }
        sets[0] = all_;
        for (std::size_t pattern = 1; pattern < (std::size_t{1} << width); ++pattern) {
            // The pattern less its lowest covered cell, narrowed by that cell.
            const auto lowest = static_cast<std::size_t>(__builtin_ctzll(pattern));
            // The smaller pattern is already done: for 12 (cells 2 and 3) this is sets[8] &
            // avoiding[2].
            sets[pattern] = sets[pattern & (pattern - 1)] & avoiding[lowest];
        }
    }
    return true;
}

// Orient is clamped to the piece's count, so a value past its last orientation gives the number
// where the next piece starts, and 0 or less gives the piece's own first number.
int SearchTables::nextNumber(int piece, int orient) const {
    if (piece < 1) return 0;
    if (piece > PieceCount) return count_;
    const auto pi = static_cast<std::size_t>(piece);
    const int orientations = firstOfPiece_[pi + 1] - firstOfPiece_[pi];
    return firstOfPiece_[pi] + std::clamp(orient, 0, orientations);
}

}  // namespace tessal
