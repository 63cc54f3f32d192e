/*
 * Numbers the catalogue's orientations in search order and derives from them the tables that tell
 * which orientations fit around an anchor. build first fills one record per orientation, then,
 * from the finished set of all numbers, the per-row sets that fitting combines with AND.
 * nextNumber reads the piece boundaries that build records, so lookups need a build that returned
 * true.
 */
#include "solver/scan/searchtables.h"

#include <algorithm>

namespace tessal {

bool SearchTables::build(const PieceCatalogue& pieces) {
    count_ = 0;
    all_ = OrientationSet{};
    const Neighbourhood reach = ReachNeighbourhood();
    for (int p = 1; p <= PieceCount; ++p) {
        const auto pi = static_cast<std::size_t>(p);
        // Written for a piece without orientations too, so that the next piece's entry less this
        // one is the piece's count, here 0.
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
            // Anchor 0 leaves the low 16 bits clear, so that at() can OR the real anchor in.
            o.entry = PackedEntry(0, p, k);
            o.cells = Neighbourhood{};
            for (const std::int32_t offset : pieces.PieceOffsets[pi][static_cast<std::size_t>(k)]) {
                int row = 0;
                int column = 0;
                // Offset 29, for example, gives row (29 + 4) / 30 = 1 and column -1.
                if (!Neighbourhood::Locate(offset, row, column)) return false;
                o.cells.cover(row, column);
            }
            // Out of reach, or not covering its anchor (the search takes the cell after it
            // as the next one to scan from).
            if ((o.cells | reach) != reach || !o.cells.covered(0, 0)) return false;
            o.ahead = CellsAhead(o.cells);
            aheadOf_[static_cast<std::size_t>(count_)] = o.ahead;
            o.holeCells = HoleCellsCovered(o.cells);
            ofPiece_[pi].insert(count_);
            all_.insert(count_);
            ++count_;
        }
    }
    firstOfPiece_[PieceCount + 1] = count_;
    // Needs the finished all_. ofPiece_[0] stays empty, so othersThan(0) is the full set.
    for (std::size_t p = 0; p <= PieceCount; ++p)
        othersThan_[p] = AndNot(all_, ofPiece_[p]);

    for (int r = 0; r < Neighbourhood::Rows; ++r) {
        const ReachRow& row = Reach[static_cast<std::size_t>(r)];
        // Cell i of the row: the orientations that do not cover it.
        std::array<OrientationSet, Neighbourhood::Columns> avoiding{};
        for (int i = 0; i < row.width(); ++i) {
            avoiding[static_cast<std::size_t>(i)] = all_;
            for (int g = 0; g < count_; ++g)
                if (orientations_[static_cast<std::size_t>(g)].cells.covered(r, row.first + i))
                    avoiding[static_cast<std::size_t>(i)].erase(g);
        }
        OrientationSet* const sets =
            &rowSets_[static_cast<std::size_t>(RowTableStart[static_cast<std::size_t>(r)])];
        sets[0] = all_;
        for (std::size_t pattern = 1; pattern < (std::size_t{1} << row.width()); ++pattern) {
            // The pattern less its lowest covered cell, narrowed by that cell.
            const auto lowest = static_cast<std::size_t>(__builtin_ctzll(pattern));
            // Clearing the lowest bit gives a smaller pattern, already filled in because patterns
            // ascend: sets[6] is sets[4] & avoiding[1].
            sets[pattern] = sets[pattern & (pattern - 1)] & avoiding[lowest];
        }
    }
    return true;
}

// Numbers count from 0 and orientations from 1, so first number plus orient is already the next
// one: with first number 8 and 4 orientations, orient 2 gives 10, the third orientation.
int SearchTables::nextNumber(int piece, int orient) const {
    if (piece < 1) return 0;
    if (piece > PieceCount) return count_;
    const auto pi = static_cast<std::size_t>(piece);
    const int orientations = firstOfPiece_[pi + 1] - firstOfPiece_[pi];
    return firstOfPiece_[pi] + std::clamp(orient, 0, orientations);
}

} // namespace tessal
