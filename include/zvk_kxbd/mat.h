/* MAT_: plane geometry shared by the measuring engine, the screen objects and
   the segmentation. Included by ZVK_KXBd.h (hosts include that one).

   Every function is stateless and may run on any thread. None reports an
   error by exception: degenerate input gives the marker values or result
   codes stated below. Out pointers may be null; a null out pointer is simply
   not written (a call with a null input list does nothing).

   Picture coordinates are centred, y upwards. The linear pixel address of this
   family is Round(y + 257) * 512 + Round(x + 256): one row more than the frame
   buffers' address. Angles: MAT_CALCWKL and MAT_CALCSNWKL in 1/100 degree,
   the others in degrees, counter-clockwise from the positive x axis. */
#ifndef ZVK_KXBD_MAT_H
#define ZVK_KXBD_MAT_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Shared point formats ---------------------------------------------- */

/* One contour pixel: centred picture coordinates and, in the low byte of dir,
   the chain direction (1..8) by which the pixel was reached. */
typedef struct {
    int32_t x, y, dir;
} EdgePoint;

/* The measuring engine's contour: count, then 2001 records. Routines use
   records 0..count-1; a count outside 0..2001 is taken as 0 or 2001. */
#define ZVK_EDGE_POINT_LIST_CAPACITY 2001
typedef struct {
    int32_t count;
    EdgePoint points[ZVK_EDGE_POINT_LIST_CAPACITY];
} EdgePointList; /* 24016 bytes */

/* A contour point with subpixel accuracy (centred picture coordinates). */
typedef struct {
    float x, y;
} SubpixelPoint;

/* ---- Distances ---------------------------------------------------------- */

/* Distance of (px, py) from the circle about (cx, cy) with radius r:
   abs(r - distance to the centre). */
ZVK_KXBD_API float   MAT_ABSTPKTKREIS(float px, float py, float r, float cx, float cy);

/* Distance of (px, py) from the line through (x1, y1) and (x2, y2). A line
   with abs(x2 - x1) < 0.1 counts as vertical, then one with abs(y2 - y1) < 0.1
   as horizontal; a slope term sqrt(m^2 + 1) above 10000 gives 0. */
ZVK_KXBD_API float   MAT_ABSTPKTGER(float x1, float y1, float x2, float y2, float px, float py);

/* Rounded distance between two integer points (halves to even). */
ZVK_KXBD_API int32_t MAT_PKTDIST(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* ---- Lines and intersections --------------------------------------------- */

/* tan(a) (a in radians) as sin(a) / cos(a), in single precision. */
ZVK_KXBD_API float   MAT_TAN(float a);

/* Line through two points as p * x + y = b (p the negated slope, b the
   intercept); (-1, -1) when the line is vertical (x closer than 0.01) or both
   x are line markers (abs >= 10000). Given two lines in slope form as the
   points (m1, c1), (m2, c2), (p, b) is their intersection; slopes closer than
   0.01 give (-1, -1). A point with x exactly +-10000 marks a vertical line
   whose x stands in its y: (m1, c1) with (10000, x0) gives (x0, m1 * x0 + c1).
   Non-finite arguments give (-1, -1). */
ZVK_KXBD_API void    MAT_CALCSR(float x1, float y1, float x2, float y2, float* p, float* b);

/* Intersection of two lines, each a point and a direction, in integers with
   slopes in 1/64 (truncated). (-1, -1) when both are vertical (dx 0) or the
   slopes are equal. Computed in 64 bits; results beyond int32 saturate. */
ZVK_KXBD_API void    MAT_CALCS(int32_t x1, int32_t y1, int32_t dx1, int32_t dy1,
                               int32_t x2, int32_t y2, int32_t dx2, int32_t dy2,
                               int32_t* x, int32_t* y);

/* Least-squares line y = m * x + c over points first..end-1 of an array of
   single pairs (x, y). Steep data (chord from point first to point end - 1
   vertical or steeper than 10:1) are fitted with x and y exchanged. A line
   that cannot be written in slope form gives m = 1e10, c = 0; so do
   end <= first, first < 0 and a null array. end is limited to 2001 points.
   capacity and the three last pointers are accepted and not used; the array
   is only read. */
ZVK_KXBD_API void    MAT_OPTGEKOORR(int32_t first, int32_t end, const float* points, int32_t capacity,
                                    float* m, float* c, float* unused1, float* unused2, float* unused3);

/* Perpendicular through (x, y) to a line of slope m (0 taken as 0.001):
   slope -1 / m and intercept y - x * m2. The int argument is not used. */
ZVK_KXBD_API void    MAT_SENKRECH(float m, int32_t unused, int32_t x, int32_t y, float* m2, float* b2);

/* ---- Angles and quadrants ------------------------------------------------ */

/* Direction of (dx, dy) in 1/100 degree, 0..35999, folded by the side code:
   k <= 4 odd adds a half turn; k >= 5 odd adds one below 9000, even above. */
ZVK_KXBD_API int32_t MAT_CALCWKL(int32_t k, int32_t dx, int32_t dy);

/* a1, a2 := MAT_CALCWKL of both directions; span := (a2 + 36000 - a1) mod
   36000; middle := (a1 + span div 2) mod 36000. */
ZVK_KXBD_API void    MAT_CALCSNWKL(int32_t k1, int32_t dx1, int32_t dy1, int32_t k2, int32_t dx2, int32_t dy2,
                                   int32_t* a1, int32_t* a2, int32_t* span, int32_t* middle);

/* Angle in degrees (0..360) of a line of slope m: atan(m), plus 180 for
   m < 0, plus 180 more for the side codes +-3 and +-4. */
ZVK_KXBD_API float   MAT_CONVMWINK(float m, int32_t k);

/* Tangent and quadrant code of an angle in degrees: q is 1..4 by quadrant,
   negated when abs(t) > 1; MAT_CONVMWINK(t, q) gives the angle back.
   A non-finite angle gives t = 0, q = 0. */
ZVK_KXBD_API void    MAT_SQUAD(float a, float* t, int32_t* q);

/* Quadrant code of a point: 1..4, negated when abs(y) > abs(x). */
ZVK_KXBD_API void    MAT_GQUADPKT(int32_t x, int32_t y, int32_t* q);

/* Where the ray from the picture centre at angle a (degrees, 0..360) leaves
   the picture; (0, 0) for any other a. */
ZVK_KXBD_API void    MAT_GETENDPKT(float a, int32_t* x, int32_t* y);

/* ---- Addresses and picture points ---------------------------------------- */

/* Linear pixel address of this family and its inverse. */
ZVK_KXBD_API int32_t MAT_CONVKOORDADR(int32_t x, int32_t y);
ZVK_KXBD_API void    MAT_CONVADRKOORD(int32_t address, int32_t* x, int32_t* y);

/* Bresenham list of linear addresses from (x1, y1) towards (x2, y2), the end
   point left out (a zero-length line lists its start). Only addresses a with
   0 < a < 260607 are written. The caller provides max(abs(dx), abs(dy))
   entries (one when both are 0); the count written is not returned. */
ZVK_KXBD_API void    MAT_GETGERPKTEZ(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* list);

/* Corners of the square of half side h about the centre, limited to the
   picture: (max(-h, -252), min(h, 251)) and (min(h, 251), max(-h, -252)). */
ZVK_KXBD_API void    MAT_GETECKPUNKTE(int32_t h, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);

/* r := the largest absolute value of a, b, c, d (saturating at int32). */
ZVK_KXBD_API void    MAT_SUCHMAXBEREICH(int32_t a, int32_t b, int32_t c, int32_t d, int32_t* r);

/* Scales x and y of records 0..count-1: x := Round(x * fx), y := Round(y * fy). */
ZVK_KXBD_API void    MAT_KORRGER(double fx, double fy, EdgePointList* list);

/* ---- Circles ------------------------------------------------------------- */

/* Circle through three points. 0, or 130 with zeros when the points are
   collinear (or no finite circle exists). */
ZVK_KXBD_API int32_t MAT_KREIS(double x1, double y1, double x2, double y2, double x3, double y3,
                               double* cx, double* cy, double* r);

/* Radius and centre of a contour by averaging eight (28 points or more) or
   four (16..27) three-point circles. 0; 128 fewer than 16 points; 129 centre
   farther than 2,000,000 from the origin; 130 no circle. The errors zero the
   outputs. The int and the two doubles are not used. */
ZVK_KXBD_API int32_t MAT_BERRADI(const EdgePointList* list, int32_t unused, double* r, int32_t* cx, int32_t* cy,
                                 double unused1, double unused2);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_MAT_H */
