// Coverings read back from a log by number while it grows, is cut back, or ends in the
// middle of an entry.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/boardtext.h"
#include "solver/formats/logreader.h"
#include "solver/formats/solutionlog.h"
#include "solver/formats/transcript.h"

namespace tessal {
namespace {

namespace fs = std::filesystem;

// A 6 by 2 board with a wall, and made-up coverings of it: row after row of pieces whose
// characters spell the number, so that each entry differs from the next.
Veld Board() {
    Veld veld;
    if (ParseBoardText("......\n.. ...\n", veld)) std::abort();
    return veld;
}

Veld Covering(const Veld& board, int number) {
    Veld veld = board;
    int at = number;
    for (int row = 0; row < board.VeldHeight; ++row)
        for (int col = 0; col < board.VeldWidth; ++col)
            if (board.cellAt(row, col) != Wall) {
                veld.setCell(CellIndex(row, col), 1 + at % 35);
                at = at / 3 + row + col;
            }
    return veld;
}

class LogReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessal-reader-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir = pattern;
        path = (dir / "log.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes coverings first..last as a run's log writes them.
    void write(SolutionLog& log, int first, int last) {
        for (int n = first; n <= last; ++n)
            log.writeSolution(SolutionLabel(n),
                              BoardTranscript(Covering(board, n), n * 0.01, n * 7));
    }

    fs::path dir;
    std::string path;
    Veld board = Board();
};

TEST_F(LogReaderTest, ReadsEveryNumberAsWritten) {
    SolutionLog log;
    ASSERT_TRUE(log.open(path));
    write(log, 1, 600);
    log.close();
    LogReader reader(path, board);
    ASSERT_TRUE(reader.refresh());
    EXPECT_EQ(reader.count(), 600);
    for (int n : {1, 2, 255, 256, 257, 512, 513, 599, 600}) {
        const auto covering = reader.read(n);
        ASSERT_TRUE(covering) << n;
        EXPECT_EQ(covering->number, n);
        EXPECT_EQ(covering->rows, BoardRows(Covering(board, n)));
        EXPECT_EQ(covering->timingLine + "\r\n", TimingLine(n * 0.01, n * 7));
        const auto veld = CoveringFromRows(board, covering->rows);
        ASSERT_TRUE(veld);
        EXPECT_EQ(*veld, Covering(board, n));
    }
    EXPECT_FALSE(reader.read(0));
    EXPECT_FALSE(reader.read(601));
    // In order, as an export reads them, and then back to an earlier one.
    for (int n = 250; n <= 600; ++n)
        ASSERT_EQ(reader.read(n)->rows, BoardRows(Covering(board, n))) << n;
    EXPECT_EQ(reader.read(3)->rows, BoardRows(Covering(board, 3)));
    EXPECT_EQ(reader.read(4)->rows, BoardRows(Covering(board, 4)));
}

TEST_F(LogReaderTest, FollowsALogThatGrowsIsCutShortOrCutBack) {
    SolutionLog log;
    ASSERT_TRUE(log.open(path));
    LogReader reader(path, board);
    ASSERT_TRUE(reader.refresh());
    EXPECT_EQ(reader.count(), 0);
    write(log, 1, 300);
    ASSERT_TRUE(reader.refresh());
    EXPECT_EQ(reader.count(), 300);
    // An entry written only in part is not counted until it is whole.
    log.LogLine(SolutionLabel(301) + ":");
    log.flush();
    ASSERT_TRUE(reader.refresh());
    EXPECT_EQ(reader.count(), 300);
    log.LogLine(BoardTranscript(Covering(board, 301), 3.01, 2107));
    log.flush();
    ASSERT_TRUE(reader.refresh());
    EXPECT_EQ(reader.count(), 301);
    EXPECT_EQ(reader.read(301)->rows, BoardRows(Covering(board, 301)));
    const std::uint64_t at100 = [&] {
        SolutionLog first;
        std::string other = (dir / "first.txt").string();
        EXPECT_TRUE(first.open(other));
        write(first, 1, 100);
        first.close();
        return static_cast<std::uint64_t>(fs::file_size(other));
    }();
    log.close();
    // A resumed run cuts the log back and writes on: other coverings under the same numbers.
    fs::resize_file(path, at100);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        for (int n = 101; n <= 150; ++n)
            out << SolutionLabel(n) << ":\r\n"
                << BoardTranscript(Covering(board, n + 1000), 0, n) << "\r\n";
    }
    ASSERT_TRUE(reader.refresh());
    EXPECT_EQ(reader.count(), 150);
    EXPECT_EQ(reader.read(120)->rows, BoardRows(Covering(board, 1120)));
    EXPECT_EQ(reader.read(100)->rows, BoardRows(Covering(board, 100)));
}

TEST(CoveringFromRows, RefusesRowsThatDoNotFitTheBoard) {
    const Veld board = Board();
    EXPECT_TRUE(CoveringFromRows(board, "111111\r\n11 111\r\n"));
    EXPECT_TRUE(CoveringFromRows(board, "111111\n11 111\n"));
    EXPECT_FALSE(CoveringFromRows(board, "111111\r\n111111\r\n")) << "a piece on the wall";
    EXPECT_FALSE(CoveringFromRows(board, "111111\r\n11 1*1\r\n")) << "an empty square";
    EXPECT_FALSE(CoveringFromRows(board, "11111\r\n11 111\r\n")) << "a short row";
    EXPECT_FALSE(CoveringFromRows(board, "111111\r\n")) << "a row missing";
    EXPECT_FALSE(CoveringFromRows(board, "111111\r\n11 111\r\n111111\r\n")) << "a row too many";
}

} // namespace
} // namespace tessal
