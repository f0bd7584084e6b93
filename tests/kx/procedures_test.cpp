// The small ready-made procedures on the simulated station: library start,
// LED test, grey-value slope, focus, focus window, angle and radius display,
// cutting-edge inspection palettes, and the object numbers they keep (which
// must never reach an object of the host). A new case goes into the table of
// its procedure, or into a test of its own for a new procedure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/profile.h"
#include "station/kxb_live.h"
#include "tests/kx/con_record.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/synthetic.h"

namespace {

using zvktest::StationTest;

constexpr int32_t kBlue = 0xFF0000;

struct SlotView {
    bool inUse = false;
    int32_t kind = 0;
    int32_t colour = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double radiusMm = 0;
};

SlotView slot(int32_t n) {
    kxb::LibGuard guard;
    const scro::ScreenObjectSlot* s = scro::Slot(n);
    if (!s) return {};
    return {s->inUse, s->kind, s->colour, s->x1, s->y1, s->x2, s->y2, s->radiusMm};
}

// Numbers of the objects in use in slots 1..50 whose class is cls.
std::vector<int32_t> objectsOfClass(int32_t cls) {
    kxb::LibGuard guard;
    std::vector<int32_t> found;
    for (int32_t n = 1; n <= scro::kLastSlot; ++n) {
        const scro::ScreenObjectSlot* s = scro::Slot(n);
        if (s->inUse && scro::classOfKind(s->kind) == cls) found.push_back(n);
    }
    return found;
}

int32_t objectsInUse() {
    kxb::LibGuard guard;
    int32_t count = 0;
    for (int32_t n = 1; n <= scro::kLastSlot; ++n) count += scro::Slot(n)->inUse ? 1 : 0;
    return count;
}

float goniometerAngle(int32_t n) {
    int32_t colour = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float angle = 0, radius = 0;
    EXPECT_EQ(SCR_GETOBJECTPARAMS(n, &colour, &angle, &radius, &x1, &y1, &x2, &y2), 0);
    return angle;
}

bool liveIsOn() {
    const int32_t previous = KXB_LIVEON(0);
    if (previous != 0) KXB_LIVEON(previous);
    return previous != 0;
}

class ProceduresTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        // FlushFrames reads this many pictures at a time.
        plat::profileWrite("SYSTEM", "BUFFERS", "2");
        SCR_INITIALIZE();
    }
    void TearDown() override {
        KX_FOCUSWNDWIPEOUT();
        KX_ANGLERADIUSDELETE();
        SCR_CLEAR();
        StationTest::TearDown();
    }
};

// ---- Cutting-edge inspection ------------------------------------------------------------

TEST(CuttingEdgeInspectTest, ModesSwitchPalettesAndTheQueryAnswersTheLastOne) {
    // Right after loading nothing was chosen: the grey mode counts. A fresh
    // process shows it, whatever other tests of this program did before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(KX_CUTTINGEDGEINSPECT(0)), ::testing::ExitedWithCode(2), "");

    const auto palette128 = [] {
        kxb::LibGuard guard;
        return fgio::paletteTable().entries[128];
    };
    const auto fullOnly = [] {
        kxb::LibGuard guard;
        return fgio::displayState().onlyFullPicture;
    };
    const auto isGrey = [](fgio::PaletteEntry e) { return e.red == 128 && e.green == 128 && e.blue == 128; };

    EXPECT_EQ(KX_CUTTINGEDGEINSPECT(1), 1);
    EXPECT_EQ(KX_CUTTINGEDGEINSPECT(0), 1);
    EXPECT_FALSE(isGrey(palette128())) << "\"[COL2]\" is loaded";
    EXPECT_EQ(fullOnly(), 0);

    for (int32_t other : {5, -1, 3, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(KX_CUTTINGEDGEINSPECT(other), -1);
        EXPECT_EQ(KX_CUTTINGEDGEINSPECT(0), 1) << "nothing changed";
        EXPECT_FALSE(isGrey(palette128()));
        EXPECT_EQ(fullOnly(), 0);
    }

    EXPECT_EQ(KX_CUTTINGEDGEINSPECT(2), 2);
    EXPECT_EQ(KX_CUTTINGEDGEINSPECT(0), 2);
    EXPECT_TRUE(isGrey(palette128())) << "\"[BW]\" is loaded";
    EXPECT_EQ(fullOnly(), 1);
    EXPECT_EQ(KX_CUTTINGEDGEINSPECT(5), -1);
    EXPECT_EQ(fullOnly(), 1);
    EXPECT_EQ(KX_CUTTINGEDGEINSPECT(0), 2);
}

// ---- Focus window -------------------------------------------------------------------------

TEST_F(ProceduresTest, FocusWindowIsMadeOnceAndWipedOut) {
    EXPECT_EQ(KX_FOCUSWNDWIPEOUT(), 0) << "no window yet";
    EXPECT_EQ(objectsInUse(), 0);

    FG_SETWNDHANDLES(window, 7, 11, 0, window, 0, 0, 0, 0);  // scrolled: the window stays where it is shown
    EXPECT_EQ(KX_FOCUSWNDSHOW(), 0);
    EXPECT_EQ(KX_FOCUSWNDSHOW(), 0);
    const std::vector<int32_t> windows = objectsOfClass(scro::kClassWindow);
    ASSERT_EQ(windows.size(), 1u) << "one window only";
    const SlotView w = slot(windows[0]);
    EXPECT_EQ(w.colour, kBlue);
    EXPECT_DOUBLE_EQ(w.x1, 181);
    EXPECT_DOUBLE_EQ(w.y1, 181);
    EXPECT_DOUBLE_EQ(w.x2, 331);
    EXPECT_DOUBLE_EQ(w.y2, 331);

    EXPECT_EQ(KX_FOCUSWNDWIPEOUT(), 0);
    EXPECT_FALSE(slot(windows[0]).inUse);
    EXPECT_EQ(KX_FOCUSWNDWIPEOUT(), 0);
    EXPECT_EQ(KX_FOCUSWNDSHOW(), 0);
    EXPECT_EQ(objectsOfClass(scro::kClassWindow).size(), 1u) << "made again after the wipe-out";
}

TEST_F(ProceduresTest, FocusWindowSlotReusedByTheHostIsLeftAlone) {
    ASSERT_EQ(KX_FOCUSWNDSHOW(), 0);
    const int32_t focus = objectsOfClass(scro::kClassWindow).at(0);
    // The host deletes the window and makes a radius meter, which takes the freed slot.
    ASSERT_EQ(SCR_DELETE(focus), 0);
    ASSERT_EQ(SCR_DEFINERADIUSMETER(300, 300, 0x00FF00, nullptr, nullptr), focus);

    EXPECT_EQ(KX_FOCUSWNDWIPEOUT(), 0);
    EXPECT_TRUE(slot(focus).inUse) << "the host's radius meter is not deleted";
    EXPECT_EQ(slot(focus).kind, scro::kRadiusMeter);

    EXPECT_EQ(KX_FOCUSWNDSHOW(), 0);
    const std::vector<int32_t> windows = objectsOfClass(scro::kClassWindow);
    ASSERT_EQ(windows.size(), 1u) << "the focus window counts as none and is made anew";
    EXPECT_NE(windows[0], focus);
    EXPECT_EQ(slot(focus).kind, scro::kRadiusMeter);
}

TEST_F(ProceduresTest, HostThreadsCallingAtOnceKeepOneObjectOfEach) {
    // Each thread shows and deletes the objects in turn; whatever the
    // interleaving, a show never finds "none" while another thread's object
    // is kept, so the last shows leave exactly one of each.
    const auto host = [] {
        for (int i = 0; i < 25; ++i) {
            KX_FOCUSWNDSHOW();
            KX_ANGLERADIUSSHOW(3, 0.5f, 0.1f, 0.1f, 10.0f + i, 20.0f);
            if (i % 3 == 0) {
                KX_FOCUSWNDWIPEOUT();
                KX_ANGLERADIUSDELETE();
            }
        }
        KX_FOCUSWNDSHOW();
        KX_ANGLERADIUSSHOW(3, 0.5f, 0.1f, 0.1f, 10.0f, 20.0f);
    };
    std::thread a(host), b(host), c(host);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(objectsOfClass(scro::kClassWindow).size(), 1u);
    EXPECT_EQ(objectsOfClass(scro::kClassGoniometer).size(), 2u);
    EXPECT_EQ(objectsOfClass(scro::kClassRadiusMeter).size(), 1u);
}

// ---- Angle and radius display ---------------------------------------------------------------

TEST_F(ProceduresTest, OtherTypesAndUnusablePixelSizesMakeNothing) {
    for (int32_t type : {0, 4, -1, INT32_MIN}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(KX_ANGLERADIUSSHOW(type, 1.0f, 0.5f, 0.5f, 10.0f, 20.0f), 131);
    }
    EXPECT_EQ(objectsInUse(), 0);

    // (A size that is not a number never comes out of the CON record: it reads
    // as the default. ZVK_INITYP_PUTCON refuses the others; a file edited by
    // hand may hold them.)
    zvktest::storePixelSizes(15.0f, 15.0f);
    for (const char* size : {"0", "-15", "-0"}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(plat::profileWrite("CON", "uProPiY", size));
        for (int32_t type : {2, 3}) EXPECT_EQ(KX_ANGLERADIUSSHOW(type, 1.0f, 0.5f, 0.5f, 10.0f, 20.0f), 131);
        EXPECT_EQ(objectsInUse(), 0) << "not even the goniometers of type 3";
    }
    zvktest::storePixelSizes(15.0f, 15.0f);
    EXPECT_EQ(KX_ANGLERADIUSSHOW(2, 1.0f, NAN, 0.5f, 10.0f, 20.0f), 131) << "no position for a new radius meter";
    EXPECT_EQ(objectsInUse(), 0);
}

TEST_F(ProceduresTest, ObjectsAtTheirDisplayPointsThenOnlyAnglesAndRadiusChange) {
    zvktest::storePixelSizes(15.0f, 20.0f);
    SCR_INITIALIZE();  // the store takes the pixel sizes
    const int32_t sx = 12, sy = -8;
    FG_SETWNDHANDLES(window, sx, sy, 0, window, 0, 0, 0, 0);

    // x 1.5 mm = 100 pixels right, y -0.6 mm = 30 pixels down from the centre.
    EXPECT_EQ(KX_ANGLERADIUSSHOW(3, 0.9f, 1.5f, -0.6f, 30.0f, 120.0f), 0);
    const std::vector<int32_t> gonios = objectsOfClass(scro::kClassGoniometer);
    const std::vector<int32_t> meters = objectsOfClass(scro::kClassRadiusMeter);
    ASSERT_EQ(gonios.size(), 2u);
    ASSERT_EQ(meters.size(), 1u);
    for (int32_t n : gonios) {
        SCOPED_TRACE(n);
        // Display point (sx + 256, sy + 256) less the scroll offsets: the picture centre.
        EXPECT_DOUBLE_EQ(slot(n).x1, 256);
        EXPECT_DOUBLE_EQ(slot(n).y1, 256);
        EXPECT_EQ(slot(n).colour, kBlue);
    }
    // Goniometers are made in turn, so the first slot holds the first angle.
    EXPECT_NEAR(goniometerAngle(gonios[0]), 30.0f, 1e-3);
    EXPECT_NEAR(goniometerAngle(gonios[1]), 120.0f, 1e-3);
    const SlotView meter = slot(meters[0]);
    EXPECT_DOUBLE_EQ(meter.x1, 356);
    EXPECT_DOUBLE_EQ(meter.y1, 286);
    EXPECT_EQ(meter.colour, kBlue);
    EXPECT_NEAR(meter.radiusMm, 0.9, 1e-6);

    // Later calls, whatever their type, position nothing anew.
    EXPECT_EQ(KX_ANGLERADIUSSHOW(1, 5.0f, -3.0f, 3.0f, -45.0f, 60.0f), 0);
    EXPECT_EQ(KX_ANGLERADIUSSHOW(2, 1.2f, -3.0f, 3.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(objectsOfClass(scro::kClassGoniometer), gonios);
    EXPECT_EQ(objectsOfClass(scro::kClassRadiusMeter), meters);
    EXPECT_NEAR(goniometerAngle(gonios[0]), 315.0f, 1e-3) << "-45 degrees";
    EXPECT_NEAR(goniometerAngle(gonios[1]), 60.0f, 1e-3);
    EXPECT_DOUBLE_EQ(slot(meters[0]).x1, 356);
    EXPECT_DOUBLE_EQ(slot(meters[0]).y1, 286);
    EXPECT_NEAR(slot(meters[0]).radiusMm, 1.2, 1e-6);
    EXPECT_EQ(KX_ANGLERADIUSSHOW(1, 0.0f, 0.0f, 0.0f, 0.0f, NAN), -1) << "the second goniometer's result";
    EXPECT_EQ(KX_ANGLERADIUSSHOW(3, NAN, 0.0f, 0.0f, 0.0f, 0.0f), -1) << "the radius meter's result";

    KX_ANGLERADIUSDELETE();
    EXPECT_EQ(objectsInUse(), 0);
    KX_ANGLERADIUSDELETE();  // nothing left: harmless

    EXPECT_EQ(KX_ANGLERADIUSSHOW(2, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f), 0);
    ASSERT_EQ(objectsOfClass(scro::kClassRadiusMeter).size(), 1u) << "made anew after the delete";
    EXPECT_DOUBLE_EQ(slot(objectsOfClass(scro::kClassRadiusMeter)[0]).x1, 256);
    EXPECT_TRUE(objectsOfClass(scro::kClassGoniometer).empty());
}

TEST_F(ProceduresTest, AngleObjectSlotsReusedByTheHostAreLeftAlone) {
    ASSERT_EQ(KX_ANGLERADIUSSHOW(3, 0.5f, 0.0f, 0.0f, 10.0f, 20.0f), 0);
    const int32_t first = objectsOfClass(scro::kClassGoniometer).at(0);
    const int32_t meter = objectsOfClass(scro::kClassRadiusMeter).at(0);
    // The host deletes the first goniometer and the radius meter and makes a
    // window and a cross of its own in their slots.
    ASSERT_EQ(SCR_DELETE(first), 0);
    ASSERT_EQ(SCR_DELETE(meter), 0);
    int32_t nr = -1;
    ASSERT_EQ(SCR_DEFINEWINDOWATXY(50, 50, 100, 100, 0x00FF00, &nr), 0);
    ASSERT_EQ(nr, first);
    float xMm = 0, yMm = 0;
    ASSERT_EQ(SCR_DEFINEFIXEDCROSSATXY(0, 400, 400, 0x00FF00, &xMm, &yMm), meter);

    EXPECT_EQ(KX_ANGLERADIUSSHOW(3, 0.7f, 0.0f, 0.0f, 33.0f, 44.0f), 0);
    EXPECT_EQ(slot(first).kind, scro::kMeasuringWindow);
    EXPECT_DOUBLE_EQ(slot(first).x2, 100) << "the host's window is not edited";
    EXPECT_EQ(slot(meter).kind, scro::kFixedCross);
    EXPECT_EQ(objectsOfClass(scro::kClassGoniometer).size(), 2u) << "a new first goniometer";
    EXPECT_EQ(objectsOfClass(scro::kClassRadiusMeter).size(), 1u) << "a new radius meter";

    KX_ANGLERADIUSDELETE();
    EXPECT_TRUE(objectsOfClass(scro::kClassGoniometer).empty());
    EXPECT_TRUE(objectsOfClass(scro::kClassRadiusMeter).empty());
    EXPECT_TRUE(slot(first).inUse) << "the host's window stays";
    EXPECT_TRUE(slot(meter).inUse) << "the host's cross stays";
}

// ---- LED test, library start, focus ----------------------------------------------------------

TEST_F(ProceduresTest, LedTestTakesABrightFieldAndRefusesADarkOneWithLiveRestored) {
    struct Case {
        const char* name;
        double level;
        bool liveBefore;
        int32_t expected;
    };
    for (const Case& c : {Case{"bright, live off", 220, false, 0}, Case{"dark, live on", 20, true, 114},
                          Case{"bright, live on", 220, true, 0}}) {
        SCOPED_TRACE(c.name);
        zvktest::film(zvktest::uniformScene(c.level));
        KXB_LIVEON(c.liveBefore ? 1 : 0);
        EXPECT_EQ(KX_LEDTEST(), c.expected);
        EXPECT_EQ(liveIsOn(), c.liveBefore);
        zvktest::stopLive();
    }
}

TEST_F(ProceduresTest, InitializeStartsTheLibraryOrReportsTheFirstFailure) {
    fgio::setLiveProcedure(nullptr);
    kxb::returnAcquisitionToLoadStateForTest();
    ASSERT_EQ(FG_DEINIBS(), 0);
    EXPECT_EQ(KX_INITIALIZE(), 0);
    EXPECT_TRUE(kxb::acquisitionStarted());
    EXPECT_EQ(fgio::liveProcedure(), &KXB_LIVE);

    // Without the false-colour palette the start fails with its code.
    fgio::setLiveProcedure(nullptr);
    kxb::returnAcquisitionToLoadStateForTest();
    zvktest::writeSettings({"[SYSTEM]", "sleep=0"});
    EXPECT_EQ(KX_INITIALIZE(), 117);
    EXPECT_FALSE(kxb::acquisitionStarted());
    zvktest::installDefaultSettings();
    EXPECT_EQ(KX_INITIALIZE(), 0);
}

TEST_F(ProceduresTest, FocusClearsRequestsAndLeavesLiveOnWithResultsShown) {
    for (bool liveBefore : {false, true}) {
        SCOPED_TRACE(liveBefore);
        KXB_LIVEON(liveBefore ? 1 : 0);
        SCR_HIDERESULTS();
        IO_OKPROC();
        IO_EXITPROC();
        EXPECT_EQ(KX_FOCUS(1, 2, 3, 4, 5, 6), 0);
        EXPECT_TRUE(liveIsOn());
        EXPECT_EQ(IO_ISOK(), 0);
        EXPECT_EQ(IO_ISEXIT(), 0);
        {
            kxb::LibGuard guard;
            EXPECT_TRUE(scro::Store().resultsShown);
            EXPECT_EQ(fgio::displayState().onlyFullPicture, 0);
        }
        zvktest::stopLive();
    }
}

// ---- Grey-value slope ---------------------------------------------------------------------------

TEST_F(ProceduresTest, GreyValueSlopeIsTheStepPerPixelOverThePixelSize) {
    // The reference picture of a bright field first: measurements need it.
    zvktest::film(zvktest::uniformScene(220));
    ASSERT_EQ(KX_LEDTEST(), 0);

    // A dark corner whose legs lie on pixel borders: each step across a leg
    // is the whole difference dark -> bright within one pixel.
    synth::Render how;
    how.dark = 20;
    how.bright = 220;
    zvktest::film(zvktest::frameBufferScene(synth::render(synth::darkWedge(0.5, 0.5, 0.0, 90.0), how)));
    TConRecord con = zvktest::storedCon();
    con.uProPiX = 10.0f;
    con.uProPiY = 25.0f;
    ZVK_INITYP_PUTCON(&con);

    KXB_LIVEON(1);
    EXPECT_EQ(KX_GETGWPROMY(), 0);
    EXPECT_TRUE(liveIsOn()) << "live restored";
    zvktest::stopLive();
    TConRecord after = zvktest::storedCon();
    // The measurement reads grey values corrected by the reference field of 220.
    const int32_t step = 255 - 20 * 255 / 220;
    EXPECT_FLOAT_EQ(after.GwXProMy, step / 10.0f);
    EXPECT_FLOAT_EQ(after.GwYProMy, step / 25.0f);
    EXPECT_FLOAT_EQ(after.uProPiX, 10.0f) << "the rest of the record is kept";
    EXPECT_EQ(after.GrauKanteX, con.GrauKanteX);

    // No edge: the measurement's code, nothing stored; a pixel size of 0: -1, nothing stored.
    after.GwXProMy = 1.25f;
    after.GwYProMy = 2.5f;
    ZVK_INITYP_PUTCON(&after);
    zvktest::film(zvktest::uniformScene(220));
    const int32_t noEdge = KX_GETGWPROMY();
    EXPECT_NE(noEdge, 0);
    EXPECT_FALSE(liveIsOn()) << "live stays off as it was";
    EXPECT_FLOAT_EQ(zvktest::storedCon().GwXProMy, 1.25f);
    EXPECT_FLOAT_EQ(zvktest::storedCon().GwYProMy, 2.5f);

    zvktest::film(zvktest::frameBufferScene(synth::render(synth::darkWedge(0.5, 0.5, 0.0, 90.0), how)));
    // A size of 0 never passes ZVK_INITYP_PUTCON; a file edited by hand may hold one.
    ASSERT_TRUE(plat::profileWrite("CON", "uProPiX", "0"));
    EXPECT_EQ(KX_GETGWPROMY(), -1);
    EXPECT_FLOAT_EQ(zvktest::storedCon().GwXProMy, 1.25f);
    EXPECT_FLOAT_EQ(zvktest::storedCon().GwYProMy, 2.5f);
}

}  // namespace
