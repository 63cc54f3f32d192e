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
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, value);
    return buffer;
}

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
        std::size_t end = rows.find("\r\n", start);
        if (end == std::string::npos) end = rows.size();
        out << '|' << rows.substr(start, end - start) << "|\n";
        start = end + 2;
    }
}

class Reader {
public:
    explicit Reader(const std::string& text) : in_(text) {}

    bool line(std::string& out) {
        if (!std::getline(in_, out)) return false;
        ++number_;
        return true;
    }
    std::string where() const { return "line " + std::to_string(number_); }

    bool state(const char* tag, SearchState& s) {
        std::string text;
        if (!line(text)) return false;
        char word[16] = {};
        if (std::sscanf(text.c_str(), "%15s %d %d %d %d", word, &s.CurCell, &s.CurPiece, &s.CurOrient,
                        &s.Depth) != 5 ||
            std::strcmp(word, tag) != 0)
            return false;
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
            const int piece = s.PlacedPiece[i];
            if (piece < 1 || piece > PieceCount || s.PieceUsed[static_cast<std::size_t>(piece)]) return false;
            s.PieceUsed[static_cast<std::size_t>(piece)] = true;
        }
        // At the end of a step the piece under trial is free, or 36 when none is left.
        return s.CurPiece > PieceCount || !s.PieceUsed[static_cast<std::size_t>(s.CurPiece)];
    }

    bool rows(int height, int width, std::string& out) {
        out.clear();
        std::string text;
        for (int r = 0; r < height; ++r) {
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

}  // namespace

std::uint64_t Fnv1a64(const void* data, std::size_t size, std::uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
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
    // Only the fewest-choices order says so, so that checkpoints of the scan order read as
    // they always did.
    if (c.order == Checkpoint::Order::Fewest) {
        const FewestPosition& f = c.fewest;
        out << "order fewest " << (c.distinct ? 1 : 0) << '\n';
        out << "fewest " << f.moveCount << ' ' << f.solutionCount << ' ' << f.state.frames.size() << '\n';
        for (const FewestFrame& frame : f.state.frames) out << "frame " << frame.cell << ' ' << frame.next << '\n';
    }

    const RunPosition& p = c.position;
    out << "merged " << p.mergedSubtreeMoves << ' ' << p.solutionCount << '\n';
    out << "prefix " << p.prefixMoves << ' ' << p.prefixCut << ' ' << (p.prefixDone ? 1 : 0) << '\n';
    WriteState(out, "position", p.prefix);
    out << "pending " << p.pending.size() << '\n';
    for (const PendingItem& item : p.pending) {
        const char* kind = item.isEnd ? "end" : item.isSubtree ? "subtree" : "solution";
        out << "item " << kind << ' ' << item.prefixMoves << ' ' << item.beforeMoves << ' ' << item.beforeCut
            << ' ' << (item.started ? 1 : 0) << ' ' << (item.done ? 1 : 0) << ' ' << item.localMoves << ' '
            << item.solutions.size() << ' ' << item.emitted << '\n';
        WriteState(out, "before", item.before);
        if (item.isSubtree) {
            WriteState(out, "root", item.root);
            if (item.started && !item.done) WriteState(out, "current", item.current);
            for (std::size_t n = 0; n < item.solutions.size(); ++n) {
                out << "found " << item.solutions.moves(n) << '\n';
                WriteRows(out, item.solutions.rows(n));
            }
        } else if (!item.isEnd) {
            WriteRows(out, item.rows);
        }
    }
    const std::string body = out.str();
    return body + "checksum " + Hex64(Fnv1a64(body.data(), body.size())) + '\n';
}

std::optional<std::string> ParseCheckpoint(const std::string& text, Checkpoint& result) {
    if (text.compare(0, std::strlen(Magic), Magic) != 0) return std::string("not a tessal checkpoint");
    {
        std::istringstream head(text);
        std::string magic;
        int version = 0;
        if (!(head >> magic >> version) || magic != Magic) return std::string("not a tessal checkpoint");
        if (version != Checkpoint::FormatVersion)
            return "checkpoint format version " + std::to_string(version) + " is not supported (this is version " +
                   std::to_string(Checkpoint::FormatVersion) + ")";
    }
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
    c.board.ResetVeld();
    std::string rows;
    if (!in.rows(height, width, rows)) return damaged("board");
    for (int r = 0; r < height; ++r)
        for (int col = 0; col < width; ++col) {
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
    if (!in.line(line) || std::sscanf(line.c_str(), "elapsed %lf", &c.elapsedSeconds) != 1 ||
        !(c.elapsedSeconds >= 0))
        return damaged("elapsed");

    if (!in.line(line)) return damaged("merged counts");
    if (line.rfind("order ", 0) == 0) {
        int distinct = 0;
        long long moves = 0;
        int solutions = 0;
        std::size_t depth = 0;
        if (std::sscanf(line.c_str(), "order fewest %d", &distinct) != 1 || (distinct != 0 && distinct != 1))
            return damaged("order");
        c.order = Checkpoint::Order::Fewest;
        c.distinct = distinct == 1;
        if (!in.line(line) || std::sscanf(line.c_str(), "fewest %lld %d %zu", &moves, &solutions, &depth) != 3 ||
            moves < 0 || solutions < 0 || depth > static_cast<std::size_t>(PieceCount))
            return damaged("fewest position");
        c.fewest.moveCount = moves;
        c.fewest.solutionCount = solutions;
        for (std::size_t d = 0; d < depth; ++d) {
            FewestFrame frame;
            if (!in.line(line) || std::sscanf(line.c_str(), "frame %d %d", &frame.cell, &frame.next) != 2)
                return damaged("fewest position");
            c.fewest.state.frames.push_back(frame);
        }
        if (!in.line(line)) return damaged("merged counts");
    }

    RunPosition& p = c.position;
    {
        long long merged = 0, prefixMoves = 0;
        int solutions = 0, cut = 0, done = 0;
        if (std::sscanf(line.c_str(), "merged %lld %d", &merged, &solutions) != 2 || merged < 0 ||
            solutions < 0)
            return damaged("merged counts");
        if (!in.line(line) || std::sscanf(line.c_str(), "prefix %lld %d %d", &prefixMoves, &cut, &done) != 3 ||
            prefixMoves < 0 || cut < 0 || cut > PieceCount + 1 || (done != 0 && done != 1))
            return damaged("prefix");
        p.mergedSubtreeMoves = merged;
        p.solutionCount = solutions;
        p.prefixMoves = prefixMoves;
        p.prefixCut = cut;
        p.prefixDone = done == 1;
    }
    if (!in.state("position", p.prefix)) return damaged("position");
    std::size_t count = 0;
    if (!in.line(line) || std::sscanf(line.c_str(), "pending %zu", &count) != 1 || count > 10'000'000)
        return damaged("pending");
    for (std::size_t k = 0; k < count; ++k) {
        PendingItem item;
        char kind[16] = {};
        long long prefixMoves = 0, beforeMoves = 0, localMoves = 0;
        int cut = 0, started = 0, done = 0;
        std::size_t found = 0, emitted = 0;
        if (!in.line(line) ||
            std::sscanf(line.c_str(), "item %15s %lld %lld %d %d %d %lld %zu %zu", kind, &prefixMoves, &beforeMoves,
                        &cut, &started, &done, &localMoves, &found, &emitted) != 9 ||
            prefixMoves < beforeMoves || beforeMoves < 0 || localMoves < 0 || cut < 0 ||
            (emitted > 0 && k > 0) || emitted > static_cast<std::size_t>(p.solutionCount))
            return damaged("item");
        const std::string k2 = kind;
        if (k2 != "subtree" && k2 != "solution" && k2 != "end") return damaged("item");
        item.isSubtree = k2 == "subtree";
        item.isEnd = k2 == "end";
        item.prefixMoves = prefixMoves;
        item.beforeMoves = beforeMoves;
        item.beforeCut = cut;
        item.started = started == 1;
        item.done = done == 1;
        item.localMoves = localMoves;
        item.emitted = emitted;
        if (!in.state("before", item.before)) return damaged("item position");
        if (item.isSubtree) {
            if (!in.state("root", item.root)) return damaged("subtree root");
            if (item.started && !item.done && !in.state("current", item.current)) return damaged("subtree position");
            for (std::size_t j = 0; j < found; ++j) {
                long long moves = 0;
                std::string rows;
                if (!in.line(line) || std::sscanf(line.c_str(), "found %lld", &moves) != 1 || moves < 0 ||
                    !in.rows(height, width, rows))
                    return damaged("subtree solution");
                item.solutions.add(moves, rows);
            }
        } else if (!item.isEnd) {
            item.done = true;
            if (!in.rows(height, width, item.rows)) return damaged("solution");
        }
        p.pending.push_back(std::move(item));
    }
    if (in.line(line)) return damaged("unexpected data");
    result = std::move(c);
    return std::nullopt;
}

void WriteCheckpointFile(const std::string& path, const Checkpoint& checkpoint) {
    const std::string text = SerializeCheckpoint(checkpoint);
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error(temporary + ": " + std::strerror(errno));
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && ok;
    const int writeError = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        const int error = writeError ? writeError : (errno ? errno : EIO);
        std::remove(temporary.c_str());
        throw std::runtime_error(temporary + ": " + std::strerror(error));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": " + std::strerror(error));
    }
}

std::optional<std::string> ReadCheckpointFile(const std::string& path, Checkpoint& checkpoint) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot read the checkpoint: " + std::strerror(errno);
    std::ostringstream text;
    text << in.rdbuf();
    if (auto error = ParseCheckpoint(text.str(), checkpoint)) return path + ": " + *error;
    return std::nullopt;
}

std::optional<std::string> CheckCheckpointPositions(const Checkpoint& checkpoint, const PieceCatalogue& pieces) {
    if (checkpoint.order == Checkpoint::Order::Fewest) {
        if (CheckFewestPosition(checkpoint.board, pieces, checkpoint.fewest))
            return std::string("checkpoint does not match its board");
        return std::nullopt;
    }
    auto fits = [&](const SearchState& s) {
        Veld grid = checkpoint.board;
        if (!LayPosition(s, pieces, grid)) return false;
        // The piece under trial must be one this board's catalogue can try.
        return s.CurPiece > PieceCount || s.CurOrient <= pieces.OrientationCount[static_cast<std::size_t>(s.CurPiece)];
    };
    const RunPosition& p = checkpoint.position;
    if (!fits(p.prefix)) return std::string("checkpoint does not match its board");
    for (const PendingItem& item : p.pending) {
        if (!fits(item.before) || (item.isSubtree && !fits(item.root)) ||
            (item.isSubtree && item.started && !item.done && !fits(item.current)))
            return std::string("checkpoint does not match its board");
    }
    return std::nullopt;
}

}  // namespace tessal
