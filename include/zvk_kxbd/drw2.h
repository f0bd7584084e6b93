/* Coordinate-system drawing of ZVK_KXBd: millimetre axes through the
   coordinate centre of the screen objects, ticks at a rounded step that
   keeps them SYSTEM "skdf" (default 50) pixels apart, labels in millimetres
   when SYSTEM "kmt" is 1, a frame around the picture and corner marks; a
   scale bar in micrometres when the centre lies far outside the picture.
   Pixel sizes are micrometres per picture pixel. A pixel size that is not
   finite or not above 0, or "skdf" below 1, draws only the frame. */
#ifndef ZVK_KXBD_DRW2_H
#define ZVK_KXBD_DRW2_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Coordinate system (DRW2_) -------------------------------------------- */

/* Draws the coordinate system into a bitmap (an id of the platform's
   registry; an unknown id draws nothing) with pens of lineWidth pixels. */
ZVK_KXBD_API void DRW2_KOORDINTOBMP(double xPixelSize, double yPixelSize, int32_t bitmap, int32_t lineWidth);
/* The same into the main display bitmap with line width 1. */
ZVK_KXBD_API void DRW2_KOORDSKAL(double xPixelSize, double yPixelSize);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_DRW2_H */
