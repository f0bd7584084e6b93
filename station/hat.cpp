/*
 * Implements the direct edits of one screen object that hat.h declares, plus their extern "C" HAT_
 * exports. Each core takes the library lock and looks up the object's slot, answering kBadNumber
 * when there is none. It then writes slot fields or calls scro setters, reports the result through
 * the optional outputs, and redraws when the picture is not live. Placement points are turned into
 * stored coordinates by subtracting the display's scroll offsets. Band checks work on the display
 * position, which also adds the zoom origin. Each export hands its name, a fallback result and a
 * lambda over the core to scr::lockedExport.
 */
#include "station/hat.h"

#include <cmath>
#include <cstring>

#include "ZVK_KXBd.h"
#include "measure/scro_coords.h"
#include "measure/scro_hit.h"
#include "measure/tasks.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "picture/mat.h"
#include "platform/numeric.h"
#include "station/scr_common.h"

namespace hat {

namespace {

using scr::put;

// The end point of a goniometer may lie this far from the field's origin
// (display pixels plus the zoom origin), in either axis.
constexpr int64_t kEndPointReach = 512;

// The red that marks a fixed radius meter.
constexpr int32_t kFixedRadiusColour = 255;

// Each edit that takes an object number checks this first, so an unknown number changes nothing
// before kBadNumber is returned.
scro::ScreenObjectSlot* slotOrNull(int32_t nr) { return scro::Slot(nr); }

// Converts a stored pixel point to millimetres; put leaves a null MmOut member unwritten, so
// callers may ask for x only, y only or neither.
void putMm(MmOut out, double x, double y) {
    put(out.xMm, scro::PixelToMmX(x));
    put(out.yMm, scro::PixelToMmY(y));
}

const fgio::DisplayState& display() { return fgio::displayState(); }

}  // namespace

int32_t SetWindowEnd(int32_t nr, int32_t x, int32_t y, int32_t colour, MmOut out) {
    kxb::LibGuard guard;
    if (!slotOrNull(nr)) return scr::kBadNumber;
    const scro::ZoomOrigin z = scro::GetZoomOrigin();
    const int64_t sx = display().scrollX;
    const int64_t sy = display().scrollY;
    // The band applies to where the point is shown: placement point less the
    // scroll offset, plus the zoom origin.
    int32_t px = plat::saturateToInt32(x - sx + z.x);
    int32_t py = plat::saturateToInt32(y - sy + z.y);
    int32_t result = scr::kOk;
    double placeX = x;
    double placeY = y;
    // When the band moved the point, the shift is undone to get back to placement coordinates.
    // Example: x = 300, scroll 100, zoom origin 20 gives px = 220; if the band pulls px to 200,
    // placeX = 200 - 20 + 100 = 280.
    if (scro::ClampToPlacementBand(px, py)) {
        result = scr::kOutsideBand;
        placeX = static_cast<double>(px) - z.x + sx;
        placeY = static_cast<double>(py) - z.y + sy;
    }
    // The corner and the millimetre outputs use the same possibly limited point, so the caller
    // sees where the corner actually went.
    scro::SetSecondCorner(nr, colour, placeX, placeY);
    putMm(out, placeX, placeY);
    scr::RedisplayIfNotLive();
    return result;
}

int32_t SetWindowEndDisplay(int32_t nr, int32_t x, int32_t y, int32_t colour, MmOut out) {
    kxb::LibGuard guard;
    if (!slotOrNull(nr)) return scr::kBadNumber;
    // ClampToPlacementBand limits x and y in place; the corner is then set at the limited point,
    // and result only records whether it moved.
    const int32_t result = scro::ClampToPlacementBand(x, y) ? scr::kOutsideBand : scr::kOk;
    scro::SetSecondCorner(nr, colour, x, y);
    putMm(out, x, y);
    scr::RedisplayIfNotLive();
    return result;
}

int32_t SetRadiusMeterCentre(int32_t nr, int32_t x, int32_t y, float* radiusMm, MmOut out) {
    kxb::LibGuard guard;
    scro::ScreenObjectSlot* s = slotOrNull(nr);
    if (!s) return scr::kBadNumber;
    // The centre is stored with the scroll offset removed. The radius is not touched, so the
    // reported radius is the meter's existing one around the new centre.
    s->x1 = static_cast<double>(x) - display().scrollX;
    s->y1 = static_cast<double>(y) - display().scrollY;
    // The centre as SCR_WHEREIS reports it.
    putMm(out, s->x1, s->y1);
    put(radiusMm, tasks::GetCircleResult(nr).radius);
    scr::RedisplayIfNotLive();
    return scr::kOk;
}

int32_t SetRadiusMeterRadius(int32_t nr, float radiusMm) {
    kxb::LibGuard guard;
    if (!slotOrNull(nr)) return scr::kBadNumber;
    // A NaN or infinite radius is refused with kFailed before the object is touched.
    if (!scr::finite(radiusMm)) return scr::kFailed;
    scro::SetRadiusMm(nr, radiusMm);
    scr::RedisplayIfNotLive();
    return scr::kOk;
}

int32_t FixRadiusMeter(int32_t nr, float* radiusMm, MmOut out) {
    kxb::LibGuard guard;
    scro::ScreenObjectSlot* s = slotOrNull(nr);
    if (!s) return scr::kBadNumber;
    // Only the kind and colour change; the centre and radius stay, so the reported values are
    // those of the meter as it was.
    s->kind = scro::kFixedRadiusMeter;
    scro::SetObjectColour(nr, kFixedRadiusColour);
    putMm(out, s->x1, s->y1);
    put(radiusMm, tasks::GetCircleResult(nr).radius);
    scr::RedisplayIfNotLive();
    return scr::kOk;
}

int32_t SetGoniometerEnd(int32_t nr, int32_t x, int32_t y, float* angle, MmOut out) {
    kxb::LibGuard guard;
    scro::ScreenObjectSlot* s = slotOrNull(nr);
    if (!s) return scr::kBadNumber;
    const scro::ZoomOrigin z = scro::GetZoomOrigin();
    // The reach test adds the zoom origin to the raw point without the scroll. Example: x = 500,
    // zoom origin x = 20 gives 520 > 512, so kOutsideBand with the end point unchanged. The int64
    // casts keep the sum from overflowing.
    if (std::llabs(static_cast<int64_t>(x) + z.x) > kEndPointReach ||
        std::llabs(static_cast<int64_t>(y) + z.y) > kEndPointReach)
        return scr::kOutsideBand;
    s->x2 = static_cast<double>(x) - display().scrollX;
    s->y2 = static_cast<double>(y) - display().scrollY;
    putMm(out, s->x2, s->y2);
    // The angle is read after the new end point is stored, so it reflects the moved end.
    put(angle, scro::GoniometerAngle(nr));
    scr::RedisplayIfNotLive();
    return scr::kOk;
}

int32_t SetGoniometerToAngle(int32_t nr, float angle) {
    kxb::LibGuard guard;
    if (!slotOrNull(nr)) return scr::kBadNumber;
    if (!scr::finite(angle)) return scr::kFailed;
    scro::SetGoniometerAngle(nr, false, angle);
    scr::RedisplayIfNotLive();
    return scr::kOk;
}

int32_t ShowGrips(int32_t nr, int32_t colour) {
    kxb::LibGuard guard;
    scro::ScreenObjectSlot* s = slotOrNull(nr);
    // Any other kind, such as a radius meter, gets kBadNumber, not a separate code.
    if (!s || s->kind != scro::kMeasuringWindow) return scr::kBadNumber;
    s->gripsShown = true;
    scro::SetObjectColour(nr, colour);
    scr::RedisplayIfNotLive();
    return scr::kOk;
}

int32_t SetRadiusThroughPoint(int32_t nr, int32_t x, int32_t y, float* radiusMm) {
    kxb::LibGuard guard;
    scro::ScreenObjectSlot* s = slotOrNull(nr);
    if (!s || (s->kind != scro::kRadiusMeter && s->kind != scro::kFixedRadiusMeter)) return scr::kBadNumber;
    // The point is shifted by the scroll and limited to the band; the radius is then measured to
    // the limited point, so result 402 still changes the radius.
    int32_t px = plat::saturateToInt32(static_cast<int64_t>(x) - display().scrollX);
    int32_t py = plat::saturateToInt32(static_cast<int64_t>(y) - display().scrollY);
    const int32_t result = scro::ClampToPlacementBand(px, py) ? scr::kOutsideBand : scr::kOk;
    // The distance is taken between integer points, the centre rounded, so the radius is whole
    // display pixels before the zoom divides it.
    const int32_t d = mat::pointDistance(plat::roundToInt(s->x1), plat::roundToInt(s->y1), px, py);
    const double zoom = scro::zoomDivisor();
    const double storedSizeY = scro::Store().pixelSizeY;
    // An unusable stored pixel size makes the millimetre radius 0 while the pixel radius is still
    // set.
    const double pixelSizeY = scro::usableSize(storedSizeY) ? storedSizeY : 0.0;
    // Example: d = 100, zoom divisor 2, pixel size 5 gives radiusPx = 50 and radiusMm = 100 / 2 *
    // 5 / 1000 = 0.25; the reported value is the same product in another order.
    s->radiusPx = d / zoom;
    s->radiusMm = d / zoom * pixelSizeY / 1000.0;
    put(radiusMm, pixelSizeY * d / (zoom * 1000.0));
    scr::RedisplayIfNotLive();
    return result;
}

int32_t MakeGreyScale(int32_t g1, int32_t g2, int32_t colour) {
    kxb::LibGuard guard;
    // No slot lookup here: CreateScreenObject picks the slot and its answer, the new object number
    // or a failure, is returned as is. g1 and g2 are its two parameters.
    return scro::CreateScreenObject(scro::kGreyValueScale, colour, g1, g2);
}

int32_t MakeGreyProfile(int32_t colour) {
    kxb::LibGuard guard;
    return scro::CreateScreenObject(scro::kGreyValueProfile, colour, 0.0, 0.0);
}

int32_t ShowProfile(int32_t nr, const scro::ProfileData& points, int32_t min, int32_t max) {
    kxb::LibGuard guard;
    if (!slotOrNull(nr)) return scr::kBadNumber;
    // Unlike the other edits, this one does not call RedisplayIfNotLive after storing the profile.
    scro::SetProfileData(nr, points, min, max);
    return scr::kOk;
}

}  // namespace hat

// ---- Exports ------------------------------------------------------------------------

static_assert(sizeof(TProfilePoint) == sizeof(scro::ProfilePoint), "profile points are two int32");
// These checks make the memcpy in HAT_SWLGT copy exactly the caller's block of
// ZVK_PROFILE_POINT_COUNT two-int32 points.
static_assert(sizeof(scro::ProfileData) == ZVK_PROFILE_POINT_COUNT * sizeof(TProfilePoint), "profile block layout");

extern "C" {

// HAT_TWTXY ("window end at x, y"): second corner of a window.
ZVK_KXBD_API int32_t HAT_TWTXY(int32_t nr, int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm) {
    // The edit exports pass kBadNumber as their fallback; the two create exports pass kFailed.
    return scr::lockedExport("HAT_TWTXY", scr::kBadNumber,
                             [&] { return hat::SetWindowEnd(nr, x, y, colour, {xMm, yMm}); });
}

// HAT_DWEATXY: second corner of a window at a display point.
ZVK_KXBD_API int32_t HAT_DWEATXY(int32_t nr, int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm) {
    return scr::lockedExport("HAT_DWEATXY", scr::kBadNumber,
                             [&] { return hat::SetWindowEndDisplay(nr, x, y, colour, {xMm, yMm}); });
}

// HAT_RMCENTER ("radius meter centre").
ZVK_KXBD_API int32_t HAT_RMCENTER(int32_t nr, int32_t x, int32_t y, float* radiusMm, float* xMm, float* yMm) {
    return scr::lockedExport("HAT_RMCENTER", scr::kBadNumber,
                             [&] { return hat::SetRadiusMeterCentre(nr, x, y, radiusMm, {xMm, yMm}); });
}

// HAT_RMRAD ("radius meter radius").
ZVK_KXBD_API int32_t HAT_RMRAD(int32_t nr, float radiusMm) {
    return scr::lockedExport("HAT_RMRAD", scr::kBadNumber, [&] { return hat::SetRadiusMeterRadius(nr, radiusMm); });
}

// HAT_RMFIX ("radius meter fixed").
ZVK_KXBD_API int32_t HAT_RMFIX(int32_t nr, int32_t /*notRead*/, float* radiusMm, float* xMm, float* yMm) {
    return scr::lockedExport("HAT_RMFIX", scr::kBadNumber,
                             [&] { return hat::FixRadiusMeter(nr, radiusMm, {xMm, yMm}); });
}

// HAT_GMEND ("goniometer end").
ZVK_KXBD_API int32_t HAT_GMEND(int32_t nr, int32_t x, int32_t y, float* angle, float* xMm, float* yMm) {
    return scr::lockedExport("HAT_GMEND", scr::kBadNumber,
                             [&] { return hat::SetGoniometerEnd(nr, x, y, angle, {xMm, yMm}); });
}

// HAT_GMANGLE ("goniometer angle").
ZVK_KXBD_API int32_t HAT_GMANGLE(int32_t nr, float angle) {
    return scr::lockedExport("HAT_GMANGLE", scr::kBadNumber, [&] { return hat::SetGoniometerToAngle(nr, angle); });
}

// HAT_SHOWWTP ("show window grips").
ZVK_KXBD_API int32_t HAT_SHOWWTP(int32_t nr, int32_t colour) {
    return scr::lockedExport("HAT_SHOWWTP", scr::kBadNumber, [&] { return hat::ShowGrips(nr, colour); });
}

// HAT_RADMPOINT ("radius meter through a point").
ZVK_KXBD_API int32_t HAT_RADMPOINT(int32_t nr, int32_t x, int32_t y, int32_t /*colourNotUsed*/, float* radiusMm) {
    return scr::lockedExport("HAT_RADMPOINT", scr::kBadNumber,
                             [&] { return hat::SetRadiusThroughPoint(nr, x, y, radiusMm); });
}

// HAT_DFSKL ("define grey scale").
ZVK_KXBD_API int32_t HAT_DFSKL(int32_t g1, int32_t g2, int32_t colour) {
    return scr::lockedExport("HAT_DFSKL", scr::kFailed, [&] { return hat::MakeGreyScale(g1, g2, colour); });
}

// HAT_DFLGT ("define grey line").
ZVK_KXBD_API int32_t HAT_DFLGT(int32_t colour) {
    return scr::lockedExport("HAT_DFLGT", scr::kFailed, [&] { return hat::MakeGreyProfile(colour); });
}

// HAT_SWLGT ("show grey line"): 2001 points copied from the caller's block.
ZVK_KXBD_API int32_t HAT_SWLGT(const TProfilePoint* points, int32_t nr, int32_t min, int32_t max,
                               int32_t /*notRead*/) {
    // A null block is refused before the lock is taken.
    if (!points) return scr::kFailed;
    return scr::lockedExport("HAT_SWLGT", scr::kFailed, [&] {
        scro::ProfileData copy;
        // The whole block, sizeof copy bytes, is read, so the caller's buffer must hold every
        // profile point even though fewer are drawn.
        std::memcpy(static_cast<void*>(copy.data()), points, sizeof copy);
        return hat::ShowProfile(nr, copy, min, max);
    });
}

}  // extern "C"
