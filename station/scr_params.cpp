// The SCR_ exports that read and write an object's geometry as numbers:
// position of its first point, count by class, parameters in store
// coordinates and in millimetres and degrees.
#include <cmath>
#include <initializer_list>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf_place.h"
#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "measure/tasks.h"
#include "picture/fgio.h"
#include "platform/numeric.h"
#include "station/hat.h"
#include "station/scr.h"
#include "station/scr_common.h"

namespace scr {

namespace {

// A window placed in millimetres is kept within these (store coordinates):
// a coordinate beyond +-kWindowReach * zoom becomes kWindowHigh or kWindowLow.
constexpr double kWindowReach = 511.0;
// Example with zoom divisor 1: a window coordinate of 600 becomes 511 and -600 becomes 0; the
// replacements stay 511 and 0 whatever the zoom, while the reach scales with it.
constexpr double kWindowHigh = 511.0;
constexpr double kWindowLow = 0.0;

// Kind groups by the order of the scro kind constants: isCross and isDiffPoints take the whole
// range between their ends.
bool isCross(int32_t kind) { return kind >= scro::kCursorCross && kind <= scro::kFixedCrossFullLines; }
bool isRadiusMeter(int32_t kind) { return kind == scro::kRadiusMeter || kind == scro::kFixedRadiusMeter; }
bool isGoniometer(int32_t kind) { return kind == scro::kGoniometer || kind == scro::kFixedGoniometer; }
bool isDiffPoints(int32_t kind) { return kind >= scro::kDiffPointsX && kind <= scro::kDiffPointsDiagonal; }

// MmRectToObject: the corners of slot n from millimetres (x right, y up,
// from the coordinate centre), computed in singles; windows limited. False
// (nothing changed) while a pixel size cannot be used or a result would not
// be finite.
bool MmRectToObject(int32_t n, double x1, double y1, double x2, double y2) {
    scro::ScreenObjectSlot* s = scro::Slot(n);
    const scro::ScreenObjectStore& st = scro::Store();
    // A number without a slot, or either pixel size unusable, gives false before anything is
    // computed.
    if (!s || !scro::usableSize(st.pixelSizeX) || !scro::usableSize(st.pixelSizeY)) return false;
    const fgio::DisplayState& d = fgio::displayState();
    const double zoom = scro::zoomDivisor();
    // Millimetres to store coordinates: centre plus mm * 1000 / pixel size * zoom, with y
    // subtracted because y grows upwards. Example: mm = 2, pixel size 10, zoom 1, centre 256 gives
    // x = 456 and, for y, 56. The sum is rounded to a single as well as the product.
    const auto toX = [&](double mm) {
        return static_cast<float>(d.coordinateCentreX + static_cast<float>(mm * 1000.0 / st.pixelSizeX * zoom));
    };
    const auto toY = [&](double mm) {
        return static_cast<float>(d.coordinateCentreY - static_cast<float>(mm * 1000.0 / st.pixelSizeY * zoom));
    };
    // A single that overflowed is infinite here: windows turn it into 511 or 0, every other kind
    // fails the finite check below.
    double v[4] = {toX(x1), toY(y1), toX(x2), toY(y2)};
    if (s->kind == scro::kMeasuringWindow) {
        // Also a coordinate that overflowed the single range.
        for (double& c : v) {
            if (c > kWindowReach * zoom)
                c = kWindowHigh;
            else if (c < -kWindowReach * zoom)
                c = kWindowLow;
        }
    }
    // All four are checked before the first store, so a false return never leaves half of the slot
    // changed.
    for (double c : v)
        if (!std::isfinite(c)) return false;
    s->x1 = v[0];
    s->y1 = v[1];
    s->x2 = v[2];
    s->y2 = v[3];
    return true;
}

// Store coordinates to millimetres from the coordinate centre (y up).
struct MmPoint {
    double x = 0.0;
    double y = 0.0;
};
// The inverse of MmRectToObject's conversion: x = 456 with centre 256, pixel size 10 and zoom 1
// gives (456 - 256) * 10 * 0.001 = 2 mm. An unusable pixel size leaves that axis at 0 instead of
// failing.
MmPoint storeToMm(double x, double y) {
    const scro::ScreenObjectStore& st = scro::Store();
    const fgio::DisplayState& d = fgio::displayState();
    const double zoom = scro::zoomDivisor();
    MmPoint p;
    if (scro::usableSize(st.pixelSizeX)) p.x = (x - d.coordinateCentreX) * (st.pixelSizeX / zoom) * 0.001;
    if (scro::usableSize(st.pixelSizeY)) p.y = (d.coordinateCentreY - y) * (st.pixelSizeY / zoom) * 0.001;
    return p;
}

// count starts at -1, so it reads -1 unless CountObjects sets it; the result code is CountObjects'
// own.
int32_t ObjectCount(int32_t cls, int32_t* count) {
    kxb::LibGuard guard;
    int32_t n = -1;
    const int32_t result = scro::CountObjects(cls, n);
    put(count, n);
    return result;
}

// Store-coordinate setter keyed on the slot's kind: windows take the display point x, y as their
// second corner, radius meters the radius, goniometers the angle, crosses only the colour. The
// angle or radius is checked finite before anything changes, so -1 leaves the object as it was.
// Kinds not listed, such as difference points, change nothing yet still redisplay and return 0.
int32_t SetObjectParams(int32_t nr, int32_t colour, float angle, float radius, int32_t x, int32_t y) {
    kxb::LibGuard guard;
    scro::ScreenObjectSlot* s = scro::Slot(nr);
    if (!s) return kBadNumber;
    const int32_t kind = s->kind;
    if (kind == scro::kMeasuringWindow) {
        hat::SetWindowEndDisplay(nr, x, y, colour, {});
        scro::SetObjectColour(nr, colour);  // colour and previous colour both the given one
    } else if (isRadiusMeter(kind)) {
        if (!finite(radius)) return kFailed;
        hat::SetRadiusMeterRadius(nr, radius);
        scro::SetObjectColour(nr, colour);
    } else if (isCross(kind)) {
        scro::SetObjectColour(nr, colour);
    } else if (isGoniometer(kind)) {
        if (!finite(angle)) return kFailed;
        hat::SetGoniometerToAngle(nr, angle);
        scro::SetObjectColour(nr, colour);
    }
    RedisplayUnlessLive();
    return kOk;
}

// A number without a slot returns 403 with no output written; otherwise every output is first
// zeroed, so kinds not handled below report only their colour.
int32_t GetObjectParams(int32_t nr, int32_t* colour, float* angle, float* radius, int32_t* x1, int32_t* y1,
                        int32_t* x2, int32_t* y2) {
    kxb::LibGuard guard;
    const scro::ScreenObjectSlot* s = scro::Slot(nr);
    if (!s) return kBadNumber;
    for (int32_t* out : {colour, x1, y1, x2, y2}) put(out, 0);
    put(angle, 0.0f);
    put(radius, 0.0f);
    put(colour, s->colour);
    const auto r = [](double v) { return plat::roundToInt(v); };
    const int32_t kind = s->kind;
    // Windows and goniometers report both stored corners; radius meters and crosses repeat their
    // first point as the second.
    if (kind == scro::kMeasuringWindow || isGoniometer(kind)) {
        put(x1, r(s->x1));
        put(y1, r(s->y1));
        put(x2, r(s->x2));
        put(y2, r(s->y2));
        if (isGoniometer(kind)) put(angle, s->angle1);
    } else if (isRadiusMeter(kind) || isCross(kind)) {
        put(x1, r(s->x1));
        put(y1, r(s->y1));
        put(x2, r(s->x1));
        put(y2, r(s->y1));
        // The radius comes from the circle result of task nr, not from the slot.
        if (isRadiusMeter(kind)) put(radius, tasks::GetCircleResult(nr).radius);
    }
    return kOk;
}

// The millimetre counterpart of GetObjectParams: on 403 nothing is written; otherwise all reals
// are zeroed, colour is set, and only windows, difference points, radius meters, crosses and
// goniometers get converted corners.
int32_t GetObjectParamsRealWorld(int32_t nr, int32_t* colour, float* angle, float* radius, float* x1, float* y1,
                                 float* x2, float* y2) {
    kxb::LibGuard guard;
    const scro::ScreenObjectSlot* s = scro::Slot(nr);
    if (!s) return kBadNumber;
    for (float* out : {angle, radius, x1, y1, x2, y2}) put(out, 0.0f);
    put(colour, s->colour);
    const int32_t kind = s->kind;
    if (!(kind == scro::kMeasuringWindow || isDiffPoints(kind) || isRadiusMeter(kind) || isCross(kind) ||
          isGoniometer(kind)))
        return kOk;
    const MmPoint a = storeToMm(s->x1, s->y1);
    const MmPoint b = storeToMm(s->x2, s->y2);
    put(x1, a.x);
    put(y1, a.y);
    put(x2, b.x);
    put(y2, b.y);
    switch (kind) {
        case scro::kDiffPointsX:
            // Signed, first point less second: a first point 2 mm right of the second gives 2, the
            // other way round -2. For the Y kind the y axis points up, so a first point above the
            // second is positive.
            put(radius, a.x - b.x);
            break;
        case scro::kDiffPointsY:
            put(angle, 90.0f);
            put(radius, a.y - b.y);
            break;
        case scro::kDiffPointsDiagonal:
            put(radius, std::hypot(a.x - b.x, a.y - b.y));
            break;
        case scro::kRadiusMeter:
        case scro::kFixedRadiusMeter:
            put(radius, tasks::GetCircleResult(nr).radius);
            break;
        case scro::kGoniometer:
        case scro::kFixedGoniometer:
            put(angle, s->angle1);
            break;
        default:
            break;
    }
    return kOk;
}

}  // namespace

// Outside the anonymous namespace, as scr_objects.cpp calls it too. A number without a slot gives
// 403 with both outputs untouched.
int32_t WhereIs(int32_t nr, float* xMm, float* yMm) {
    kxb::LibGuard guard;
    const scro::ScreenObjectSlot* s = scro::Slot(nr);
    if (!s) return kBadNumber;
    put(xMm, scro::PixelToMmX(s->x1));
    put(yMm, scro::PixelToMmY(s->y1));
    return kOk;
}

// Accepts 0..50 and the two pseudo objects; all six reals must be finite before anything changes,
// while colour is not checked. The DXF picture uses only x1, y1, as its centre offset.
int32_t SetObjectParamsRealWorld(int32_t nr, int32_t colour, float angle, float radius, float x1, float y1,
                                 float x2, float y2) {
    kxb::LibGuard guard;
    if (!isObjectOrPseudo(nr)) return kBadNumber;
    for (float v : {angle, radius, x1, y1, x2, y2})
        if (!finite(v)) return kFailed;
    // The point chain has no parameters this call sets.
    if (nr == scro::PointChainIndex) return kOk;
    if (nr == scro::DxfPictureIndex) {
        hd::SetCentreOffsetMm(x1, y1);
        return kOk;
    }
    scro::ScreenObjectSlot* s = scro::Slot(nr);
    const int32_t kind = s->kind;
    if (kind == scro::kMeasuringWindow) {
        if (!MmRectToObject(nr, x1, y1, x2, y2)) return kFailed;
        scro::SetObjectColour(nr, colour);
    } else if (isRadiusMeter(kind)) {
        // So (0, 0, 30, 90) changes only the arc, while (0, 0, 0, 0) takes the other branch and
        // puts the centre on the coordinate centre.
        if (x1 == 0.0f && y1 == 0.0f && (x2 != 0.0f || y2 != 0.0f)) {
            // Only the arc: centre, radius and colour stay.
            s->displayAngle = x2;
            s->arcEnd = y2;
        } else {
            if (!MmRectToObject(nr, x1, y1, x1, y1)) return kFailed;
            hat::SetRadiusMeterRadius(nr, radius);
            scro::SetObjectColour(nr, colour);
        }
    } else if (isCross(kind)) {
        if (!MmRectToObject(nr, x1, y1, x1, y1)) return kFailed;
        scro::SetObjectColour(nr, colour);
    } else if (isGoniometer(kind)) {
        // The first call, with both corners on the first point, decides failure; the second then
        // sets the second corner from x2, y2.
        if (!MmRectToObject(nr, x1, y1, x1, y1)) return kFailed;
        MmRectToObject(nr, x1, y1, x2, y2);
        hat::SetGoniometerToAngle(nr, angle);
        scro::SetObjectColour(nr, colour);
    } else if (kind == scro::kDistanceLine) {
        if (!MmRectToObject(nr, x1, y1, x2, y2)) return kFailed;
        s->distance = angle;  // this kind carries its distance (mm) in the angle argument
        scro::SetObjectColour(nr, colour);
    }
    // Kinds not handled above, such as difference points, change nothing but are still redisplayed
    // with result 0.
    RedisplayUnlessLive();
    return kOk;
}

}  // namespace scr

extern "C" {

// An exception gives 403 here; SCR_OBJECTCOUNT below gives 0 and the parameter calls -1.
ZVK_KXBD_API int32_t SCR_WHEREIS(int32_t nr, float* xMm, float* yMm) {
    return scr::lockedExport("SCR_WhereIs", scr::kBadNumber, [&] { return scr::WhereIs(nr, xMm, yMm); });
}

ZVK_KXBD_API int32_t SCR_OBJECTCOUNT(int32_t cls, int32_t* count) {
    return scr::lockedExport("SCR_ObjectCount", 0, [&] { return scr::ObjectCount(cls, count); });
}

ZVK_KXBD_API int32_t SCR_SETOBJECTPARAMS(int32_t nr, int32_t colour, float angle, float radius, int32_t x,
                                         int32_t y) {
    return scr::lockedExport("SCR_SetObjectParams", scr::kFailed,
                             [&] { return scr::SetObjectParams(nr, colour, angle, radius, x, y); });
}

ZVK_KXBD_API int32_t SCR_SETOBJECTPARAMSREALWORLD(int32_t nr, int32_t colour, float angle, float radius, float x1,
                                                  float y1, float x2, float y2) {
    return scr::lockedExport("SCR_SetObjectParamsRealWorld", scr::kFailed, [&] {
        return scr::SetObjectParamsRealWorld(nr, colour, angle, radius, x1, y1, x2, y2);
    });
}

ZVK_KXBD_API int32_t SCR_GETOBJECTPARAMS(int32_t nr, int32_t* colour, float* angle, float* radius, int32_t* x1,
                                         int32_t* y1, int32_t* x2, int32_t* y2) {
    return scr::lockedExport("SCR_GetObjectParams", scr::kFailed,
                             [&] { return scr::GetObjectParams(nr, colour, angle, radius, x1, y1, x2, y2); });
}

ZVK_KXBD_API int32_t SCR_GETOBJECTPARAMSREALWORLD(int32_t nr, int32_t* colour, float* angle, float* radius,
                                                  float* x1, float* y1, float* x2, float* y2) {
    return scr::lockedExport("SCR_GetObjectParamsRealWorld", scr::kFailed, [&] {
        return scr::GetObjectParamsRealWorld(nr, colour, angle, radius, x1, y1, x2, y2);
    });
}

}  // extern "C"
