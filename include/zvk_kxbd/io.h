/* The host's message pump and the OK / exit request flags. Long operations
   of the library call the host's pump to keep its windows alive and leave
   their loops when the host has asked for OK or exit. */
#ifndef ZVK_KXBD_IO_H
#define ZVK_KXBD_IO_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A host procedure that processes its pending window messages. */
typedef void (*TMessageHandlerProc)(void);

/* ---- Message pump and request flags (IO_) ------------------------------- */

/* Registers the host's pump for the calling thread (null: no pump). The pump
   is only ever called on that thread. Always 0. */
ZVK_KXBD_API int32_t IO_SETMESSAGEHANDLER(TMessageHandlerProc handler);
/* Pauses 20 ms, then runs the pump: 0, or -1 when no pump is registered for
   the calling thread. The library lock is released while it runs. */
ZVK_KXBD_API int32_t IO_RUNMESSAGEHANDLER(void);
/* The same without the pause. */
ZVK_KXBD_API int32_t IO_RUNMESSAGEHANDLERSHORT(void);
/* Sets the OK-requested flag. Always 0. */
ZVK_KXBD_API int32_t IO_OKPROC(void);
/* Sets the exit-requested flag. Always 0. */
ZVK_KXBD_API int32_t IO_EXITPROC(void);
/* The host's program is closing: a running lighting adjustment ends at once
   and puts back the source settings of the CON record, a running gain search
   ends as on the exit request, and the automatic source setting inside
   either stops letting pictures through. Nothing else raises this request,
   and it is no exit request: selecting a source, cancelling or
   IO_EXITPROC never ends the lighting adjustment. Always 0. */
ZVK_KXBD_API int32_t IO_CLOSEPROC(void);
/* -1 when OK was requested since the last call, else 0; clears the flag. */
ZVK_KXBD_API int32_t IO_ISOK(void);
/* -1 when exit was requested since the last call, else 0; clears the flag. */
ZVK_KXBD_API int32_t IO_ISEXIT(void);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_IO_H */
