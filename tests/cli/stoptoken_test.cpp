// The command line's listener learns of a stop only through the token it is given.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "cli/clilistener.h"
#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/run/longrun.h"
#include "tests/reference/testboards.h"

namespace tessal {
namespace {

RunRequest SmallBoard() {
    Catalogue catalogue = MakeCatalogue();
    RunRequest request;
    request.board = reference::Rectangle(6, 5);
    AnalyseBoard(request.board, catalogue.pieces);
    request.pieces = catalogue.pieces;
    request.refreshInterval = 1; // a stop is seen at the next placement
    return request;
}

// Counts what the run reports, and raises its flag once it has seen `stopAfter` coverings.
class FlaggingListener : public cli::CliListener {
public:
    FlaggingListener(std::FILE* out, cli::StopToken stop, std::atomic<bool>* flag,
                     std::int64_t stopAfter)
        : cli::CliListener(Quiet(out, stop)), flag_(flag), stopAfter_(stopAfter) {}
    bool solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) override {
        ++seen;
        if (flag_ && seen >= stopAfter_) flag_->store(true);
        return cli::CliListener::solution(number, moveCount, rows);
    }
    std::int64_t seen = 0;

private:
    static Setup Quiet(std::FILE* out, cli::StopToken stop) {
        Setup setup;
        setup.out = out;
        setup.quiet = true;
        setup.stop = stop;
        return setup;
    }
    std::atomic<bool>* flag_;
    std::int64_t stopAfter_;
};

TEST(StopToken, OneThatLooksAtNoFlagNeverStops) {
    EXPECT_FALSE(cli::StopToken().stopRequested());
    std::atomic<bool> flag{false};
    const cli::StopToken token(flag);
    EXPECT_FALSE(token.stopRequested());
    flag.store(true);
    EXPECT_TRUE(token.stopRequested());
}

// A run whose token asks for a stop stops where it can be continued, and the run continued
// from there reports what the run without a stop reports; a listener without a token runs to
// the end.
TEST(StopToken, StopsTheRunItIsGivenTo) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const RunRequest request = SmallBoard();

    FlaggingListener whole(out, cli::StopToken(), nullptr, 0);
    const LongRunResult all = LongRun(request).run(whole);
    ASSERT_FALSE(all.stopped);
    ASSERT_GT(all.solutionCount, 2);

    std::atomic<bool> flag{false};
    FlaggingListener first(out, cli::StopToken(flag), &flag, 2);
    const LongRunResult stopped = LongRun(request).run(first);
    EXPECT_TRUE(stopped.interrupted);
    EXPECT_LT(stopped.solutionCount, all.solutionCount);

    FlaggingListener rest(out, cli::StopToken(), nullptr, 0);
    const LongRunResult resumed = LongRun(request).run(rest, &stopped.position);
    EXPECT_FALSE(resumed.stopped);
    EXPECT_EQ(resumed.solutionCount, all.solutionCount);
    EXPECT_EQ(resumed.moveCount, all.moveCount);
    EXPECT_EQ(stopped.solutionCount + rest.seen, all.solutionCount);
    std::fclose(out);
}

} // namespace
} // namespace tessal
