#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/run/longrun.h"
#include "tests/reference/testboards.h"

namespace tessal {
namespace {

// A listener may throw to end a run (a window out of memory), also while the run reports
// what its searches found before a stop: the exception reaches the caller, and the search
// threads are ended rather than left running.
TEST(LongRunListener, AnExceptionWhileStoppingReachesTheCaller) {
    Catalogue catalogue = MakeCatalogue();
    Veld board = reference::Rectangle(6, 5);
    AnalyseBoard(board, catalogue.pieces);
    struct ThrowsOnceStopped : LongRunListener {
        bool stopAsked = false;
        std::int64_t reported = 0;
        bool solution(std::int64_t, std::int64_t, std::string_view) override {
            if (stopAsked) throw std::runtime_error("cannot keep it");
            ++reported;
            return true;
        }
        bool interrupted() override {
            stopAsked = reported > 0;
            return stopAsked;
        }
    } listener;
    RunRequest request;
    request.board = board;
    request.pieces = catalogue.pieces;
    // Without refreshes the stop waits for the search's end. The search cannot get there
    // before the first coverings are reported, as it holds only so many unreported, so
    // coverings are left to report once the stop is asked for.
    request.refreshInterval = std::int64_t{1} << 40;
    LongRun run(request);
    EXPECT_THROW(run.run(listener), std::runtime_error);
    EXPECT_GT(listener.reported, 0);
}

} // namespace
} // namespace tessal
