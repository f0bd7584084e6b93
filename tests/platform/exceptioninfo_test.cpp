// Guards the exception and trace logs: off by default, the entry's layout
// (head line, split description, closing empty line) and the split rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <regex>
#include <stdexcept>

#include "platform/exceptioninfo.h"
#include "platform/paths.h"
#include "tests/support/test_env.h"

namespace {

// Each test starts with no settings, no data and no exception log, so any file found afterwards
// was written by that test alone.
class Logs : public ::testing::Test {
protected:
    void SetUp() override {
        zvktest::clearSettingsAndData();
        std::remove(logPath().c_str());
    }
    // The temp directory and the file name are joined without a separator, so the directory text
    // returned must already end in one.
    static std::string logPath() { return exinfo::GetTempDir() + "KXexcept.log"; }
};

TEST_F(Logs, SplitCutsAtEveryControlCharacter) {
    // Every control character ends a piece: "abc\r\ndef" gives "abc", an empty line, then "def",
    // and "two\r\n" gives "two" and two empty lines; even empty input yields one line.
    struct Row { const char* in; const char* out; } rows[] = {
        {"abc\r\ndef", "abc\n\ndef\n"},
        {"abc", "abc\n"},
        {"", "\n"},
        {"a\tb", "a\nb\n"},
        {"two\r\n", "two\n\n\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(exinfo::SplitMessage(r.in), r.out);
    }
    std::string longMessage(600, 'x');
    // A 600-character message keeps its first 500 characters and the rest is dropped.
    EXPECT_EQ(exinfo::SplitMessage(longMessage.c_str()), std::string(500, 'x') + "\n");
}

TEST_F(Logs, SwitchedOffLeavesNoFile) {
    // The first pass runs with no settings at all and the second with both switches written as 0,
    // so default and explicit off must both leave neither log behind.
    for (bool explicitZero : {false, true}) {
        if (explicitZero) zvktest::writeSettings({"[SYSTEM]", "expt=0", "log=0"});
        try {
            throw std::runtime_error("boom");
        } catch (...) {
            exinfo::LogException("KXB_Display");
        }
        exinfo::LogTrace("WriteShiftX: 1");
        struct stat st {};
        EXPECT_NE(stat(logPath().c_str(), &st), 0);
        EXPECT_NE(stat((plat::dataDir() + "/KXexcept.log").c_str(), &st), 0);
    }
}

TEST_F(Logs, ExceptionLogLivesInAPrivateDirectoryAndFollowsNoLink) {
    struct stat st {};
    ASSERT_EQ(stat(exinfo::GetTempDir().c_str(), &st), 0);
    // The directory must be private to the user (0700) before the log inside it is trusted.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted at the log's place must not redirect the entry.
    const std::string victim = plat::dataDir() + "/victim.txt";
    { std::FILE* f = std::fopen(victim.c_str(), "w"); ASSERT_NE(f, nullptr); std::fputs("keep\n", f); std::fclose(f); }
    ASSERT_EQ(::symlink(victim.c_str(), logPath().c_str()), 0);
    zvktest::writeSettings({"[SYSTEM]", "expt=1"});
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        // The planted link is neither written through nor allowed to make this call throw.
        exinfo::LogException("FG_INIBS");  // must return normally all the same
    }
    EXPECT_EQ(zvktest::readFile(victim), "keep\n");
    std::remove(logPath().c_str());
}

TEST_F(Logs, EntryLayout) {
    zvktest::writeSettings({"[SYSTEM]", "expt=1"});
    for (int i = 0; i < 2; ++i) {
        try {
            throw std::runtime_error("boom");
        } catch (...) {
            // The trailing space in the name is kept, which is why the expected head line has two
            // spaces before "an".
            exinfo::LogException("SCR_SetWindowTask ");
        }
    }
    const std::string text = zvktest::readFile(logPath());
    const std::string entry =
        "Fehler bei SCR_SetWindowTask  an Adresse \\$[0-9A-F]+ am \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\n"
        "Exception std::runtime_error in Modul [^\n]+ bei [^\n]+\\.\n\nboom\\.\n\n\n\n";
    // Exactly two entries and nothing else: each closes with its own empty line.
    EXPECT_TRUE(std::regex_match(text, std::regex(entry + entry))) << text;
    struct stat st {};
    ASSERT_EQ(stat(logPath().c_str(), &st), 0);
    // A new log file is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Logs, GuardTurnsExceptionIntoErrorResult) {
    // A throwing callable yields the given fallback, -1 here; otherwise its own result passes
    // through unchanged.
    EXPECT_EQ(exinfo::guardedExport("X", -1, [] () -> int { throw std::logic_error("x"); }), -1);
    EXPECT_EQ(exinfo::guardedExport("X", -1, [] { return 7; }), 7);
}

TEST_F(Logs, TraceGoesToDataDirectory) {
    // Without log=1 this entry is dropped, so the file ends up holding only the next entry.
    exinfo::LogTrace("off");
    zvktest::writeSettings({"[SYSTEM]", "log=1"});
    exinfo::LogTrace("WriteShiftX: 12.5");
    const std::string text = zvktest::readFile(plat::dataDir() + "/KXexcept.log");
    EXPECT_TRUE(std::regex_match(text, std::regex("WriteShiftX: 12\\.5 am [0-9.]+ [0-9:]+\n\n"))) << text;
}

}  // namespace
