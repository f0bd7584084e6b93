/* Picture acquisition, the live callback and the text commands of ZVK_KXBd.

   KXB_FGINI starts the library for a host: the frame-buffer store and the
   camera driver, the reference picture, the coordinate scale, offset and
   gain, the input table and the false-colour palette; then it registers
   KXB_LIVE as the driver's per-frame procedure. While live is on, the
   driver's live thread calls KXB_LIVE for every frame: one picture into
   frame buffer 1 (or the summation picture into frame buffer 2), then a view
   into the host's window. Single, summed and zoomed pictures are read on the
   caller's thread. Every read ends with the operand operation that
   KXB_ASCORDER sets.

   Every export may be called from any thread. A read waits for its frame
   with the library released, so the host's calls go on meanwhile; what the
   read puts into the frame buffers arrives whole. */
#ifndef ZVK_KXBD_KXB_LIVE_H
#define ZVK_KXBD_KXB_LIVE_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Library start (KXB_) ------------------------------------------------- */

/* Starts the library: FG_INIBS, the CON record, LED_INILED, DRW2_KOORDSKAL
   with the CON pixel sizes, offset (Us) and gain index (Os), the linear input
   table, the "[COL2]" palette, then KXB_LIVE as the per-frame procedure and
   the pixel sizes into the screen-object store. 0, or the first callee's
   error: 113 (store), 114 (reference picture), 117 ("[COL2]" palette not
   loadable); after an error no picture is read. Calling it again is harmless. */
ZVK_KXBD_API int32_t KXB_FGINI(void);

/* ---- Live pictures (KXB_) ------------------------------------------------- */

/* The per-frame procedure. Once KXB_FGINI has succeeded: the summation
   picture into frame buffer 2 while the driver sums, else a picture into
   frame buffer 1; then KXB_DISPLAY. Always: the frame time ("GES: ") and,
   every 22nd call, the frame rate ("FPS: "). A call that finds another
   running returns at once. */
ZVK_KXBD_API void    KXB_LIVE(void);
/* Live on (low byte of on non-zero) or off in the driver; full pictures only
   becomes 0 with live on, 1 with live off. Returns the previous live flag as
   the driver keeps it (0 off, else the low byte that switched it on). Off
   lets at most one more KXB_LIVE run. */
ZVK_KXBD_API int32_t KXB_LIVEON(int32_t on);
/* Sets the full-pictures-only flag passed to every driver read (low byte). */
ZVK_KXBD_API void    KXB_ONLYFULLPICT(int32_t flag);

/* ---- Single and summed pictures (KXB_) ------------------------------------ */

/* Once started: KXB_STOREME, then KXB_DISPLAY. */
ZVK_KXBD_API void    KXB_GETFRAME(void);
/* Summation off, then one picture into frame buffer 1 (the enlarged region
   while zoomed, with the full picture into frame buffer 4). */
ZVK_KXBD_API void    KXB_STOREME(void);
/* Summation on, then a fresh picture folded into the running minimum in
   frame buffer 2 (pixels below threshold only). Always 0. */
ZVK_KXBD_API int32_t KXB_SUMMPICT(int32_t threshold);
/* Starts a summation picture: live off, 100 ms pause, one picture into frame
   buffer 2, then live as it was before (on every path). Gives up after 25
   failed reads. */
ZVK_KXBD_API void    KXB_INISUMMLIVE(void);
/* Dark pixels the driver counted in the last read; 2147483647 after a
   failed read. */
ZVK_KXBD_API int32_t KXB_GETBLACKPIXELS(void);

/* ---- Camera source and input table (KXB_) --------------------------------- */

/* Channel 0: gain index (0..63); channel 1: offset (the camera has none). */
ZVK_KXBD_API void    KXB_INITISOURCE(int32_t value, int32_t channel);
/* Automatic gain: linear input table, the given offset and gain, 16 frames
   (SYSTEM "BUFFERS" if more) at 40 ms; then the gain index becomes the
   brightest sampled pixel of the active calculation buffer / 4, rounded, at
   most 63, the offset 0, and 16 frames more. Writes both; the third argument
   is not used. 0, or -1 for a null pointer (nothing done). */
ZVK_KXBD_API int32_t KXB_JUSTISOURCE(int32_t* outOffset, int32_t* outGain, int32_t unused, int32_t gain,
                                     int32_t offset);
/* Loads an input table: entry i (0..255) is the 8-bit value the driver
   stores for camera value i. highestIndex is the table's last index, at
   least 255; only entries 0..255 are read. 0, or -1 for a null or shorter
   table (nothing loaded). */
ZVK_KXBD_API int32_t KXB_ADCLUTINI(const int32_t* table, int32_t highestIndex);
/* The linear input table: 0..8 -> 8, 9..246 unchanged, 247..255 -> 247. 0. */
ZVK_KXBD_API int32_t KXB_ADCLINLUT(void);
/* The two-level input table from the CON thresholds: t = (GrauKanteX +
   GrauKanteY) / 2; 0..t -> 0, above t -> 255. */
ZVK_KXBD_API void    KXB_LUTBIN(void);
/* Does nothing. 0. */
ZVK_KXBD_API int32_t KXB_TEST(int32_t unused);

/* ---- Text commands (KXB_) -------------------------------------------------- */

/* Runs one text command; `command` points to the address of a zero-
   terminated text (case-sensitive):
     ""                 nothing; 0
     "FillRP"/"ClearRP" the difference also needs the three previous pictures
                        (history pictures start all 0) / does not; 0
     "SetPar=<n>"       difference threshold n (character 7 is any separator); 0,
                        or -1 when the rest is not an int32 (threshold kept)
     "SetOp<op>"        operand operation: "=+" average with frame buffer 2,
                        "=-" mark differences (200, else 8); "=" or nothing: none; 0
     "GetResultInt"     pixels the last read marked
     "LoadOperand2=AktBs"             frame buffer 1 into frame buffer 2; 0
     "LoadOperand2=LoadFromFile=<p>"  the first 262144 bytes of file p into
                        frame buffer 2; 0, or -1 when p is longer than 4095
                        characters or the file cannot give 262144 bytes
                        (frame buffer 2 kept); an empty p does nothing
     anything else      nothing; 0
   -1 for a null address. The operation runs in every later read. */
ZVK_KXBD_API int32_t KXB_ASCORDER(const char* const* command);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_KXB_LIVE_H */
