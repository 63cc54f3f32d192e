/*
 * Checks the conversion between board text and grid in both directions. ParseBoardText fills a
 * Veld and returns an empty optional on success, or an error with line, column and message.
 * BoardToText writes the grid back as rows of '.' and '#', which lets a test compare a whole board
 * as one string.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/boardtext.h"
#include "model/puzzels.h"
#include "model/veld.h"

namespace tessal {
namespace {

TEST(BoardText, WidthIsTheLongestLineAndMissingCellsAreWalls) {
    Veld veld;
    // The second row is the longest and sets the width of 5. Its space becomes a wall just like
    // '#', and the trailing empty lines add no height.
    ASSERT_FALSE(ParseBoardText("..\n# .#.\n.\n\n\n", veld).has_value());
    EXPECT_EQ(veld.VeldWidth, 5);
    EXPECT_EQ(veld.VeldHeight, 3);
    EXPECT_EQ(BoardToText(veld), "..###\n##.#.\n.####\n");
    EXPECT_EQ(veld.playableCount(), 5);
}

TEST(BoardText, CarriageReturnsAndLeadingEmptyLines) {
    Veld veld;
    // An empty first line still counts as a row, here all wall, and the last row needs no line
    // end.
    ASSERT_FALSE(ParseBoardText("\r\n.#.\r\n...", veld).has_value());
    EXPECT_EQ(veld.VeldHeight, 3);
    EXPECT_EQ(BoardToText(veld), "###\n.#.\n...\n");
}

TEST(BoardText, RoundTripOfTheBuiltInPuzzles) {
    const Catalogue catalogue = MakeCatalogue();
    for (int e = 0; e <= 5; ++e) {
        Veld loaded;
        LoadPuzzel(loaded, catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(e)]);
        Veld parsed;
        ASSERT_FALSE(ParseBoardText(BoardToText(loaded), parsed).has_value()) << e;
        EXPECT_EQ(parsed, loaded) << "entry " << e;
    }
}

TEST(BoardText, LargestBoardIsAccepted) {
    std::string text;
    for (int r = 0; r < 32; ++r)
        text += std::string(29, '.') + "\n";
    Veld veld;
    ASSERT_FALSE(ParseBoardText(text, veld).has_value());
    EXPECT_EQ(veld.VeldWidth, 29);
    EXPECT_EQ(veld.VeldHeight, 32);
    EXPECT_EQ(veld.playableCount(), 928);
}

TEST(BoardText, ErrorsSayWhereAndLeaveTheGridAlone) {
    struct Case {
        const char* name;
        std::string text;
        int line, column;
        const char* says;
    };
    std::string tall;
    for (int r = 0; r < 33; ++r)
        tall += ".\n";
    // Lines and columns count from 1, and 0 means no single place applies. A row that is too long
    // is reported at column 30, the first one too many.
    const Case cases[] = {
        {"letter", "...\n..x\n", 2, 3, "'x'"},
        {"tab", "\t.\n", 1, 1, "byte 9"},
        {"byte above 127", "..\xc3\xa9\n", 1, 3, "byte 195"},
        {"30 columns", std::string(30, '.') + "\n", 1, 30, "30 columns"},
        {"33 rows", tall, 33, 0, "33 rows"},
        {"nothing", "", 0, 0, "empty"},
        {"empty lines only", "\n\n\r\n", 0, 0, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Veld veld;
        // Starting from a loaded board makes any cell written before the failure show up against
        // the copy.
        LoadPuzzel(veld, MakeCatalogue().puzzels.PuzzelDefs[2]);
        const Veld before = veld;
        const auto error = ParseBoardText(c.text, veld);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->line, c.line);
        EXPECT_EQ(error->column, c.column);
        EXPECT_NE(error->message.find(c.says), std::string::npos) << error->message;
        EXPECT_EQ(veld, before);
    }
}

} // namespace
} // namespace tessal
