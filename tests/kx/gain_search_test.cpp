// The gain search (KX_GETIQST) and the routines the procedures share, on the
// simulated camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "station/kx.h"
#include "tests/kx/con_record.h"
#include "tests/support/acquisition_fixture.h"

namespace {

using zvktest::StationTest;

std::vector<std::string> g_boxes;

class GainSearchTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        g_boxes.clear();
        plat::setMessageBoxHook([](const std::string& text, const std::string& caption, int) {
            g_boxes.push_back(caption + ":" + text);
            return plat::kIdOk;
        });
    }
    void TearDown() override {
        IO_SETMESSAGEHANDLER(nullptr);
        plat::setMessageBoxHook({});
        StationTest::TearDown();
    }
};

// One automatic setting from the search's starting values: what the search
// must store when the camera shows a still scene.
int32_t oneSettingGain() {
    int32_t offset = -1, gain = -1;
    EXPECT_EQ(KXB_JUSTISOURCE(&offset, &gain, 100, plat::profileInt("BEL", "os", 50), plat::profileInt("BEL", "us", 8)), 0);
    EXPECT_EQ(offset, 0);
    return gain;
}

TEST_F(GainSearchTest, StoresOffsetZeroAndTheAgreedGainAndRestoresLive) {
    struct Case {
        const char* name;
        double level;
    };
    for (const Case& c : {Case{"dim scene", 40}, Case{"mid scene", 120}, Case{"bright scene", 250}}) {
        SCOPED_TRACE(c.name);
        zvktest::film(zvktest::uniformScene(c.level));
        const int32_t expected = oneSettingGain();
        ASSERT_GE(expected, 0);
        ASSERT_LE(expected, 63);
        TConRecord before = zvktest::storedCon();
        before.Us = 77;
        before.Os = 5;
        ZVK_INITYP_PUTCON(&before);

        KXB_LIVEON(1);
        EXPECT_EQ(KX_GETIQST(), 0);
        EXPECT_NE(KXB_LIVEON(0), 0) << "live is on again afterwards";
        zvktest::stopLive();

        const TConRecord after = zvktest::storedCon();
        EXPECT_EQ(after.Us, 0);
        EXPECT_EQ(after.Os, expected);
        EXPECT_FLOAT_EQ(after.uProPiX, before.uProPiX) << "the rest of the record is kept";
        EXPECT_EQ(after.GrauKanteX, before.GrauKanteX);
    }
}

TEST_F(GainSearchTest, ExitRequestFromTheHostEndsWithoutStoring) {
    TConRecord before = zvktest::storedCon();
    before.Us = 3;
    before.Os = 21;
    ZVK_INITYP_PUTCON(&before);
    IO_SETMESSAGEHANDLER([] { IO_EXITPROC(); });

    EXPECT_EQ(KX_GETIQST(), -1);
    EXPECT_EQ(KXB_LIVEON(0), 0) << "live stays as it was (off)";
    const TConRecord after = zvktest::storedCon();
    EXPECT_EQ(after.Us, 3);
    EXPECT_EQ(after.Os, 21);
}

// Without a started library, or without a store, there is no picture to
// judge: a search then would store gain 0 into the station's settings. A
// store built again after a take-down reads as before, and the search finds
// the scene's gain there (below).
TEST_F(GainSearchTest, WithoutAStartedLibraryNothingIsSearchedOrStored) {
    struct Case {
        const char* name;
        void (*takeDown)();
    };
    const Case cases[] = {
        {"before the first start", [] { zvktest::resetStation(); }},
        {"after a take-down", [] { ASSERT_EQ(FG_DEINIBS(), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(KXB_FGINI(), 0);
        c.takeDown();
        TConRecord before = zvktest::storedCon();
        before.Us = 3;
        before.Os = 21;
        ASSERT_EQ(ZVK_INITYP_PUTCON(&before), 0);
        const std::string text = zvktest::readFile(plat::settingsFilePath("ZVK_KX.ini"));

        EXPECT_EQ(KX_GETIQST(), -1);
        EXPECT_EQ(zvktest::readFile(plat::settingsFilePath("ZVK_KX.ini")), text);
    }
    ASSERT_EQ(KXB_FGINI(), 0);

    // The store built again: the search stores what one setting finds.
    zvktest::film(zvktest::uniformScene(120));
    ASSERT_EQ(FG_DEINIBS(), 0);
    ASSERT_EQ(FG_INIBS(), 0);
    const int32_t expected = oneSettingGain();
    ASSERT_GT(expected, 0);
    EXPECT_EQ(KX_GETIQST(), 0);
    EXPECT_EQ(zvktest::storedCon().Us, 0);
    EXPECT_EQ(zvktest::storedCon().Os, expected);
}

TEST_F(GainSearchTest, DebugMessagesOnlyAtLevel88) {
    for (int level : {0, 87, 88, 89}) {
        SCOPED_TRACE(level);
        plat::profileWrite("SYSTEM", "KD11", std::to_string(level));
        g_boxes.clear();
        ASSERT_EQ(KX_GETIQST(), 0);
        if (level == 88) {
            const int32_t gain = zvktest::storedCon().Os;
            const std::string g = std::to_string(gain);
            EXPECT_EQ(g_boxes, (std::vector<std::string>{"IQ:0 " + g + "/0 " + g, "IQ:0 " + g + "ok"}));
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
    }
    plat::profileWrite("SYSTEM", "KD11", "88");
    g_boxes.clear();
    kx::DebugMessage(std::string(1500, 'x'), std::string(1200, 'c'));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string(1000, 'c') + ":" + std::string(1000, 'x'));
}

TEST_F(GainSearchTest, FlushFramesReadsAsManyPicturesAsBuffersSays) {
    for (int buffers : {0, -3, 5}) {
        SCOPED_TRACE(buffers);
        plat::profileWrite("SYSTEM", "BUFFERS", std::to_string(buffers));
        const uint64_t before = kxb::completedLivePasses();
        kx::FlushFrames();
        EXPECT_EQ(kxb::completedLivePasses() - before, static_cast<uint64_t>(buffers > 0 ? buffers : 0));
    }
}

// Each automatic setting of the gain search lets the camera's queue run
// empty twice, 16 pictures each, and handles the host's messages after every
// picture: an exit asked for there, or the host's program closing, ends the
// flushing at once, and one asked for during the first setting ends the
// search without a second. Neither stores anything.
int g_pumpRuns = 0;
int g_exitAtRun = 0;
int g_closeAtRun = 0;

TEST_F(GainSearchTest, AnExitOrACloseAskedWhileTheQueueRunsEmptyEndsTheSearchAtOnce) {
    struct Case {
        int exitAtRun, closeAtRun;
        int passes;  // pictures let through before the search ends
    };
    // 1..32: during the first setting; 33..64: during the second; 65: the
    // pump after both.
    const Case cases[] = {{1, 0, 1},  {16, 0, 16}, {20, 0, 20}, {32, 0, 32}, {40, 0, 40},
                          {65, 0, 64}, {0, 1, 1},  {0, 20, 20}, {0, 40, 40}, {0, 65, 64}};
    plat::profileWrite("SYSTEM", "BUFFERS", "16");
    IO_SETMESSAGEHANDLER([] {
        ++g_pumpRuns;
        if (g_pumpRuns == g_exitAtRun) IO_EXITPROC();
        if (g_pumpRuns == g_closeAtRun) IO_CLOSEPROC();
    });
    TConRecord before = zvktest::storedCon();
    before.Us = 3;
    before.Os = 21;
    ZVK_INITYP_PUTCON(&before);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "exit at run " << c.exitAtRun << ", close at run " << c.closeAtRun);
        g_pumpRuns = 0;
        g_exitAtRun = c.exitAtRun;
        g_closeAtRun = c.closeAtRun;
        const uint64_t passesBefore = kxb::completedLivePasses();
        EXPECT_EQ(KX_GETIQST(), -1);
        EXPECT_EQ(kxb::completedLivePasses() - passesBefore, static_cast<uint64_t>(c.passes));
        EXPECT_EQ(IO_ISEXIT(), 0) << "the search took the request, or there was none";
        const TConRecord after = zvktest::storedCon();
        EXPECT_EQ(after.Us, 3);
        EXPECT_EQ(after.Os, 21);
    }
    // A close made before the search is not one made while it runs.
    g_pumpRuns = 0;
    g_closeAtRun = 0;
    g_exitAtRun = 0;
    IO_CLOSEPROC();
    EXPECT_EQ(KX_GETIQST(), 0);
}

// A host's own KXB_JUSTISOURCE waits its 40 ms pauses without running the
// host's messages, and a pending exit request does not shorten it.
TEST_F(GainSearchTest, AHostsAutomaticSettingLetsAllItsPicturesThrough) {
    plat::profileWrite("SYSTEM", "BUFFERS", "16");
    g_pumpRuns = 0;
    g_exitAtRun = 0;
    IO_SETMESSAGEHANDLER([] { ++g_pumpRuns; });
    IO_EXITPROC();
    const uint64_t before = kxb::completedLivePasses();
    int32_t offset = -1, gain = -1;
    EXPECT_EQ(KXB_JUSTISOURCE(&offset, &gain, 100, 50, 8), 0);
    EXPECT_EQ(kxb::completedLivePasses() - before, 32u);
    EXPECT_EQ(g_pumpRuns, 0);
    EXPECT_EQ(IO_ISEXIT(), -1) << "the request stays pending";
}

TEST(EscapeWatchTest, OneFullPressSinceTheWatchBegan) {
    plat::setEscapeDown(true);  // held before the watch: not a press for it
    const kx::EscapeWatch watch;
    EXPECT_FALSE(watch.pressed());
    plat::setEscapeDown(false);
    EXPECT_FALSE(watch.pressed());
    plat::setEscapeDown(true);
    EXPECT_FALSE(watch.pressed()) << "still held";
    plat::setEscapeDown(false);
    EXPECT_TRUE(watch.pressed());
}

}  // namespace
