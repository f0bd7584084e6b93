// ZVK_FW: one camera object and nineteen flat calls over it.
#include "ZVK_FW.h"

namespace {

// The one camera object. Never destroyed: the driver may still stop the
// device while the process ends.
CFGCamera& camera() {
    // Built on the first call; a function-local static is initialised once even when threads race,
    // so every export below shares this one object.
    static CFGCamera* instance = new CFGCamera;
    return *instance;
}

}  // namespace

extern "C" {

// The module-level calls go straight to the library's free functions, not through the camera
// object, and hand back its status unchanged.
uint32_t ZVK_FGInitModule(const FGINIT* settings) { return FGInitModule(settings); }
void ZVK_FGExitModule(void) { FGExitModule(); }
uint32_t ZVK_FGGetNodeList(NodeListEntry* list, uint32_t maxEntries, uint32_t* count) {
    return FGGetNodeList(list, maxEntries, count);
}

// From here each export calls camera(), so whichever of them runs first creates the object.
uint32_t ZVK_Connect(const UINT32HL* nodeId, void* context) { return camera().Connect(nodeId, context); }
uint32_t ZVK_Disconnect(void) { return camera().Disconnect(); }
uint32_t ZVK_GetDeviceName(char* name, uint32_t length, char* reserved) {
    return camera().GetDeviceName(name, length, reserved);
}

uint32_t ZVK_SetParameter(uint16_t id, uint32_t value) { return camera().SetParameter(id, value); }
uint32_t ZVK_GetParameter(uint16_t id, uint32_t* value) { return camera().GetParameter(id, value); }
uint32_t ZVK_GetParameterInfo(uint16_t id, FGPINFO* info) { return camera().GetParameterInfo(id, info); }

uint32_t ZVK_OpenCapture(void) { return camera().OpenCapture(); }
uint32_t ZVK_StartDevice(void) { return camera().StartDevice(); }
// The caller's frame pointer and timeout are passed on unchecked; the status comes back as the
// library gives it.
uint32_t ZVK_GetFrame(FGFRAME* frame, uint32_t timeoutMs) { return camera().GetFrame(frame, timeoutMs); }
uint32_t ZVK_PutFrame(FGFRAME* frame) { return camera().PutFrame(frame); }
uint32_t ZVK_StopDevice(void) { return camera().StopDevice(); }
uint32_t ZVK_CloseCapture(void) { return camera().CloseCapture(); }
uint32_t ZVK_DiscardFrames(void) { return camera().DiscardFrames(); }

// Register addresses and values are forwarded without any range check.
uint32_t ZVK_ReadRegister(uint32_t address, uint32_t* value) { return camera().ReadRegister(address, value); }
uint32_t ZVK_WriteRegister(uint32_t address, uint32_t value) { return camera().WriteRegister(address, value); }
// Hands back whatever context the camera object reports; nothing is stored here.
void* ZVK_GetContext(void) { return camera().GetContext(); }

}  // extern "C"
