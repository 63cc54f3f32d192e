#include "solver/checkpoint/checkpointreader.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/boardtext.h"
#include "solver/fewest/fewestsearch.h"
#include "solver/formats/transcript.h"

namespace tessal {

namespace {

// A checkpoint is read line by line; every number goes through a checked conversion and a
// range check, so an edited file (its checksum signed again) is refused with a message
// that names the part and the line, never read into a value the run cannot take.

// Thrown inside the reader with what is wrong; ParseCheckpoint turns it into its message.
struct Damage {
    std::string what;
};

// Counts a checkpoint may hold. A run's counts are sums of these (a subtree's moves are
// shifted by the prefix's and by all earlier subtrees'), and the run adds to them; kept to
// 2^60, a count no search reaches in centuries, none of those sums can overflow.
constexpr std::int64_t MaxStoredCount = std::int64_t{1} << 60;
// Seconds of run time a checkpoint may record: about 30,000 years.
constexpr double MaxElapsedSeconds = 1e12;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw Damage{what + ", line " + std::to_string(number_)};
    }
    bool atEnd() const { return at_ >= text_.size(); }
    // Whether the next line begins with `prefix`; nothing is taken.
    bool nextStartsWith(std::string_view prefix) const {
        return text_.substr(at_, prefix.size()) == prefix;
    }

    // The next line, without its line end.
    std::string_view line(const std::string& what) {
        if (atEnd()) {
            ++number_;
            fail(what + ": missing");
        }
        const std::size_t end = text_.find('\n', at_);
        const std::string_view result = text_.substr(at_, end - at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        ++number_;
        return result;
    }
    // The next line up to and including `stop`; what follows stays to be read.
    std::string_view lineUpTo(char stop, const std::string& what) {
        const std::size_t end = text_.find_first_of(std::string{'\n', stop}, at_);
        ++number_;
        if (end == std::string_view::npos || text_[end] != stop) fail(what);
        const std::string_view result = text_.substr(at_, end + 1 - at_);
        at_ = end + 1;
        return result;
    }
    // Exactly `size` bytes, whatever they are, then the line's end.
    std::string_view bytesThenLineEnd(std::uint64_t size, const std::string& what) {
        if (size >= text_.size() - at_ || text_[at_ + size] != '\n') fail(what);
        const std::string_view result = text_.substr(at_, size);
        for (char ch : result)
            number_ += ch == '\n';
        at_ += size + 1;
        return result;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    int number_ = 0;
};

template <class T> std::string RangeText(T lowest, T highest) {
    return std::to_string(lowest) + " to " + std::to_string(highest);
}

// The words of one line, separated by single spaces, taken in order.
class Words {
public:
    Words(Reader& in, std::string what, std::string_view line)
        : in_(in), what_(std::move(what)), rest_(line) {}

    [[noreturn]] void fail(const std::string& why) const { in_.fail(what_ + ": " + why); }

    std::string_view word(const char* name) {
        if (rest_.empty()) fail(std::string(name) + " missing");
        const std::size_t space = rest_.find(' ');
        const std::string_view result = rest_.substr(0, space);
        rest_ = space == std::string_view::npos ? std::string_view() : rest_.substr(space + 1);
        if (result.empty()) fail("two spaces before " + std::string(name));
        return result;
    }
    void tag(std::string_view expected) {
        const std::string_view seen = word("the line's name");
        if (seen != expected) {
            std::string why(expected);
            why.append(" expected");
            fail(why);
        }
    }
    template <class T> T number(const char* name, T lowest, T highest) {
        static_assert(std::is_integral_v<T>);
        const std::string_view text = word(name);
        T value{};
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc::result_out_of_range)
            fail(std::string(name) + " " + std::string(text) + " is out of range " +
                 RangeText(lowest, highest));
        if (ec != std::errc() || end != text.data() + text.size())
            fail(std::string(name) + " '" + std::string(text) + "' is not a whole number");
        if (value < lowest || value > highest)
            fail(std::string(name) + " " + std::string(text) + " is out of range " +
                 RangeText(lowest, highest));
        return value;
    }
    bool flag(const char* name) { return number<int>(name, 0, 1) == 1; }
    std::int64_t count(const char* name) { return number<std::int64_t>(name, 0, MaxStoredCount); }
    std::uint64_t hex(const char* name) {
        const std::string_view text = word(name);
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        if (text.size() != 16 || ec != std::errc() || end != text.data() + text.size())
            fail(std::string(name) + " '" + std::string(text) + "' is not 16 hexadecimal digits");
        return value;
    }
    double decimal(const char* name, double lowest, double highest) {
        const std::string_view text = word(name);
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                               std::chars_format::fixed);
        if (ec != std::errc() || end != text.data() + text.size() ||
            !(value >= lowest && value <= highest))
            fail(std::string(name) + " '" + std::string(text) +
                 "' is not a number of seconds from " + FixedDecimals(lowest, 0) + " to " +
                 FixedDecimals(highest, 0));
        return value;
    }
    void end() {
        if (!rest_.empty()) fail("unexpected '" + std::string(rest_) + "' at the end");
    }

private:
    Reader& in_;
    std::string what_;
    std::string_view rest_;
};

// The header "tessal-checkpoint VERSION" and the checksum line; returns the body the
// checksum covers and sets `version`. Version 2, from before the search was divided into
// units of work, is still read.
std::string_view CheckEnvelope(std::string_view text, int& version) {
    const std::string_view first = text.substr(0, text.find('\n'));
    if (first.substr(0, Checkpoint::Magic.size()) != Checkpoint::Magic ||
        first.size() < Checkpoint::Magic.size() + 2 || first[Checkpoint::Magic.size()] != ' ')
        throw std::invalid_argument("not a tessal checkpoint");
    const std::string_view versionText = first.substr(Checkpoint::Magic.size() + 1);
    // Copied as text between systems, the file's lines gained a carriage return each.
    if (!versionText.empty() && versionText.back() == '\r')
        throw std::invalid_argument("checkpoint has CR LF line ends (it was converted as text); "
                                    "copy it unchanged, as a binary file");
    const auto [end, ec] =
        std::from_chars(versionText.data(), versionText.data() + versionText.size(), version);
    if (ec != std::errc() || end != versionText.data() + versionText.size() ||
        (version != Checkpoint::FormatVersion && version != 2))
        throw std::invalid_argument("checkpoint format version " + std::string(versionText) +
                                    " is not supported (this is version " +
                                    std::to_string(Checkpoint::FormatVersion) + ")");
    const std::size_t tail = text.rfind("checksum ");
    if (tail == std::string::npos || tail == 0 || text[tail - 1] != '\n' || text.back() != '\n')
        throw std::invalid_argument("checkpoint is truncated");
    const std::string_view body = text.substr(0, tail);
    const std::string_view stored = text.substr(tail + 9, text.size() - 1 - (tail + 9));
    std::uint64_t sum = 0;
    const auto [sumEnd, sumError] =
        std::from_chars(stored.data(), stored.data() + stored.size(), sum, 16);
    if (stored.size() != 16 || sumError != std::errc() || sumEnd != stored.data() + stored.size() ||
        sum != Fnv1a64(body.data(), body.size()))
        throw std::invalid_argument("checkpoint is damaged (checksum mismatch)");
    return body;
}

void ReadBoard(Reader& in, Veld& board) {
    Words size(in, "board size", in.line("board size"));
    size.tag("board");
    board.VeldWidth = size.number<std::int32_t>("width", 0, MaxVeldWidth);
    board.VeldHeight = size.number<std::int32_t>("height", 0, MaxVeldHeight);
    size.end();
    board.ResetVeld();
    for (int r = 0; r < board.VeldHeight; ++r) {
        const std::string_view line = in.line("board");
        const auto width = static_cast<std::size_t>(board.VeldWidth);
        if (line.size() != width + 2 || line.front() != '|' || line.back() != '|')
            in.fail("board: a row of " + std::to_string(width) + " cells between bars expected");
        const std::string_view row = line.substr(1, width);
        if (row.find(' ') != std::string_view::npos || ReadBoardRowText(row, r, board) >= 0)
            in.fail("board: only '.' and '#' may stand between the bars");
    }
}

// "log LENGTH HASH SIZE:PATH"; the path is SIZE bytes, any bytes.
void ReadLog(Reader& in, Checkpoint& c) {
    std::string_view head = in.lineUpTo(':', "log: 'log LENGTH HASH SIZE:PATH' expected");
    head.remove_suffix(1);
    Words w(in, "log", head);
    w.tag("log");
    c.logLength = w.number<std::uint64_t>("length", 0, static_cast<std::uint64_t>(MaxStoredCount));
    c.logHash = w.hex("hash");
    const auto pathSize = w.number<std::uint64_t>("path size", 0, 1 << 20);
    w.end();
    c.logPath =
        std::string(in.bytesThenLineEnd(pathSize, "log: the path is not as long as its size says"));
}

void ReadLimits(Reader& in, Checkpoint& c) {
    Words w(in, "limits", in.line("limits"));
    w.tag("limits");
    c.maxSolutions = w.number<std::int64_t>("maximum solutions", 0, INT64_MAX);
    c.maxMoves = w.number<std::int64_t>("maximum moves", 0, INT64_MAX);
    w.end();
}

void ReadElapsed(Reader& in, Checkpoint& c) {
    Words w(in, "elapsed", in.line("elapsed"));
    w.tag("elapsed");
    c.elapsedSeconds = w.decimal("seconds", 0, MaxElapsedSeconds);
    w.end();
}

// `depth` "frame CELL NEXT" lines: a stack of the fewest-choices order. Whether the frames
// are the ones the search would have taken on this board is for replaying them to tell
// (CheckCheckpointPositions).
void ReadFrames(Reader& in, const char* what, std::size_t depth, FewestState& state) {
    constexpr std::int32_t CellEnd = MaxVeldHeight * RowStride;
    state.frames.clear();
    for (std::size_t d = 0; d < depth; ++d) {
        Words w(in, what, in.line(what));
        w.tag("frame");
        FewestFrame frame;
        frame.cell = w.number<std::int32_t>("cell", 0, CellEnd);
        // No square has more placements than the pieces have shapes over its six cells.
        frame.next = w.number<std::int32_t>("next placement", 0, PieceCount * MaxOrientations * 6);
        w.end();
        state.frames.push_back(frame);
    }
}

// "TAG FRAMES" and the frames.
void ReadFewestState(Reader& in, const char* tag, FewestState& state) {
    Words w(in, tag, in.line(tag));
    w.tag(tag);
    const auto depth = w.number<std::size_t>("frames", 0, PieceCount);
    w.end();
    ReadFrames(in, tag, depth, state);
}

// "order fewest DISTINCT": only a run of the fewest-choices order has this line. Before that
// order was divided into units of work, its checkpoints went on with its one position:
// "fewest MOVES SOLUTIONS DEPTH" and the frames; that is read as one unit from the start of
// the search that has made all the moves so far and reported all the coverings.
void ReadOrder(Reader& in, Checkpoint& c, std::optional<RunPosition>& single) {
    if (!in.nextStartsWith("order ")) return;
    Words order(in, "order", in.line("order"));
    order.tag("order");
    const std::string_view name = order.word("order name");
    if (name != "fewest") order.fail("unknown order '" + std::string(name) + "'");
    c.order = Order::Fewest;
    c.distinct = order.flag("distinct");
    order.end();
    if (!in.nextStartsWith("fewest ")) return;

    Words counts(in, "fewest position", in.line("fewest position"));
    counts.tag("fewest");
    const std::int64_t moves = counts.count("moves");
    const std::int64_t solutions = counts.count("solutions");
    const auto depth = counts.number<std::size_t>("depth", 0, PieceCount);
    counts.end();
    WorkUnit unit;
    FewestState state;
    ReadFrames(in, "fewest frame", depth, state);
    single = RunPosition{};
    single->solutionCount = solutions;
    if (state.frames.empty() && moves > 0) {
        // Stood where the search had ended.
        single->mergedMoves = moves;
        return;
    }
    unit.start = FewestState{};
    unit.stage =
        moves == 0 && state.frames.empty() ? WorkUnit::Stage::Fresh : WorkUnit::Stage::Started;
    unit.current = std::move(state);
    unit.moves = moves;
    unit.reported = solutions;
    single->units.push_back(std::move(unit));
}

// A search position: "TAG CELL PIECE ORIENTATION DEPTH", then one "placed" line per piece laid.
void ReadState(Reader& in, const char* tag, SearchState& s) {
    Words w(in, tag, in.line(tag));
    w.tag(tag);
    constexpr std::int32_t CellEnd = MaxVeldHeight * RowStride;
    s.CurCell = w.number<std::int32_t>("cell", 0, CellEnd);
    s.CurPiece = w.number<std::int32_t>("piece", 1, PieceCount + 1);
    s.CurOrient = w.number<std::int32_t>("orientation", 0, MaxOrientations);
    s.Depth = w.number<std::int32_t>("depth", 0, PieceCount);
    w.end();
    s.PieceUsed.fill(false);
    for (int d = 1; d <= s.Depth; ++d) {
        const auto i = static_cast<std::size_t>(d);
        Words placed(in, tag, in.line(tag));
        placed.tag("placed");
        // Whether the cell lies on the board is for laying the position on it to tell
        // (CheckCheckpointPositions); here it only has to be a number that check can take.
        s.PlacedCell[i] = placed.number<std::int32_t>("cell", 1, 1'000'000);
        s.PlacedPiece[i] = placed.number<std::int32_t>("piece", 1, PieceCount);
        s.PlacedOrient[i] = placed.number<std::int32_t>("orientation", 1, MaxOrientations);
        placed.end();
        bool& used = s.PieceUsed[static_cast<std::size_t>(s.PlacedPiece[i])];
        if (used) placed.fail("piece " + std::to_string(s.PlacedPiece[i]) + " laid twice");
        used = true;
    }
    // At the end of a step the piece under trial is free, or 36 when none is left.
    if (s.CurPiece <= PieceCount && s.PieceUsed[static_cast<std::size_t>(s.CurPiece)])
        w.fail("the piece under trial is already laid");
}

// The rows of a covering of `board`: walls as spaces, every square a piece's character.
std::string ReadCoveringRows(Reader& in, const Veld& board, const std::string& what) {
    std::string rows;
    const auto width = static_cast<std::size_t>(board.VeldWidth);
    for (int r = 0; r < board.VeldHeight; ++r) {
        const std::string_view line = in.line(what);
        if (line.size() != width + 2 || line.front() != '|' || line.back() != '|')
            in.fail(what + ": a row of " + std::to_string(width) + " cells between bars expected");
        const std::string_view row = line.substr(1, width);
        if (!IsCoveringRow(row, board, r)) in.fail(what + ": not a covering of the board");
        rows.append(row);
        rows += "\r\n";
    }
    return rows;
}

// "merged MOVES SOLUTIONS": the single-threaded counts where the first unit begins.
void ReadMerged(Reader& in, RunPosition& p) {
    Words merged(in, "merged counts", in.line("merged counts"));
    merged.tag("merged");
    p.mergedMoves = merged.count("moves");
    p.solutionCount = merged.count("solutions");
    merged.end();
}

// Coverings a unit has found and not reported: "found MOVES" and the rows, for each.
void ReadFound(Reader& in, const Veld& board, std::size_t count, std::int64_t moves,
               FoundCoverings& found) {
    std::int64_t previous = 0;
    for (std::size_t j = 0; j < count; ++j) {
        Words covering(in, "unit solution", in.line("unit solution"));
        covering.tag("found");
        // In the order they were found, none after the moves the unit has made.
        const std::int64_t at = covering.number<std::int64_t>("moves", previous, moves);
        covering.end();
        previous = at;
        found.add(at, ReadCoveringRows(in, board, "unit solution"));
    }
}

// "units COUNT", then for each "unit STAGE FLOOR MOVES REPORTED FOUND TOLIMIT", its start,
// its position when started and the coverings it has found.
void ReadUnits(Reader& in, const Veld& board, Order order, RunPosition& p) {
    Words w(in, "units", in.line("units"));
    w.tag("units");
    const auto count = w.number<std::size_t>("count", 0, 10'000'000);
    w.end();
    p.units.clear();
    for (std::size_t k = 0; k < count; ++k) {
        WorkUnit unit;
        Words head(in, "unit", in.line("unit"));
        head.tag("unit");
        const std::string_view stage = head.word("stage");
        if (stage == "fresh")
            unit.stage = WorkUnit::Stage::Fresh;
        else if (stage == "started")
            unit.stage = WorkUnit::Stage::Started;
        else if (stage == "searched")
            unit.stage = WorkUnit::Stage::Searched;
        else
            head.fail("unknown stage '" + std::string(stage) + "'");
        unit.floor = head.number<int>("floor", 0, PieceCount);
        unit.moves = head.count("moves");
        // Only the first unit can have reported some of its coverings, and no more than
        // the run has reported; only it can be searched again up to a limit.
        unit.reported =
            head.number<std::int64_t>("coverings reported", 0, k == 0 ? p.solutionCount : 0);
        const auto found = head.number<std::size_t>("coverings found", 0,
                                                    static_cast<std::size_t>(MaxStoredCount));
        unit.toLimit = head.number<int>("searched to a limit", 0, k == 0 ? 1 : 0) == 1;
        head.end();
        if (unit.stage == WorkUnit::Stage::Fresh && (unit.moves != 0 || found != 0))
            head.fail("a unit not searched yet has no moves and no coverings");
        auto readState = [&](const char* tag, UnitState& state) {
            if (order == Order::Fewest) {
                FewestState fewest;
                ReadFewestState(in, tag, fewest);
                state = std::move(fewest);
            } else {
                SearchState scan;
                ReadState(in, tag, scan);
                state = scan;
            }
        };
        readState("start", unit.start);
        if (unit.stage == WorkUnit::Stage::Started) readState("current", unit.current);
        ReadFound(in, board, found, unit.moves, unit.found);
        p.units.push_back(std::move(unit));
    }
}

// A checkpoint of the previous format (version 2) goes on where the single-threaded run
// stood at its first item, as one unit from the start of the search that has made all the
// moves so far and reported all the coverings; what threads had searched beyond that is
// searched again.
void ReadSingleThreadedPosition(Reader& in, const Veld& board, RunPosition& p) {
    Words merged(in, "merged counts", in.line("merged counts"));
    merged.tag("merged");
    const std::int64_t mergedMoves = merged.count("moves");
    const std::int64_t solutions = merged.count("solutions");
    merged.end();
    Words prefix(in, "prefix", in.line("prefix"));
    prefix.tag("prefix");
    const std::int64_t prefixMoves = prefix.count("moves");
    prefix.number<std::int32_t>("cut depth", 0, PieceCount + 1);
    bool exhausted = prefix.flag("done");
    prefix.end();
    SearchState position;
    ReadState(in, "position", position);
    Words pending(in, "pending", in.line("pending"));
    pending.tag("pending");
    const auto count = pending.number<std::size_t>("count", 0, 10'000'000);
    pending.end();

    WorkUnit unit;
    unit.stage = WorkUnit::Stage::Started;
    unit.reported = solutions;
    unit.current = position;
    unit.moves = mergedMoves + prefixMoves;
    for (std::size_t k = 0; k < count; ++k) {
        Words w(in, "item", in.line("item"));
        w.tag("item");
        const std::string_view kind = w.word("kind");
        if (kind != "subtree" && kind != "solution" && kind != "end")
            w.fail("unknown kind '" + std::string(kind) + "'");
        const std::int64_t itemMoves = w.count("prefix moves");
        const std::int64_t beforeMoves = w.number<std::int64_t>("moves before", 0, itemMoves);
        w.number<std::int32_t>("cut depth before", 0, PieceCount + 1);
        const bool started = w.flag("started");
        const bool done = w.flag("done");
        const std::int64_t localMoves = w.count("subtree moves");
        const auto found =
            w.number<std::size_t>("coverings found", 0, static_cast<std::size_t>(MaxStoredCount));
        const auto emitted = w.number<std::size_t>(
            "coverings reported", 0, k == 0 ? static_cast<std::size_t>(solutions) : 0);
        w.end();
        SearchState before, root, current;
        ReadState(in, "before", before);
        const bool subtree = kind == "subtree";
        const bool inProgress = subtree && started && !done;
        if (subtree) ReadState(in, "root", root);
        if (inProgress) ReadState(in, "current", current);
        FoundCoverings coverings;
        ReadFound(in, board, found, localMoves, coverings);
        if (kind == "solution") ReadCoveringRows(in, board, "solution");
        if (k > 0) continue;
        exhausted = false;
        if (inProgress) {
            // Its coverings not reported yet, counted from the start of the search.
            for (std::size_t n = 0; n < coverings.size(); ++n)
                unit.found.add(mergedMoves + itemMoves + coverings.moves(n), coverings.rows(n));
            unit.current = current;
            unit.moves = mergedMoves + itemMoves + localMoves;
        } else if (emitted > 0) {
            w.fail("a subtree searched to its end is not merged");
        } else {
            unit.current = before;
            unit.moves = mergedMoves + beforeMoves;
        }
    }
    p = RunPosition{};
    p.solutionCount = solutions;
    if (exhausted)
        p.mergedMoves = mergedMoves + prefixMoves;
    else
        p.units.push_back(std::move(unit));
}

// What no single line shows: the sums the run forms stay far from overflowing, and the run
// has not gone past its own limits.
void CheckTotals(Reader& in, const Checkpoint& c) {
    const RunPosition& p = c.position;
    std::int64_t moves = p.mergedMoves, unreported = 0;
    for (const WorkUnit& unit : p.units) {
        moves += unit.moves;
        if (moves > MaxStoredCount) in.fail("unit: too many moves");
        unreported += static_cast<std::int64_t>(unit.found.size());
        if (p.solutionCount + unreported > MaxStoredCount) in.fail("unit: too many solutions");
    }
    if (c.maxSolutions > 0 && p.solutionCount > c.maxSolutions)
        in.fail("limits: " + std::to_string(p.solutionCount) +
                " solutions reported, past the limit of " + std::to_string(c.maxSolutions));
    if (c.maxMoves > 0 && p.headMoveCount() > c.maxMoves)
        in.fail("limits: " + std::to_string(p.headMoveCount()) + " moves made, past the limit of " +
                std::to_string(c.maxMoves));
}

} // namespace

std::optional<std::string> ParseCheckpoint(const std::string& text, Checkpoint& result) {
    std::string_view body;
    int version = 0;
    try {
        body = CheckEnvelope(text, version);
    } catch (const std::invalid_argument& error) {
        return std::string(error.what());
    }
    Checkpoint c;
    Reader in(body);
    try {
        in.line("header"); // checked with the checksum
        ReadBoard(in, c.board);
        ReadLog(in, c);
        ReadLimits(in, c);
        ReadElapsed(in, c);
        std::optional<RunPosition> single;
        ReadOrder(in, c, single);
        if (version == 2) {
            ReadSingleThreadedPosition(in, c.board, c.position);
        } else {
            ReadMerged(in, c.position);
            ReadUnits(in, c.board, c.order, c.position);
        }
        if (single) {
            if (c.position.mergedMoves != 0 || c.position.solutionCount != 0 ||
                !c.position.units.empty())
                in.fail("merged counts: a run of the fewest order has no position of the scan "
                        "order");
            c.position = std::move(*single);
        }
        if (!in.atEnd()) {
            in.line("end");
            in.fail("unexpected data");
        }
        CheckTotals(in, c);
    } catch (const Damage& damage) {
        return "checkpoint is damaged (" + damage.what + ")";
    }
    result = std::move(c);
    return std::nullopt;
}

std::optional<std::string> ReadCheckpointFile(const std::string& path, Checkpoint& checkpoint) {
    // A fifo or a device such as /dev/zero would be read for ever.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return path + ": cannot read the checkpoint: not a regular file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot read the checkpoint: " + std::strerror(errno);
    std::ostringstream text;
    text << in.rdbuf();
    if (auto error = ParseCheckpoint(text.str(), checkpoint)) return path + ": " + *error;
    return std::nullopt;
}

} // namespace tessal
