// Guards the UTI_ exports: error texts by code and language from the
// settings file shown in a scripted message box (with the library lock
// free), the ring neighbours, and the message-pumping wait of the summed
// source. A new language or code is a row of the text table.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>

#include "ZVK_KXBd.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/window.h"
#include "tests/support/scr_host_fixture.h"
#include "tests/support/test_env.h"

namespace {

using zvktest::ScriptedMessageBox;

class ErrorTexts : public ::testing::Test {
protected:
    void SetUp() override { zvktest::clearSettingsAndData(); }
    void TearDown() override { zvktest::clearSettingsAndData(); }
};

TEST_F(ErrorTexts, TextsComeFromTheSectionOfTheChosenLanguage) {
    struct Row {
        const char* language;  // nullptr: SPRACHE not set
        int32_t code;
        std::string shown;
    };
    const Row rows[] = {
        {nullptr, 406, "Keine Kante gefunden"},
        {"D", 406, "Keine Kante gefunden"},
        {"E", 406, "No edge found"},
        {"E", 403, "403"},  // no text: the number itself
        {"F", 406, "406"},  // no section for the language
        {"E", -1, "Exception"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.language ? r.language : "-") << " " << r.code);
        std::vector<std::string> lines = {"[SYSTEM]"};
        if (r.language) lines.push_back(std::string("SPRACHE=") + r.language);
        lines.insert(lines.end(), {"[ERRORD]", "406=Keine Kante gefunden", "[ERRORE]", "406=No edge found",
                                   "-1=Exception"});
        zvktest::writeSettings(lines);
        ScriptedMessageBox box;
        EXPECT_EQ(UTI_MELDEERROR(r.code), 0);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, r.shown);
        EXPECT_EQ(box.shown[0].caption, "KQN-Fehler");
        EXPECT_EQ(box.shown[0].flags, plat::kMbOkCancel | plat::kMbIconError);
    }
}

TEST_F(ErrorTexts, CodeZeroShowsNothingAndCancelAnswersMinusOne) {
    ScriptedMessageBox box({plat::kIdCancel, plat::kIdOk});
    EXPECT_EQ(UTI_MELDEERROR(0), 0);
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(UTI_MELDEERROR(132), -1);
    EXPECT_EQ(UTI_MELDEERROR(132), 0);
}

TEST_F(ErrorTexts, LongSettingsAreCutAndTheBoxRunsWithoutTheLibraryLock) {
    const std::string language(300, 'X');
    zvktest::writeSettings({"[SYSTEM]", "SPRACHE=" + language, "[ERRORD]", "7=" + std::string(1500, 'a')});
    bool lockHeldInBox = true;
    plat::setMessageBoxHook([&](const std::string& text, const std::string&, int) {
        lockHeldInBox = kxb::libraryLock().heldByThisThread();
        EXPECT_EQ(text, "7") << "the section name is cut, and no such section exists";
        return static_cast<int>(plat::kIdOk);
    });
    {
        kxb::LibGuard held;  // as a caller inside the library would
        EXPECT_EQ(UTI_MELDEERROR(7), 0);
        EXPECT_TRUE(kxb::libraryLock().heldByThisThread());
    }
    EXPECT_FALSE(lockHeldInBox);

    zvktest::writeSettings({"[ERRORD]", "7=" + std::string(1500, 'a')});
    plat::setMessageBoxHook([&](const std::string& text, const std::string&, int) {
        EXPECT_EQ(text, std::string(1000, 'a'));
        return static_cast<int>(plat::kIdOk);
    });
    EXPECT_EQ(UTI_MELDEERROR(7), 0);
    plat::setMessageBoxHook({});
}

TEST(SmallUtilities, RingNeighboursAndTheLargestGreyValue) {
    struct Row {
        int32_t n, next, previous;
    };
    const Row rows[] = {{7, 0, 6},   {0, 1, 7},         {3, 4, 2},
                        {9, 0, 8},   {-5, -4, 7},       {INT_MAX, 0, INT_MAX - 1},
                        {INT_MIN, INT_MIN + 1, 7}};
    for (const Row& r : rows) {
        int32_t next = 99, previous = 99;
        UTI_GETLAGEN(r.n, &next, &previous);
        EXPECT_EQ(next, r.next) << r.n;
        EXPECT_EQ(previous, r.previous) << r.n;
    }
    UTI_GETLAGEN(1, nullptr, nullptr);
    EXPECT_EQ(UTI_GETMESSBMAX(), 255);
}

std::atomic<int> g_pumpPasses{0};
std::atomic<bool> g_pumpSawLock{false};

void pumpThatAsksForExitOnItsThirdPass() {
    if (kxb::libraryLock().heldByThisThread()) g_pumpSawLock = true;
    if (++g_pumpPasses == 3) IO_EXITPROC();
}

TEST(SummedPictureWait, PumpsUntilTheExitFlagAndWithoutAPumpReturnsAtOnce) {
    IO_SETMESSAGEHANDLER(nullptr);
    IO_ISEXIT();  // no request left over
    EXPECT_EQ(UTI_SUMMENBILDAUFNEHMEN(1, 2, 3, 4, 5, 6, 7, 8, 9), -1) << "returns, does not loop for ever";

    g_pumpPasses = 0;
    IO_SETMESSAGEHANDLER(&pumpThatAsksForExitOnItsThirdPass);
    {
        kxb::LibGuard held;
        EXPECT_EQ(UTI_SUMMENBILDAUFNEHMEN(0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    }
    IO_SETMESSAGEHANDLER(nullptr);
    // The flag set in pass 3 is seen at the start of pass 4, which still pumps once.
    EXPECT_EQ(g_pumpPasses.load(), 4);
    EXPECT_FALSE(g_pumpSawLock.load()) << "the host's pump runs with the library lock free";
    EXPECT_EQ(IO_ISEXIT(), 0) << "the wait consumed the request";
}

}  // namespace

namespace {

// NW_UTI_RAHMEN draws its frame into the main display bitmap (a target other
// than the main window halves the placed coordinates), and leaves the debug
// window as drawing target.
TEST(Frame, FourSidesInTheMainDisplayBitmap) {
    ASSERT_EQ(FG_INIBS(), 0);
    const int32_t bitmap = fgio::displayBitmapId(fgio::DisplayBitmap::Main);
    plat::Dc::forBitmap(bitmap).rectangle(0, 0, 512, 512);  // white: the default brush
    NW_UTI_RAHMEN(-10, -10, 10, 10, 1);
    const plat::Image image = plat::bitmapImage(bitmap);
    const plat::ColourRef red = plat::makeColourRef(255, 0, 0);
    const plat::ColourRef white = plat::makeColourRef(255, 255, 255);
    struct Probe { int x, y; plat::ColourRef colour; } probes[] = {
        {123, 128, red},   // left side: (256 - 10) / 2
        {128, 123, red},   // top side
        {133, 128, red},   // right side
        {128, 133, red},   // bottom side
        {128, 128, white}, // inside
        {118, 128, white}, // outside
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(image.colourAt(p.x, p.y), p.colour);
    }
    EXPECT_EQ(GR_SETDRAWPAR(0), 2);  // the previous target comes back
}

}  // namespace
