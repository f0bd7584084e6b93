// Guards the settings-file functions every deliverable reads its
// configuration through: key lookup, integer parsing, defaults, file forms
// they must survive, and writes that lose nothing. Add a row to a table for a
// new form of line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/profile_snapshot.h"
#include "tests/support/test_env.h"

namespace {

class Profile : public ::testing::Test {
protected:
    void SetUp() override { zvktest::clearSettingsAndData(); }
};

TEST_F(Profile, IntegerReadsLeadingNumberOrDefault) {
    zvktest::writeSettings({"[SYSTEM]", "plain=42", "neg=-7", "signed=+3", "tail=12abc", "blank=  9 ",
                            "none=abc", "empty=", "huge=99999999999"});
    struct Row { const char* key; int32_t expected; } rows[] = {
        {"plain", 42}, {"neg", -7}, {"signed", 3}, {"tail", 12}, {"blank", 9},
        {"none", 5}, {"empty", 5}, {"missing", 5}, {"huge", 2147483647},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(plat::profileInt("SYSTEM", r.key, 5), r.expected);
    }
}

TEST_F(Profile, NamesMatchWithoutRegardToCaseAndFileNameToo) {
    zvktest::writeSettings({"[Con]", "GrauKanteX=99"}, "zvk_kx.ini");
    EXPECT_EQ(plat::profileInt("CON", "GRAUKANTEX", 110), 99);
    EXPECT_EQ(plat::profileInt("con", "graukantex", 110, "ZVK_KX.INI"), 99);
    ASSERT_TRUE(plat::profileWrite("CON", "GRAUKANTEX", "100", "ZVK_KX.ini"));
    EXPECT_EQ(plat::profileInt("Con", "GrauKanteX", 110, "zvk_kx.ini"), 100);
    EXPECT_EQ(plat::profileKeys("CON").size(), 1u);  // written over, not added
}

TEST_F(Profile, StringsTrimmedUnquotedAndDefaulted) {
    zvktest::writeSettings({"[A]", "s =  hello world  ", "q=\"quoted \"", "e="});
    EXPECT_EQ(plat::profileString("A", "s", "d"), "hello world");
    EXPECT_EQ(plat::profileString("A", "q", "d"), "quoted ");
    EXPECT_EQ(plat::profileString("A", "e", "d"), "");
    EXPECT_EQ(plat::profileString("A", "x", "d"), "d");
    EXPECT_EQ(plat::profileString("B", "s", "d"), "d");
}

TEST_F(Profile, ALookupFindsTheFirstKeyOfTheFirstSectionOfItsName) {
    zvktest::writeSettings({"k=7", "[A]", "k=1", "K=9", ";j=8", "[ B ]", "k=2", "[a]", "k=3", "j=4", "[C]"});
    struct Row {
        const char* section;
        const char* key;
        int32_t expected;
    } rows[] = {
        {"A", "k", 1},   // not the key of the same name before every section, nor its second line
        {"a", "K", 1},   //
        {"B", "k", 2},   // the same key in another section; blanks around a section name
        {"A", "j", -1},  // a comment, and a key only in a second section of the same name
        {"C", "k", -1},  // an empty section
        {"", "k", -1},   // no section
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + "." + r.key);
        EXPECT_EQ(plat::profileInt(r.section, r.key, -1), r.expected);
    }
}

TEST_F(Profile, CrlfFileReadAndWrittenBackWithCrlfAndUnknownLinesKept) {
    const std::string path = plat::settingsDir() + "/ZVK_KX.ini";
    {
        FILE* f = fopen(path.c_str(), "wb");
        fputs("; comment\r\n[SYSTEM]\r\nexpt=1\r\nsome odd line\r\n[BW]\r\n0 255 0 0 0\r\n", f);
        fclose(f);
    }
    EXPECT_EQ(plat::profileInt("SYSTEM", "expt", 0), 1);
    ASSERT_TRUE(plat::profileWrite("SYSTEM", "log", "1"));
    EXPECT_EQ(zvktest::readFile(path),
              "; comment\r\n[SYSTEM]\r\nexpt=1\r\nsome odd line\r\nlog=1\r\n[BW]\r\n0 255 0 0 0\r\n");
}

TEST_F(Profile, WriteMakesFileAndSection) {
    ASSERT_TRUE(plat::profileWrite("CON", "US", "4"));
    ASSERT_TRUE(plat::profileWrite("SYSTEM", "expt", "0"));
    EXPECT_EQ(zvktest::readFile(plat::settingsDir() + "/ZVK_KX.ini"), "[CON]\nUS=4\n\n[SYSTEM]\nexpt=0\n");
}

TEST_F(Profile, ReadSeesFileChangedBehindItsBack) {
    zvktest::writeSettings({"[S]", "k=1"});
    EXPECT_EQ(plat::profileInt("S", "k", 0), 1);
    const std::string path = plat::settingsDir() + "/ZVK_KX.ini";
    FILE* f = fopen(path.c_str(), "wb");  // same size, same second: only the content differs
    fputs("[S]\nk=2\n", f);
    fclose(f);
    EXPECT_EQ(plat::profileInt("S", "k", 0), 2);
}

TEST_F(Profile, AReadScopeKeepsItsFirstReadingUntilItsOwnWriteOrItsEnd) {
    zvktest::writeSettings({"[S]", "k=1"});
    const std::string path = plat::settingsDir() + "/ZVK_KX.ini";
    const auto rewrite = [&](const char* text) {
        FILE* f = fopen(path.c_str(), "wb");
        fputs(text, f);
        fclose(f);
    };
    {
        plat::ProfileReadScope scope;
        EXPECT_EQ(plat::profileInt("S", "k", 0), 1);
        rewrite("[S]\nk=2\n");
        EXPECT_EQ(plat::profileInt("S", "k", 0), 1) << "the scope's reading";
        EXPECT_EQ(plat::ProfileSnapshot().integer("S", "k", 0), 1);
        int elsewhere = 0;
        std::thread([&] { elsewhere = plat::profileInt("S", "k", 0); }).join();
        EXPECT_EQ(elsewhere, 2) << "another thread reads the file as it is";
        {
            plat::ProfileReadScope inner;
            EXPECT_EQ(plat::profileInt("S", "k", 0), 1);
        }
        EXPECT_EQ(plat::profileInt("S", "k", 0), 1) << "an inner scope's end keeps the outer reading";
        ASSERT_TRUE(plat::profileWrite("S", "j", "5"));
        EXPECT_EQ(plat::profileInt("S", "k", 0), 2) << "the thread's own write reads the file again";
        EXPECT_EQ(plat::profileInt("S", "j", 0), 5);
        rewrite("[S]\nk=3\n");
    }
    EXPECT_EQ(plat::profileInt("S", "k", 0), 3);
}

// A write that depends on what the file holds looks at the file as it is
// under the write's lock, not at a reading kept from before: a change made
// behind the reader's back decides, only the keys chosen are replaced, and
// choosing none leaves the file alone.
TEST_F(Profile, AWriteOverWhatTheFileHoldsLooksAtTheFileAsItIsThen) {
    zvktest::writeSettings({"[S]", "k=1", "j=0", "i=0"});
    const std::string path = plat::settingsDir() + "/ZVK_KX.ini";
    const auto rewrite = [&](const char* text) {
        FILE* f = fopen(path.c_str(), "wb");
        fputs(text, f);
        fclose(f);
    };
    // j becomes 9 while k is 1; i is never chosen.
    const auto jWhileKIsOne = [](const plat::ProfileSnapshot& now) {
        std::vector<plat::ProfileEntry> entries;
        if (now.integer("S", "k", 0) == 1) entries.push_back({"j", "9"});
        return entries;
    };
    plat::ProfileReadScope scope;
    EXPECT_EQ(plat::profileInt("S", "k", 0), 1);
    rewrite("[S]\nk=2\nj=0\ni=5\n");
    EXPECT_TRUE(plat::profileWriteKeysFrom("S", jWhileKIsOne)) << "choosing nothing is no failure";
    EXPECT_EQ(zvktest::readFile(path), "[S]\nk=2\nj=0\ni=5\n") << "the file holds k=2 now, whatever the scope read";
    rewrite("[S]\nk=1\nj=0\ni=6\n");
    EXPECT_TRUE(plat::profileWriteKeysFrom("S", jWhileKIsOne));
    EXPECT_EQ(zvktest::readFile(path), "[S]\nk=1\nj=9\ni=6\n") << "the key chosen, the others as the file held them";
}

TEST_F(Profile, NumbersParsedWithPointWhateverTheLocale) {
    // A German numeric locale must not turn "2.84" into 2 or 284.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    zvktest::writeSettings({"[CON]", "GwXProMy= 2.840"});
    EXPECT_EQ(plat::profileString("CON", "GwXProMy", ""), "2.840");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Two writers of the same file, as two processes and as two threads of one
// process (they share a process id, and so the name of their temporary
// file): each write is one whole turn, so neither loses a key.
TEST_F(Profile, TwoWritersOfTheSameFileLoseNothing) {
    constexpr int kWrites = 60;
    const auto writeAll = [](const char* section) {
        for (int i = 0; i < kWrites; ++i)
            ASSERT_TRUE(plat::profileWrite(section, "k" + std::to_string(i), std::to_string(i)));
    };
    for (const bool processes : {true, false}) {
        SCOPED_TRACE(processes ? "two processes" : "two threads");
        zvktest::clearSettingsAndData();
        if (processes) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                writeAll("CHILD");
                _exit(0);
            }
            writeAll("PARENT");
            int status = 0;
            waitpid(child, &status, 0);
        } else {
            std::thread other([&] { writeAll("CHILD"); });
            writeAll("PARENT");
            other.join();
        }
        for (const char* s : {"CHILD", "PARENT"}) {
            SCOPED_TRACE(s);
            EXPECT_EQ(plat::profileKeys(s).size(), static_cast<size_t>(kWrites));
            EXPECT_EQ(plat::profileInt(s, "k59", -1), 59);
        }
    }
}

TEST_F(Profile, WriteMakesSettingsFolderAgainWhenItWentAway) {
    ASSERT_TRUE(plat::profileWrite("S", "k", "1"));
    std::filesystem::remove_all(plat::settingsDir());
    EXPECT_EQ(plat::profileInt("S", "k", 7), 7);
    ASSERT_TRUE(plat::profileWrite("S", "k", "2"));
    EXPECT_EQ(plat::profileInt("S", "k", 7), 2);
}

// A settings file reached through symbolic links is written only through
// links the writer may trust: a link that belongs to the writer, or to the
// owner of what it points at. Run as root, the writer most worth misleading:
// a user who owns the settings folder puts a link there to a file of root's.
// A refused write names the link, writes nothing (no lock file either), and
// leaves what the link points at as it was; the same layout of the user's
// own files is written through.
TEST_F(Profile, AWriteGoesThroughNoSymbolicLinkItsWriterMayNotTrust) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can lay out files of other users";
    constexpr uid_t kRoot = 0, kUser = 12345;
    namespace fs = std::filesystem;
    const std::string base = plat::dataDir() + "/links";
    // The file behind the links, in a folder of its owner's that nobody else enters.
    const auto fileOf = [&](uid_t owner) {
        const std::string folder = base + "/owned-by-" + std::to_string(owner);
        fs::create_directories(folder);
        const std::string file = folder + "/behind.ini";
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fputs("[X]\nA=1\n", f);
        std::fclose(f);
        EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0);
        EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
        EXPECT_EQ(::chown(file.c_str(), owner, owner), 0);
        EXPECT_EQ(::chmod(file.c_str(), 0644), 0);
        return file;
    };
    const auto linkOf = [&](uid_t owner, const std::string& to, const std::string& at) {
        fs::create_symlink(to, at);
        EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0);
    };
    const std::string folder = base + "/settings";  // the user's settings folder
    const std::string name = folder + "/ZVK_KX.ini";
    struct Row {
        const char* name;
        // Lays the links out; gives the file they lead to.
        std::function<std::string()> layOut;
        std::string refusedLink;  // "" when the write goes through
    };
    const Row rows[] = {
        {"another user's link to a file of root's",
         [&] {
             const std::string behind = fileOf(kRoot);
             linkOf(kUser, behind, name);
             return behind;
         },
         name},
        {"the user's link to the user's own file",
         [&] {
             const std::string behind = fileOf(kUser);
             linkOf(kUser, behind, name);
             return behind;
         },
         ""},
        {"root's own link to another user's file",
         [&] {
             const std::string behind = fileOf(kUser);
             linkOf(kRoot, behind, name);
             return behind;
         },
         ""},
        {"the user's link to the user's link to a file of root's",
         [&] {
             const std::string behind = fileOf(kRoot);
             linkOf(kUser, behind, base + "/second-link");
             linkOf(kUser, base + "/second-link", name);
             return behind;
         },
         base + "/second-link"},
        {"another user's link to nothing",
         [&] {
             fileOf(kRoot);
             const std::string behind = base + "/owned-by-0/not-there.ini";
             linkOf(kUser, behind, name);
             return behind;
         },
         name},
        {"the settings folder another user's link to a folder of root's",
         [&] {
             const std::string behind = fileOf(kRoot);
             fs::remove(folder);
             linkOf(kUser, fs::path(behind).parent_path().filename().string(), folder);
             fs::rename(behind, fs::path(behind).parent_path() / "ZVK_KX.ini");
             return (fs::path(behind).parent_path() / "ZVK_KX.ini").string();
         },
         folder},
        {"the settings folder the user's link to the user's own folder",
         [&] {
             const std::string behind = fileOf(kUser);
             fs::remove(folder);
             linkOf(kUser, fs::path(behind).parent_path().filename().string(), folder);
             fs::rename(behind, fs::path(behind).parent_path() / "ZVK_KX.ini");
             return (fs::path(behind).parent_path() / "ZVK_KX.ini").string();
         },
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(base);
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
        const std::string behind = row.layOut();
        const bool refused = !row.refusedLink.empty();
        const std::string before = zvktest::readFile(behind);
        const auto lockFiles = [&] {
            int n = 0;
            for (const auto& e : fs::recursive_directory_iterator(base))
                n += e.path().filename().string().ends_with(".lock") ? 1 : 0;
            return n;
        };
        // A settings write, and a whole-file replacement (a picture named by a host).
        errno = 0;
        EXPECT_EQ(plat::profileWrite("CON", "GrauKanteX", "5", name), !refused);
        if (refused) {
            EXPECT_EQ(errno, plat::kUntrustedLink);
            EXPECT_NE(plat::writeErrorText(errno).find("\"" + row.refusedLink + "\""), std::string::npos)
                << plat::writeErrorText(errno);
            EXPECT_EQ(zvktest::readFile(behind), before) << "what the link points at is as it was";
            EXPECT_FALSE(fs::exists(behind) && before.empty()) << "nothing made where the link points";
            EXPECT_EQ(lockFiles(), 0) << "no lock file made";
        } else {
            EXPECT_EQ(plat::profileInt("CON", "GrauKanteX", 0, behind), 5);
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(name)) || fs::is_symlink(fs::symlink_status(folder)))
                << "the link stays";
        }
        const uint8_t bytes[] = {'[', 'Y', ']', '\n'};
        EXPECT_EQ(plat::writeFileBytes(name, bytes), !refused);
        if (refused) {
            EXPECT_EQ(zvktest::readFile(behind), before);
        }
        // Opening the file to append, as a log is written.
        const int fd = plat::openForWriting(name, plat::WriteMode::Append, plat::FilePlace::Named);
        EXPECT_EQ(fd >= 0, !refused);
        if (fd >= 0) ::close(fd);
        if (refused) {
            EXPECT_EQ(zvktest::readFile(behind), before);
        }
    }
    fs::remove_all(base);
}

// A link root laid (an installer's set-up) is followed by the station's user:
// nobody but root could have put it there. Another user's link is not.
TEST_F(Profile, AStationUserWritesThroughRootsLinkButNotAThirdUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can lay out files of other users";
    constexpr uid_t kUser = 12345, kThird = 12346;
    namespace fs = std::filesystem;
    // Below a folder every user may pass (the data folder is root's own).
    const std::string base = (fs::temp_directory_path() / ("zvk-root-links-" + std::to_string(::getpid()))).string();
    fs::remove_all(base);
    const std::string own = base + "/own", settings = base + "/settings";
    fs::create_directories(own);
    fs::create_directories(settings);
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    for (const std::string& folder : {own, settings}) ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
    const std::string behind = own + "/behind.ini";
    {
        FILE* f = std::fopen(behind.c_str(), "wb");
        std::fputs("[CON]\nGrauKanteX=1\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(::chown(behind.c_str(), kUser, kUser), 0);
    const std::string name = settings + "/ZVK_KX.ini";
    // Writes GrauKanteX=value as the station's user, in a child of its own.
    const auto writeAsUser = [&](const char* value) {
        const pid_t child = ::fork();
        if (child == 0) {
            const bool ok = ::setgid(kUser) == 0 && ::setuid(kUser) == 0 &&
                            plat::profileWrite("CON", "GrauKanteX", value, name);
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    struct Row {
        const char* name;
        uid_t linkOwner;
        bool written;
    };
    for (const Row& row : {Row{"root's link", 0, true}, Row{"a third user's link", kThird, false}}) {
        SCOPED_TRACE(row.name);
        fs::remove(name);
        fs::create_symlink(behind, name);
        ASSERT_EQ(::lchown(name.c_str(), row.linkOwner, row.linkOwner), 0);
        EXPECT_EQ(writeAsUser(row.written ? "7" : "8"), row.written);
        EXPECT_EQ(plat::profileInt("CON", "GrauKanteX", 0, behind), row.written ? 7 : 1);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(name))) << "the link stays";
        // Back to the start for the next row.
        FILE* f = std::fopen(behind.c_str(), "wb");
        std::fputs("[CON]\nGrauKanteX=1\n", f);
        std::fclose(f);
    }
    fs::remove_all(base);
}

TEST_F(Profile, FixedDrivePathsLandInDataDirectory) {
    const std::string data = plat::dataDir();
    EXPECT_EQ(plat::fixedPath("c:\\kalib.log"), data + "/kalib.log");
    EXPECT_EQ(plat::fixedPath("C:\\seglog.txt"), data + "/seglog.txt");
    EXPECT_EQ(plat::fixedPath("c:\\..\\..\\etc\\passwd"), data + "/passwd");
    EXPECT_EQ(plat::fixedPath("c:\\"), data + "/unnamed");
}

// A reading kept from one call to the next must give way to every change
// made to the file before the next call, whatever way it was made: each row
// puts k=1 in place, reads it twice (the second read is served from what the
// first kept), changes the file behind the library's back to k=2 and reads,
// then rewrites it in place to k=3 and reads (the file or folder now at the
// path is followed as closely as the first one was).
class ProfileChanges : public ::testing::Test {
protected:
    void SetUp() override {
        const char* saved = std::getenv("ZVK_SETTINGS_DIR");
        saved_ = saved ? saved : "";
        char pattern[] = "/tmp/zvk-profile-changes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        std::filesystem::create_directories(settings());
        std::filesystem::create_directories(elsewhere());
        ::setenv("ZVK_SETTINGS_DIR", settings().c_str(), 1);
    }
    void TearDown() override {
        ::setenv("ZVK_SETTINGS_DIR", saved_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

public:
    std::string settings() const { return base_ + "/station/settings"; }
    std::string file() const { return settings() + "/ZVK_KX.ini"; }
    std::string elsewhere() const { return base_ + "/elsewhere"; }
    std::string base() const { return base_; }

    static void put(const std::string& path, const char* text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fputs(text, f);
        std::fclose(f);
    }

private:
    std::string saved_;
    std::string base_;
};

TEST_F(ProfileChanges, EveryChangeBeforeACallIsSeenByIt) {
    using Step = std::function<void(const ProfileChanges&)>;
    const Step plainFile = [](const ProfileChanges& t) { put(t.file(), "[S]\nk=1\n"); };
    const auto renameOver = [](const std::string& from, const std::string& to) {
        ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
    };
    struct Row {
        const char* change;
        Step prepare;
        Step change2;
    };
    const Row rows[] = {
        {"rewritten in place, same size", plainFile, [](const ProfileChanges& t) { put(t.file(), "[S]\nk=2\n"); }},
        {"replaced by a rename", plainFile,
         [&](const ProfileChanges& t) {
             put(t.settings() + "/new.tmp", "[S]\nk=2\n");
             renameOver(t.settings() + "/new.tmp", t.file());
         }},
        {"removed and written anew", plainFile,
         [](const ProfileChanges& t) {
             std::filesystem::remove(t.file());
             put(t.file(), "[S]\nk=2\n");
         }},
        {"settings folder renamed away, another in its place", plainFile,
         [&](const ProfileChanges& t) {
             renameOver(t.settings(), t.settings() + ".old");
             std::filesystem::create_directories(t.settings());
             put(t.file(), "[S]\nk=2\n");
         }},
        {"settings folder removed and made again", plainFile,
         [](const ProfileChanges& t) {
             std::filesystem::remove_all(t.settings());
             std::filesystem::create_directories(t.settings());
             put(t.file(), "[S]\nk=2\n");
         }},
        {"a folder above renamed away, another in its place", plainFile,
         [&](const ProfileChanges& t) {
             renameOver(t.base() + "/station", t.base() + "/station.old");
             std::filesystem::create_directories(t.settings());
             put(t.file(), "[S]\nk=2\n");
         }},
        {"symbolic link's target rewritten in its own folder",
         [](const ProfileChanges& t) {
             put(t.elsewhere() + "/real.ini", "[S]\nk=1\n");
             std::filesystem::create_symlink(t.elsewhere() + "/real.ini", t.file());
         },
         [](const ProfileChanges& t) { put(t.elsewhere() + "/real.ini", "[S]\nk=2\n"); }},
        {"written through a second hard link in another folder",
         [](const ProfileChanges& t) {
             put(t.file(), "[S]\nk=1\n");
             std::filesystem::create_hard_link(t.file(), t.elsewhere() + "/other.ini");
         },
         [](const ProfileChanges& t) { put(t.elsewhere() + "/other.ini", "[S]\nk=2\n"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        TearDown();
        SetUp();
        row.prepare(*this);
        EXPECT_EQ(plat::profileInt("S", "k", 0), 1);
        EXPECT_EQ(plat::profileInt("S", "k", 0), 1);
        row.change2(*this);
        EXPECT_EQ(plat::profileInt("S", "k", 0), 2);
        EXPECT_EQ(plat::profileInt("S", "k", 0), 2);
        put(file(), "[S]\nk=3\n");
        EXPECT_EQ(plat::profileInt("S", "k", 0), 3);
    }
}

// Far more changes than the kernel queues for a watch are made before the
// next call; the change of the settings file among them is still seen.
TEST_F(ProfileChanges, AChangeLostInAFullQueueIsStillSeen) {
    put(file(), "[S]\nk=1\n");
    EXPECT_EQ(plat::profileInt("S", "k", 0), 1);
    // Writes that alternate between two files are queued one by one.
    const int a = ::open((settings() + "/a.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int b = ::open((settings() + "/b.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(::write(i % 2 ? a : b, "x", 1), 1);
    ::close(a);
    ::close(b);
    put(file(), "[S]\nk=2\n");
    EXPECT_EQ(plat::profileInt("S", "k", 0), 2);
}

// A forked child reads its settings on its own: it neither takes the
// parent's notice of a change nor misses one itself.
TEST_F(ProfileChanges, AForkedChildAndItsParentEachSeeTheChange) {
    put(file(), "[S]\nk=1\n");
    EXPECT_EQ(plat::profileInt("S", "k", 0), 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        put(file(), "[S]\nk=2\n");
        const int seen = plat::profileInt("S", "k", 0);
        ::_exit(seen == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child read a stale k";
    EXPECT_EQ(plat::profileInt("S", "k", 0), 2);
}

}  // namespace
