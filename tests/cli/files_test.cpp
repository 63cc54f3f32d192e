// What tessal-cli does with the files around a run: links it must not write through, files
// another run is using, an earlier log, boards it cannot cover and messages about them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/boardtext.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/checkpoint/checkpointwriter.h"
#include "tests/longrun/child_process.h"

namespace tessal {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using Args = std::vector<std::string>;

// Reads in binary mode so that CR LF endings reach the comparisons unchanged. A file that cannot
// be opened gives an empty string, so a result of "" does not tell a missing file from an empty
// one.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Twelve squares with sixteen coverings: a run of a few milliseconds.
const char* const SmallBoard = "............\n............\n";
// Must not be empty: a run that merely truncated the file through a link would then leave nothing
// for the comparison to notice.
const char* const Precious = "someone's data\n";

// Gives each test a fresh folder holding board.txt, and removes it afterwards. Tests name files
// relative to that folder: fill() expands them in command lines, path() in expected messages, and
// write() creates them.
class CliFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in this string, so it has to be a mutable buffer, and dir
        // may be set from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "tessal-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir = pattern;
        std::ofstream(dir / "board.txt", std::ios::binary) << SmallBoard;
    }
    void TearDown() override {
        std::error_code ignored;
        // Gives the owner full rights again on the folder that MessagesSayWhatIsWrong restricts,
        // so that remove_all can empty it. The other tests have no such folder, hence the ignored
        // error.
        fs::permissions(dir / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    // "{dir}" in an argument becomes the test's folder.
    Args fill(Args args) const {
        // Replaces every "{dir}", searching from the start again after each replacement:
        // "{dir}/c.ck" becomes the folder's path followed by "/c.ck". The loop ends because the
        // folder's own path is expected not to contain "{dir}".
        for (std::string& a : args)
            for (std::size_t at; (at = a.find("{dir}")) != std::string::npos;)
                a.replace(at, 5, dir.string());
        return args;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Replaces whatever the file held before, and binary mode writes "\r\n" exactly as given.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    fs::path dir;
};

// ---- Links --------------------------------------------------------------------------------

struct LinkCase {
    const char* name;
    const char* link;   // made in the folder, leading to `target`
    const char* target; // relative to the link's folder
    Args args;
    // 2 where the link is there at the start and the run is refused, 1 where it appears later and
    // the save fails.
    int exitCode;
    const char* says;
    bool madeDuringRun = false; // after the run has printed its first line
};

// Each case plants a link where the tool is about to write, runs the tool, then checks three
// things: the exit code and message, that the target kept its bytes, and that the link itself is
// still there.
TEST_F(CliFilesTest, WritesNeverFollowALinkToAFile) {
    const Args board = {"--board", "{dir}/board.txt"};
    // clang-format off
    const LinkCase cases[] = {
        {"a picture, replaced with --force", "pd/solution-000003.png", "../precious.txt", {"--png", "{dir}/pd", "--force"}, 2, "symbolic link"},
        {"an SVG picture", "pd/solution-000001.svg", "../precious.txt", {"--svg", "{dir}/pd", "--force"}, 2, "symbolic link"},
        {"the checkpoint's temporary file", "c5.ck.tmp", "precious.txt", {"--checkpoint", "{dir}/c5.ck"}, 2, "symbolic link"},
        {"the checkpoint's lock file", "c5.ck.lock", "precious.txt", {"--checkpoint", "{dir}/c5.ck"}, 2, "symbolic link"},
        {"the log", "run.log", "precious.txt", {"--log", "{dir}/run.log", "--force"}, 2, "symbolic link"},
        {"the log, a link to nothing", "run.log", "missing.txt", {"--log", "{dir}/run.log"}, 2, "symbolic link"},
        {"the checkpoint's temporary file, made during the run", "c6.ck.tmp", "precious.txt", {"--checkpoint", "{dir}/c6.ck"}, 1, "symbolic link", true},
    }; // clang-format on
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that damage done in one case does not show up as a
        // failure in the next.
        write("precious.txt", Precious);
        fs::create_directories(dir / "pd");
        // The target is resolved from the link's own folder: "../precious.txt" in pd and
        // "precious.txt" beside board.txt both lead to the same file.
        const fs::path link = dir / c.link;
        Args args = board;
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.madeDuringRun) {
            // A run that goes on until it is stopped, then saves its checkpoint.
            args = {"--puzzle", "1", "--quiet", "--checkpoint", "{dir}/c6.ck"};
            Child child(fill(args));
            // The first output shows that the run has got past its start, where a link already in
            // place would have been refused with 2. Only then may the link be made, so that the
            // save after SIGINT is what meets it.
            ASSERT_TRUE(child.readUntil([](const std::string& out) { return !out.empty(); },
                                        std::chrono::seconds(60)));
            fs::create_symlink(c.target, link);
            child.signal(SIGINT);
            EXPECT_EQ(child.finish(), c.exitCode) << child.err();
            EXPECT_TRUE(Contains(child.err(), c.says)) << child.err();
        } else {
            fs::create_symlink(c.target, link);
            const testing::Finished run = testing::RunToEnd(fill(args));
            EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
            EXPECT_EQ(run.out, "") << "nothing may run";
            EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        }
        EXPECT_EQ(ReadFile(dir / "precious.txt"), Precious);
        // This file would appear if the log had been opened through the dangling link, since
        // creating a file follows the link to its missing target.
        EXPECT_FALSE(fs::exists(dir / "missing.txt"));
        // is_symlink looks at the link and not at its target, so this also fails if the tool put a
        // regular file in the link's place.
        EXPECT_TRUE(fs::is_symlink(link));
        // Removes the link, not its target. Two cases use run.log, and create_symlink throws if
        // the name is taken.
        fs::remove(link);
    }
    // A link to a device names a stream, not a file that could be lost: written through.
    fs::create_symlink("/dev/null", dir / "null.log");
    const testing::Finished run =
        testing::RunToEnd(fill({"--board", "{dir}/board.txt", "--log", "{dir}/null.log"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// ---- Locks --------------------------------------------------------------------------------

struct LockCase {
    const char* name;
    Args args;
    // A bare name, which path() extends to the full path expected in the message.
    const char* inUse; // the file the message names
};

// One run holds c.ck and its log while four others try to take one of them; then the lock's fate
// is checked after an orderly stop and after a kill.
TEST_F(CliFilesTest, ACheckpointAndALogServeOneRunAtATime) {
    // A checkpoint of puzzle 1, saved at once: the run it resumes goes on until stopped.
    {
        // This run is given the log as well, and the later --resume commands do not name it: the
        // second case expects run.log to be in use all the same, so the log has to come from the
        // checkpoint.
        Child first(fill(
            {"--puzzle", "1", "--quiet", "--checkpoint", "{dir}/c.ck", "--log", "{dir}/run.log"}));
        ASSERT_TRUE(first.readUntil([](const std::string& out) { return !out.empty(); },
                                    std::chrono::seconds(60)));
        first.signal(SIGINT);
        // 130 is 128 + 2, the number of SIGINT: the run was stopped by the signal and did not
        // reach its end.
        ASSERT_EQ(first.finish(), 130) << first.err();
    }
    // Compared after every refused run. The comparison also relies on the resumed run not saving
    // to c.ck before it is stopped below.
    const std::string checkpoint = ReadFile(dir / "c.ck");
    Child running(fill({"--resume", "{dir}/c.ck", "--quiet"}));
    // Waits until the resumed run is under way; a rival started earlier could win the lock itself.
    ASSERT_TRUE(running.readUntil([](const std::string& out) { return !out.empty(); },
                                  std::chrono::seconds(60)));
    // clang-format off
    const LockCase cases[] = {
        {"the same checkpoint resumed", {"--resume", "{dir}/c.ck", "--quiet"}, "c.ck"},
        {"resumed to another checkpoint, the same log", {"--resume", "{dir}/c.ck", "--checkpoint", "{dir}/other.ck"}, "run.log"},
        {"a new run to the same checkpoint", {"--board", "{dir}/board.txt", "--checkpoint", "{dir}/c.ck"}, "c.ck"},
        {"a new run to the same log", {"--board", "{dir}/board.txt", "--log", "{dir}/run.log", "--force"}, "run.log"},
    }; // clang-format on
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::Finished run = testing::RunToEnd(fill(c.args));
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Contains(run.err, path(c.inUse) + " is in use by another run")) << run.err;
        EXPECT_EQ(ReadFile(dir / "c.ck"), checkpoint);
        // The second case names a checkpoint that is free, yet the busy log must stop it before it
        // creates that file.
        EXPECT_FALSE(fs::exists(dir / "other.ck"));
    }
    running.signal(SIGINT);
    EXPECT_EQ(running.finish(), 130) << running.err();
    EXPECT_FALSE(fs::exists(dir / "c.ck.lock")) << "the lock file outlived its run";

    // A run killed outright leaves its lock file, but no lock: the next run goes ahead.
    Child killed(fill({"--resume", "{dir}/c.ck", "--quiet"}));
    ASSERT_TRUE(killed.readUntil([](const std::string& out) { return !out.empty(); },
                                 std::chrono::seconds(60)));
    // SIGKILL cannot be caught, so the run has no chance to remove its lock file. That is why the
    // file is expected to exist below, and why its presence alone must not count as a lock.
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.finish(), 128 + SIGKILL);
    EXPECT_TRUE(fs::exists(dir / "c.ck.lock"));
    const testing::Finished after =
        testing::RunToEnd(fill({"--board", "{dir}/board.txt", "--checkpoint", "{dir}/c.ck"}));
    EXPECT_EQ(after.exitCode, 0) << after.err;
}

// ---- An earlier log -----------------------------------------------------------------------

struct LogCase {
    const char* name;
    // "-" and "" are different cases: no file at all, and a file of no bytes. Both let the run go
    // ahead without --force.
    std::string before; // the log's bytes before the run; "-" for none
    bool force;
    int exitCode;
};

TEST_F(CliFilesTest, AnEarlierLogIsReplacedOnlyWithForce) {
    // The log of a run on a fresh name, to compare the replaced log with.
    const testing::Finished reference =
        testing::RunToEnd(fill({"--board", "{dir}/board.txt", "--log", "{dir}/fresh.log"}));
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const std::string fresh = ReadFile(dir / "fresh.log");
    // SmallBoard has sixteen coverings, so this entry shows that the reference log is complete
    // before anything is measured against it.
    ASSERT_TRUE(Contains(fresh, "Solution 16:\r\n"));
    // The last case starts with twice the bytes of a full log. Overwriting from the beginning
    // without truncating would leave the second half behind, and the size check below would catch
    // it.
    const LogCase cases[] = {
        {"no log yet", "-", false, 0},
        {"an empty file", "", false, 0},
        {"an earlier log", "Solution 1:\r\n", false, 2},
        {"an earlier log, forced", "Solution 1:\r\n", true, 0},
        {"a longer earlier log, forced", fresh + fresh, true, 0},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log left by the case before; remove does not fail if there is none.
        fs::remove(dir / "run.log");
        if (c.before != "-") write("run.log", c.before);
        Args args = {"--board", "{dir}/board.txt", "--log", "{dir}/run.log"};
        if (c.force) args.push_back("--force");
        const testing::Finished run = testing::RunToEnd(fill(args));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode == 0) {
            // The same entries as the reference's; only the seconds may differ.
            EXPECT_EQ(ReadFile(dir / "run.log").size(), fresh.size());
            EXPECT_TRUE(Contains(ReadFile(dir / "run.log"), "Solution 16:\r\n"));
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(Contains(run.err, path("run.log") + ": the log exists already")) << run.err;
            EXPECT_TRUE(Contains(run.err, "--force")) << run.err;
            // A refused run must leave the earlier log byte for byte as it was.
            EXPECT_EQ(ReadFile(dir / "run.log"), c.before);
        }
    }
}

// ---- Messages -----------------------------------------------------------------------------

struct MessageCase {
    const char* name;
    Args args;
    int exitCode;
    // Every one of these must appear in the error output, and none of those in saysNot.
    std::vector<std::string> says;
    std::vector<std::string> saysNot;
    // No limit by default. The fields are filled by position, so a case that sets stdoutFile has
    // to spell out RLIM_INFINITY first.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    const char* stdoutFile = nullptr;
};

TEST_F(CliFilesTest, MessagesSayWhatIsWrong) {
    // A checkpoint whose lines a text copy turned into CR LF.
    Checkpoint saved;
    // nullopt means that the text was parsed; the board goes into the checkpoint through the
    // second argument.
    ASSERT_EQ(ParseBoardText(SmallBoard, saved.board), std::nullopt);
    std::string crlf;
    for (char ch : SerializeCheckpoint(saved))
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    write("crlf.ck", crlf);
    // A folder without the right to make files in it; root makes files anywhere, but
    // /proc takes none from anyone.
    fs::create_directories(dir / "locked");
    // Read and execute without write: the folder can be entered, but no file can be made in it.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string noFiles = geteuid() == 0 ? "/proc" : path("locked");
    // clang-format off
    const MessageCase cases[] = {
        {"a CR LF checkpoint", {"--resume", "{dir}/crlf.ck"}, 2, {"CR LF"}, {"version 3 is not supported"}},
        {"--checkpoint where no file can be made", {"--board", "{dir}/board.txt", "--checkpoint", noFiles + "/run.ck"}, 2, {noFiles + "/run.ck", "cannot write a checkpoint in that folder"}, {}},
        {"a full log before the first checkpoint", {"--board", "{dir}/board.txt", "--log", "{dir}/run.log", "--checkpoint", "{dir}/run.ck"}, 1, {"none to resume"}, {"--resume"}, 150},
        {"--help to a full disk", {"--help"}, 1, {"cannot write standard output"}, {}, RLIM_INFINITY, "/dev/full"},
        {"an estimate to a full disk", {"--board", "{dir}/board.txt", "--estimate", "--probes", "10"}, 1, {"cannot write standard output"}, {}, RLIM_INFINITY, "/dev/full"},
    }; // clang-format on
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Child::Command command = Child::CliCommand(fill(c.args));
        command.fileSizeLimit = c.fileSizeLimit;
        // Every write to /dev/full fails with "no space left", which stands in for a full disk.
        // Without a file named here the command keeps the output it was built with.
        if (c.stdoutFile) command.stdoutFile = c.stdoutFile;
        const testing::Finished run = testing::RunToEnd(std::move(command));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        for (const std::string& s : c.says)
            EXPECT_TRUE(Contains(run.err, s)) << "'" << s << "' in: " << run.err;
        for (const std::string& s : c.saysNot)
            EXPECT_FALSE(Contains(run.err, s)) << "'" << s << "' in: " << run.err;
        // Matters for the full log, the one case that names this path: its message says there is
        // nothing to resume, so no checkpoint may lie there.
        EXPECT_FALSE(fs::exists(dir / "run.ck"));
    }
}

// ---- Boards that cannot be covered ----------------------------------------------------------

struct BoardCase {
    const char* name;
    std::string text;
    Args args;
    int exitCode;
    // On exit code 2 this is looked for anywhere in the error output; on 0 it must equal the
    // second line of standard output exactly.
    std::string line; // the line after the analysis, or the message; empty: none
};

// A board with a wrong number of squares still runs and exits with 0 after the line that names the
// reason, while a board without squares is refused with 2.
TEST_F(CliFilesTest, BoardsWithoutACoveringAreNamedBeforeTheRun) {
    // Eight rows of 27 make 216 squares, which is 36 * 6: the count passes the test for a multiple
    // of 6 and fails only against the 210 of 35 pieces.
    const std::string row27(27, '.');
    std::string board216, board217;
    for (int r = 0; r < 8; ++r)
        board216 += row27 + "\n";
    // One more square, in a short last row, makes 217. That is both over 210 and no multiple of 6,
    // so the expected line fixes which reason is given first.
    board217 = board216 + ".\n";
    // clang-format off
    const BoardCase cases[] = {
        {"twelve squares", SmallBoard, {}, 0, ""},
        {"seven squares", ".......\n", {}, 0, "The board has 7 squares, not a multiple of 6: it cannot be covered."},
        {"seven squares, fewest order", ".......\n", {"--order", "fewest"}, 0, "The board has 7 squares, not a multiple of 6: it cannot be covered."},
        {"216 squares", board216, {"--max-moves", "1000"}, 0, "The board has 216 squares, more than the 210 of all 35 pieces: it cannot be covered."},
        {"217 squares", board217, {"--max-moves", "1000"}, 0, "The board has 217 squares, not a multiple of 6: it cannot be covered."},
        {"walls only", "#\n", {}, 2, "no squares, only walls"},
        {"walls only, fewest order", "##\n##\n", {"--order", "fewest"}, 2, "no squares, only walls"},
        {"walls only, with a log and pictures", "###\n", {"--log", "{dir}/run.log", "--png", "{dir}/pd", "--max-solutions", "1"}, 2, "no squares, only walls"},
    }; // clang-format on
    for (const BoardCase& c : cases) {
        SCOPED_TRACE(c.name);
        write("cases.txt", c.text);
        Args args = {"--board", "{dir}/cases.txt", "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testing::Finished run = testing::RunToEnd(fill(args));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode == 2) {
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(Contains(run.err, c.line)) << run.err;
            // The refusal has to come before any output is prepared: neither the log nor the
            // picture folder may have been made.
            EXPECT_FALSE(fs::exists(dir / "run.log"));
            EXPECT_FALSE(fs::exists(dir / "pd"));
            continue;
        }
        // The analysis label, then the line, before the run's summary.
        const std::size_t labelEnd = run.out.find('\n');
        ASSERT_NE(labelEnd, std::string::npos) << run.out;
        // Takes the second line without its newline. For "label\nReady\n" labelEnd is 5 and the
        // next newline is at 11, so 11 - 5 - 1 = 5 characters from position 6 give "Ready". If
        // there is no second newline, substr stops at the end of the text.
        const std::string next =
            run.out.substr(labelEnd + 1, run.out.find('\n', labelEnd + 1) - labelEnd - 1);
        // With no reason to give, the summary must follow the label directly, and it starts with
        // one of these two words.
        if (c.line.empty())
            EXPECT_TRUE(next == "Ready" || next == "Stopped") << run.out;
        else
            EXPECT_EQ(next, c.line) << run.out;
    }
    // A checkpoint of a board without squares is refused as the board is.
    Checkpoint walls;
    // The parser accepts a board of walls only, so such a checkpoint can be written here, and the
    // refusal has to come from the tool when it resumes.
    ASSERT_EQ(ParseBoardText("#\n", walls.board), std::nullopt);
    WriteCheckpointFile(path("walls.ck"), walls);
    const testing::Finished resumed = testing::RunToEnd(fill({"--resume", "{dir}/walls.ck"}));
    EXPECT_EQ(resumed.exitCode, 2) << resumed.err;
    EXPECT_TRUE(Contains(resumed.err, "no squares, only walls")) << resumed.err;
}

// A named pipe that no one writes to is no board, and must not hold the tool up for ever.
TEST_F(CliFilesTest, ABoardPipeWithoutAWriterIsRefused) {
    // Opening a pipe for reading normally waits until someone opens it for writing, and nothing in
    // this test does.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0) << std::strerror(errno);
    const testing::Finished run = testing::RunToEnd(fill({"--board", "{dir}/fifo"}));
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, path("fifo") + ": cannot read the board file")) << run.err;
}

} // namespace
} // namespace tessal
