/* Display of the shown picture and the palette switches of ZVK_KXBd.

   A view is composed into the main display bitmap (the shown frame buffer
   through the loaded palette, the coordinate scale, the screen objects) and
   blitted into the host's main window at its display size; while zoomed the
   overview window shows frame buffer 4 with the enlarged region marked.
   Windows are int32 ids of the platform's registry; an unknown id acts like
   0. Every export may be called from any thread: the live thread and the
   host's thread both display, one at a time. */
#ifndef ZVK_KXBD_KXB_DISPLAY_H
#define ZVK_KXBD_KXB_DISPLAY_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Display (KXB_) ------------------------------------------------------- */

/* Composes and shows one view. While the driver sums pictures it shows
   frame buffer 2, else the shown frame buffer. Nothing reaches a window
   before the store is built or while the main window id names no window. */
ZVK_KXBD_API void KXB_DISPLAY(void);

/* Frame buffer 1..4 becomes the shown one (other numbers are ignored); the
   displacement is set to 0 in every case. */
ZVK_KXBD_API void KXB_SHOWFRAMEBUFFER(int32_t number);
/* Adds dx and dy to the displacement sums; the displacement becomes the
   sums / 10, rounded to nearest (halves to even). The first argument is not
   used. */
ZVK_KXBD_API void KXB_MOVEFRAMEBUFFER(int32_t unused, int32_t dx, int32_t dy);
/* Writes the displacement (a null pointer is skipped). */
ZVK_KXBD_API void KXB_GETXYDISPLACEMENT(int32_t* x, int32_t* y);

/* Grey-value profile of picture row y of the active calculation buffer for
   the line object `objectNumber`: point x + 256 of the profile becomes
   (x + 256, base - grey / divisor) for x from E - 256 to 255 - E, with E =
   SYSTEM "ECKE" limited to 0..256 (the other points stay (i, 256)); the
   smallest and largest grey seen are merged into *smallest and *largest
   (the caller's values are compared, not reset). A divisor of 0 counts as
   1. Returns 0, or -1 for a null pointer. The second argument is not used. */
ZVK_KXBD_API int32_t KXB_SHOWLINE(int32_t y, int32_t unused, int32_t base, int32_t* smallest,
                                  int32_t* largest, int32_t divisor, int32_t objectNumber);

/* ---- Palettes (KXB_) ------------------------------------------------------ */

/* 2: the grey palette "[BW]" and full pictures only; 3: the false-colour
   palette "[COL2]" and full pictures off. Returns the palette load's result
   (GR_LOADPALETTE); other types load nothing and return 0. */
ZVK_KXBD_API int32_t KXB_CVCCOLPALINI(int32_t type);
/* The grey palette "[BW]" and full pictures only; the palette load's result. */
ZVK_KXBD_API int32_t KXB_CVCLINCOLPAL(void);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_KXB_DISPLAY_H */
