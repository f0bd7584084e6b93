/* MOV_: the measuring engine. Included by ZVK_KXBd.h (hosts include that one).

   The measuring exports read the active calculation buffer through the
   shading correction (LED_, include/zvk_kxbd/led.h): each copies the rows
   it reads and holds frames off until it ends, so a frame arriving
   meanwhile cannot tear the measurement. Windows are x1, y1 (bottom left), x2, y2 (top right) in
   centred picture coordinates; gX and gY are the edge grey thresholds used
   along x and along y. The subpixel interpolation takes its nominal slope
   from the CON record's pixel sizes and grey slopes as ZVK_INITYP_PUTCON last
   wrote them, and SYSTEM "SubP" (1: linear between the two pixels).

   EdgeDirection: the side on which the dark workpiece lies as seen from the
   window, 0..7 counter-clockwise in steps of 45 degrees (0 east, 2 north,
   4 west, 6 south), -1 none. End points handed back as ints are overlay
   pixels: x + 256, 256 - y.

   Result codes: 0 success; 2 the shading correction has no reference yet
   (LED_STREUINIT); 95 no ball arc, extreme or tool direction; 119 the chain
   lost the edge; 128 fewer than 3 points or no straight runs around a
   curve; 129 circle centre too far away; 130 no circle (collinear points);
   406 no usable edge in the window; 407 too many points; -1 a bad argument
   (a null list or point array, a pixel size of MOV_MESSRADI not finite or
   not above 0). Out pointers given as null are not written.

   Debug levels (SYSTEM "KD11" in the window tasks): 11 writes "knt.log",
   "subpix.log" and "kreis.dat" in the data directory; any level other than
   0 pauses 500 ms after each straight-run walk.

   The engine's buffers are library-wide: calls from several threads are
   serialised by the library lock. */
#ifndef ZVK_KXBD_MOV_H
#define ZVK_KXBD_MOV_H

#include <stdint.h>

#include "zvk_kxbd/mat.h" /* SubpixelPoint, EdgePointList */

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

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

/* ---- Edge search and contour following ----------------------------------- */

/* Border walk from (startX, startY) down, right, up and left to the sides of
   the opposite corner (cornerX, cornerY); a pixel is bright when its
   corrected grey value is above the low byte of threshold. Hands back the
   first and second transition (dark pixels; 2147483647 when unset), the
   case (1..20; 21 no dark pixel on the border; 31 all dark; -1 a side
   crossed more than twice, a side of length 0, or an unknown pattern) and
   the EdgeDirection of the case (-1 for cases outside 1..20). */
ZVK_KXBD_API void    MOV_SUCHWERK(int32_t* px1, int32_t* py1, int32_t* px2, int32_t* py2, int32_t threshold,
                                  int32_t startX, int32_t startY, int32_t cornerX, int32_t cornerY,
                                  int32_t* caseNo, int32_t* direction, int32_t debugLevel);

/* Follows the edge from (startX, startY) on the window's border through the
   window into *list (records 0..count, count the index of the last one),
   threshold Round((gX + gY) / 2). 0 when the chain reached the border;
   119 when it lost the edge, closed on itself, grew past 2001 pixels or
   the start lies on no side of the window; -1 for a null list. */
ZVK_KXBD_API int32_t MOV_GETKANTENPIXEL(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t startX,
                                        int32_t startY, int32_t gX, int32_t gY, EdgePointList* list,
                                        int32_t debugLevel);

/* Subpixel position of edge pixel (x, y) along its steeper axis (threshold
   gX along x, gY along y). direction is not used. Always 0. */
ZVK_KXBD_API int32_t MOV_SUBPIXKNT(int32_t x, int32_t y, int32_t gX, int32_t gY, int32_t direction,
                                   int32_t debugLevel, float* sx, float* sy);

/* Subpixel position of edge pixel (x, y) along x (alongY 0) or y: the pair
   of neighbours that brackets threshold is interpolated. Pixels at the
   picture border, outside it, on the threshold or without a bracketing
   pair give back (x, y). Always 0. */
ZVK_KXBD_API int32_t MOV_SUBPIX(int32_t x, int32_t y, int32_t threshold, uint8_t alongY, int32_t debugLevel,
                                float* sx, float* sy);

/* ---- Straight edges, angles and corners ---------------------------------- */

/* The angle result: leg angles in degrees 0..360 (-1.0 not measured;
   2147483647.0 no second leg), the intersection (ix, iy) in centred
   coordinates (0 when there is none), slope and intercept of both fitted
   lines (y = m * x + c; m = 1e10 for a vertical line), and the outer and
   inner ends of line 1 (a1, a2) and line 2 (b1, b2) as overlay pixels.
   With traceContour not 0 the window's contour is traced into *list; with 0
   the routine works on *list and the subpixel points of the last contour.
   Both angles are 0 after a failure. */

/* Angle of one straight edge, or of both legs when the edge bends. */
ZVK_KXBD_API int32_t MOV_MESSWINKEL(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                    int32_t debugLevel, uint8_t traceContour, EdgePointList* list,
                                    double* angle1, double* angle2, double* ix, double* iy, float* m1, float* c1,
                                    float* m2, float* c2, int32_t* a1x, int32_t* a1y, int32_t* a2x, int32_t* a2y,
                                    int32_t* b1x, int32_t* b1y, int32_t* b2x, int32_t* b2y);
/* Both legs of a corner and their intersection; both inner ends move to it. */
ZVK_KXBD_API int32_t MOV_MESSANGLES(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                    int32_t debugLevel, uint8_t traceContour, EdgePointList* list,
                                    double* angle1, double* angle2, double* ix, double* iy, float* m1, float* c1,
                                    float* m2, float* c2, int32_t* a1x, int32_t* a1y, int32_t* a2x, int32_t* a2y,
                                    int32_t* b1x, int32_t* b1y, int32_t* b2x, int32_t* b2y);
/* One line fitted over the whole contour. */
ZVK_KXBD_API int32_t MOV_MESS1WINKEL(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                     int32_t debugLevel, uint8_t traceContour, EdgePointList* list,
                                     double* angle1, double* angle2, double* ix, double* iy, float* m1, float* c1,
                                     float* m2, float* c2, int32_t* a1x, int32_t* a1y, int32_t* a2x, int32_t* a2y,
                                     int32_t* b1x, int32_t* b1y, int32_t* b2x, int32_t* b2y);

/* Edge position from the extremes of the window's contour. direction is the
   EdgeDirection on which the workpiece is expected (-1 automatic): 0, 1, 2,
   6, 7 give the smallest x, 3, 4, 5 the largest; 0..4 the smallest y, 5, 6,
   7 the largest. *x and *y are in and out: a value that the direction does
   not set keeps what the caller had there; both are 0 after a failure. */
ZVK_KXBD_API int32_t MOV_MESSKANTEN(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                    int32_t debugLevel, int32_t direction, float* x, float* y);

/* A corner whose one leg is replaced by a line through the window's edge
   point: task 6 replaces line 2 and 7 line 1 by the vertical line through
   the edge x, task 4 line 2 and 5 line 1 by the horizontal line through the
   edge y (the replaced angle 10000.0); other tasks give the corner alone.
   The intersection is 10000.0 until found. *list receives the contour. */
ZVK_KXBD_API int32_t MOV_MESSPUNKTLINIE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t task, int32_t gX,
                                        int32_t gY, int32_t debugLevel, EdgePointList* list, double* angle1,
                                        double* angle2, double* ix, double* iy, int32_t* a1x, int32_t* a1y,
                                        int32_t* a2x, int32_t* a2y, int32_t* b1x, int32_t* b1y, int32_t* b2x,
                                        int32_t* b2y);

/* ---- Radius of a rounded edge --------------------------------------------- */

/* Radius of the rounded edge in a window, kx and ky micrometres per pixel:
   the arc between the contour's two straight runs, or with wholeContour not
   0 the whole contour. r in micrometres, the centre in whole micrometres
   from the picture centre (y upwards). *list keeps the fitted points. After
   a failed fit r = -1.0 and the centre (-1, -1); after a contour failure 0,
   0, 0. */
ZVK_KXBD_API int32_t MOV_MESSRADI(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY, float kx,
                                  float ky, int32_t debugLevel, uint8_t wholeContour, EdgePointList* list,
                                  double* r, int32_t* cx, int32_t* cy);

/* ---- Edge positions and calibration-ball extremes ------------------------- */

/* Edge on row ym (axis 0), column xm (axis 1) or both (axis 2), scanned
   from the side the EdgeDirection q names (-1 automatic): a pixel is bright
   when its corrected grey value is at least gX (row) or gY (column). -1 when
   a requested scan found no change or q names no side; that coordinate is
   then 0, the other one is still measured. */
ZVK_KXBD_API int32_t MOV_GETXYDIST(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                   int32_t xm, int32_t ym, int32_t axis, int32_t q, float* x, float* y,
                                   int32_t debugLevel);

/* Extremes of a calibration ball's arc (radius above 1500 and below 4500
   micrometres at the CON pixel size and the display's zoom): axis 0 the
   smallest x (*a) and the largest y (*b), axis 1 the smallest x (*a) and
   the smallest y (*b). An extreme counts when the next two points lie more
   than SYSTEM "kofs" (5) pixels beyond it. *a and *b keep what the caller
   had there unless found. 95 unless both were found. */
ZVK_KXBD_API int32_t MOV_GETKALIBDIST(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                      int32_t axis, float* a, float* b, int32_t debugLevel);

/* ---- Tool radius and tip ---------------------------------------------------- */

/* Corner radius (micrometres) and tip of a cutting tool in a window, kx and
   ky micrometres per pixel (95 when not finite or not above 0). The tip is
   the contour's outermost point in the direction the tool points, in
   picture pixels; the centre in whole micrometres. *list keeps the curved
   part of the contour. r is 0 after contour and straight-run failures and
   -1.0 after a failed radius. */
ZVK_KXBD_API int32_t MOV_MESSTOOLRADIDIST(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                          float kx, float ky, int32_t debugLevel, EdgePointList* list, double* r,
                                          double* tipX, double* tipY, int32_t* cx, int32_t* cy);

/* ---- Grey-value steps at edges ------------------------------------------- */

/* Largest step between neighbouring corrected grey values across the legs
   of the window's contour: *stepX across a leg steeper than 45 degrees,
   *stepY across a flatter one, each over a band 21 pixels wide. Both 0 after
   a failure. */
ZVK_KXBD_API int32_t MOV_GRAUWERTEPROMY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                        int32_t debugLevel, int32_t* stepX, int32_t* stepY);
/* Largest horizontal (INX) or vertical (INY) step between neighbouring
   corrected grey values over the rectangle x1..x2, y1..y2 (both ends
   included; empty when x2 < x1 or y2 < y1, step 0). The two ints after the
   rectangle are not used; marks not 0 marks every scanned pixel. Always 0. */
ZVK_KXBD_API int32_t MOV_GRAUWERTEPROMYINX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused1,
                                           int32_t unused2, uint8_t marks, int32_t* step);
ZVK_KXBD_API int32_t MOV_GRAUWERTEPROMYINY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused1,
                                           int32_t unused2, uint8_t marks, int32_t* step);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_MOV_H */
