// Guards the simulated camera behind the FGCamera calls: the bus (present,
// busy), parameters and their ranges, the capture queue (free running and
// frame clock, full queue drops, time-outs), the injected faults, the call
// ledger with its overlap count, and the configuration file. Each test puts
// a fresh camera on the bus; add a fault or a setting as a row of its table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "FGCamera.h"
#include "camera/fgsim.h"
#include "platform/profile.h"
#include "tests/support/test_env.h"

namespace {

using fgsim::CameraSettings;
using fgsim::Counters;
using fgsim::Op;

// Each test begins with the simulator configured, the standard scene set, the module initialised,
// an empty ledger and a counter baseline; TearDown returns to the real clock and exits the module,
// so the next SetUp initialises afresh.
class Camera : public ::testing::Test {
protected:
    void SetUp() override { reset({}); }
    void TearDown() override {
        fgsim::useManualClock(false);
        FGExitModule();
    }
    // Settings and scene are set before FGInitModule; the ledger is cleared and the baseline taken
    // after it, so the init call shows neither in ledger() nor in since(). Tests call this again
    // to change settings.
    void reset(const CameraSettings& s) {
        fgsim::useManualClock(false);
        fgsim::configure(s);
        fgsim::setScene(fgsim::Scene::standardScene());
        ASSERT_EQ(FGInitModule(nullptr), FGR_OK);
        fgsim::clearLedger();
        base_ = fgsim::counters();
    }
    // Connects, sets size and queue length, opens and starts.
    void start(uint32_t width, uint32_t height, uint32_t buffers) {
        // One entry is asked for and exactly one must be listed, so start needs a present camera.
        NodeListEntry e[1]{};
        uint32_t count = 0;
        ASSERT_EQ(FGGetNodeList(e, 1, &count), FGR_OK);
        ASSERT_EQ(count, 1u);
        ASSERT_EQ(cam_.Connect(&e[0].NodeId, nullptr), FGR_OK);
        ASSERT_EQ(cam_.SetParameter(FGPAR_XSIZE, width), FGR_OK);
        ASSERT_EQ(cam_.SetParameter(FGPAR_YSIZE, height), FGR_OK);
        ASSERT_EQ(cam_.SetParameter(FGPAR_FRAMEBUFFERCOUNT, buffers), FGR_OK);
        ASSERT_EQ(cam_.OpenCapture(), FGR_OK);
        ASSERT_EQ(cam_.StartDevice(), FGR_OK);
    }
    // Only the running totals are reduced by the baseline; queued, held and running are current
    // levels and pass through as read.
    Counters since() {
        Counters c = fgsim::counters();
        c.captured -= base_.captured, c.dropped -= base_.dropped, c.discarded -= base_.discarded;
        c.delivered -= base_.delivered, c.returned -= base_.returned, c.timeouts -= base_.timeouts;
        c.overlaps -= base_.overlaps, c.calls -= base_.calls;
        return c;
    }
    // First pixel of a delivered frame, which is handed back.
    int takeFirstPixel(uint32_t timeoutMs = 200) {
        FGFRAME f{};
        if (cam_.GetFrame(&f, timeoutMs) != FGR_OK) return -1;
        const int v = f.pData[0];
        EXPECT_EQ(cam_.PutFrame(&f), FGR_OK);
        return v;
    }

    CFGCamera cam_;
    Counters base_;
};

// A background level and no shapes, so the first pixel of each frame reads that level unless the
// gain lifts it.
fgsim::Scene flat(double level) {
    fgsim::Scene s;
    s.background = fgsim::Level::grey(level);
    return s;
}

// Each row resets the simulator, so every case starts from a fresh bus.
TEST_F(Camera, BusShowsOneNodeNoneOrABusyOne) {
    struct Row {
        const char* name;
        bool present, busy;
        uint32_t count;
        uint8_t busyByte;
        uint32_t connect;
    } rows[] = {
        {"present", true, false, 1, 0, FGR_OK},
        {"absent", false, false, 0, 0, FGR_NOCAMERA},
        {"busy", true, true, 1, 1, FGR_BUSY},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CameraSettings s;
        s.present = r.present;
        s.busy = r.busy;
        reset(s);
        NodeListEntry e[2];
        // Entries are filled with 0xEE and count with 99, so any value written by the call can be
        // told apart.
        std::memset(e, 0xEE, sizeof e);
        uint32_t count = 99;
        ASSERT_EQ(FGGetNodeList(e, 2, &count), FGR_OK);
        EXPECT_EQ(count, r.count);
        // With no node listed, a made-up id is passed so that Connect itself answers FGR_NOCAMERA.
        const UINT32HL id = r.count ? e[0].NodeId : UINT32HL{0x5A564B01u, 1u};
        if (r.count) {
            EXPECT_EQ(e[0].Busy, r.busyByte);
        }
        EXPECT_EQ(e[1].Busy, 0xEE) << "only the entries counted are written";
        EXPECT_EQ(cam_.Connect(&id, nullptr), r.connect);
        if (r.connect == FGR_OK) {
            ASSERT_EQ(FGGetNodeList(e, 1, &count), FGR_OK);
            // After our own connection the node reads busy, and a second CFGCamera on the same id
            // is refused with FGR_BUSY.
            EXPECT_EQ(e[0].Busy, 1) << "our own connection shows the node busy";
            CFGCamera other;
            EXPECT_EQ(other.Connect(&id, nullptr), FGR_BUSY);
        }
    }
}

// Rows run in order and each reads back what is in effect: gain 681 is above Max 680 and keeps the
// 249 set by the row before; shutter 0 keeps 512, buffer count 0 keeps the 4 from start, and width
// 4097 keeps 64.
TEST_F(Camera, ParametersKeepTheirRanges) {
    start(64, 48, 4);
    struct Row {
        uint16_t id;
        uint32_t value, result, after;
    } rows[] = {
        {FGPAR_GAIN, 249, FGR_OK, 249},          {FGPAR_GAIN, 681, FGR_BADVALUE, 249},
        {FGPAR_SHUTTER, 0, FGR_BADVALUE, 512},   {FGPAR_FRAMEBUFFERCOUNT, 0, FGR_BADVALUE, 4},
        {FGPAR_XSIZE, 4097, FGR_BADVALUE, 64},   {FGPAR_AUTOEXPOSURE, 125, FGR_OK, 125},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.id << "=" << r.value);
        EXPECT_EQ(cam_.SetParameter(r.id, r.value), r.result);
        uint32_t v = 0;
        EXPECT_EQ(cam_.GetParameter(r.id, &v), FGR_OK);
        EXPECT_EQ(v, r.after);
    }
    EXPECT_EQ(cam_.SetParameter(FGPAR_LAST, 1), FGR_BADPARAMETER);
    FGPINFO info{};
    EXPECT_EQ(cam_.GetParameterInfo(FGPAR_GAIN, &info), FGR_OK);
    EXPECT_EQ(info.Max, 680u);
    EXPECT_EQ(info.Value, 249u);
}

// Before start, calls that need a connection answer FGR_NOTCONNECTED; null outputs give
// FGR_NULLPOINTER; a second OpenCapture or StartDevice gives FGR_ALREADY.
TEST_F(Camera, EveryCallAnswersNullAndWrongState) {
    FGFRAME f{};
    uint32_t v = 0;
    EXPECT_EQ(cam_.GetFrame(&f, 10), FGR_NOTCONNECTED);
    EXPECT_EQ(cam_.SetParameter(FGPAR_GAIN, 1), FGR_NOTCONNECTED);
    EXPECT_EQ(FGGetNodeList(nullptr, 1, &v), FGR_NULLPOINTER);
    EXPECT_EQ(FGGetNodeList(nullptr, 0, nullptr), FGR_NULLPOINTER);
    EXPECT_EQ(cam_.Connect(nullptr, nullptr), FGR_NULLPOINTER);
    start(16, 16, 2);
    EXPECT_EQ(cam_.GetFrame(nullptr, 10), FGR_NULLPOINTER);
    EXPECT_EQ(cam_.PutFrame(nullptr), FGR_NULLPOINTER);
    EXPECT_EQ(cam_.GetParameter(FGPAR_GAIN, nullptr), FGR_NULLPOINTER);
    EXPECT_EQ(cam_.GetParameterInfo(FGPAR_GAIN, nullptr), FGR_NULLPOINTER);
    EXPECT_EQ(cam_.GetDeviceName(nullptr, 10, nullptr), FGR_NULLPOINTER);
    EXPECT_EQ(cam_.ReadRegister(0x100, nullptr), FGR_NULLPOINTER);
    EXPECT_EQ(cam_.OpenCapture(), FGR_ALREADY);
    EXPECT_EQ(cam_.StartDevice(), FGR_ALREADY);
    // A frame that is not handed out cannot come back, nor come back twice.
    FGFRAME forged{};
    EXPECT_EQ(cam_.PutFrame(&forged), FGR_NOTHELD);
    ASSERT_EQ(cam_.GetFrame(&f, 10), FGR_OK);
    // A copy with its data pointer cleared is not recognised as held, yet the original still goes
    // back once; a second return of it is refused.
    FGFRAME copy = f;
    copy.pData = nullptr;
    EXPECT_EQ(cam_.PutFrame(&copy), FGR_NOTHELD);
    EXPECT_EQ(cam_.PutFrame(&f), FGR_OK);
    EXPECT_EQ(cam_.PutFrame(&f), FGR_NOTHELD);
    EXPECT_EQ(cam_.WriteRegister(0x100, 7), FGR_OK);
    EXPECT_EQ(cam_.ReadRegister(0x100, &v), FGR_OK);
    EXPECT_EQ(v, 7u);
}

// A buffer of 5 takes four characters and the terminator, "AVT "; name[5] keeps its 'x', and a
// size of 0 is refused with FGR_BADVALUE.
TEST_F(Camera, DeviceNameIsCutToTheBuffer) {
    CameraSettings s;
    s.model = "AVT - Guppy F046B";
    reset(s);
    start(16, 16, 2);
    char name[8];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(cam_.GetDeviceName(name, 5, nullptr), FGR_OK);
    EXPECT_STREQ(name, "AVT ");
    EXPECT_EQ(name[5], 'x');
    EXPECT_EQ(cam_.GetDeviceName(name, 0, nullptr), FGR_BADVALUE);
}

TEST_F(Camera, FreeRunningQueueHoldsFramesTakenAtTheirTime) {
    fgsim::setScene(flat(100));
    start(32, 32, 4);
    // Four frames were taken at start; a gain change reaches only frames
    // taken after it, one for each buffer handed back.
    ASSERT_EQ(cam_.SetParameter(FGPAR_GAIN, 560), FGR_OK);
    std::vector<int> seen;
    for (int k = 0; k < 6; ++k) seen.push_back(takeFirstPixel());
    // The four queued frames were taken before the gain change and read 100; the next two fill
    // buffers handed back after it and reach 255. Captured counts the 4 from start plus one refill
    // for each of the 6 returns, leaving 4 queued and none held.
    EXPECT_EQ(seen, (std::vector<int>{100, 100, 100, 100, 255, 255}));
    Counters c = since();
    EXPECT_EQ(c.delivered, 6u);
    EXPECT_EQ(c.returned, 6u);
    EXPECT_EQ(c.captured, 4u + 6u);
    EXPECT_EQ(c.dropped, 0u);
    EXPECT_EQ(c.queued, 4);
    EXPECT_EQ(c.held, 0);
    // Discarding the queue takes fresh frames at once.
    ASSERT_EQ(cam_.SetParameter(FGPAR_GAIN, 0), FGR_OK);
    // The 4 queued frames are counted as discarded and the fresh frame, taken at gain 0, reads 100
    // again.
    ASSERT_EQ(cam_.DiscardFrames(), FGR_OK);
    EXPECT_EQ(takeFirstPixel(), 100);
    EXPECT_EQ(since().discarded, 4u);
}

TEST_F(Camera, AllBuffersHeldMeansATimeOut) {
    start(8, 8, 2);
    FGFRAME a{}, b{}, c{};
    ASSERT_EQ(cam_.GetFrame(&a, 10), FGR_OK);
    ASSERT_EQ(cam_.GetFrame(&b, 10), FGR_OK);
    // With both buffers held, the third GetFrame waits its 10 ms and times out; handing back a
    // frees a buffer for it.
    EXPECT_EQ(cam_.GetFrame(&c, 10), FGR_TIMEOUT);
    EXPECT_EQ(since().timeouts, 1u);
    EXPECT_EQ(cam_.PutFrame(&a), FGR_OK);
    EXPECT_EQ(cam_.GetFrame(&c, 10), FGR_OK);
    EXPECT_EQ(cam_.PutFrame(&b), FGR_OK);
    EXPECT_EQ(cam_.PutFrame(&c), FGR_OK);
}

TEST_F(Camera, FrameClockDropsFramesOnAFullQueue) {
    CameraSettings s;
    s.frameRate = 100.0;  // one frame every 10 ms
    reset(s);
    fgsim::useManualClock(true);
    start(8, 8, 4);
    fgsim::advanceClock(1000.0);  // 101 frames fall due: 4 taken, 97 lost
    FGFRAME f{};
    ASSERT_EQ(cam_.GetFrame(&f, 0), FGR_OK);
    const uint32_t first = f.Id;
    // The first frame carries no drop flag; the 97 frames lost while the queue was full are
    // flagged only on the frame taken after them.
    EXPECT_EQ(f.Flags & FGF_DROPPEDBEFORE, 0u);
    ASSERT_EQ(cam_.PutFrame(&f), FGR_OK);
    Counters c = since();
    EXPECT_EQ(c.captured, 4u);
    EXPECT_EQ(c.dropped, 97u);
    for (int k = 1; k < 4; ++k) {
        ASSERT_EQ(cam_.GetFrame(&f, 0), FGR_OK);
        EXPECT_EQ(f.Id, first + static_cast<uint32_t>(k));  // wraps without a stumble
        ASSERT_EQ(cam_.PutFrame(&f), FGR_OK);
    }
    // The queue is empty: the next frame comes with the clock, and the
    // frames lost before it are flagged.
    ASSERT_EQ(cam_.GetFrame(&f, 200), FGR_OK);
    EXPECT_EQ(f.Flags & FGF_DROPPEDBEFORE, FGF_DROPPEDBEFORE);
    // The 101 frames due had Ids first through first + 100, so the next one taken after the queue
    // empties is first + 101.
    EXPECT_EQ(f.Id, first + 101u);
    ASSERT_EQ(cam_.PutFrame(&f), FGR_OK);
    // Nothing within a time-out shorter than the frame period.
    ASSERT_EQ(cam_.GetFrame(&f, 5), FGR_TIMEOUT);
    EXPECT_EQ(since().timeouts, 1u);
}

TEST_F(Camera, InjectedFaults) {
    CameraSettings s;
    s.timeoutEvery = 3;
    s.wrongFrameSize = true;
    s.colour = true;
    reset(s);
    fgsim::useManualClock(true);
    start(20, 10, 2);
    std::vector<uint32_t> results;
    for (int k = 0; k < 6; ++k) {
        FGFRAME f{};
        // With timeoutEvery = 3, the third and sixth calls time out; the others deliver frames of
        // Length 400 for the 20 by 10 picture with colour and a wrong frame size set.
        const uint32_t r = cam_.GetFrame(&f, 200);
        results.push_back(r);
        if (r == FGR_OK) {
            EXPECT_EQ(f.Length, 20u * 10u * 4u / 2u);
            cam_.PutFrame(&f);
        }
    }
    EXPECT_EQ(results, (std::vector<uint32_t>{FGR_OK, FGR_OK, FGR_TIMEOUT, FGR_OK, FGR_OK, FGR_TIMEOUT}));
}

TEST_F(Camera, SceneSwapReachesQueuedFramesOnlyWhenAsked) {
    fgsim::setScene(flat(50));
    start(8, 8, 3);
    fgsim::setScene(flat(60));
    // The queued frames were taken before the swap; each buffer handed back
    // is filled from the new scene.
    EXPECT_EQ((std::vector<int>{takeFirstPixel(), takeFirstPixel(), takeFirstPixel(), takeFirstPixel()}),
              (std::vector<int>{50, 50, 50, 60}));
    // With the second argument true the swap also reaches frames already queued, so both following
    // reads show 70.
    fgsim::setScene(flat(70), true);
    EXPECT_EQ(takeFirstPixel(), 70);
    EXPECT_EQ(takeFirstPixel(), 70);
}

TEST_F(Camera, LedgerListsEveryCallAndCountsOverlaps) {
    start(8, 8, 2);
    const auto calls = fgsim::ledger();
    std::vector<Op> ops;
    for (const auto& c : calls) ops.push_back(c.op);
    // The ledger holds exactly the calls made by start, in order; FGInitModule is not among them
    // because reset clears the ledger after it.
    EXPECT_EQ(ops, (std::vector<Op>{Op::GetNodeList, Op::Connect, Op::SetParameter, Op::SetParameter,
                                    Op::SetParameter, Op::OpenCapture, Op::StartDevice}));
    // Each entry records operation, parameter id, value and result: the first SetParameter is the
    // width 8.
    EXPECT_EQ(calls[2], (fgsim::Call{Op::SetParameter, FGPAR_XSIZE, 8, FGR_OK}));
    EXPECT_EQ(since().overlaps, 0u);

    // A GetFrame waiting on an empty queue while another call comes in.
    FGFRAME a{}, b{}, c{};
    ASSERT_EQ(cam_.GetFrame(&a, 10), FGR_OK);
    ASSERT_EQ(cam_.GetFrame(&b, 10), FGR_OK);
    // Both buffers are held, so the waiter's GetFrame blocks; the main thread spins until
    // counters().running shows that call in progress, then PutFrame arrives during it, counted as
    // one overlap, and frees a buffer for the waiter.
    std::thread waiter([&] { EXPECT_EQ(cam_.GetFrame(&c, 5000), FGR_OK); });
    while (fgsim::counters().running < 1) std::this_thread::yield();
    EXPECT_EQ(cam_.PutFrame(&a), FGR_OK);
    waiter.join();
    EXPECT_EQ(since().overlaps, 1u);
    // The remaining two frames are handed back before TearDown exits the module.
    cam_.PutFrame(&b);
    cam_.PutFrame(&c);
}

// ---- Configuration file ------------------------------------------------------

class CameraConfig : public ::testing::Test {
protected:
    // The configuration file's path comes from ZVK_CAMERA_CONFIG; each test rewrites it after
    // clearing settings and data.
    void SetUp() override {
        zvktest::clearSettingsAndData();
        file_ = std::getenv("ZVK_CAMERA_CONFIG");
    }
    void TearDown() override {
        // The environment overrides set by a test are removed so later tests read the file alone.
        for (const char* v : {"ZVK_CAMERA_MODEL", "ZVK_CAMERA_PICTURE", "ZVK_CAMERA_COLOUR"}) ::unsetenv(v);
    }
    std::string file_;
};

TEST_F(CameraConfig, FileAndEnvironmentSetTheCamera) {
    zvktest::writeSettings({"[CAMERA]", "Model=AVT - Guppy F146B", "Colour=1", "Width=640", "Height=abc",
                            "FrameRate=7.5", "Noise=2.5", "Seed=99", "TimeoutEvery=-4"},
                           file_);
    CameraSettings s = fgsim::readSettings();
    EXPECT_EQ(s.model, "AVT - Guppy F146B");
    EXPECT_TRUE(s.colour);
    EXPECT_EQ(s.width, 640);
    // Height=abc is no number and keeps 1024, and TimeoutEvery=-4 is read as 0.
    EXPECT_EQ(s.height, 1024) << "a value in error keeps the default";
    EXPECT_EQ(s.frameRate, 7.5);
    EXPECT_EQ(s.noise, 2.5);
    EXPECT_EQ(s.seed, 99u);
    EXPECT_EQ(s.timeoutEvery, 0);
    ::setenv("ZVK_CAMERA_MODEL", "AVT - Marlin F145B2", 1);
    ::setenv("ZVK_CAMERA_COLOUR", "0", 1);
    s = fgsim::readSettings();
    EXPECT_EQ(s.model, "AVT - Marlin F145B2");
    EXPECT_FALSE(s.colour);
}

TEST_F(CameraConfig, SceneSectionDescribesShapesAndPicture) {
    zvktest::writeSettings({"[SCENE]", "Background=200", "Shape1=disc 100.5 80 20.25 10",
                            "Shape2=polygon 30/60/90 0 0 10 0 10 10", "Shape3=tool 50 50 45 80 5 0",
                            "Shape4=disc 1 2", "Shape5=star 1 2 3", "Shape6=halfplane 1 2 0 1 x"},
                           file_);
    fgsim::Scene scene = fgsim::readScene();
    EXPECT_FALSE(scene.standard);
    EXPECT_EQ(scene.background, fgsim::Level::grey(200));
    // Shape4 has too few numbers, Shape5 an unknown kind and Shape6 a non-number, so only Shape1
    // to Shape3 are kept; Shape2's "30/60/90" gives a three-part level.
    ASSERT_EQ(scene.shapes.size(), 3u) << "the three shapes in error are left out";
    EXPECT_EQ(scene.shapes[0].kind, fgsim::Shape::Kind::Disc);
    EXPECT_EQ(scene.shapes[0].radius, 20.25);
    EXPECT_EQ(scene.shapes[1].level, (fgsim::Level{30, 60, 90}));
    EXPECT_EQ(scene.shapes[2].kind, fgsim::Shape::Kind::Tool);

    // A picture named relative to the configuration file.
    std::vector<uint8_t> dump(512 * 512, 42);
    // The picture name is taken relative to the configuration file's directory, where the dump of
    // 512 by 512 bytes of 42 is written.
    const std::string dir = file_.substr(0, file_.rfind('/'));
    std::FILE* f = std::fopen((dir + "/frame.raw").c_str(), "wb");
    std::fwrite(dump.data(), 1, dump.size(), f);
    std::fclose(f);
    zvktest::writeSettings({"[SCENE]", "Picture=frame.raw"}, file_);
    scene = fgsim::readScene();
    EXPECT_EQ(scene.pictureWidth, 512);
    EXPECT_EQ(scene.picture[1000], 42);

    // A SCENE section with no keys gives the built-in standard scene.
    zvktest::writeSettings({"[SCENE]"}, file_);
    EXPECT_TRUE(fgsim::readScene().standard) << "nothing described: the built-in scene";
}

}  // namespace
