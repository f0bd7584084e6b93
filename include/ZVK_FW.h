/* ZVK_FW: a flat interface over the camera class library FGCamera. The
   library holds exactly one camera object, made at its first use; every
   camera export acts on it, so no handle is passed. Each export makes one
   call and hands the result back unchanged: FGCamera's status values (0 is
   success), which also answer null pointers (FGR_NULLPOINTER).

   The wrapper adds no lock: its caller (the driver ZVK_FGd) serialises the
   calls of its threads. The records pass through untouched. */
#ifndef ZVK_FW_H
#define ZVK_FW_H

#include <stdint.h>

#include "FGCamera.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVK_FW_API __attribute__((visibility("default")))

/* ---- Module ------------------------------------------------------------- */
ZVK_FW_API uint32_t ZVK_FGInitModule(const FGINIT* settings);
ZVK_FW_API void     ZVK_FGExitModule(void);
ZVK_FW_API uint32_t ZVK_FGGetNodeList(NodeListEntry* list, uint32_t maxEntries, uint32_t* count);

/* ---- Connection --------------------------------------------------------- */
ZVK_FW_API uint32_t ZVK_Connect(const UINT32HL* nodeId, void* context);
ZVK_FW_API uint32_t ZVK_Disconnect(void);
/* Model text into name (zero-terminated within length bytes). */
ZVK_FW_API uint32_t ZVK_GetDeviceName(char* name, uint32_t length, char* reserved);

/* ---- Parameters (FgParameterId numbers) --------------------------------- */
ZVK_FW_API uint32_t ZVK_SetParameter(uint16_t id, uint32_t value);
ZVK_FW_API uint32_t ZVK_GetParameter(uint16_t id, uint32_t* value);
ZVK_FW_API uint32_t ZVK_GetParameterInfo(uint16_t id, FGPINFO* info);

/* ---- Capture ------------------------------------------------------------ */
ZVK_FW_API uint32_t ZVK_OpenCapture(void);
ZVK_FW_API uint32_t ZVK_StartDevice(void);
/* Oldest queued frame, waiting up to timeoutMs; hand it back with ZVK_PutFrame. */
ZVK_FW_API uint32_t ZVK_GetFrame(FGFRAME* frame, uint32_t timeoutMs);
ZVK_FW_API uint32_t ZVK_PutFrame(FGFRAME* frame);
ZVK_FW_API uint32_t ZVK_StopDevice(void);
ZVK_FW_API uint32_t ZVK_CloseCapture(void);
ZVK_FW_API uint32_t ZVK_DiscardFrames(void);

/* ---- Registers and context ---------------------------------------------- */
ZVK_FW_API uint32_t ZVK_ReadRegister(uint32_t address, uint32_t* value);
ZVK_FW_API uint32_t ZVK_WriteRegister(uint32_t address, uint32_t value);
ZVK_FW_API void*    ZVK_GetContext(void);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_FW_H */
