// Guards the one way files are opened: only regular files, never a wait on a
// FIFO, no link followed at a fixed place, no write into a file of more than
// one hard link, new files private to the user, and the logs that go through
// it. Add a row to a table for a new kind of place or a new log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/exceptioninfo.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tests/support/planted.h"
#include "tests/support/test_env.h"

namespace {

using zvktest::Planted;

class Files : public ::testing::Test {
protected:
    void SetUp() override { zvktest::clearSettingsAndData(); }
    static std::string place(const std::string& name) { return plat::dataDir() + "/" + name; }
};

struct Opening {
    const char* name;
    std::function<int(const std::string&)> open;
    bool writes;
    bool fixedPlace;
};

const Opening kOpenings[] = {
    {"read, named", [](const std::string& p) { return plat::openForReading(p); }, false, false},
    {"read, fixed", [](const std::string& p) { return plat::openForReading(p, plat::FilePlace::Fixed); }, false, true},
    {"truncate, named",
     [](const std::string& p) { return plat::openForWriting(p, plat::WriteMode::Truncate, plat::FilePlace::Named); },
     true, false},
    {"append, fixed",
     [](const std::string& p) { return plat::openForWriting(p, plat::WriteMode::Append, plat::FilePlace::Fixed); },
     true, true},
};

// Which plants an opening must refuse: anything but a regular file; at a
// fixed place a symbolic link too; for writing a second hard link too.
bool refused(const Opening& o, Planted kind) {
    switch (kind) {
        case Planted::Fifo:
        case Planted::Folder: return true;
        case Planted::HardLink: return o.writes;
        case Planted::SymbolicLink: return o.fixedPlace;
    }
    return true;
}

TEST_F(Files, PlantedThingsAreRefusedAtOnceAndTheVictimStaysAsItWas) {
    for (const Opening& o : kOpenings) {
        for (Planted kind : zvktest::allPlanted()) {
            SCOPED_TRACE(std::string(o.name) + " of a " + zvktest::plantedName(kind));
            const zvktest::Plant p = zvktest::plant(kind, place("planted.dat"));
            int fd = -2;
            ASSERT_TRUE(zvktest::returnsSoon([&] { fd = o.open(p.place); }, p.place));
            if (fd >= 0) ::close(fd);
            EXPECT_EQ(fd < 0, refused(o, kind));
            // A named place's link leads to the file the host meant: opening it
            // for writing empties that file, as it would the file itself.
            if (refused(o, kind) || !o.writes) {
                EXPECT_TRUE(zvktest::victimUntouched(p));
            }
        }
    }
}

TEST_F(Files, NewFilesArePrivateAndTruncatingHappensOnlyAfterTheChecks) {
    const std::string path = place("new.log");
    int fd = plat::openForWriting(path, plat::WriteMode::Truncate, plat::FilePlace::Fixed);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(plat::writeAllBytes(fd, "abc", 3));
    ::close(fd);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    fd = plat::openForWriting(path, plat::WriteMode::Append, plat::FilePlace::Fixed);
    ASSERT_TRUE(plat::writeAllBytes(fd, "de", 2));
    ::close(fd);
    EXPECT_EQ(zvktest::readFile(path), "abcde");

    // A second link makes the file unwritable, and nothing is cut off it.
    const std::string other = place("other-name.log");
    std::filesystem::create_hard_link(path, other);
    EXPECT_LT(plat::openForWriting(path, plat::WriteMode::Truncate, plat::FilePlace::Named), 0);
    EXPECT_EQ(errno, EMLINK);
    EXPECT_EQ(zvktest::readFile(path), "abcde");
}

TEST_F(Files, WholeFileReadsAndReplacementsRefuseWhatIsNoRegularFile) {
    for (Planted kind : zvktest::allPlanted()) {
        SCOPED_TRACE(zvktest::plantedName(kind));
        const zvktest::Plant p = zvktest::plant(kind, place("picture.bmp"));
        bool read = true, written = true;
        ASSERT_TRUE(zvktest::returnsSoon([&] { read = plat::readFileBytes(p.place, 1 << 20).has_value(); }, p.place));
        const uint8_t bytes[] = {1, 2, 3};
        ASSERT_TRUE(zvktest::returnsSoon([&] { written = plat::writeFileBytes(p.place, bytes); }, p.place));
        // A reader follows a link to a regular file at a named place; a
        // replacement writes a link's target, which must then have one link.
        EXPECT_EQ(read, kind == Planted::HardLink || kind == Planted::SymbolicLink);
        EXPECT_EQ(written, kind == Planted::SymbolicLink);
        if (kind == Planted::SymbolicLink) {
            EXPECT_TRUE(std::filesystem::is_symlink(p.place)) << "the link stays";
            EXPECT_EQ(zvktest::readFile(p.victim), std::string("\1\2\3"));
        } else {
            EXPECT_TRUE(zvktest::victimUntouched(p));
        }
    }
}

// The trace log and the exception log are written at fixed places.
TEST_F(Files, LogsAreNeverWrittenThroughAPlantedLinkOrIntoAFifo) {
    zvktest::writeSettings({"[SYSTEM]", "expt=1", "log=1"});
    struct Log {
        const char* name;
        std::string path;
        std::function<void()> write;
    };
    const Log logs[] = {
        {"trace log", plat::fixedPath("c:\\KXexcept.log"), [] { exinfo::LogTrace("WriteShiftX: 1"); }},
        {"exception log", exinfo::GetTempDir() + "KXexcept.log",
         [] {
             try {
                 throw std::runtime_error("boom");
             } catch (...) {
                 exinfo::LogException("KXB_Display");
             }
         }},
    };
    for (const Log& log : logs) {
        for (Planted kind : zvktest::allPlanted()) {
            SCOPED_TRACE(std::string(log.name) + " at a " + zvktest::plantedName(kind));
            const zvktest::Plant p = zvktest::plant(kind, log.path);
            ASSERT_TRUE(zvktest::returnsSoon(log.write, p.place));
            EXPECT_TRUE(zvktest::victimUntouched(p));
        }
        std::filesystem::remove_all(log.path);
    }
}

}  // namespace
