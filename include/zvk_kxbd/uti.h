/* UTI_: the text of a result code in a message box, and small services.
   Included by ZVK_KXBd.h (hosts include that one). */
#ifndef ZVK_KXBD_UTI_H
#define ZVK_KXBD_UTI_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Error texts (UTI_) -------------------------------------------------- */

/* Shows the text of a result code in a message box (caption "KQN-Fehler",
   buttons OK and Cancel). The text is the value of the key named by the
   code in section "ERROR" followed by SYSTEM "SPRACHE" (default "D") of
   "ZVK_KX.ini", at most 1000 characters; a missing key shows the number.
   Code 0 shows nothing. 0 for OK (and code 0), -1 for Cancel or a closed box.
   Host thread: the host's events run while the box is shown. */
ZVK_KXBD_API int32_t UTI_MELDEERROR(int32_t code);

/* ---- Small services (UTI_) ----------------------------------------------- */

/* The largest grey value a measurement returns: 255. */
ZVK_KXBD_API int32_t UTI_GETMESSBMAX(void);
/* The neighbours of direction n on the ring 0..7: next := n + 1, or 0 above
   7; previous := n - 1, or 7 below 0 (n itself is not limited). A null
   pointer is not written. */
ZVK_KXBD_API void UTI_GETLAGEN(int32_t n, int32_t* next, int32_t* previous);
/* Keeps the host's windows alive while summed pictures are taken: runs the
   host's message pump (IO_RUNMESSAGEHANDLER) until the exit flag is set
   (IO_EXITPROC, SCR_SELECTSOURCE), then returns -1. Without a pump
   registered for the calling thread it returns -1 at once. The nine
   arguments are not read. */
ZVK_KXBD_API int32_t UTI_SUMMENBILDAUFNEHMEN(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                                             int32_t a6, int32_t a7, int32_t a8, int32_t a9);

/* NW_UTI_RAHMEN ("frame"): a rectangle frame from (x1, y1) to (x2, y2),
   centred picture coordinates, in the colour index, drawn into the main
   display bitmap; the drawing target is the debug window afterwards. */
ZVK_KXBD_API void NW_UTI_RAHMEN(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_UTI_H */
