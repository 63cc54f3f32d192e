// The ledger of a long run's units driven in-process with scripted searches: whatever order
// the units are searched in, and wherever a limit or a refusal falls, what it reports must be
// the scripted coverings of all units concatenated in order, cut where the single-threaded
// run stops.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "solver/checkpoint/checkpointreader.h"
#include "solver/checkpoint/checkpointwriter.h"
#include "solver/run/runledger.h"
#include "solver/run/unitsearch.h"
#include "tests/reference/testboards.h"

namespace tessal {
namespace {

// A unit's search as a script: the move counts (from the unit's start, ascending) at which
// it finds its coverings, and all the moves it makes.
struct ScriptedUnit {
    std::vector<std::int64_t> coverings;
    std::int64_t moves = 0;
};

struct Covering {
    std::int64_t number = 0;
    std::int64_t moveCount = 0;
    std::string rows;
    bool operator==(const Covering&) const = default;
};

void PrintTo(const Covering& c, std::ostream* out) {
    *out << "#" << c.number << " at " << c.moveCount << " " << c.rows;
}

std::string RowsOf(std::size_t unit, std::size_t covering) {
    return "unit " + std::to_string(unit) + " covering " + std::to_string(covering) + "\r\n";
}

// The state a unit starts at: it names the unit.
UnitState Label(std::size_t unit, Order order) {
    if (order == Order::Scan) {
        SearchState state;
        state.CurCell = static_cast<std::int32_t>(unit) + 1;
        return state;
    }
    FewestState state;
    state.frames.push_back({static_cast<std::int32_t>(unit), 0});
    return state;
}

std::size_t UnitOf(const UnitState& state) {
    if (const auto* scan = std::get_if<SearchState>(&state))
        return static_cast<std::size_t>(scan->CurCell - 1);
    return static_cast<std::size_t>(std::get<FewestState>(state).frames.front().cell);
}

struct Limits {
    std::int64_t maxSolutions = 0;
    std::int64_t maxMoves = 0;
};

struct Outcome {
    std::vector<Covering> coverings;
    std::int64_t moves = 0;
    bool stopped = false;
};

// The single-threaded run: every unit's coverings one after the other, cut at the limits.
// The scan order stops on the move that reaches the move limit before it reports a covering
// there; the fewest order reports it.
Outcome SingleThreaded(const std::vector<ScriptedUnit>& units, Order order, Limits limits) {
    Outcome out;
    std::int64_t offset = 0;
    for (std::size_t u = 0; u < units.size(); ++u) {
        for (std::size_t k = 0; k < units[u].coverings.size(); ++k) {
            const std::int64_t at = offset + units[u].coverings[k];
            if (limits.maxMoves > 0 &&
                (at > limits.maxMoves || (at == limits.maxMoves && order == Order::Scan))) {
                out.moves = limits.maxMoves;
                out.stopped = true;
                return out;
            }
            out.coverings.push_back(
                {static_cast<std::int64_t>(out.coverings.size()) + 1, at, RowsOf(u, k)});
            if (limits.maxSolutions > 0 &&
                static_cast<std::int64_t>(out.coverings.size()) == limits.maxSolutions) {
                out.moves = at;
                out.stopped = true;
                return out;
            }
        }
        offset += units[u].moves;
        if (limits.maxMoves > 0 && offset >= limits.maxMoves) {
            out.moves = limits.maxMoves;
            out.stopped = true;
            return out;
        }
    }
    out.moves = offset;
    return out;
}

// A search of a unit from its start within `bounds`, as the searches behave: it stops on the
// move that reaches the move bound, and on the covering that reaches the covering bound; the
// first `reported` coverings are found again and not handed over.
SearchEnd Search(const ScriptedUnit& unit, std::size_t index, Order order, const Bounds& bounds,
                 std::int64_t reported, FoundCoverings& batch) {
    SearchEnd end;
    end.state = Label(index, order);
    std::int64_t count = 0;
    for (std::size_t k = 0; k < unit.coverings.size(); ++k) {
        const std::int64_t at = unit.coverings[k];
        if (at > bounds.moves || (at == bounds.moves && order == Order::Scan)) break;
        if (++count > reported) batch.add(at, RowsOf(index, k));
        if (count >= bounds.coverings) {
            end.halt = Halt::AtCoveringBound;
            end.moves = at;
            return end;
        }
    }
    if (unit.moves >= bounds.moves) {
        end.halt = Halt::AtMoveBound;
        end.moves = bounds.moves;
    } else {
        end.exhausted = true;
        end.moves = unit.moves;
    }
    return end;
}

class Recorder : public LongRunListener {
public:
    explicit Recorder(std::int64_t refuse) : refuse_(refuse) {}
    bool solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) override {
        if (number == refuse_) {
            refuse_ = 0;
            return false;
        }
        coverings.push_back({number, moveCount, std::string(rows)});
        return true;
    }
    std::vector<Covering> coverings;

private:
    std::int64_t refuse_;
};

// Drives a ledger as the thread pool and the MPI coordinator do, one step at a time: a unit
// is searched whole when the test says, and the first units are merged after each search.
class Driver {
public:
    enum class End { Going, Exhausted, AtLimit, Refused };

    Driver(const std::vector<ScriptedUnit>& units, Order order, Limits limits,
           const RunPosition& from, std::int64_t refuse)
        : listener(refuse), units_(units), order_(order), ledger_(board_, Settings(order, limits)) {
        ledger_.start(from);
    }

    // Searches the unit of that index, if the ledger lets a searcher take it now.
    void search(std::size_t index) {
        for (auto it = ledger_.units().begin(); it != ledger_.units().end(); ++it)
            if (UnitOf(it->work.start) == index) {
                if (ledger_.runnable(*it, ledger_.boundsOf(*it))) searchUnit(it);
                return;
            }
    }

    // Merges what it can.
    End merge() {
        for (;;) {
            if (ledger_.empty()) return End::Exhausted;
            LedgerUnit& head = ledger_.head();
            if (!head.work.found.empty()) {
                FoundCoverings fresh;
                ledger_.takeCoverings(fresh);
                RunLedger::Report report;
                ledger_.report(fresh, listener, report);
                ledger_.reported(report, fresh);
                if (report.refused) return End::Refused;
            }
            switch (ledger_.settleHead()) {
            case RunLedger::Head::Exhausted:
                return End::Exhausted;
            case RunLedger::Head::AtLimit:
                return End::AtLimit;
            case RunLedger::Head::Restarted:
                ++restarts;
                return End::Going;
            case RunLedger::Head::Waiting:
                return End::Going;
            case RunLedger::Head::Merged:
                break;
            }
        }
    }

    // Searches the units in the order given, merging after each, then whatever the ledger
    // chooses until the run ends.
    End run(const std::vector<std::size_t>& order) {
        End end = merge();
        if (end != End::Going) return end;
        for (std::size_t index : order) {
            search(index);
            if ((end = merge()) != End::Going) return end;
        }
        for (int step = 0; step < 100; ++step) {
            const auto next = ledger_.nextRunnable();
            if (next == ledger_.units().end()) break;
            searchUnit(next);
            if ((end = merge()) != End::Going) return end;
        }
        return end;
    }

    std::int64_t moves(End end) const {
        return end == End::AtLimit ? ledger_.mergedMoves() + ledger_.head().work.moves
                                   : ledger_.mergedMoves();
    }
    RunPosition position() const { return ledger_.position(); }

    Recorder listener;
    int restarts = 0;

private:
    static LedgerSettings Settings(Order order, Limits limits) {
        LedgerSettings settings;
        settings.order = order;
        settings.maxSolutions = limits.maxSolutions;
        settings.maxMoves = limits.maxMoves;
        return settings;
    }

    void searchUnit(RunLedger::UnitIt it) {
        ASSERT_NE(it->work.stage, WorkUnit::Stage::Started) << "scripted units never pause";
        const std::optional<Bounds> bounds = ledger_.take(it, 1);
        if (!bounds) return;
        const std::size_t index = UnitOf(it->work.start);
        FoundCoverings batch;
        const SearchEnd end =
            Search(units_[index], index, order_, *bounds, it->work.reported, batch);
        it->work.found.takeFrom(batch);
        ledger_.searched(it, end);
    }

    const std::vector<ScriptedUnit>& units_;
    const Order order_;
    const Veld board_ = reference::Rectangle(6, 5);
    RunLedger ledger_;
};

RunPosition Beginning(std::size_t units, Order order) {
    RunPosition position;
    for (std::size_t u = 0; u < units; ++u) {
        WorkUnit unit;
        unit.start = Label(u, order);
        position.units.push_back(std::move(unit));
    }
    return position;
}

// A ledger of a small board without limits, started at `from`.
RunLedger StartedLedger(Order order, const RunPosition& from) {
    LedgerSettings settings;
    settings.order = order;
    RunLedger ledger(reference::Rectangle(6, 5), settings);
    ledger.start(from);
    return ledger;
}

TEST(RunLedger, ReportsTheSingleThreadedRunWhateverTheOrderOfTheSearches) {
    // Units of a few coverings each; one covering lies on the last move of the second unit.
    const std::vector<ScriptedUnit> units = {
        {{3, 10, 11}, 20}, {{5, 6, 14, 30}, 30}, {{}, 9}, {{1, 2}, 40}};
    const std::int64_t allMoves = 20 + 30 + 9 + 40;
    struct Case {
        const char* name;
        Limits limits;
        std::vector<std::size_t> searchOrder; // the units searched before the ledger chooses
        std::int64_t refuse = 0;              // the covering the listener cannot keep once
        bool restarts = false;                // a unit must be searched again up to a limit
    };
    // clang-format off
    const Case cases[] = {
        {"no limit, in order", {}, {0, 1, 2, 3}},
        {"no limit, out of order", {}, {3, 1, 2, 0}},
        {"covering limit in the second unit, in order", {5, 0}, {0, 1, 2, 3}},
        {"covering limit in the second unit, searched first", {5, 0}, {1, 3, 0, 2}, 0, true},
        {"covering limit on the last covering", {9, 0}, {3, 2, 1, 0}},
        {"move limit in the second unit, searched first", {0, 33}, {1, 0}, 0, true},
        {"move limit on a covering's move", {0, 50}, {1, 0, 2, 3}, 0, true},
        {"move limit at the end of a unit", {0, 59}, {2, 1, 0, 3}},
        {"move limit at the end of the search", {0, allMoves}, {3, 2, 1, 0}},
        {"both limits, out of order", {4, 26}, {3, 2, 1, 0}},
        {"a refused covering in the second unit", {}, {2, 1, 0, 3}, 5},
        {"a refused covering, then a covering limit", {7, 0}, {3, 1, 0}, 4},
        {"a refused covering, then a restart", {6, 0}, {1, 0}, 2, true},
    };
    // clang-format on
    for (const Order order : {Order::Scan, Order::Fewest})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (order == Order::Scan ? ", scan" : ", fewest"));
            const Outcome expected = SingleThreaded(units, order, c.limits);
            Driver driver(units, order, c.limits, Beginning(units.size(), order), c.refuse);
            Driver::End end = driver.run(c.searchOrder);
            std::vector<Covering> got = driver.listener.coverings;
            int restarts = driver.restarts;
            if (c.refuse > 0) {
                ASSERT_EQ(end, Driver::End::Refused);
                // Continued from the saved position, it reports the refused covering first.
                const RunPosition saved = driver.position();
                EXPECT_EQ(saved.solutionCount, c.refuse - 1);
                Driver resumed(units, order, c.limits, saved, 0);
                end = resumed.run({});
                got.insert(got.end(), resumed.listener.coverings.begin(),
                           resumed.listener.coverings.end());
                EXPECT_EQ(resumed.moves(end), expected.moves);
                restarts += resumed.restarts;
            } else {
                EXPECT_EQ(driver.moves(end), expected.moves);
            }
            if (c.restarts) {
                EXPECT_GT(restarts, 0) << "no unit was searched again";
            }
            EXPECT_EQ(got, expected.coverings);
            EXPECT_EQ(end == Driver::End::AtLimit, expected.stopped);
            EXPECT_NE(end, Driver::End::Going);
        }
}

// Units whose searches end out of order wait for the ones before them: nothing of a later
// unit is reported, nor its moves merged, before every unit ahead of it is.
TEST(RunLedger, LaterUnitsWaitForTheFirst) {
    const std::vector<ScriptedUnit> units = {{{4}, 10}, {{2, 3}, 10}, {{7}, 10}};
    Driver driver(units, Order::Scan, {}, Beginning(units.size(), Order::Scan), 0);
    driver.search(2);
    driver.search(1);
    EXPECT_EQ(driver.merge(), Driver::End::Going);
    EXPECT_TRUE(driver.listener.coverings.empty());
    EXPECT_EQ(driver.position().mergedMoves, 0);
    EXPECT_EQ(driver.position().units.size(), units.size());
    driver.search(0);
    EXPECT_EQ(driver.merge(), Driver::End::Exhausted);
    EXPECT_EQ(driver.listener.coverings, SingleThreaded(units, Order::Scan, {}).coverings);
}

// The caller's thread reports the first unit's coverings with the lock free, while a thread
// without work may look for a unit. Taken up then, a unit paused with coverings in hand
// (here: by a full backlog) would be searched on with a count short of them: nothing it found
// after would count as past what was reported, so it could never divide itself again, and the
// run went on on one thread.
TEST(RunLedger, AUnitIsTakenUpAgainOnlyOnceItsCoveringsAreCounted) {
    for (const Order order : {Order::Scan, Order::Fewest}) {
        SCOPED_TRACE(order == Order::Scan ? "scan" : "fewest");
        RunLedger ledger = StartedLedger(order, Beginning(1, order));
        const auto head = ledger.units().begin();
        ASSERT_TRUE(ledger.take(head, 1).has_value());
        SearchEnd paused;
        paused.moves = 40;
        paused.state = Label(0, order);
        for (std::int64_t at : {5, 17, 31})
            head->work.found.add(at, RowsOf(0, static_cast<std::size_t>(at)));
        ledger.searched(head, paused);
        ASSERT_EQ(ledger.nextRunnable(), head);

        FoundCoverings fresh;
        ledger.takeCoverings(fresh);
        EXPECT_EQ(ledger.nextRunnable(), ledger.units().end()) << "taken up while reported";
        Recorder listener(0);
        RunLedger::Report report;
        ledger.report(fresh, listener, report);
        ledger.reported(report, fresh);
        ASSERT_EQ(listener.coverings.size(), 3u);

        ASSERT_EQ(ledger.nextRunnable(), head);
        const UnitSearch::Start start = UnitSearch::Start::Of(head->work);
        EXPECT_EQ(start.coverings, 3);
        EXPECT_EQ(start.reported, 3);
        EXPECT_TRUE(ledger.mayGiveAway(*head, start.coverings, true))
            << "a search going on from where it paused may divide itself";
    }
}

// A unit searched again from its start past coverings already reported (a checkpoint's unit,
// or the first unit searched again up to a limit) that pauses before it has found them all
// again stays at its start: saved as started where it paused, it counted them all as behind
// it, and the run resumed from there reported the rest of them twice (tessal-mpi stopped while
// rank 0 searched its first unit again up to the limit).
TEST(RunLedger, AUnitPausedBeforeFindingItsReportedCoveringsAgainStaysAtItsStart) {
    for (const Order order : {Order::Scan, Order::Fewest}) {
        SCOPED_TRACE(order == Order::Scan ? "scan" : "fewest");
        RunPosition from = Beginning(1, order);
        from.units.front().reported = 3;
        from.solutionCount = 3;
        RunLedger ledger = StartedLedger(order, from);
        const auto head = ledger.units().begin();

        struct Pause {
            std::int64_t moves, coverings;
            WorkUnit::Stage stage;
            std::int64_t movesKept, coveringsAtResume;
        };
        const Pause pauses[] = {
            {40, 0, WorkUnit::Stage::Fresh, 0, 0},
            {90, 2, WorkUnit::Stage::Fresh, 0, 0},
            {120, 3, WorkUnit::Stage::Started, 120, 3},
        };
        for (const Pause& pause : pauses) {
            SCOPED_TRACE(pause.coverings);
            ASSERT_TRUE(ledger.take(head, 1).has_value());
            SearchEnd paused;
            paused.moves = pause.moves;
            paused.coverings = pause.coverings;
            paused.state = Label(0, order);
            ledger.searched(head, paused);
            EXPECT_EQ(head->work.stage, pause.stage);
            EXPECT_EQ(head->work.moves, pause.movesKept);
            EXPECT_EQ(ledger.movesSoFar(), pause.movesKept);
            const UnitSearch::Start start = UnitSearch::Start::Of(ledger.position().units[0]);
            EXPECT_EQ(start.coverings, pause.coveringsAtResume);
            EXPECT_EQ(start.reported, 3);
        }
    }
}

// The MPI coordinator searches a unit again from its start, up to the limit, wherever it lies
// when its worker stopped on a bound before it was known whether that bound was the limit:
// the limit falls inside it, and the units after it lie beyond. A checkpoint holds such a
// unit only first, and refused the position saved by a stop then. Not first, the position
// ends at it, kept as a plain unit that goes on to the end of the search.
TEST(RunLedger, APositionEndsAtAUnitSearchedAgainUpToALimit) {
    for (const Order order : {Order::Scan, Order::Fewest}) {
        SCOPED_TRACE(order == Order::Scan ? "scan" : "fewest");
        Checkpoint checkpoint;
        checkpoint.board = reference::Rectangle(6, 5);
        checkpoint.order = order;
        checkpoint.maxMoves = 1000;
        LedgerSettings settings;
        settings.order = order;
        settings.setLimits(checkpoint.limits());
        for (std::size_t restarted : {0u, 1u, 3u}) {
            SCOPED_TRACE(restarted);
            RunLedger ledger(checkpoint.board, settings);
            ledger.start(Beginning(4, order));
            std::next(ledger.units().begin(), static_cast<std::ptrdiff_t>(restarted))->restart();
            checkpoint.position = ledger.position();
            ASSERT_EQ(checkpoint.position.units.size(), restarted + 1);
            const WorkUnit& last = checkpoint.position.units.back();
            EXPECT_EQ(last.toLimit, restarted == 0);
            EXPECT_EQ(last.floor, 0);
            EXPECT_EQ(UnitOf(last.start), restarted);
            Checkpoint read;
            EXPECT_EQ(ParseCheckpoint(SerializeCheckpoint(checkpoint), read), std::nullopt);
            EXPECT_EQ(read.position.units.size(), restarted + 1);
        }
    }
}

// Units given away as a search divides itself. The whole search is a row of segments; a unit
// searches the segments from the one its start names up to its floor (0: to the end). Divided,
// a unit keeps its first segments, and gives away the next ones (the rest at one depth) and
// those after them (what is left above): in the single-threaded order they follow it in that
// order. Whatever the divisions, the order of the searches and the limits, the run must report
// the segments' coverings concatenated.
class DividedRun {
public:
    DividedRun(const std::vector<ScriptedUnit>& segments, Order order, Limits limits, unsigned seed)
        : listener(0), segments_(segments), order_(order), random_(seed),
          ledger_(board_, Settings(order, limits)) {
        ledger_.start(RunPosition::Beginning(order));
        // The beginning is the first segment's start.
        ledger_.head().work.start = Label(0, order);
    }

    Driver::End run() {
        for (int step = 0; step < 1000; ++step) {
            std::vector<RunLedger::UnitIt> runnable;
            for (auto it = ledger_.units().begin(); it != ledger_.units().end(); ++it)
                if (ledger_.runnable(*it, ledger_.boundsOf(*it))) runnable.push_back(it);
            if (runnable.empty()) break;
            search(runnable[random_() % runnable.size()]);
            const Driver::End end = merge();
            if (end != Driver::End::Going) return end;
        }
        return Driver::End::Going;
    }

    std::int64_t moves(Driver::End end) const {
        return end == Driver::End::AtLimit ? ledger_.mergedMoves() + ledger_.head().work.moves
                                           : ledger_.mergedMoves();
    }

    Recorder listener;
    int divisions = 0;

private:
    static LedgerSettings Settings(Order order, Limits limits) {
        LedgerSettings settings;
        settings.order = order;
        settings.maxSolutions = limits.maxSolutions;
        settings.maxMoves = limits.maxMoves;
        return settings;
    }
    std::size_t endOf(const LedgerUnit& unit) const {
        return unit.work.floor == 0 ? segments_.size() : static_cast<std::size_t>(unit.work.floor);
    }

    // Searches the unit whole, after dividing it when it may and the dice say so.
    void search(RunLedger::UnitIt it) {
        const std::optional<Bounds> bounds = ledger_.take(it, 1);
        ASSERT_TRUE(bounds.has_value());
        const std::size_t first = UnitOf(it->work.start), end = endOf(*it);
        if (end - first >= 2 && random_() % 3 != 0 && ledger_.mayGiveAway(*it, 0, true)) {
            const std::size_t keep = first + 1 + random_() % (end - first - 1);
            const std::size_t rest = keep + 1 + random_() % (end - keep);
            std::optional<UnitState> above;
            if (rest < end) above = Label(rest, order_);
            ledger_.given(it, static_cast<int>(keep), Label(keep, order_), static_cast<int>(rest),
                          above, static_cast<int>(end));
            ++divisions;
        }
        // The segments it searches, as one scripted unit.
        ScriptedUnit unit;
        std::vector<std::string> rows;
        for (std::size_t s = first; s < endOf(*it); ++s) {
            for (std::size_t k = 0; k < segments_[s].coverings.size(); ++k) {
                unit.coverings.push_back(unit.moves + segments_[s].coverings[k]);
                rows.push_back(RowsOf(s, k));
            }
            unit.moves += segments_[s].moves;
        }
        FoundCoverings scripted;
        SearchEnd end0 = Search(unit, 0, order_, *bounds, it->work.reported, scripted);
        end0.state = Label(first, order_);
        // Search() names the coverings by their place in the unit: name them by segment.
        const std::size_t skipped = static_cast<std::size_t>(
            std::min<std::int64_t>(it->work.reported, static_cast<std::int64_t>(rows.size())));
        for (std::size_t n = 0; n < scripted.size(); ++n)
            it->work.found.add(scripted.moves(n), rows[skipped + n]);
        ledger_.searched(it, end0);
    }

    Driver::End merge() {
        for (;;) {
            if (ledger_.empty()) return Driver::End::Exhausted;
            LedgerUnit& head = ledger_.head();
            if (!head.work.found.empty()) {
                FoundCoverings fresh;
                ledger_.takeCoverings(fresh);
                RunLedger::Report report;
                ledger_.report(fresh, listener, report);
                ledger_.reported(report, fresh);
            }
            switch (ledger_.settleHead()) {
            case RunLedger::Head::Exhausted:
                return Driver::End::Exhausted;
            case RunLedger::Head::AtLimit:
                return Driver::End::AtLimit;
            case RunLedger::Head::Restarted:
            case RunLedger::Head::Waiting:
                return Driver::End::Going;
            case RunLedger::Head::Merged:
                break;
            }
        }
    }

    const std::vector<ScriptedUnit>& segments_;
    const Order order_;
    std::mt19937 random_;
    const Veld board_ = reference::Rectangle(6, 5);
    RunLedger ledger_;
};

TEST(RunLedger, UnitsGivenAwayFollowTheirGiverInOrder) {
    const std::vector<ScriptedUnit> segments = {{{2}, 5}, {{}, 3},  {{1, 4}, 4}, {{6}, 6},
                                                {{}, 2},  {{1}, 1}, {{3, 5}, 7}, {{2, 3}, 3},
                                                {{}, 9},  {{4}, 4}, {{1}, 8},    {{2, 6, 7}, 7}};
    std::int64_t allMoves = 0, allCoverings = 0;
    for (const ScriptedUnit& s : segments) {
        allMoves += s.moves;
        allCoverings += static_cast<std::int64_t>(s.coverings.size());
    }
    const Limits limits[] = {{},
                             {allCoverings / 2, 0},
                             {0, allMoves / 3},
                             {0, allMoves - 1},
                             {allCoverings - 1, allMoves / 2}};
    int divisions = 0;
    for (const Order order : {Order::Scan, Order::Fewest})
        for (const Limits& limit : limits)
            for (unsigned seed = 1; seed <= 40; ++seed) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", limits " +
                             std::to_string(limit.maxSolutions) + "/" +
                             std::to_string(limit.maxMoves) +
                             (order == Order::Scan ? ", scan" : ", fewest"));
                const Outcome expected = SingleThreaded(segments, order, limit);
                DividedRun run(segments, order, limit, seed);
                const Driver::End end = run.run();
                ASSERT_EQ(run.listener.coverings, expected.coverings);
                ASSERT_EQ(run.moves(end), expected.moves);
                ASSERT_EQ(end == Driver::End::AtLimit, expected.stopped);
                divisions += run.divisions;
            }
    EXPECT_GT(divisions, 100) << "the runs were hardly divided";
}

} // namespace
} // namespace tessal
