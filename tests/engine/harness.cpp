/*
 * Runs the engine and a step-by-step reference on one analysed board and compares everything each
 * of them reported. RunBoth analyses the board once and hands the same board and catalogue to both
 * sides. The engine searches a copy while a recording host stores each callback, and Record adds
 * the counters, grid and search position left at the end. SameRun then turns both records into one
 * assertion result that describes the differences. The remaining code makes boards from the
 * generator's random draws and reads a printed covering back into the choices that produced it.
 */
#include "tests/engine/harness.h"

#include <algorithm>
#include <sstream>

#include "model/puzzels.h"

namespace tessal::testing {

namespace {

// Writes straight into the EngineRun it was given, so that run must outlive the host. Whatever
// breaks a rule during a callback is kept as text and only turns into a failure later, in SameRun.
class RecordingHost : public SearchHost {
public:
    RecordingHost(EngineRun& run, std::int32_t maxSolutions, bool askForRefreshes)
        : run_(run), maxSolutions_(maxSolutions), askForRefreshes_(askForRefreshes) {}

    void runBegins(Solver&) override { ++run_.runBeginsCalls; }

    void reportSolution(Solver& solver) override {
        const Veld& veld = solver.veld();
        // Counted from the coverings stored so far: with two recorded, the next report must carry
        // SolutionCount 3. This holds because Record starts each run with Solve and an empty list.
        const auto expectedNumber = static_cast<std::int32_t>(run_.solutions.size()) + 1;
        if (solver.solutionCount() != expectedNumber)
            fault("report " + std::to_string(expectedNumber) + " came with SolutionCount " +
                  std::to_string(solver.solutionCount()));
        run_.solutions.push_back(reference::SolutionEvent{
            solver.solutionCount(), solver.moveCount(),
            reference::Picture(reference::GridOf(veld), veld.VeldWidth, veld.VeldHeight)});
        // Zero means no limit. The stop is requested after the covering is stored, so the one that
        // reaches the limit is still in the record.
        if (maxSolutions_ > 0 && solver.solutionCount() >= maxSolutions_) solver.requestStop();
        // Asking again from inside each callback keeps the requests coming, but the first one is
        // made only once a covering or an ordinary refresh has been reported.
        if (askForRefreshes_) solver.requestRefresh();
    }

    void refresh(Solver& solver) override {
        const SearchState& s = solver.state();
        RefreshSeen seen;
        seen.moveCount = solver.moveCount();
        seen.grid = reference::GridOf(solver.veld());
        // The whole state is copied, because the solver goes on changing its own as soon as this
        // callback returns.
        seen.state = s;
        // Depth indexes arrays whose entries run from 1 to PieceCount. Outside that range there is
        // no top placement to read, so a fault is noted; the refresh is stored all the same, which
        // keeps the lists of both sides comparable entry by entry.
        if (s.Depth >= 1 && s.Depth <= PieceCount) {
            seen.anchor = s.PlacedCell[static_cast<std::size_t>(s.Depth)];
            seen.piece = s.PlacedPiece[static_cast<std::size_t>(s.Depth)];
        } else {
            fault("refresh at move " + std::to_string(solver.moveCount()) + " with depth " +
                  std::to_string(s.Depth));
        }
        run_.refreshes.push_back(seen);
        if (askForRefreshes_) solver.requestRefresh();
    }

    void runEnds(Solver&, bool stopped) override {
        ++run_.runEndsCalls;
        run_.stopped = stopped;
    }

private:
    void fault(const std::string& text) {
        // One fault is enough to fail the comparison; the cap keeps a run that goes wrong at every
        // callback from flooding the message.
        if (run_.callbackFaults.size() < 10) run_.callbackFaults.push_back(text);
    }

    EngineRun& run_;
    std::int32_t maxSolutions_;
    bool askForRefreshes_;
};

std::string Describe(const reference::Grid& grid) {
    // Only the rows that can hold a board, so a stray write anywhere in them shows.
    return reference::Picture(grid, MaxVeldWidth + 1, MaxVeldHeight);
}

// Gives the lowest index at which the grids differ, or -1 when they are equal.
int FirstDifference(const reference::Grid& a, const reference::Grid& b) {
    for (int i = 0; i < reference::GridSize; ++i)
        if (a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)]) return i;
    return -1;
}

// One stack entry as cell/piece/orientation, so "31/4/2" is piece 4 in orientation 2 at cell 31.
std::string Entry(const std::array<std::int32_t, PieceCount + 1>& cell,
                  const std::array<std::int32_t, PieceCount + 1>& piece,
                  const std::array<std::int32_t, PieceCount + 1>& orient, std::size_t d) {
    return std::to_string(cell[d]) + "/" + std::to_string(piece[d]) + "/" +
           std::to_string(orient[d]);
}

} // namespace

// `grid` must be the very board the solver was built on: the final grid and the padding are read
// from it after the search, not from the solver. Limits and intervals have to be set on the solver
// before this call.
EngineRun Record(Solver& solver, const Veld& grid, std::int32_t maxSolutions,
                 bool askForRefreshes) {
    EngineRun run;
    RecordingHost host(run, maxSolutions, askForRefreshes);
    solver.Solve(host);
    run.MoveCount = solver.moveCount();
    run.SolutionCount = solver.solutionCount();
    run.finalGrid = reference::GridOf(grid);
    run.finalState = solver.state();
    // The storage goes on beyond the VeldCells cells of the grid, and that tail is expected to
    // hold nothing but Wall after a run.
    for (std::size_t i = VeldCells; i < grid.cells.size(); ++i)
        if (grid.cells[i] != Wall) run.paddingIntact = false;
    return run;
}

EngineRun RunEngine(const Veld& analysedBoard, const PieceCatalogue& pieces,
                    const RunSettings& settings) {
    // The solver lays its pieces into the board it is given, so it gets a copy and the caller's
    // board stays as it was for the reference and for failure messages.
    Veld veld = analysedBoard;
    Solver solver(veld, pieces, settings.variant);
    solver.setRefreshInterval(settings.refreshInterval);
    // A moveLimit of 0 stands for a run to exhaustion, so the setter is then not called at all.
    if (settings.moveLimit > 0) solver.setMoveLimit(settings.moveLimit);
    return Record(solver, veld, settings.maxSolutions, settings.askForRefreshes);
}

// Follows the same rule for a moveLimit of 0, leaving the option at its default. The variant and
// askForRefreshes settings concern the engine alone and are not passed on.
reference::Result RunReference(const Veld& analysedBoard, const PieceCatalogue& pieces,
                               const RunSettings& settings) {
    reference::Options options;
    options.refreshInterval = settings.refreshInterval;
    if (settings.moveLimit > 0) options.moveLimit = settings.moveLimit;
    options.maxSolutions = settings.maxSolutions;
    return reference::ReferenceSolve(analysedBoard, pieces, options);
}

BothRuns RunBoth(const Veld& board, const RunSettings& settings) {
    BothRuns runs;
    Catalogue catalogue = MakeCatalogue();
    runs.board = board;
    // Has to come before both runs: each takes the board and catalogue as the analysis leaves
    // them, and a different starting point would make the comparison meaningless.
    runs.analysis = AnalyseBoard(runs.board, catalogue.pieces);
    runs.ref = RunReference(runs.board, catalogue.pieces, settings);
    runs.eng = RunEngine(runs.board, catalogue.pieces, settings);
    return runs;
}

::testing::AssertionResult SameRun(const reference::Result& ref, const EngineRun& eng) {
    std::ostringstream out;
    bool same = true;
    // Notes a difference and lets the comparison go on, so one failure message can show several
    // symptoms together, such as a wrong counter and the stack entry that goes with it.
    auto differs = [&](const std::string& text) {
        same = false;
        out << text << "\n";
    };

    for (const std::string& fault : eng.callbackFaults)
        differs("engine callback: " + fault);
    if (eng.runBeginsCalls != 1 || eng.runEndsCalls != 1)
        differs("runBegins called " + std::to_string(eng.runBeginsCalls) + " times, runEnds " +
                std::to_string(eng.runEndsCalls) + " times");
    if (!eng.paddingIntact) differs("the engine wrote past index 999");

    if (ref.solutions.size() != eng.solutions.size())
        differs("reference reported " + std::to_string(ref.solutions.size()) +
                " coverings, engine " + std::to_string(eng.solutions.size()));
    // Goes up to the shorter length, so that when the counts differ the first covering that went
    // wrong is still shown.
    for (std::size_t i = 0; i < std::min(ref.solutions.size(), eng.solutions.size()); ++i) {
        const auto& r = ref.solutions[i];
        const auto& e = eng.solutions[i];
        if (r.number != e.number || r.moveCount != e.moveCount || r.picture != e.picture) {
            out << "covering " << i + 1 << " differs: reference number " << r.number << " at move "
                << r.moveCount << ", engine number " << e.number << " at move " << e.moveCount
                << "\nreference:\n"
                << r.picture << "engine:\n"
                << e.picture;
            same = false;
            // Only the first differing covering is printed: one extra or lost move shifts the move
            // count of those after it, and they would only repeat the same news.
            break;
        }
    }

    if (ref.refreshes.size() != eng.refreshes.size())
        differs("reference refreshed " + std::to_string(ref.refreshes.size()) + " times, engine " +
                std::to_string(eng.refreshes.size()));
    for (std::size_t i = 0; i < std::min(ref.refreshes.size(), eng.refreshes.size()); ++i) {
        const auto& r = ref.refreshes[i];
        const auto& e = eng.refreshes[i];
        const SearchState& s = e.state;
        // At a refresh the placement just made is the top of the stack and the search is
        // about to go on with the lowest free piece at the same anchor.
        const bool goesOn =
            s.CurCell == r.anchor && s.CurOrient == 0 && s.CurPiece == LowestFreePiece(s);
        if (r.moveCount != e.moveCount || r.grid != e.grid || r.anchor != e.anchor ||
            r.piece != e.piece || !goesOn) {
            // The engine's current cell, piece and orientation are printed because a refresh can
            // fail on them alone; the first differing cell then reads -1, as the grids agree.
            out << "refresh " << i + 1 << " differs: reference at move " << r.moveCount
                << " (piece " << r.piece << " at " << r.anchor
                << (r.holeCheckPassed ? ", stays" : ", rejected") << "), engine at move "
                << e.moveCount << " (piece " << e.piece << " at " << e.anchor << "; depth "
                << s.Depth << ", cell " << s.CurCell << ", piece " << s.CurPiece << ", orientation "
                << s.CurOrient << "); first differing cell " << FirstDifference(r.grid, e.grid)
                << "\nreference:\n"
                << Describe(r.grid) << "engine:\n"
                << Describe(e.grid);
            same = false;
            break;
        }
    }

    if (ref.MoveCount != eng.MoveCount)
        differs("final MoveCount: reference " + std::to_string(ref.MoveCount) + ", engine " +
                std::to_string(eng.MoveCount));
    if (ref.SolutionCount != eng.SolutionCount)
        differs("final SolutionCount: reference " + std::to_string(ref.SolutionCount) +
                ", engine " + std::to_string(eng.SolutionCount));
    if (ref.stopped != eng.stopped)
        differs(std::string("stopped: reference ") + (ref.stopped ? "yes" : "no") + ", engine " +
                (eng.stopped ? "yes" : "no"));
    if (ref.finalGrid != eng.finalGrid)
        differs("final grid differs first at cell " +
                std::to_string(FirstDifference(ref.finalGrid, eng.finalGrid)) + "\nreference:\n" +
                Describe(ref.finalGrid) + "engine:\n" + Describe(eng.finalGrid));

    const SearchState& s = eng.finalState;
    if (ref.Depth != s.Depth || ref.CurCell != s.CurCell || ref.CurPiece != s.CurPiece ||
        ref.CurOrient != s.CurOrient)
        differs("final position: reference depth " + std::to_string(ref.Depth) + " cell " +
                std::to_string(ref.CurCell) + " piece " + std::to_string(ref.CurPiece) +
                " orientation " + std::to_string(ref.CurOrient) + ", engine depth " +
                std::to_string(s.Depth) + " cell " + std::to_string(s.CurCell) + " piece " +
                std::to_string(s.CurPiece) + " orientation " + std::to_string(s.CurOrient));
    // All 35 entries: those above the depth too, as the last placement at that depth left them.
    for (std::size_t d = 1; d <= PieceCount; ++d)
        if (ref.PlacedCell[d] != s.PlacedCell[d] || ref.PlacedPiece[d] != s.PlacedPiece[d] ||
            ref.PlacedOrient[d] != s.PlacedOrient[d]) {
            differs("search stack entry " + std::to_string(d) + ": reference " +
                    Entry(ref.PlacedCell, ref.PlacedPiece, ref.PlacedOrient, d) + ", engine " +
                    Entry(s.PlacedCell, s.PlacedPiece, s.PlacedOrient, d));
            break;
        }
    // PieceUsed is checked against the engine's own stack: a piece must be marked exactly when it
    // stands in an entry from 1 to Depth. Entries above Depth are leftovers of earlier placements
    // and don't count.
    for (int p = 1; p <= PieceCount; ++p) {
        bool onStack = false;
        // The second bound keeps the index inside the array even if the engine ends with a Depth
        // beyond PieceCount.
        for (int d = 1; d <= s.Depth && d <= PieceCount; ++d)
            onStack = onStack || s.PlacedPiece[static_cast<std::size_t>(d)] == p;
        if (s.PieceUsed[static_cast<std::size_t>(p)] != onStack) {
            differs("PieceUsed[" + std::to_string(p) + "] is " +
                    (s.PieceUsed[static_cast<std::size_t>(p)] ? "true" : "false"));
            break;
        }
    }

    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << out.str();
}

::testing::AssertionResult SameRun(const reference::Result& ref, const EngineRun& eng,
                                   const Veld& board) {
    ::testing::AssertionResult result = SameRun(ref, eng);
    // The board is drawn only on failure, added to the text the other overload has already
    // collected.
    if (!result)
        result << "board:\n"
               << reference::Picture(reference::GridOf(board), board.VeldWidth, board.VeldHeight);
    return result;
}

// Worked out from the stack rather than from PieceUsed, so a wrong flag can't hide itself in the
// refresh check. With pieces 1, 2 and 4 placed it gives 3; with all 35 placed it gives 36, one
// past the last piece.
std::int32_t LowestFreePiece(const SearchState& state) {
    for (std::int32_t p = 1; p <= PieceCount; ++p) {
        bool used = false;
        for (int d = 1; d <= state.Depth && d <= PieceCount; ++d)
            used = used || state.PlacedPiece[static_cast<std::size_t>(d)] == p;
        if (!used) return p;
    }
    return PieceCount + 1;
}

Veld BoardGenerator::walledRectangle() {
    Veld veld = Rectangle(between(1, MaxVeldWidth), between(1, MaxVeldHeight));
    // Drawn once per board, so boards range from no walls at all (0) to about two squares in five
    // (40).
    const int wallPercent = between(0, 40);
    for (int r = 0; r < veld.VeldHeight; ++r)
        for (int c = 0; c < veld.VeldWidth; ++c)
            if (below(100) < wallPercent) veld.setCell(CellIndex(r, c), Wall);
    return veld;
}

// Grows a connected region by picking a square already in it and stepping one square in a random
// direction. The result can be smaller than `squares` when the tries run out, and it always has at
// least the starting square.
Veld BoardGenerator::blob(int squares) {
    std::vector<std::pair<int, int>> region{
        {between(0, MaxVeldHeight - 1), between(0, MaxVeldWidth - 1)}};
    std::vector<std::vector<bool>> in(MaxVeldHeight, std::vector<bool>(MaxVeldWidth, false));
    in[static_cast<std::size_t>(region[0].first)][static_cast<std::size_t>(region[0].second)] =
        true;
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    // Steps that leave the grid or land on the region also use up a try, which bounds the loop: 48
    // squares allow at most 4800 tries.
    for (int tries = 0; static_cast<int>(region.size()) < squares && tries < 100 * squares;
         ++tries) {
        const auto [r0, c0] =
            region[static_cast<std::size_t>(below(static_cast<int>(region.size())))];
        const auto& step = steps[below(4)];
        const int r = r0 + step[0], c = c0 + step[1];
        if (r < 0 || r >= MaxVeldHeight || c < 0 || c >= MaxVeldWidth) continue;
        if (in[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) continue;
        in[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = true;
        region.emplace_back(r, c);
    }
    // The minimums start past the last row and column, so the first square always replaces them.
    int top = MaxVeldHeight, left = MaxVeldWidth, bottom = 0, right = 0;
    for (const auto& [r, c] : region) {
        top = std::min(top, r);
        left = std::min(left, c);
        bottom = std::max(bottom, r);
        right = std::max(right, c);
    }
    Veld veld;
    // The board is cut to the region's bounding box. A region in rows 5 to 9 and columns 3 to 10
    // gives width 8 and height 5, and its square at row 5, column 3 would become row 0, column 0.
    veld.VeldWidth = right - left + 1;
    veld.VeldHeight = bottom - top + 1;
    veld.ResetVeld();
    for (const auto& [r, c] : region)
        veld.setCell(CellIndex(r - top, c - left), Empty);
    return veld;
}

// Drops different pieces at random places in a box and opens just the squares they take. The
// dropped pieces are themselves a covering, so the board can be covered and its area is six times
// the pieces placed. Fewer than `pieces` may fit before the tries run out.
Veld BoardGenerator::pieceUnion(int boxWidth, int boxHeight, int pieces) {
    PieceCatalogue catalogue;
    catalogue.InitPieces();
    catalogue.WriteFlexibleFullSet();
    // Lets the draw below choose from the flexible piece's full set of orientations, written just
    // above.
    catalogue.OrientationCount[FlexiblePiece] = MaxOrientations;

    std::vector<std::vector<bool>> taken(
        static_cast<std::size_t>(boxHeight),
        std::vector<bool>(static_cast<std::size_t>(boxWidth), false));
    std::vector<bool> used(PieceCount + 1, false);
    int placed = 0;
    for (int tries = 0; placed < pieces && tries < 2000; ++tries) {
        const int piece = between(1, PieceCount);
        if (used[static_cast<std::size_t>(piece)]) continue;
        const int orientation =
            between(1, catalogue.OrientationCount[static_cast<std::size_t>(piece)]);
        const Orientation& o = catalogue.PieceOffsets[static_cast<std::size_t>(piece)]
                                                     [static_cast<std::size_t>(orientation)];
        const int anchorRow = below(boxHeight), anchorColumn = below(boxWidth);
        std::vector<std::pair<int, int>> cells;
        for (const std::int32_t offset : o) {
            // Adding 15 before dividing puts a square left of the anchor in the right row. If
            // RowStride is 30, offset 26 gives row 1 and column -4, where plain division would
            // give row 0 and column 26.
            const int dr = (offset + 15) / RowStride; // offsets reach 4 columns left of the anchor
            const int dc = offset - RowStride * dr;
            cells.emplace_back(anchorRow + dr, anchorColumn + dc);
        }
        const bool fits = std::all_of(cells.begin(), cells.end(), [&](const auto& rc) {
            // The bounds are tested before `taken` is read, since an anchor near an edge puts
            // squares outside the box.
            return rc.first >= 0 && rc.first < boxHeight && rc.second >= 0 &&
                   rc.second < boxWidth &&
                   !taken[static_cast<std::size_t>(rc.first)][static_cast<std::size_t>(rc.second)];
        });
        if (!fits) continue;
        // Squares are marked only once the whole piece fits, so a rejected try leaves no trace.
        for (const auto& [r, c] : cells)
            taken[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = true;
        used[static_cast<std::size_t>(piece)] = true;
        ++placed;
    }
    Veld veld;
    // Unlike a blob, the board keeps the full box even where its outer rows or columns stay empty
    // of pieces.
    veld.VeldWidth = boxWidth;
    veld.VeldHeight = boxHeight;
    veld.ResetVeld();
    for (int r = 0; r < boxHeight; ++r)
        for (int c = 0; c < boxWidth; ++c)
            if (taken[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                veld.setCell(CellIndex(r, c), Empty);
    return veld;
}

// Reads a picture back into (piece, orientation) pairs in the order of their anchors, so two
// coverings can be compared as plain vectors. Gives nullopt when an open square, an unknown
// character, a wrong row length, a repeated piece or a shape outside the catalogue shows up.
std::optional<std::vector<std::pair<int, int>>>
ChoicesOf(const std::string& picture, int width, int height, const PieceCatalogue& pieces) {
    // A character's position plus one is the piece number: '0' is piece 1, 'a' is 11 and 'y' is
    // 35.
    static const std::string pieceChars = "0123456789abcdefghijklmnopqrstuvwxy";
    reference::Grid grid;
    grid.fill(Wall);
    std::size_t at = 0;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c, ++at) {
            if (at >= picture.size()) return std::nullopt;
            const char ch = picture[at];
            std::int32_t code = Wall;
            if (ch == '.') return std::nullopt; // not a covering
            if (ch != '#') {
                const auto p = pieceChars.find(ch);
                if (p == std::string::npos) return std::nullopt;
                code = static_cast<std::int32_t>(p) + 1;
            }
            grid[static_cast<std::size_t>(CellIndex(r, c))] = code;
        }
        // Each row, the last one included, must end in a newline right after `width` characters.
        if (at >= picture.size() || picture[at] != '\n') return std::nullopt;
        ++at;
    }

    std::vector<std::pair<int, int>> choices;
    std::vector<bool> seen(PieceCount + 1, false);
    std::vector<bool> assigned(reference::GridSize, false);
    // Going up through the indices, the first unassigned square of a piece is its lowest one,
    // which serves as the anchor its offsets are counted from.
    for (int index = 0; index < reference::GridSize; ++index) {
        const std::int32_t piece = grid[static_cast<std::size_t>(index)];
        if (piece <= 0 || assigned[static_cast<std::size_t>(index)]) continue;
        // The squares of a matched piece are already assigned, so meeting its number again means a
        // square outside that shape.
        if (seen[static_cast<std::size_t>(piece)]) return std::nullopt; // a piece in two places
        seen[static_cast<std::size_t>(piece)] = true;
        // Orientations are numbered from 1, so 0 can mean that none has matched yet; the first
        // match ends the loop.
        int match = 0;
        for (int k = 1; k <= pieces.OrientationCount[static_cast<std::size_t>(piece)] && match == 0;
             ++k) {
            const Orientation& o =
                pieces.PieceOffsets[static_cast<std::size_t>(piece)][static_cast<std::size_t>(k)];
            if (std::all_of(o.begin(), o.end(), [&](std::int32_t offset) {
                    return reference::ReadCell(grid, index + offset) == piece;
                }))
                match = k;
        }
        if (match == 0) return std::nullopt;
        for (const std::int32_t offset :
             pieces.PieceOffsets[static_cast<std::size_t>(piece)][static_cast<std::size_t>(match)])
            assigned[static_cast<std::size_t>(index + offset)] = true;
        choices.emplace_back(piece, match);
    }
    // Every covered cell must belong to the piece found for it: six cells per piece.
    for (int index = 0; index < reference::GridSize; ++index)
        if (grid[static_cast<std::size_t>(index)] > 0 && !assigned[static_cast<std::size_t>(index)])
            return std::nullopt;
    return choices;
}

} // namespace tessal::testing
