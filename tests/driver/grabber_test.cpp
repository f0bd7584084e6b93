// Guards the frame-grabber interface: gain setting, the dark-pixel count and
// its corner limit, the summation minimum, the live thread (once only, live
// on and off, priority, deregistering, ending) and null arguments at every
// export. Add a gain index, an ECKE value or a threshold as a table row.
#include <atomic>
#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "driver/zvk_fgcard.h"
#include "tests/driver/driver_fixture.h"

namespace {

using drivertest::DriverTest;
using fgsim::Op;

class Grabber : public DriverTest {};

TEST_F(Grabber, GainIndexSelectsTheTableValueLessOneHundred) {
    struct Row {
        int32_t index;
        uint32_t gain;
    } rows[] = {{0, 249}, {18, 249}, {19, 245}, {30, 215}, {38, 166}, {58, 5}, {59, 0}, {63, 0},
                {-7, 249}, {64, 0}, {100000, 0}};
    ZVK_FG_ISSUMMPICT();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.index);
        settings({"AVMShutter=777"});
        fgsim::clearLedger();
        ZVK_FG_INITISOURCE(r.index, 0);
        EXPECT_EQ(fgsim::ledger(), (std::vector<fgsim::Call>{{Op::SetParameter, FGPAR_GAIN, r.gain, FGR_OK},
                                                              {Op::SetParameter, FGPAR_SHUTTER, 777, FGR_OK}}));
    }
    fgsim::clearLedger();
    ZVK_FG_INITISOURCE(10, 1);  // the offset has no camera setting
    ZVK_FGCARD_INITISOURCE(10, 2);
    EXPECT_TRUE(fgsim::ledger().empty());
}

TEST_F(Grabber, DarkPixelCountSamplesEveryNinthPixelInsideTheCorners) {
    struct Row {
        int32_t ecke;
        int32_t count;
    } rows[] = {
        {0, 3025},      // 55 x 55 points from -246 to 240
        {10, 53 * 53},  // -236 .. 232
        {-10, 57 * 57}, // -256 .. 248: the whole picture
        {-500, 57 * 57},
        {246, 1}, {300, 1}, {501, 1}, {2000, 1},
    };
    std::vector<uint8_t> black(512 * 512, 0);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ecke);
        settings({"ECKE=" + std::to_string(r.ecke)});
        EXPECT_EQ(zvkfg::countDarkPixels(black.data()), r.count);
    }
    // With ECKE between 246 and 501 the one point is (e - 246, e - 246).
    std::vector<uint8_t> pic(512 * 512, 200);
    const int e = 300, x = e - 246, y = e - 246;
    settings({"ECKE=300"});
    EXPECT_EQ(zvkfg::countDarkPixels(pic.data()), 0);
    pic[(y + 256) * 512 + x + 256] = 69;
    EXPECT_EQ(zvkfg::countDarkPixels(pic.data()), 1);
    pic[(y + 256) * 512 + x + 256] = 70;
    EXPECT_EQ(zvkfg::countDarkPixels(pic.data()), 0) << "70 is not dark";
    // KD11 paints the counted pixels 0, and only those.
    std::vector<uint8_t> grey(512 * 512, 50);
    settings({"KD11=1"});
    EXPECT_EQ(zvkfg::countDarkPixels(grey.data()), 3025);
    EXPECT_EQ(grey[(-246 + 256) * 512 + (-246 + 256)], 0);
    EXPECT_EQ(grey[(-245 + 256) * 512 + (-246 + 256)], 50);
    EXPECT_EQ(std::count(grey.begin(), grey.end(), 0), 3025);
}

TEST_F(Grabber, BlackPictureFromTheCameraCounts3025) {
    ZVK_FG_ISSUMMPICT();  // no input table loaded: every value maps to 0
    std::vector<uint8_t> pic(512 * 512, 1);
    EXPECT_EQ(ZVK_FG_READPICT(pic.data(), 0), 3025);
    EXPECT_EQ(zvkfg::g_blackPixelCount.load(), 3025);
}

TEST_F(Grabber, SummationKeepsTheRunningMinimumBelowTheThreshold) {
    struct Row {
        int32_t threshold;
        int stored;       // what a stored 150 becomes with a fresh value
        int fresh;
    } rows[] = {
        {0, 150, 100},   {256, 100, 100}, {128, 100, 100}, {128, 150, 140},
        {101, 100, 100}, {100, 150, 100}, {-5, 150, 0},    {1000, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "threshold " << r.threshold << " fresh " << r.fresh);
        std::vector<uint8_t> fresh(512 * 512, static_cast<uint8_t>(r.fresh)), stored(512 * 512, 150);
        zvkfg::runningMinimum(fresh.data(), stored.data(), r.threshold);
        EXPECT_EQ(stored.front(), r.stored);
        EXPECT_EQ(stored.back(), r.stored) << "the last pixel too";
    }
    // Through the export: a summation over the camera's pictures.
    fgsim::Scene scene;
    scene.background = fgsim::Level::grey(200);
    scene.shapes = {fgsim::Shape::rectangle({0, 0}, {1024, 300}, fgsim::Level::grey(60))};
    film(scene);
    loadLut(identityLut());
    std::vector<uint8_t> sum(512 * 512, 255);
    EXPECT_EQ(ZVK_FG_SUMMPICT(sum.data(), 128), 16 * 55) << "camera rows 0..299 are stored rows 0..149, sampled from row 10 on";
    EXPECT_EQ(sum[0], 60);
    EXPECT_EQ(sum[511 * 512], 255) << "200 is above the threshold";
    EXPECT_EQ(ZVK_FG_SUMMPICTONOFF(1), 0);
    EXPECT_EQ(ZVK_FG_ISSUMMPICT(), 1);
    EXPECT_EQ(ZVK_FG_SUMMPICTONOFF(0x102), 0);
    EXPECT_EQ(ZVK_FG_ISSUMMPICT(), 2) << "the low byte is stored";
}

TEST_F(Grabber, ParametersAndNullArguments) {
    intptr_t v[5] = {9, 9, 9, 9, 9};
    ZVK_FG_GETPARAMS(&v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(v[0], 0);
    EXPECT_NE(v[1], 0);
    EXPECT_EQ(v[2], 0x40000);
    EXPECT_EQ(v[3], 0);
    EXPECT_EQ(v[4], 0);
    ZVK_FG_GETPARAMS(nullptr, nullptr, nullptr, nullptr, nullptr);
    ZVK_FGCARD_GETPARAMETER(nullptr, &v[1], nullptr, nullptr, nullptr);
    std::vector<uint8_t> pic(512 * 512);
    EXPECT_EQ(ZVK_FG_READPICT(nullptr, 0), -1);
    EXPECT_EQ(ZVK_FGCARD_READPICT(nullptr, 0), -1);
    EXPECT_EQ(ZVK_FG_SUMMPICT(nullptr, 128), -1);
    EXPECT_EQ(ZVK_FG_ZOOMPICT(nullptr, 0, 2, 0, 0, pic.data()), -1);
    EXPECT_EQ(ZVK_FG_ZOOMPICT(pic.data(), 0, 2, 0, 0, nullptr), -1);
    EXPECT_EQ(ZVK_FG_ADCLUTINI(nullptr, 255), -1);
    EXPECT_EQ(ZVK_FGCARD_SETINPUTLUT(nullptr, 255), -1);
    ZVK_FG_WHOAREYOU(nullptr);
    ZVK_FGCARD_WHOAREYOU(nullptr);
    ZVK_FG_SETDISPLAYMODULE(nullptr);
}

// ---- Live thread -------------------------------------------------------------

std::atomic<int> g_calls{0};
std::atomic<bool> g_inside{false};
std::atomic<int> g_sleepMs{0};
void countingProcedure() {
    g_inside = true;
    ++g_calls;
    if (int ms = g_sleepMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    g_inside = false;
}
void throwingProcedure() {
    ++g_calls;
    throw std::runtime_error("a frame went wrong");
}

// Room for a busy machine: a passing run never waits this long.
bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class Live : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        g_calls = 0;
        g_sleepMs = 0;
    }
};

TEST_F(Live, NothingBeforeInitialize) {
    EXPECT_EQ(ZVK_FG_ISLIVE(), 0);
    EXPECT_EQ(ZVK_FG_LIVEONOF(1), 0);
    EXPECT_EQ(ZVK_FG_ISLIVE(), 0);
    ZVK_FG_SETDISPLAYMODULE(countingProcedure);
    EXPECT_EQ(zvkfg::liveThread(), nullptr);
}

TEST_F(Live, OneThreadOnOffAndAtMostOneCallAfterOff) {
    EXPECT_EQ(ZVK_FG_INITIALIZE(600), 0);
    zvkfg::LiveThread* thread = zvkfg::liveThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(ZVK_FG_INITIALIZE(600), 0);
    EXPECT_EQ(zvkfg::liveThread(), thread) << "a second call makes no second thread";
    ZVK_FG_SETDISPLAYMODULE(countingProcedure);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_calls.load(), 0) << "made suspended";

    EXPECT_EQ(ZVK_FG_LIVEONOF(1), 0);
    EXPECT_EQ(ZVK_FG_LIVEONOF(1), 1);
    EXPECT_EQ(ZVK_FG_ISLIVE(), 1);
    ASSERT_TRUE(waitFor([] { return g_calls > 3; }));
    EXPECT_EQ(ZVK_FG_LIVEONOF(0), 1);
    const int atOff = g_calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_LE(g_calls - atOff, 1);
    EXPECT_EQ(ZVK_FG_ISLIVE(), 0);
    EXPECT_EQ(ZVK_FG_LIVEONOF(0x300), 0) << "only the low byte counts";
}

TEST_F(Live, DeregisteringWaitsForTheRunningCall) {
    ZVK_FG_INITIALIZE(600);
    g_sleepMs = 30;
    ZVK_FG_SETDISPLAYMODULE(countingProcedure);
    ZVK_FG_LIVEONOF(1);
    ASSERT_TRUE(waitFor([] { return g_inside.load(); }));
    ZVK_FG_SETDISPLAYMODULE(nullptr);
    EXPECT_FALSE(g_inside.load());
    const int calls = g_calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(g_calls.load(), calls);
    // Live with no procedure does nothing until one comes.
    ZVK_FG_SETDISPLAYMODULE(countingProcedure);
    EXPECT_TRUE(waitFor([&] { return g_calls > calls; }));
}

// A call that takes no frame (a pass that could not run) is followed by a
// wait for the camera's next frame: the thread never calls again at once.
// Without frames taken the thread calls once per frame time.
TEST_F(Live, AProcedureThatTakesNoFrameIsCalledAboutOncePerFrameTime) {
    ZVK_FG_INITIALIZE(600);
    ZVK_FG_SETDISPLAYMODULE(countingProcedure);
    const auto on = std::chrono::steady_clock::now();
    ZVK_FG_LIVEONOF(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(waitFor([] { return g_calls >= 2; }));
    ZVK_FG_LIVEONOF(0);
    ZVK_FG_SETDISPLAYMODULE(nullptr);
    // Live was on at least this long: a busy machine lengthens the sleep.
    const double onMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - on).count();
    EXPECT_LE(g_calls.load(), onMs / 10.0 + 10.0)
        << "never more than one call per 10 ms while no frame is taken; live was on " << onMs << " ms";
}

TEST_F(Live, ExceptionsOfTheProcedureAreSwallowed) {
    ZVK_FG_INITIALIZE(600);
    ZVK_FG_SETDISPLAYMODULE(throwingProcedure);
    ZVK_FG_LIVEONOF(1);
    ASSERT_TRUE(waitFor([] { return g_calls > 5; }));
    ZVK_FG_LIVEONOF(0);
    ZVK_FG_SETDISPLAYMODULE(nullptr);
    EXPECT_GE(zvkfg::liveThread()->swallowed(), 5u);
}

TEST_F(Live, PriorityFollowsTheSettingWithinItsRange) {
    struct Row {
        const char* setting;
        int level;
    } rows[] = {{"0", 0}, {"2", 2}, {"6", 6}, {"9", 6}, {"-3", 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.setting);
        zvkfg::shutdownLibrary();
        g_calls = 0;
        settings({std::string("PRIORITY=") + r.setting});
        EXPECT_EQ(ZVK_FG_INITIALIZE(600), 0) << "a negative priority does not fail the start";
        ASSERT_NE(zvkfg::liveThread(), nullptr);
        EXPECT_EQ(zvkfg::liveThread()->priorityLevel(), r.level);
        ZVK_FG_SETDISPLAYMODULE(countingProcedure);
        ZVK_FG_LIVEONOF(1);
        ASSERT_TRUE(waitFor([] { return g_calls > 0; }));  // the thread has set its niceness
        ZVK_FG_LIVEONOF(0);
        if (r.level == 0) {
            EXPECT_EQ(zvkfg::liveThread()->niceness(), 19) << "lowering a thread's priority is always allowed";
        }
    }
    EXPECT_EQ(zvkfg::niceForLevel(0), 19);
}

TEST_F(Live, EndingTheLibraryStopsALiveThreadBeforeFreeingItsPictures) {
    // The procedure reads pictures as the core's does; ending the library
    // while it runs must neither hang nor touch freed memory.
    ZVK_FG_INITIALIZE(600);
    loadLut(identityLut());
    static std::vector<uint8_t> picture(512 * 512);
    ZVK_FG_SETDISPLAYMODULE([] {
        ++g_calls;
        ZVK_FG_READPICT(picture.data(), 0);
    });
    ZVK_FG_LIVEONOF(1);
    ASSERT_TRUE(waitFor([] { return g_calls > 2; }));
    zvkfg::LiveThread* thread = zvkfg::liveThread();
    zvkfg::shutdownLibrary();
    EXPECT_EQ(zvkfg::liveThread(), nullptr);
    EXPECT_FALSE(thread->isLiveThread());
    const int calls = g_calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(g_calls.load(), calls);
    const auto c = fgsim::counters();
    EXPECT_EQ(c.held, 0) << "no frame kept";
}

}  // namespace
