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
   fresh picture, live off meanwhile and restored: 0 taken, 114 failed or
   an exception. */
ZVK_KXBD_API int32_t KX_LEDTEST(void);
/* Calibrates the pixel sizes (uProPiX, uProPiY of the CON record) against a
   part whose two edge points lie nominalX and nominalY mm apart, as the edge
   task of two windows (CON "G", "K") finds them: the sizes are corrected and
   stored pass by pass until both distances match within a fifteenth of a
   pixel, then GwXProMy and GwYProMy are measured; the edge thresholds become
   128. 0 calibrated; -1 not calibrated (gain search, window task, exit
   request, Escape, a correction to a size of 0 or below or not finite, or an
   exception); 8 a distance more than 5 mm short of its nominal value, 9 more
   than 5 mm long. The calibration writes only the fields it calibrates,
   each write over the record as the file then holds it, and never over a
   field another writer stored since it began (a trial pixel size that
   cannot be stored for that reason ends it with -1). A calibration that
   does not end with 0 puts back, field by field, every field that still
   holds the value it began from or a value the calibration wrote (the
   thresholds, source settings and sizes); a field another writer stored
   meanwhile stands. Live is on and all screen objects are deleted
   afterwards (not after an exception). A calibration that cannot keep the
   record it begins from in "ZVK_KX.ini.before-calibration" (the settings
   folder full or not writable, another calibration of the station running,
   a put-back of one that did not finish holding that file, an old kept
   file that can neither be put back nor set aside) returns -1 at once, with
   nothing cleared, switched or written and *progress untouched, and says
   why in a message box (caption "calib"). *progress
   becomes 55 once the measuring windows are made (may be null); text is not
   used. SYSTEM "KD11" above 0 writes one line a pass to "c:\kalib.log". */
ZVK_KXBD_API int32_t KX_CALIBRATE2(float nominalX, float nominalY, int32_t* progress, const char* text);
/* Lighting adjustment: linear input table, BEL "us" / "os" (1 / 4) as
   offset and gain, grey palette; a grey-value scale (BEL "klgwz" 100,
   "maxgw" 110) and the profiles of picture rows 250 - E, 0 and E - 250
   (E = SYSTEM "ECKE") are shown while each pass writes the rows' minima and
   maxima into text, top row first, each right-aligned in three characters
   and separated by one blank (" 12 240  10 250  11 239"; never more than
   255 bytes with the terminator). *status becomes 12 before the first pass.
   An OK request (IO_OKPROC) made once the profiles are shown (earlier ones
   are cleared), or one full Escape press since the call, ends the passes; the objects are deleted, the source is
   set automatically, the "[COL2]" palette loaded and live restored; with
   BEL "StoreK" not 0 the gain search follows. 0; -2 on an exception (live
   then stays off). A null status or text is refused: 0 at once, nothing
   done. */
ZVK_KXBD_API int32_t KX_LIGHTNINGADJUST(int32_t* status, char* text);
/* Gain search: automatic source settings until two in a row agree, stored
   as Us and Os of the CON record. 0 stored, -1 ended by the exit request,
   called before the library start (KXB_FGINI) or not stored (the record
   could not be written), -2 on an exception; nothing is stored but a
   finished search. */
ZVK_KXBD_API int32_t KX_GETIQST(void);
/* Grey-value change per micrometre into GwXProMy and GwYProMy of the CON
   record: the steepest grey steps per pixel across the edges in the square
   -100..100 around the picture centre (MOV_GRAUWERTEPROMY on a still
   picture), divided by uProPiX and uProPiY. Live is restored. The result
   of writing the record; the measurement's error code, or -1 for a pixel
   size of 0 or below, with nothing stored; 406 on an exception. */
ZVK_KXBD_API int32_t KX_GETGWPROMY(void);
/* Clears the OK and exit requests, switches full pictures only on and off
   again with live off and the results hidden, then live on and the results
   shown. The arguments are not used. 0; 4 on an exception. */
ZVK_KXBD_API int32_t KX_FOCUS(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
/* Shows / deletes the focus window (display points (181, 181) to (331, 331),
   blue). At most one exists; a window the host deleted, or whose slot now
   holds another object, no longer counts (that object is left alone).
   Always 0. */
ZVK_KXBD_API int32_t KX_FOCUSWNDSHOW(void);
ZVK_KXBD_API int32_t KX_FOCUSWNDWIPEOUT(void);
/* Type 1: two goniometers at the picture centre (display point 256 + the
   scroll offsets) turned to the two angles; type 2: a radius meter at
   (x, y) mm with the radius (mm); type 3: both. Positions are taken when the
   objects are made, later calls change angles and radius only; an object
   the host deleted (or whose slot holds another kind now) is made again.
   The result of the last object change (SCR_SETOBJECTPARAMS); 131 and
   nothing made for another type, or for types 2 and 3 with a pixel size of
   0 or below (not finite) or a new radius meter at a position that is not
   finite. */
ZVK_KXBD_API int32_t KX_ANGLERADIUSSHOW(int32_t type, float radius, float x, float y, float angle1, float angle2);
/* Deletes the goniometers and the radius meter KX_ANGLERADIUSSHOW made,
   those still there; objects of the host are left alone. */
ZVK_KXBD_API void    KX_ANGLERADIUSDELETE(void);
/* Mode 1: colour palette "[COL2]", full pictures only off (result 1); mode
   2: grey palette "[BW]" with full pictures only (result 2); mode 0 asks
   which was set last (2 at start); any other mode -1, nothing changed. */
ZVK_KXBD_API int32_t KX_CUTTINGEDGEINSPECT(int32_t mode);
/* Puts back what a calibration that did not finish (its process killed)
   left, from the record it kept in "ZVK_KX.ini.before-calibration", as the
   library start (KXB_FGINI) does: only once no live process keeps it, and
   field by field only where the field still holds the value the calibration
   began from or one it wrote; a field written by another since stands. The
   kept file is removed then. A kept file that cannot be put back (damaged,
   of an earlier version, its record not storable) is set aside under a name
   of its own. For programs that read or write the CON record without the
   library start. 1 a field put back, 0 none, -1 on an exception. */
ZVK_KXBD_API int32_t KX_RESTORELEFTCON(void);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_KX_H */
