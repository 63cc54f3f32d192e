/*
 * Tests the stored search positions of a checkpoint against its board and the given pieces,
 * stopping at the first that does not fit. The checkpoint's order decides how: states of the
 * fewest order go to one FewestSearch built for the board, others are laid on a copy of it. Each
 * unit's states must be of that order, because std::get throws on the wrong alternative.
 */
#include "solver/checkpoint/checkpoint.h"

#include <variant>

#include "solver/fewest/fewestsearch.h"

namespace tessal {

std::optional<std::string> CheckCheckpointPositions(const Checkpoint& checkpoint,
                                                    const PieceCatalogue& pieces) {
    if (checkpoint.order == Order::Fewest) {
        Veld grid = checkpoint.board;
        const FewestSearch search(grid, pieces);
        for (const WorkUnit& unit : checkpoint.position.units)
            for (const UnitState* state : {&unit.start, &unit.current}) {
                // A unit's current position has meaning only once it is started.
                if (state == &unit.current && unit.stage != WorkUnit::Stage::Started) continue;
                if (auto wrong = search.CheckState(std::get<FewestState>(*state)))
                    return "checkpoint does not match its board (" + *wrong + ")";
            }
        return std::nullopt;
    }
    auto fits = [&](const UnitState& state) {
        const SearchState& s = std::get<SearchState>(state);
        // Copied per position, so each is laid on the bare board.
        Veld grid = checkpoint.board;
        if (!LayPosition(s, pieces, grid)) return false;
        // The piece under trial must be one this board's catalogue can try.
        return s.CurPiece > PieceCount ||
               s.CurOrient <= pieces.OrientationCount[static_cast<std::size_t>(s.CurPiece)];
    };
    for (const WorkUnit& unit : checkpoint.position.units) {
        if (!fits(unit.start) || (unit.stage == WorkUnit::Stage::Started && !fits(unit.current)))
            return std::string("checkpoint does not match its board");
    }
    return std::nullopt;
}

} // namespace tessal
