/* MOV_: the measuring engine. Included by ZVK_KXBd.h (include that one).

   Lengths and positions are in the units of the points given; the circle
   fits need no picture. Result codes: 0 success; 128 fewer than 3 points;
   130 no circle (collinear points); 407 too many points; -1 a bad argument.
   The engine's buffers are library-wide: calls from several threads are
   serialised by the library lock. */
#ifndef ZVK_KXBD_MOV_H
#define ZVK_KXBD_MOV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Circle fitting ------------------------------------------------------ */

/* Circle through n points (3..2000): a robust average of three-point
   circles. r, cx, cy and the largest deviation of points 3..n-3 from the
   circle (0 below 6 points) are 0 after a failure. debugLevel 11 writes the
   circle log "kreis.dat" in the data directory. */
ZVK_KXBD_API int32_t MOV_BERRADIR(const SubpixelPoint* points, int32_t n, int32_t debugLevel, float* r, float* cx,
                                  float* cy, float* largestDeviation);

/* Circle through n points (3..1000) given as x and y arrays whose highest
   indices are xHigh and yHigh (n beyond them: -1). The points are kept, and
   after a successful fit each point's distance from the circle, for
   MOV_GETRADIUSDATA. A limit below 1.0 is raised to 1.0; it bounds nothing. */
ZVK_KXBD_API int32_t MOV_CALCRADIUS(const float* xs, int32_t xHigh, const float* ys, int32_t yHigh, int32_t n,
                                    int32_t debugLevel, float* r, float* cx, float* cy, float* limit);

/* Addresses of the library's arrays of the last MOV_CALCRADIUS (x values, y
   values, distances from the fitted circle; 2001 singles each, owned by the
   library) and the count of that call. Always 0. */
ZVK_KXBD_API int32_t MOV_GETRADIUSDATA(intptr_t* fitX, intptr_t* fitY, intptr_t* deviation, int32_t* count);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_MOV_H */
