// The camera class library's calls, each counted in the simulated device's
// ledger and answered by the camera the module start chose (camera/backend.h),
// and the control calls of fgsim.h.
#include <iterator>

#include "camera/backend.h"
#include "camera/device.h"

namespace {

using fgsim::Device;
using fgsim::Op;

// Marks one camera call: a call that begins while another runs is counted as
// an overlap, and the call's result goes into the ledger when it ends.
class CameraCall {
public:
    explicit CameraCall(Op op, uint16_t parameter = 0, uint32_t value = 0)
        : op_(op), parameter_(parameter), value_(value) {
        Device::instance().beginCall();
    }
    uint32_t done(uint32_t result) {
        finished_ = true;
        return Device::instance().endCall(op_, parameter_, value_, result);
    }
    void setValue(uint32_t v) { value_ = v; }
    ~CameraCall() {
        if (!finished_) Device::instance().endCall(op_, parameter_, value_, 0);
    }
    CameraCall(const CameraCall&) = delete;
    CameraCall& operator=(const CameraCall&) = delete;

private:
    Op op_;
    uint16_t parameter_;
    uint32_t value_;
    bool finished_ = false;
};

}  // namespace

// ---- Module --------------------------------------------------------------

uint32_t FGInitModule(const FGINIT* /*settings*/) {
    CameraCall call(Op::InitModule);
    return call.done(fgcam::initModule());
}

void FGExitModule(void) {
    CameraCall call(Op::ExitModule);
    fgcam::active().exitModule();
    call.done(FGR_OK);
}

uint32_t FGGetNodeList(NodeListEntry* list, uint32_t maxEntries, uint32_t* count) {
    CameraCall call(Op::GetNodeList, 0, maxEntries);
    return call.done(fgcam::active().nodeList(list, maxEntries, count));
}

// ---- Camera --------------------------------------------------------------

CFGCamera::CFGCamera() = default;

CFGCamera::~CFGCamera() { fgcam::forgetEverywhere(this); }

uint32_t CFGCamera::Connect(const UINT32HL* nodeId, void* context) {
    CameraCall call(Op::Connect);
    const uint32_t r = fgcam::active().connect(this, nodeId);
    if (r == FGR_OK) context_ = context;
    return call.done(r);
}

uint32_t CFGCamera::Disconnect() {
    CameraCall call(Op::Disconnect);
    return call.done(fgcam::active().disconnect(this));
}

uint32_t CFGCamera::GetDeviceName(char* name, uint32_t length, char* /*reserved*/) {
    CameraCall call(Op::GetDeviceName, 0, length);
    return call.done(fgcam::active().deviceName(this, name, length));
}

uint32_t CFGCamera::SetParameter(uint16_t id, uint32_t value) {
    CameraCall call(Op::SetParameter, id, value);
    return call.done(fgcam::active().setParameter(this, id, value));
}

uint32_t CFGCamera::GetParameter(uint16_t id, uint32_t* value) {
    CameraCall call(Op::GetParameter, id);
    const uint32_t r = fgcam::active().getParameter(this, id, value);
    if (r == FGR_OK) call.setValue(*value);
    return call.done(r);
}

uint32_t CFGCamera::GetParameterInfo(uint16_t id, FGPINFO* info) {
    CameraCall call(Op::GetParameterInfo, id);
    return call.done(fgcam::active().parameterInfo(this, id, info));
}

uint32_t CFGCamera::OpenCapture() {
    CameraCall call(Op::OpenCapture);
    return call.done(fgcam::active().openCapture(this));
}

uint32_t CFGCamera::CloseCapture() {
    CameraCall call(Op::CloseCapture);
    return call.done(fgcam::active().closeCapture(this));
}

uint32_t CFGCamera::StartDevice() {
    CameraCall call(Op::StartDevice);
    return call.done(fgcam::active().startDevice(this));
}

uint32_t CFGCamera::StopDevice() {
    CameraCall call(Op::StopDevice);
    return call.done(fgcam::active().stopDevice(this));
}

uint32_t CFGCamera::GetFrame(FGFRAME* frame, uint32_t timeoutMs) {
    CameraCall call(Op::GetFrame, 0, timeoutMs);
    return call.done(fgcam::active().getFrame(this, frame, timeoutMs));
}

uint32_t CFGCamera::PutFrame(FGFRAME* frame) {
    CameraCall call(Op::PutFrame);
    return call.done(fgcam::active().putFrame(this, frame));
}

uint32_t CFGCamera::DiscardFrames() {
    CameraCall call(Op::DiscardFrames);
    return call.done(fgcam::active().discardFrames(this));
}

uint32_t CFGCamera::ReadRegister(uint32_t address, uint32_t* value) {
    CameraCall call(Op::ReadRegister, 0, address);
    return call.done(fgcam::active().readRegister(this, address, value));
}

uint32_t CFGCamera::WriteRegister(uint32_t address, uint32_t value) {
    CameraCall call(Op::WriteRegister, 0, address);
    return call.done(fgcam::active().writeRegister(this, address, value));
}

void* CFGCamera::GetContext() {
    CameraCall call(Op::GetContext);
    call.done(FGR_OK);
    return context_;
}

// ---- Control -------------------------------------------------------------

namespace fgsim {

const char* opName(Op op) {
    static constexpr const char* kNames[] = {
        "FGInitModule", "FGExitModule", "FGGetNodeList", "Connect", "Disconnect", "GetDeviceName",
        "SetParameter", "GetParameter", "GetParameterInfo", "OpenCapture", "CloseCapture", "StartDevice",
        "StopDevice", "GetFrame", "PutFrame", "DiscardFrames", "ReadRegister", "WriteRegister", "GetContext",
    };
    static_assert(std::size(kNames) == static_cast<size_t>(Op::GetContext) + 1, "one name per call");
    const auto i = static_cast<size_t>(op);
    return i < std::size(kNames) ? kNames[i] : "?";
}

void configure(const CameraSettings& s) { Device::instance().configure(s); }
CameraSettings settings() { return Device::instance().settings(); }
void setScene(const Scene& s, bool replaceQueued) { Device::instance().setScene(s, replaceQueued); }
Scene scene() { return Device::instance().scene(); }
std::vector<Call> ledger() { return Device::instance().ledger(); }
void clearLedger() { Device::instance().clearLedger(); }
Counters counters() { return Device::instance().counters(); }
uint32_t parameter(uint16_t id) { return Device::instance().parameter(id); }
void useManualClock(bool manual) { Device::instance().useManualClock(manual); }
void advanceClock(double ms) { Device::instance().advanceClock(ms); }

}  // namespace fgsim
