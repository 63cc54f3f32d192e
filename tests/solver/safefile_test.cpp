// Opening the files of a run without following links to files, replacing a file whole, and
// the locks that keep a checkpoint and a log to one run.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "solver/formats/durablefile.h"
#include "solver/formats/safefile.h"
#include "solver/run/runlock.h"

namespace tessal {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessal-safefile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir = pattern;
        std::ofstream(dir / "data.txt", std::ios::binary) << Data;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string path(const char* name) const { return (dir / name).string(); }

    static constexpr const char* Data = "someone's data\n";
    fs::path dir;
};

enum class Stands { Nothing, File, LinkToFile, LinkToNothing, LinkToDevice, Fifo };

struct OpenCase {
    const char* name;
    Stands stands;     // what is at the name before it is opened
    bool replaceOpens; // OpenToReplace gives a descriptor
    bool ownOpens;     // OpenOwnFile gives a descriptor
};

TEST_F(SafeFileTest, NamesAreOpenedButLinksToFilesAreNotFollowed) {
    const OpenCase cases[] = {
        {"a new name", Stands::Nothing, true, true},
        {"a file of an earlier run", Stands::File, true, true},
        {"a link to someone's file", Stands::LinkToFile, false, false},
        {"a link to nothing", Stands::LinkToNothing, false, false},
        {"a link to a device", Stands::LinkToDevice, true, false},
        {"a named pipe, for a file of the run's own", Stands::Fifo, false, false},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool own : {false, true}) {
            SCOPED_TRACE(own ? "OpenOwnFile" : "OpenToReplace");
            // Set up anew for each way of opening.
            const fs::path name = dir / "name";
            fs::remove(name);
            fs::remove(dir / "nowhere.txt");
            switch (c.stands) {
            case Stands::Nothing:
                break;
            case Stands::File:
                std::ofstream(name, std::ios::binary) << "an earlier run's bytes";
                break;
            case Stands::LinkToFile:
                fs::create_symlink("data.txt", name);
                break;
            case Stands::LinkToNothing:
                fs::create_symlink("nowhere.txt", name);
                break;
            case Stands::LinkToDevice:
                fs::create_symlink("/dev/null", name);
                break;
            case Stands::Fifo:
                ASSERT_EQ(mkfifo(name.c_str(), 0600), 0) << std::strerror(errno);
                break;
            }
            if (c.stands == Stands::Fifo && !own) continue; // a log waits for its reader
            std::string error;
            const int fd =
                own ? OpenOwnFile(name.string(), error) : OpenToReplace(name.string(), error);
            const bool opens = own ? c.ownOpens : c.replaceOpens;
            EXPECT_EQ(fd >= 0, opens) << error;
            if (fd >= 0) {
                EXPECT_EQ(write(fd, "new", 3), 3);
                close(fd);
                if (c.stands != Stands::LinkToDevice) {
                    EXPECT_EQ(ReadFile(name), "new");
                }
            } else {
                EXPECT_FALSE(error.empty());
            }
            const bool link = c.stands == Stands::LinkToFile || c.stands == Stands::LinkToNothing;
            EXPECT_EQ(CheckNotLinkToFile(name.string()).has_value(), link);
            EXPECT_EQ(ReadFile(dir / "data.txt"), Data);
            EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
        }
    }
}

TEST_F(SafeFileTest, ACheckpointAndALogHaveOneRunAtATime) {
    const std::string checkpoint = path("run.ck"), log = path("data.txt");
    {
        RunLock first;
        ASSERT_EQ(first.lockCheckpoint(checkpoint), std::nullopt);
        ASSERT_EQ(first.lockLog(log), std::nullopt);
        EXPECT_TRUE(fs::exists(checkpoint + ".lock"));
        // Locks are held on open files, so a second holder in the same process is refused
        // as another process would be.
        RunLock second;
        const auto busy = second.lockCheckpoint(checkpoint);
        ASSERT_TRUE(busy.has_value());
        EXPECT_NE(busy->find(checkpoint + " is in use by another run"), std::string::npos) << *busy;
        const auto busyLog = second.lockLog(log);
        ASSERT_TRUE(busyLog.has_value());
        EXPECT_NE(busyLog->find(log + " is in use"), std::string::npos) << *busyLog;
        // A log that is no regular file is not locked: /dev/null serves any number of runs.
        EXPECT_EQ(second.lockLog("/dev/null"), std::nullopt);
        EXPECT_EQ(first.lockLog(path("missing.log")), std::nullopt);
    }
    EXPECT_FALSE(fs::exists(checkpoint + ".lock")) << "released, the lock file goes";
    EXPECT_EQ(ReadFile(log), Data) << "a lock changes nothing in the log";

    // A lock file left by a run that was killed holds no lock: the next run takes it over.
    std::ofstream(checkpoint + ".lock") << "";
    RunLock next;
    EXPECT_EQ(next.lockCheckpoint(checkpoint), std::nullopt);

    // A folder that takes no files cannot take a checkpoint either.
    RunLock nowhere;
    const auto refused = nowhere.lockCheckpoint(path("missing/run.ck"));
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("cannot write a checkpoint in that folder"), std::string::npos)
        << *refused;
}

TEST(FolderOf, TheFolderThatHoldsAName) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"run.ck", "."},         {"/run.ck", "/"},          {"a/run.ck", "a"},
        {"/a/b/run.ck", "/a/b"}, {"a b/c/run.ck", "a b/c"}, {"./run.ck", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
}

TEST_F(SafeFileTest, AFileIsReplacedWholeAndItsTemporaryFileGoes) {
    const std::string target = path("run.ck");
    EXPECT_EQ(TemporaryNameOf(target), target + ".tmp");
    ReplaceFileDurably(target, "first");
    EXPECT_EQ(ReadFile(target), "first");
    // Left behind by a run that ended between writing and renaming: taken over.
    std::ofstream(TemporaryNameOf(target), std::ios::binary) << "a half-written file";
    ReplaceFileDurably(target, "second, longer than the first");
    EXPECT_EQ(ReadFile(target), "second, longer than the first");
    EXPECT_FALSE(fs::exists(TemporaryNameOf(target)));

    // A link at the temporary name is not written through, and the file stays as it was.
    fs::create_symlink("data.txt", TemporaryNameOf(target));
    EXPECT_THROW(ReplaceFileDurably(target, "third"), std::runtime_error);
    EXPECT_EQ(ReadFile(target), "second, longer than the first");
    EXPECT_EQ(ReadFile(dir / "data.txt"), Data);
    // Nor is a file made in a folder that is not there.
    EXPECT_THROW(ReplaceFileDurably(path("missing/run.ck"), "x"), std::runtime_error);
}

} // namespace
} // namespace tessal
