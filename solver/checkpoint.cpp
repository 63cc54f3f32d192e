/*
 * Turns the state of a long run into line-based text ending in a checksum, reads such text back,
 * and moves it to and from disk. SerializeCheckpoint and ParseCheckpoint handle the same lines in
 * the same order, so a change to one needs the matching change to the other. Parsing checks the
 * header and checksum first, then passes one Reader through the sections, each taking up where the
 * last stopped. It judges the text alone; whether the positions fit the board needs the piece
 * catalogue, so the caller runs CheckCheckpointPositions separately.
 */
#include "solver/checkpoint.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace tessal {

namespace {

constexpr const char* Magic = "tessal-checkpoint";

std::string Hex64(std::uint64_t value) {
    // Sixteen digits and the terminating zero; padding keeps the width fixed, so 255 becomes
    // 00000000000000ff.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, value);
    return buffer;
}

// The stacks are used from index 1 to Depth. PieceUsed is not written, because Reader::state
// rebuilds it from the placed lines.
void WriteState(std::ostream& out, const char* tag, const SearchState& s) {
    out << tag << ' ' << s.CurCell << ' ' << s.CurPiece << ' ' << s.CurOrient << ' ' << s.Depth << '\n';
    for (int d = 1; d <= s.Depth; ++d) {
        const auto i = static_cast<std::size_t>(d);
        out << "placed " << s.PlacedCell[i] << ' ' << s.PlacedPiece[i] << ' ' << s.PlacedOrient[i] << '\n';
    }
}

// Board rows are written between bars so that spaces at either end survive.
void WriteRows(std::ostream& out, std::string_view rows) {
    std::size_t start = 0;
    while (start < rows.size()) {
        // Rows are parted by CR LF: "AB\r\nCD\r\n" gives |AB| and |CD|, and the last line end adds
        // no empty row. A last row without a line end is written too.
        std::size_t end = rows.find("\r\n", start);
        if (end == std::string::npos) end = rows.size();
        out << '|' << rows.substr(start, end - start) << "|\n";
        start = end + 2;
    }
}

// Takes the text line by line and keeps the number of the last line read for error messages. After
// a false result the output arguments may be half filled, so the callers give up at once.
class Reader {
public:
    explicit Reader(const std::string& text) : in_(text) {}

    bool line(std::string& out) {
        if (!std::getline(in_, out)) return false;
        // Only lines really read are counted, so when a line is missing, where() names the last
        // one present.
        ++number_;
        return true;
    }
    std::string where() const { return "line " + std::to_string(number_); }

    bool state(const char* tag, SearchState& s) {
        std::string text;
        if (!line(text)) return false;
        char word[16] = {};
        // At most 15 characters go into the 16-byte word, leaving room for its terminator.
        if (std::sscanf(text.c_str(), "%15s %d %d %d %d", word, &s.CurCell, &s.CurPiece, &s.CurOrient,
                        &s.Depth) != 5 ||
            std::strcmp(word, tag) != 0)
            return false;
        // A piece of PieceCount + 1 is valid and means that no piece is left to try. Depth is
        // bounded here because the loop below uses it to index the stacks.
        if (s.CurCell < 0 || s.CurCell > MaxVeldHeight * RowStride || s.CurPiece < 1 ||
            s.CurPiece > PieceCount + 1 || s.CurOrient < 0 || s.CurOrient > MaxOrientations ||
            s.Depth < 0 || s.Depth > PieceCount)
            return false;
        s.PieceUsed.fill(false);
        for (int d = 1; d <= s.Depth; ++d) {
            const auto i = static_cast<std::size_t>(d);
            if (!line(text) ||
                std::sscanf(text.c_str(), "placed %d %d %d", &s.PlacedCell[i], &s.PlacedPiece[i], &s.PlacedOrient[i]) != 3)
                return false;
            // The range is tested before the piece is used as an index. A piece laid twice is
            // refused, since a covering uses each piece at most once.
            const int piece = s.PlacedPiece[i];
            if (piece < 1 || piece > PieceCount || s.PieceUsed[static_cast<std::size_t>(piece)]) return false;
            s.PieceUsed[static_cast<std::size_t>(piece)] = true;
        }
        // At the end of a step the piece under trial is free, or 36 when none is left.
        return s.CurPiece > PieceCount || !s.PieceUsed[static_cast<std::size_t>(s.CurPiece)];
    }

    // Gives the rows back in the CR LF form that WriteRows splits, so found coverings survive a
    // round trip. A height of 0 reads nothing and succeeds with an empty string.
    bool rows(int height, int width, std::string& out) {
        out.clear();
        std::string text;
        for (int r = 0; r < height; ++r) {
            // The length is tested first, which makes front() and back() valid even for an empty
            // line. With width 3 a row must have 5 characters, such as |...|.
            if (!line(text) || text.size() != static_cast<std::size_t>(width) + 2 || text.front() != '|' ||
                text.back() != '|')
                return false;
            out += text.substr(1, static_cast<std::size_t>(width));
            out += "\r\n";
        }
        return true;
    }

private:
    std::istringstream in_;
    int number_ = 0;
};

// Where the run stands: the merged counts, then every unit of work left, in order.
void WritePosition(std::ostream& out, const RunPosition& p) {
    out << "merged " << p.mergedMoves << ' ' << p.solutionCount << '\n';
    out << "units " << p.units.size() << '\n';
    for (const WorkUnit& unit : p.units) {
        const char* stage = unit.stage == WorkUnit::Stage::Fresh     ? "fresh"
                            : unit.stage == WorkUnit::Stage::Started ? "started"
                                                                     : "searched";
        // The number of coverings found stands in the unit's line so that the reader knows how
        // many blocks follow the states.
        out << "unit " << stage << ' ' << unit.floor << ' ' << unit.moves << ' ' << unit.reported << ' '
            << unit.found.size() << ' ' << (unit.toLimit ? 1 : 0) << '\n';
        WriteState(out, "start", unit.start);
        // Only a started unit has a current position in the text; ReadPosition expects the line
        // under the same condition.
        if (unit.stage == WorkUnit::Stage::Started) WriteState(out, "current", unit.current);
        for (std::size_t n = 0; n < unit.found.size(); ++n) {
            out << "found " << unit.found.moves(n) << '\n';
            WriteRows(out, unit.found.rows(n));
        }
    }
}

// Returns a short name for the part that failed, to which ParseCheckpoint adds the line number, or
// nothing on success.
std::optional<std::string> ReadPosition(Reader& in, int height, int width, RunPosition& p) {
    std::string line;
    long long merged = 0, solutions = 0;
    if (!in.line(line) || std::sscanf(line.c_str(), "merged %lld %lld", &merged, &solutions) != 2 || merged < 0 ||
        solutions < 0)
        return std::string("merged counts");
    p.mergedMoves = merged;
    p.solutionCount = solutions;
    std::size_t count = 0;
    if (!in.line(line) || std::sscanf(line.c_str(), "units %zu", &count) != 1 || count > 10'000'000)
        return std::string("units");
    p.units.clear();
    for (std::size_t k = 0; k < count; ++k) {
        WorkUnit unit;
        char stage[16] = {};
        int floor = -1;
        long long moves = -1, reported = -1;
        std::size_t found = 0;
        int toLimit = -1;
        // Only the first unit may have reported coverings or be marked toLimit. After "merged 500
        // 12" the first unit may have reported up to 12, but a second unit must have 0.
        if (!in.line(line) ||
            std::sscanf(line.c_str(), "unit %15s %d %lld %lld %zu %d", stage, &floor, &moves, &reported, &found,
                        &toLimit) != 6 ||
            floor < 0 || floor > PieceCount || moves < 0 || reported < 0 || (reported > 0 && k > 0) ||
            reported > solutions || (toLimit != 0 && toLimit != 1) || (toLimit == 1 && k > 0))
            return std::string("unit");
        const std::string kind = stage;
        if (kind == "fresh") unit.stage = WorkUnit::Stage::Fresh;
        else if (kind == "started") unit.stage = WorkUnit::Stage::Started;
        else if (kind == "searched") unit.stage = WorkUnit::Stage::Searched;
        else return std::string("unit");
        // A fresh unit has not been searched, so moves or coverings in it contradict its stage.
        if (unit.stage == WorkUnit::Stage::Fresh && (moves != 0 || found != 0)) return std::string("unit");
        unit.floor = floor;
        unit.moves = moves;
        unit.reported = reported;
        unit.toLimit = toLimit == 1;
        if (!in.state("start", unit.start)) return std::string("unit start");
        if (unit.stage == WorkUnit::Stage::Started && !in.state("current", unit.current))
            return std::string("unit position");
        long long previous = 0;
        for (std::size_t j = 0; j < found; ++j) {
            long long at = 0;
            std::string rows;
            // Coverings stand in the order found, and none can come after the unit's own moves.
            // With 100 moves, 40, 40, 90 is accepted, while 40, 30 or a single 101 is refused.
            if (!in.line(line) || std::sscanf(line.c_str(), "found %lld", &at) != 1 || at < previous || at > moves ||
                !in.rows(height, width, rows))
                return std::string("unit solution");
            previous = at;
            unit.found.add(at, rows);
        }
        p.units.push_back(std::move(unit));
    }
    return std::nullopt;
}

// A checkpoint of the previous format (version 2) continues where the single-threaded run
// stood at its first item, as one unit from the start of the search that has made all the
// moves so far and reported all the coverings; what threads had searched beyond that is
// searched again.
std::optional<std::string> ReadSingleThreadedPosition(Reader& in, int height, int width, RunPosition& p) {
    std::string line;
    long long merged = 0, solutions = 0, prefixMoves = 0;
    int cut = 0, done = 0;
    if (!in.line(line) || std::sscanf(line.c_str(), "merged %lld %lld", &merged, &solutions) != 2 || merged < 0 ||
        solutions < 0)
        return std::string("merged counts");
    if (!in.line(line) || std::sscanf(line.c_str(), "prefix %lld %d %d", &prefixMoves, &cut, &done) != 3 ||
        prefixMoves < 0 || cut < 0 || cut > PieceCount + 1 || (done != 0 && done != 1))
        return std::string("prefix");
    SearchState prefix;
    if (!in.state("position", prefix)) return std::string("position");
    std::size_t count = 0;
    if (!in.line(line) || std::sscanf(line.c_str(), "pending %zu", &count) != 1 || count > 10'000'000)
        return std::string("pending");

    // With no pending items the run goes on from the prefix position. The unit carries the merged
    // moves itself, so mergedMoves is not set as well, which would count them twice.
    WorkUnit unit;
    unit.stage = WorkUnit::Stage::Started;
    unit.reported = solutions;
    unit.current = prefix;
    unit.moves = merged + prefixMoves;
    bool exhausted = done == 1;
    for (std::size_t k = 0; k < count; ++k) {
        char kind[16] = {};
        long long itemMoves = 0, beforeMoves = 0, localMoves = 0;
        int beforeCut = 0, started = 0, itemDone = 0;
        std::size_t found = 0, emitted = 0;
        if (!in.line(line) ||
            std::sscanf(line.c_str(), "item %15s %lld %lld %d %d %d %lld %zu %zu", kind, &itemMoves, &beforeMoves,
                        &beforeCut, &started, &itemDone, &localMoves, &found, &emitted) != 9 ||
            itemMoves < beforeMoves || beforeMoves < 0 || localMoves < 0 || (emitted > 0 && k > 0))
            return std::string("item");
        const std::string itemKind = kind;
        if (itemKind != "subtree" && itemKind != "solution" && itemKind != "end") return std::string("item");
        SearchState before, root, current;
        if (!in.state("before", before)) return std::string("item position");
        const bool subtree = itemKind == "subtree";
        const bool inProgress = subtree && started == 1 && itemDone == 0;
        if (subtree && !in.state("root", root)) return std::string("subtree root");
        if (inProgress && !in.state("current", current)) return std::string("subtree position");
        // Every item is read to its end, even when its contents are not used; otherwise the next
        // item line would be looked for in the middle of this one.
        for (std::size_t j = 0; j < found; ++j) {
            long long at = 0;
            std::string rows;
            if (!in.line(line) || std::sscanf(line.c_str(), "found %lld", &at) != 1 || at < 0 ||
                !in.rows(height, width, rows))
                return std::string("subtree solution");
            // Moves inside a subtree are shifted to count from the start of the search, as
            // unit.moves does. With 1000 merged, 200 for the item and 30 in the subtree, the
            // covering lies at 1230.
            if (k == 0 && inProgress) unit.found.add(merged + itemMoves + at, rows);
        }
        // The rows are only checked here; line merely serves as a buffer for them.
        if (itemKind == "solution" && !in.rows(height, width, line)) return std::string("solution");
        if (k > 0) continue;
        // A pending item means work is left, even if the prefix search itself was done.
        exhausted = false;
        // A subtree in progress is resumed inside. For other items the run steps back to the
        // position before the item, with the move count of that point: 1000 merged and 180 before
        // give 1180. If coverings of such an item were already reported, stepping back would find
        // them again, so the checkpoint is refused.
        if (inProgress) {
            unit.current = current;
            unit.moves = merged + itemMoves + localMoves;
        } else if (emitted > 0) {
            return std::string("a subtree searched to its end is not merged");
        } else {
            unit.current = before;
            unit.moves = merged + beforeMoves;
        }
    }
    p = RunPosition{};
    p.solutionCount = solutions;
    // A finished search has no unit left, so its whole move count goes into mergedMoves.
    if (exhausted) p.mergedMoves = merged + prefixMoves;
    else p.units.push_back(std::move(unit));
    return std::nullopt;
}

}  // namespace

// Passing an earlier result as hash continues it: hashing "a" and then "b" equals hashing "ab" in
// one call. With size 0 the hash comes back unchanged.
std::uint64_t Fnv1a64(const void* data, std::size_t size, std::uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // The bytes are read as unsigned, so values above 127 are not sign-extended into the upper
        // bits. The multiplication wraps modulo 2^64, as FNV-1a intends.
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string SerializeCheckpoint(const Checkpoint& c) {
    std::ostringstream out;
    out << Magic << ' ' << Checkpoint::FormatVersion << '\n';
    out << "board " << c.board.VeldWidth << ' ' << c.board.VeldHeight << '\n';
    for (int r = 0; r < c.board.VeldHeight; ++r) {
        out << '|';
        for (int col = 0; col < c.board.VeldWidth; ++col) out << (c.board.cellAt(r, col) == Wall ? '#' : '.');
        out << "|\n";
    }
    // The path is written with its length so that any character in it survives.
    out << "log " << c.logLength << ' ' << Hex64(c.logHash) << ' ' << c.logPath.size() << ':' << c.logPath << '\n';
    out << "limits " << c.maxSolutions << ' ' << c.maxMoves << '\n';
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%.6f", c.elapsedSeconds);
    out << "elapsed " << elapsed << '\n';

    WritePosition(out, c.position);
    const std::string body = out.str();
    // The checksum covers all bytes before its own line, including the preceding line end;
    // ParseCheckpoint cuts the body at the same place.
    return body + "checksum " + Hex64(Fnv1a64(body.data(), body.size())) + '\n';
}

// Fills a local checkpoint and moves it into result only at the end, so a refused text leaves the
// caller's object untouched.
std::optional<std::string> ParseCheckpoint(const std::string& text, Checkpoint& result) {
    if (text.compare(0, std::strlen(Magic), Magic) != 0) return std::string("not a tessal checkpoint");
    int version = 0;
    {
        std::istringstream head(text);
        std::string magic;
        // The prefix test above would let a longer first word pass; here the whole word must
        // match. The version is judged before the checksum, so an unsupported format gets its own
        // message instead of being called damaged.
        if (!(head >> magic >> version) || magic != Magic) return std::string("not a tessal checkpoint");
        if (version != Checkpoint::FormatVersion && version != 2)
            return "checkpoint format version " + std::to_string(version) + " is not supported (this is version " +
                   std::to_string(Checkpoint::FormatVersion) + ")";
    }
    // The last occurrence is taken, because a log path may contain the same word. It must begin a
    // line, and the text must end with a line end, or the tail was cut off.
    const std::size_t tail = text.rfind("checksum ");
    if (tail == std::string::npos || tail == 0 || text[tail - 1] != '\n' || text.back() != '\n')
        return std::string("checkpoint is truncated");
    const std::string body = text.substr(0, tail);
    std::uint64_t stored = 0;
    if (std::sscanf(text.c_str() + tail, "checksum %" SCNx64, &stored) != 1 ||
        stored != Fnv1a64(body.data(), body.size()))
        return std::string("checkpoint is damaged (checksum mismatch)");

    Checkpoint c;
    Reader in(body);
    std::string line;
    // Holds the reader by reference, so the message names the line reached at the time of the
    // failure.
    auto damaged = [&in](const std::string& what) {
        return std::optional<std::string>("checkpoint is damaged (" + what + ", " + in.where() + ")");
    };
    in.line(line);  // magic and version, checked above

    int width = -1, height = -1;
    if (!in.line(line) || std::sscanf(line.c_str(), "board %d %d", &width, &height) != 2 || width < 0 ||
        width > MaxVeldWidth || height < 0 || height > MaxVeldHeight)
        return damaged("board size");
    c.board.VeldWidth = width;
    c.board.VeldHeight = height;
    // The size must be set first. The loop below writes only the empty squares and leaves '#'
    // cells as ResetVeld made them, so it relies on a reset board being all walls.
    c.board.ResetVeld();
    std::string rows;
    if (!in.rows(height, width, rows)) return damaged("board");
    for (int r = 0; r < height; ++r)
        for (int col = 0; col < width; ++col) {
            // Each row takes width + 2 characters because of its CR LF. With width 4, row 2 and
            // column 1 are at 2 * 6 + 1 = 13.
            const char ch = rows[static_cast<std::size_t>(r * (width + 2) + col)];
            if (ch == '.') c.board.setCell(CellIndex(r, col), Empty);
            else if (ch != '#') return damaged("board");
        }

    {
        unsigned long long length = 0, pathSize = 0;
        char hash[17] = {};
        int consumed = 0;
        if (!in.line(line) ||
            std::sscanf(line.c_str(), "log %llu %16s %llu:%n", &length, hash, &pathSize, &consumed) != 3 ||
            consumed <= 0 || line.size() - static_cast<std::size_t>(consumed) != pathSize)
            return damaged("log");
        c.logLength = length;
        c.logHash = std::strtoull(hash, nullptr, 16);
        c.logPath = line.substr(static_cast<std::size_t>(consumed));
    }
    {
        long long maxSolutions = 0, maxMoves = 0;
        if (!in.line(line) || std::sscanf(line.c_str(), "limits %lld %lld", &maxSolutions, &maxMoves) != 2 ||
            maxSolutions < 0 || maxMoves < 0)
            return damaged("limits");
        c.maxSolutions = maxSolutions;
        c.maxMoves = maxMoves;
    }
    // The negated comparison also refuses NaN, which a test for less than zero would let through.
    if (!in.line(line) || std::sscanf(line.c_str(), "elapsed %lf", &c.elapsedSeconds) != 1 ||
        !(c.elapsedSeconds >= 0))
        return damaged("elapsed");

    if (auto error = version == 2 ? ReadSingleThreadedPosition(in, height, width, c.position)
                                  : ReadPosition(in, height, width, c.position))
        return damaged(*error);
    if (in.line(line)) return damaged("unexpected data");
    result = std::move(c);
    return std::nullopt;
}

void WriteCheckpointFile(const std::string& path, const Checkpoint& checkpoint) {
    const std::string text = SerializeCheckpoint(checkpoint);
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error(temporary + ": " + std::strerror(errno));
    // Cleared because library calls do not reset errno on success, and a stale value would give a
    // wrong reason below.
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The call stands before "&& ok" here and at fclose, so both run even after a failed write and
    // the file is closed in any case.
    ok = std::fflush(file) == 0 && ok;
    // Kept now because fclose may overwrite errno. The first failure's reason is preferred, then
    // that of fclose, then a plain I/O error.
    const int writeError = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        const int error = writeError ? writeError : (errno ? errno : EIO);
        std::remove(temporary.c_str());
        throw std::runtime_error(temporary + ": " + std::strerror(error));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved before remove, which may change errno. Only the temporary file is deleted; the old
        // checkpoint stays in place.
        const int error = errno;
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": " + std::strerror(error));
    }
}

std::optional<std::string> ReadCheckpointFile(const std::string& path, Checkpoint& checkpoint) {
    // Binary mode keeps the bytes as written, which the checksum depends on. An empty file gives
    // an empty text, which ParseCheckpoint refuses as not a checkpoint.
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot read the checkpoint: " + std::strerror(errno);
    std::ostringstream text;
    text << in.rdbuf();
    if (auto error = ParseCheckpoint(text.str(), checkpoint)) return path + ": " + *error;
    return std::nullopt;
}

std::optional<std::string> CheckCheckpointPositions(const Checkpoint& checkpoint, const PieceCatalogue& pieces) {
    auto fits = [&](const SearchState& s) {
        // A fresh copy for each position keeps the pieces of one from standing in the way of the
        // next.
        Veld grid = checkpoint.board;
        if (!LayPosition(s, pieces, grid)) return false;
        // The piece under trial must be one this board's catalogue can try.
        return s.CurPiece > PieceCount || s.CurOrient <= pieces.OrientationCount[static_cast<std::size_t>(s.CurPiece)];
    };
    for (const WorkUnit& unit : checkpoint.position.units) {
        // The current position is tested only for started units, since the parser does not fill it
        // for others.
        if (!fits(unit.start) || (unit.stage == WorkUnit::Stage::Started && !fits(unit.current)))
            return std::string("checkpoint does not match its board");
    }
    return std::nullopt;
}

}  // namespace tessal
