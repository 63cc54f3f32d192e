/*
 * Turns a unit of work, or the description of a run, into a string of bytes and back. The bytes
 * carry no field names, so each reading function takes the fields in exactly the order its packing
 * partner wrote them, and a change to one side needs the same change to the other. Reading checks
 * values against their ranges, and a failure sticks in the Unpacker, so callers may read several
 * fields before they look at ok(). A result reaches the caller only once the whole of it has
 * passed.
 */
#include "cli/unitwire.h"

#include <variant>

#include "model/boardtext.h"
#include "model/pieces.h"
#include "solver/fewest/fewestsearch.h"
#include "solver/formats/transcript.h"
#include "solver/scan/engine.h"

namespace tessal::cli::mpi {

// Shifting an unsigned copy gives the same bytes for negative values and on any host byte order:
// 258 becomes 2, 1 and six zeros.
void Packer::number(std::int64_t value) {
    char raw[8];
    for (int i = 0; i < 8; ++i)
        raw[i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff);
    bytes_.append(raw, 8);
}

// 300 is written as 0xac, 0x02: the low seven bits, 44, with the high bit set, then 300 >> 7 = 2.
// Zero skips the loop and takes one byte. A negative field cast to unsigned takes ten bytes and
// lands above the range its reader allows.
void Packer::count(std::uint64_t value) {
    while (value >= 0x80) {
        bytes_ += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    bytes_ += static_cast<char>(value);
}

void Packer::text(std::string_view value) {
    number(static_cast<std::int64_t>(value.size()));
    bytes_.append(value);
}

std::int64_t Unpacker::number() {
    if (!ok_ || bytes_.size() - at_ < 8) {
        ok_ = false;
        return 0;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<std::uint64_t>(
                     static_cast<unsigned char>(bytes_[at_ + static_cast<std::size_t>(i)]))
                 << (8 * i);
    at_ += 8;
    return static_cast<std::int64_t>(value);
}

// Reads 0xac, 0x02 as 44 + (2 << 7) = 300. The only good way out is the return inside the loop;
// each break, and a tenth byte that still has its high bit set, ends at the failure below.
std::uint64_t Unpacker::count() {
    std::uint64_t value = 0;
    for (int shift = 0; ok_ && shift < 64; shift += 7) {
        if (at_ == bytes_.size()) break;
        const auto byte = static_cast<unsigned char>(bytes_[at_++]);
        const std::uint64_t bits = byte & 0x7fu;
        // The tenth byte holds the top bit alone; more would not fit in 64 bits.
        if (shift == 63 && bits > 1) break;
        value |= bits << shift;
        if (!(byte & 0x80)) {
            // Written in as few bytes as it takes, so that a value has one form only.
            if (byte == 0 && shift > 0) break;
            return value;
        }
    }
    ok_ = false;
    return 0;
}

// Gives `lowest` on failure, so even a failed read yields a value that callers can use as an index
// before they check ok(). `lowest` must not be negative, as the comparison is made unsigned.
std::int64_t Unpacker::count(std::int64_t lowest, std::int64_t highest) {
    const std::uint64_t value = count();
    if (!ok_ || value < static_cast<std::uint64_t>(lowest) ||
        value > static_cast<std::uint64_t>(highest)) {
        ok_ = false;
        return lowest;
    }
    return static_cast<std::int64_t>(value);
}

std::string_view Unpacker::text() {
    const std::int64_t size = number();
    if (!ok_ || size < 0 || static_cast<std::uint64_t>(size) > bytes_.size() - at_) {
        ok_ = false;
        return {};
    }
    // The view points into the buffer the Unpacker was given and is valid no longer than that
    // buffer.
    const std::string_view value = bytes_.substr(at_, static_cast<std::size_t>(size));
    at_ += static_cast<std::size_t>(size);
    return value;
}

namespace {

// The ranges a checkpoint takes too (solver/checkpoint/checkpointreader.cpp): counts far from any
// overflow of the sums a run forms, cells inside the largest grid.
constexpr std::int64_t MaxCount = std::int64_t{1} << 60;
constexpr std::int64_t CellEnd = MaxVeldHeight * RowStride;
constexpr std::int64_t MostPlacements = PieceCount * MaxOrientations * 6;

enum StateKind : std::uint64_t { ScanKind = 0, FewestKind = 1 };

// A scan state goes out as its kind, four counts and three more for each piece laid, so depth 3
// gives 14 counts. Placements are numbered from 1 and slot 0 is not sent, nor is PieceUsed, which
// UnpackScanState rebuilds.
void PackState(Packer& out, const UnitState& state) {
    if (const auto* scan = std::get_if<SearchState>(&state)) {
        out.count(ScanKind);
        out.count(static_cast<std::uint64_t>(scan->CurCell));
        out.count(static_cast<std::uint64_t>(scan->CurPiece));
        out.count(static_cast<std::uint64_t>(scan->CurOrient));
        out.count(static_cast<std::uint64_t>(scan->Depth));
        for (int d = 1; d <= scan->Depth; ++d) {
            const auto i = static_cast<std::size_t>(d);
            out.count(static_cast<std::uint64_t>(scan->PlacedCell[i]));
            out.count(static_cast<std::uint64_t>(scan->PlacedPiece[i]));
            out.count(static_cast<std::uint64_t>(scan->PlacedOrient[i]));
        }
        return;
    }
    const FewestState& fewest = std::get<FewestState>(state);
    out.count(FewestKind);
    out.count(fewest.frames.size());
    for (const FewestFrame& frame : fewest.frames) {
        out.count(static_cast<std::uint64_t>(frame.cell));
        out.count(static_cast<std::uint64_t>(frame.next));
    }
}

bool UnpackScanState(Unpacker& in, SearchState& s) {
    s.CurCell = static_cast<std::int32_t>(in.count(0, CellEnd));
    s.CurPiece = static_cast<std::int32_t>(in.count(1, PieceCount + 1));
    s.CurOrient = static_cast<std::int32_t>(in.count(0, MaxOrientations));
    s.Depth = static_cast<std::int32_t>(in.count(0, PieceCount));
    // The flags start clear and are set again from the placements below; a flag found set already
    // means a piece laid twice.
    s.PieceUsed.fill(false);
    for (int d = 1; in.ok() && d <= s.Depth; ++d) {
        const auto i = static_cast<std::size_t>(d);
        s.PlacedCell[i] = static_cast<std::int32_t>(in.count(1, 1'000'000));
        s.PlacedPiece[i] = static_cast<std::int32_t>(in.count(1, PieceCount));
        s.PlacedOrient[i] = static_cast<std::int32_t>(in.count(1, MaxOrientations));
        bool& used = s.PieceUsed[static_cast<std::size_t>(s.PlacedPiece[i])];
        if (used) in.fail();
        used = true;
    }
    // At the end of a step the piece under trial is free, or 36 when none is left.
    if (in.ok() && s.CurPiece <= PieceCount && s.PieceUsed[static_cast<std::size_t>(s.CurPiece)])
        in.fail();
    return in.ok();
}

bool UnpackFewestState(Unpacker& in, FewestState& s) {
    const auto depth = in.count(0, PieceCount);
    s.frames.clear();
    for (std::int64_t d = 0; in.ok() && d < depth; ++d) {
        FewestFrame frame;
        frame.cell = static_cast<std::int32_t>(in.count(0, CellEnd));
        frame.next = static_cast<std::int32_t>(in.count(0, MostPlacements));
        s.frames.push_back(frame);
    }
    return in.ok();
}

// `state` is written only after the whole state was read. A kind that belongs to the other order,
// or to neither, fails the reader at once, before the fields behind it could be taken for
// something else.
bool UnpackState(Unpacker& in, Order order, UnitState& state) {
    const std::uint64_t kind = in.count();
    if (!in.ok() || kind != (order == Order::Fewest ? FewestKind : ScanKind)) {
        in.fail();
        return false;
    }
    if (order == Order::Fewest) {
        FewestState fewest;
        if (!UnpackFewestState(in, fewest)) return false;
        state = std::move(fewest);
        return true;
    }
    SearchState scan;
    if (!UnpackScanState(in, scan)) return false;
    state = scan;
    return true;
}

// Rows as BoardRows writes them, each a row of a covering of `board`.
bool IsCoveringOf(std::string_view rows, const Veld& board) {
    const auto width = static_cast<std::size_t>(board.VeldWidth);
    // A board 3 wide and 2 high needs exactly 2 * (3 + 2) = 10 bytes. The size is tested first,
    // since substr throws when it starts past the end.
    for (int r = 0; r < board.VeldHeight; ++r) {
        if (rows.size() < width + 2 || rows.substr(width, 2) != "\r\n" ||
            !IsCoveringRow(rows.substr(0, width), board, r))
            return false;
        rows.remove_prefix(width + 2);
    }
    return rows.empty();
}

} // namespace

void PackUnit(Packer& out, const WorkUnit& unit) {
    out.count(static_cast<std::uint64_t>(unit.stage));
    out.count(static_cast<std::uint64_t>(unit.floor));
    out.count(static_cast<std::uint64_t>(unit.moves));
    out.count(static_cast<std::uint64_t>(unit.reported));
    out.count(unit.toLimit ? 1 : 0);
    PackState(out, unit.start);
    // Only a started unit has a second state; UnpackUnit decides by the stage it has read, so the
    // stage must go out before the states.
    if (unit.stage == WorkUnit::Stage::Started) PackState(out, unit.current);
    out.count(unit.found.size());
    for (std::size_t n = 0; n < unit.found.size(); ++n) {
        out.count(static_cast<std::uint64_t>(unit.found.moves(n)));
        out.text(unit.found.rows(n));
    }
}

// Fills a local unit and moves it to `result` at the end, so a refused message leaves the caller's
// unit as it was.
bool UnpackUnit(Unpacker& in, const Veld& board, Order order, WorkUnit& result) {
    WorkUnit unit;
    unit.stage = static_cast<WorkUnit::Stage>(in.count(0, 2));
    unit.floor = static_cast<int>(in.count(0, PieceCount));
    unit.moves = in.count(0, MaxCount);
    unit.reported = in.count(0, MaxCount);
    unit.toLimit = in.count(0, 1) == 1;
    if (!in.ok() || !UnpackState(in, order, unit.start)) return false;
    if (unit.stage == WorkUnit::Stage::Started && !UnpackState(in, order, unit.current))
        return false;
    // Each covering takes nine bytes at least: no count beyond what the message can hold.
    const auto found = in.count(0, static_cast<std::int64_t>(in.left() / 9));
    // A unit not searched yet has no moves and no coverings.
    if (unit.stage == WorkUnit::Stage::Fresh && (unit.moves != 0 || found != 0)) in.fail();
    // With unit.moves at 10, coverings at moves 4, 4 and 9 pass, while 4 and then 3 fails because
    // 3 lies below `previous`.
    std::int64_t previous = 0;
    for (std::int64_t n = 0; in.ok() && n < found; ++n) {
        // In the order they were found, none after the moves the unit has made.
        const std::int64_t at = in.count(previous, unit.moves);
        const std::string_view rows = in.text();
        if (!in.ok() || !IsCoveringOf(rows, board)) {
            in.fail();
            break;
        }
        unit.found.add(at, rows);
        previous = at;
    }
    if (!in.ok()) return false;
    result = std::move(unit);
    return true;
}

std::string EncodeUnit(const WorkUnit& unit) {
    Packer out;
    PackUnit(out, unit);
    return out.bytes();
}

std::optional<WorkUnit> DecodeUnit(std::string_view bytes, const Veld& board, Order order) {
    Unpacker in(bytes);
    WorkUnit unit;
    // atEnd() refuses bytes after a complete unit, so one message holds one unit and nothing more.
    if (!UnpackUnit(in, board, order, unit) || !in.atEnd()) return std::nullopt;
    return unit;
}

// The sizes go first because UnpackRun must set up the rectangle before it can take rows.
// BoardRowText writes any cell that is no wall as '.', so pieces on the board do not travel.
std::string PackRun(const RunMessage& run) {
    Packer out;
    out.count(static_cast<std::uint64_t>(run.board.VeldWidth));
    out.count(static_cast<std::uint64_t>(run.board.VeldHeight));
    for (int r = 0; r < run.board.VeldHeight; ++r)
        out.text(BoardRowText(run.board, r));
    out.count(run.order == Order::Fewest ? 1 : 0);
    out.count(run.distinct ? 1 : 0);
    return out.bytes();
}

std::optional<RunMessage> UnpackRun(std::string_view bytes) {
    Unpacker in(bytes);
    RunMessage run;
    run.board.VeldWidth = static_cast<std::int32_t>(in.count(0, MaxVeldWidth));
    run.board.VeldHeight = static_cast<std::int32_t>(in.count(0, MaxVeldHeight));
    if (!in.ok()) return std::nullopt;
    run.board.ResetVeld();
    for (int r = 0; r < run.board.VeldHeight; ++r) {
        const std::string_view row = in.text();
        // Only '.' and '#', one for each column.
        if (!in.ok() || row.size() != static_cast<std::size_t>(run.board.VeldWidth) ||
            row.find(' ') != std::string_view::npos || ReadBoardRowText(row, r, run.board) >= 0)
            return std::nullopt;
    }
    // A failed read gives 0, which means Scan here and not distinct below; atEnd() is false after
    // any failure, so neither gets out.
    run.order = in.count(0, 1) == 1 ? Order::Fewest : Order::Scan;
    run.distinct = in.count(0, 1) == 1;
    // Only the fewest order reports one covering of each class.
    if (!in.atEnd() || (run.distinct && run.order != Order::Fewest)) return std::nullopt;
    return run;
}

} // namespace tessal::cli::mpi
