/*
 * Pins the exact text that boards, timings, labels and picture names turn into, byte for byte,
 * mostly against literal strings. The character of a single cell code is settled first, because
 * the largest-board test builds its expected rows from that same function. Rows and timing line
 * are then checked apart and finally joined as one transcript. Number formatting is compared with
 * the C library's printf. The tests share no objects, but they do share the process-wide C locale,
 * so a test that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "model/veld.h"
#include "solver/formats/transcript.h"

namespace tessal {
namespace {

TEST(Transcript, CharacterOfEveryCode) {
    // Code 1 is the first character, so a code's index here is code - 1: 13 gives index 12, 'c'.
    // The string has 35 characters and ends at 'y'; there is no 'z'.
    const std::string pieces = "0123456789abcdefghijklmnopqrstuvwxy";
    for (int code = 1; code <= 35; ++code)
        EXPECT_EQ(TranscriptChar(code), pieces[static_cast<std::size_t>(code - 1)]) << code;
    EXPECT_EQ(TranscriptChar(-1), ' ');
    EXPECT_EQ(TranscriptChar(0), '*');
    // Codes that never occur on a sound grid still come out as a printable character.
    for (int code : {-2, -100, 36, 37, 1000, INT32_MIN, INT32_MAX})
        EXPECT_EQ(TranscriptChar(code), '*') << code;
    // Both ends of the digits and of the letters are repeated as literals, so a slip in the table
    // above cannot hide a shift between codes 10 and 11.
    EXPECT_EQ(TranscriptChar(1), '0');
    EXPECT_EQ(TranscriptChar(10), '9');
    EXPECT_EQ(TranscriptChar(11), 'a');
    EXPECT_EQ(TranscriptChar(35), 'y');
}

TEST(Transcript, BoardRowsAreTheRectangleOnly) {
    Veld veld;
    veld.VeldWidth = 4;
    veld.VeldHeight = 2;
    veld.ResetVeld();
    veld.OpenVeld();
    // Cells not set below, such as (0, 2), stay as OpenVeld left them and come out as '*'.
    veld.setCell(CellIndex(0, 0), Wall);
    veld.setCell(CellIndex(0, 1), 11);
    veld.setCell(CellIndex(1, 3), 35);
    veld.setCell(CellIndex(1, 2), 1);
    // A stray code past the width must not leak into the text.
    veld.setCell(CellIndex(0, 4), 7);
    // Row 0 is wall, 11, open, open, hence " a**"; row 1 is open, open, 1, 35, hence "**0y". The 7
    // in column 4 would have shown up as a '6' at the end of row 0.
    EXPECT_EQ(BoardRows(veld), " a**\r\n**0y\r\n");
    EXPECT_EQ(BoardRows(veld, "\n"), " a**\n**0y\n");
}

TEST(Transcript, BoardRowsOfAnEmptyRectangleAndOfNoRectangle) {
    Veld veld;
    veld.VeldWidth = 3;
    veld.VeldHeight = 3;
    veld.ResetVeld();
    veld.OpenVeld();
    EXPECT_EQ(BoardRows(veld), "***\r\n***\r\n***\r\n");
    // The grid keeps its cells from above; only the size changes, so the empty text must follow
    // from the width and height alone.
    veld.VeldWidth = 0;
    veld.VeldHeight = 0;
    EXPECT_EQ(BoardRows(veld), "");
}

TEST(Transcript, BoardRowsOfTheLargestBoardHoldEveryCode) {
    Veld veld;
    veld.VeldWidth = MaxVeldWidth;
    veld.VeldHeight = MaxVeldHeight;
    veld.ResetVeld();
    veld.OpenVeld();
    // Every code from -3 to 37 and a few far out, codes that never occur included.
    const std::int32_t far[] = {INT32_MIN, -1000, 1000, INT32_MAX};
    std::string expected;
    int n = 0;
    for (int r = 0; r < MaxVeldHeight; ++r) {
        for (int c = 0; c < MaxVeldWidth; ++c, ++n) {
            // A cycle of 45 cells: remainders 0 to 40 give codes -3 to 37, and 41 to 44 pick the
            // four entries of `far`. So n = 0 gives -3, n = 40 gives 37, n = 41 gives INT32_MIN
            // and n = 45 starts over at -3. n runs on from row to row.
            const std::int32_t code = n % 45 < 41 ? n % 45 - 3 : far[n % 45 - 41];
            veld.setCell(CellIndex(r, c), code);
            expected += TranscriptChar(code);
        }
        expected += "\r\n";
    }
    EXPECT_EQ(BoardRows(veld), expected);
    // Appending must keep what the string already holds.
    std::string appended = "before";
    AppendBoardRows(veld, appended);
    EXPECT_EQ(appended, "before" + expected);
}

TEST(Transcript, TimingLine) {
    struct Case {
        double seconds;
        std::int64_t moves;
        const char* line;
    };
    // Seconds are rounded to two decimals and right-aligned in six characters. 99.999 carries into
    // a new digit and fills the field exactly as "100.00"; the move count is not padded and must
    // hold 64 bits.
    const Case cases[] = {
        {0.25, 12345, "  0.25 sec, 12345 moves.\r\n"},
        {0.0, 1, "  0.00 sec, 1 moves.\r\n"},
        {0.004, 0, "  0.00 sec, 0 moves.\r\n"},
        {5.0, 7, "  5.00 sec, 7 moves.\r\n"},
        {99.999, 2, "100.00 sec, 2 moves.\r\n"},
        {1234.56, 3, "1234.56 sec, 3 moves.\r\n"}, // wider than the field and not cut
        {123456.78, 3, "123456.78 sec, 3 moves.\r\n"},
        {12.5, 2147483648LL, " 12.50 sec, 2147483648 moves.\r\n"},
        {1.0, INT64_MAX, "  1.00 sec, 9223372036854775807 moves.\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimingLine(c.seconds, c.moves), c.line) << c.seconds;
    EXPECT_EQ(TimingLine(0.25, 12345, "\n"), "  0.25 sec, 12345 moves.\n");
}

// printf's "%*.*f" in the C locale is the reference: the log has always been written so.
std::string PrintfFixed(double value, int decimals, int width) {
    // Room for the longest reference: 1.7e308 with six decimals takes 309 digits, a point and 6
    // more, 316 characters.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
    return buffer;
}

TEST(Transcript, FixedDecimalsRoundsAndPadsAsPrintfDoes) {
    // The reference follows the current locale, so a decimal comma left behind by another test
    // would make every comparison below meaningless.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // Halfway cases in decimal that are not halfway in binary, exact halves (rounded to
    // even by printf), carries into a new digit, and values far from a run's seconds.
    const double edges[] = {0.0,        -0.0,  0.005, 0.015,  0.025,    0.125,   0.375,
                            1.005,      2.675, 9.995, 99.995, 99.994,   999.999, 1e-300,
                            0.5e-2,     4.35,  1e15,  1e22,   1.7e308,  -1.25,   -0.001,
                            123456.785, 0.045, 0.055, 1.115,  1023.995, 5e-324};
    for (double v : edges)
        for (int decimals : {0, 1, 2, 6})
            EXPECT_EQ(FixedDecimals(v, decimals, 6), PrintfFixed(v, decimals, 6))
                << v << " " << decimals;
    // A fixed seed gives the same values on each run, so a mismatch can be reproduced.
    std::mt19937_64 random(17);
    // Odd rounds scale a 53-bit fraction below 1 by 10^0 to 10^8; even rounds take whole
    // thousandths up to 99999.999, whose third decimal has to be rounded away.
    for (int i = 0; i < 20000; ++i) {
        // Seconds of runs from a moment to years, with and without noise in the low bits.
        const double v =
            i % 2 ? std::ldexp(static_cast<double>(random() >> 11), -53) * std::pow(10.0, i % 9)
                  : static_cast<double>(random() % 100000000) / 1000.0;
        ASSERT_EQ(FixedDecimals(v, 2, 6), PrintfFixed(v, 2, 6)) << v;
    }
}

// A front end may set a locale that writes a decimal comma (Qt sets the C library's locale
// from the environment); the log's bytes must not follow it.
TEST(Transcript, TimingLineIgnoresTheLocale) {
    const std::string before = TimingLine(1234.5, 42);
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "nl_NL.UTF-8", "nl_NL.utf8"};
    const char* chosen = nullptr;
    // A name that setlocale refuses returns null and leaves the locale as it was, so when none is
    // accepted the test can skip without restoring anything.
    for (const char* name : names)
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    if (!chosen)
        GTEST_SKIP()
            << "no decimal-comma locale installed (scripts/install-deps.sh generates de_DE.UTF-8)";
    char probe[16];
    // Shows that the locale really changes printf's output; without this the test could pass while
    // proving nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const std::string shown = probe;
    const std::string line = TimingLine(1234.5, 42);
    const std::string fixed = FixedDecimals(0.125, 2, 6);
    // Everything that depends on the locale has been computed by now. It is restored before the
    // first assertion, since a failing ASSERT leaves the test at once and later tests would
    // inherit the comma.
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(shown, "0,5") << chosen << " does not write a decimal comma";
    EXPECT_EQ(line, before);
    EXPECT_EQ(line, "1234.50 sec, 42 moves.\r\n");
    EXPECT_EQ(fixed, "  0.12");
}

TEST(Transcript, ClockText) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions of a second are dropped, not rounded, and hours run on past 24: 100000 is 27 *
    // 3600 + 46 * 60 + 40. The text for 1e300 equals 10^18 seconds, so huge values are capped
    // there.
    const Case cases[] = {
        {0.0, "0:00:00"},
        {0.999, "0:00:00"},
        {5.9, "0:00:05"},
        {59.99, "0:00:59"},
        {60.0, "0:01:00"},
        {3599.5, "0:59:59"},
        {3725.5, "1:02:05"},
        {100000.0, "27:46:40"},
        {-3.0, "0:00:00"}, // a clock set back
        {1e300, "277777777777777:46:40"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
}

TEST(Transcript, BoardTranscriptIsRowsThenTiming) {
    Veld veld;
    veld.VeldWidth = 6;
    veld.VeldHeight = 1;
    veld.ResetVeld();
    veld.OpenVeld();
    for (int c = 0; c < 6; ++c)
        veld.setCell(CellIndex(0, c), 35);
    EXPECT_EQ(BoardTranscript(veld, 0.0, 1), "yyyyyy\r\n  0.00 sec, 1 moves.\r\n");

    // Walls, an empty square and pieces of one colour side by side.
    const int rows[3][4] = {{1, 1, 2, -1}, {13, 0, 2, 2}, {25, 25, 35, -1}};
    // A fresh object, so none of the six 35s of the first board can remain. ResetVeld and OpenVeld
    // are not called this time; the loop below sets all twelve cells of the rectangle itself.
    veld = Veld();
    veld.VeldWidth = 4;
    veld.VeldHeight = 3;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            veld.setCell(CellIndex(r, c), rows[r][c]);
    EXPECT_EQ(BoardTranscript(veld, 0.25, 12345),
              "001 \r\nc*11\r\nooy \r\n  0.25 sec, 12345 moves.\r\n");
}

TEST(Transcript, CoveringRowsOfABoard) {
    // Four columns, two rows, the second cell of the first row a wall.
    Veld veld;
    veld.VeldWidth = 4;
    veld.VeldHeight = 2;
    veld.ResetVeld();
    veld.OpenVeld();
    veld.setCell(CellIndex(0, 1), Wall);
    struct Case {
        const char* text;
        int row;
        // `whole` asks for a complete row; without it the text may be the beginning of one, as
        // when writing stopped partway. `fits` is the expected answer.
        bool whole, fits;
    };
    // Column 1 of row 0 must be a space and the other columns a piece character from '0' to 'y'.
    // An incomplete "a" or "" still fits, but "aa" already has a piece on the wall, and "a b00" is
    // too long either way. Row 1 has no wall, so "abcd" fits there.
    const Case cases[] = {
        {"a b0", 0, true, true},  {"y 9a", 0, true, true},    {"aab0", 0, true, false},
        {"a  0", 0, true, false}, {"a b*", 0, true, false},   {"a bz", 0, true, false},
        {"a bA", 0, true, false}, {"a b", 0, true, false},    {"a b00", 0, true, false},
        {"a b", 0, false, true},  {"a", 0, false, true},      {"", 0, false, true},
        {"aa", 0, false, false},  {"a b00", 0, false, false}, {"abcd", 1, true, true},
        {"a bc", 1, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCoveringRow(c.text, veld, c.row, c.whole), c.fits)
            << "'" << c.text << "' row " << c.row;
}

TEST(Transcript, SolutionLabel) {
    // The label carries no colon; the log tests pass it to writeSolution and find "Solution 1:" in
    // the file.
    EXPECT_EQ(SolutionLabel(1), "Solution 1");
    EXPECT_EQ(SolutionLabel(3), "Solution 3");
    EXPECT_EQ(SolutionLabel(10), "Solution 10");
    EXPECT_EQ(SolutionLabel(125776), "Solution 125776");
}

TEST(Transcript, PictureNumberReadsBackPictureFileName) {
    // Numbers start at 1 because 0 is the answer for a name that is no picture. The largest has
    // twelve digits.
    for (const std::int64_t n : {std::int64_t{1}, std::int64_t{42}, std::int64_t{999'999},
                                 std::int64_t{1'234'567}, std::int64_t{999'999'999'999}})
        for (const char* extension : {"png", "svg"})
            EXPECT_EQ(PictureNumber(PictureFileName(n, extension), extension), n)
                << n << " " << extension;
    struct Case {
        const char* name;
        const char* extension;
    };
    // Each name should be turned down whole, not read as far as it goes: "solution-00004x.png" is
    // not 4, and "solution--00042.png" is not a negative number. The thirteen-digit name is one
    // past the largest number read back above.
    const Case notPictures[] = {
        {"solution-000042.svg", "png"},
        {"solution-000042png", "png"},
        {"solution-.png", "png"},
        {"solution-00004x.png", "png"},
        {"Solution-000042.png", "png"},
        {"solution-000042.png.tmp", "png"},
        {"solution--00042.png", "png"},
        {"solution-1000000000000.png", "png"},
        {"x", "png"},
        {"", "png"},
    };
    for (const Case& c : notPictures)
        EXPECT_EQ(PictureNumber(c.name, c.extension), 0) << c.name;
}

} // namespace
} // namespace tessal
