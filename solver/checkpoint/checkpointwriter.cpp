#include "solver/checkpoint/checkpointwriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "model/boardtext.h"
#include "solver/fewest/fewestsearch.h"
#include "solver/formats/durablefile.h"
#include "solver/formats/transcript.h"

namespace tessal {

namespace {

std::string Hex64(std::uint64_t value) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, 16);
    (void)ec; // 16 hex digits always fit
    std::string text(16 - static_cast<std::size_t>(end - digits), '0');
    return text.append(digits, end);
}

void WriteState(std::ostream& out, const char* tag, const SearchState& s) {
    out << tag << ' ' << s.CurCell << ' ' << s.CurPiece << ' ' << s.CurOrient << ' ' << s.Depth
        << '\n';
    for (int d = 1; d <= s.Depth; ++d) {
        const auto i = static_cast<std::size_t>(d);
        out << "placed " << s.PlacedCell[i] << ' ' << s.PlacedPiece[i] << ' ' << s.PlacedOrient[i]
            << '\n';
    }
}

// The fewest-choices order's stack: "TAG FRAMES", then one "frame CELL NEXT" line per frame.
void WriteFewestState(std::ostream& out, const char* tag, const FewestState& s) {
    out << tag << ' ' << s.frames.size() << '\n';
    for (const FewestFrame& frame : s.frames)
        out << "frame " << frame.cell << ' ' << frame.next << '\n';
}

void WriteUnitState(std::ostream& out, const char* tag, const UnitState& s) {
    if (const auto* scan = std::get_if<SearchState>(&s))
        WriteState(out, tag, *scan);
    else
        WriteFewestState(out, tag, std::get<FewestState>(s));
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

} // namespace

std::string SerializeCheckpoint(const Checkpoint& c) {
    std::ostringstream out;
    // The bytes of a checkpoint must not depend on a locale a front end has chosen.
    out.imbue(std::locale::classic());
    out << Checkpoint::Magic << ' ' << Checkpoint::FormatVersion << '\n';
    out << "board " << c.board.VeldWidth << ' ' << c.board.VeldHeight << '\n';
    for (int r = 0; r < c.board.VeldHeight; ++r)
        out << '|' << BoardRowText(c.board, r) << "|\n";
    // The path is written with its length so that any character in it survives.
    out << "log " << c.logLength << ' ' << Hex64(c.logHash) << ' ' << c.logPath.size() << ':'
        << c.logPath << '\n';
    out << "limits " << c.maxSolutions << ' ' << c.maxMoves << '\n';
    out << "elapsed " << FixedDecimals(c.elapsedSeconds, 6) << '\n';
    // Only the fewest-choices order says so, so that checkpoints of the scan order read as
    // they always did.
    if (c.order == Order::Fewest) out << "order fewest " << (c.distinct ? 1 : 0) << '\n';

    // Where the run stands: the merged counts, then every unit of work left, in order.
    const RunPosition& p = c.position;
    out << "merged " << p.mergedMoves << ' ' << p.solutionCount << '\n';
    out << "units " << p.units.size() << '\n';
    for (const WorkUnit& unit : p.units) {
        const char* stage = unit.stage == WorkUnit::Stage::Fresh     ? "fresh"
                            : unit.stage == WorkUnit::Stage::Started ? "started"
                                                                     : "searched";
        out << "unit " << stage << ' ' << unit.floor << ' ' << unit.moves << ' ' << unit.reported
            << ' ' << unit.found.size() << ' ' << (unit.toLimit ? 1 : 0) << '\n';
        WriteUnitState(out, "start", unit.start);
        if (unit.stage == WorkUnit::Stage::Started) WriteUnitState(out, "current", unit.current);
        for (std::size_t n = 0; n < unit.found.size(); ++n) {
            out << "found " << unit.found.moves(n) << '\n';
            WriteRows(out, unit.found.rows(n));
        }
    }
    const std::string body = out.str();
    return body + "checksum " + Hex64(Fnv1a64(body.data(), body.size())) + '\n';
}

namespace {

// The temporary file of a checkpoint is the run's own: anything at its name is left from a
// run that ended between writing and renaming it. Such a file is replaced; a link or
// anything else that is not a regular file is refused, as it may lead to someone's data.
std::optional<std::string> CheckTemporaryName(const std::string& temporary) {
    struct stat info {};
    if (::lstat(temporary.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
    return temporary + ": the checkpoint's temporary file goes there, but " +
           (S_ISLNK(info.st_mode) ? "a symbolic link" : "something other than a regular file") +
           " stands in its place; remove it";
}

} // namespace

std::optional<std::string> CheckCheckpointTarget(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return path + ": " + std::strerror(errno);
        // A new name: its folder must be there, or the first checkpoint fails hours in.
        const std::string folder = FolderOf(path);
        if (::stat(folder.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
        if (!S_ISDIR(info.st_mode)) return path + ": " + std::strerror(ENOTDIR);
        return CheckTemporaryName(TemporaryNameOf(path));
    }
    if (!S_ISREG(info.st_mode))
        return path +
               ": not a regular file; a checkpoint is written only to a regular file or a new name";
    return CheckTemporaryName(TemporaryNameOf(path));
}

void WriteCheckpointFile(const std::string& path, const Checkpoint& checkpoint) {
    // What stands at `path` may have changed since the run began; it is never replaced
    // unless it is a checkpoint's kind of file.
    if (auto error = CheckCheckpointTarget(path)) throw std::runtime_error(*error);
    ReplaceFileDurably(path, SerializeCheckpoint(checkpoint));
}

} // namespace tessal
