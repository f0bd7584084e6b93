// Guards the camera driver on an IIDC camera of a fake libdc1394 bus: the
// start-up configures each model the station knows onto Format 7 and the
// camera's features, live pictures are the camera's frames formed as for
// the simulated camera, a camera unplugged while live ends the reads with
// errors, and the next live-on connects it again. Every frame taken from
// the capture ring goes back, and no camera call overlaps another. Runs
// under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "ZVK_FGd.h"
#include "camera/fgsim.h"
#include "driver/zvk_fg.h"
#include "driver/zvk_fgcard.h"
#include "tests/camera/fake_dc1394.h"
#include "tests/support/test_env.h"

namespace {

using fakedc::Fake;

std::atomic<int> g_side{0};
std::atomic<int> g_good{0}, g_failed{0}, g_mismatched{0};

// The picture the driver forms from frame `seq` of the fake camera.
std::vector<uint8_t> expectedPicture(uint32_t seq, int side) {
    std::vector<uint8_t> frame(static_cast<size_t>(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) frame[static_cast<size_t>(r) * side + c] = Fake::patternByte(seq, r, c);
    std::vector<uint8_t> doubled;
    zvkfg::card::SourceView source{frame.data(), {}};
    if (side == 512) {
        doubled.resize(1024 * 1024);
        zvkfg::card::doubleAndSmooth(frame.data(), doubled.data());
        source.px = doubled.data();
    }
    zvkfg::card::Lut identity;
    for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> picture(512 * 512);
    zvkfg::card::formGrey(source, identity, picture.data());
    return picture;
}

// The live thread's per-frame procedure: one normal read, checked against
// the frame the camera gave for it.
void readAndCompare() {
    static std::vector<uint8_t> picture(512 * 512);
    static std::map<int, std::vector<uint8_t>> expected;  // by side and picture of the four
    if (ZVK_FGCARD_READPICT(picture.data(), 0) != 0) {
        ++g_failed;
        return;
    }
    const uint32_t seq = Fake::get().lastSeq();
    std::vector<uint8_t>& e = expected[g_side * 4 + static_cast<int>(seq % 4)];
    if (e.empty()) e = expectedPicture(seq, g_side);
    if (picture == e) ++g_good;
    else ++g_mismatched;
}

bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

class IidcDriver : public ::testing::Test {
protected:
    void SetUp() override {
        zvkfg::shutdownLibrary();
        zvktest::clearSettingsAndData();
        zvktest::writeSettings({"[SYSTEM]", "sleep=0"});
        fgiidc::useDc1394(&Fake::get().table());
        ::setenv("ZVK_CAMERA_BACKEND", "iidc", 1);
    }
    void TearDown() override {
        zvkfg::shutdownLibrary();
        fgiidc::useDc1394(nullptr);
        ::setenv("ZVK_CAMERA_BACKEND", "simulated", 1);
    }
};

TEST_F(IidcDriver, EachModelLivesThroughUnplugAndReconnect) {
    struct Row {
        fakedc::CameraSpec camera;
        int side;
        const char* name;
    } rows[] = {
        {fakedc::marlinF145B2(), 1024, "AVT - Marlin F145B2"},
        {fakedc::guppyF046B(), 512, "AVT - Guppy F046B"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zvkfg::shutdownLibrary();
        const uint64_t guid = r.camera.guid;
        Fake::get().reset({r.camera});
        const auto before = fgsim::counters();
        ASSERT_EQ(ZVK_FG_INITIALIZE(0), 0);

        // Configured as the driver configures this model.
        const auto roi = Fake::get().callsNamed("format7_set_roi");
        ASSERT_EQ(roi.size(), 1u);
        EXPECT_EQ(roi[0].args, (std::vector<int64_t>{DC1394_VIDEO_MODE_FORMAT7_0, DC1394_COLOR_CODING_MONO8, 1324,
                                                      150, 1, r.side, r.side}));
        EXPECT_EQ(Fake::get().callsNamed("capture_setup"),
                  (std::vector<fakedc::Call>{{"capture_setup", {8, DC1394_CAPTURE_FLAGS_DEFAULT}}}));
        EXPECT_EQ(Fake::get().featureValue(guid, DC1394_FEATURE_EXPOSURE), 125u);
        EXPECT_EQ(Fake::get().featureValue(guid, DC1394_FEATURE_BRIGHTNESS), 0u);
        EXPECT_EQ(Fake::get().featureValue(guid, DC1394_FEATURE_SHUTTER), 512u);
        char id[1001];
        ZVK_FGCARD_WHOAREYOU(id);
        EXPECT_EQ(std::string(id), std::string("DLL: FG_FireWire WDM Version 2.4.1 ") + r.name);
        ZVK_FG_INITISOURCE(30, 0);
        EXPECT_EQ(Fake::get().featureValue(guid, DC1394_FEATURE_GAIN), 215u);

        std::vector<int32_t> lut(256);
        for (int i = 0; i < 256; ++i) lut[i] = i;
        ASSERT_EQ(ZVK_FG_ADCLUTINI(lut.data(), 255), 0);
        g_side = r.side;
        g_good = g_failed = g_mismatched = 0;
        ZVK_FG_SETDISPLAYMODULE(readAndCompare);

        ZVK_FG_LIVEONOF(1);
        EXPECT_TRUE(waitFor([] { return g_good >= 100; }));
        Fake::get().unplug(guid);
        EXPECT_TRUE(waitFor([] { return g_failed >= 5; })) << "reads end with errors";
        ZVK_FG_LIVEONOF(0);
        const int beforeReconnect = g_good;
        Fake::get().plug(guid);
        ZVK_FG_LIVEONOF(1);  // the start-up connects the camera again
        EXPECT_TRUE(waitFor([&] { return g_good >= beforeReconnect + 20; }));
        ZVK_FG_LIVEONOF(0);
        ZVK_FG_SETDISPLAYMODULE(nullptr);
        zvkfg::shutdownLibrary();

        EXPECT_EQ(g_mismatched, 0) << "every picture formed from its frame";
        EXPECT_EQ(Fake::get().callsNamed("camera_new").size(), 2u) << "connected again once";
        const auto s = Fake::get().stats();
        EXPECT_EQ(s.dequeued, s.enqueued) << "every frame taken went back";
        EXPECT_EQ(s.badEnqueues, 0u);
        EXPECT_EQ(s.handles, 0);
        EXPECT_EQ(s.rings, 0);
        EXPECT_EQ(s.lists, 0);
        EXPECT_EQ(s.contexts, 0);
        const auto after = fgsim::counters();
        EXPECT_EQ(after.overlaps, before.overlaps) << "no camera call overlapped another";
    }
}

}  // namespace
