// The lighting adjustment on the simulated station: what ends it (the host's
// OK request through its message pump, one full Escape press, the host's
// program closing; not a request or a press from before the call, not a
// source selection or the exit request) and what it does after each, the
// extremes text of a scene with known rows, the objects shown meanwhile and
// cleared afterwards, the state it leaves, and the gain search it may run.
// The host's pump is a function that keeps a ledger; a new case sets the
// pump's plan before the call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/hooks.h"
#include "platform/profile.h"
#include "tests/kx/con_record.h"
#include "tests/support/acquisition_fixture.h"

namespace {

using zvktest::StationTest;

// What a profile object showed while the adjustment ran.
struct ProfileSeen {
    int32_t colour = 0;
    int32_t minimum = 0, maximum = 0;
    int32_t firstPointY = 0;  // profile point of x = -256 + E
};

// The host's pump: its plan and its ledger.
struct Pump {
    int okFrom = 0;      // calls from this one on ask for OK (0: never)
    int okAt = 0;        // this call alone asks for OK (0: never)
    int exitAt = 0;      // this call alone asks for the exit (0: never)
    int closeAt = 0;     // this call alone says the program closes (0: never)
    int sourceAt = 0;    // this call selects the source below (0: never)
    int32_t source = 0;  // SCR_SELECTSOURCE type
    int releaseAt = 0;   // this call releases an Escape held before the start
    int pressAt = 0;     // this call presses and releases Escape
    int corner = 0;      // SYSTEM "ECKE" of the run
    int calls = 0;
    std::vector<ProfileSeen> profiles;
    int scales = 0;
    int32_t scaleMarks[2] = {0, 0};
};
Pump g_pump;

void snapshotObjects() {
    kxb::LibGuard guard;
    g_pump.profiles.clear();
    g_pump.scales = 0;
    for (int32_t n = 1; n <= scro::kLastSlot; ++n) {
        const scro::ScreenObjectSlot& s = *scro::Slot(n);
        if (!s.inUse) continue;
        if (s.kind == scro::kGreyValueProfile)
            g_pump.profiles.push_back({s.colour, s.mark1, s.mark2, s.profile[g_pump.corner].y});
        if (s.kind == scro::kGreyValueScale) {
            ++g_pump.scales;
            g_pump.scaleMarks[0] = s.mark1;
            g_pump.scaleMarks[1] = s.mark2;
        }
    }
}

void hostPump() {
    ++g_pump.calls;
    if (g_pump.calls == g_pump.releaseAt) plat::setEscapeDown(false);
    if (g_pump.calls == g_pump.pressAt) {
        plat::setEscapeDown(true);
        plat::setEscapeDown(false);
    }
    if (g_pump.calls == g_pump.okAt) IO_OKPROC();
    if (g_pump.calls == g_pump.exitAt) IO_EXITPROC();
    if (g_pump.calls == g_pump.closeAt) IO_CLOSEPROC();
    if (g_pump.calls == g_pump.sourceAt) SCR_SELECTSOURCE(g_pump.source);
    if (g_pump.okFrom != 0 && g_pump.calls >= g_pump.okFrom) {
        if (g_pump.calls == g_pump.okFrom) snapshotObjects();
        IO_OKPROC();
    }
}

std::vector<std::string> g_boxes;

bool liveIsOn() {
    const int32_t previous = KXB_LIVEON(0);
    if (previous != 0) KXB_LIVEON(previous);
    return previous != 0;
}

int32_t profileAndScaleObjects() {
    kxb::LibGuard guard;
    int32_t count = 0;
    for (int32_t n = 1; n <= scro::kLastSlot; ++n) {
        const scro::ScreenObjectSlot& s = *scro::Slot(n);
        count += s.inUse && (s.kind == scro::kGreyValueProfile || s.kind == scro::kGreyValueScale) ? 1 : 0;
    }
    return count;
}

// A frame buffer of grey 128 with given pixels (centred picture coordinates).
struct Pixel {
    int x, y;
    uint8_t value;
};
std::vector<uint8_t> sceneWith(const std::vector<Pixel>& pixels) {
    std::vector<uint8_t> b(zvktest::kPictureBytes, 128);
    for (const Pixel& p : pixels) b[static_cast<size_t>(p.y + 256) * 512 + static_cast<size_t>(p.x + 256)] = p.value;
    return b;
}

// Top row 250, middle row 0, bottom row -250 with their extremes at the
// picture's borders; rows 200 and -200 with extremes at x = -206 and 205 and
// brighter and darker pixels just outside.
const std::vector<Pixel> kRows = {
    {-256, 250, 12},  {255, 250, 240},  {-100, 0, 10},   {100, 0, 245},   {0, -250, 11},  {-5, -250, 239},
    {-206, 200, 20},  {205, 200, 230},  {-207, 200, 9},  {206, 200, 246}, {-206, -200, 30}, {205, -200, 200},
    {-207, -200, 9},  {206, -200, 246},
};

class LightingTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        g_pump = Pump{};
        g_boxes.clear();
        plat::setEscapeDown(false);
        plat::setMessageBoxHook([](const std::string& text, const std::string& caption, int) {
            g_boxes.push_back(caption + ":" + text);
            return plat::kIdOk;
        });
        // One picture per flush; the camera's gain index 63 shows the levels as they are.
        plat::profileWrite("SYSTEM", "BUFFERS", "1");
        plat::profileWrite("BEL", "os", "63");
        plat::profileWrite("BEL", "klgwz", "90");
        plat::profileWrite("BEL", "maxgw", "170");
        SCR_INITIALIZE();
        IO_SETMESSAGEHANDLER(&hostPump);
        zvktest::film(zvktest::frameBufferScene(sceneWith(kRows)));
        std::memset(text, 'x', sizeof text);
    }
    void TearDown() override {
        IO_SETMESSAGEHANDLER(nullptr);
        plat::setMessageBoxHook({});
        plat::setEscapeDown(false);
        SCR_CLEAR();
        StationTest::TearDown();
    }

    // The written text; the bytes after its terminator must be untouched.
    std::string writtenText() const {
        const void* end = std::memchr(text, '\0', sizeof text);
        if (!end) return "<no terminator>";
        const size_t n = static_cast<const char*>(end) - text;
        for (size_t i = n + 1; i < sizeof text; ++i) {
            if (text[i] != 'x') return "<written past the terminator>";
        }
        return std::string(text, n);
    }

    char text[300];
    int32_t status = 0;
};

// Pump calls before the first pass: one per flushed picture, one before the objects.
constexpr int kCallsBeforePasses = 2;

TEST_F(LightingTest, OkFromThePumpEndsItWithTheRowsExtremes) {
    struct Case {
        const char* name;
        int corner;
        int debugLevel;  // SYSTEM "KD11": only 88 shows boxes
        bool liveBefore;
        const char* text;
        int32_t extremes[3][2];  // minimum and maximum, top to bottom
        int32_t firstY[3];       // base line - grey at the first profile point
    };
    const Case cases[] = {
        {"no corner mask, live off", 0, 87, false, " 12 240  10 245  11 239",
         {{12, 240}, {10, 245}, {11, 239}}, {480 - 12, 479 - 128, 478 - 128}},
        {"ECKE 50: rows 200, 0, -200 over x -206..205, live on", 50, 89, true, " 20 230  10 245  30 200",
         {{20, 230}, {10, 245}, {30, 200}}, {480 - 20, 479 - 128, 478 - 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::profileWrite("SYSTEM", "ECKE", std::to_string(c.corner));
        plat::profileWrite("SYSTEM", "KD11", std::to_string(c.debugLevel));
        g_pump = Pump{};
        g_pump.corner = c.corner;
        g_pump.okFrom = kCallsBeforePasses + 3;  // during the third pass
        // The camera at the gain the procedure sets, the queued frames taken again.
        KXB_INITISOURCE(63, 0);
        zvktest::film(zvktest::frameBufferScene(sceneWith(kRows)));
        const TConRecord before = zvktest::storedCon();
        status = 0;
        IO_OKPROC();  // a request from before the call is not the operator's answer
        KXB_LIVEON(c.liveBefore ? 1 : 0);

        EXPECT_EQ(KX_LIGHTNINGADJUST(&status, text), 0);

        EXPECT_EQ(g_pump.calls, g_pump.okFrom) << "ended by the pass that saw the OK, not before";
        EXPECT_EQ(status, 12);
        EXPECT_EQ(writtenText(), c.text);
        // Meanwhile: the scale with the settings' grey values and three profiles.
        EXPECT_EQ(g_pump.scales, 1);
        EXPECT_EQ(g_pump.scaleMarks[0], 90);
        EXPECT_EQ(g_pump.scaleMarks[1], 170);
        ASSERT_EQ(g_pump.profiles.size(), 3u);
        const int32_t colours[3] = {0xFF0000, 0x0000FF, 0x00FFFF};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g_pump.profiles[i].colour, colours[i]);
            EXPECT_EQ(g_pump.profiles[i].minimum, c.extremes[i][0]);
            EXPECT_EQ(g_pump.profiles[i].maximum, c.extremes[i][1]);
            EXPECT_EQ(g_pump.profiles[i].firstPointY, c.firstY[i]);
        }
        // Afterwards: objects gone, live and palette as the procedure leaves them.
        EXPECT_EQ(profileAndScaleObjects(), 0);
        EXPECT_EQ(liveIsOn(), c.liveBefore);
        zvktest::stopLive();
        {
            kxb::LibGuard guard;
            const fgio::PaletteEntry e = fgio::paletteTable().entries[128];
            EXPECT_FALSE(e.red == 128 && e.green == 128 && e.blue == 128) << "\"[COL2]\" is loaded";
        }
        const TConRecord after = zvktest::storedCon();
        EXPECT_EQ(after.Us, before.Us) << "without StoreK the record is not written";
        EXPECT_EQ(after.Os, before.Os);
        EXPECT_TRUE(g_boxes.empty());
    }
}

// The host's "off" (LightTest False, a second click in the camera settings
// tool) arrives while the adjustment flushes the camera's queue or pumps
// before its objects: it is the operator's answer, and the first pass ends
// the adjustment. Asked once only; a later OK keeps a lost one from hanging
// the test.
TEST_F(LightingTest, OffWhileTheQueueIsFlushedEndsTheFirstPass) {
    constexpr int kFlushed = 3;
    plat::profileWrite("SYSTEM", "BUFFERS", std::to_string(kFlushed));
    struct Case {
        const char* name;
        int okAt;
    };
    for (const Case& c : {Case{"first flushed picture", 1}, Case{"last flushed picture", kFlushed},
                          Case{"pump before the objects", kFlushed + 1}}) {
        SCOPED_TRACE(c.name);
        g_pump = Pump{};
        g_pump.okAt = c.okAt;
        g_pump.okFrom = kFlushed + 1 + 10;
        EXPECT_EQ(KX_LIGHTNINGADJUST(&status, text), 0);
        EXPECT_EQ(g_pump.calls, kFlushed + 1 + 1) << "ended by the first pass";
        EXPECT_EQ(profileAndScaleObjects(), 0);
        EXPECT_EQ(IO_ISOK(), 0) << "the request was taken by the adjustment";
    }
}

// The camera's gain parameter for a gain index, as KXB_INITISOURCE sets it.
uint32_t cameraGainFor(int32_t gainIndex) {
    KXB_INITISOURCE(gainIndex, 0);
    return fgsim::parameter(FGPAR_GAIN);
}

// The host's program closing (IO_CLOSEPROC) while the camera's queue is
// flushed ends the flush at once, and the first pass ends the adjustment,
// without the automatic source setting: the camera gets the source settings
// of the CON record back. The host's exit request there ends nothing.
TEST_F(LightingTest, CloseWhileTheQueueIsFlushedEndsTheFlushAndTheFirstPass) {
    constexpr int kFlushed = 16;
    plat::profileWrite("SYSTEM", "BUFFERS", std::to_string(kFlushed));
    TConRecord con = zvktest::storedCon();
    con.Os = 5;
    ASSERT_EQ(ZVK_INITYP_PUTCON(&con), 0);
    const uint32_t recordGain = cameraGainFor(con.Os);
    struct Case {
        const char* name;
        int closeAt, exitAt;
        int calls;  // pump calls up to the end
        bool ended;  // by the close (else by the OK after the flush)
    };
    const Case cases[] = {
        {"close at the first flushed picture", 1, 0, 1 + 1 + 1, true},
        {"close at the eighth", 8, 0, 8 + 1 + 1, true},
        {"exit at the first: the flush goes on", 0, 1, kFlushed + 1 + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pump = Pump{};
        g_pump.closeAt = c.closeAt;
        g_pump.exitAt = c.exitAt;
        g_pump.okAt = kFlushed + 1 + 1;  // the first pass after a whole flush
        const uint64_t before = kxb::completedLivePasses();
        EXPECT_EQ(KX_LIGHTNINGADJUST(&status, text), 0);
        EXPECT_EQ(g_pump.calls, c.calls);
        EXPECT_EQ(profileAndScaleObjects(), 0);
        if (c.ended) {
            EXPECT_LT(kxb::completedLivePasses() - before, static_cast<uint64_t>(kFlushed))
                << "no automatic source setting after it";
            EXPECT_EQ(fgsim::parameter(FGPAR_GAIN), recordGain) << "the record's gain put back";
        } else {
            EXPECT_GE(kxb::completedLivePasses() - before, static_cast<uint64_t>(kFlushed + 32))
                << "the whole flush and the automatic source setting";
        }
        IO_ISOK();
    }
}

// Source selections and the exit request (the page's "cancel", "Live",
// "Standbild", "SUMME") during the adjustment leave it running; Escape, an
// OK request or the host's program closing end it. After Escape and OK it
// sets the source automatically and, with BEL "StoreK", runs the gain search,
// which stores offset 0 and its gain index; after the close it puts back the
// record's source settings and writes nothing.
TEST_F(LightingTest, WhatEndsItAndWhatItDoesThen) {
    enum class End { ok, escape, close };
    struct Case {
        const char* name;
        int exitAt = 0;     // during the passes
        int sourceAt = 0;
        int32_t source = 0;
        End end;
    };
    constexpr int kFirst = kCallsBeforePasses + 1;  // the pump of the first pass
    const Case cases[] = {
        {"exit request, then OK", kFirst, 0, 0, End::ok},
        {"Live, then OK", 0, kFirst, 1, End::ok},
        {"Standbild, then Escape", 0, kFirst, 0, End::escape},
        // Summing runs inside the pump until the exit request ("cancel").
        {"SUMME until cancel, then OK", kFirst + 2, kFirst, 2, End::ok},
        {"exit request, then Escape", kFirst + 1, 0, 0, End::escape},
        {"Live, then the program closes", 0, kFirst, 1, End::close},
        {"exit request, then the program closes", kFirst, 0, 0, End::close},
        {"the program closes", 0, 0, 0, End::close},
    };
    plat::profileWrite("BEL", "StoreK", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConRecord before = zvktest::storedCon();
        before.Us = 77;
        before.Os = 5;
        ASSERT_EQ(ZVK_INITYP_PUTCON(&before), 0);
        const uint32_t recordGain = cameraGainFor(before.Os);
        g_pump = Pump{};
        g_pump.exitAt = c.exitAt;
        g_pump.sourceAt = c.sourceAt;
        g_pump.source = c.source;
        constexpr int kEndAt = kFirst + 4;
        switch (c.end) {
            case End::ok: g_pump.okAt = kEndAt; break;
            case End::escape: g_pump.pressAt = kEndAt; break;
            case End::close: g_pump.closeAt = kEndAt; break;
        }
        const uint64_t passesBefore = kxb::completedLivePasses();

        EXPECT_EQ(KX_LIGHTNINGADJUST(&status, text), 0);
        zvktest::stopLive();

        EXPECT_EQ(profileAndScaleObjects(), 0);
        const TConRecord after = zvktest::storedCon();
        if (c.end == End::close) {
            EXPECT_EQ(g_pump.calls, kEndAt) << "ended by the pass that saw the close";
            EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "the record is not written";
            EXPECT_EQ(fgsim::parameter(FGPAR_GAIN), recordGain) << "the record's gain, no automatic setting";
        } else {
            // The gain search pumps too; the adjustment ended where its end came.
            EXPECT_GE(g_pump.calls, kEndAt);
            EXPECT_EQ(after.Us, 0) << "the gain search stored its setting";
            EXPECT_NE(after.Os, 5);
            // Where a selection switched live on, the live thread's passes and
            // the settings' own take turns (a pass asked while another runs is
            // not made), so the count depends on how the machine schedules them.
            if (c.sourceAt == 0 || c.source == 0) {
                EXPECT_GE(kxb::completedLivePasses() - passesBefore, 32u + 64u)
                    << "the automatic source setting and two settings of the gain search";
            }
        }
        plat::setEscapeDown(false);
        IO_ISOK();
        IO_ISEXIT();
    }
}

TEST_F(LightingTest, OneFullEscapePressSinceTheStartEndsIt) {
    plat::setEscapeDown(true);  // held when the call starts: its release is no press
    g_pump.releaseAt = kCallsBeforePasses + 1;
    g_pump.pressAt = kCallsBeforePasses + 4;
    EXPECT_EQ(KX_LIGHTNINGADJUST(&status, text), 0);
    EXPECT_EQ(g_pump.calls, g_pump.pressAt);
    EXPECT_EQ(writtenText(), " 12 240  10 245  11 239");
    EXPECT_EQ(profileAndScaleObjects(), 0);
    EXPECT_FALSE(liveIsOn());
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(LightingTest, NullStatusOrTextIsRefusedWithoutDoingAnything) {
    KXB_LIVEON(1);
    EXPECT_EQ(KX_LIGHTNINGADJUST(nullptr, text), 0);
    EXPECT_EQ(KX_LIGHTNINGADJUST(&status, nullptr), 0);
    EXPECT_EQ(KX_LIGHTNINGADJUST(nullptr, nullptr), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(g_pump.calls, 0);
    EXPECT_TRUE(liveIsOn());
    EXPECT_EQ(profileAndScaleObjects(), 0);
}

TEST_F(LightingTest, StoreKRunsTheGainSearchWithItsDebugBoxesAtLevel88) {
    plat::profileWrite("BEL", "StoreK", "1");
    plat::profileWrite("SYSTEM", "KD11", "88");
    g_pump.okFrom = kCallsBeforePasses + 1;
    TConRecord before = zvktest::storedCon();
    before.Us = 77;
    before.Os = 5;
    ZVK_INITYP_PUTCON(&before);

    EXPECT_EQ(KX_LIGHTNINGADJUST(&status, text), 0);

    const TConRecord after = zvktest::storedCon();
    EXPECT_EQ(after.Us, 0) << "the gain search stored its setting";
    EXPECT_NE(after.Os, 5);
    ASSERT_FALSE(g_boxes.empty());
    for (const std::string& box : g_boxes) EXPECT_EQ(box.rfind("IQ:", 0), 0u) << box;
    EXPECT_EQ(g_boxes.back(), "IQ:0 " + std::to_string(after.Os) + "ok");
    EXPECT_FALSE(liveIsOn());
}

}  // namespace
