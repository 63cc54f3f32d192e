// The plain data of a long run: where it stands, its units' coverings and positions, and the
// share of the search behind it. Shared by every driver of a run (threads, ranks, tests).
#include "solver/run/longrun.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "solver/formats/transcript.h"
#include "solver/run/estimate.h"

namespace tessal {
// The position holds a single unit. For the scan order its start stays as default constructed; for
// the fewest-choices order it becomes an empty FewestState, and that type is what order() reads
// back later.
RunPosition RunPosition::Beginning(Order order) {
    RunPosition position;
    position.units.emplace_back();
    if (order == Order::Fewest) position.units.back().start = FewestState{};
    return position;
}

// The order is not stored but read off the first unit's start, so the units of one position must
// all be of one kind. With no units left it answers Scan.
Order RunPosition::order() const {
    return !units.empty() && std::holds_alternative<FewestState>(units.front().start)
               ? Order::Fewest
               : Order::Scan;
}

// Only a Started head unit adds moves of its own: with mergedMoves at 1000 and 50 moves in the
// head unit this gives 1050, while a Fresh or Searched head leaves 1000.
std::int64_t RunPosition::headMoveCount() const {
    if (units.empty() || units.front().stage != WorkUnit::Stage::Started) return mergedMoves;
    return mergedMoves + units.front().moves;
}

// The grid must hold the empty board. On false the pieces laid before the bad entry stay on it, so
// a caller that goes on needs a fresh grid.
bool LayPosition(const SearchState& state, const PieceCatalogue& pieces, Veld& veld) {
    int previousAnchor = 0;
    for (int d = 1; d <= state.Depth; ++d) {
        const auto i = static_cast<std::size_t>(d);
        const int anchor = state.PlacedCell[i], piece = state.PlacedPiece[i],
                  orient = state.PlacedOrient[i];
        // The piece is checked first because it indexes OrientationCount. Anchors must rise
        // strictly, as the scan order fills the first empty cell each time: after anchor 30,
        // another 30 or a 12 is refused.
        if (piece < 1 || piece > PieceCount || anchor <= previousAnchor ||
            anchor >= veld.VeldHeight * RowStride || orient < 1 ||
            orient > pieces.OrientationCount[static_cast<std::size_t>(piece)])
            return false;
        previousAnchor = anchor;
        for (std::int32_t offset : pieces.PieceOffsets[static_cast<std::size_t>(piece)]
                                                      [static_cast<std::size_t>(orient)]) {
            // Cells are laid as they are checked, so a later piece is also tested against the
            // earlier ones.
            if (veld.cell(anchor + offset) != Empty) return false;
            veld.setCell(anchor + offset, piece);
        }
    }
    return true;
}

bool LayPosition(const UnitState& state, const PieceCatalogue& pieces, Veld& veld) {
    if (const auto* scan = std::get_if<SearchState>(&state))
        return LayPosition(*scan, pieces, veld);
    // The fewest-choices search lays its own states; a result from lay means the state does not
    // fit, hence the negation.
    FewestSearch search(veld, pieces);
    return !search.lay(std::get<FewestState>(state));
}

// One entry in moves_ and one in ends_ per covering: its rows run in text_ from the previous end
// (0 for the first) to its own.
void FoundCoverings::add(std::int64_t moves, std::string_view rows) {
    moves_.push_back(moves);
    text_.append(rows);
    ends_.push_back(text_.size());
}

void FoundCoverings::add(std::int64_t moves, const Veld& grid) {
    moves_.push_back(moves);
    AppendBoardRows(grid, text_);
    ends_.push_back(text_.size());
}

// Coverings without rows repeat the current end: with 80 characters of text, three of them add 80,
// 80, 80.
void FoundCoverings::addCounted(std::size_t count, std::int64_t moves) {
    moves_.insert(moves_.end(), count, moves);
    ends_.insert(ends_.end(), count, text_.size());
}

void FoundCoverings::takeFrom(FoundCoverings& other) {
    if (empty()) {
        std::swap(*this, other);
    } else {
        // Taken before the text is appended: with 80 characters here, the other's ends 40 and 80
        // become 120 and 160.
        const std::size_t shift = text_.size();
        moves_.insert(moves_.end(), other.moves_.begin(), other.moves_.end());
        for (std::size_t end : other.ends_)
            ends_.push_back(shift + end);
        text_.append(other.text_);
    }
    other.clear();
}

void FoundCoverings::clear() {
    moves_.clear();
    ends_.clear();
    text_.clear();
}

double ShareDone(const Veld& board, const PieceCatalogue& pieces,
                 const std::vector<ShareMark>& marks) {
    if (marks.empty()) return 1;
    // The units follow one another in the search's order, each ending where the next
    // begins: behind lie everything before the first and what each has searched of its own.
    std::vector<double> starts;
    for (const ShareMark& mark : marks)
        starts.push_back(SearchShare(board, pieces, mark.start));
    // With starts 0.2 and 0.5, the first unit searched and the second standing at 0.6, the sum is
    // 0.2 + 0.3 + 0.1 = 0.6. Were the first still fresh, it would add nothing and the sum would be
    // 0.3.
    double share = starts.front();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const double end = i + 1 < marks.size() ? starts[i + 1] : 1.0;
        const double at = marks[i].searched ? end
                          : marks[i].at     ? SearchShare(board, pieces, *marks[i].at)
                                            : starts[i];
        // A place outside the unit's own stretch counts as its nearer edge. The clamp needs
        // starts[i] not above end, so the marks must come in search order.
        share += std::clamp(at, starts[i], end) - starts[i];
    }
    return std::clamp(share, 0.0, 1.0);
}

double ShareDone(const Veld& board, const PieceCatalogue& pieces, const RunPosition& position) {
    // Negative stands for no share: SearchShare is only asked about scan states here.
    if (position.order() == Order::Fewest) return -1;
    std::vector<ShareMark> marks;
    for (const WorkUnit& unit : position.units) {
        ShareMark mark;
        mark.start = std::get<SearchState>(unit.start);
        mark.searched = unit.stage == WorkUnit::Stage::Searched;
        if (unit.stage == WorkUnit::Stage::Started) mark.at = std::get<SearchState>(unit.current);
        marks.push_back(std::move(mark));
    }
    return ShareDone(board, pieces, marks);
}

} // namespace tessal
