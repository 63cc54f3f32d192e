#include <gtest/gtest.h>

#include <string>

#include "model/veld.h"
#include "solver/formats/transcript.h"
#include "solver/run/longrun.h"

namespace tessal {
namespace {

// Coverings share one buffer; each must still come back as it went in, in order, however
// the batches were joined.
TEST(FoundCoverings, KeepEachCoveringAcrossJoins) {
    Veld veld;
    veld.VeldWidth = 3;
    veld.VeldHeight = 2;
    veld.ResetVeld();
    veld.OpenVeld();
    veld.setCell(CellIndex(0, 0), 5);

    FoundCoverings first;
    first.add(10, "ab\r\n");
    first.add(11, veld);

    FoundCoverings joined;
    joined.takeFrom(first); // into an empty set
    EXPECT_TRUE(first.empty());

    FoundCoverings later;
    later.add(20, "");
    later.add(21, "xyz\r\n");
    joined.takeFrom(later); // after what is there
    EXPECT_TRUE(later.empty());
    later.add(30, "again\r\n"); // a set taken from is usable again
    joined.takeFrom(later);

    const struct {
        std::int64_t moves;
        std::string rows;
    } expected[] = {
        {10, "ab\r\n"}, {11, BoardRows(veld)}, {20, ""}, {21, "xyz\r\n"}, {30, "again\r\n"}};
    ASSERT_EQ(joined.size(), std::size(expected));
    for (std::size_t i = 0; i < joined.size(); ++i) {
        EXPECT_EQ(joined.moves(i), expected[i].moves) << i;
        EXPECT_EQ(joined.rows(i), expected[i].rows) << i;
    }
    joined.clear();
    EXPECT_TRUE(joined.empty());
}

} // namespace
} // namespace tessal
