/*
 * Settles a board's analysis once, on a copy of it, then gives that same analysed board and
 * catalogue to both the reference search and the engine and compares their records.
 */
#include "tests/fastengine/support.h"

#include "model/analysis.h"
#include "model/puzzels.h"

namespace tessal::fastengine {

Veld Analysed(Veld board, PieceCatalogue& pieces) {
    AnalyseBoard(board, pieces);
    return board;
}

::testing::AssertionResult EngineMatchesReference(const Veld& board, const RunSettings& settings) {
    PieceCatalogue pieces = MakeCatalogue().pieces;
    const Veld analysed = Analysed(board, pieces);
    return SameRun(RunReference(analysed, pieces, settings), RunEngine(analysed, pieces, settings),
                   analysed);
}

} // namespace tessal::fastengine
