/* SCR_: screen objects and window tasks. Included by ZVK_KXBd.h (hosts include
   that one).

   Objects: number 0 is the cursor cross, 1..50 crosses, measuring windows,
   goniometers, radius meters, distance lines, difference points and the
   result objects of window tasks; 2000 is the point chain and 2001 the DXF
   picture, where a call says it takes them. When all of 1..50 are in use a
   new object replaces number 50.

   Points: display points are pixels of the host's main picture window,
   scaled into picture space by the main scale code of FG_SETWNDHANDLES
   (code c >= 0: a * 2^c; c < 0: (a - 256) / 2^-c + 256; rounded, halves to
   even). The placement band limits a point to 10..500 in each axis.
   Millimetres count from the coordinate centre, y upwards; angles are
   degrees, counter-clockwise, corrected for non-square pixels.

   Results (ScrResultCode): 0 success; 95 exception in a window task; 132 the
   object is not a window (or a phase of a task failed); 402 a point lay
   outside its band (see each call), or an exception while placing; 403 an
   object number the call does not take, or an exception; 408 nothing at the
   point, or a negative number; 409 an object class outside 0..3; -1 an
   exception, a real argument that is not finite, or a pixel size that
   cannot be used; the measuring routines' codes (2, 95, 128, 129, 130, 406,
   407) pass through SCR_SETWINDOWTASK. UTI_MELDEERROR shows a code's text.

   An output pointer that is null is not written. After a change the view is
   shown again unless the camera is live or SYSTEM "silent" is set. Calls
   are serialised by the library lock: any thread may call, one at a time is
   what the original hosts do. */
#ifndef ZVK_KXBD_SCR_H
#define ZVK_KXBD_SCR_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

/* The window tasks of SCR_SETWINDOWTASK. */
typedef enum Txask_t {
    kx_Winkel = 0,        /* angle between two straight edges */
    kx_Radien = 1,        /* radius of a circle fitted to the contour */
    kx_Kanten = 2,        /* edge point */
    kx_Schnittpunkt = 3,  /* intersection of two straight edges */
    kx_W1X = 4,
    kx_W2X = 5,
    kx_W1Y = 6,
    kx_W2Y = 7,
    kx_xAbs = 8,
    kx_yAbs = 9,
    kx_RadienAlle = 10,
    kx_XMittelPixel = 11,
    kx_YMittelPixel = 12,
    kx_KugelH = 13,
    kx_KugelV = 14,
    kx_RadiusTool = 15,
    kx_1Winkel = 16
} Txask_t;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Store (SCR_) -------------------------------------------------------- */

/* Deletes every object, reloads pixel sizes and edge thresholds from the CON
   record (and the measuring engine's parameters), shows frame buffer 1.
   Always 0. */
ZVK_KXBD_API int32_t SCR_INITIALIZE(void);
/* SCR_INITIALIZE, then frame buffer 1 becomes the active calculation buffer
   and the shown one. Always 0. */
ZVK_KXBD_API int32_t SCR_DEINITIALIZE(void);
/* Deletes every object, puts the cursor cross back at display point 256/256
   and hides the DXF picture. Always 0. */
ZVK_KXBD_API int32_t SCR_CLEAR(void);
/* Result objects of windows are not drawn / drawn again. No redisplay. */
ZVK_KXBD_API void SCR_HIDERESULTS(void);
ZVK_KXBD_API void SCR_SHOWRESULTS(void);

/* ---- Creating objects (SCR_) --------------------------------------------- */

/* The cursor cross (object 0) at (x, y): mode 0 short, mode 1 full-length
   lines, another mode makes nothing. A point outside the band makes nothing
   and returns 402 (outputs untouched). The point in mm; 0. */
ZVK_KXBD_API int32_t SCR_DRAWCROSSATXY(int32_t mode, int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm);
/* A fixed cross (mode 0 short, 1 full lines) at (x, y) in the first free
   slot: its number and position in mm (another mode: 0 and object 0's
   position). 402 and nothing made when the point lies outside the band. */
ZVK_KXBD_API int32_t SCR_DEFINEFIXEDCROSSATXY(int32_t mode, int32_t x, int32_t y, int32_t colour, float* xMm,
                                              float* yMm);
/* A measuring window with the corners (x1, y1) and (x2, y2); its number in
   nr. Corners outside the band are limited to it and 402 is returned; the
   window is made in both cases. Colour 0: red. */
ZVK_KXBD_API int32_t SCR_DEFINEWINDOWATXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour,
                                          int32_t* nr);
/* A measuring window whose two corners lie at (x, y) (limited to the band:
   402); its number in nr and the point in mm. */
ZVK_KXBD_API int32_t SCR_DEFINEWINDOWSTARTATXY(int32_t x, int32_t y, int32_t* nr, float* xMm, float* yMm);
/* Difference points in x, in y, on the diagonal; a radius meter; a
   goniometer: made at (x, y) (no band), the point in mm; the object number. */
ZVK_KXBD_API int32_t SCR_DEFINEDIFFPOINTSX(int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm);
ZVK_KXBD_API int32_t SCR_DEFINEDIFFPOINTSY(int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm);
ZVK_KXBD_API int32_t SCR_DEFINEDIFFPOINTSDIAG(int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm);
ZVK_KXBD_API int32_t SCR_DEFINERADIUSMETER(int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm);
ZVK_KXBD_API int32_t SCR_DEFINEGONIOMETER(int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm);
/* A distance line (red) between the first points of objects nr1 and nr2
   (0..50, else 403): type 0 horizontal, 1 vertical, 2 straight; another
   type leaves the line at nr1 with distance 0. The distance in mm; the new
   object's number. */
ZVK_KXBD_API int32_t SCR_DISTANCE(int32_t nr1, int32_t nr2, int32_t type, float* distanceMm);

/* ---- Window tasks (SCR_) ------------------------------------------------- */

/* Gives window nr the task (0..16, see Txask_t) with the task parameter snl
   and runs it on the active calculation buffer. task -1 repeats the last
   call (its nr, task, snl; its kx, ky are written back). Outputs (mm,
   degrees) by task: 0 wi1, wi2; 1, 10 r, mpx, mpy (circle); 2 kx, ky (edge
   point); 3 wi1, wi2, kx, ky; 4, 6 wi1, kx, ky; 5, 7 wi2, kx, ky; 8 kx and 9
   ky (distance from the reference point kx, ky given in centred display
   pixels); 13, 14 kx, ky; 15 r, mpx, mpy, kx, ky (tool); 16 wi1. Every other
   output is 0. Result: the measuring routine's code (0 success), 403 for nr
   outside 0..50, 132 for an object that is not a window (outputs untouched
   in both cases), 95 after an exception (all outputs 0). */
ZVK_KXBD_API int32_t SCR_SETWINDOWTASK(int32_t nr, int32_t task, int32_t snl, float* r, float* mpx, float* mpy,
                                       float* kx, float* ky, float* wi1, float* wi2);

/* ---- Selecting, moving, sizing, deleting (SCR_) -------------------------- */

/* Selects the object at display point (x, y): its number (0..50, 2000,
   2001) and class (0 window, 1 cross, 2 goniometer, 3 radius meter, -1
   other); 408 (class -1) when nothing is there; 402 when |x| or |y| > 512.
   Objects keep their colour and are drawn dash-dot; the point chain and the
   DXF picture take the colour. */
ZVK_KXBD_API int32_t SCR_SELECT(int32_t x, int32_t y, int32_t* cls, int32_t colour);
/* Selects object nr: its number and class; 403 for nr > 50, 408 for nr < 0. */
ZVK_KXBD_API int32_t SCR_SELECTOBJECT(int32_t nr, int32_t* cls, int32_t colour);
/* Deselects the object at (x, y) (its colour comes back): its number, 408,
   or 402 when |x| or |y| > 512. */
ZVK_KXBD_API int32_t SCR_DESELECT(int32_t x, int32_t y);
/* Deselects object nr: nr, 403 for |nr| > 50, 408 for a negative nr. */
ZVK_KXBD_API int32_t SCR_DESELECTOBJECT(int32_t nr);
/* Selects the window at (x, y): 0 with its number in nr; 132 when a
   non-window of 1..50 is there (it is deselected again; nr its number);
   403 otherwise (object 0, 2000, 2001 stay selected; nothing: nr 408). */
ZVK_KXBD_API int32_t SCR_SELECTWINDOW(int32_t x, int32_t y, int32_t* nr, int32_t colour);
/* Deletes object nr with its result objects (any deletion empties the point
   chain); 2000 empties the chain, 2001 hides the DXF picture. 0, 403. */
ZVK_KXBD_API int32_t SCR_DELETE(int32_t nr);
/* A drag of object nr (0..50, 2000, 2001; else 403): start (the object takes
   the colour), move to display point (x, y), stop (colour and previous
   colour := colour). Corners x1, y1, x2, y2 are reported as rounded picture
   coordinates (radius meters: the centre twice). */
ZVK_KXBD_API int32_t SCR_STARTMOVEOBJECT(int32_t nr, int32_t colour);
ZVK_KXBD_API int32_t SCR_MOVEOBJECT(int32_t nr, int32_t x, int32_t y, int32_t colour, int32_t* x1, int32_t* y1,
                                    int32_t* x2, int32_t* y2);
ZVK_KXBD_API int32_t SCR_STOPMOVEOBJECT(int32_t nr, int32_t colour, int32_t* x1, int32_t* y1, int32_t* x2,
                                        int32_t* y2);
/* A sizing of object nr (0..50, else 403): start (windows show their
   grips), size to display point (x, y) (a selected window moves the grip
   grabbed at the first call, else its second corner; radius meters their
   radius, reported in mm; goniometers their end point, angle reported;
   crosses their position; difference points their second point), stop.
   The two last outputs of the stop are always 0. */
ZVK_KXBD_API int32_t SCR_STARTSIZEOBJECT(int32_t nr, int32_t colour);
ZVK_KXBD_API int32_t SCR_SIZEOBJECT(int32_t nr, int32_t x, int32_t y, int32_t colour, int32_t* x1, int32_t* y1,
                                    int32_t* x2, int32_t* y2, float* radiusMm, float* angle);
ZVK_KXBD_API int32_t SCR_STOPSIZEOBJECT(int32_t nr, int32_t colour, int32_t* x1, int32_t* y1, int32_t* x2,
                                        int32_t* y2, float* out5, float* out6);

/* ---- Object parameters and positions (SCR_) ------------------------------ */

/* First point of object nr (0..50) in mm. 0, 403. */
ZVK_KXBD_API int32_t SCR_WHEREIS(int32_t nr, float* xMm, float* yMm);
/* Number of objects of a class in 1..50 (0 windows, 1 crosses, 2
   goniometers, 3 radius meters); 409 and count -1 for another class. */
ZVK_KXBD_API int32_t SCR_OBJECTCOUNT(int32_t cls, int32_t* count);
/* Object nr (0..50): window: second corner at display point (x, y);
   radius meter: radius in mm; goniometer: angle in degrees; crosses and
   those: the colour. 0, 403, -1. */
ZVK_KXBD_API int32_t SCR_SETOBJECTPARAMS(int32_t nr, int32_t colour, float angle, float radius, int32_t x,
                                         int32_t y);
/* Object nr placed in mm and degrees (0..50, 2000 changes nothing, 2001
   places the DXF picture's centre offset from x1, y1). Windows are limited to
   511 (above 511 x zoom) and 0 (below -511 x zoom). Radius meters with
   x1 = y1 = 0 and (x2, y2) not 0 get only their arc angles x2..y2. A
   distance line takes its distance (mm) from angle. 0, 403, -1. */
ZVK_KXBD_API int32_t SCR_SETOBJECTPARAMSREALWORLD(int32_t nr, int32_t colour, float angle, float radius, float x1,
                                                  float y1, float x2, float y2);
/* Colour, angle, radius (mm) and corners (rounded picture coordinates) of
   object nr (0..50); a kind without values gives only its colour. 0, 403. */
ZVK_KXBD_API int32_t SCR_GETOBJECTPARAMS(int32_t nr, int32_t* colour, float* angle, float* radius, int32_t* x1,
                                         int32_t* y1, int32_t* x2, int32_t* y2);
/* The same with the corners in mm; difference points give their signed
   distance (x, y) or their straight distance (diagonal) as radius. */
ZVK_KXBD_API int32_t SCR_GETOBJECTPARAMSREALWORLD(int32_t nr, int32_t* colour, float* angle, float* radius,
                                                  float* x1, float* y1, float* x2, float* y2);

/* ---- Point chain, radius points, picture output (SCR_) ------------------- */

/* Contour block: int32 count n, then per point x and y as singles (centred
   picture coordinates, y upwards) and 4 bytes without data; 24016 bytes
   hold 2001 points. */

/* Edge pixels of the workpiece in the rectangle (x1, y1)..(x2, y2) (centred
   picture coordinates, e.g. -240, 240, 240, -240), followed with grey
   threshold 128 and placed with subpixel accuracy, into buffer as a contour
   block of n x 12 + 100 bytes (len: the buffer's size in bytes); the point
   chain (2000) gets the edge pixels. 0; 2 before a reference picture; 128
   no workpiece; -1 no usable edge, an edge of 2000 pixels or more, a buffer
   that is null or too small (the buffer and the chain are then untouched). */
ZVK_KXBD_API int32_t SCR_GETKNTPIX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, void* buffer, int32_t len);
/* Loads the point chain (2000) from a contour block of len bytes, colour
   col: point i at (x + 255.25, 256.5 - y). A count of 0 changes nothing
   (0). -1 for a null buffer, a count below 0 or above 2001, or len shorter
   than 4 + count x 12. */
ZVK_KXBD_API int32_t SCR_RECALL(const void* buffer, int32_t len, int32_t col);
/* Point index (0..1000) of the two radius point lists. 0, or -1 for another
   index. */
ZVK_KXBD_API int32_t SCR_SETLISTPOINT(int32_t index, float x, float y);
/* Circle through the first n list points (MOV_CALCRADIUS), in the points'
   units; flag not 0 rewrites the point file "kreis2.log" in the data
   directory and is the fit's debug level. 0; 128 fewer than 3 points; 407
   more than 1000; 130 no circle; -1 exception. A limit below 1 is raised to 1. */
ZVK_KXBD_API int32_t SCR_CALCRADIUS(int32_t n, int32_t flag, float* radius, float* centreX, float* centreY,
                                    float* limit);
/* Addresses of the last fit's x, y and deviation arrays (singles) and their
   count (MOV_GETRADIUSDATA). 0. */
ZVK_KXBD_API int32_t SCR_GETRADIUSDATA(intptr_t* xs, intptr_t* ys, intptr_t* deviations, int32_t* count);
/* The next shown picture goes to the file name: a bitmap, or for a name
   ending in ".avi" (any case) the start of a recording that a name holding
   "stop.avi" ends. 0; -1 for a null, empty or too long name. */
ZVK_KXBD_API int32_t SCR_COPYPICTTOFILE(const char* name);
/* The next shown picture goes to the clipboard. */
ZVK_KXBD_API void SCR_COPYPICTTOCLIPBOARD(void);
/* The next shown picture goes to the default printer with these margins
   (mm); squarePicture not 0: a square picture. 0; -1 without a default
   printer or one that cannot stretch pictures. */
ZVK_KXBD_API int32_t SCR_PRINT(float leftBorder, float rightBorder, float topBorder, float bottomBorder,
                               int32_t squarePicture);

/* ---- Picture source, zoom, coordinate centre, display parameters (SCR_) -- */

/* Picture source: 0 still, 1 live, 2 and 3 summed, 4 freeze (one picture),
   5 live full picture. Types 0, 1, 4, 5 set the exit flag first (ending a
   summation an earlier call is running). A summed picture pumps the host's
   messages until the exit flag is set, then copies the summed frame buffer
   into frame buffer 1 and returns -1; with no message pump registered it
   returns -1 at once. 0, or 401 for another type or an exception. */
ZVK_KXBD_API int32_t SCR_SELECTSOURCE(int32_t type);
/* Linear input table and a summation picture started. 0. */
ZVK_KXBD_API int32_t SCR_INITSOURCE(void);
/* Overlay zoom factor (1, 2, 4 ... 128): the coordinate centre and every
   object scaled about 256, the zoom centre kept inside the zoom limit, the
   DXF picture refitted. 0; 400 for a factor below 1 (nothing changed) or an
   exception. */
ZVK_KXBD_API int32_t SCR_ZOOMWINDOW(int32_t factor);
/* Requested zoom centre from a display point, clamped to the zoom limit;
   the offsets in mm. 0; 402 for |x| or |y| above 512 (nothing changed) or
   an exception. */
ZVK_KXBD_API int32_t SCR_DEFINEZOOMCENTER(int32_t x, int32_t y, float* cxMm, float* cyMm);
/* Coordinate centre in store coordinates at zoom 1 (each clamped to
   0..511); the objects follow a changed centre. 0; -1 for a value that is
   not a number, or an exception. */
ZVK_KXBD_API int32_t SCR_SETKOORDZ(float x, float y);
/* The coordinate centre in store coordinates at zoom 1. 0. */
ZVK_KXBD_API int32_t SCR_GETKOORDZ(float* x, float* y);
/* The tick steps the coordinate scale last chose, micrometres. 0, -1. */
ZVK_KXBD_API int32_t SCR_GETKOORDMSSK(float* xStep, float* yStep);
/* Label font: face name (at most 31 characters are kept), height, mode
   (1 transparent, 2 opaque; -2 and -3 are stored as 1). 0; -1 for a null
   name or an exception. */
ZVK_KXBD_API int32_t SCR_SETFONTPARAM(const char* name, int32_t height, int32_t mode);
/* The label font; name needs room for 32 characters with the zero. 0, -1. */
ZVK_KXBD_API int32_t SCR_GETFONTPARAM(char* name, int32_t* height, int32_t* mode);
/* Grip square side (rounded up to even), the three drawing sizes. 0, -1. */
ZVK_KXBD_API int32_t SCR_SETSCREENPARAM(int32_t grip, int32_t size2, int32_t size3, int32_t size4);
ZVK_KXBD_API int32_t SCR_GETSCREENPARAM(int32_t* grip, int32_t* size2, int32_t* size3, int32_t* size4);
/* The host's message pump once, then a redisplay unless live. 0. */
ZVK_KXBD_API int32_t SCR_REPAINT(void);
/* The camera driver's identification into a buffer of 1001 characters. */
ZVK_KXBD_API void SCR_WHOAREYOU(char* text);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_SCR_H */
