// The bytes a unit of work travels in between the ranks: every unit comes back as it went,
// and a message that is cut short, garbled or of the other order is refused. Equality is
// judged by the checkpoint text of the unit, written by code that shares nothing with the
// encoding.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/mpiwire.h"
#include "cli/unitwire.h"
#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/checkpoint/checkpointwriter.h"
#include "solver/fewest/fewestsearch.h"
#include "solver/formats/transcript.h"
#include "solver/scan/engine.h"
#include "tests/reference/testboards.h"

namespace tessal::cli::mpi {
namespace {

// A real scan-order position on `board`: stopped at its `stopAt`th covering, with the
// rows of its coverings up to there.
struct ScanStop {
    SearchState state;
    std::int64_t moves = 0;
    // Each covering is paired with the move count at which it was reported, in the order of the
    // reports; the unit cases rely on both when they fill a unit's finds.
    std::vector<std::pair<std::int64_t, std::string>> coverings;
};

// Works on copies of the board and catalogue, and reads the state only once Solve has returned.
// Callers that index the coverings need a board with at least `stopAt` of them: on a board with
// fewer the search ends by itself and the list is shorter.
ScanStop RunScan(const Veld& board, int stopAt) {
    PieceCatalogue pieces = MakeCatalogue().pieces;
    Veld grid = board;
    AnalyseBoard(grid, pieces);
    Solver solver(grid, pieces);
    struct Host : SearchHost {
        // A local class cannot read the enclosing function's parameter, so the host carries its
        // own copy, which must be set before Solve is called.
        int stopAt = 0;
        ScanStop stop;
        void reportSolution(Solver& s) override {
            stop.coverings.emplace_back(s.moveCount(), BoardRows(s.veld()));
            if (s.solutionCount() >= stopAt) s.requestStop();
        }
    } host;
    host.stopAt = stopAt;
    solver.Solve(host);
    host.stop.state = solver.state();
    host.stop.moves = solver.moveCount();
    return host.stop;
}

struct FewestStop {
    FewestState state;
    std::int64_t moves = 0;
    // Overwritten at each report, so only the last covering reported before the stop remains.
    std::string rows;
};

// The fewest-order counterpart of RunScan: the host asks for a stop from within the report of
// covering number `stopAt`, and state and move count are read after the search has wound down.
FewestStop RunFewest(const Veld& board, int stopAt) {
    const PieceCatalogue pieces = MakeCatalogue().pieces;
    Veld grid = board;
    FewestSearch search(grid, pieces);
    struct Host : FewestHost {
        int stopAt = 0;
        std::string rows;
        void reportSolution(FewestSearch& s) override {
            rows = BoardRows(s.veld());
            if (s.solutionCount() >= stopAt) s.requestStop();
        }
    } host;
    host.stopAt = stopAt;
    search.Solve(host);
    return {search.state(), search.moveCount(), host.rows};
}

// The unit as a one-unit checkpoint's text: two units are the same when these are.
std::string AsText(const WorkUnit& unit, const Veld& board, Order order) {
    // The reported count is used twice, in the unit and as the checkpoint's total, so the text
    // depends on nothing but the unit, the board and the order.
    Checkpoint c;
    c.board = board;
    c.order = order;
    c.position.solutionCount = unit.reported;
    c.position.units.push_back(unit);
    return SerializeCheckpoint(c);
}

struct UnitCase {
    std::string name;
    // EncodeUnit is given the unit alone, so board and order are not in its bytes as such; a case
    // keeps them beside the unit because decoding needs the same two again.
    Veld board;
    Order order;
    WorkUnit unit;
};

// Crosses the two orders with the three stages, fresh, started and searched, using positions from
// real searches. Both searches are run again at each call, and the scan cases need three coverings
// and a stack of at least two pieces.
std::vector<UnitCase> Units() {
    std::vector<UnitCase> cases;
    const Veld rectangle = reference::Rectangle(6, 5);
    const ScanStop scan = RunScan(rectangle, 3);
    {
        UnitCase c{"scan, fresh from the beginning", rectangle, Order::Scan, {}};
        c.unit = RunPosition::Beginning().units.front();
        cases.push_back(c);
    }
    {
        UnitCase c{
            "scan, started, its coverings reported but the last", rectangle, Order::Scan, {}};
        // The unit starts at the default state and stands at the scan's stop, so start and current
        // differ and a mix-up of the two would show in the text.
        c.unit.start = SearchState{};
        c.unit.stage = WorkUnit::Stage::Started;
        c.unit.current = scan.state;
        c.unit.moves = scan.moves;
        // Two coverings reported and the third, at index 2, still held in the unit: together the
        // three that RunScan stopped at.
        c.unit.reported = 2;
        c.unit.toLimit = true;
        c.unit.found.add(scan.coverings[2].first, scan.coverings[2].second);
        cases.push_back(c);
    }
    {
        UnitCase c{"scan, searched from a deep start with a floor", rectangle, Order::Scan, {}};
        c.unit.start = scan.state;
        // Keeps the floor just under the depth of the start: a stack of 10 gives a floor of 8. A
        // stack of fewer than two would make it negative.
        c.unit.floor = scan.state.Depth - 2;
        c.unit.stage = WorkUnit::Stage::Searched;
        // At seven bits to a byte this 41-bit number takes six bytes. It must also be no less than
        // the move count of any covering added below, since a covering later than the unit's moves
        // is refused.
        c.unit.moves = (std::int64_t{1} << 40) + 3; // several bytes of count
        for (const auto& [moves, rows] : scan.coverings)
            c.unit.found.add(moves, rows);
        cases.push_back(c);
    }
    // A 5 by 5 board with its middle square missing, which leaves 24 squares to cover.
    const Veld ring = reference::FromRows({".....", ".....", ".. ..", ".....", "....."});
    const FewestStop fewest = RunFewest(ring, 2);
    {
        UnitCase c{"fewest, fresh", ring, Order::Fewest, {}};
        c.unit = RunPosition::Beginning(Order::Fewest).units.front();
        cases.push_back(c);
    }
    {
        UnitCase c{"fewest, started with its covering found", ring, Order::Fewest, {}};
        c.unit.start = FewestState{};
        c.unit.stage = WorkUnit::Stage::Started;
        c.unit.current = fewest.state;
        c.unit.moves = fewest.moves;
        // The covering is put exactly at the unit's own move count, the latest that is still
        // accepted; one move later would be refused.
        c.unit.found.add(fewest.moves, fewest.rows);
        cases.push_back(c);
    }
    {
        UnitCase c{"fewest, searched below a floor", ring, Order::Fewest, {}};
        c.unit.start = fewest.state;
        // One less than the number of frames, so a start with 4 frames gets floor 3. The cast
        // comes before the subtraction, which is therefore done in signed numbers; the start needs
        // at least one frame for the floor not to be negative.
        c.unit.floor = static_cast<int>(fewest.state.frames.size()) - 1;
        c.unit.stage = WorkUnit::Stage::Searched;
        c.unit.moves = 17;
        cases.push_back(c);
    }
    return cases;
}

TEST(UnitWire, EveryUnitComesBackAsItWent) {
    for (const UnitCase& c : Units()) {
        SCOPED_TRACE(c.name);
        const std::string text = AsText(c.unit, c.board, c.order);
        const std::string bytes = EncodeUnit(c.unit);
        const std::optional<WorkUnit> back = DecodeUnit(bytes, c.board, c.order);
        // An ASSERT, since the next line dereferences the result; a failure here leaves the whole
        // test, later cases included.
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(AsText(*back, c.board, c.order), text);
        // Far smaller than the checkpoint it used to travel as.
        EXPECT_LT(bytes.size() * 2, text.size()) << bytes.size() << " bytes";

        // The same unit again inside a work message. The fields around it get values that differ
        // from one another, so that two of them exchanged or one dropped would be noticed.
        WorkMessage work;
        work.id = 41;
        work.moveBound = 1'000'000'007;
        work.solutionBound = 3;
        work.countedOnly = true;
        work.unit = c.unit;
        const std::optional<WorkMessage> got = UnpackWork(PackWork(work), c.board, c.order);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->id, 41);
        EXPECT_EQ(got->moveBound, 1'000'000'007);
        EXPECT_EQ(got->solutionBound, 3);
        EXPECT_TRUE(got->countedOnly);
        EXPECT_EQ(AsText(got->unit, c.board, c.order), text);
    }
}

TEST(UnitWire, CutShortOrLongOrOfTheOtherOrderIsRefused) {
    for (const UnitCase& c : Units()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = EncodeUnit(c.unit);
        // Tries each proper prefix, from the empty string to one byte short of the whole. A single
        // accepted prefix would mean the decoder can finish without having read everything.
        for (std::size_t size = 0; size < bytes.size(); ++size)
            EXPECT_FALSE(DecodeUnit(bytes.substr(0, size), c.board, c.order)) << size;
        EXPECT_FALSE(DecodeUnit(bytes + '\0', c.board, c.order));
        // The bytes are untouched and only the expected order changes. The decoder can tell
        // because a state begins with a number for its order, 0 for scan and 1 for fewest.
        const Order other = c.order == Order::Scan ? Order::Fewest : Order::Scan;
        EXPECT_FALSE(DecodeUnit(bytes, c.board, other));
        const std::string work = PackWork(WorkMessage{7, 0, 0, false, c.unit});
        for (std::size_t size = 0; size < work.size(); ++size)
            EXPECT_FALSE(UnpackWork(work.substr(0, size), c.board, c.order)) << size;
    }
}

// Whatever byte is changed, the message is refused or reads as a unit that is written back
// to exactly the bytes read: a unit has one encoding, and nothing is read loosely.
TEST(UnitWire, AChangedByteIsRefusedOrReadExactly) {
    for (const UnitCase& c : Units()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = EncodeUnit(c.unit);
        // The four masks change a byte's lowest bit, its highest value bit, the bit that says
        // another byte follows, and all eight. The third matters most to the framing, since it
        // joins a number to the next byte or cuts it off.
        for (std::size_t at = 0; at < bytes.size(); ++at)
            for (const unsigned char flip : {0x01, 0x40, 0x80, 0xff}) {
                std::string changed = bytes;
                changed[at] = static_cast<char>(static_cast<unsigned char>(changed[at]) ^ flip);
                // Either outcome is allowed. Moves of 17 with the lowest bit flipped become 16,
                // which may well be a legal unit; what must then hold is that encoding it gives
                // the changed bytes again.
                if (const auto unit = DecodeUnit(changed, c.board, c.order)) {
                    EXPECT_EQ(EncodeUnit(*unit), changed) << "byte " << at;
                }
            }
    }
}

// Messages written field by field, each wrong in one way.
TEST(UnitWire, MalformedUnitsAreRefused) {
    const Veld board = reference::Rectangle(6, 5);
    const std::string covering = RunScan(board, 1).coverings.front().second;
    struct Fields {
        // The head of the message in the order it is written. Stage 1 is a started unit, the one
        // stage for which `pack` also writes a current state.
        std::uint64_t stage = 1, floor = 0, moves = 100, reported = 0, toLimit = 0;
        std::vector<std::uint64_t> start = {0, 1, 1, 0, 0}; // scan, empty stack
        // Kind, cell, piece, orientation, depth; then piece 1 laid at cell 1.
        std::vector<std::uint64_t> current = {0, 7, 3, 2, 1, 1, 1, 1};
        std::vector<std::pair<std::uint64_t, std::string>> found;
        // When empty, the true size of `found` is written; when set, the message claims a number
        // of coverings that it does not hold.
        std::optional<std::uint64_t> foundCount; // another count than found's
        std::string tail;
    };
    // Writes the numbers without any checking, so messages can be built that EncodeUnit has no
    // cause to produce. The order of the writes is the wire format itself and must change together
    // with the encoder.
    auto pack = [](const Fields& f) {
        Packer out;
        for (std::uint64_t v : {f.stage, f.floor, f.moves, f.reported, f.toLimit})
            out.count(v);
        for (std::uint64_t v : f.start)
            out.count(v);
        if (f.stage == 1)
            for (std::uint64_t v : f.current)
                out.count(v);
        out.count(f.foundCount ? *f.foundCount : f.found.size());
        for (const auto& [moves, rows] : f.found) {
            out.count(moves);
            out.text(rows);
        }
        return out.bytes() + f.tail;
    };
    // The two accepted messages are the controls: without them every refusal below could come from
    // a mistake in `pack` or in the default fields, and the test would still pass.
    ASSERT_TRUE(DecodeUnit(pack(Fields{}), board, Order::Scan)) << "the unaltered message";
    Fields withCovering;
    withCovering.found = {{50, covering}};
    ASSERT_TRUE(DecodeUnit(pack(withCovering), board, Order::Scan));

    struct Case {
        const char* name;
        Fields fields;
    };
    std::vector<Case> cases;
    // Each case starts from a new copy of the accepted message with its covering, so no change
    // carries over into the next case.
    auto add = [&](const char* name, auto change) {
        Fields f = withCovering;
        change(f);
        cases.push_back({name, f});
    };
    add("an unknown stage", [](Fields& f) { f.stage = 3; });
    add("a floor below every piece", [](Fields& f) { f.floor = PieceCount + 1; });
    add("a flag that is neither 0 nor 1", [](Fields& f) { f.toLimit = 2; });
    add("a fresh unit with moves", [](Fields& f) { f.stage = 0; });
    // 2^61 fits in 64 bits, so the number itself can be read; it has to be refused for its size.
    add("more moves than a run can count", [](Fields& f) { f.moves = std::uint64_t{1} << 61; });
    add("a state of the fewest order", [](Fields& f) { f.start = {1, 0}; });
    // The first number names the order, and 2 names neither; the other four are those of the
    // accepted start.
    add("a state of no order", [](Fields& f) { f.start = {2, 1, 1, 0, 0}; });
    // Indices into `current`: 1 is the cell, 2 the piece, 3 the orientation, 4 the depth, and from
    // 5 on come three numbers for each laid piece, cell first and piece second.
    add("a piece past the last", [](Fields& f) { f.current[2] = PieceCount + 2; });
    add("an orientation past the last", [](Fields& f) { f.current[3] = MaxOrientations + 1; });
    add("a stack deeper than the pieces", [](Fields& f) { f.current[4] = PieceCount + 1; });
    // The depth goes up to 2 along with the three added numbers, so the stack is as long as it
    // claims. What is wrong is piece 1 lying at cell 1 and again at cell 7.
    add("a piece laid twice", [](Fields& f) {
        f.current[4] = 2;
        f.current.insert(f.current.end(), {7, 1, 2});
    });
    add("the piece under trial laid already", [](Fields& f) { f.current[2] = 1; });
    add("a laid piece at no cell", [](Fields& f) { f.current[5] = 0; });
    // The unit has made 100 moves, so 100 would be the last possible and 101 is one too many.
    add("a covering after the unit's moves", [](Fields& f) { f.found[0].first = 101; });
    // Both counts lie within the unit's 100 moves; only the step back from 60 to 50 is wrong.
    add("coverings out of order", [&](Fields& f) { f.found = {{60, covering}, {50, covering}}; });
    add("a covering of another board", [](Fields& f) { f.found[0].second.erase(0, 8); });
    add("a covering with an empty square", [](Fields& f) { f.found[0].second[0] = '*'; });
    add("more coverings than bytes", [](Fields& f) { f.foundCount = 2; });
    // Claims 2,147,483,648 coverings where one follows. The count has to be judged against the
    // bytes at hand before any room is set aside for it.
    add("a count of coverings past any message", [](Fields& f) { f.foundCount = 1u << 31; });
    add("a byte after the unit", [](Fields& f) { f.tail = std::string(1, '\0'); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeUnit(pack(c.fields), board, Order::Scan));
    }

    // A count in more bytes than it takes would give one unit two encodings.
    const std::string plain = pack(Fields{});
    // Makes sure the stage takes exactly one byte, because the two messages below replace it by
    // cutting off the first character.
    ASSERT_EQ(plain[0], '\x01');
    // Seven bits a byte, lowest first: 0x81 gives 1 and says more follows, 0x00 adds 0 times 128,
    // so the value is again 1. The length 2 is passed because the zero byte would otherwise end
    // the literal.
    const std::string padded = std::string("\x81\x00", 2) + plain.substr(1);
    EXPECT_FALSE(DecodeUnit(padded, board, Order::Scan));
    // Nor can a count run past 64 bits.
    std::string tooLong(10, '\xff');
    // Ten bytes of 0xff already carry 70 bits and each says another follows; the eleventh ends the
    // number, so it is refused for its length and not for being cut short.
    tooLong.push_back('\x01');
    EXPECT_FALSE(DecodeUnit(tooLong + plain.substr(1), board, Order::Scan));
}

TEST(UnitWire, TheRunComesBackAsItWentAndNothingElseIsTaken) {
    const Veld board = reference::BuiltInPuzzle(2);
    for (const bool fewest : {false, true}) {
        // The distinct flag is set together with the fewest order, the one order in which it is
        // accepted.
        RunMessage run{board, fewest ? Order::Fewest : Order::Scan, fewest};
        const std::string bytes = PackRun(run);
        const std::optional<RunMessage> back = UnpackRun(bytes);
        ASSERT_TRUE(back.has_value());
        // Everything but the board is left at its default in both checkpoints, so their texts
        // differ only if the boards do.
        Checkpoint a, b;
        a.board = board;
        b.board = back->board;
        EXPECT_EQ(SerializeCheckpoint(b), SerializeCheckpoint(a));
        EXPECT_EQ(back->order, run.order);
        EXPECT_EQ(back->distinct, run.distinct);
        for (std::size_t size = 0; size < bytes.size(); ++size)
            EXPECT_FALSE(UnpackRun(bytes.substr(0, size))) << size;
        EXPECT_FALSE(UnpackRun(bytes + '\0'));
    }
    // Distinct coverings belong to the fewest order alone.
    EXPECT_FALSE(UnpackRun(PackRun(RunMessage{board, Order::Scan, true})));
    // A row with a square that is neither '.' nor '#'.
    Packer out;
    // By hand: width 2, height 1, the single row, then order and the distinct flag, both 0. The
    // row has the right length, so the letter is what is wrong with it.
    out.count(2);
    out.count(1);
    out.text(".x");
    out.count(0);
    out.count(0);
    EXPECT_FALSE(UnpackRun(out.bytes()));
    Packer wide;
    // One column more than a board may have; the height of 0 means that no rows follow.
    wide.count(MaxVeldWidth + 1);
    wide.count(0);
    wide.count(0);
    wide.count(0);
    EXPECT_FALSE(UnpackRun(wide.bytes()));
}

// Tighter bounds, and a unit's end on a bound with the unit where its search stopped: both
// come back as they went, and a message cut short, too long or with an unknown halt is
// refused.
TEST(UnitWire, BoundsAndHaltsComeBackAsTheyWent) {
    // The covering bound of 0 has to come back as 0, and the move bound needs several bytes, so
    // cutting the message also cuts inside a number.
    const BoundsMessage bounds{9, 300'000'000, 0};
    const std::string boundBytes = PackBounds(bounds);
    const std::optional<BoundsMessage> boundsBack = UnpackBounds(boundBytes);
    ASSERT_TRUE(boundsBack.has_value());
    EXPECT_EQ(boundsBack->id, 9);
    EXPECT_EQ(boundsBack->moveBound, 300'000'000);
    EXPECT_EQ(boundsBack->solutionBound, 0);
    for (std::size_t size = 0; size < boundBytes.size(); ++size)
        EXPECT_FALSE(UnpackBounds(boundBytes.substr(0, size))) << size;
    EXPECT_FALSE(UnpackBounds(boundBytes + '\0'));
    EXPECT_FALSE(UnpackBounds(PackBounds(BoundsMessage{0, 1, 1}))) << "unit 0 does not exist";

    for (const UnitCase& c : Units()) {
        // Only a started unit has a current position, which is what a search halted on a bound
        // sends back.
        if (c.unit.stage != WorkUnit::Stage::Started) continue;
        SCOPED_TRACE(c.name);
        for (const Halt halt : {Halt::None, Halt::AtMoveBound, Halt::AtCoveringBound}) {
            FoundMessage done;
            done.id = 5;
            done.moves = c.unit.moves;
            done.atBound = true;
            done.halt = halt;
            // The halted unit travels as a string of bytes within the message, and is left empty
            // when there was no halt.
            if (halt != Halt::None) done.haltedAt = EncodeUnit(c.unit);
            // This is no row of any board, yet it must be accepted: UnpackFound is given neither
            // board nor order and so cannot judge a covering's text.
            done.coverings.add(3, "row\r\n");
            const std::string bytes = PackFound(done);
            const std::optional<FoundMessage> back = UnpackFound(bytes);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->halt, halt);
            EXPECT_EQ(back->moves, c.unit.moves);
            ASSERT_EQ(back->coverings.size(), 1u);
            if (halt != Halt::None) {
                // The second step of reading: the inner bytes come out of the message first and
                // are decoded only here, where board and order are known.
                const std::optional<WorkUnit> at = DecodeUnit(back->haltedAt, c.board, c.order);
                ASSERT_TRUE(at.has_value());
                EXPECT_EQ(AsText(*at, c.board, c.order), AsText(c.unit, c.board, c.order));
            }
            for (std::size_t size = 0; size < bytes.size(); ++size)
                EXPECT_FALSE(UnpackFound(bytes.substr(0, size))) << size;
        }
    }
    // What a worker gave away: the rest, and what was left above it.
    for (const UnitCase& c : Units()) {
        if (c.unit.stage != WorkUnit::Stage::Fresh) continue;
        SCOPED_TRACE(c.name);
        // One unit serves as both the rest and the part above it, since UnpackGiven has no board
        // to decode them with and the test compares them as bytes.
        const GivenMessage given{12, 3, EncodeUnit(c.unit), EncodeUnit(c.unit)};
        const std::string bytes = PackGiven(given);
        const std::optional<GivenMessage> back = UnpackGiven(bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->id, 12);
        EXPECT_EQ(back->floor, 3);
        EXPECT_EQ(back->rest, given.rest);
        EXPECT_EQ(back->above, given.above);
        for (std::size_t size = 0; size < bytes.size(); ++size)
            EXPECT_FALSE(UnpackGiven(bytes.substr(0, size))) << size;
        EXPECT_FALSE(UnpackGiven(bytes + '\0'));
        EXPECT_FALSE(UnpackGiven(PackGiven(GivenMessage{12, 3, {}, given.above})))
            << "something above and no rest";
        EXPECT_TRUE(UnpackGiven(PackGiven(GivenMessage{12, 0, {}, {}}))) << "nothing given";
    }
    Packer unknown;
    // Three halts are known, so 3 is the first number past them. The writes after it fill the
    // remaining fields, so that the message is not refused merely for ending early.
    for (const std::int64_t field : {5, 0, 1, 3})
        unknown.number(field); // id, moves, at a bound, a halt there is not
    unknown.text("");
    unknown.number(0);
    unknown.number(0);
    EXPECT_FALSE(UnpackFound(unknown.bytes()));
}

} // namespace
} // namespace tessal::cli::mpi
