// The SCR_ exports of the interactive life of an object: selecting and
// deselecting it, deleting it, dragging it (start, move, stop) and sizing it
// (start, size, stop). The picture control calls the drags in fixed triples.
#include <cmath>
#include <cstdlib>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf_place.h"
#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "measure/scro_hit.h"
#include "picture/fgio.h"
#include "picture/mat.h"
#include "platform/numeric.h"
#include "platform/profile.h"
#include "station/hat.h"
#include "station/scr_common.h"
#include "station/scr_compose.h"

namespace scr {

namespace {

// Points farther out than this from the origin are refused by the point selections.
constexpr int64_t kSelectReach = 512;

// The search for the grabbed chain point starts with this distance; a
// point at least this far away is never chosen (point 0 is grabbed then).
constexpr int32_t kChainGrabStart = 10000;

// SYSTEM "MovRad": how sizing a radius meter works (0: radius through the
// pointer; other: the pointer is the centre, the radius reaches the second point).
constexpr const char* kMoveRadiusKey = "MovRad";
// With "MovRad" set, the radius output is this many times the radius.
constexpr double kMoveRadiusOutputFactor = 4.0;

// The drag of the point chain (library lock).
struct ChainDrag {
    // Set by each start of a move and cleared by the first chain move and by a stop; while set,
    // the next chain move picks a new grab point.
    bool grabPending = false;
    // Index of the chain point kept under the pointer.
    int32_t grabIndex = 0;
    // Distance of the best candidate during the search; reset to kChainGrabStart before each
    // search.
    int32_t bestDistance = kChainGrabStart;
    // The shift applied by the latest chain move, in whole store units.
    int32_t lastOffsetX = 0;
    int32_t lastOffsetY = 0;
};
// One drag state for the whole library, so only one chain drag is tracked at a time.
ChainDrag g_chainDrag;

// Same kind groups as in scr_params.cpp, relying on the order of the scro kind constants.
bool isCross(int32_t kind) { return kind >= scro::kCursorCross && kind <= scro::kFixedCrossFullLines; }
bool isRadiusMeter(int32_t kind) { return kind == scro::kRadiusMeter || kind == scro::kFixedRadiusMeter; }
bool isGoniometer(int32_t kind) { return kind == scro::kGoniometer || kind == scro::kFixedGoniometer; }
bool isDiffPoints(int32_t kind) { return kind >= scro::kDiffPointsX && kind <= scro::kDiffPointsDiagonal; }

// Widened to 64 bits so the absolute value of INT32_MIN cannot overflow; 512 and -512 pass, 513 is
// refused.
bool beyondSelectReach(int32_t x, int32_t y) {
    return std::llabs(static_cast<int64_t>(x)) > kSelectReach || std::llabs(static_cast<int64_t>(y)) > kSelectReach;
}

// Colour and previous colour both the given one.
void setBothColours(scro::ScreenObjectSlot& s, int32_t colour) { s.colour = s.previousColour = colour; }

// The four corner outputs of a move or size; each may be null, which put skips.
struct CornerOutputs {
    int32_t* x1;
    int32_t* y1;
    int32_t* x2;
    int32_t* y2;
    void zero() const {
        put(x1, 0);
        put(y1, 0);
        put(x2, 0);
        put(y2, 0);
    }
    // The object's corners, rounded; radius meters report their centre twice.
    void write(const scro::ScreenObjectSlot& s) const {
        // Its x2, y2 is the point the radius reaches (see Size), so the outputs repeat the centre
        // instead.
        const bool centreTwice = isRadiusMeter(s.kind);
        put(x1, plat::roundToInt(s.x1));
        put(y1, plat::roundToInt(s.y1));
        put(x2, plat::roundToInt(centreTwice ? s.x1 : s.x2));
        put(y2, plat::roundToInt(centreTwice ? s.y1 : s.y2));
    }
};

// A dragged point: the display point scaled, less the zoom origin (the
// scroll offsets are taken off where a corner is set).
IntPoint dragPoint(int32_t x, int32_t y) {
    // Example with scale code 0 and zoom origin (10, 20): display (110, 220) becomes (100, 200).
    const IntPoint p = scaledPoint(x, y);
    const scro::ZoomOrigin z = scro::GetZoomOrigin();
    return {plat::saturateToInt32(static_cast<int64_t>(p.x) - z.x),
            plat::saturateToInt32(static_cast<int64_t>(p.y) - z.y)};
}

// Store coordinates of a dragged point: the scroll offset is taken off as a real, so nothing
// overflows.
double lessScrollX(int32_t v) { return static_cast<double>(v) - fgio::displayState().scrollX; }
double lessScrollY(int32_t v) { return static_cast<double>(v) - fgio::displayState().scrollY; }

// ---- Selection ---------------------------------------------------------------------

int32_t Select(int32_t x, int32_t y, int32_t* cls, int32_t colour) {
    // The reach is checked on the raw display point, before scaling; SelectAtPoint then takes the
    // scroll offset and zoom origin off the scaled point.
    kxb::LibGuard guard;
    if (beyondSelectReach(x, y)) return kOutsideBand;
    const IntPoint p = scaledPoint(x, y);
    int32_t c = scro::kClassNone;
    const int32_t n = SelectAtPoint(p.x, p.y, colour, c);
    // cls is written even when nothing is there, then as -1.
    put(cls, c);
    RedisplayUnlessLive();
    return n;
}

int32_t SelectObject(int32_t nr, int32_t* cls, int32_t colour) {
    kxb::LibGuard guard;
    // Only the upper bound is checked here: 2000 and 2001 give 403, a negative number reaches
    // SelectObjectNr and gives 408.
    if (nr > scro::kLastSlot) return kBadNumber;
    int32_t c = scro::kClassNone;
    const int32_t n = SelectObjectNr(nr, c, colour);
    put(cls, c);
    RedisplayUnlessLive();
    return n;
}

int32_t Deselect(int32_t x, int32_t y) {
    kxb::LibGuard guard;
    if (beyondSelectReach(x, y)) return kOutsideBand;
    const IntPoint p = scaledPoint(x, y);
    const int32_t n = DeselectAtPoint(p.x, p.y);
    RedisplayUnlessLive();
    return n;
}

int32_t DeselectObject(int32_t nr) {
    kxb::LibGuard guard;
    // Example: 50 and -50 pass, 51 and -51 give 403; a negative number that passes gives 408 from
    // DeselectObjectNr.
    if (std::llabs(static_cast<int64_t>(nr)) > scro::kLastSlot) return kBadNumber;
    const int32_t n = DeselectObjectNr(nr);
    RedisplayUnlessLive();
    return n;
}

// Unlike Select there is no reach check. nr gets the hit object's number; a hit that is not a
// window is deselected again at the same point, nr gets that result and 132 is returned. Nothing
// there, object 0, 2000 and 2001 give 403 and stay as SelectAtPoint left them.
int32_t SelectWindow(int32_t x, int32_t y, int32_t* nr, int32_t colour) {
    kxb::LibGuard guard;
    const IntPoint p = scaledPoint(x, y);
    int32_t cls = scro::kClassNone;
    const int32_t n = SelectAtPoint(p.x, p.y, colour, cls);
    put(nr, n);
    int32_t result = kBadNumber;
    if (n >= 1 && n <= scro::kLastSlot) {
        if (scro::Slot(n)->kind == scro::kMeasuringWindow) {
            result = kOk;
        } else {
            put(nr, DeselectAtPoint(p.x, p.y));
            result = kNotAWindow;
        }
    }
    RedisplayUnlessLive();
    return result;
}

int32_t Delete(int32_t nr) {
    kxb::LibGuard guard;
    // 0..50, the point chain and the DXF picture go to DeleteScreenObject.
    if (!isObjectOrPseudo(nr)) return kBadNumber;
    scro::DeleteScreenObject(nr);
    RedisplayUnlessLive();
    return kOk;
}

// ---- Moving ------------------------------------------------------------------------------

int32_t StartMove(int32_t nr, int32_t colour) {
    kxb::LibGuard guard;
    // Armed before the number check, so even a refused number makes the next chain move search for
    // a new grab point.
    g_chainDrag.grabPending = true;
    if (!isObjectOrPseudo(nr)) return kBadNumber;
    scro::ScreenObjectStore& st = scro::Store();
    if (scro::ScreenObjectSlot* s = scro::Slot(nr)) {
        const int32_t kind = s->kind;
        // The colour changes for kinds from kCursorCross through kFixedRadiusMeter in the scro
        // order, and for difference points; the chain takes it only while it has points, and the
        // DXF picture ignores it.
        if ((kind >= scro::kCursorCross && kind <= scro::kFixedRadiusMeter) || isDiffPoints(kind))
            scro::SetObjectColour(nr, colour);
    } else if (nr == scro::PointChainIndex && st.chainCount > 0) {
        st.chainColour = colour;
    }
    RedisplayUnlessLive();
    return kOk;
}

// The chain follows the pointer: on the first move after a start the chain
// point nearest the pointer is grabbed; every move then shifts the whole
// chain so that the grabbed point lies under the pointer.
void moveChain(IntPoint p, int32_t colour) {
    scro::ScreenObjectStore& st = scro::Store();
    // The count is capped at kMaxPoints so the loops stay within the point array.
    const int32_t count = std::min(st.chainCount, scro::kMaxPoints);
    if (count <= 0) return;
    st.chainColour = colour;
    if (g_chainDrag.grabPending) {
        g_chainDrag.grabIndex = 0;
        g_chainDrag.bestDistance = kChainGrabStart;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t d = mat::pointDistance(plat::roundToInt(st.chainPoints[i].x),
                                                 plat::roundToInt(st.chainPoints[i].y), p.x, p.y);
            // Strict comparison, so on a tie the earlier point is kept.
            if (d < g_chainDrag.bestDistance) {
                g_chainDrag.bestDistance = d;
                g_chainDrag.grabIndex = i;
            }
        }
        g_chainDrag.grabPending = false;
    }
    // The chain may have been replaced by a shorter one since the grab.
    if (g_chainDrag.grabIndex >= count) g_chainDrag.grabIndex = 0;
    const scro::ChainPoint grabbed = st.chainPoints[g_chainDrag.grabIndex];
    // The offset is taken against the rounded grabbed point. Example: grabbed at (100.4, 50.6),
    // rounded (100, 51), pointer at (110, 60) gives offset (10, 9), and the grabbed point moves to
    // (110.4, 59.6), under the pointer within rounding.
    g_chainDrag.lastOffsetX = plat::saturateToInt32(static_cast<int64_t>(p.x) - plat::roundToInt(grabbed.x));
    g_chainDrag.lastOffsetY = plat::saturateToInt32(static_cast<int64_t>(p.y) - plat::roundToInt(grabbed.y));
    for (int32_t i = 0; i < count; ++i) {
        st.chainPoints[i].x = static_cast<float>(st.chainPoints[i].x + static_cast<double>(g_chainDrag.lastOffsetX));
        st.chainPoints[i].y = static_cast<float>(st.chainPoints[i].y + static_cast<double>(g_chainDrag.lastOffsetY));
    }
}

// The point is scaled before the number is checked, and the outputs are zeroed only after it, so
// 403 leaves them unwritten. The chain and the DXF picture write no corners; kinds not handled,
// such as distance lines, stay put with zero outputs and result 0.
int32_t Move(int32_t nr, int32_t x, int32_t y, int32_t colour, CornerOutputs out) {
    kxb::LibGuard guard;
    const IntPoint p = dragPoint(x, y);
    if (!isObjectOrPseudo(nr)) return kBadNumber;
    out.zero();
    if (scro::ScreenObjectSlot* s = scro::Slot(nr)) {
        const int32_t kind = s->kind;
        if (kind == scro::kMeasuringWindow || isGoniometer(kind) || isDiffPoints(kind)) {
            const double nx = lessScrollX(p.x);
            const double ny = lessScrollY(p.y);
            // The second corner is shifted by the old span before x1, y1 are overwritten; in the
            // other order the span would be lost. Example: x1 = 10, x2 = 40, new first x 20 gives
            // x2 = 50.
            s->x2 = nx + (s->x2 - s->x1);
            s->y2 = ny + (s->y2 - s->y1);
            s->x1 = nx;
            s->y1 = ny;
            out.write(*s);
        } else if (isRadiusMeter(kind)) {
            // The centre goes in as the drag point, with no scroll offset taken off here.
            hat::SetRadiusMeterCentre(nr, p.x, p.y, nullptr, {});
            out.write(*s);
        } else if (isCross(kind)) {
            s->x1 = lessScrollX(p.x);
            s->y1 = lessScrollY(p.y);
            out.write(*s);
        }
    } else if (nr == scro::PointChainIndex) {
        moveChain(p, colour);
    } else {
        hd::DragTo(x, y);  // the DXF picture follows the raw display point
    }
    RedisplayUnlessLive();
    return kOk;
}

int32_t StopMove(int32_t nr, int32_t colour, CornerOutputs out) {
    kxb::LibGuard guard;
    // Cleared before the number check, so every stop disarms the grab.
    g_chainDrag.grabPending = false;
    if (!isObjectOrPseudo(nr)) return kBadNumber;
    scro::ScreenObjectStore& st = scro::Store();
    if (scro::ScreenObjectSlot* s = scro::Slot(nr)) {
        setBothColours(*s, colour);
        const int32_t kind = s->kind;
        // Outputs are not zeroed in a stop: difference points and unhandled kinds leave them as
        // the caller passed them.
        if (kind == scro::kMeasuringWindow || isRadiusMeter(kind) || isCross(kind) || isGoniometer(kind))
            out.write(*s);
    } else if (nr == scro::PointChainIndex) {
        const int32_t count = std::min(st.chainCount, scro::kMaxPoints);
        if (count > 0) {
            st.chainColour = colour;
            // The chain in display pixels as it was last drawn.
            put(out.x1, st.chainPixels[0].x);
            put(out.y1, st.chainPixels[0].y);
            put(out.x2, st.chainPixels[count - 1].x);
            put(out.y2, st.chainPixels[count - 1].y);
        }
    } else {
        // Reached for a number that has no slot and is not the chain.
        hd::EndDrag();
    }
    RedisplayUnlessLive();
    return kOk;
}

// ---- Sizing --------------------------------------------------------------------------------

int32_t StartSize(int32_t nr, int32_t colour) {
    kxb::LibGuard guard;
    // Only numbers with a slot can be sized; any other gives 403 without a redisplay.
    scro::ScreenObjectSlot* s = scro::Slot(nr);
    if (!s) return kBadNumber;
    const int32_t kind = s->kind;
    // Windows show their grips in the given colour; crosses, kinds from kGoniometer through
    // kFixedRadiusMeter and difference points only change colour.
    if (kind == scro::kMeasuringWindow)
        hat::ShowGrips(nr, colour);
    else if (isCross(kind) || (kind >= scro::kGoniometer && kind <= scro::kFixedRadiusMeter) || isDiffPoints(kind))
        scro::SetObjectColour(nr, colour);
    RedisplayUnlessLive();
    return kOk;
}

int32_t Size(int32_t nr, int32_t x, int32_t y, int32_t colour, CornerOutputs out, float* radiusMm, float* angle) {
    kxb::LibGuard guard;
    const IntPoint p = dragPoint(x, y);
    // Outputs are zeroed before the number check, so unlike Move a 403 here leaves them 0.
    out.zero();
    put(radiusMm, 0.0f);
    put(angle, 0.0f);
    scro::ScreenObjectSlot* s = scro::Slot(nr);
    if (!s) return kBadNumber;
    const int32_t kind = s->kind;
    if (kind == scro::kMeasuringWindow) {
        // A dashed window is sized through its grip; otherwise the pointer sets its second corner.
        if (s->dashed)
            scro::SizeWindowByGrip(nr, p.x, p.y, colour);
        else
            hat::SetWindowEnd(nr, p.x, p.y, colour, {});
        out.write(*s);
    } else if (isRadiusMeter(kind)) {
        // Read from SYSTEM on every size step, so a change takes effect during a drag.
        if (plat::profileInt("SYSTEM", kMoveRadiusKey, 0) == 0) {
            hat::SetRadiusThroughPoint(nr, p.x, p.y, radiusMm);
        } else {
            // With MovRad set the pointer becomes the centre and the radius is its distance to the
            // stored second point. Example: distance 50, zoom divisor 2, pixel size 10: radiusPx
            // 25, radiusMm 0.25, and the output 4 * 50 * 10 / 2000 = 1.0. An unusable pixel size
            // gives 0 mm.
            s->x1 = lessScrollX(p.x);
            s->y1 = lessScrollY(p.y);
            const int32_t d = mat::pointDistance(plat::roundToInt(s->x1), plat::roundToInt(s->y1),
                                                 plat::roundToInt(s->x2), plat::roundToInt(s->y2));
            const double zoom = scro::zoomDivisor();
            const double storedSizeY = scro::Store().pixelSizeY;
            const double pixelSizeY = scro::usableSize(storedSizeY) ? storedSizeY : 0.0;
            s->radiusPx = d / zoom;
            s->radiusMm = d / zoom * pixelSizeY / 1000.0;
            put(radiusMm, kMoveRadiusOutputFactor * d * pixelSizeY / (zoom * 1000.0));
        }
        out.write(*s);
    } else if (isCross(kind)) {
        // Sizing a cross moves its point, as a move does.
        s->x1 = lessScrollX(p.x);
        s->y1 = lessScrollY(p.y);
        out.write(*s);
    } else if (isGoniometer(kind)) {
        // The goniometer's end point is set here, and the angle pointer is handed on to the hat
        // call.
        hat::SetGoniometerEnd(nr, p.x, p.y, angle, {});
        out.write(*s);
    } else if (isDiffPoints(kind)) {
        s->x2 = lessScrollX(p.x);
        s->y2 = lessScrollY(p.y);
        // The stored difference distance is recomputed after the second point changes.
        scro::UpdateDiffDistance(nr);
        out.write(*s);
    }
    RedisplayUnlessLive();
    return kOk;
}

// out5 and out6 are only ever zeroed. Outputs are zeroed before the number check, so 403 leaves
// zeros.
int32_t StopSize(int32_t nr, int32_t colour, CornerOutputs out, float* out5, float* out6) {
    kxb::LibGuard guard;
    out.zero();
    put(out5, 0.0f);
    put(out6, 0.0f);
    scro::ScreenObjectSlot* s = scro::Slot(nr);
    if (!s) return kBadNumber;
    const int32_t kind = s->kind;
    if (kind == scro::kMeasuringWindow) {
        // Ends the window's sizing state: size start set again, grips hidden, no corner taken.
        s->sizeStart = true;
        s->gripsShown = false;
        s->sizing = false;
        s->sizeX = s->sizeY = scro::SizeCorner::None;
        setBothColours(*s, colour);
        out.write(*s);
    } else if (isRadiusMeter(kind) || isGoniometer(kind) || isDiffPoints(kind)) {
        setBothColours(*s, colour);
        out.write(*s);
    } else if (isCross(kind)) {
        setBothColours(*s, colour);
        // Only full-line crosses report their corners; the thin ones leave the outputs at 0.
        if (kind == scro::kCursorCrossFullLines || kind == scro::kFixedCrossFullLines) out.write(*s);
    }
    RedisplayUnlessLive();
    return kOk;
}

}  // namespace

}  // namespace scr

extern "C" {

// On an exception the selection exports give 402 when they take a point and 403 when they take a
// number, except SCR_SELECTWINDOW, which gives 403 though it takes a point.
ZVK_KXBD_API int32_t SCR_SELECT(int32_t x, int32_t y, int32_t* cls, int32_t colour) {
    return scr::lockedExport("SCR_Select", scr::kOutsideBand, [&] { return scr::Select(x, y, cls, colour); });
}

ZVK_KXBD_API int32_t SCR_SELECTOBJECT(int32_t nr, int32_t* cls, int32_t colour) {
    return scr::lockedExport("SCR_SelectObject", scr::kBadNumber, [&] { return scr::SelectObject(nr, cls, colour); });
}

ZVK_KXBD_API int32_t SCR_DESELECT(int32_t x, int32_t y) {
    return scr::lockedExport("SCR_DeSelect", scr::kOutsideBand, [&] { return scr::Deselect(x, y); });
}

ZVK_KXBD_API int32_t SCR_DESELECTOBJECT(int32_t nr) {
    return scr::lockedExport("SCR_DeSelectObject", scr::kBadNumber, [&] { return scr::DeselectObject(nr); });
}

ZVK_KXBD_API int32_t SCR_SELECTWINDOW(int32_t x, int32_t y, int32_t* nr, int32_t colour) {
    return scr::lockedExport("SCR_SelectWindow", scr::kBadNumber, [&] { return scr::SelectWindow(x, y, nr, colour); });
}

ZVK_KXBD_API int32_t SCR_DELETE(int32_t nr) {
    return scr::lockedExport("SCR_Delete", scr::kBadNumber, [&] { return scr::Delete(nr); });
}

// All drag and size exports give 403 on an exception.
ZVK_KXBD_API int32_t SCR_STARTMOVEOBJECT(int32_t nr, int32_t colour) {
    return scr::lockedExport("SCR_StartMoveObject", scr::kBadNumber, [&] { return scr::StartMove(nr, colour); });
}

ZVK_KXBD_API int32_t SCR_MOVEOBJECT(int32_t nr, int32_t x, int32_t y, int32_t colour, int32_t* x1, int32_t* y1,
                                    int32_t* x2, int32_t* y2) {
    // The four corner pointers are bundled into CornerOutputs; each may be null.
    return scr::lockedExport("SCR_MoveObject", scr::kBadNumber,
                             [&] { return scr::Move(nr, x, y, colour, {x1, y1, x2, y2}); });
}

ZVK_KXBD_API int32_t SCR_STOPMOVEOBJECT(int32_t nr, int32_t colour, int32_t* x1, int32_t* y1, int32_t* x2,
                                        int32_t* y2) {
    return scr::lockedExport("SCR_StopMoveObject", scr::kBadNumber,
                             [&] { return scr::StopMove(nr, colour, {x1, y1, x2, y2}); });
}

ZVK_KXBD_API int32_t SCR_STARTSIZEOBJECT(int32_t nr, int32_t colour) {
    return scr::lockedExport("SCR_StartSizeObject", scr::kBadNumber, [&] { return scr::StartSize(nr, colour); });
}

ZVK_KXBD_API int32_t SCR_SIZEOBJECT(int32_t nr, int32_t x, int32_t y, int32_t colour, int32_t* x1, int32_t* y1,
                                    int32_t* x2, int32_t* y2, float* radiusMm, float* angle) {
    return scr::lockedExport("SCR_SizeObject", scr::kBadNumber,
                             [&] { return scr::Size(nr, x, y, colour, {x1, y1, x2, y2}, radiusMm, angle); });
}

ZVK_KXBD_API int32_t SCR_STOPSIZEOBJECT(int32_t nr, int32_t colour, int32_t* x1, int32_t* y1, int32_t* x2,
                                        int32_t* y2, float* out5, float* out6) {
    return scr::lockedExport("SCR_StopSizeObject", scr::kBadNumber,
                             [&] { return scr::StopSize(nr, colour, {x1, y1, x2, y2}, out5, out6); });
}

}  // extern "C"
