// The camera behind FGCamera's calls: the simulated camera or an IIDC
// camera through libdc1394. Each FGInitModule chooses by the key "Backend"
// of [CAMERA] (or ZVK_CAMERA_BACKEND): "simulated", "iidc" or "auto" (the
// default: the first IIDC camera found, else the simulated camera, and a
// line on standard error says which was taken).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "FGCamera.h"

namespace fgcam {

// What a camera behind FGCamera answers; `cam` is the calling camera object.
// Every implementation is thread-safe.
class Backend {
public:
    virtual ~Backend() = default;
    virtual uint32_t initModule() = 0;
    virtual void exitModule() = 0;
    virtual uint32_t nodeList(NodeListEntry* list, uint32_t maxEntries, uint32_t* count) = 0;
    virtual uint32_t connect(const CFGCamera* cam, const UINT32HL* nodeId) = 0;
    virtual uint32_t disconnect(const CFGCamera* cam) = 0;
    virtual uint32_t deviceName(const CFGCamera* cam, char* name, uint32_t length) = 0;
    virtual uint32_t setParameter(const CFGCamera* cam, uint16_t id, uint32_t value) = 0;
    virtual uint32_t getParameter(const CFGCamera* cam, uint16_t id, uint32_t* value) = 0;
    virtual uint32_t parameterInfo(const CFGCamera* cam, uint16_t id, FGPINFO* info) = 0;
    virtual uint32_t openCapture(const CFGCamera* cam) = 0;
    virtual uint32_t closeCapture(const CFGCamera* cam) = 0;
    virtual uint32_t startDevice(const CFGCamera* cam) = 0;
    virtual uint32_t stopDevice(const CFGCamera* cam) = 0;
    virtual uint32_t getFrame(const CFGCamera* cam, FGFRAME* frame, uint32_t timeoutMs) = 0;
    virtual uint32_t putFrame(const CFGCamera* cam, FGFRAME* frame) = 0;
    virtual uint32_t discardFrames(const CFGCamera* cam) = 0;
    virtual uint32_t readRegister(const CFGCamera* cam, uint32_t address, uint32_t* value) = 0;
    virtual uint32_t writeRegister(const CFGCamera* cam, uint32_t address, uint32_t value) = 0;
    // A camera object going away drops its connection.
    virtual void forget(const CFGCamera* cam) = 0;
};

enum class Choice { Simulated, Iidc, Auto };

// The choice as the file and the environment give it now; a value in error
// is reported on standard error and "auto" taken.
Choice readChoice();

// A key of [CAMERA]: ZVK_CAMERA_<KEY> when set, else the configuration
// file's value; nothing when neither has it.
std::optional<std::string> cameraSetting(const std::string& key);

// The module start: chooses the camera for the calls from now on and starts it.
uint32_t initModule();
// The camera the calls go to (the simulated one until a module start chose).
Backend& active();
// Every camera, for a camera object going away.
void forgetEverywhere(const CFGCamera* cam);

}  // namespace fgcam
