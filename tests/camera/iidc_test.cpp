// Guards the IIDC camera behind the FGCamera calls on a fake libdc1394 bus:
// the choice of camera at the module start, connecting by GUID, parameters
// onto Format 7 and the features (refusals included), frames from the
// capture ring (grey as delivered, colour codings as blue/green/red/0), the
// pairing of dequeue and enqueue, the time-out, and a camera unplugged
// while it streams. Add a coding, a parameter or a refusal as a table row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "FGCamera.h"
#include "camera/device.h"
#include "camera/iidcconvert.h"
#include "tests/camera/fake_dc1394.h"
#include "tests/support/test_env.h"

namespace {

using fakedc::Fake;

constexpr uint64_t kMarlin = 0x000A470100C0FFEEull;

uint64_t guidOf(const NodeListEntry& e) { return static_cast<uint64_t>(e.NodeId.High) << 32 | e.NodeId.Low; }

// Fixture in which each test starts with the marlinF145B2 camera alone on a fresh fake bus and the
// IIDC backend chosen; TearDown then checks through the fake's counters that nothing the test
// opened was left behind.
class Iidc : public ::testing::Test {
protected:
    void SetUp() override { plugIn({fakedc::marlinF145B2()}); }
    // Disconnect and FGExitModule run before the counters are read, since those calls are what
    // must free the contexts, handles, rings and lists; the backend choice is set back to
    // simulated for whatever runs next.
    void TearDown() override {
        cam_.Disconnect();
        FGExitModule();
        const auto s = Fake::get().stats();
        EXPECT_EQ(s.contexts, 0) << "every context freed";
        EXPECT_EQ(s.handles, 0) << "every camera freed";
        EXPECT_EQ(s.rings, 0) << "every capture stopped";
        EXPECT_EQ(s.lists, 0) << "every camera list freed";
        EXPECT_EQ(s.badEnqueues, 0u);
        fgiidc::useDc1394(nullptr);
        ::setenv("ZVK_CAMERA_BACKEND", "simulated", 1);
    }
    // A fresh fake bus with these cameras and the IIDC camera chosen.
    void plugIn(std::vector<fakedc::CameraSpec> cameras, const char* choice = "iidc") {
        // The fake's table is installed and the bus reset before the module starts, so
        // FGInitModule below finds these cameras and none from an earlier test.
        fgiidc::useDc1394(&Fake::get().table());
        Fake::get().reset(std::move(cameras));
        ::setenv("ZVK_CAMERA_BACKEND", choice, 1);
        // A fatal assertion here returns only from plugIn, so a caller that goes on after a failed
        // start runs against a module that did not start.
        ASSERT_EQ(FGInitModule(nullptr), FGR_OK);
    }
    // Asks for one entry and connects to it; on an empty bus count stays 0 and Connect gets the
    // zeroed NodeId of e[0], and its result is returned for the caller to check.
    uint32_t connectFirst() {
        NodeListEntry e[1]{};
        uint32_t count = 0;
        EXPECT_EQ(FGGetNodeList(e, 1, &count), FGR_OK);
        return cam_.Connect(&e[0].NodeId, nullptr);
    }
    // As the driver configures a 1024 x 1024 model, then open and start.
    void configureAndStart(uint32_t side = 1024, uint32_t x = 150, uint32_t y = 1, uint32_t buffers = 8) {
        // Connecting first is required, since parameters are set on a connected camera and the
        // region is checked against that camera's sensor.
        ASSERT_EQ(connectFirst(), FGR_OK);
        // Each value is checked against those already stored, so the size goes before the
        // position: with the defaults, x 150 plus side 1024 gives 1174 columns, inside the 1392 of
        // the sensor.
        for (auto [id, v] : std::vector<std::pair<uint16_t, uint32_t>>{
                 {FGPAR_IMAGEFORMAT, 0x70000}, {FGPAR_XSIZE, side}, {FGPAR_YSIZE, side}, {FGPAR_XPOSITION, x},
                 {FGPAR_YPOSITION, y}, {FGPAR_PACKETSIZE, 1324}, {FGPAR_FRAMEBUFFERCOUNT, buffers}})
            ASSERT_EQ(cam_.SetParameter(id, v), FGR_OK) << id;
        // Between them OpenCapture and StartDevice produce the ROI, capture ring and transmission
        // calls listed in CaptureSetsTheRegionCodingPacketAndRing.
        ASSERT_EQ(cam_.OpenCapture(), FGR_OK);
        ASSERT_EQ(cam_.StartDevice(), FGR_OK);
    }
    // The one camera object each test drives; TearDown disconnects it whether or not the test
    // already did.
    CFGCamera cam_;
};

// ---- Choice of camera ----------------------------------------------------------

TEST_F(Iidc, ModuleStartChoosesTheCameraAndAutoSaysWhich) {
    struct Row {
        const char* name;
        const char* env;     // null: unset
        const char* file;    // Backend= in the configuration file, or null
        bool cameraOnBus;
        bool iidc;           // the IIDC camera answers
        const char* said;    // on standard error, or "" for nothing
    } rows[] = {
        {"simulated beside a camera", "simulated", nullptr, true, false, ""},
        {"iidc", "iidc", nullptr, true, true, ""},
        {"iidc without a camera", "iidc", nullptr, false, true, ""},
        {"auto with a camera", "auto", nullptr, true, true, "Backend auto took the IIDC camera 000a470100c0ffee"},
        {"auto without a camera", "auto", nullptr, false, false,
         "Backend auto found no IIDC camera and took the simulated camera"},
        {"default is auto", nullptr, nullptr, true, true, "took the IIDC camera"},
        {"file", nullptr, "Backend= IIDC", true, true, ""},
        {"environment over file", "Simulated", "Backend=iidc", true, false, ""},
        {"a value in error takes auto", "firewire", nullptr, false, false, "\"firewire\" is not simulated, iidc or auto"},
    };
    // The configuration file comes from the environment; rows write their [CAMERA] section into
    // it, and it is emptied again after the loop so later tests read no Backend= line.
    const char* file = std::getenv("ZVK_CAMERA_CONFIG");
    // A simulated camera is configured so the rows that end on the simulated backend find exactly
    // one node.
    fgsim::configure({});  // a simulated camera on its bus
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zvktest::writeSettings(r.file ? std::vector<std::string>{"[CAMERA]", r.file} : std::vector<std::string>{},
                               file);
        // plugIn starts the module with the simulated choice; the row then sets or unsets the
        // variable itself, and the start at the CaptureStderr call is the one under test.
        plugIn(r.cameraOnBus ? std::vector<fakedc::CameraSpec>{fakedc::marlinF145B2()}
                             : std::vector<fakedc::CameraSpec>{},
               "simulated");
        if (r.env) ::setenv("ZVK_CAMERA_BACKEND", r.env, 1);
        else ::unsetenv("ZVK_CAMERA_BACKEND");
        // Standard error is captured around the start alone, since the auto choice and a value in
        // error report there.
        testing::internal::CaptureStderr();
        ASSERT_EQ(FGInitModule(nullptr), FGR_OK);
        const std::string said = testing::internal::GetCapturedStderr();
        // An empty expectation means the start must write nothing at all; a non-empty one only has
        // to appear somewhere in what was written.
        if (*r.said) {
            EXPECT_NE(said.find(r.said), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        NodeListEntry e[2]{};
        // Seeded with 9 so a call that left count untouched fails the checks for 0 or 1.
        uint32_t count = 9;
        ASSERT_EQ(FGGetNodeList(e, 2, &count), FGR_OK);
        // An IIDC row reports only what the fake bus holds, 0 nodes when it is empty with no fall
        // back to the simulated camera; any other row must show exactly the simulated node.
        if (r.iidc) {
            EXPECT_EQ(count, r.cameraOnBus ? 1u : 0u);
            if (r.cameraOnBus) {
                EXPECT_EQ(guidOf(e[0]), kMarlin);
            }
        } else {
            ASSERT_EQ(count, 1u);
            EXPECT_EQ(e[0].NodeId.Low, fgsim::kNodeId.Low) << "the simulated camera's node";
        }
        FGExitModule();
    }
    zvktest::writeSettings({}, file);
}

// ---- Connection and parameters -------------------------------------------------

TEST_F(Iidc, NodeListConnectAndDeviceNameByGuid) {
    // Two cameras; connecting e[1] yields the Guppy's name below, so the list keeps the order in
    // which they were plugged.
    plugIn({fakedc::marlinF145B2(), fakedc::guppyF046B()});
    NodeListEntry e[3]{};
    uint32_t count = 0;
    ASSERT_EQ(FGGetNodeList(e, 3, &count), FGR_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(e[0].Busy, 0);
    ASSERT_EQ(cam_.Connect(&e[1].NodeId, nullptr), FGR_OK);
    char name[1000];
    ASSERT_EQ(cam_.GetDeviceName(name, sizeof name, nullptr), FGR_OK);
    EXPECT_STREQ(name, "AVT - Guppy F046B");
    // A buffer of 6 holds five characters and the terminator, so "AVT - Guppy F046B" comes back as
    // "AVT -".
    ASSERT_EQ(cam_.GetDeviceName(name, 6, nullptr), FGR_OK);
    EXPECT_STREQ(name, "AVT -") << "cut to the length";
    // With two cameras on the bus and room for one, count is the number of entries filled, not the
    // number of cameras present.
    ASSERT_EQ(FGGetNodeList(e, 1, &count), FGR_OK);
    EXPECT_EQ(count, 1u) << "no more entries than asked for";
    ASSERT_EQ(FGGetNodeList(e, 3, &count), FGR_OK);
    EXPECT_EQ(e[0].Busy, 0);
    EXPECT_EQ(e[1].Busy, 1) << "our connection shows the node busy";
    // The same node again is ALREADY; a second object connecting to the other node is BUSY.
    EXPECT_EQ(cam_.Connect(&e[1].NodeId, nullptr), FGR_ALREADY);
    CFGCamera other;
    EXPECT_EQ(other.Connect(&e[0].NodeId, nullptr), FGR_BUSY) << "one connection per process";
    // {1, 2} matches no camera on the fake bus, so after Disconnect the connection is refused with
    // NOCAMERA.
    UINT32HL nobody{1, 2};
    cam_.Disconnect();
    EXPECT_EQ(cam_.Connect(&nobody, nullptr), FGR_NOCAMERA);
}

TEST_F(Iidc, RegionAndFeaturesAreRefusedOutsideWhatTheCameraAllows) {
    // The rows run in order and each accepted value is stored, so later rows are judged against
    // it.
    ASSERT_EQ(connectFirst(), FGR_OK);
    // Marlin: 1392 x 1040, size unit 2 x 1, packets of 4 up to 4096.
    ASSERT_EQ(cam_.SetParameter(FGPAR_XSIZE, 1024), FGR_OK);
    ASSERT_EQ(cam_.SetParameter(FGPAR_YSIZE, 1024), FGR_OK);
    struct Row {
        uint16_t id;
        uint32_t value;
        uint32_t result;
    } rows[] = {
        {FGPAR_XPOSITION, 368, FGR_OK},        {FGPAR_XPOSITION, 370, FGR_BADVALUE},  // 370 + 1024 > 1392
        {FGPAR_XPOSITION, 151, FGR_BADVALUE},  // not in the position unit 2
        {FGPAR_YPOSITION, 16, FGR_OK},         {FGPAR_YPOSITION, 17, FGR_BADVALUE},
        {FGPAR_XSIZE, 1023, FGR_BADVALUE},     {FGPAR_XSIZE, 0, FGR_BADVALUE},
        {FGPAR_XSIZE, 1026, FGR_BADVALUE},     // with the position 368 beyond the sensor
        {FGPAR_PACKETSIZE, 1324, FGR_OK},      {FGPAR_PACKETSIZE, 1326, FGR_BADVALUE},
        {FGPAR_PACKETSIZE, 4100, FGR_BADVALUE},
        {FGPAR_IMAGEFORMAT, 0x70000, FGR_OK},  {FGPAR_IMAGEFORMAT, 0x20000, FGR_BADVALUE},  // a fixed mode
        {FGPAR_IMAGEFORMAT, 0x70500, FGR_BADVALUE},                                          // Y16
        {FGPAR_IMAGEFORMAT, 0x70200, FGR_BADVALUE},  // YUV422 on a grey camera
        {FGPAR_SHUTTER, 4095, FGR_OK},         {FGPAR_SHUTTER, 4096, FGR_BADVALUE},
        {FGPAR_GAIN, 681, FGR_BADVALUE},       {FGPAR_AUTOEXPOSURE, 49, FGR_BADVALUE},
        {FGPAR_HUE, 1, FGR_BADPARAMETER},      // not a feature of this camera
        {FGPAR_TRIGGER, 1, FGR_BADPARAMETER},  {FGPAR_FRAMEBUFFERCOUNT, 0, FGR_BADVALUE},
        {FGPAR_FRAMEBUFFERCOUNT, 33, FGR_BADVALUE},
        {FGPAR_LAST, 0, FGR_BADPARAMETER},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "parameter " << r.id << " = " << r.value);
        // Worked numbers: x 368 + 1024 = 1392 fits exactly and 370 overflows; y 16 + 1024 = 1040
        // fits and 17 does not; XSIZE 1026 fails because 368 + 1026 = 1394; 1023 is odd in the
        // size unit 2; 1326 is not a multiple of 4 and 4100 exceeds 4096.
        EXPECT_EQ(cam_.SetParameter(r.id, r.value), r.result);
    }
    // XPOSITION still reads 368 although 370 and 151 were tried after it.
    uint32_t v = 0;
    EXPECT_EQ(cam_.GetParameter(FGPAR_XPOSITION, &v), FGR_OK);
    EXPECT_EQ(v, 368u) << "a refused value is not stored";
    // The accepted shutter reached the fake camera itself, not just the stored parameter.
    EXPECT_EQ(Fake::get().featureValue(kMarlin, DC1394_FEATURE_SHUTTER), 4095u);
    FGPINFO info{};
    ASSERT_EQ(cam_.GetParameterInfo(FGPAR_GAIN, &info), FGR_OK);
    EXPECT_EQ(info.Min, 0u);
    EXPECT_EQ(info.Max, 680u) << "ranges are the camera's";
    ASSERT_EQ(cam_.GetParameterInfo(FGPAR_XPOSITION, &info), FGR_OK);
    // The largest position is the sensor width less the current width, 1392 - 1024 = 368.
    EXPECT_EQ(info.Max, 1392u - 1024u);
}

TEST_F(Iidc, FeaturesGoToTheCameraInManualModeOnlyWhenChanged) {
    ASSERT_EQ(connectFirst(), FGR_OK);
    // Calls made while connecting are cleared so only the Set calls below are compared.
    Fake::get().clearCalls();
    uint32_t v = 0;
    ASSERT_EQ(cam_.GetParameter(FGPAR_SHUTTER, &v), FGR_OK);
    EXPECT_EQ(v, 300u) << "read from the camera at connect";
    // Three identical sets must give one value call, and brightness 16, which the camera already
    // holds, must give none; shutter is switched to manual before its first value because it
    // started automatic.
    for (int k = 0; k < 3; ++k) ASSERT_EQ(cam_.SetParameter(FGPAR_SHUTTER, 512), FGR_OK);
    ASSERT_EQ(cam_.SetParameter(FGPAR_BRIGHTNESS, 16), FGR_OK);  // what the camera holds already
    ASSERT_EQ(cam_.SetParameter(FGPAR_GAIN, 249), FGR_OK);
    const std::vector<fakedc::Call> expected = {
        {"feature_set_mode", {DC1394_FEATURE_SHUTTER, DC1394_FEATURE_MODE_MANUAL}},  // it was automatic
        {"feature_set_value", {DC1394_FEATURE_SHUTTER, 512}},
        {"feature_set_value", {DC1394_FEATURE_GAIN, 249}},
    };
    // The whole sequence is compared, so any extra mode or value call, or a change of order,
    // fails.
    EXPECT_EQ(Fake::get().calls(), expected);
    ASSERT_EQ(cam_.GetParameter(FGPAR_GAIN, &v), FGR_OK);
    EXPECT_EQ(v, 249u);
}

TEST_F(Iidc, CaptureSetsTheRegionCodingPacketAndRing) {
    Fake::get().clearCalls();
    // Position 364 + 1024 = 1388 stays inside the sensor, and 5 buffers become the capture_setup
    // count.
    configureAndStart(1024, 364, 16, 5);
    // Enumeration and camera_new come from connecting; format7_set_roi's arguments are mode,
    // coding, packet size, x, y, width, height.
    const std::vector<fakedc::Call> expected = {
        {"camera_enumerate", {}},
        {"camera_new", {static_cast<int64_t>(kMarlin)}},
        {"video_set_mode", {DC1394_VIDEO_MODE_FORMAT7_0}},
        {"format7_set_roi", {DC1394_VIDEO_MODE_FORMAT7_0, DC1394_COLOR_CODING_MONO8, 1324, 364, 16, 1024, 1024}},
        {"capture_setup", {5, DC1394_CAPTURE_FLAGS_DEFAULT}},
        {"video_set_transmission", {DC1394_ON}},
    };
    EXPECT_EQ(Fake::get().calls(), expected);
    // A capture already open keeps its format; the next opening takes the new one.
    EXPECT_EQ(cam_.OpenCapture(), FGR_ALREADY);
    // Stop and close so the changed position is taken by the next OpenCapture; fake roi returns
    // width, height, x, y.
    ASSERT_EQ(cam_.StopDevice(), FGR_OK);
    ASSERT_EQ(cam_.CloseCapture(), FGR_OK);
    ASSERT_EQ(cam_.SetParameter(FGPAR_XPOSITION, 0), FGR_OK);
    ASSERT_EQ(cam_.OpenCapture(), FGR_OK);
    EXPECT_EQ(Fake::get().roi(kMarlin), (std::vector<uint32_t>{1024, 1024, 0, 16}));
}

// ---- Frames --------------------------------------------------------------------

TEST_F(Iidc, GreyFramesAreTheCameraPicturesWhateverTheRowPadding) {
    // For padding 0 and 8 the frame Length is 512 x 512 either way, so rows come out packed
    // without the camera's padding.
    for (uint32_t padding : {0u, 8u}) {
        SCOPED_TRACE(padding);
        auto desc = fakedc::marlinF145B2();
        desc.rowPadding = padding;
        // Each pass plugs in a fresh bus and ends with Disconnect and FGExitModule, so the next
        // pass's start finds no leftover state.
        plugIn({desc});
        configureAndStart(512, 0, 0, 4);
        for (int k = 0; k < 10; ++k) {
            FGFRAME f{};
            ASSERT_EQ(cam_.GetFrame(&f, 200), FGR_OK);
            ASSERT_EQ(f.Length, 512u * 512u);
            const uint32_t seq = Fake::get().lastSeq();
            size_t wrong = 0;
            for (uint32_t r = 0; r < 512; ++r)
                for (uint32_t c = 0; c < 512; ++c) wrong += f.pData[r * 512 + c] != Fake::patternByte(seq, r, c);
            EXPECT_EQ(wrong, 0u) << "frame " << seq;
            // Frame ids count from 0 in each capture, one per GetFrame.
            EXPECT_EQ(f.Id, static_cast<uint32_t>(k));
            ASSERT_EQ(cam_.PutFrame(&f), FGR_OK);
        }
        cam_.Disconnect();
        FGExitModule();
    }
}

TEST_F(Iidc, EveryFrameHandedOutGoesBackOnceAndOnlyOnce) {
    // A ring of 3 buffers: holding all three makes a fourth GetFrame wait once for its whole 200
    // ms and time out.
    configureAndStart(1024, 0, 0, 3);
    FGFRAME held[3]{};
    for (auto& f : held) ASSERT_EQ(cam_.GetFrame(&f, 200), FGR_OK);
    FGFRAME none{};
    Fake::get().clearCalls();
    EXPECT_EQ(cam_.GetFrame(&none, 200), FGR_TIMEOUT) << "the whole ring is handed out";
    EXPECT_EQ(Fake::get().stats().pollTimeouts, std::vector<int>{200});
    // A copy of a held frame whose Context points elsewhere is refused, so returns are matched
    // through Context, not the data pointer.
    FGFRAME forged = held[1];
    forged.Context = &forged;
    EXPECT_EQ(cam_.PutFrame(&forged), FGR_NOTHELD);
    for (auto& f : held) EXPECT_EQ(cam_.PutFrame(&f), FGR_OK);
    EXPECT_EQ(cam_.PutFrame(&held[0]), FGR_NOTHELD) << "handed back twice";
    // Twenty more get and put cycles on the 3-buffer ring show the returned buffers are reused.
    for (int k = 0; k < 20; ++k) {
        FGFRAME f{};
        ASSERT_EQ(cam_.GetFrame(&f, 200), FGR_OK);
        ASSERT_EQ(cam_.PutFrame(&f), FGR_OK);
    }
    EXPECT_EQ(cam_.DiscardFrames(), FGR_OK);
    const auto s = Fake::get().stats();
    // After DiscardFrames every buffer taken from the fake has been given back to it.
    EXPECT_EQ(s.dequeued, s.enqueued);
    EXPECT_EQ(s.badEnqueues, 0u);
}

TEST_F(Iidc, GetFrameWaitsOnTheDescriptorWithTheTimeOutGiven) {
    configureAndStart();
    Fake::get().stall(true);
    FGFRAME f{};
    // Drain what streamed before the stall.
    while (cam_.GetFrame(&f, 0) == FGR_OK) cam_.PutFrame(&f);
    // waits is the list of poll timeouts the fake saw for the one call.
    struct Row {
        uint32_t timeout;
        bool arrives;
        uint32_t result;
        std::vector<int> waits;
    } rows[] = {
        {200, false, FGR_TIMEOUT, {200}},
        {100, false, FGR_TIMEOUT, {100}},
        {0, false, FGR_TIMEOUT, {}},
        {200, true, FGR_OK, {200}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.timeout << (r.arrives ? " arriving" : ""));
        // arrives makes a frame come in during the wait, so the call polls once and then succeeds.
        Fake::get().stall(true, r.arrives);
        Fake::get().clearCalls();
        EXPECT_EQ(cam_.GetFrame(&f, r.timeout), r.result);
        EXPECT_EQ(Fake::get().stats().pollTimeouts, r.waits);
        if (r.result == FGR_OK) cam_.PutFrame(&f);
    }
    ASSERT_EQ(cam_.StopDevice(), FGR_OK);
    Fake::get().clearCalls();
    // A stopped camera answers NOTSTARTED at once; the empty timeout list shows it did not poll.
    EXPECT_EQ(cam_.GetFrame(&f, 200), FGR_NOTSTARTED) << "a stopped camera sends nothing more";
    EXPECT_TRUE(Fake::get().stats().pollTimeouts.empty());
}

TEST_F(Iidc, UnpluggedCameraEndsReadsWithErrorsAndConnectsAgain) {
    configureAndStart();
    FGFRAME f{}, held{};
    ASSERT_EQ(cam_.GetFrame(&f, 200), FGR_OK);
    ASSERT_EQ(cam_.PutFrame(&f), FGR_OK);
    ASSERT_EQ(cam_.GetFrame(&held, 200), FGR_OK);
    // Unplugged while one frame is held and one already returned.
    Fake::get().unplug(kMarlin);
    // A frame handed out before goes back, and the camera is let go then.
    EXPECT_EQ(cam_.PutFrame(&held), FGR_OK);
    EXPECT_EQ(Fake::get().stats().handles, 0);
    // Repeated reads, parameter sets and StopDevice all report NOTCONNECTED rather than waiting or
    // touching the missing camera.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(cam_.GetFrame(&f, 200), FGR_NOTCONNECTED);
    EXPECT_EQ(cam_.SetParameter(FGPAR_SHUTTER, 600), FGR_NOTCONNECTED);
    EXPECT_EQ(cam_.StopDevice(), FGR_NOTCONNECTED);
    NodeListEntry e[1]{};
    uint32_t count = 9;
    ASSERT_EQ(FGGetNodeList(e, 1, &count), FGR_OK);
    EXPECT_EQ(count, 0u);
    Fake::get().plug(kMarlin);
    ASSERT_EQ(FGGetNodeList(e, 1, &count), FGR_OK);
    ASSERT_EQ(count, 1u);
    // The lost connection leaves the node free, so configureAndStart can connect to it again.
    EXPECT_EQ(e[0].Busy, 0) << "a lost connection does not hold the node";
    configureAndStart();
    ASSERT_EQ(cam_.GetFrame(&f, 200), FGR_OK);
    ASSERT_EQ(cam_.PutFrame(&f), FGR_OK);
    const auto s = Fake::get().stats();
    EXPECT_EQ(s.dequeued, s.enqueued);
    // heldAtStop of 0: no frame was still handed out when the capture stopped.
    EXPECT_EQ(s.heldAtStop, 0u);
}

TEST_F(Iidc, CameraLeavingTheBusIsSeenByTheNodeList) {
    configureAndStart();
    // Unplugged with no frame held and no read under way.
    Fake::get().unplug(kMarlin);
    NodeListEntry e[1]{};
    uint32_t count = 9;
    // The node list alone notices the camera is gone and releases its ring, before any GetFrame.
    ASSERT_EQ(FGGetNodeList(e, 1, &count), FGR_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Fake::get().stats().rings, 0) << "let go without waiting for a read";
    FGFRAME f{};
    EXPECT_EQ(cam_.GetFrame(&f, 200), FGR_NOTCONNECTED);
}

// ---- Colour --------------------------------------------------------------------

// BT.601 full range from RGB, rounded.
void toYuv(int r, int g, int b, int& y, int& u, int& v) {
    // Worked numbers for red 200, green 100, blue 50: yy = 124.2 gives y 124, u = (50 - 124.2) /
    // 1.772 + 128.5 = 86.6 gives 86, and v = 75.8 / 1.402 + 128.5 = 182.6 gives 182.
    const double yy = 0.299 * r + 0.587 * g + 0.114 * b;
    y = static_cast<int>(yy + 0.5);
    // Adding 128.5 then truncating rounds to the nearest step; the clamp keeps extreme colours
    // within 0..255.
    u = std::clamp(static_cast<int>((b - yy) / 1.772 + 128.5), 0, 255);
    v = std::clamp(static_cast<int>((r - yy) / 1.402 + 128.5), 0, 255);
}

// Every pixel red 200, green 100, blue 50, in the coding's bytes.
void uniformColour(uint32_t, dc1394color_coding_t coding, uint32_t w, uint32_t h, uint32_t stride, uint8_t* image,
                   dc1394color_filter_t filter) {
    const int rgb[3] = {200, 100, 50};
    int y, u, v;
    toYuv(rgb[0], rgb[1], rgb[2], y, u, v);
    for (uint32_t r = 0; r < h; ++r) {
        uint8_t* row = image + static_cast<size_t>(r) * stride;
        for (uint32_t c = 0; c < w; ++c) {
            switch (coding) {
                case DC1394_COLOR_CODING_RGB8:
                    for (int k = 0; k < 3; ++k) row[c * 3 + k] = static_cast<uint8_t>(rgb[k]);
                    break;
                case DC1394_COLOR_CODING_YUV444:
                    // YUV444 bytes run U, Y, V per pixel.
                    row[c * 3] = u, row[c * 3 + 1] = y, row[c * 3 + 2] = v;
                    break;
                case DC1394_COLOR_CODING_YUV422:
                    // YUV422 is written only in UYVY order: U on even columns, V on odd, Y in
                    // every second byte.
                    row[c * 2] = c % 2 ? v : u, row[c * 2 + 1] = y;
                    break;
                case DC1394_COLOR_CODING_YUV411: {
                    // YUV411 packs four pixels in six bytes: U at 0, V at 3, and the four Y at 1,
                    // 2, 4 and 5.
                    uint8_t* g = row + (c / 4) * 6;
                    g[0] = u, g[3] = v;
                    static constexpr int kY[4] = {1, 2, 4, 5};
                    g[kY[c % 4]] = y;
                    break;
                }
                case DC1394_COLOR_CODING_RAW8: {
                    // Row is the filter, index is (row parity * 2 + column parity), value is the
                    // channel (0 red, 1 green, 2 blue) at that site.
                    static constexpr int kSite[4][4] = {{0, 1, 1, 2}, {1, 2, 0, 1}, {1, 0, 2, 1}, {2, 1, 1, 0}};
                    row[c] = static_cast<uint8_t>(rgb[kSite[filter - DC1394_COLOR_FILTER_MIN][(r % 2) * 2 + c % 2]]);
                    break;
                }
                default: break;
            }
        }
    }
}

TEST_F(Iidc, ColourCameraDeliversBlueGreenRedZeroFromItsCoding) {
    struct Row {
        const char* name;
        // offered is the list of codings the fake camera reports; captured is the one expected in
        // format7_set_roi.
        std::vector<dc1394color_coding_t> offered;
        dc1394color_filter_t filter;
        uint32_t imageFormat;
        dc1394color_coding_t captured;
        // Tolerance is 0 where no YUV rounding occurs: RGB8, and RAW8, because an evenly coloured
        // mosaic demosaics exactly; YUV codings allow 2.
        int tolerance;
    } rows[] = {
        {"YUV422 first", {DC1394_COLOR_CODING_MONO8, DC1394_COLOR_CODING_RAW8, DC1394_COLOR_CODING_RGB8,
                          DC1394_COLOR_CODING_YUV422}, DC1394_COLOR_FILTER_RGGB, 0x70000, DC1394_COLOR_CODING_YUV422, 2},
        {"RGB8", {DC1394_COLOR_CODING_MONO8, DC1394_COLOR_CODING_RGB8}, {}, 0x70000, DC1394_COLOR_CODING_RGB8, 0},
        {"YUV444", {DC1394_COLOR_CODING_YUV444}, {}, 0x70000, DC1394_COLOR_CODING_YUV444, 2},
        {"YUV411", {DC1394_COLOR_CODING_YUV411}, {}, 0x70000, DC1394_COLOR_CODING_YUV411, 2},
        {"RAW8 RGGB", {DC1394_COLOR_CODING_RAW8}, DC1394_COLOR_FILTER_RGGB, 0x70000, DC1394_COLOR_CODING_RAW8, 0},
        {"RAW8 GBRG", {DC1394_COLOR_CODING_RAW8}, DC1394_COLOR_FILTER_GBRG, 0x70000, DC1394_COLOR_CODING_RAW8, 0},
        {"RAW8 GRBG", {DC1394_COLOR_CODING_RAW8}, DC1394_COLOR_FILTER_GRBG, 0x70000, DC1394_COLOR_CODING_RAW8, 0},
        {"RAW8 BGGR", {DC1394_COLOR_CODING_RAW8}, DC1394_COLOR_FILTER_BGGR, 0x70000, DC1394_COLOR_CODING_RAW8, 0},
        {"RGB8 asked for", {DC1394_COLOR_CODING_YUV422, DC1394_COLOR_CODING_RGB8}, {}, 0x70400,
         DC1394_COLOR_CODING_RGB8, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto desc = fakedc::marlinF145B2();
        desc.model = "Marlin F145C2";
        desc.codings = r.offered;
        desc.filter = r.filter;
        plugIn({desc});
        const dc1394color_filter_t filter = r.filter;
        // The producer fills every frame with the same colour in whatever coding the capture was
        // set to, using the row's filter for RAW8.
        Fake::get().produce([filter](uint32_t seq, dc1394color_coding_t coding, uint32_t w, uint32_t h,
                                     uint32_t stride, uint8_t* image) {
            uniformColour(seq, coding, w, h, stride, image, filter);
        });
        ASSERT_EQ(connectFirst(), FGR_OK);
        ASSERT_EQ(cam_.SetParameter(FGPAR_IMAGEFORMAT, r.imageFormat), FGR_OK);
        ASSERT_EQ(cam_.SetParameter(FGPAR_XSIZE, 64), FGR_OK);
        ASSERT_EQ(cam_.SetParameter(FGPAR_YSIZE, 32), FGR_OK);
        ASSERT_EQ(cam_.OpenCapture(), FGR_OK);
        ASSERT_EQ(cam_.StartDevice(), FGR_OK);
        const auto roi = Fake::get().callsNamed("format7_set_roi");
        ASSERT_EQ(roi.size(), 1u);
        // args[1] is the coding, as in the argument order of format7_set_roi; the rows show YUV422
        // taken first when offered, and RGB8 when format 0x70400 asks for it.
        EXPECT_EQ(roi[0].args[1], r.captured);
        FGFRAME f{};
        ASSERT_EQ(cam_.GetFrame(&f, 200), FGR_OK);
        // 64 x 32 pixels at 4 bytes each, in the order blue, green, red, 0.
        ASSERT_EQ(f.Length, 64u * 32u * 4u);
        int worst = 0;
        for (size_t p = 0; p < 64 * 32; ++p) {
            const uint8_t* px = f.pData + p * 4;
            // The fourth byte's value is counted as its error from 0, so a non-zero pad byte
            // breaks a zero tolerance.
            worst = std::max({worst, std::abs(px[0] - 50), std::abs(px[1] - 100), std::abs(px[2] - 200),
                              static_cast<int>(px[3])});
        }
        EXPECT_LE(worst, r.tolerance);
        ASSERT_EQ(cam_.PutFrame(&f), FGR_OK);
        cam_.Disconnect();
        FGExitModule();
    }
}

// Bilinear demosaicing gives a linear ramp back exactly inside the frame, so
// any wrong neighbour shows.
TEST(IidcConvert, BayerMosaicOfRampsComesBackExactlyInside) {
    constexpr uint32_t w = 16, h = 12;
    // Red 2c + r, green c + 2r, blue 3c + r; the largest, 3 * 15 + 11 = 56, fits a byte.
    auto ramp = [](int k, uint32_t r, uint32_t c) { return static_cast<int>(k == 0 ? 2 * c + r : k == 1 ? c + 2 * r : 3 * c + r); };
    static constexpr int kSite[4][4] = {{0, 1, 1, 2}, {1, 2, 0, 1}, {1, 0, 2, 1}, {2, 1, 1, 0}};
    for (int filter = DC1394_COLOR_FILTER_MIN; filter <= DC1394_COLOR_FILTER_MAX; ++filter) {
        SCOPED_TRACE(filter);
        std::vector<uint8_t> raw(w * h), out(w * h * 4);
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t c = 0; c < w; ++c)
                raw[r * w + c] = static_cast<uint8_t>(ramp(kSite[filter - DC1394_COLOR_FILTER_MIN][(r % 2) * 2 + c % 2], r, c));
        // Stride equals width, so the raw rows carry no padding.
        fgiidc::SourceFrame s{raw.data(), w, h, w, DC1394_COLOR_CODING_RAW8, static_cast<dc1394color_filter_t>(filter)};
        ASSERT_TRUE(fgiidc::toBgr0(s, out.data()));
        size_t wrong = 0;
        // Border pixels are skipped: their clamped neighbourhoods are one-sided, so the averages
        // there need not match the ramp.
        for (uint32_t r = 1; r + 1 < h; ++r)
            for (uint32_t c = 1; c + 1 < w; ++c) {
                const uint8_t* px = out.data() + (r * w + c) * 4;
                // Any pixel with a wrong neighbour or a non-zero fourth byte counts once.
                wrong += px[2] != ramp(0, r, c) || px[1] != ramp(1, r, c) || px[0] != ramp(2, r, c) || px[3] != 0;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// Which luminance and chroma each pixel takes from the packed groups.
TEST(IidcConvert, YuvPixelsTakeTheirOwnLuminanceAndTheSharedChroma) {
    struct Row {
        const char* name;
        dc1394color_coding_t coding;
        uint32_t order;
        std::vector<uint8_t> bytes;  // one row
        // With chroma 128 both colour terms are 0, so blue, green and red all equal that pixel's
        // Y.
        std::vector<uint8_t> grey;   // expected blue = green = red of each pixel (neutral chroma)
    } rows[] = {
        {"UYVY", DC1394_COLOR_CODING_YUV422, DC1394_BYTE_ORDER_UYVY, {128, 10, 128, 20, 128, 30, 128, 40}, {10, 20, 30, 40}},
        {"YUYV", DC1394_COLOR_CODING_YUV422, DC1394_BYTE_ORDER_YUYV, {10, 128, 20, 128, 30, 128, 40, 128}, {10, 20, 30, 40}},
        {"411", DC1394_COLOR_CODING_YUV411, DC1394_BYTE_ORDER_UYVY, {128, 10, 20, 128, 30, 40}, {10, 20, 30, 40}},
        {"444", DC1394_COLOR_CODING_YUV444, DC1394_BYTE_ORDER_UYVY, {128, 10, 128, 128, 20, 128, 128, 30, 128, 128, 40, 128},
         {10, 20, 30, 40}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fgiidc::SourceFrame s;
        s.image = r.bytes.data();
        s.width = 4;
        s.height = 1;
        s.stride = static_cast<uint32_t>(r.bytes.size());
        s.coding = r.coding;
        s.yuvOrder = r.order;
        // Filled with 99 so a byte the conversion never wrote fails the comparison.
        std::vector<uint8_t> out(16, 99);
        ASSERT_TRUE(fgiidc::toBgr0(s, out.data()));
        for (size_t p = 0; p < 4; ++p)
            EXPECT_EQ(std::vector<uint8_t>(out.begin() + p * 4, out.begin() + p * 4 + 4),
                      (std::vector<uint8_t>{r.grey[p], r.grey[p], r.grey[p], 0}))
                << "pixel " << p;
    }
    // A width that splits a pair, or a stride shorter than a row, is refused.
    std::vector<uint8_t> bytes(64, 128), out(64);
    // Width 3 splits a YUV422 pair, which covers 2 pixels in 4 bytes.
    fgiidc::SourceFrame s{bytes.data(), 3, 1, 6, DC1394_COLOR_CODING_YUV422};
    EXPECT_FALSE(fgiidc::toBgr0(s, out.data()));
    // Width 4 needs 8 bytes a row in YUV422 but the stride is 6, so the frame is refused before
    // any row is read.
    s = {bytes.data(), 4, 2, 6, DC1394_COLOR_CODING_YUV422};
    EXPECT_FALSE(fgiidc::toBgr0(s, out.data()));
}

}  // namespace
