// Guards the CON record against what happens to a station's settings file:
// a writer killed mid-record, a reader beside two writers, a disk that takes
// no more, a file the user may not write, a file's mode, a file that is a
// symbolic link, leftovers of writers that died, and values that must never
// be stored. Add a row to a table for a new kind of file or value.
//
// Writer processes are this test program started again with a filter that
// runs only ConWriterProcess.Writes; it is skipped in every other run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "picture/initype.h"
#include "platform/paths.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWriterFirst = "ZVK_CON_WRITER_FIRST";
constexpr const char* kWriterCount = "ZVK_CON_WRITER_COUNT";

// Record number k: every field tells k, so a record mixed from two writes
// shows. Reals are multiples of 1/8, which three decimals hold exactly.
TConRecord record(int32_t k) {
    const float step = static_cast<float>(k % 512) / 8.0f;
    return TConRecord{k, 100000 + k, 1.0f + step, 2.0f + step, 200000 + k, 300000 + k, 3.0f + step, 4.0f + step};
}

// The record number a record was written as, or -1 when it is a mix.
int32_t numberOf(const TConRecord& c) {
    const TConRecord e = record(c.GrauKanteX);
    const bool whole = c.GrauKanteY == e.GrauKanteY && c.uProPiX == e.uProPiX && c.uProPiY == e.uProPiY &&
                       c.Us == e.Us && c.Os == e.Os && c.GwXProMy == e.GwXProMy && c.GwYProMy == e.GwYProMy;
    return whole ? c.GrauKanteX : -1;
}

TConRecord stored() {
    TConRecord c{};
    EXPECT_EQ(ZVK_INITYP_GETCON(&c), 0);
    return c;
}

std::string settingsPath() { return plat::settingsFilePath("ZVK_KX.ini"); }

std::vector<std::string> temporaryFiles() {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(plat::settingsDir()))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) found.push_back(e.path().string());
    return found;
}

// Starts this program again as a writer of records first .. first + count - 1
// (count 0: without end) into the same settings folder.
pid_t startWriter(int32_t first, int32_t count) {
    return zvktest::startTestProgramAgain("ConWriterProcess.Writes", "writer",
                                          {{kWriterFirst, std::to_string(first)}, {kWriterCount, std::to_string(count)}});
}

int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The writer itself: runs only when started by startWriter.
TEST(ConWriterProcess, Writes) {
    const char* first = std::getenv(kWriterFirst);
    const char* count = std::getenv(kWriterCount);
    if (!first || !count) GTEST_SKIP() << "runs only as a writer process";
    const int32_t k0 = std::atoi(first), n = std::atoi(count);
    for (int32_t i = 0; n == 0 || i < n; ++i) {
        const TConRecord r = record(k0 + (n == 0 ? i % 100000 : i));
        ASSERT_EQ(ZVK_INITYP_PUTCON(&r), 0);
    }
}

class ConFaults : public ::testing::Test {
protected:
    void SetUp() override {
        zvktest::clearSettingsAndData();
        zvktest::writeSettings({"[SYSTEM]", "obot=0", "", "[CON]", "GrauKanteX=7"});
        const TConRecord first = record(1);
        ASSERT_EQ(ZVK_INITYP_PUTCON(&first), 0);
    }
};

TEST_F(ConFaults, AWriterKilledAtAnyMomentLeavesAWholeRecordAndTheNextWriteClearsUp) {
    std::mt19937 random(21);
    std::uniform_int_distribution<int> pauseUs(0, 30000);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t writer = startWriter(1000 + round * 1000, 0);
        // Wait until it writes, then kill it somewhere inside a write.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (numberOf(stored()) < 1000 + round * 1000 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        ::kill(writer, SIGKILL);
        waitFor(writer);
        const int32_t n = numberOf(stored());
        EXPECT_TRUE(n == 1 || (n >= 1000 + round * 1000 && n < 2000 + round * 1000)) << "record " << n;
        // The file itself holds one [CON] section with each key once.
        const std::string text = zvktest::readFile(settingsPath());
        EXPECT_EQ(text.find("[CON]"), text.rfind("[CON]"));
        EXPECT_NE(text.find("obot=0"), std::string::npos) << "other sections kept";
    }
    const TConRecord last = record(5);
    ASSERT_EQ(ZVK_INITYP_PUTCON(&last), 0);
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    EXPECT_EQ(numberOf(stored()), 5);
}

TEST_F(ConFaults, AReaderBesideTwoWritersSeesOnlyWholeRecords) {
    constexpr int32_t kWrites = 150;
    const pid_t a = startWriter(10000, kWrites);
    const pid_t b = startWriter(20000, kWrites);
    int reads = 0, mixed = 0;
    for (bool aRunning = true, bRunning = true; aRunning || bRunning;) {
        const int32_t n = numberOf(stored());
        ++reads;
        mixed += n != 1 && !(n >= 10000 && n < 10000 + kWrites) && !(n >= 20000 && n < 20000 + kWrites);
        int status = 0;
        if (aRunning && ::waitpid(a, &status, WNOHANG) == a) {
            aRunning = false;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        if (bRunning && ::waitpid(b, &status, WNOHANG) == b) {
            bRunning = false;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    const int32_t n = numberOf(stored());
    EXPECT_TRUE(n == 10000 + kWrites - 1 || n == 20000 + kWrites - 1) << "the last write of one of them: " << n;
}

TEST_F(ConFaults, RecordsWithAPixelSizeOrGreySlopeThatIsNoPositiveNumberAreRefused) {
    struct Case {
        const char* name;
        float TConRecord::*field;
        float value;
    };
    const Case cases[] = {
        {"uProPiX 0", &TConRecord::uProPiX, 0.0f},         {"uProPiY negative", &TConRecord::uProPiY, -15.0f},
        {"uProPiX NaN", &TConRecord::uProPiX, NAN},        {"GwXProMy infinite", &TConRecord::GwXProMy, INFINITY},
        {"GwYProMy -0", &TConRecord::GwYProMy, -0.0f},     {"GwXProMy NaN", &TConRecord::GwXProMy, NAN},
    };
    const std::string before = zvktest::readFile(settingsPath());
    const TConRecord overlayBefore = initype::overlayCon();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConRecord r = record(2);
        r.*c.field = c.value;
        EXPECT_EQ(ZVK_INITYP_PUTCON(&r), -1);
        EXPECT_EQ(zvktest::readFile(settingsPath()), before);
        EXPECT_EQ(initype::overlayCon().GrauKanteX, overlayBefore.GrauKanteX);
    }
}

// The file's mode decides for every user, root included; the mode of a file
// that may be written is kept.
TEST_F(ConFaults, ModeIsKeptAndAFileThatMayNotBeWrittenIsNotReplaced) {
    struct Case {
        mode_t mode;
        bool written;
    };
    for (const Case c : {Case{0640, true}, Case{0604, true}, Case{0444, false}, Case{0400, false}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod(settingsPath().c_str(), c.mode), 0);
        const std::string before = zvktest::readFile(settingsPath());
        const TConRecord r = record(3 + static_cast<int32_t>(c.mode));
        EXPECT_EQ(ZVK_INITYP_PUTCON(&r), c.written ? 0 : -1);
        struct stat st {};
        ASSERT_EQ(::stat(settingsPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.written)
            EXPECT_EQ(numberOf(stored()), r.GrauKanteX);
        else
            EXPECT_EQ(zvktest::readFile(settingsPath()), before);
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    }
    ::chmod(settingsPath().c_str(), 0600);
}

TEST_F(ConFaults, ASymbolicLinkIsWrittenAtItsTargetAndStays) {
    const std::string targetFolder = plat::dataDir() + "/station";
    fs::create_directories(targetFolder);
    const std::string target = targetFolder + "/shared.ini";
    fs::copy_file(settingsPath(), target);
    fs::remove(settingsPath());
    fs::create_symlink("../data/station/shared.ini", settingsPath());
    if (fs::canonical(settingsPath()) != fs::canonical(target)) {
        fs::remove(settingsPath());
        fs::create_symlink(target, settingsPath());
    }
    const TConRecord r = record(44);
    ASSERT_EQ(ZVK_INITYP_PUTCON(&r), 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settingsPath())));
    EXPECT_EQ(numberOf(stored()), 44);
    EXPECT_NE(zvktest::readFile(target).find("GrauKanteX=44"), std::string::npos);
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    for (const auto& e : fs::directory_iterator(targetFolder))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

TEST_F(ConFaults, TemporaryFilesOfWritersThatDiedAreRemovedByTheNextWrite) {
    const std::string leftover = settingsPath() + ".tmp.999999";
    std::ofstream(leftover) << "[CON]\nGrauKanteX=half a rec";
    ASSERT_TRUE(fs::exists(leftover));
    const TConRecord r = record(6);
    ASSERT_EQ(ZVK_INITYP_PUTCON(&r), 0);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(numberOf(stored()), 6);
}

// A file-size limit stops the write the way a full disk does, for root too.
TEST_F(ConFaults, AWriteThatDoesNotReachTheFileIsReportedAndTheOldFileStays) {
    const std::string before = zvktest::readFile(settingsPath());
    const TConRecord overlayBefore = initype::overlayCon();
    const TConRecord r = record(7);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t limited = ZVK_INITYP_PUTCON(&r);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(limited, -1);
    EXPECT_EQ(zvktest::readFile(settingsPath()), before);
    EXPECT_EQ(initype::overlayCon().GrauKanteX, overlayBefore.GrauKanteX) << "the copy follows the file";
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});

    // A folder that may not be written stops everyone but root.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(plat::settingsDir().c_str(), 0555), 0);
        const int32_t readOnly = ZVK_INITYP_PUTCON(&r);
        ::chmod(plat::settingsDir().c_str(), 0755);
        EXPECT_EQ(readOnly, -1);
        EXPECT_EQ(zvktest::readFile(settingsPath()), before);
    }
    EXPECT_EQ(ZVK_INITYP_PUTCON(&r), 0);
    EXPECT_EQ(numberOf(stored()), 7);
}

}  // namespace
