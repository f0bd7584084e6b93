/* HAT_: direct edits of one screen object, and the grey-value scale and
   profile objects. Included by ZVK_KXBd.h (include that one).

   Points are placement coordinates: display pixels from which the library
   subtracts the scroll offsets of FG_SETWNDHANDLES. Millimetres count from
   the coordinate centre, y upwards; angles are degrees, counter-clockwise.
   Results (ScrResultCode): 0 success; 402 a point lay outside the placement
   band 10..500 and was limited; 403 an object number outside 0..50 or of a
   kind the call does not take (nothing changed); -1 a real argument that is
   not finite, a null block, or an exception. An output pointer that is null
   is not written. A change is shown at once unless the camera is live. */
#ifndef ZVK_KXBD_HAT_H
#define ZVK_KXBD_HAT_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One point of a grey-value profile, overlay pixels (y down). */
typedef struct TProfilePoint {
    int32_t x;
    int32_t y;
} TProfilePoint;
/* A profile block holds this many points (16008 bytes); the first 512 are drawn. */
#define ZVK_PROFILE_POINT_COUNT 2001

/* ---- Windows (HAT_) ------------------------------------------------------ */

/* Second corner of window nr at (x, y), limited so that it is shown inside
   the placement band (402 when it was moved); the point in mm. 0, 402, 403. */
ZVK_KXBD_API int32_t HAT_TWTXY(int32_t nr, int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm);
/* The same with (x, y) itself limited to the band; 0, 402, 403. */
ZVK_KXBD_API int32_t HAT_DWEATXY(int32_t nr, int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm);
/* Shows the sizing grips of window nr in the colour; 0, or 403 for another kind. */
ZVK_KXBD_API int32_t HAT_SHOWWTP(int32_t nr, int32_t colour);

/* ---- Radius meters (HAT_) ------------------------------------------------ */

/* Centre of radius meter nr at (x, y); its position and radius in mm. 0, 403. */
ZVK_KXBD_API int32_t HAT_RMCENTER(int32_t nr, int32_t x, int32_t y, float* radiusMm, float* xMm, float* yMm);
/* Radius in mm (pixels by the pixel size in y). 0, 403, -1. */
ZVK_KXBD_API int32_t HAT_RMRAD(int32_t nr, float radiusMm);
/* Makes object nr a fixed radius meter drawn red; centre and radius in mm.
   The second argument is not read. 0, 403. */
ZVK_KXBD_API int32_t HAT_RMFIX(int32_t nr, int32_t notRead, float* radiusMm, float* xMm, float* yMm);
/* Radius so that the circle of radius meter nr (kind 7 or 9) passes through
   (x, y), the point limited to the band; the radius in mm. The colour is not
   used. 0, 402, 403. */
ZVK_KXBD_API int32_t HAT_RADMPOINT(int32_t nr, int32_t x, int32_t y, int32_t colour, float* radiusMm);

/* ---- Goniometers (HAT_) -------------------------------------------------- */

/* End point of goniometer nr at (x, y) and its angle in degrees; 402 and
   nothing changed when x or y plus the zoom origin lies beyond +-512. */
ZVK_KXBD_API int32_t HAT_GMEND(int32_t nr, int32_t x, int32_t y, float* angle, float* xMm, float* yMm);
/* Turns goniometer nr to a real-world angle: its leg runs to where the ray
   leaves the picture. 0, 403, -1. */
ZVK_KXBD_API int32_t HAT_GMANGLE(int32_t nr, float angle);

/* ---- Grey-value displays (HAT_) ------------------------------------------ */

/* A grey-value scale marking the grey values g1 and g2; the object number. */
ZVK_KXBD_API int32_t HAT_DFSKL(int32_t g1, int32_t g2, int32_t colour);
/* A grey-value profile object; the object number. */
ZVK_KXBD_API int32_t HAT_DFLGT(int32_t colour);
/* Copies ZVK_PROFILE_POINT_COUNT points from the caller's block into profile
   object nr, with min and max shown as labels; the fifth argument is not
   read. Not redisplayed. 0, 403, -1 (null block). */
ZVK_KXBD_API int32_t HAT_SWLGT(const TProfilePoint* points, int32_t nr, int32_t min, int32_t max,
                               int32_t notRead);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_HAT_H */
