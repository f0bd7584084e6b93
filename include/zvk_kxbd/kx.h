/* KX_: ready-made procedures. Included by ZVK_KXBd.h (include that one).

   Each procedure combines the library's own services into one host call:
   library start, LED test, focus window, angle and radius display, cutting-
   edge inspection, pixel-size calibration, lighting adjustment and gain
   search. They run on the host's thread, switch live off while they read
   pictures themselves and keep the host responsive through its message pump
   (IO_SETMESSAGEHANDLER). The OK and exit requests (IO_OKPROC, IO_EXITPROC)
   and the Escape key the host feeds end the interactive ones.

   With SYSTEM "KD11" exactly 88 the procedures show their debug messages in
   message boxes. Exceptions are logged under the procedure's name (SYSTEM
   "expt") and turned into the result given below. */
#ifndef ZVK_KXBD_KX_H
#define ZVK_KXBD_KX_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Library start for hosts without the picture control: CON record, KXB_FGINI,
   LED_INILED, DRW2_KOORDSKAL with the record's pixel sizes. The first non-zero
   result, else 0; -1 on an exception. */
ZVK_KXBD_API int32_t KX_INITIALIZE(void);
/* Takes the reference picture after its darkness check (LED_STREUINIT) on a
   fresh picture, live off meanwhile and restored: 0 taken, 114 failed. */
ZVK_KXBD_API int32_t KX_LEDTEST(void);
/* Calibrates the pixel sizes (uProPiX, uProPiY of the CON record) against a
   part whose two edge points lie nominalX and nominalY mm apart, as the edge
   task of two windows (CON "G", "K") finds them: the sizes are corrected and
   stored pass by pass until both distances match within a fifteenth of a
   pixel, then GwXProMy and GwYProMy are measured; the edge thresholds become
   128. 0 calibrated; -1 not calibrated (gain search, window task, exit
   request, Escape, a correction to a size of 0 or below or not finite, or an
   exception); 8 a distance more than 5 mm short of its nominal value, 9 more
   than 5 mm long. The last corrected sizes stay stored. Live is on and all
   screen objects are deleted afterwards (not after an exception). *progress
   becomes 55 once the measuring windows are made (may be null); text is not
   used. SYSTEM "KD11" above 0 writes one line a pass to "c:\kalib.log". */
ZVK_KXBD_API int32_t KX_CALIBRATE2(float nominalX, float nominalY, int32_t* progress, const char* text);
/* Shows the grey-value profiles of three rows over the live picture and
   writes their minima and maxima into text (at least 255 bytes) until the
   host's OK request or Escape, then sets the camera source automatically.
   *status becomes 12. Always 0. */
ZVK_KXBD_API int32_t KX_LIGHTNINGADJUST(int32_t* status, char* text);
/* Gain search: automatic source settings until two in a row agree, stored
   as Us and Os of the CON record. 0 stored, -1 ended by the exit request,
   -2 on an exception. */
ZVK_KXBD_API int32_t KX_GETIQST(void);
/* Grey-value change per micrometre over the picture centre into GwXProMy and
   GwYProMy of the CON record: 0 or the measurement's error code; 406 on an
   exception. */
ZVK_KXBD_API int32_t KX_GETGWPROMY(void);
/* One full picture with the results hidden, then live on. The arguments are
   not used. 0; 4 on an exception. */
ZVK_KXBD_API int32_t KX_FOCUS(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
/* Shows / deletes the focus window (display points (181, 181) to (331, 331)).
   At most one exists. Always 0. */
ZVK_KXBD_API int32_t KX_FOCUSWNDSHOW(void);
ZVK_KXBD_API int32_t KX_FOCUSWNDWIPEOUT(void);
/* Type 1: two goniometers at the picture centre with the two angles; type 2:
   a radius meter at (x, y) mm with the radius; type 3: both. Positions are
   taken when the objects are made, later calls change angles and radius.
   The result of the last object change; 131 for another type or a pixel
   size of 0. */
ZVK_KXBD_API int32_t KX_ANGLERADIUSSHOW(int32_t type, float radius, float x, float y, float angle1, float angle2);
/* Deletes the goniometers and the radius meter KX_ANGLERADIUSSHOW made. */
ZVK_KXBD_API void    KX_ANGLERADIUSDELETE(void);
/* Mode 1: colour palette (result 1); mode 2: black-and-white palette with
   full pictures only (result 2); mode 0 asks which was set last (2 at
   start); any other mode -1, nothing changed. */
ZVK_KXBD_API int32_t KX_CUTTINGEDGEINSPECT(int32_t mode);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_KX_H */
