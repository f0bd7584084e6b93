// Guards the CON record against what happens to a station's settings file:
// a writer killed mid-record, a reader beside two writers, a writer stopped
// while it holds the lock, a disk that takes no more, a file the user may not
// write or cannot read, a file's mode and owner, a file that is a symbolic
// link, leftovers of writers that died, and values that must never be
// stored. Add a row to a table for a new kind of file or value.
//
// Writer processes are this test program started again with a filter that
// runs only ConWriterProcess.Writes; it is skipped in every other run.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "picture/initype.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/support/child_process.h"
#include "tests/support/planted.h"
#include "tests/support/read_only_settings.h"
#include "tests/support/test_env.h"
#include "tests/support/without_permission_override.h"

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

// Pixel sizes and grey slopes must be positive numbers no larger than 1e6
// (far above any lens, far below what would overflow a conversion to
// millimetres), as given and as the file's three decimals keep them; a
// refused record leaves file and overlay copy as they were.
TEST_F(ConFaults, PixelSizesAndGreySlopesOutsideZeroToAMillionAreRefused) {
    struct Case {
        const char* name;
        float TConRecord::*field;
        float value;
        bool stored;
    };
    const float justAbove = std::nextafter(1e6f, INFINITY);
    const Case cases[] = {
        {"uProPiX 0", &TConRecord::uProPiX, 0.0f, false},
        {"uProPiY negative", &TConRecord::uProPiY, -15.0f, false},
        {"uProPiX NaN", &TConRecord::uProPiX, NAN, false},
        {"GwXProMy infinite", &TConRecord::GwXProMy, INFINITY, false},
        {"GwYProMy -0", &TConRecord::GwYProMy, -0.0f, false},
        {"GwXProMy NaN", &TConRecord::GwXProMy, NAN, false},
        {"uProPiX 1e30", &TConRecord::uProPiX, 1e30f, false},
        {"uProPiY the largest single", &TConRecord::uProPiY, FLT_MAX, false},
        {"GwYProMy 1e30", &TConRecord::GwYProMy, 1e30f, false},
        {"uProPiX just above 1e6", &TConRecord::uProPiX, justAbove, false},
        {"GwXProMy just above 1e6", &TConRecord::GwXProMy, justAbove, false},
        {"uProPiX 1e6", &TConRecord::uProPiX, 1e6f, true},
        {"GwYProMy 1e6", &TConRecord::GwYProMy, 1e6f, true},
        {"uProPiY 0.001, the smallest three decimals keep", &TConRecord::uProPiY, 0.001f, true},
        {"uProPiX 0.0004, written as 0.000", &TConRecord::uProPiX, 0.0004f, false},
        {"GwYProMy 0.00049, written as 0.000", &TConRecord::GwYProMy, 0.00049f, false},
        {"uProPiX 7.5, a station's lens", &TConRecord::uProPiX, 7.5f, true},
        {"GwXProMy 2.84, the default slope", &TConRecord::GwXProMy, 2.84f, true},
    };
    int32_t k = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = zvktest::readFile(settingsPath());
        const TConRecord overlayBefore = initype::overlayCon();
        TConRecord r = record(++k);
        r.*c.field = c.value;
        EXPECT_EQ(ZVK_INITYP_PUTCON(&r), c.stored ? 0 : -1);
        if (c.stored) {
            EXPECT_EQ(stored().GrauKanteX, k);
            EXPECT_FLOAT_EQ(stored().*c.field, c.value);
            EXPECT_EQ(initype::overlayCon().GrauKanteX, k);
        } else {
            EXPECT_EQ(zvktest::readFile(settingsPath()), before);
            EXPECT_EQ(initype::overlayCon().GrauKanteX, overlayBefore.GrauKanteX);
        }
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

    // A folder that may not be written (root meets its mode as any user here).
    {
        const zvktest::ReadOnlySettingsDir readOnly;
        if (readOnly.ok()) {
            EXPECT_EQ(ZVK_INITYP_PUTCON(&r), -1);
            EXPECT_EQ(zvktest::readFile(settingsPath()), before);
        }
    }
    EXPECT_EQ(ZVK_INITYP_PUTCON(&r), 0);
    EXPECT_EQ(numberOf(stored()), 7);
}

// A settings file that is there but cannot be read is never replaced: a
// replacement would hold the CON section alone and drop everything else.
// Root meets the file's mode as any user does here (it has given up reading
// whatever the mode says); where it cannot give that up, that row is skipped.
TEST_F(ConFaults, ASettingsFileThatCannotBeReadIsNeverReplaced) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<bool()> intact;
        bool byItsMode;
    };
    const std::string text = "[SYSTEM]\nobot=0\nPicSize=512\n\n[COL2]\n0 1 2 3\n\n[CON]\nGrauKanteX=9\n";
    const auto put = [&] {
        fs::remove_all(settingsPath());
        std::ofstream(settingsPath()) << text;
    };
    const Case cases[] = {
        {"a FIFO in its place",
         [&] {
             fs::remove_all(settingsPath());
             ASSERT_EQ(::mkfifo(settingsPath().c_str(), 0600), 0);
         },
         [&] { return fs::is_fifo(fs::symlink_status(settingsPath())); }, false},
        {"a folder in its place",
         [&] {
             fs::remove_all(settingsPath());
             fs::create_directories(settingsPath() + "/inside");
         },
         [&] { return fs::is_directory(settingsPath() + "/inside"); }, false},
        {"write permission only (0200)",
         [&] {
             put();
             ASSERT_EQ(::chmod(settingsPath().c_str(), 0200), 0);
         },
         [&] {
             ::chmod(settingsPath().c_str(), 0600);
             return zvktest::readFile(settingsPath()) == text;
         },
         true},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const TConRecord overlayBefore = initype::overlayCon();
        const TConRecord r = record(70);
        int32_t result = 0;
        {
            std::optional<zvktest::WithoutPermissionOverride> asAnyUser;
            if (c.byItsMode) asAnyUser.emplace();
            if (asAnyUser && !asAnyUser->ok()) {
                skipped += std::string(c.name) + ": root here cannot give up reading whatever the mode says. ";
                c.intact();
                continue;
            }
            ASSERT_TRUE(zvktest::returnsSoon([&] { result = ZVK_INITYP_PUTCON(&r); }, settingsPath()));
        }
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(c.intact());
        EXPECT_EQ(initype::overlayCon().GrauKanteX, overlayBefore.GrauKanteX);
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    }
    put();
    const TConRecord r = record(71);
    EXPECT_EQ(ZVK_INITYP_PUTCON(&r), 0) << "a readable file is written again";
    EXPECT_NE(zvktest::readFile(settingsPath()).find("[COL2]\n0 1 2 3"), std::string::npos);
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A child process that holds the settings file's lock and is stopped
// there; -1 when it could not take the lock or stop.
pid_t stoppedLockHolder() {
    const pid_t holder = ::fork();
    if (holder < 0) return -1;
    if (holder == 0) {
        const int fd = ::open((settingsPath() + ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(holder, &status, WUNTRACED) == holder && WIFSTOPPED(status)) return holder;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    return -1;
}

// A process that takes the settings file's lock and is stopped while it
// holds it: PUTCON gives up after about two seconds with the file as it
// was, and meanwhile reads go on and another settings file is written. Once
// the holder is gone, writes go through again.
TEST_F(ConFaults, AStoppedLockHolderHoldsUpWritesOfItsFileForAboutTwoSecondsOnly) {
    const std::string before = zvktest::readFile(settingsPath());
    const pid_t holder = stoppedLockHolder();
    ASSERT_GT(holder, 0) << "the holder could not take the lock";

    std::atomic<bool> putconDone{false};
    int32_t result = 0;
    double seconds = 0.0;
    std::thread writer([&] {
        const auto start = std::chrono::steady_clock::now();
        const TConRecord r = record(80);
        result = ZVK_INITYP_PUTCON(&r);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        putconDone = true;
    });
    // While PUTCON waits: another file is written, and the record is read as it was.
    EXPECT_TRUE(plat::profileWrite("S", "k", "1", "other.ini"));
    EXPECT_EQ(plat::profileInt("S", "k", 0, "other.ini"), 1);
    EXPECT_EQ(numberOf(stored()), 1);
    EXPECT_FALSE(putconDone) << "PUTCON ended before the other file was written";
    writer.join();
    EXPECT_EQ(result, -1);
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(zvktest::readFile(settingsPath()), before);
    EXPECT_EQ(initype::overlayCon().GrauKanteX, 1);

    ::kill(holder, SIGKILL);
    waitFor(holder);
    const TConRecord r = record(81);
    EXPECT_EQ(ZVK_INITYP_PUTCON(&r), 0);
    EXPECT_EQ(numberOf(stored()), 81);
}

// A stopped process holds the file's lock. Two threads of this process
// write the record, the second a quarter of a wait after the first: one
// takes its turn in the process, the other waits for that turn and then for
// the file. Each gives up within one wait of its own start (measured here as
// a lone write's wait), not one wait for its turn and another for the file.
TEST_F(ConFaults, AWriteWaitsOnceInAllForItsTurnAndTheFilesLock) {
    const std::string before = zvktest::readFile(settingsPath());
    const pid_t holder = stoppedLockHolder();
    ASSERT_GT(holder, 0) << "the holder could not take the lock";

    // Seconds one write of record k takes, and its result.
    const auto timedWrite = [](int32_t k, double& seconds, int32_t& result) {
        const auto start = std::chrono::steady_clock::now();
        const TConRecord r = record(k);
        result = ZVK_INITYP_PUTCON(&r);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double lone = 0.0;
    int32_t loneResult = 0;
    timedWrite(90, lone, loneResult);
    EXPECT_EQ(loneResult, -1);

    double first = 0.0, second = 0.0;
    int32_t firstResult = 0, secondResult = 0;
    std::thread a([&] { timedWrite(91, first, firstResult); });
    std::this_thread::sleep_for(std::chrono::duration<double>(lone / 4));
    std::thread b([&] { timedWrite(92, second, secondResult); });
    a.join();
    b.join();
    ::kill(holder, SIGKILL);
    waitFor(holder);
    EXPECT_EQ(firstResult, -1);
    EXPECT_EQ(secondResult, -1);
    EXPECT_LT(std::max(first, second), 1.5 * lone) << "a lone write waited " << lone << " s";
    EXPECT_EQ(zvktest::readFile(settingsPath()), before);
}

// Root writing a user's settings file leaves it the user's (owner, group and
// mode), lock file included, so the user's next write is not refused.
TEST_F(ConFaults, OwnerAndGroupAreKeptWhenRootWrites) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may write a file that another user owns here";
    constexpr uid_t kUser = 4321;
    constexpr gid_t kGroup = 4322;
    ASSERT_EQ(::chown(settingsPath().c_str(), kUser, kGroup), 0);
    ASSERT_EQ(::chmod(settingsPath().c_str(), 0640), 0);
    const TConRecord r = record(90);
    ASSERT_EQ(ZVK_INITYP_PUTCON(&r), 0);
    EXPECT_EQ(numberOf(stored()), 90);
    struct stat st {};
    ASSERT_EQ(::stat(settingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat((settingsPath() + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser) << "the user could not open the lock file";

    // The user writes next, where the user can reach the settings folder.
    ASSERT_EQ(::chown(plat::settingsDir().c_str(), kUser, kGroup), 0);
    const pid_t user = ::fork();
    ASSERT_GE(user, 0);
    if (user == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0) ::_exit(3);
        if (::access(settingsPath().c_str(), W_OK) != 0) ::_exit(77);
        const TConRecord mine = record(91);
        ::_exit(ZVK_INITYP_PUTCON(&mine) == 0 ? 0 : 1);
    }
    const int status = waitFor(user);
    ::chown(plat::settingsDir().c_str(), 0, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the user cannot reach the settings folder here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the user's write after root's was refused";
    EXPECT_EQ(numberOf(stored()), 91);
}

}  // namespace
