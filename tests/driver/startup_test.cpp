// Guards the camera start-up and end as the camera sees them: the whole call
// ledger for each model, the position limits, the repeated start-up on a
// busy node, a missing camera, the unload order, the identification text and
// the wrapper's plain forwarding. Add a model or a setting as a table row.
#include <cstring>
#include <functional>

#include "ZVK_FW.h"
#include "driver/firegrab.h"
#include "tests/driver/driver_fixture.h"

namespace {

using drivertest::DriverTest;
using fgsim::Call;
using fgsim::Op;

// Builds the ledger entry that a SetParameter call leaves. The result defaults to FGR_OK, so a row
// names it only when the camera refuses the value.
Call set(uint16_t id, uint32_t value, uint32_t result = FGR_OK) { return {Op::SetParameter, id, value, result}; }

// Renders a call list one call per line, as op name, parameter name for SetParameter, then value
// and result. It prints both lists when a long ledger comparison fails, so the first differing
// call can be found by eye.
std::string describe(const std::vector<Call>& calls) {
    std::string s;
    for (const auto& c : calls) {
        s += fgsim::opName(c.op);
        if (c.op == Op::SetParameter) s += std::string(" ") + firegrab::parameterName(c.parameter);
        s += " " + std::to_string(c.value) + " -> " + std::to_string(c.result) + "\n";
    }
    return s;
}

// The first start-up of a library, up to a started camera.
std::vector<Call> firstStartUp(int side, uint32_t x, uint32_t y) {
    // Every start-up opens with these four calls, with the values the camera ledger records for
    // them.
    std::vector<Call> calls = {{Op::InitModule, 0, 0, FGR_OK},
                               {Op::GetNodeList, 0, 1, FGR_OK},
                               {Op::Connect, 0, 0, FGR_OK},
                               {Op::GetDeviceName, 0, 1000, FGR_OK}};
    // A side of 0 stands for a model the table does not configure: format, size, position and
    // packet size are left out, and the camera keeps its own size.
    if (side) {
        calls.insert(calls.end(), {set(FGPAR_IMAGEFORMAT, 0x70000), set(FGPAR_XSIZE, side), set(FGPAR_YSIZE, side),
                                   set(FGPAR_XPOSITION, x), set(FGPAR_YPOSITION, y), set(FGPAR_PACKETSIZE, 1324)});
    }
    // Every model gets these settings, and the capture is opened before the device is started.
    calls.insert(calls.end(), {set(FGPAR_AUTOEXPOSURE, 125), set(FGPAR_BRIGHTNESS, 0), set(FGPAR_SHUTTER, 512),
                               set(FGPAR_FRAMEBUFFERCOUNT, 8), set(FGPAR_DMAMODE, 2),
                               {Op::OpenCapture, 0, 0, FGR_OK},
                               {Op::StartDevice, 0, 0, FGR_OK}});
    return calls;
}

class StartUp : public DriverTest {};

TEST_F(StartUp, EachModelIsConfiguredInOrder) {
    // One row per model and settings pair. Side, x and y are what the start-up must send, so
    // AVMDX=400 ends at 264 on the 512 model and at 364 on the 1024 one, and AVMDX=-3 ends at 0.
    struct Row {
        const char* model;
        std::vector<std::string> keys;
        int side;
        uint32_t x, y;
    } rows[] = {
        {drivertest::kF046B, {}, 512, 150, 1},
        {drivertest::kF046B, {"AVMDX=400", "AVMDY=-5"}, 512, 264, 1},
        {drivertest::kF046B, {"AVMDX=-3", "AVMDY=61"}, 512, 0, 61},
        {drivertest::kF145B2, {}, 1024, 150, 1},
        {drivertest::kF145B2, {"AVMDX=400", "AVMDY=99"}, 1024, 364, 16},
        {drivertest::kF146B, {"AVMDY=15"}, 1024, 150, 16},
        {"AVT - Guppy F046B ", {}, 0, 0, 0},  // a trailing blank is another model
        {"Other Camera 1", {}, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << '"' << r.model << '"' << (r.keys.empty() ? "" : " " + r.keys[0]));
        // The library starts only once, on its first export, so each row unloads it first to see a
        // first start-up again.
        zvkfg::shutdownLibrary();
        settings(r.keys);
        camera(r.model);
        // Cleared after the camera is configured, so the ledger holds only the calls the start-up
        // makes.
        fgsim::clearLedger();
        ZVK_FG_ISSUMMPICT();  // the first export starts the library
        const auto calls = fgsim::ledger();
        const auto expected = firstStartUp(r.side, r.x, r.y);
        EXPECT_EQ(calls, expected) << "got:\n" << describe(calls) << "expected:\n" << describe(expected);
        // An unconfigured model keeps the camera's own width of 1024.
        EXPECT_EQ(fgsim::parameter(FGPAR_XSIZE), r.side ? uint32_t(r.side) : 1024u);
    }
}

TEST_F(StartUp, SettingsReachTheCamera) {
    settings({"AVMBright=12", "AVMShutter=900", "BUFFERS=3", "colcam=0"});
    ZVK_FG_ISSUMMPICT();
    EXPECT_EQ(fgsim::parameter(FGPAR_BRIGHTNESS), 12u);
    EXPECT_EQ(fgsim::parameter(FGPAR_SHUTTER), 900u);
    EXPECT_EQ(fgsim::parameter(FGPAR_FRAMEBUFFERCOUNT), 3u);
    // Cleared so that only the calls of the following read are counted.
    fgsim::clearLedger();
    // Every normal read sets the shutter again from the settings file.
    settings({"AVMShutter=700"});
    std::vector<uint8_t> picture(512 * 512);
    ZVK_FG_READPICT(picture.data(), 0);
    // Exactly one parameter call: the shutter with its new value 700. The brightness and buffer
    // settings are not sent again.
    const auto ops = callsOf(Op::SetParameter);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0], set(FGPAR_SHUTTER, 700));
}

TEST_F(StartUp, RepeatedStartUpLeavesTheRunningCameraAlone) {
    ZVK_FG_ISSUMMPICT();
    fgsim::clearLedger();
    settings({"colcam=1", "sleep=5"});
    // The camera is already connected and started, so a second start-up only lists the nodes and
    // changes nothing on the camera.
    EXPECT_EQ(ZVK_FGCARD_INITIALIZE(), 0);
    EXPECT_EQ(fgsim::ledger(), (std::vector<Call>{{Op::GetNodeList, 0, 1, FGR_OK}}));
    // The colour flag was still read again: a grey camera's frames no
    // longer fit, and the card read refuses them.
    std::vector<uint8_t> picture(512 * 512);
    // A refused read returns -1.
    EXPECT_EQ(ZVK_FGCARD_READPICT(picture.data(), 0), -1);
}

TEST_F(StartUp, ACameraSwappedOnTheBusIsConnectedAtTheNextStartUp) {
    ZVK_FG_ISSUMMPICT();
    // Configuring a new camera drops the old connection, so the next start-up must connect afresh.
    camera(drivertest::kF046B);  // the old connection is gone, the node is free
    fgsim::clearLedger();
    EXPECT_EQ(ZVK_FGCARD_INITIALIZE(), 0);
    const auto full = firstStartUp(512, 150, 1);
    // The module is still initialised, so every call of a first start-up is expected except the
    // leading InitModule.
    EXPECT_EQ(fgsim::ledger(), std::vector<Call>(full.begin() + 1, full.end())) << "all but the module start";
}

TEST_F(StartUp, NoCameraOrABusyNodeLeavesReadsFailing) {
    struct Row {
        const char* name;
        bool present, busy;
        std::vector<Op> ops;
    } rows[] = {
        // No camera: the start-up goes on with an empty entry, and nothing it
        // tries is tested.
        {"absent", false, false, {Op::InitModule, Op::GetNodeList, Op::Connect, Op::GetDeviceName}},
        {"busy", true, true, {Op::InitModule, Op::GetNodeList}},
    };
    // Each row unloads the library and configures a camera that is absent or on a busy node.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zvkfg::shutdownLibrary();
        fgsim::CameraSettings s;
        s.present = r.present;
        s.busy = r.busy;
        camera(s);
        fgsim::clearLedger();
        ZVK_FG_ISSUMMPICT();
        std::vector<Op> ops;
        for (const auto& c : fgsim::ledger())
            if (c.op != Op::SetParameter) ops.push_back(c.op);
        std::vector<Op> expected = r.ops;
        // Without a busy node the start-up goes on to open and start. On a busy node it stops
        // after listing the nodes.
        if (!r.busy) expected.insert(expected.end(), {Op::OpenCapture, Op::StartDevice});
        EXPECT_EQ(ops, expected);
        std::vector<uint8_t> picture(512 * 512, 9);
        EXPECT_EQ(ZVK_FGCARD_READPICT(picture.data(), 0), -1);
        // A failed read must not touch the destination, so the 9 written beforehand stays in
        // place.
        EXPECT_EQ(picture[0], 9) << "the destination keeps its content";
        char id[1001];
        ZVK_FGCARD_WHOAREYOU(id);
        // With no device name the text is the 35-character prefix and nothing more.
        EXPECT_STREQ(id, "DLL: FG_FireWire WDM Version 2.4.1 ");
    }
}

TEST_F(StartUp, UnloadStopsClosesAndLeavesWithoutDisconnecting) {
    ZVK_FG_ISSUMMPICT();
    fgsim::clearLedger();
    zvkfg::shutdownLibrary();
    std::vector<Op> ops;
    for (const auto& c : fgsim::ledger()) ops.push_back(c.op);
    // Unloading stops, closes and leaves the module in that order. There is no Disconnect.
    EXPECT_EQ(ops, (std::vector<Op>{Op::StopDevice, Op::CloseCapture, Op::ExitModule}));
    // A library loaded again starts from the beginning.
    fgsim::clearLedger();
    ZVK_FG_ISSUMMPICT();
    // The values match the 1024 model row without settings, the camera the fixture starts with.
    EXPECT_EQ(fgsim::ledger(), firstStartUp(1024, 150, 1));
}

TEST_F(StartUp, IdentificationTextIsBoundedInEveryCopy) {
    struct Row {
        std::string model;
        std::string expected;
    } rows[] = {
        {drivertest::kF046B, std::string("DLL: FG_FireWire WDM Version 2.4.1 ") + drivertest::kF046B},
        {std::string(2000, 'M'), "DLL: FG_FireWire WDM Version 2.4.1 " + std::string(1000 - 35, 'M')},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.model.size());
        zvkfg::shutdownLibrary();
        camera(r.model);
        char buffer[1010];
        // The buffer is prefilled with 'x' so that any write past the 1001 allowed bytes shows at
        // index 1001.
        std::memset(buffer, 'x', sizeof buffer);
        ZVK_FGCARD_WHOAREYOU(buffer);
        EXPECT_EQ(std::string(buffer), r.expected);
        EXPECT_EQ(buffer[1001], 'x') << "nothing beyond the 1001 characters";
        std::memset(buffer, 'x', sizeof buffer);
        // The second export must give the same bounded text.
        ZVK_FG_WHOAREYOU(buffer);
        EXPECT_EQ(std::string(buffer), r.expected);
    }
}

// ---- The wrapper -------------------------------------------------------------

TEST(Wrapper, EveryExportMakesOneCallAndHandsItsResultBack) {
    // Unloaded first, so the library's own start-up calls never enter the ledger this test counts.
    zvkfg::shutdownLibrary();  // the wrapper's camera is ours for this test
    fgsim::configure({});
    fgsim::clearLedger();
    // Out-parameters are shared by the rows. Connect receives &count as its context, which
    // GetContext must hand back.
    NodeListEntry e[1]{};
    uint32_t count = 0, value = 0;
    FGPINFO info{};
    FGFRAME f{};
    char name[64];
    struct Row {
        Op op;
        std::function<uint32_t()> call;
        // Row order matters, because the camera's state decides the result. StartDevice before
        // OpenCapture gives FGR_NOTOPEN, GetFrame before Connect gives FGR_NOTCONNECTED, and the
        // second Disconnect gives FGR_NOTCONNECTED.
        uint32_t result;
    } rows[] = {
        {Op::InitModule, [] { return ZVK_FGInitModule(nullptr); }, FGR_OK},
        {Op::GetNodeList, [&] { return ZVK_FGGetNodeList(e, 1, &count); }, FGR_OK},
        {Op::GetFrame, [&] { return ZVK_GetFrame(&f, 10); }, FGR_NOTCONNECTED},
        {Op::Connect, [&] { return ZVK_Connect(&e[0].NodeId, &count); }, FGR_OK},
        {Op::GetContext, [&] { return ZVK_GetContext() == &count ? 0u : 1u; }, FGR_OK},
        {Op::GetDeviceName, [&] { return ZVK_GetDeviceName(name, sizeof name, nullptr); }, FGR_OK},
        {Op::SetParameter, [] { return ZVK_SetParameter(FGPAR_GAIN, 9999); }, FGR_BADVALUE},
        {Op::GetParameter, [&] { return ZVK_GetParameter(FGPAR_SHUTTER, &value); }, FGR_OK},
        {Op::GetParameterInfo, [&] { return ZVK_GetParameterInfo(FGPAR_SHUTTER, &info); }, FGR_OK},
        {Op::StartDevice, [] { return ZVK_StartDevice(); }, FGR_NOTOPEN},
        {Op::OpenCapture, [] { return ZVK_OpenCapture(); }, FGR_OK},
        {Op::StartDevice, [] { return ZVK_StartDevice(); }, FGR_OK},
        {Op::GetFrame, [&] { return ZVK_GetFrame(&f, 10); }, FGR_OK},
        {Op::PutFrame, [&] { return ZVK_PutFrame(&f); }, FGR_OK},
        {Op::DiscardFrames, [] { return ZVK_DiscardFrames(); }, FGR_OK},
        {Op::WriteRegister, [] { return ZVK_WriteRegister(0x400, 5); }, FGR_OK},
        {Op::ReadRegister, [&] { return ZVK_ReadRegister(0x400, &value); }, FGR_OK},
        {Op::StopDevice, [] { return ZVK_StopDevice(); }, FGR_OK},
        {Op::CloseCapture, [] { return ZVK_CloseCapture(); }, FGR_OK},
        {Op::Disconnect, [] { return ZVK_Disconnect(); }, FGR_OK},
        {Op::Disconnect, [] { return ZVK_Disconnect(); }, FGR_NOTCONNECTED},
        {Op::ExitModule, [] { ZVK_FGExitModule(); return uint32_t{FGR_OK}; }, FGR_OK},
    };
    // After row i the ledger must hold exactly i + 1 calls, so every export makes one camera call
    // and no more.
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(fgsim::opName(rows[i].op));
        EXPECT_EQ(rows[i].call(), rows[i].result);
        const auto calls = fgsim::ledger();
        ASSERT_EQ(calls.size(), i + 1);
        EXPECT_EQ(calls.back().op, rows[i].op);
        // The GetContext lambda returns its own pointer comparison, not a camera result, so only
        // its op is checked.
        if (rows[i].op != Op::GetContext) {
            EXPECT_EQ(calls.back().result, rows[i].result);
        }
    }
    // value was last written by ReadRegister, which reads back the 5 written to register 0x400 two
    // rows earlier.
    EXPECT_EQ(value, 5u);
    // The fixture's default camera reports this model name through GetDeviceName.
    EXPECT_STREQ(name, drivertest::kF145B2);
}

}  // namespace
