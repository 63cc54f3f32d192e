#include "tests/fastengine/support.h"

#include <algorithm>
#include <sstream>

#include "model/analysis.h"
#include "model/puzzels.h"

namespace tessal::fastengine {

namespace {

class RecordingHost : public SearchHost {
public:
    explicit RecordingHost(EngineRecord& record) : record_(record) {}

    void reportSolution(Solver& solver) override {
        const Veld& veld = solver.veld();
        record_.solutions.push_back({solver.solutionCount(), solver.moveCount(),
                                     reference::Picture(reference::GridOf(veld), veld.VeldWidth, veld.VeldHeight)});
    }
    void refresh(Solver& solver) override {
        record_.refreshes.push_back({solver.moveCount(), reference::GridOf(solver.veld()), solver.state()});
    }
    void runEnds(Solver&, bool stopped) override { record_.stopped = stopped; }

private:
    EngineRecord& record_;
};

int FirstDifference(const reference::Grid& a, const reference::Grid& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<int>(i);
    return -1;
}

std::string Rows(const reference::Grid& grid) { return reference::Picture(grid, MaxVeldWidth + 1, MaxVeldHeight); }

}  // namespace

Veld Analysed(Veld board, PieceCatalogue& pieces) {
    AnalyseBoard(board, pieces);
    return board;
}

EngineRecord Record(Solver& solver, const Veld& grid) {
    EngineRecord record;
    RecordingHost host(record);
    solver.Solve(host);
    record.MoveCount = solver.moveCount();
    record.SolutionCount = solver.solutionCount();
    record.finalGrid = reference::GridOf(grid);
    record.finalState = solver.state();
    return record;
}

EngineRecord RunEngine(const Veld& analysedBoard, const PieceCatalogue& pieces, const Settings& settings) {
    Veld veld = analysedBoard;
    Solver solver(veld, pieces);
    solver.setRefreshInterval(settings.refreshInterval);
    if (settings.moveLimit > 0) solver.setMoveLimit(settings.moveLimit);
    return Record(solver, veld);
}

reference::Result RunReference(const Veld& analysedBoard, const PieceCatalogue& pieces, const Settings& settings) {
    reference::Options options;
    options.refreshInterval = settings.refreshInterval;
    if (settings.moveLimit > 0) options.moveLimit = settings.moveLimit;
    return reference::ReferenceSolve(analysedBoard, pieces, options);
}

::testing::AssertionResult SameRun(const reference::Result& ref, const EngineRecord& eng, const Veld& board) {
    std::ostringstream out;
    auto fail = [&]() -> ::testing::AssertionResult {
        return ::testing::AssertionFailure() << out.str() << "\nboard:\n" << Picture(board);
    };

    if (ref.solutions.size() != eng.solutions.size())
        out << "coverings: reference " << ref.solutions.size() << ", engine " << eng.solutions.size() << "\n";
    for (std::size_t i = 0; i < std::min(ref.solutions.size(), eng.solutions.size()); ++i) {
        const auto& r = ref.solutions[i];
        const auto& e = eng.solutions[i];
        if (r.number != e.number || r.moveCount != e.moveCount || r.picture != e.picture) {
            out << "covering " << i + 1 << ": reference number " << r.number << " at move " << r.moveCount
                << ", engine number " << e.number << " at move " << e.moveCount << "\n"
                << r.picture << "engine:\n"
                << e.picture;
            return fail();
        }
    }

    if (ref.refreshes.size() != eng.refreshes.size())
        out << "refreshes: reference " << ref.refreshes.size() << ", engine " << eng.refreshes.size() << "\n";
    for (std::size_t i = 0; i < std::min(ref.refreshes.size(), eng.refreshes.size()); ++i) {
        const auto& r = ref.refreshes[i];
        const auto& e = eng.refreshes[i];
        const SearchState& s = e.state;
        // At a refresh the placement just made is the top of the stack and the search is
        // about to go on with the lowest free piece at the same anchor.
        const bool stackAgrees = s.Depth >= 1 && s.Depth <= PieceCount &&
                                 s.PlacedCell[static_cast<std::size_t>(s.Depth)] == r.anchor &&
                                 s.PlacedPiece[static_cast<std::size_t>(s.Depth)] == r.piece &&
                                 s.CurCell == r.anchor && s.CurOrient == 0 && s.CurPiece == LowestFreePiece(s);
        if (r.moveCount != e.moveCount || r.grid != e.grid || !stackAgrees) {
            out << "refresh " << i + 1 << ": reference at move " << r.moveCount << " (piece " << r.piece
                << " at " << r.anchor << (r.holeCheckPassed ? ", stays" : ", rejected") << "), engine at move "
                << e.moveCount << " (depth " << s.Depth << ", cell " << s.CurCell << ", piece " << s.CurPiece
                << ", orientation " << s.CurOrient << "); first differing cell " << FirstDifference(r.grid, e.grid)
                << "\nreference:\n"
                << Rows(r.grid) << "engine:\n"
                << Rows(e.grid);
            return fail();
        }
    }

    if (ref.MoveCount != eng.MoveCount)
        out << "MoveCount: reference " << ref.MoveCount << ", engine " << eng.MoveCount << "\n";
    if (ref.SolutionCount != eng.SolutionCount)
        out << "SolutionCount: reference " << ref.SolutionCount << ", engine " << eng.SolutionCount << "\n";
    if (ref.stopped != eng.stopped)
        out << "stopped: reference " << ref.stopped << ", engine " << eng.stopped << "\n";
    if (ref.finalGrid != eng.finalGrid)
        out << "final grid differs first at cell " << FirstDifference(ref.finalGrid, eng.finalGrid)
            << "\nreference:\n"
            << Rows(ref.finalGrid) << "engine:\n"
            << Rows(eng.finalGrid);

    const SearchState& s = eng.finalState;
    if (ref.CurCell != s.CurCell || ref.CurPiece != s.CurPiece || ref.CurOrient != s.CurOrient ||
        ref.Depth != s.Depth)
        out << "position: reference cell " << ref.CurCell << " piece " << ref.CurPiece << " orientation "
            << ref.CurOrient << " depth " << ref.Depth << ", engine cell " << s.CurCell << " piece " << s.CurPiece
            << " orientation " << s.CurOrient << " depth " << s.Depth << "\n";
    // All 35 entries: those above the depth too, as the last placement at that depth left them.
    for (std::size_t d = 1; d <= PieceCount; ++d)
        if (ref.PlacedCell[d] != s.PlacedCell[d] || ref.PlacedPiece[d] != s.PlacedPiece[d] ||
            ref.PlacedOrient[d] != s.PlacedOrient[d]) {
            out << "stack entry " << d << ": reference " << ref.PlacedCell[d] << "/" << ref.PlacedPiece[d] << "/"
                << ref.PlacedOrient[d] << ", engine " << s.PlacedCell[d] << "/" << s.PlacedPiece[d] << "/"
                << s.PlacedOrient[d] << "\n";
            break;
        }
    for (int p = 1; p <= PieceCount; ++p) {
        bool onStack = false;
        for (int d = 1; d <= s.Depth && d <= PieceCount; ++d)
            onStack = onStack || s.PlacedPiece[static_cast<std::size_t>(d)] == p;
        if (s.PieceUsed[static_cast<std::size_t>(p)] != onStack) {
            out << "PieceUsed[" << p << "] is " << s.PieceUsed[static_cast<std::size_t>(p)] << "\n";
            break;
        }
    }

    if (out.str().empty()) return ::testing::AssertionSuccess();
    return fail();
}

::testing::AssertionResult EngineMatchesReference(const Veld& board, const Settings& settings) {
    PieceCatalogue pieces = MakeCatalogue().pieces;
    const Veld analysed = Analysed(board, pieces);
    return SameRun(RunReference(analysed, pieces, settings), RunEngine(analysed, pieces, settings), analysed);
}

std::string Picture(const Veld& veld) {
    return reference::Picture(reference::GridOf(veld), veld.VeldWidth, veld.VeldHeight);
}

std::int32_t LowestFreePiece(const SearchState& state) {
    for (std::int32_t p = 1; p <= PieceCount; ++p) {
        bool used = false;
        for (int d = 1; d <= state.Depth && d <= PieceCount; ++d)
            used = used || state.PlacedPiece[static_cast<std::size_t>(d)] == p;
        if (!used) return p;
    }
    return PieceCount + 1;
}

}  // namespace tessal::fastengine
