// Coverings as picture files: tessal-cli --png and --svg run as a script would run them,
// each picture checked against the covering the reference search finds, pixel by pixel
// for the PNG, shape by shape and by Qt's SVG renderer for the SVG; names that exist,
// resumed runs and files that cannot be written.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QXmlStreamReader>
#ifdef TESSAL_HAVE_QTSVG
#include <QSvgRenderer>
#endif

#include "model/analysis.h"
#include "model/puzzels.h"
#include "pictureexpectation.h"
#include "reference_run.h"
#include "render/picturefiles.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/checkpoint/checkpointwriter.h"
#include "solver/run/longrun.h"
#include "tests/reference/testboards.h"

#ifndef TESSAL_CLI
#error "TESSAL_CLI must name the tessal-cli binary"
#endif

namespace tessal {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using testing::ExpectedPixel;
using testing::NamedColour;

// Walls in the four corners, so the outlines along walls and the far edges are drawn.
const Lines CornerWalls = {"#.....#", ".......", ".......", "#.....#"};
const Lines TwelveByTwo = {"............", "............"};

struct CliRun {
    int exitCode = -1;
    std::string out, err;
};

// tessal-cli with `args`; `fileSizeLimit` caps every file it writes (a disk that fills).
CliRun RunCli(const QStringList& args, qint64 fileSizeLimit = 0) {
    QProcess process;
    if (fileSizeLimit > 0) {
        process.setChildProcessModifier([fileSizeLimit] {
            // Ignored, the limit makes a write fail instead of killing the process.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                               static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(QStringLiteral(TESSAL_CLI), args);
    CliRun run;
    if (!process.waitForFinished(60'000)) {
        ADD_FAILURE() << "tessal-cli did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

class PictureFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tessal-pictures-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    QString path(const std::string& name) const {
        return QString::fromStdString((dir_ / name).string());
    }

    QString writeBoard(const Lines& rows) {
        std::ofstream file(dir_ / "board.txt");
        for (const std::string& row : rows)
            file << row << '\n';
        return path("board.txt");
    }

    fs::path dir_;
};

// The reference search's coverings of a board, as grids.
std::vector<Veld> ReferenceCoverings(const Lines& rows, std::int64_t maxSolutions = 0) {
    PieceCatalogue pieces;
    pieces.InitPieces();
    Veld board = reference::FromRows(rows);
    AnalyseBoard(board, pieces);
    std::vector<Veld> coverings;
    for (const auto& solution : testing::ReferenceRun(rows, pieces, maxSolutions).run().solutions) {
        Veld covering = board;
        for (int r = 0; r < board.VeldHeight; ++r)
            for (int c = 0; c < board.VeldWidth; ++c) {
                const char ch =
                    solution.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                const std::string chars = "0123456789abcdefghijklmnopqrstuvwxy";
                if (ch != ' ')
                    covering.setCell(CellIndex(r, c),
                                     static_cast<std::int32_t>(chars.find(ch)) + 1);
            }
        coverings.push_back(covering);
    }
    return coverings;
}

std::string Name(int number, const char* extension) {
    char name[40];
    std::snprintf(name, sizeof name, "solution-%06d.%s", number, extension);
    return name;
}

std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first pixel of `image` that differs from the expectation for `covering` by more than
// `tolerance` in a channel, described.
std::string PixelMismatch(const QImage& image, const Veld& covering, int tolerance = 0) {
    if (image.size() != QSize(covering.VeldWidth * 20 + 2, covering.VeldHeight * 20 + 2))
        return "size " + std::to_string(image.width()) + "x" + std::to_string(image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor seen = image.pixelColor(x, y),
                expected = ExpectedPixel(covering, x, y);
                std::abs(seen.red() - expected.red()) > tolerance ||
                std::abs(seen.green() - expected.green()) > tolerance ||
                std::abs(seen.blue() - expected.blue()) > tolerance)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       image.pixelColor(x, y).name().toStdString() + ", expected " +
                       ExpectedPixel(covering, x, y).name().toStdString();
    return {};
}

// The shapes of an SVG picture: each path's id and fill.
struct SvgShapes {
    bool valid = false;
    QSize size;
    std::map<std::string, std::string> fills; // id -> fill
    int paths = 0;
};

SvgShapes ReadSvg(const QByteArray& bytes) {
    SvgShapes shapes;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("svg"))
            shapes.size = QSize(attributes.value(QLatin1String("width")).toInt(),
                                attributes.value(QLatin1String("height")).toInt());
        if (xml.name() == QLatin1String("path") &&
            attributes.value(QLatin1String("id")) != QLatin1String("frame")) {
            ++shapes.paths;
            shapes.fills[attributes.value(QLatin1String("id")).toString().toStdString()] =
                attributes.value(QLatin1String("fill")).toString().toStdString();
        }
    }
    shapes.valid = !xml.hasError();
    return shapes;
}

TEST_F(PictureFilesTest, PngAndSvgOfEveryCovering) {
    const std::vector<Veld> coverings = ReferenceCoverings(CornerWalls, 6);
    ASSERT_EQ(coverings.size(), 6u);
    const CliRun run = RunCli({"--board", writeBoard(CornerWalls), "--max-solutions", "6",
                               "--quiet", "--png", path("png"), "--svg", path("svg")});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::set<std::string> pngs, svgs;
    for (int k = 1; k <= 6; ++k) {
        pngs.insert(Name(k, "png"));
        svgs.insert(Name(k, "svg"));
    }
    EXPECT_EQ(FilesIn(dir_ / "png"), pngs);
    EXPECT_EQ(FilesIn(dir_ / "svg"), svgs);

    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE("solution " + std::to_string(k));
        const Veld& covering = coverings[static_cast<std::size_t>(k - 1)];
        QImage png(path("png/" + Name(k, "png")), "PNG");
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(PixelMismatch(png.convertToFormat(QImage::Format_RGB32), covering), "");

        QFile file(path("svg/" + Name(k, "svg")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        const SvgShapes shapes = ReadSvg(svg);
        ASSERT_TRUE(shapes.valid);
        EXPECT_EQ(shapes.size, png.size());
        // One outlined shape per piece of the covering, in the piece's colour.
        std::map<std::string, std::string> expected;
        for (int index = 0; index < VeldCells; ++index) {
            const std::int32_t code = covering.cell(index);
            if (code > 0)
                expected["piece-" + std::to_string(code)] = NamedColour(code).name().toStdString();
        }
        EXPECT_EQ(shapes.fills, expected);
        EXPECT_EQ(shapes.paths, 4);
#ifdef TESSAL_HAVE_QTSVG
        QSvgRenderer renderer(svg);
        ASSERT_TRUE(renderer.isValid());
        for (const int zoom : {1, 3}) {
            QImage drawn(png.size() * zoom, QImage::Format_RGB32);
            drawn.fill(Qt::magenta);
            QPainter painter(&drawn);
            renderer.render(&painter);
            painter.end();
            // The centre of every square in its colour (white for the walls), the frame black.
            for (int r = 0; r < covering.VeldHeight; ++r)
                for (int c = 0; c < covering.VeldWidth; ++c) {
                    const QPoint centre((c * 20 + 11) * zoom, (r * 20 + 11) * zoom);
                    EXPECT_EQ(drawn.pixelColor(centre),
                              ExpectedPixel(covering, c * 20 + 11, r * 20 + 11))
                        << "zoom " << zoom << " square " << r << "," << c;
                }
            EXPECT_EQ(drawn.pixelColor(0, drawn.height() / 2), QColor(Qt::black));
            EXPECT_EQ(drawn.pixelColor(drawn.width() - 1, drawn.height() / 2), QColor(Qt::black));
            // At 1:1 the vector picture is the PNG, but for the smoothing where outlines meet.
            if (zoom == 1) {
                EXPECT_EQ(PixelMismatch(drawn, covering, 64), "");
            }
        }
#endif
    }
}

TEST_F(PictureFilesTest, EmptySquaresAreOneShapeAndWallsStayWhite) {
    // Not a covering: the empty squares are drawn as the window draws them.
    Veld board = reference::FromRows({"#..", "...", "..#"});
    board.setCell(CellIndex(1, 1), 7);
    const QByteArray svg = QByteArray::fromStdString(render::BoardSvg(board));
    const SvgShapes shapes = ReadSvg(svg);
    ASSERT_TRUE(shapes.valid);
    EXPECT_EQ(shapes.fills, (std::map<std::string, std::string>{
                                {"empty", NamedColour(0).name().toStdString()},
                                {"piece-7", NamedColour(7).name().toStdString()}}));
    EXPECT_EQ(PixelMismatch(render::BoardImage(board), board), "");
#ifdef TESSAL_HAVE_QTSVG
    QSvgRenderer renderer(svg);
    QImage drawn(render::BoardImage(board).size(), QImage::Format_RGB32);
    drawn.fill(Qt::magenta);
    QPainter painter(&drawn);
    renderer.render(&painter);
    painter.end();
    // The empty region has a hole where piece 7 lies.
    EXPECT_EQ(PixelMismatch(drawn, board, 64), "");
#endif
}

TEST_F(PictureFilesTest, NamesThatExistAreReplacedOnlyWhenForced) {
    const QString board = writeBoard(TwelveByTwo);
    fs::create_directories(dir_ / "svg");
    { std::ofstream(dir_ / "svg" / Name(2, "svg")) << "an earlier picture"; }
    { std::ofstream(dir_ / "old.log") << "an earlier log"; }
    // Refused before anything is written: not the pictures, not the log. An earlier log
    // is refused as an earlier picture is; the new log is refused for the picture.
    struct Refusal {
        const char* log;
        std::string says;
    };
    for (const Refusal& r : {Refusal{"old.log", path("old.log").toStdString() + ": the log exists"},
                             Refusal{"new.log", Name(2, "svg") + " exists already"}}) {
        SCOPED_TRACE(r.log);
        const CliRun refused = RunCli({"--board", board, "--quiet", "--log", path(r.log), "--svg",
                                       path("svg"), "--png", path("png")});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find(r.says), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(ReadText(dir_ / "svg" / Name(2, "svg")), "an earlier picture");
        EXPECT_EQ(ReadText(dir_ / "old.log"), "an earlier log");
        EXPECT_FALSE(fs::exists(dir_ / "new.log"));
        EXPECT_EQ(FilesIn(dir_ / "svg"), std::set<std::string>{Name(2, "svg")});
        EXPECT_FALSE(fs::exists(dir_ / "png"));
    }

    // Other files in the directory are no obstacle; --force replaces the earlier picture.
    fs::create_directories(dir_ / "png");
    { std::ofstream(dir_ / "png" / "solution-1.png") << "not a picture of a run"; }
    const CliRun forced = RunCli(
        {"--board", board, "--quiet", "--svg", path("svg"), "--png", path("png"), "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    const std::size_t solutions = ReferenceCoverings(TwelveByTwo).size();
    EXPECT_EQ(FilesIn(dir_ / "svg").size(), solutions);
    EXPECT_EQ(FilesIn(dir_ / "png").size(), solutions + 1);
    EXPECT_TRUE(ReadSvg(QByteArray::fromStdString(ReadText(dir_ / "svg" / Name(2, "svg")))).valid);
}

TEST_F(PictureFilesTest, ResumedRunGoesOnNumbering) {
    // A run of the board interrupted after its third covering, saved as a checkpoint.
    Catalogue catalogue = MakeCatalogue();
    Veld board = reference::FromRows(TwelveByTwo);
    AnalyseBoard(board, catalogue.pieces);
    struct StopAfterThree : LongRunListener {
        int seen = 0;
        // The fourth is refused: the run stops before it, as at an interrupt.
        bool solution(std::int64_t, std::int64_t, std::string_view) override { return ++seen <= 3; }
    } listener;
    RunRequest request;
    request.board = board;
    request.pieces = catalogue.pieces;
    request.refreshInterval = 1; // the interrupt is seen right after the third covering
    LongRun longRun(request);
    const LongRunResult result = longRun.run(listener, nullptr);
    ASSERT_TRUE(result.interrupted);
    ASSERT_EQ(result.solutionCount, 3);
    Checkpoint checkpoint;
    checkpoint.board = reference::FromRows(TwelveByTwo);
    checkpoint.position = result.position;
    const std::string saved = (dir_ / "run.checkpoint").string();
    WriteCheckpointFile(saved, checkpoint);

    // The first part's pictures stay; the resumed run writes the rest, numbered on.
    fs::create_directories(dir_ / "png");
    for (int k = 1; k <= 3; ++k)
        std::ofstream(dir_ / "png" / Name(k, "png")) << "first part " << k;
    const CliRun resumed =
        RunCli({"--resume", QString::fromStdString(saved), "--quiet", "--png", path("png")});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    const std::vector<Veld> coverings = ReferenceCoverings(TwelveByTwo);
    ASSERT_GT(coverings.size(), 4u);
    std::set<std::string> expected;
    for (std::size_t k = 1; k <= coverings.size(); ++k)
        expected.insert(Name(static_cast<int>(k), "png"));
    EXPECT_EQ(FilesIn(dir_ / "png"), expected);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(ReadText(dir_ / "png" / Name(k, "png")), "first part " + std::to_string(k));
    for (std::size_t k = 4; k <= coverings.size(); ++k) {
        QImage png(path("png/" + Name(static_cast<int>(k), "png")), "PNG");
        EXPECT_EQ(PixelMismatch(png.convertToFormat(QImage::Format_RGB32), coverings[k - 1]), "")
            << k;
    }

    // A picture the resumed run would write again is refused like any other.
    const CliRun again =
        RunCli({"--resume", QString::fromStdString(saved), "--quiet", "--png", path("png")});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.err.find(Name(4, "png") + " exists already"), std::string::npos) << again.err;
}

TEST_F(PictureFilesTest, PictureOnAFullDevice) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
    // A name that leads to a device is written to, never replaced by a plain file.
    fs::create_directories(dir_ / "png");
    fs::create_symlink("/dev/full", dir_ / "png" / Name(1, "png"));
    const CliRun run =
        RunCli({"--board", writeBoard(TwelveByTwo), "--quiet", "--force", "--png", path("png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot write picture " + (dir_ / "png" / Name(1, "png")).string()),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(std::strerror(ENOSPC)), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "png" / Name(1, "png")));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(PictureFilesTest, DirectoryThatCannotBeUsed) {
    const QString board = writeBoard(TwelveByTwo);
    { std::ofstream(dir_ / "plain") << "a file"; }
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"a file in the way", {"--png", path("plain")}, 1, "cannot make the picture directory"},
        {"below a file", {"--svg", path("plain/pictures")}, 1, "cannot make the picture directory"},
        {"no directory named", {"--png", ""}, 2, "option --png needs a directory name"},
        {"no value", {"--svg"}, 2, "option --svg needs a value"},
        {"--force alone", {"--force"}, 2, "option --force only applies to the pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunCli(QStringList{"--board", board, "--quiet"} + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(ReadText(dir_ / "plain"), "a file");

    // A folder without the right to write in it; root writes anywhere.
    if (geteuid() != 0) {
        fs::create_directories(dir_ / "locked");
        fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        const CliRun run = RunCli({"--board", board, "--quiet", "--png", path("locked")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(
            run.err.find("cannot write pictures there: " + std::string(std::strerror(EACCES))),
            std::string::npos)
            << run.err;
        fs::permissions(dir_ / "locked", fs::perms::owner_all);
    }
}

// A picture that cannot be written ends the run at its covering, as a covering that cannot
// be logged does: the summary shows that covering with its own move count, whatever --jobs
// says and in either order.
TEST_F(PictureFilesTest, FailedPictureEndsTheRunAtItsCovering) {
    const Lines rows(6, ".......");
    const QString board = writeBoard(rows);
    PieceCatalogue pieces;
    pieces.InitPieces();
    Veld analysed = reference::FromRows(rows);
    AnalyseBoard(analysed, pieces);
    const auto scanFirst = testing::ReferenceRun(rows, pieces, 1).run().solutions;
    ASSERT_EQ(scanFirst.size(), 1u);
    static const std::regex firstBlock(
        R"(Solution 1:\n((?:[^\n]*\n)*?) *[0-9]+\.[0-9]+ sec, ([0-9]+) moves\.\n)");
    for (const QString order : {"scan", "fewest"}) {
        SCOPED_TRACE(order.toStdString());
        // The first covering as a run without pictures shows it.
        const CliRun first = RunCli({"--board", board, "--order", order, "--max-solutions", "1"});
        ASSERT_EQ(first.exitCode, 0) << first.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(first.out, m, firstBlock)) << first.out;
        const std::string covering = m[1].str(), moves = m[2].str();
        if (order == "scan") {
            std::string expected;
            for (const std::string& row : scanFirst.front().rows)
                expected += row + "\n";
            ASSERT_EQ(covering, expected);
            ASSERT_EQ(moves, std::to_string(scanFirst.front().moves));
        }
        for (const QString jobs : {"1", "2"}) {
            SCOPED_TRACE("--jobs " + jobs.toStdString());
            fs::remove_all(dir_ / "png");
            // No picture fits in 100 bytes.
            const CliRun run = RunCli({"--board", board, "--order", order, "--jobs", jobs,
                                       "--max-moves", "2000000", "--quiet", "--png", path("png")},
                                      100);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find("cannot write picture"), std::string::npos) << run.err;
            const std::string summary = "Stopped\nmoves: " + moves + "\nsolutions: 0\n" + covering;
            EXPECT_TRUE(run.out.size() >= summary.size() &&
                        run.out.compare(run.out.size() - summary.size(), summary.size(), summary) ==
                            0)
                << run.out;
        }
    }
}

TEST_F(PictureFilesTest, FullDiskStopsTheRunAndKeepsTheOldPicture) {
    const QString board = writeBoard(TwelveByTwo);
    const CliRun first = RunCli({"--board", board, "--quiet", "--png", path("png")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string before = ReadText(dir_ / "png" / Name(1, "png"));
    const std::set<std::string> pictures = FilesIn(dir_ / "png");
    // Replacing them on a disk that takes no file of more than 100 bytes: the first new
    // picture cannot be written, the run stops, and the old picture is whole.
    const CliRun run = RunCli({"--board", board, "--quiet", "--force", "--png", path("png")}, 100);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot write picture " + (dir_ / "png" / Name(1, "png")).string()),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("Stopped"), std::string::npos) << run.out;
    EXPECT_EQ(ReadText(dir_ / "png" / Name(1, "png")), before);
    EXPECT_EQ(FilesIn(dir_ / "png"), pictures); // no half-written file left beside them
}

} // namespace
} // namespace tessal
