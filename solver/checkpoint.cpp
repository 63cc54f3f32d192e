#include "solver/checkpoint.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "model/boardtext.h"

namespace tessal {

namespace {

constexpr const char* Magic = "tessal-checkpoint";

std::string Hex64(std::uint64_t value) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, value);
    return buffer;
}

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
    // The rows are written between bars so that trailing walls survive editors and diffs.
    for (int r = 0; r < c.board.VeldHeight; ++r) {
        out << '|';
        for (int col = 0; col < c.board.VeldWidth; ++col) out << (c.board.cellAt(r, col) == Wall ? '#' : '.');
        out << "|\n";
    }
    // The path is written with its length so that any character in it survives.
    out << "log " << c.logLength << ' ' << Hex64(c.logHash) << ' ' << c.logPath.size() << ':'
        << c.logPath << '\n';
    out << "limits " << c.maxSolutions << ' ' << c.maxMoves << '\n';
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%.6f", c.elapsedSeconds);
    out << "run " << c.moveCount << ' ' << c.solutionCount << ' ' << elapsed << '\n';
    const SearchState& s = c.state;
    out << "position " << s.CurCell << ' ' << s.CurPiece << ' ' << s.CurOrient << ' ' << s.Depth << '\n';
    for (int d = 1; d <= s.Depth; ++d)
        out << "placed " << s.PlacedCell[static_cast<std::size_t>(d)] << ' '
            << s.PlacedPiece[static_cast<std::size_t>(d)] << ' '
            << s.PlacedOrient[static_cast<std::size_t>(d)] << '\n';
    std::string body = out.str();
    return body + "checksum " + Hex64(Fnv1a64(body.data(), body.size())) + '\n';
}

std::optional<std::string> ParseCheckpoint(const std::string& text, Checkpoint& result) {
    const std::size_t tail = text.rfind("checksum ");
    if (text.compare(0, std::strlen(Magic), Magic) != 0)
        return std::string("not a tessal checkpoint");
    {
        std::istringstream head(text);
        std::string magic;
        int version = 0;
        if (!(head >> magic >> version)) return std::string("not a tessal checkpoint");
        if (version != Checkpoint::FormatVersion)
            return "checkpoint format version " + std::to_string(version) + " is not supported (expected " +
                   std::to_string(Checkpoint::FormatVersion) + ")";
    }
    if (tail == std::string::npos || (tail > 0 && text[tail - 1] != '\n'))
        return std::string("checkpoint is truncated (no checksum line)");
    const std::string body = text.substr(0, tail);
    std::uint64_t stored = 0;
    if (std::sscanf(text.c_str() + tail, "checksum %" SCNx64, &stored) != 1 ||
        stored != Fnv1a64(body.data(), body.size()))
        return std::string("checkpoint is damaged (checksum mismatch)");

    Checkpoint c;
    std::istringstream in(body);
    std::string line, word;
    auto fail = [](const std::string& what) { return std::optional<std::string>("checkpoint is damaged (" + what + ")"); };
    std::getline(in, line);  // magic and version, checked above

    int width = -1, height = -1;
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "board %d %d", &width, &height) != 2)
        return fail("board line");
    if (width < 0 || width > MaxVeldWidth || height < 0 || height > MaxVeldHeight)
        return fail("board size");
    c.board.VeldWidth = width;
    c.board.VeldHeight = height;
    c.board.ResetVeld();
    for (int r = 0; r < height; ++r) {
        if (!std::getline(in, line) || line.size() != static_cast<std::size_t>(width) + 2 ||
            line.front() != '|' || line.back() != '|')
            return fail("board row " + std::to_string(r + 1));
        for (int col = 0; col < width; ++col) {
            const char ch = line[static_cast<std::size_t>(col) + 1];
            if (ch == '.') c.board.setCell(CellIndex(r, col), Empty);
            else if (ch != '#') return fail("board row " + std::to_string(r + 1));
        }
    }

    if (!std::getline(in, line)) return fail("log line");
    {
        unsigned long long length = 0, pathSize = 0;
        char hash[17] = {};
        int consumed = 0;
        if (std::sscanf(line.c_str(), "log %llu %16s %llu:%n", &length, hash, &pathSize, &consumed) != 3 ||
            consumed <= 0 || line.size() - static_cast<std::size_t>(consumed) != pathSize)
            return fail("log line");
        c.logLength = length;
        c.logHash = std::strtoull(hash, nullptr, 16);
        c.logPath = line.substr(static_cast<std::size_t>(consumed));
    }
    {
        long long maxSolutions = 0, maxMoves = 0;
        if (!std::getline(in, line) ||
            std::sscanf(line.c_str(), "limits %lld %lld", &maxSolutions, &maxMoves) != 2 ||
            maxSolutions < 0 || maxMoves < 0)
            return fail("limits line");
        c.maxSolutions = maxSolutions;
        c.maxMoves = maxMoves;
    }
    {
        long long moves = 0;
        int solutions = 0;
        double elapsed = 0;
        if (!std::getline(in, line) ||
            std::sscanf(line.c_str(), "run %lld %d %lf", &moves, &solutions, &elapsed) != 3 ||
            moves < 0 || solutions < 0 || !(elapsed >= 0))
            return fail("run line");
        c.moveCount = moves;
        c.solutionCount = solutions;
        c.elapsedSeconds = elapsed;
    }
    SearchState& s = c.state;
    if (!std::getline(in, line) ||
        std::sscanf(line.c_str(), "position %d %d %d %d", &s.CurCell, &s.CurPiece, &s.CurOrient, &s.Depth) != 4)
        return fail("position line");
    if (s.CurCell < 0 || s.CurCell > MaxVeldHeight * RowStride || s.CurPiece < 0 ||
        s.CurPiece > PieceCount + 1 || s.CurOrient < 0 || s.CurOrient > MaxOrientations ||
        s.Depth < 0 || s.Depth > PieceCount)
        return fail("position out of range");
    for (int d = 1; d <= s.Depth; ++d) {
        const auto i = static_cast<std::size_t>(d);
        if (!std::getline(in, line) ||
            std::sscanf(line.c_str(), "placed %d %d %d", &s.PlacedCell[i], &s.PlacedPiece[i], &s.PlacedOrient[i]) != 3)
            return fail("placed line " + std::to_string(d));
        const int piece = s.PlacedPiece[i];
        if (piece < 1 || piece > PieceCount || s.PieceUsed[static_cast<std::size_t>(piece)])
            return fail("placed piece " + std::to_string(d));
        s.PieceUsed[static_cast<std::size_t>(piece)] = true;
    }
    if (std::getline(in, line)) return fail("unexpected data after the position");
    result = c;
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

std::optional<std::string> ApplyCheckpointPosition(const Checkpoint& checkpoint,
                                                   const PieceCatalogue& pieces, Veld& veld) {
    const SearchState& s = checkpoint.state;
    int previousAnchor = 0;
    for (int d = 1; d <= s.Depth; ++d) {
        const auto i = static_cast<std::size_t>(d);
        const int anchor = s.PlacedCell[i], piece = s.PlacedPiece[i], orient = s.PlacedOrient[i];
        if (anchor <= previousAnchor || anchor >= veld.VeldHeight * RowStride ||
            orient < 1 || orient > pieces.OrientationCount[static_cast<std::size_t>(piece)])
            return std::string("checkpoint does not match the board (placement ") + std::to_string(d) + ")";
        previousAnchor = anchor;
        for (std::int32_t offset : pieces.PieceOffsets[static_cast<std::size_t>(piece)][static_cast<std::size_t>(orient)]) {
            if (veld.cell(anchor + offset) != Empty)
                return std::string("checkpoint does not match the board (placement ") + std::to_string(d) + ")";
            veld.setCell(anchor + offset, piece);
        }
    }
    // At the end of a step the piece under trial is a free one, or 36 when none is left.
    if (s.CurPiece < 1 || (s.CurPiece <= PieceCount && (s.PieceUsed[static_cast<std::size_t>(s.CurPiece)] ||
                                                        s.CurOrient > pieces.OrientationCount[static_cast<std::size_t>(s.CurPiece)])))
        return std::string("checkpoint does not match the board (piece under trial)");
    return std::nullopt;
}

}  // namespace tessal
