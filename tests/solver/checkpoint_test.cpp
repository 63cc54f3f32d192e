// Checkpoints as a hostile or careless user leaves them: every value edited to the edge of
// its range and signed again must be refused with a message naming the part, never read into
// a run that overflows or misbehaves; and a checkpoint is written so that a crash never
// leaves a half-written one.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "model/analysis.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/checkpoint/checkpointreader.h"
#include "solver/checkpoint/checkpointwriter.h"
#include "solver/formats/transcript.h"
#include "solver/run/longrun.h"
#include "tests/reference/testboards.h"

namespace tessal {
namespace {

namespace fs = std::filesystem;

// A real position: the 8 by 6 rectangle searched up to its 40th covering, which is found
// and not reported yet, as a unit searched ahead of the others holds its coverings.
Checkpoint MadeByARun() {
    // The solver is driven directly here, without LongRun, and the position is put together by
    // hand. That fixes the state exactly: 39 coverings reported, the 40th found and still held by
    // the unit.
    Checkpoint c;
    c.board = reference::Rectangle(8, 6);
    PieceCatalogue pieces;
    pieces.InitPieces();
    AnalyseBoard(c.board, pieces);
    // The solver gets a copy taken after the analysis, so c.board stays as analysed, whatever the
    // search does to its own grid.
    Veld grid = c.board;
    Solver solver(grid, pieces);
    struct StopAtTheFortieth : SearchHost {
        std::string rows;
        void reportSolution(Solver& s) override {
            // The count already includes the covering being reported, so calls 1 to 39 return here
            // and call 40 keeps its rows and asks for the stop. The rows are taken at once, while
            // the solver's board still shows that covering.
            if (s.solutionCount() < 40) return;
            rows = BoardRows(s.veld());
            s.requestStop();
        }
    } host;
    solver.Solve(host);
    // Exactly 40 means that the stop took hold before another covering was counted. EXPECT is used
    // because ASSERT returns without a value, which a function returning a Checkpoint cannot do.
    EXPECT_EQ(solver.solutionCount(), 40);
    c.position = RunPosition::Beginning();
    // One less than the solver's own count: the position counts reported coverings, and the 40th
    // waits in unit.found. The unit's reported count below must agree, since a unit may not claim
    // more than the whole run has reported.
    c.position.solutionCount = 39;
    WorkUnit& unit = c.position.units.front();
    unit.stage = WorkUnit::Stage::Started;
    unit.current = solver.state();
    unit.moves = solver.moveCount();
    unit.reported = 39;
    // The held covering is stored with the move count at which it was found. The search stopped
    // right there, so this equals unit.moves.
    unit.found.add(solver.moveCount(), host.rows);
    // The space in the name matters: the path cannot be read as one word, so the log line gives
    // its size first, as in 11:run log.txt for these 11 bytes.
    c.logPath = "run log.txt";
    c.logLength = 4321;
    c.logHash = 0x0123456789abcdefULL;
    c.maxSolutions = 1'000'000;
    // Zero stands for no limit. The position has made moves and is still accepted with this value,
    // while a limit of one less than its moves is refused.
    c.maxMoves = 0;
    // 12.5 is exact in binary and in decimal text, so the value read back can be compared with
    // plain equality.
    c.elapsedSeconds = 12.5;
    return c;
}

// The checksum written out here, so that re-signing does not lean on the code under test.
std::string Resign(std::string text) {
    // Everything before the last "checksum " is what gets signed, including the newline that ends
    // the line above it. The search runs from the end, so the same word earlier in the text, in a
    // path for instance, does no harm. A text without the word makes erase throw.
    text.erase(text.rfind("checksum "));
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Bytes are taken as unsigned char, since a negative char would be sign-extended and flip the
    // upper bits of the hash. The order is xor first, then multiply, as in FNV-1a, and the
    // unsigned product wraps modulo 2^64 as intended.
    for (unsigned char ch : text) {
        hash ^= ch;
        hash *= 0x100000001b3ULL;
    }
    // The line needs 27 bytes: 9 for the word and its space, 16 hex digits padded with zeros, the
    // newline and the closing nul.
    char sum[32];
    std::snprintf(sum, sizeof sum, "checksum %016llx\n", static_cast<unsigned long long>(hash));
    return text + sum;
}

// Replaces the first line that starts with `start` by `line`.
std::string EditLine(std::string text, const std::string& start, const std::string& line) {
    // The newline in the search ties the match to the start of a line, and the + 1 steps over it.
    // Without the test for npos that + 1 would wrap to 0 and the first line would be overwritten.
    // The first line itself has no newline before it and cannot be edited this way, so the version
    // case builds its text by hand.
    const std::size_t at = text.rfind("\n" + start, text.size()) == std::string::npos
                               ? std::string::npos
                               : text.find("\n" + start) + 1;
    // The complaint is returned as if it were the checkpoint. A mistyped start then yields a text
    // that is no checkpoint, and the case should fail on its expected message instead of passing
    // unnoticed.
    if (at == std::string::npos) return "no line '" + start + "'";
    // Only the characters up to the newline are replaced, so the new line may be longer or shorter
    // and the lines after it keep their places. Signing again makes sure that the edited value is
    // what gets refused, not the checksum.
    text.replace(at, text.find('\n', at) - at, line);
    return Resign(text);
}

TEST(Checkpoint, WrittenAndReadBackUnchanged) {
    const Checkpoint c = MadeByARun();
    ASSERT_FALSE(c.position.units.empty()) << "the run should hold units of work in hand";
    const std::string text = SerializeCheckpoint(c);
    Checkpoint back;
    ASSERT_EQ(ParseCheckpoint(text, back), std::nullopt);
    // Comparing the two texts covers every value the writer puts out, without an equality operator
    // for Checkpoint. A value the writer left out would not show here, which is why some fields
    // are also compared directly.
    EXPECT_EQ(SerializeCheckpoint(back), text);
    EXPECT_EQ(back.logPath, c.logPath);
    EXPECT_EQ(back.logHash, c.logHash);
    EXPECT_EQ(back.elapsedSeconds, 12.5);
}

TEST(Checkpoint, PathOfAnyBytesSurvives) {
    Checkpoint c = MadeByARun();
    using namespace std::string_literals;
    // The path holds newlines, a piece that looks like a log line, the separator ':' and a nul, so
    // only reading by the stated size brings it back. The s suffix is needed: as a plain C string
    // the path would end at the nul.
    c.logPath = "a\nlog 5 |x|\n:with: lines\0and a nul"s;
    Checkpoint back;
    ASSERT_EQ(ParseCheckpoint(SerializeCheckpoint(c), back), std::nullopt);
    EXPECT_EQ(back.logPath, c.logPath);
}

// A decimal-comma locale chosen by a front end changes no byte of a checkpoint.
TEST(Checkpoint, SameBytesInADecimalCommaLocale) {
    Checkpoint c = MadeByARun();
    c.elapsedSeconds = 1234.75;
    // Written before the locale changes, as the reference for the text written after it.
    const std::string before = SerializeCheckpoint(c);
    // setlocale returns null and changes nothing when a locale is not installed, so the second
    // name is tried only if the first one fails.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "nl_NL.UTF-8"))
        GTEST_SKIP()
            << "no decimal-comma locale installed (scripts/install-deps.sh generates de_DE.UTF-8)";
    const std::string after = SerializeCheckpoint(c);
    Checkpoint back;
    const auto error = ParseCheckpoint(after, back);
    // The locale belongs to the whole process, so it is put back before the checks, once both
    // writing and reading have been done under the decimal comma.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(after, before);
    // Equal texts alone would also pass if both held a comma, so the expected form is spelled out:
    // a point and six decimals.
    EXPECT_NE(before.find("\nelapsed 1234.750000\n"), std::string::npos);
    EXPECT_EQ(error, std::nullopt);
}

// Each case changes one thing in a valid checkpoint and signs it again, then expects a refusal
// whose message names the part. The table goes from limits and counts to units, time, board,
// placed pieces, log and version.
TEST(Checkpoint, EditedValuesAreRefusedWithAClearMessage) {
    const Checkpoint c = MadeByARun();
    const std::string good = SerializeCheckpoint(c);
    const RunPosition& p = c.position;
    const std::string merged = "merged " + std::to_string(p.mergedMoves) + " ";
    const std::string counts = std::to_string(p.solutionCount);
    // The move-limit case writes this count less one. With a count of 1 it would write 0, which
    // means no limit, and the case would test nothing.
    ASSERT_GT(p.headMoveCount(), 10);
    // Some cases pass the check of the single value and fail on a combination. Merged moves of
    // 1152921504606846976, which is 2^60, are in range alone, but with the unit's own moves added
    // the sum is too many.
    struct Case {
        const char* name;
        std::string text;
        std::string says; // a fragment of the message
    };
    // clang-format off
    const Case cases[] = {
        {"limit beyond 64 bits", EditLine(good, "limits ", "limits 99999999999999999999 0"), "limits: maximum solutions 99999999999999999999 is out of range"},
        {"negative limit", EditLine(good, "limits ", "limits -1 0"), "maximum solutions -1 is out of range"},
        {"solution limit below the count", EditLine(good, "limits ", "limits " + std::to_string(p.solutionCount - 1) + " 0"), "past the limit"},
        {"move limit below the count", EditLine(good, "limits ", "limits 0 " + std::to_string(p.headMoveCount() - 1)), "past the limit"},
        {"limit with a plus", EditLine(good, "limits ", "limits +5 0"), "'+5' is not a whole number"},
        {"limit with junk", EditLine(good, "limits ", "limits 5x 0"), "'5x' is not a whole number"},
        {"limits with more words", EditLine(good, "limits ", "limits 5 0 7"), "unexpected '7'"},
        {"limits with two spaces", EditLine(good, "limits ", "limits 5  0"), "two spaces"},
        {"limits missing one", EditLine(good, "limits ", "limits 5"), "maximum moves missing"},
        {"merged moves near the 64-bit limit", EditLine(good, "merged ", "merged 9223372036854775000 " + counts), "merged counts: moves 9223372036854775000 is out of range"},
        {"merged moves just within, the sum not", EditLine(good, "merged ", "merged 1152921504606846976 " + counts), "too many moves"},
        {"solution count beyond its type", EditLine(good, "merged ", merged + "99999999999999999999"), "solutions 99999999999999999999 is out of range"},
        {"negative solution count", EditLine(good, "merged ", merged + "-3"), "solutions -3 is out of range"},
        {"unit of an unknown stage", EditLine(good, "unit ", "unit growing 0 0 0 0 0"), "unit: unknown stage 'growing'"},
        {"unit floor too deep", EditLine(good, "unit ", "unit started 36 5 0 0 0"), "floor 36 is out of range"},
        {"unit moves at the 64-bit limit", EditLine(good, "unit ", "unit started 0 9223372036854775807 0 0 0"), "unit: moves 9223372036854775807 is out of range"},
        {"unit reporting more than was reported", EditLine(good, "unit ", "unit started 0 5 " + std::to_string(p.solutionCount + 1) + " 0 0"), "coverings reported"},
        {"unit searched to a limit neither 0 nor 1", EditLine(good, "unit ", "unit started 0 5 0 0 2"), "searched to a limit 2 is out of range"},
        {"fresh unit with moves", EditLine(good, "unit ", "unit fresh 0 5 0 0 0"), "not searched yet has no moves"},
        {"elapsed not a number", EditLine(good, "elapsed ", "elapsed nan"), "elapsed: seconds 'nan'"},
        {"elapsed infinite", EditLine(good, "elapsed ", "elapsed 1" + std::string(400, '0') + ".5"), "elapsed: seconds"},
        {"elapsed negative", EditLine(good, "elapsed ", "elapsed -1.000000"), "elapsed: seconds '-1.000000'"},
        {"elapsed with a comma", EditLine(good, "elapsed ", "elapsed 12,500000"), "elapsed: seconds '12,500000'"},
        {"board wider than the grid", EditLine(good, "board ", "board 30 5"), "board size: width 30 is out of range"},
        {"board with a letter", EditLine(good, "|.", "|..x.....|"), "board: only '.' and '#'"},
        {"start on a cell past the grid", EditLine(good, "start ", "start 961 1 0 0"), "start: cell 961 is out of range"},
        {"start deeper than 35 pieces", EditLine(good, "start ", "start 1 1 0 36"), "start: depth 36 is out of range"},
        {"placed piece 36", EditLine(good, "placed ", "placed 1 36 1"), "piece 36 is out of range"},
        {"placed piece 0", EditLine(good, "placed ", "placed 1 0 1"), "piece 0 is out of range"},
        {"placed orientation 9", EditLine(good, "placed ", "placed 1 1 9"), "orientation 9 is out of range"},
        {"placed cell negative", EditLine(good, "placed ", "placed -30 1 1"), "cell -30 is out of range"},
        {"placed cell beyond 32 bits", EditLine(good, "placed ", "placed 4294967297 1 1"), "cell 4294967297 is out of range"},
        {"unit count huge", EditLine(good, "units ", "units 18446744073709551615"), "units: count 18446744073709551615 is out of range"},
        {"unit count beyond the units", EditLine(good, "units ", "units " + std::to_string(p.units.size() + 1)), "unit: missing"},
        {"log length beyond 64 bits", EditLine(good, "log ", "log 99999999999999999999 0123456789abcdef 11:run log.txt"), "log: length 99999999999999999999 is out of range"},
        {"log hash too short", EditLine(good, "log ", "log 4321 abc 11:run log.txt"), "hash 'abc'"},
        {"log path longer than said", EditLine(good, "log ", "log 4321 0123456789abcdef 10:run log.txt"), "log: the path"},
        {"log path size huge", EditLine(good, "log ", "log 4321 0123456789abcdef 18446744073709551615:run log.txt"), "path size 18446744073709551615 is out of range"},
        {"version beyond 32 bits", Resign("tessal-checkpoint 99999999999" + good.substr(good.find('\n'))), "version 99999999999 is not supported"},
        {"data after the last item", Resign(good.substr(0, good.rfind("checksum ")) + "extra\nchecksum 0\n"), "unexpected data"},
    }; // clang-format on
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Checkpoint read = c;
        // A marker that differs from the path in the text, so a parser that filled in its result
        // before finding the error would be caught.
        read.logPath = "untouched";
        const auto error = ParseCheckpoint(k.text, read);
        // The message is dereferenced below, so an accepted text must end the test here.
        ASSERT_TRUE(error.has_value()) << "accepted";
        EXPECT_NE(error->find(k.says), std::string::npos) << *error;
        EXPECT_EQ(read.logPath, "untouched") << "a refused checkpoint must change nothing";
    }
}

// Saves the run's position at its first look after `after` coverings, then stops it.
class CheckpointAfter : public LongRunListener {
public:
    explicit CheckpointAfter(int after) : after_(after) {}
    // Returning true lets the run go on. Stopping is left to interrupted(), so that a position is
    // saved first.
    bool solution(std::int64_t number, std::int64_t, std::string_view) override {
        seen_ = number;
        return true;
    }
    // At least, not exactly: several coverings may be reported between two looks, and the number
    // can step past after_. The taken flag keeps it to one save.
    bool wantsCheckpoint() override { return seen_ >= after_ && !taken; }
    void checkpoint(const RunPosition& position) override {
        // The position is copied, so it can be used after the call and after the run itself is
        // gone.
        saved = position;
        taken = true;
    }
    // True only once the position is saved, so the run is never stopped by this listener without a
    // checkpoint in hand.
    bool interrupted() override { return taken; }

    // Meaningful only when taken is true; a run that ends before `after_` coverings leaves it as
    // constructed.
    RunPosition saved;
    bool taken = false;

private:
    int after_;
    std::int64_t seen_ = 0;
};

// A real checkpoint of the fewest-choices order: the 6 by 5 rectangle after 40 coverings,
// on `jobs` threads.
Checkpoint MadeByAFewestRun(int jobs = 1) {
    Checkpoint c;
    c.board = reference::Rectangle(6, 5);
    PieceCatalogue pieces;
    pieces.InitPieces();
    RunRequest request;
    request.board = c.board;
    request.pieces = pieces;
    request.order = Order::Fewest;
    request.jobs = jobs;
    request.refreshInterval = 97;
    CheckpointAfter listener(40);
    LongRun(request).run(listener);
    // A board with too few coverings, or a run that never asks, would leave an empty position, and
    // the tests built on it would fail in ways harder to read.
    EXPECT_TRUE(listener.taken) << "no checkpoint taken";
    c.order = Order::Fewest;
    c.distinct = true;
    c.position = listener.saved;
    // The edited-values test relies on this number: it writes 1001 solutions and expects "past the
    // limit of 1000".
    c.maxSolutions = 1000;
    c.elapsedSeconds = 3.25;
    return c;
}

// The form a run of the fewest-choices order was saved in before that order was divided into
// units of work: its one position (the first unit's, as a run on one thread leaves it) in
// lines of its own, and an empty position of the scan order.
std::string EarlierFewestForm(const Checkpoint& c) {
    const WorkUnit& unit = c.position.units.front();
    // std::get throws if the unit holds a position of the scan order, so this function takes only
    // checkpoints of a fewest-choices run.
    const FewestState& state = std::get<FewestState>(unit.current);
    Checkpoint scan = c;
    scan.order = Order::Scan;
    // With its position emptied the copy can be serialised as a scan checkpoint, which supplies
    // the surrounding lines: board, limits, time and log.
    scan.position = RunPosition{};
    std::string text = SerializeCheckpoint(scan);
    // The earlier form has one total of moves, so merged moves and the unit's moves are added. For
    // 100 merged moves, 400 in the unit, 40 coverings and 2 frames the line reads "fewest 500 40
    // 2", and two frame lines follow.
    std::string lines = std::string("order fewest ") + (c.distinct ? "1" : "0") + "\nfewest " +
                        std::to_string(c.position.mergedMoves + unit.moves) + " " +
                        std::to_string(c.position.solutionCount) + " " +
                        std::to_string(state.frames.size()) + "\n";
    for (const FewestFrame& frame : state.frames)
        lines += "frame " + std::to_string(frame.cell) + " " + std::to_string(frame.next) + "\n";
    // The lines go directly before "merged", where the reader expects them. The + 1 keeps the
    // newline of the line before in front of the inserted text.
    text.insert(text.find("\nmerged ") + 1, lines);
    return Resign(text);
}

TEST(Checkpoint, FewestOrderWrittenAndReadBackUnchanged) {
    PieceCatalogue pieces;
    pieces.InitPieces();
    // One thread leaves a single unit, while two threads may leave several, with starts and floors
    // of their own that must survive too.
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        const Checkpoint c = MadeByAFewestRun(jobs);
        ASSERT_FALSE(c.position.units.empty());
        const std::string text = SerializeCheckpoint(c);
        Checkpoint back;
        ASSERT_EQ(ParseCheckpoint(text, back), std::nullopt);
        EXPECT_EQ(back.order, Order::Fewest);
        EXPECT_TRUE(back.distinct);
        // The sizes must match before the loop, which indexes both lists with the same k.
        ASSERT_EQ(back.position.units.size(), c.position.units.size());
        for (std::size_t k = 0; k < c.position.units.size(); ++k) {
            EXPECT_EQ(std::get<FewestState>(back.position.units[k].start),
                      std::get<FewestState>(c.position.units[k].start));
            EXPECT_EQ(back.position.units[k].floor, c.position.units[k].floor);
        }
        EXPECT_EQ(SerializeCheckpoint(back), text);
        // Parsing is not given the pieces, so it cannot hold a position against them. This check
        // gets them and must accept what a real run has saved.
        EXPECT_EQ(CheckCheckpointPositions(back, pieces), std::nullopt);
    }
}

// A checkpoint of the earlier form goes on as one unit from the start of the search that
// has made all the moves and reported all the coverings so far.
TEST(Checkpoint, EarlierFewestFormReadsAsOneUnit) {
    const Checkpoint c = MadeByAFewestRun();
    // The earlier form can express one position only, and EarlierFewestForm writes just the first
    // unit; with more units the comparisons below would not hold.
    ASSERT_EQ(c.position.units.size(), 1u);
    const WorkUnit& unit = c.position.units.front();
    // At least two frames, so that reading a list of them in the right order is tested and not
    // just a single line.
    ASSERT_GE(std::get<FewestState>(unit.current).frames.size(), 2u);
    Checkpoint back;
    ASSERT_EQ(ParseCheckpoint(EarlierFewestForm(c), back), std::nullopt);
    EXPECT_EQ(back.order, Order::Fewest);
    EXPECT_EQ(back.position.mergedMoves, 0);
    EXPECT_EQ(back.position.solutionCount, c.position.solutionCount);
    ASSERT_EQ(back.position.units.size(), 1u);
    const WorkUnit& read = back.position.units.front();
    EXPECT_EQ(read.stage, WorkUnit::Stage::Started);
    EXPECT_EQ(std::get<FewestState>(read.start), FewestState{});
    EXPECT_EQ(std::get<FewestState>(read.current), std::get<FewestState>(unit.current));
    // The earlier total cannot be split again, so all of it belongs to the unit and the merged
    // count above is 0.
    EXPECT_EQ(read.moves, c.position.mergedMoves + unit.moves);
    EXPECT_EQ(read.reported, c.position.solutionCount);
}

// The fewest order's lines go through the same checked reading as the rest.
TEST(Checkpoint, EditedFewestValuesAreRefusedWithAClearMessage) {
    const Checkpoint c = MadeByAFewestRun();
    // Most cases edit the earlier form, whose order, fewest and frame lines are read apart from
    // the units. The last three edit the present form, held in `units`.
    const std::string good = EarlierFewestForm(c);
    const FewestState& state = std::get<FewestState>(c.position.units.front().current);
    // The stated depth decides how many frame lines are read. One too many makes the reader meet
    // "merged" where it wants a frame; a depth of 1 makes it meet the second frame where it wants
    // "merged".
    const std::string depth = std::to_string(state.frames.size());
    const std::string moves = std::to_string(c.position.units.front().moves);
    const std::string units = SerializeCheckpoint(c);
    // Stored counts stay below 2^60, so that no sum of them can overflow.
    const std::string beyondCap = std::to_string((std::int64_t{1} << 60) + 1);
    struct Case {
        const char* name;
        std::string text;
        std::string says; // a fragment of the message
    };
    // clang-format off
    const Case cases[] = {
        {"unknown order", EditLine(good, "order ", "order quickest 0"), "order: unknown order 'quickest'"},
        {"distinct neither 0 nor 1", EditLine(good, "order ", "order fewest 2"), "order: distinct 2 is out of range"},
        {"order without its flag", EditLine(good, "order ", "order fewest"), "distinct missing"},
        {"order with more words", EditLine(good, "order ", "order fewest 1 1"), "unexpected '1'"},
        {"moves beyond 64 bits", EditLine(good, "fewest ", "fewest 99999999999999999999 40 " + depth), "fewest position: moves 99999999999999999999 is out of range"},
        {"negative moves", EditLine(good, "fewest ", "fewest -1 40 " + depth), "moves -1 is out of range"},
        {"solutions beyond 2^60", EditLine(good, "fewest ", "fewest " + moves + " " + beyondCap + " " + depth), "solutions " + beyondCap + " is out of range"},
        {"solutions past the limit", EditLine(good, "fewest ", "fewest " + moves + " 1001 " + depth), "past the limit of 1000"},
        {"deeper than 35 pieces", EditLine(good, "fewest ", "fewest " + moves + " 40 36"), "depth 36 is out of range"},
        {"depth beyond the frames", EditLine(good, "fewest ", "fewest " + moves + " 40 " + std::to_string(state.frames.size() + 1)), "fewest frame: frame expected"},
        {"depth short of the frames", EditLine(good, "fewest ", "fewest " + moves + " 40 1"), "merged counts: merged expected"},
        {"frame cell past the grid", EditLine(good, "frame ", "frame 961 1"), "fewest frame: cell 961 is out of range"},
        {"frame cell negative", EditLine(good, "frame ", "frame -5 1"), "cell -5 is out of range"},
        {"frame placement negative", EditLine(good, "frame ", "frame 1 -1"), "next placement -1 is out of range"},
        {"frame placement beyond 32 bits", EditLine(good, "frame ", "frame 1 4294967297"), "next placement 4294967297 is out of range"},
        {"frame with junk", EditLine(good, "frame ", "frame 1x 1"), "'1x' is not a whole number"},
        {"a scan position beside it", EditLine(good, "merged ", "merged 5 0"), "no position of the scan order"},
        {"a unit deeper than 35 pieces", EditLine(units, "start ", "start 36"), "start: frames 36 is out of range"},
        {"a unit's frames past 35", EditLine(units, "current ", "current 99"), "current: frames 99 is out of range"},
        {"a unit's frame with junk", EditLine(units, "frame ", "frame 3 x"), "'x' is not a whole number"},
    }; // clang-format on
    // The same three demands as for the scan order: refused, with a message naming the part, and
    // with the caller's checkpoint left alone.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Checkpoint read = c;
        read.logPath = "untouched";
        const auto error = ParseCheckpoint(k.text, read);
        ASSERT_TRUE(error.has_value()) << "accepted";
        EXPECT_NE(error->find(k.says), std::string::npos) << *error;
        EXPECT_EQ(read.logPath, "untouched") << "a refused checkpoint must change nothing";
    }
}

// A covering held in a checkpoint must be a covering of its board.
TEST(Checkpoint, CoveringRowsMustCoverTheBoard) {
    const Checkpoint c = MadeByARun();
    const std::string good = SerializeCheckpoint(c);
    const std::size_t found = good.find("\nfound ");
    ASSERT_NE(found, std::string::npos) << "the run should hold coverings not yet reported";
    // First the end of the "found" line, then one further: the start of the first row of the held
    // covering.
    const std::size_t row = good.find('\n', found + 1) + 1;
    struct Case {
        const char* name;
        char ch;
    };
    for (const Case& k :
         {Case{"an empty square", '*'}, Case{"a wall on a square", ' '}, Case{"piece 36", 'z'}}) {
        SCOPED_TRACE(k.name);
        std::string text = good;
        // A single character is exchanged in a fresh copy, so the length of the row stays right
        // and only its content can be at fault. Signing again keeps the checksum from being the
        // reason for the refusal.
        text[row + 1] = k.ch;
        Checkpoint read;
        const auto error = ParseCheckpoint(Resign(text), read);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("not a covering of the board"), std::string::npos) << *error;
    }
}

class CheckpointFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessal-checkpoint-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in place, so it needs a string of its own
        // that can be changed. Each test gets a new directory, and runs side by side do not meet.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir = pattern;
    }
    void TearDown() override {
        // With an error_code remove_all does not throw, so a failed clean-up does not fail a test
        // that has passed.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

TEST_F(CheckpointFileTest, WrittenWholeAndNoTemporaryLeft) {
    const Checkpoint c = MadeByARun();
    const std::string path = (dir / "run.checkpoint").string();
    // The temporary stream is closed at the end of this statement, so the old content is on file
    // before the checkpoint replaces it. The test thus covers replacing a file, not only creating
    // one.
    std::ofstream(path) << "an older checkpoint";
    WriteCheckpointFile(path, c);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), SerializeCheckpoint(c));
    // This looks for one particular name, so it proves something only as long as the writer's
    // temporary is the path with ".tmp" added.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    Checkpoint back;
    EXPECT_EQ(ReadCheckpointFile(path, back), std::nullopt);
}

// Only a regular file or a new name takes a checkpoint; nothing else is replaced or read.
TEST_F(CheckpointFileTest, OnlyRegularFilesAreWrittenOrRead) {
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const std::string folder = (dir / "folder").string();
    fs::create_directory(folder);
    const Checkpoint c = MadeByARun();
    // A character device, a fifo and a directory: all three exist, and none is a regular file.
    // Each is tried with the check made in advance, with the writer, which throws, and with the
    // reader, which returns its message.
    for (const std::string& path : {std::string("/dev/null"), fifo, folder}) {
        SCOPED_TRACE(path);
        const auto refused = CheckCheckpointTarget(path);
        ASSERT_TRUE(refused.has_value());
        EXPECT_NE(refused->find("not a regular file"), std::string::npos) << *refused;
        EXPECT_THROW(WriteCheckpointFile(path, c), std::runtime_error);
        Checkpoint read;
        const auto error = ReadCheckpointFile(path, read); // must not block on the fifo
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("not a regular file"), std::string::npos) << *error;
    }
    struct stat info {};
    // Writing by way of a temporary and a rename could put a regular file in the place of the
    // device if the user has the rights, so its kind is checked afterwards, as are the fifo and
    // the folder.
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null was replaced";
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
    // The other side of the rule: a name that does not exist yet is accepted, or no first
    // checkpoint could be written.
    EXPECT_EQ(CheckCheckpointTarget((dir / "new.checkpoint").string()), std::nullopt);
}

} // namespace
} // namespace tessal
