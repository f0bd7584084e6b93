// Guards picture acquisition on the simulated camera: the library start, live
// pictures into frame buffer 1 and the host's window, the frame-rate figure,
// the re-entry flag and the lock around the frame wait, single, zoomed and
// summed reads, failed reads, the input tables and the automatic gain. A new
// case of a table-driven behaviour is a row; a new behaviour gets its own
// test on the StationTest fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "FGCamera.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "station/kxb_live.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/pixel_text.h"
#include "tests/support/synthetic.h"

namespace {

using zvktest::copyOfBuffer;
using zvktest::film;
using zvktest::kPictureBytes;
using zvktest::StationTest;

constexpr plat::ColourRef kRed = 0x0000FF;

uint8_t linearTable(int v) { return static_cast<uint8_t>(std::clamp(v, 8, 247)); }

// A frame buffer with known geometry: a dark disc of radius 60 about
// (-100, 80) on a bright field, values inside the linear table's range.
std::vector<uint8_t> discPicture() {
    synth::Render how;
    how.dark = 30;
    how.bright = 210;
    return synth::render(synth::darkDisc(-100, 80, 60), how);
}

// Every value 0..255 along each row, a different phase on each row.
std::vector<uint8_t> rampPicture() {
    std::vector<uint8_t> p(kPictureBytes);
    for (int i = 0; i < kPictureBytes; ++i) p[i] = static_cast<uint8_t>(i + i / 512);
    return p;
}

std::vector<uint8_t> through(const std::vector<uint8_t>& picture, uint8_t (*table)(int)) {
    std::vector<uint8_t> out(picture.size());
    std::transform(picture.begin(), picture.end(), out.begin(), [&](uint8_t v) { return table(v); });
    return out;
}

fgio::DisplayState state() {
    kxb::LibGuard guard;
    return fgio::displayState();
}

int32_t frameCounter() {
    kxb::LibGuard guard;
    return kxb::frameCounter();
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// ---- Start ------------------------------------------------------------------------

TEST_F(StationTest, StartRegistersTheLiveProcedureOnTheShippedSettings) {
    EXPECT_TRUE(kxb::acquisitionStarted());
    EXPECT_EQ(fgio::liveProcedure(), &KXB_LIVE);
    {
        kxb::LibGuard guard;
        EXPECT_EQ(fgio::paletteTable().version, 0x300) << "the \"[COL2]\" palette is loaded";
        EXPECT_EQ(fgio::displayState().onlyFullPicture, 0);
        EXPECT_DOUBLE_EQ(scro::Store().pixelSizeX, 15.0) << "the CON pixel sizes reach the screen objects";
        EXPECT_DOUBLE_EQ(scro::Store().pixelSizeY, 15.0);
    }
    // The input table clips the camera's values to 8..247.
    const std::vector<uint8_t> ramp = rampPicture();
    film(zvktest::frameBufferScene(ramp));
    KXB_STOREME();
    EXPECT_EQ(copyOfBuffer(1), through(ramp, linearTable));
}

TEST_F(StationTest, StartWithoutTheFalseColourPaletteFailsAndReadsNothing) {
    fgio::setLiveProcedure(nullptr);
    kxb::returnAcquisitionToLoadStateForTest();
    zvktest::writeSettings({"[SYSTEM]", "sleep=0", "[BW]", "0 255 0 0 0", "255 255 255 255 255"});
    EXPECT_EQ(KXB_FGINI(), 117);
    EXPECT_FALSE(kxb::acquisitionStarted());
    EXPECT_EQ(fgio::liveProcedure(), nullptr);

    zvktest::fillWholeBuffer(1, 77);
    KXB_LIVE();
    KXB_GETFRAME();
    EXPECT_EQ(copyOfBuffer(1), std::vector<uint8_t>(kPictureBytes, 77)) << "not started: no read";
}

// ---- Live --------------------------------------------------------------------------

// The live thread as the scheduler may leave it: the driver has begun its
// pass (live was on when it looked) but the library has not counted the pass
// yet. The test holds it there until it lets it go.
std::atomic<int> g_begunPasses{0};
std::atomic<int> g_endedPasses{0};
std::atomic<bool> g_letGo{false};

void heldLivePass() {
    ++g_begunPasses;
    const double deadline = plat::nowMs() + 10000;
    while (!g_letGo && plat::nowMs() < deadline) plat::sleepMs(1);
    KXB_LIVE();
    ++g_endedPasses;
}

bool waitUntil(const std::atomic<int>& counter, int value) {
    const double deadline = plat::nowMs() + 10000;
    while (counter < value && plat::nowMs() < deadline) plat::sleepMs(1);
    return counter >= value;
}

// The host stills live and waits for the pass under way (as the picture
// control does before it loads a raw picture), then puts its own picture into
// frame buffer 1. A pass the driver had begun just before live went off, but
// that the wait could not count yet, must not overwrite that picture.
TEST_F(StationTest, APassJustBegunWhenLiveWentOffLeavesTheHostsPicture) {
    film(zvktest::uniformScene(200));
    g_begunPasses = 0;
    g_endedPasses = 0;
    g_letGo = false;
    fgio::setLiveProcedure(&heldLivePass);
    KXB_LIVEON(1);
    ASSERT_TRUE(waitUntil(g_begunPasses, 1)) << "the live thread never began a pass";

    EXPECT_EQ(SCR_SELECTSOURCE(0), 0);  // live off, and the wait for the pass under way
    zvktest::fillWholeBuffer(1, 77);
    g_letGo = true;
    ASSERT_TRUE(waitUntil(g_endedPasses, 1));
    fgio::setLiveProcedure(&KXB_LIVE);

    EXPECT_EQ(copyOfBuffer(1), std::vector<uint8_t>(kPictureBytes, 77)) << "the host's picture stays";
    EXPECT_EQ(g_begunPasses, 1) << "no pass after live off";
}

TEST_F(StationTest, LivePicturesReachFrameBufferOneAndTheWindowUntilLiveOff) {
    const std::vector<uint8_t> picture = discPicture();
    film(zvktest::frameBufferScene(picture));
    const int32_t cross = scro::CreateScreenObject(scro::kFixedCross, static_cast<int32_t>(kRed), 400, 120);

    EXPECT_EQ(KXB_LIVEON(1), 0);
    EXPECT_EQ(state().onlyFullPicture, 0);
    ASSERT_TRUE(zvktest::waitForLivePasses(24)) << "the live thread never called KXB_LIVE";
    EXPECT_EQ(KXB_LIVEON(1), 1) << "already live";
    EXPECT_EQ(KXB_LIVEON(0), 1);
    EXPECT_EQ(state().onlyFullPicture, 1);
    {
        kxb::LibGuard guard;
        fgio::waitForLiveCallbackIdle();
    }
    const uint64_t passes = kxb::completedLivePasses();
    plat::sleepMs(60);
    EXPECT_EQ(kxb::completedLivePasses(), passes) << "live off stops the callbacks";

    // The scene, exactly, through the linear input table.
    const std::vector<uint8_t> expected = through(picture, linearTable);
    EXPECT_EQ(copyOfBuffer(1), expected);

    // The window shows it through the false-colour palette, with the object.
    const plat::Image shown = plat::windowImage(window);
    plat::ColourTable colours;
    {
        kxb::LibGuard guard;
        colours = fgio::bitmapDescription().colours;
    }
    auto colourOf = [&](int x, int y) {
        const plat::RgbQuad q = colours[expected[fgio::pixelAddress(x, y)]];
        return plat::makeColourRef(q.red, q.green, q.blue);
    };
    for (auto [x, y] : {std::pair{-100, 80}, {-60, 50}, {-200, -200}, {150, -150}, {200, 200}}) {
        SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
        EXPECT_EQ(shown.colourAt(x + 256, 255 - y), colourOf(x, y));
    }
    EXPECT_NE(colourOf(-100, 80), colourOf(200, 200)) << "disc and field look different";
    EXPECT_GT(zvktest::countColour(shown, kRed), 10) << "the screen object is drawn into the live view";

    const fgio::DisplayState d = state();
    EXPECT_TRUE(startsWith(d.frameRateText, "FPS: ")) << d.frameRateText;
    EXPECT_TRUE(startsWith(d.frameTimeText, "GES: ")) << d.frameTimeText;
    {
        kxb::LibGuard guard;
        EXPECT_GT(kxb::frameRate(), 0.0);
    }
    scro::DeleteScreenObject(cross);
    KXB_DISPLAY();
    EXPECT_EQ(zvktest::countColour(plat::windowImage(window), kRed), 0);
}

TEST_F(StationTest, FrameRateFigureComesWithThe22ndCall) {
    fgio::setLiveProcedure(nullptr);
    kxb::returnAcquisitionToLoadStateForTest();  // not started: only the timing changes
    zvktest::fillWholeBuffer(1, 77);
    for (int call = 1; call <= 21; ++call) KXB_LIVE();
    fgio::DisplayState d = state();
    EXPECT_TRUE(d.frameRateText.empty()) << d.frameRateText;
    EXPECT_TRUE(startsWith(d.frameTimeText, "GES: ")) << d.frameTimeText;
    EXPECT_EQ(frameCounter(), 20);
    KXB_LIVE();
    d = state();
    EXPECT_TRUE(startsWith(d.frameRateText, "FPS: ")) << d.frameRateText;
    EXPECT_EQ(frameCounter(), -1) << "a new interval starts with the next call";
    EXPECT_EQ(copyOfBuffer(1), std::vector<uint8_t>(kPictureBytes, 77));
    EXPECT_EQ(d.blackPixelCount, 0);
}

TEST(FrameRate, TwentyOneFramesOverTheIntervalRoundedHalvesToEven) {
    struct Row {
        double spanMs;  // from the start of the first call to the end of the 22nd
        double rate;
    } rows[] = {
        {420.0, 50.0}, {8400.0, 2.0} /* 2.5 */, {6000.0, 4.0} /* 3.5 */, {21.0, 1000.0}, {1e9, 0.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.spanMs);
        kxb::FrameRateCounter c;
        for (int call = 0; call < 22; ++call) {
            c.frameStarts(1000.0 + (call == 0 ? 0.0 : r.spanMs / 2));
            EXPECT_EQ(c.frameEnds(1000.0 + (call == 21 ? r.spanMs : r.spanMs / 2)), call == 21);
        }
        EXPECT_DOUBLE_EQ(c.rate(), r.rate);
        EXPECT_EQ(c.counter(), -1);
    }
}

TEST(FrameRate, IntervalWithoutLengthKeepsThePreviousFigure) {
    kxb::FrameRateCounter c;
    for (int call = 0; call < 22; ++call) {
        c.frameStarts(call * 10.0);
        c.frameEnds(call * 10.0 + 1.0);
    }
    ASSERT_DOUBLE_EQ(c.rate(), 100.0);  // 21 frames in 211 ms
    for (int call = 0; call < 22; ++call) {
        c.frameStarts(5000.0);
        EXPECT_FALSE(c.frameEnds(5000.0));
    }
    EXPECT_DOUBLE_EQ(c.rate(), 100.0);
    EXPECT_EQ(c.counter(), -1) << "the next interval starts afresh";
    EXPECT_EQ(kxb::frameRateText(100.0), "FPS: 100.00");
    EXPECT_EQ(kxb::millisecondsText(1.234), "  1.23");
    EXPECT_EQ(kxb::millisecondsText(1234.5), "1234.50");
}

// Reads that look at the library from inside the frame wait.
std::atomic<int> g_nestedCalls{0};
std::atomic<bool> g_lockHeldWhileWaiting{false};
std::atomic<bool> g_otherThreadGotTheLock{false};
int32_t readThatLooksAround(uint8_t* destination, int32_t) {
    g_lockHeldWhileWaiting = kxb::libraryLock().heldByThisThread();
    if (!g_lockHeldWhileWaiting) {
        std::thread other([] {
            kxb::LibGuard guard;
            g_otherThreadGotTheLock = true;
        });
        other.join();
    }
    ++g_nestedCalls;
    KXB_LIVE();  // a nested call while a pass runs
    std::memset(destination, 99, kPictureBytes);
    return 5;
}

TEST_F(StationTest, FrameWaitReleasesTheLockAndNestedCallsDoNothing) {
    {
        kxb::LibGuard guard;
        const kxb::PictureReads reads{&readThatLooksAround, &ZVK_FG_ZOOMPICT};
        kxb::setPictureReadsForTest(&reads);
    }
    g_nestedCalls = 0;
    const uint64_t before = kxb::completedLivePasses();
    KXB_LIVE();
    EXPECT_EQ(g_nestedCalls.load(), 1) << "the nested call read nothing";
    EXPECT_EQ(kxb::completedLivePasses(), before + 1);
    EXPECT_FALSE(g_lockHeldWhileWaiting.load());
    EXPECT_TRUE(g_otherThreadGotTheLock.load());
    EXPECT_EQ(copyOfBuffer(1), std::vector<uint8_t>(kPictureBytes, 99));
    EXPECT_EQ(KXB_GETBLACKPIXELS(), 5);
}

// ---- Single reads ---------------------------------------------------------------------

int32_t failingRead(uint8_t*, int32_t) { return -1; }
int32_t failingZoom(uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*) { return -1; }

TEST_F(StationTest, BlackPixelCountFollowsEachRead) {
    struct Row {
        const char* name;
        double level;  // the scene
        bool fail;
        int32_t count;
    } rows[] = {
        {"dark everywhere: every sampled pixel", 20, false, 55 * 55},
        {"bright", 200, false, 0},
        {"failed read", 20, true, INT_MAX},
        {"good read after a failed one", 20, false, 55 * 55},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        film(zvktest::uniformScene(r.level));
        zvktest::fillWholeBuffer(1, 123);
        {
            kxb::LibGuard guard;
            const kxb::PictureReads failing{&failingRead, &failingZoom};
            kxb::setPictureReadsForTest(r.fail ? &failing : nullptr);
        }
        KXB_STOREME();
        EXPECT_EQ(KXB_GETBLACKPIXELS(), r.count);
        const std::vector<uint8_t> b = copyOfBuffer(1);
        EXPECT_EQ(b[0], r.fail ? 123 : linearTable(static_cast<int>(r.level))) << "a failed read leaves the buffer";
    }
}

// A store taken down (FG_DEINIBS) and built again (FG_INIBS) without a new
// start reads pictures as the one before: single reads and live pictures
// reach its frame buffer 1 through the same input table, twice over. While
// it is down nothing is read.
TEST_F(StationTest, AStoreBuiltAgainReadsPicturesAsBeforeTheTakeDown) {
    const std::vector<uint8_t> disc = discPicture();
    const std::vector<uint8_t> ramp = rampPicture();
    film(zvktest::frameBufferScene(disc));
    KXB_GETFRAME();
    ASSERT_EQ(copyOfBuffer(1), through(disc, linearTable)) << "before the take-down";
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
        SCOPED_TRACE(rebuild);
        ASSERT_EQ(FG_DEINIBS(), 0);
        const uint64_t passes = kxb::completedLivePasses();
        KXB_GETFRAME();
        EXPECT_EQ(KXB_LIVEON(1), 0);
        plat::sleepMs(50);
        zvktest::stopLive();
        EXPECT_EQ(kxb::completedLivePasses(), passes) << "no store, no pictures";

        ASSERT_EQ(FG_INIBS(), 0);
        zvktest::fillWholeBuffer(1, 77);
        film(zvktest::frameBufferScene(ramp));
        KXB_GETFRAME();
        EXPECT_EQ(copyOfBuffer(1), through(ramp, linearTable)) << "a single read";

        zvktest::fillWholeBuffer(1, 77);
        film(zvktest::frameBufferScene(disc));
        EXPECT_EQ(KXB_LIVEON(1), 0);
        EXPECT_TRUE(zvktest::waitForLivePasses(4)) << "live pictures";
        zvktest::stopLive();
        EXPECT_EQ(copyOfBuffer(1), through(disc, linearTable));
    }
}

TEST_F(StationTest, GetFrameReadsAndShowsWithTheBareDuration) {
    const std::vector<uint8_t> picture = discPicture();
    film(zvktest::frameBufferScene(picture));
    KXB_GETFRAME();
    EXPECT_EQ(copyOfBuffer(1), through(picture, linearTable));
    const std::string t = state().frameTimeText;
    EXPECT_EQ(t.size(), 6u) << t;
    EXPECT_NE(t.find('.'), std::string::npos) << t;
    EXPECT_FALSE(plat::windowImage(window).empty());
}

TEST_F(StationTest, ZoomedReadFillsOneWithTheRegionAndFourWithTheWholePicture) {
    film(zvktest::frameBufferScene(discPicture()));
    {
        kxb::LibGuard guard;
        fgio::DisplayState& d = fgio::displayState();
        d.zoomFactor = 4;
        d.zoomCentreX = 3;
        d.zoomCentreY = 4;
        d.requestedZoomCentreX = -100;
        d.requestedZoomCentreY = 80;
    }
    KXB_STOREME();
    const fgio::DisplayState d = state();
    EXPECT_EQ(d.zoomCentreX, -100);
    EXPECT_EQ(d.zoomCentreY, 80);
    EXPECT_EQ(d.previousZoomCentreX, 3);
    EXPECT_EQ(d.previousZoomCentreY, 4);

    std::vector<uint8_t> zoomed(kPictureBytes), full(kPictureBytes);
    ZVK_FG_ZOOMPICT(zoomed.data(), 0, 4, -100, 80, full.data());
    EXPECT_EQ(copyOfBuffer(1), zoomed);
    EXPECT_EQ(copyOfBuffer(4), full);
    EXPECT_EQ(copyOfBuffer(1)[fgio::pixelAddress(0, 0)], 30) << "the region about the disc's centre is dark";
}

// ---- Summation --------------------------------------------------------------------------

TEST_F(StationTest, SummationKeepsTheRunningMinimumInFrameBufferTwo) {
    zvktest::fillWholeBuffer(2, 255);
    zvktest::fillWholeBuffer(1, 77);
    struct Row {
        double level;
        int32_t threshold;
        uint8_t expected;
    } rows[] = {
        {100, 128, 100},
        {150, 128, 100},  // brighter: the minimum stays
        {50, 128, 50},
        {30, 20, 50},     // not below the threshold
        {30, 40, 30},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.level << " / " << r.threshold);
        film(zvktest::uniformScene(r.level));
        EXPECT_EQ(KXB_SUMMPICT(r.threshold), 0);
        EXPECT_EQ(ZVK_FG_ISSUMMPICT(), 1);
        EXPECT_EQ(copyOfBuffer(2), std::vector<uint8_t>(kPictureBytes, r.expected));
    }
    EXPECT_EQ(copyOfBuffer(1), std::vector<uint8_t>(kPictureBytes, 77)) << "summation leaves buffer 1";

    // A live pass while summing folds into buffer 2 with the threshold of the picture source.
    {
        kxb::LibGuard guard;
        fgio::displayState().summationThreshold = 128;
    }
    film(zvktest::uniformScene(20));
    KXB_LIVE();
    EXPECT_EQ(copyOfBuffer(2)[1000], 20);
    EXPECT_EQ(copyOfBuffer(1)[1000], 77);

    KXB_STOREME();
    EXPECT_EQ(ZVK_FG_ISSUMMPICT(), 0) << "a single read ends the summation";
    EXPECT_EQ(copyOfBuffer(1)[1000], 20);
}

// A picture a host puts into frame buffer 2 while a summation waits for its
// frame is kept: the summation of what the buffer held before is dropped.
TEST_F(StationTest, SummationDoesNotOverwriteAPictureWrittenWhileItRead) {
    // Each read waits this long before it takes its frame: the host's write
    // below falls into that wait even when a busy machine starts the
    // summing thread late.
    plat::profileWrite("SYSTEM", "sleep", "1500");
    film(zvktest::uniformScene(30));
    zvktest::fillWholeBuffer(2, 255);
    std::thread summing([] { KXB_SUMMPICT(128); });
    plat::sleepMs(500);
    zvktest::fillWholeBuffer(2, 99);
    summing.join();
    plat::profileWrite("SYSTEM", "sleep", "0");
    EXPECT_EQ(copyOfBuffer(2), std::vector<uint8_t>(kPictureBytes, 99));
}

// Freezing the picture leaves no live pass behind that could overwrite a
// picture the host puts into frame buffer 1 right afterwards.
TEST_F(StationTest, AFrozenPictureStaysAsTheHostLeavesIt) {
    film(zvktest::uniformScene(150));
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        KXB_LIVEON(1);
        ASSERT_TRUE(zvktest::waitForLivePasses(1));
        SCR_SELECTSOURCE(round % 2 == 0 ? 0 : 4);
        zvktest::fillWholeBuffer(1, 7);
        plat::sleepMs(20);
        EXPECT_EQ(copyOfBuffer(1), std::vector<uint8_t>(kPictureBytes, 7));
    }
}

TEST_F(StationTest, SummationStartReadsBufferTwoAndRestoresLive) {
    const std::vector<uint8_t> picture = discPicture();
    film(zvktest::frameBufferScene(picture));
    for (bool liveBefore : {true, false}) {
        SCOPED_TRACE(liveBefore);
        zvktest::fillWholeBuffer(2, 1);
        KXB_LIVEON(liveBefore ? 1 : 0);
        ZVK_FG_SUMMPICTONOFF(1);
        KXB_INISUMMLIVE();
        EXPECT_EQ(ZVK_FG_ISLIVE(), liveBefore ? 1 : 0);
        EXPECT_EQ(ZVK_FG_ISSUMMPICT(), 0);
        zvktest::stopLive();
        EXPECT_EQ(copyOfBuffer(2), through(picture, linearTable));
    }

    // A camera that never delivers: the start gives up and live comes back all the same.
    {
        kxb::LibGuard guard;
        const kxb::PictureReads failing{&failingRead, &failingZoom};
        kxb::setPictureReadsForTest(&failing);
    }
    zvktest::fillWholeBuffer(2, 1);
    KXB_LIVEON(1);
    KXB_INISUMMLIVE();
    EXPECT_EQ(ZVK_FG_ISLIVE(), 1);
    zvktest::stopLive();
    EXPECT_EQ(copyOfBuffer(2)[0], 0) << "the first byte is cleared before the reads";
    EXPECT_EQ(copyOfBuffer(2)[1], 1);
}

// ---- Input tables -------------------------------------------------------------------------

TEST(InputTables, LinearAndTwoLevel) {
    const kxb::AdcLut linear = kxb::linearInputTable();
    for (auto [in, out] : {std::pair{0, 8}, {8, 8}, {9, 9}, {128, 128}, {246, 246}, {247, 247}, {255, 247}})
        EXPECT_EQ(linear[in], out) << in;

    struct Row {
        int32_t grauKanteX, grauKanteY;
        int32_t lastDark;  // entries 0..lastDark give 0, the rest 255
    } rows[] = {
        {100, 121, 110}, {0, 0, 0}, {0, 1, 0}, {-5, -5, -1}, {300, 300, 255}, {INT_MAX, INT_MAX, 255},
        {INT_MIN, INT_MIN, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.grauKanteX << ", " << r.grauKanteY);
        const kxb::AdcLut t = kxb::twoLevelInputTable(r.grauKanteX, r.grauKanteY);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i <= r.lastDark ? 0 : 255) << i;
    }
}

uint8_t twoLevelAt110(int v) { return v <= 110 ? 0 : 255; }
uint8_t inverted(int v) { return static_cast<uint8_t>(255 - v); }

TEST_F(StationTest, InputTablesReachTheCamerasValues) {
    const std::vector<uint8_t> ramp = rampPicture();
    film(zvktest::frameBufferScene(ramp));
    plat::profileWrite("CON", "GrauKanteX", "100");
    plat::profileWrite("CON", "GrauKanteY", "121");
    KXB_LUTBIN();
    KXB_STOREME();
    EXPECT_EQ(copyOfBuffer(1), through(ramp, twoLevelAt110));

    std::vector<int32_t> table(256);
    for (int i = 0; i < 256; ++i) table[i] = 255 - i;
    EXPECT_EQ(KXB_ADCLUTINI(table.data(), 1000), 0) << "only entries 0..255 are read";
    KXB_STOREME();
    EXPECT_EQ(copyOfBuffer(1), through(ramp, inverted));

    EXPECT_EQ(KXB_ADCLUTINI(nullptr, 255), -1);
    EXPECT_EQ(KXB_ADCLUTINI(table.data(), 254), -1) << "a table shorter than 256 entries";
    EXPECT_EQ(KXB_ADCLINLUT(), 0);
    KXB_STOREME();
    EXPECT_EQ(copyOfBuffer(1), through(ramp, linearTable));
}

// ---- Automatic source setting ---------------------------------------------------------------

TEST(GainIndex, BrightestSampleOverFourRoundedAtMost63) {
    for (auto [brightest, gain] : {std::pair{255, 63}, {100, 25}, {247, 62}, {98, 24} /* 24.5 */,
                                   {102, 26} /* 25.5 */, {0, 0}, {-7, 0}})
        EXPECT_EQ(kxb::gainIndexForBrightest(brightest), gain) << brightest;
}

TEST_F(StationTest, JustISourceSetsTheGainFromTheBrightestSample) {
    struct Row {
        const char* name;
        int activeBuffer;  // the buffer sampled; 3 is filled with 255 and never read into
        int32_t gain;
        uint32_t cameraGain;  // the camera's GAIN parameter for that index
    } rows[] = {
        {"brightest 100", 1, 25, 231},
        {"brightest 255", 3, 63, 0},
    };
    film(zvktest::uniformScene(100));  // at gain index 63 the camera shows the level as it is
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zvktest::fillWholeBuffer(3, 255);
        KXB_SETACTIVECALCFRAMEBUFFER(r.activeBuffer);
        int32_t offset = -1, gain = -1;
        EXPECT_EQ(KXB_JUSTISOURCE(&offset, &gain, 12345, 63, 7), 0);
        EXPECT_EQ(gain, r.gain);
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(fgsim::parameter(FGPAR_GAIN), r.cameraGain);
    }
    KXB_SETACTIVECALCFRAMEBUFFER(1);

    fgsim::clearLedger();
    int32_t out = 0;
    EXPECT_EQ(KXB_JUSTISOURCE(nullptr, &out, 0, 63, 0), -1);
    EXPECT_EQ(KXB_JUSTISOURCE(&out, nullptr, 0, 63, 0), -1);
    EXPECT_TRUE(fgsim::ledger().empty()) << "a refused call touches no camera";
}

}  // namespace
