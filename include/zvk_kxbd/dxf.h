/* DXF_, HD_: the DXF drawing overlay. Included by ZVK_KXBd.h (hosts include
   that one). Hosts use the DXF_ family (at the end); the HD_ operations under it
   are exported as well.

   A drawing is laid over the picture at true scale (one millimetre of the
   drawing covers as many picture pixels as one millimetre of the workpiece,
   from the pixel sizes of the CON record) with its origin at the picture
   centre; it follows the display zoom and can be dragged, shifted and turned.
   To the screen-object calls the drawing is object 2001. A second holder,
   the preview, is fitted whole into a window for the file chooser.

   Paths are zero-terminated UTF-8 strings of at most 4095 bytes; a null or
   longer path is a file that does not exist. Windows, bitmaps and device contexts are ids of the platform's
   registries; an unknown id acts like 0 (nothing is drawn). Angles are
   degrees, millimetres count from the picture centre with y upwards.
   Arguments that are not finite change nothing. Every call may come from any
   thread; the library lock serialises them with the display. Exceptions are
   logged under the export's name (SYSTEM "expt") and never leave. */
#ifndef ZVK_KXBD_DXF_H
#define ZVK_KXBD_DXF_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Loading (HD_) ---------------------------------------------------------- */

/* Hides the picture drawing, then loads the file into it at true scale (the
   store's pixel sizes) and shows it. Resets the placement. 2001, or -1 when
   the file does not exist (the drawing stays hidden). Problems inside the
   file are shown in the reader's message boxes; the load keeps what it read
   and still returns 2001. */
ZVK_KXBD_API int32_t HD_RASDIA(const char* path);
/* Loads the file into the preview at true scale (the CON record's pixel
   sizes); a later call replaces the content. Resets the placement; does not
   show or hide the picture drawing. 2001, or -1 when the file does not exist. */
ZVK_KXBD_API int32_t HD_RD(const char* path);
/* HD_RD, then, when that gave 2001, HD_DDIW into the window. HD_RD's result. */
ZVK_KXBD_API int32_t HD_RASDIW(const char* path, int32_t window);

/* ---- Drawing ---------------------------------------------------------------- */

/* Draws the picture drawing into the device context as the display shows it
   (the view of its load and the display zoom; no fit). A window context
   sets the area of the next fit to its client size. */
ZVK_KXBD_API void HD_DDIAD(int32_t dc);
/* Refits the picture drawing at true scale (the CON record's pixel sizes) to
   the bitmap's size and draws it into the bitmap. 0 does nothing. */
ZVK_KXBD_API void HD_DD(int32_t bitmap);
/* Fits the whole preview into the window's client area less 5 pixels, with
   2-pixel margins and one scale for x and y, and draws it. A call while the
   preview is being drawn into a window returns at once. */
ZVK_KXBD_API void HD_DDIW(int32_t window);
/* Fits the whole preview into width x height (one scale) and draws it into
   the device context. */
ZVK_KXBD_API void HD_DDID(int32_t dc, int32_t width, int32_t height);
/* The picture drawing follows the display's zoom factor (called when the
   zoom changes): at zoom 1 it shows its fitted view again. */
ZVK_KXBD_API void HD_SZF(void);
/* Hide / show the picture drawing; showing needs a successful HD_RASDIA. */
ZVK_KXBD_API void HD_H(void);
ZVK_KXBD_API void HD_S(void);

/* ---- Placement (HD_) -------------------------------------------------------- */

/* Dragging with the pointer, in host-window pixels: start at (x, y), move to
   (x, y) (a move without a start starts the drag), end (both arguments
   ignored). The drawing follows the pointer. Always 0. */
ZVK_KXBD_API int32_t HD_STAMP(int32_t x, int32_t y);
ZVK_KXBD_API int32_t HD_MP(int32_t x, int32_t y);
ZVK_KXBD_API int32_t HD_STOMP(int32_t x, int32_t y);
/* Shifts the drawing's centre to (x, y) mm (Abs), or by (x, y) mm (Diff);
   the mode stays for later shifts and pivots. Always 0. */
ZVK_KXBD_API int32_t HD_MDPCA(float x, float y);
ZVK_KXBD_API int32_t HD_MDPCD(float x, float y);
/* Border rotation: the drawing turns counter-clockwise on the screen by
   angle about the pivot (x, y), drawing millimetres. HD_NPAB sets or adds by
   the current modes; HD_NPABA sets both (both modes off); HD_NPABD adds the
   angle and keeps the pivot (both modes on). An angle above 370 loses 360,
   one below -370 gains 360. Always 0. */
ZVK_KXBD_API int32_t HD_NPAB(float x, float y, float angle);
ZVK_KXBD_API int32_t HD_NPABA(float x, float y, float angle);
ZVK_KXBD_API int32_t HD_NPABD(float angle);
/* Centre rotation: the drawing turns clockwise on the screen by angle about
   its origin. HD_NPAC sets or adds by the angle mode; HD_NPACA sets (mode
   off); HD_NPACD adds (mode on). Wrapped as the border angle. Always 0. */
ZVK_KXBD_API int32_t HD_NPAC(float angle);
ZVK_KXBD_API int32_t HD_NPACA(float angle);
ZVK_KXBD_API int32_t HD_NPACD(float angle);
/* Angle mode / position mode: a mode above 0 makes later calls add. Always 0. */
ZVK_KXBD_API int32_t HD_AD(int32_t mode);
ZVK_KXBD_API int32_t HD_PD(int32_t mode);
/* Drag offset, centre offset, pivot and both angles to 0, both modes off. */
ZVK_KXBD_API void HD_RAAMV(void);

/* ---- Screen objects as DXF, chain matching (HD_) ----------------------------- */

/* Writes the measuring objects (windows as closed POLYLINEs, goniometers as
   LINEs, radius meters as CIRCLEs, the point chain as an open POLYLINE) as an
   ENTITIES section in millimetres to the file at path, after the loaded
   drawing's content (up to its last section end) while the drawing is shown.
   Numbers are written with a period whatever the locale. A null, empty or
   over-long path (above 4095 bytes) writes nothing. */
ZVK_KXBD_API void HD_SOIDF(const char* path);
/* Reads LINE, CIRCLE, POLYLINE and LWPOLYLINE entities of the file as
   goniometers, radius meters, windows (four vertices) and the point chain
   (any other number of vertices, at most 2001 kept). A null, empty,
   over-long or unreadable path makes nothing. */
ZVK_KXBD_API void HD_DFISO(const char* path);
/* Matches the points (int32 x, y pairs, indexes 0..lastIndex, display
   pixels) against the point chain as last drawn: 0 and the mean offset (x:
   points - chain, y: chain - points, in picture pixels), or 402 and (0, 0)
   when there is no chain or no match. The counter (0 or 1 before the first
   call of a series) is advanced by every search. Null arguments: 402. */
ZVK_KXBD_API int32_t HD_SMDD(const int32_t* points, int32_t lastIndex, float* dx, float* dy, int32_t* counter);

/* ---- The DXF_ family --------------------------------------------------------

   Each DXF_ function does what the HD_ operation named with it does; an
   exception is logged under the function's own name and gives the result
   after "exception:" (0 unless told). */

/* Stops the live picture, hides the picture drawing, lets the host's pump
   run twice with 60 ms pauses, loads the file (HD_RASDIA) and restores the
   live picture, on every path. 2001, or -1 when the file does not exist (the
   drawing stays hidden). Exception: 0 before the load returned, else the
   load's result. */
ZVK_KXBD_API int32_t DXF_READANDSHOWDATAINKQN(const char* path);
ZVK_KXBD_API int32_t DXF_READANDSHOWDATAINWINDOW(const char* path, int32_t window); /* HD_RASDIW */
ZVK_KXBD_API int32_t DXF_READDATA(const char* path);                                /* HD_RD */
ZVK_KXBD_API void    DXF_DRAWDATA(int32_t bitmap);                                 /* HD_DD */
ZVK_KXBD_API void    DXF_DRAWDATAINWND(int32_t window);                            /* HD_DDIW */
ZVK_KXBD_API void    DXF_DRAWDATAINDC(int32_t dc, int32_t width, int32_t height);  /* HD_DDID */
ZVK_KXBD_API void    DXF_SETZOOMFACTOR(void);                                      /* HD_SZF */
ZVK_KXBD_API void    DXF_SCROBJECTINDXFFILE(const char* path);                     /* HD_SOIDF */
ZVK_KXBD_API void    DXF_DXFFILEINSCROBJECT(const char* path);                     /* HD_DFISO */
ZVK_KXBD_API void    DXF_HIDE(void);                                               /* HD_H */
ZVK_KXBD_API void    DXF_SHOW(void);                                               /* HD_S */
ZVK_KXBD_API int32_t DXF_STARTMOVEPICTURE(int32_t x, int32_t y);                   /* HD_STAMP */
ZVK_KXBD_API int32_t DXF_MOVEPICTURE(int32_t x, int32_t y);                        /* HD_MP */
ZVK_KXBD_API int32_t DXF_STOPMOVEPICTURE(int32_t x, int32_t y);                    /* HD_STOMP */
ZVK_KXBD_API int32_t DXF_MOVEDXFPICTURECENTERABS(float x, float y);                /* HD_MDPCA */
ZVK_KXBD_API int32_t DXF_MOVEDXFPICTURECENTERDIFF(float x, float y);               /* HD_MDPCD */
/* HD_SMDD: 0 or 402. */
ZVK_KXBD_API int32_t DXF_SEARCHMINDXFDIST(const int32_t* points, int32_t lastIndex, float* dx, float* dy,
                                          int32_t* counter);
ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLEBORDER(float x, float y, float angle);     /* HD_NPAB */
ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLEBORDERABS(float x, float y, float angle);  /* HD_NPABA */
ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLEBORDERDIFF(float angle);                   /* HD_NPABD */
ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLECENTER(float angle);                       /* HD_NPAC */
/* Angle mode off (sets) / on (adds), then DXF_NEWPICTUREANGLECENTER. */
ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLECENTERABS(float angle);
ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLECENTERDIFF(float angle);
ZVK_KXBD_API void    DXF_RESETANGLEANDMOVEVALUES(void);                            /* HD_RAAMV */
/* pathBuffer names an existing file: DXF_READANDSHOWDATAINKQN, 0 when it
   gave a drawing, else -1. Otherwise the file chooser opens at (left, top):
   its result, 2001 with the chosen path copied into pathBuffer (which must
   hold 104 bytes), or -1 when the operator left without a loaded file or no
   host installed a chooser. Exception: -1. */
ZVK_KXBD_API int32_t DXF_SELECT(char* pathBuffer, int32_t left, int32_t top);
/* The file chooser at (left, top), as DXF_SELECT opens it. */
ZVK_KXBD_API int32_t DXF_SELECTFIXDIR(char* pathBuffer, int32_t left, int32_t top);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_DXF_H */
