// The measuring exports of the MOV_ family that read the picture. Each one
// checks its arguments, gives its outputs their first values, and then, with
// the library lock held for the engine's shared buffers, measures on a copy
// of the active calculation buffer taken at its start (measure/engine_source.h)
// and turns the routine's outcome into the number a host knows.
#include <cmath>

#include "zvk_kxbd/initype.h"
#include "zvk_kxbd/mov.h"
#include "measure/engine_source.h"
#include "measure/mov_edges.h"
#include "measure/mov_engine.h"
#include "measure/mov_exports.h"
#include "measure/mov_lines.h"
#include "measure/mov_circle.h"
#include "measure/mov_positions.h"
#include "measure/mov_steps.h"
#include "measure/mov_tool.h"
#include "picture/fgio.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/out_param.h"
#include "platform/profile.h"

namespace {

constexpr int32_t kBadArgument = -1;

using plat::put;

template <typename T>
T valueOr(const T* in, T fallback) {
    return in != nullptr ? *in : fallback;
}

bool validPixelSize(float v) { return std::isfinite(v) && v > 0.0f; }

// Runs a measurement: the library lock is held from the first read of the
// picture to the last write into the engine's buffers; the settings it reads
// come from one reading of each file. marks: the body draws debug marks
// whatever its debug level says.
template <typename Body>
int32_t measure(const char* place, int32_t debugLevel, Body&& body, bool marks = false) {
    return exinfo::guardedExport(place, kBadArgument, [&]() -> int32_t {
        kxb::LibGuard lock;
        plat::ProfileReadScope settingsRead;
        mov::StoreInput source(debugLevel, marks);
        return body(source);
    });
}

// The 16 outputs of the angle routines, in argument order.
struct AngleOutputs {
    double *angle1, *angle2, *ix, *iy;
    float *m1, *c1, *m2, *c2;
    int32_t *a1x, *a1y, *a2x, *a2y, *b1x, *b1y, *b2x, *b2y;

    void write(const mov::AngleResult& r) const {
        put(angle1, r.angle1);
        put(angle2, r.angle2);
        put(ix, r.ix);
        put(iy, r.iy);
        put(m1, r.m1);
        put(c1, r.c1);
        put(m2, r.m2);
        put(c2, r.c2);
        put(a1x, r.a1x);
        put(a1y, r.a1y);
        put(a2x, r.a2x);
        put(a2y, r.a2y);
        put(b1x, r.b1x);
        put(b1y, r.b1y);
        put(b2x, r.b2x);
        put(b2y, r.b2y);
    }
};

// The three angle exports share their arguments and outputs.
int32_t angleExport(mov::AngleRoutine routine, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX,
                    int32_t gY, int32_t debugLevel, uint8_t traceContour, EdgePointList* list,
                    const AngleOutputs& out) {
    mov::AngleResult r = mov::startingAngles(routine);
    out.write(r);
    if (list == nullptr) return kBadArgument;
    const int32_t code = mov::runAngles(routine, {x1, y1, x2, y2}, gX, gY, debugLevel, traceContour != 0, *list, r);
    out.write(r);
    return code;
}

}  // namespace

namespace mov {

namespace {

struct AngleRoutineEntry {
    const char* place;
    Outcome (*routine)(const MeasureInput&, EngineState&, const Window&, int, int, bool, EdgePointList&,
                       AngleResult&);
    double firstAngle2;
};

const AngleRoutineEntry& angleRoutine(AngleRoutine routine) {
    static const AngleRoutineEntry entries[] = {
        {"MOV_MESSWINKEL", &measureAngle, kNoSecondLeg},
        {"MOV_MESSANGLES", &measureCorner, kNoAngle},
        {"MOV_MESS1WINKEL", &measureOneAngle, kNoSecondLeg},
    };
    return entries[static_cast<int>(routine)];
}

}  // namespace

AngleResult startingAngles(AngleRoutine routine) {
    AngleResult r;
    r.angle1 = kNoAngle;
    r.angle2 = angleRoutine(routine).firstAngle2;
    return r;
}

int32_t runAngles(AngleRoutine routine, const Window& w, int gX, int gY, int debugLevel, bool trace,
                  EdgePointList& list, AngleResult& r) {
    const AngleRoutineEntry& e = angleRoutine(routine);
    return measure(e.place, debugLevel, [&](StoreInput& source) {
        AngleResult found = startingAngles(routine);
        const Outcome o = e.routine(source.input(), engineState(), w, gX, gY, trace, list, found);
        r = found;
        return toExportCode(o);
    });
}

int32_t runEdge(const Window& w, int gX, int gY, int debugLevel, int direction, float& x, float& y) {
    return measure("MOV_MESSKANTEN", debugLevel, [&](StoreInput& source) {
        float ex = x, ey = y;
        const Outcome o = measureEdge(source.input(), engineState(), w, gX, gY, direction, ex, ey);
        x = ex;
        y = ey;
        return toExportCode(o);
    });
}

int32_t runPointLine(const Window& w, int task, int gX, int gY, int debugLevel, EdgePointList& list,
                     PointLineResult& r) {
    return measure("MOV_MESSPUNKTLINIE", debugLevel, [&](StoreInput& source) {
        PointLineResult found;
        const Outcome o = measurePointLine(source.input(), engineState(), w, task, gX, gY, list, found);
        r = found;
        return toExportCode(o);
    });
}

int32_t runRadius(const Window& w, int gX, int gY, float kx, float ky, int debugLevel, bool whole,
                  EdgePointList& list, double& r, int32_t& cx, int32_t& cy) {
    if (!validPixelSize(kx) || !validPixelSize(ky)) return kBadArgument;
    return measure("MOV_MESSRADI", debugLevel, [&](StoreInput& source) {
        double fr = -1.0;
        int32_t fcx = -1, fcy = -1;
        const Outcome o = measureRadius(source.input(), engineState(), w, gX, gY, kx, ky, whole, list, fr, fcx, fcy);
        r = fr;
        cx = fcx;
        cy = fcy;
        return toExportCode(o);
    });
}

int32_t runXYDist(const Window& w, int gX, int gY, int xm, int ym, int axis, int q, int debugLevel, float& x,
                  float& y) {
    return measure("MOV_GETXYDIST", debugLevel, [&](StoreInput& source) {
        float ex = 0.0f, ey = 0.0f;
        const Outcome o = measureXYDist(source.input(), engineState(), w, gX, gY, xm, ym, axis, q, ex, ey);
        x = ex;
        y = ey;
        return toExportCode(o);
    });
}

int32_t runBallExtremes(const Window& w, int gX, int gY, int axis, int debugLevel, float& a, float& b) {
    return measure("MOV_GETKALIBDIST", debugLevel, [&](StoreInput& source) {
        // The shoulder margin, the pixel size and the zoom are read on every call.
        EngineParams& p = source.params();
        p.shoulderMargin = plat::profileInt("SYSTEM", "kofs", 5);
        const TConRecord con = initype::readCon();
        p.uProPiX = con.uProPiX;
        p.uProPiY = con.uProPiY;
        const int32_t zoom = fgio::displayState().zoomFactor;
        p.zoomFactor = zoom > 1 ? zoom : 1.0;
        float ea = a, eb = b;
        const Outcome o = measureBallExtremes(source.input(), engineState(), w, gX, gY, axis, ea, eb);
        a = ea;
        b = eb;
        return toExportCode(o);
    });
}

int32_t runTool(const Window& w, int gX, int gY, float kx, float ky, int debugLevel, EdgePointList& list,
                ToolResult& t) {
    return measure("MOV_MESSTOOLRADIDIST", debugLevel, [&](StoreInput& source) {
        ToolResult found;
        // Pixel sizes not finite or not above 0 are the routine's own 95.
        const Outcome o = measureTool(source.input(), engineState(), w, gX, gY, kx, ky, list, found);
        t = found;
        return toExportCode(o);
    });
}

}  // namespace mov

extern "C" {

// ---- Edge search and contour following ---------------------------------------

// MOV_SUCHWERK ("search workpiece"): border walk of a window.
ZVK_KXBD_API void MOV_SUCHWERK(int32_t* px1, int32_t* py1, int32_t* px2, int32_t* py2, int32_t threshold,
                               int32_t startX, int32_t startY, int32_t cornerX, int32_t cornerY, int32_t* caseNo,
                               int32_t* direction, int32_t debugLevel) {
    auto write = [&](const mov::BorderWalk& w) {
        put(px1, w.p1x);
        put(py1, w.p1y);
        put(px2, w.p2x);
        put(py2, w.p2y);
        put(caseNo, w.caseNo);
        put(direction, w.direction);
    };
    write(mov::BorderWalk{});
    measure("MOV_SUCHWERK", debugLevel, [&](mov::StoreInput& source) {
        write(mov::walkBorder(source.input(), startX, startY, cornerX, cornerY, threshold));
        return 0;
    });
}

// MOV_GETKANTENPIXEL ("get edge pixels"): the chain from a border point.
ZVK_KXBD_API int32_t MOV_GETKANTENPIXEL(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t startX,
                                        int32_t startY, int32_t gX, int32_t gY, EdgePointList* list,
                                        int32_t debugLevel) {
    if (list == nullptr) return kBadArgument;
    return measure("MOV_GETKANTENPIXEL", debugLevel, [&](mov::StoreInput& source) {
        return mov::toExportCode(mov::followChain(source.input(), {x1, y1, x2, y2}, startX, startY, gX, gY, *list));
    });
}

// MOV_SUBPIXKNT ("subpixel edge"): along the steeper axis.
ZVK_KXBD_API int32_t MOV_SUBPIXKNT(int32_t x, int32_t y, int32_t gX, int32_t gY, int32_t direction,
                                   int32_t debugLevel, float* sx, float* sy) {
    (void)direction;
    put(sx, static_cast<float>(x));
    put(sy, static_cast<float>(y));
    // A pixel outside the picture is never interpolated (and its neighbours
    // might not be representable).
    if (!fgio::insidePicture(x, y)) return 0;
    return measure("MOV_SUBPIXKNT", debugLevel, [&](mov::StoreInput& source) {
        const SubpixelPoint p = mov::subpixelEdge(source.input(), mov::engineState().log, x, y, gX, gY);
        put(sx, p.x);
        put(sy, p.y);
        return 0;
    });
}

// MOV_SUBPIX ("subpixel"): along one axis.
ZVK_KXBD_API int32_t MOV_SUBPIX(int32_t x, int32_t y, int32_t threshold, uint8_t alongY, int32_t debugLevel,
                                float* sx, float* sy) {
    put(sx, static_cast<float>(x));
    put(sy, static_cast<float>(y));
    if (!fgio::insidePicture(x, y)) return 0;
    return measure("MOV_SUBPIX", debugLevel, [&](mov::StoreInput& source) {
        const SubpixelPoint p =
            mov::interpolateAlong(source.input(), mov::engineState().log, x, y, threshold, alongY != 0);
        put(sx, p.x);
        put(sy, p.y);
        return 0;
    });
}

// ---- Straight edges, angles and corners ------------------------------------------

// MOV_MESSWINKEL ("measure angle"): one edge or both legs of a bend.
ZVK_KXBD_API int32_t MOV_MESSWINKEL(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                    int32_t debugLevel, uint8_t traceContour, EdgePointList* list,
                                    double* angle1, double* angle2, double* ix, double* iy, float* m1, float* c1,
                                    float* m2, float* c2, int32_t* a1x, int32_t* a1y, int32_t* a2x, int32_t* a2y,
                                    int32_t* b1x, int32_t* b1y, int32_t* b2x, int32_t* b2y) {
    const AngleOutputs out{angle1, angle2, ix, iy, m1, c1, m2, c2, a1x, a1y, a2x, a2y, b1x, b1y, b2x, b2y};
    return angleExport(mov::AngleRoutine::Angle, x1, y1, x2, y2, gX, gY, debugLevel, traceContour, list, out);
}

// MOV_MESSANGLES ("measure angles"): a corner and its intersection.
ZVK_KXBD_API int32_t MOV_MESSANGLES(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                    int32_t debugLevel, uint8_t traceContour, EdgePointList* list,
                                    double* angle1, double* angle2, double* ix, double* iy, float* m1, float* c1,
                                    float* m2, float* c2, int32_t* a1x, int32_t* a1y, int32_t* a2x, int32_t* a2y,
                                    int32_t* b1x, int32_t* b1y, int32_t* b2x, int32_t* b2y) {
    const AngleOutputs out{angle1, angle2, ix, iy, m1, c1, m2, c2, a1x, a1y, a2x, a2y, b1x, b1y, b2x, b2y};
    return angleExport(mov::AngleRoutine::Corner, x1, y1, x2, y2, gX, gY, debugLevel, traceContour, list, out);
}

// MOV_MESS1WINKEL ("measure one angle"): one line over the whole contour.
ZVK_KXBD_API int32_t MOV_MESS1WINKEL(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                     int32_t debugLevel, uint8_t traceContour, EdgePointList* list,
                                     double* angle1, double* angle2, double* ix, double* iy, float* m1, float* c1,
                                     float* m2, float* c2, int32_t* a1x, int32_t* a1y, int32_t* a2x, int32_t* a2y,
                                     int32_t* b1x, int32_t* b1y, int32_t* b2x, int32_t* b2y) {
    const AngleOutputs out{angle1, angle2, ix, iy, m1, c1, m2, c2, a1x, a1y, a2x, a2y, b1x, b1y, b2x, b2y};
    return angleExport(mov::AngleRoutine::OneAngle, x1, y1, x2, y2, gX, gY, debugLevel, traceContour, list, out);
}

// MOV_MESSKANTEN ("measure edges"): edge position by the contour's extremes.
ZVK_KXBD_API int32_t MOV_MESSKANTEN(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                    int32_t debugLevel, int32_t direction, float* x, float* y) {
    // In and out: what the direction does not set keeps the caller's value.
    float ex = valueOr(x, 0.0f), ey = valueOr(y, 0.0f);
    const int32_t code = mov::runEdge({x1, y1, x2, y2}, gX, gY, debugLevel, direction, ex, ey);
    put(x, ex);
    put(y, ey);
    return code;
}

// MOV_MESSPUNKTLINIE ("measure point line"): a corner with one leg replaced
// by a line through the edge point.
ZVK_KXBD_API int32_t MOV_MESSPUNKTLINIE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t task, int32_t gX,
                                        int32_t gY, int32_t debugLevel, EdgePointList* list, double* angle1,
                                        double* angle2, double* ix, double* iy, int32_t* a1x, int32_t* a1y,
                                        int32_t* a2x, int32_t* a2y, int32_t* b1x, int32_t* b1y, int32_t* b2x,
                                        int32_t* b2y) {
    auto write = [&](const mov::PointLineResult& r) {
        put(angle1, r.angle1);
        put(angle2, r.angle2);
        put(ix, r.ix);
        put(iy, r.iy);
        put(a1x, r.a1x);
        put(a1y, r.a1y);
        put(a2x, r.a2x);
        put(a2y, r.a2y);
        put(b1x, r.b1x);
        put(b1y, r.b1y);
        put(b2x, r.b2x);
        put(b2y, r.b2y);
    };
    write(mov::PointLineResult{});
    if (list == nullptr) return kBadArgument;
    mov::PointLineResult found;
    const int32_t code = mov::runPointLine({x1, y1, x2, y2}, task, gX, gY, debugLevel, *list, found);
    write(found);
    return code;
}

// ---- Radius -------------------------------------------------------------------------

// MOV_MESSRADI ("measure radii"): radius of the rounded edge in a window.
ZVK_KXBD_API int32_t MOV_MESSRADI(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY, float kx,
                                  float ky, int32_t debugLevel, uint8_t wholeContour, EdgePointList* list,
                                  double* r, int32_t* cx, int32_t* cy) {
    put(r, -1.0);
    put(cx, int32_t{-1});
    put(cy, int32_t{-1});
    if (list == nullptr) return kBadArgument;
    double fr = -1.0;
    int32_t fcx = -1, fcy = -1;
    const int32_t code = mov::runRadius({x1, y1, x2, y2}, gX, gY, kx, ky, debugLevel, wholeContour != 0, *list, fr, fcx, fcy);
    put(r, fr);
    put(cx, fcx);
    put(cy, fcy);
    return code;
}

// ---- Edge positions and calibration-ball extremes ------------------------------------

// MOV_GETXYDIST ("get x/y distance"): the edge on a row and/or a column.
ZVK_KXBD_API int32_t MOV_GETXYDIST(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                   int32_t xm, int32_t ym, int32_t axis, int32_t q, float* x, float* y,
                                   int32_t debugLevel) {
    put(x, 0.0f);
    put(y, 0.0f);
    float ex = 0.0f, ey = 0.0f;
    const int32_t code = mov::runXYDist({x1, y1, x2, y2}, gX, gY, xm, ym, axis, q, debugLevel, ex, ey);
    put(x, ex);
    put(y, ey);
    return code;
}

// MOV_GETKALIBDIST ("get calibration distance"): extremes of a ball's arc.
ZVK_KXBD_API int32_t MOV_GETKALIBDIST(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                      int32_t axis, float* a, float* b, int32_t debugLevel) {
    // In and out: an extreme not found keeps the caller's value.
    float ea = valueOr(a, 0.0f), eb = valueOr(b, 0.0f);
    const int32_t code = mov::runBallExtremes({x1, y1, x2, y2}, gX, gY, axis, debugLevel, ea, eb);
    put(a, ea);
    put(b, eb);
    return code;
}

// ---- Tool radius and tip --------------------------------------------------------------

// MOV_MESSTOOLRADIDIST ("measure tool radius and distance").
ZVK_KXBD_API int32_t MOV_MESSTOOLRADIDIST(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                          float kx, float ky, int32_t debugLevel, EdgePointList* list, double* r,
                                          double* tipX, double* tipY, int32_t* cx, int32_t* cy) {
    auto write = [&](const mov::ToolResult& t) {
        put(r, t.r);
        put(tipX, t.tipX);
        put(tipY, t.tipY);
        put(cx, t.cx);
        put(cy, t.cy);
    };
    write(mov::ToolResult{});
    if (list == nullptr) return kBadArgument;
    mov::ToolResult found;
    const int32_t code = mov::runTool({x1, y1, x2, y2}, gX, gY, kx, ky, debugLevel, *list, found);
    write(found);
    return code;
}

// ---- Grey-value steps -------------------------------------------------------------------

// MOV_GRAUWERTEPROMY ("grey values per micrometre"): steps across the legs.
ZVK_KXBD_API int32_t MOV_GRAUWERTEPROMY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gX, int32_t gY,
                                        int32_t debugLevel, int32_t* stepX, int32_t* stepY) {
    put(stepX, int32_t{0});
    put(stepY, int32_t{0});
    return measure("MOV_GRAUWERTEPROMY", debugLevel, [&](mov::StoreInput& source) {
        int sx = 0, sy = 0;
        const mov::Outcome o =
            mov::greyStepsAtEdge(source.input(), mov::engineState(), {x1, y1, x2, y2}, gX, gY, sx, sy);
        put(stepX, int32_t{sx});
        put(stepY, int32_t{sy});
        return mov::toExportCode(o);
    });
}

// MOV_GRAUWERTEPROMYINX: the largest horizontal step in a rectangle.
ZVK_KXBD_API int32_t MOV_GRAUWERTEPROMYINX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused1,
                                           int32_t unused2, uint8_t marks, int32_t* step) {
    (void)unused1;
    (void)unused2;
    put(step, int32_t{0});
    return measure("MOV_GRAUWERTEPROMYINX", 0, [&](mov::StoreInput& source) {
        put(step, int32_t{mov::largestStepAlongX(source.input(), x1, x2, y1, y2, marks != 0)});
        return 0;
    }, marks != 0);
}

// MOV_GRAUWERTEPROMYINY: the largest vertical step in a rectangle.
ZVK_KXBD_API int32_t MOV_GRAUWERTEPROMYINY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused1,
                                           int32_t unused2, uint8_t marks, int32_t* step) {
    (void)unused1;
    (void)unused2;
    put(step, int32_t{0});
    return measure("MOV_GRAUWERTEPROMYINY", 0, [&](mov::StoreInput& source) {
        put(step, int32_t{mov::largestStepAlongY(source.input(), x1, x2, y1, y2, marks != 0)});
        return 0;
    }, marks != 0);
}

}  // extern "C"
