#pragma once

// The bytes the ranks of tessal-mpi exchange about units of work, without MPI: a unit is
// sent as its own fields (no board, no checksum: the workers have the board from the start
// of the run, and MPI delivers the bytes as they were sent), and read strictly, so that a
// message that is not exactly a unit the run could hold is refused whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/veld.h"
#include "solver/run/longrun.h"
#include "solver/run/order.h"

namespace tessal::cli::mpi {

// Fixed-width little pieces and small counts in one buffer; the reader checks every length.
class Packer {
public:
    // Eight bytes, least significant first.
    void number(std::int64_t value);
    // Seven bits a byte, least significant first, the high bit set on all bytes but the last:
    // one byte for most of a unit's fields.
    void count(std::uint64_t value);
    // Its size as a number, then its bytes.
    void text(std::string_view value);
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Reads what a Packer wrote. A read past the end or a count written in more bytes than it
// needs leaves it failed: every later read gives 0 and ok() is false.
class Unpacker {
public:
    explicit Unpacker(std::string_view bytes) : bytes_(bytes) {}
    std::int64_t number();
    std::uint64_t count();
    // A count from `lowest` to `highest`; fails the reading otherwise.
    std::int64_t count(std::int64_t lowest, std::int64_t highest);
    std::string_view text();
    void fail() { ok_ = false; }
    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && at_ == bytes_.size(); }
    std::size_t left() const { return ok_ ? bytes_.size() - at_ : 0; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// A unit of work: its stage, floor, counts, start and current state (of either order) and
// the coverings it has found and not reported.
void PackUnit(Packer& out, const WorkUnit& unit);
// Reads a unit of a run of `order` on `board`; false, with `in` failed, when what follows
// is not such a unit: a field out of its range, a state of the other order, a piece laid
// twice, coverings that are not the board's. Whether its pieces fit the board is for
// CheckCheckpointPositions to tell.
bool UnpackUnit(Unpacker& in, const Veld& board, Order order, WorkUnit& unit);
// One unit alone in a message.
std::string EncodeUnit(const WorkUnit& unit);
std::optional<WorkUnit> DecodeUnit(std::string_view bytes, const Veld& board, Order order);

// What every worker needs before its first unit: the board (all squares empty), the order
// and whether the run reports one covering of each class.
struct RunMessage {
    Veld board;
    Order order = Order::Scan;
    bool distinct = false;
};
std::string PackRun(const RunMessage& run);
std::optional<RunMessage> UnpackRun(std::string_view bytes);

} // namespace tessal::cli::mpi
