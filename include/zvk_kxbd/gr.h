/* Drawing primitives, the blit at a display size and the false-colour
   palettes of ZVK_KXBd.

   Coordinates are centred picture coordinates (x, y in -256..255, y
   upwards) unless stated. A point (x, y) lands at position (256 + x - dx,
   256 - y + dy) of the drawing target, where (dx, dy) is the displacement
   that KXB_MOVEFRAMEBUFFER accumulates; texts are placed without it.

   Colour indices name the fixed drawing colours 0..7 (black, red, green,
   blue, yellow, cyan, magenta, white): above 7 draws white, below 0 black,
   and 0 draws silver while the target is the debug window.

   Windows, bitmaps and device contexts are int32 ids of the platform's
   registries; an unknown id acts like 0 (nothing is drawn). Every export may
   be called from any thread; the drawing target is one library-wide setting,
   meant for the host's thread. */
#ifndef ZVK_KXBD_GR_H
#define ZVK_KXBD_GR_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Drawing target (GR_) ------------------------------------------------ */

/* Selects where the primitives draw: 0 the main window, 1 the main display
   bitmap, 2 the debug window, 3 the overview window (each as it is named at
   the time of the call). Any other type leaves no target. Returns the
   previous type (1 at start, when the target has no bitmap yet). */
ZVK_KXBD_API int32_t GR_SETDRAWPAR(int32_t type);

/* ---- Primitives on the target (GR_) --------------------------------------- */

/* Mode below 2: a line from (x1, y1) to (x2, y2), its last pixel left out;
   mode 2 and above: a filled rectangle with these corners. With mode 1 and
   y1 != y2 both y values are first scaled by d / e and rounded (skipped when
   d or e is 0 or the ratio is not finite). On every target but 0 the
   positions and the mode are halved. 1-pixel pen, solid brush. */
ZVK_KXBD_API void GR_DRAWTHICKLINE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour,
                                   int32_t mode, double d, double e);
/* GR_DRAWTHICKLINE with mode 1. */
ZVK_KXBD_API void GR_DRAWLINE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, double d,
                              double e);
/* Ellipse outline about (x, y): vertical radius `radius`, horizontal radius
   and centre x scaled by e / d (skipped when d or e is 0 or the ratio is not
   finite); its box reaches one pixel further right and down. */
ZVK_KXBD_API void GR_DRAWCIRCLE(int32_t x, int32_t y, int32_t radius, int32_t colour, double d, double e);
/* Debug mark straight on the main window, whatever the target: a circle of
   `radius` window pixels about the point scaled by main display size / 512
   (whole steps; 0 below 512) with the scroll offsets. The two doubles are
   not used. */
ZVK_KXBD_API void GR_DRAWDEBUGCIRCLE(int32_t x, int32_t y, int32_t radius, int32_t colour, double unused1,
                                     double unused2);
/* Text with its cell's top left at (256 + x, 256 - y) (on the debug window
   at twice that), Arial, height by index 0..14: 0, 10, 20, ... 120, 140, 160
   pixels (indices outside are clamped; three quarters of it on the debug
   window). opaque != 0 fills the cell's background. A null text draws
   nothing. */
ZVK_KXBD_API void GR_OUTTEXT(int32_t x, int32_t y, int32_t colour, int32_t unused, int32_t heightIndex,
                             const char* text, int32_t opaque);

/* ---- Debug window (GR_) --------------------------------------------------- */

/* With a debug window: an empty text clears it to silver; another text is
   written at window position (x + 1, y). A null text does nothing. Always 0. */
ZVK_KXBD_API int32_t GR_DEBUGOUT(int32_t x, int32_t y, const char* text);

/* ---- Bitmaps and frame buffers (GR_) -------------------------------------- */

/* Blits a bitmap into a device context at a display size, at (x, y) plus
   the main window's scroll offsets. SYSTEM "PicSize" (P, default 512; a
   value below 32 or above 1024 is read as 512) is read on every call. size 1..511
   stretches the whole bitmap into size x size; 512 into P x P; 1024, 2048,
   4096, 8192, 16384 draw the centre part from 128, 192, 224, 240, 248 of
   1/2 .. 1/32 of the bitmap's width and height into P x P. Other sizes draw nothing. Nearest pixels, or smooth
   when SYSTEM "Colmode" is not 0 and P is not 512. deleteBitmap != 0
   deletes the bitmap afterwards (never one of the library's own). */
ZVK_KXBD_API void GR_DRAWBMP(int32_t bitmap, int32_t dc, int32_t x, int32_t y, int32_t size, int32_t unused,
                             int32_t deleteBitmap);
/* Blits a bitmap into a window: fit != 0 stretches it to (3, 3) in the
   client size less 10 each way, else it goes to (0, 0) in its own size. */
ZVK_KXBD_API void GR_DRAWBMPTOWND(int32_t bitmap, int32_t window, int32_t fit);
/* Copies the 512 rows of frame buffer `source` into `destination` (1..4
   each; other numbers do nothing) and leaves `destination` the active
   calculation buffer. */
ZVK_KXBD_API void GR_COPYPICTURE(int32_t source, int32_t destination);

/* ---- Palettes (GR_) ------------------------------------------------------- */

/* Loads a false-colour palette from the section whose header line equals
   `header` (for example "[BW]") in "ZVK_KX.ini"; "[COL2]" reads the section
   that key "COL2" of section "COLPAL" names (default "COL2"). Data lines: start index, end
   index, red, green, blue; each line's colour starts its range and the next
   line's colour ends it; a line with an end index of 255 or more ends the
   section. Entries 0..7 stay the fixed colours.
   117: no settings file, a null header, or the header is not among the
   first 1001 lines (nothing changes). 0 otherwise; a number that is not one
   keeps the entries written so far, and a section without an end line keeps
   what was read (both logged as "GR_LoadPalette"). */
ZVK_KXBD_API int32_t GR_LOADPALETTE(const char* header);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_GR_H */
