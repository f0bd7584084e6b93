/*
 * Converts between display pixels, overlay points and millimetres or degrees, and moves or
 * rescales the stored screen objects when the coordinate centre or the zoom changes. Each public
 * call except the zoom helpers and the centre offsets first runs EnsureStarted, then takes the
 * library lock and reads the shared fgio display state (scroll, zoom centre and factor, coordinate
 * centre) together with the store's pixel sizes and aspect. GetZoomOrigin writes the origin it
 * computes back into the display state, so every pixel conversion that calls it also refreshes
 * that shared value. ShiftObjectsWithCentre records the shift it applied, and the next call takes
 * that shift back out before applying the new one.
 */
#include "measure/scro_coords.h"

#include <algorithm>
#include <cmath>

#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "picture/mat.h"
#include "platform/numeric.h"

namespace scro {

namespace {

double pixelSizeX() { return Store().pixelSizeX; }
double pixelSizeY() { return Store().pixelSizeY; }

// Scales a value about the field's centre.
double aboutCentre(double v, double factor) { return (v - 256.0) * factor + 256.0; }

// Splits the angle into a tangent and a quadrant, multiplies the tangent by the store's aspect
// (correct) or divides it, then rebuilds an angle in the same quadrant. An unusable aspect or a
// non-finite angle gives 0.
double aspectAdjusted(double angle, bool correct) {
    const double aspect = Store().aspect;
    if (!usableSize(aspect) || !std::isfinite(angle)) return 0.0;
    const mat::TangentQuadrant tq = mat::splitAngle(static_cast<float>(angle));
    const double m = correct ? tq.t * aspect : tq.t / aspect;
    // The slope and the angle pass through single precision, as the
    // geometry family's exports hand them over.
    return static_cast<float>(mat::slopeAngle(static_cast<float>(m), tq.q));
}

}  // namespace


// ---- Zoom origin and centre ----------------------------------------------------------

ZoomOrigin GetZoomOrigin() {
    // The products are formed in 64 bits and clamped to the int32 range, so a large centre times
    // factor cannot overflow. Example: zoom centre (100, 50) at factor 2 gives origin (-200, 100);
    // only x is negated.
    kxb::LibGuard guard;
    fgio::DisplayState& d = fgio::displayState();
    const int64_t zx = -(static_cast<int64_t>(d.zoomCentreX) * d.zoomFactor);
    const int64_t zy = static_cast<int64_t>(d.zoomCentreY) * d.zoomFactor;
    d.zoomOriginX = static_cast<int32_t>(std::clamp<int64_t>(zx, INT32_MIN, INT32_MAX));
    d.zoomOriginY = static_cast<int32_t>(std::clamp<int64_t>(zy, INT32_MIN, INT32_MAX));
    return ZoomOrigin{d.zoomOriginX, d.zoomOriginY};
}

double zoomDivisor() {
    kxb::LibGuard guard;
    // The floor of 1 means a zero or negative factor never divides by zero in the conversions.
    return std::max(1, fgio::displayState().zoomFactor);
}

double CentreOffsetX() {
    // No lock is taken here; the caller must already hold it. The y form below has the opposite
    // sign because millimetres count y upwards.
    return 256.0 - fgio::displayState().coordinateCentreX;
}

double CentreOffsetY() {
    return fgio::displayState().coordinateCentreY - 256.0;
}

// ---- Pixels and millimetres --------------------------------------------------------------

float PixelToMmX(double x) {
    EnsureStarted();
    kxb::LibGuard guard;
    const double px = pixelSizeX();
    if (!usableSize(px)) return 0.0f;
    const fgio::DisplayState& d = fgio::displayState();
    // Worked example: x 300, scroll 0, pixel size 10, zoom 2, coordinate centre 256 gives picture
    // (44 * 10 / 2) / 1000 = 0.22 and centre 0, so 0.22 mm.
    const double zoom = zoomDivisor();
    // Each term is kept as a single before the two are added.
    const float picture = static_cast<float>(((x - 256.0 - d.scrollX) * px / zoom) / 1000.0);
    const float centre = static_cast<float>((256.0 - d.coordinateCentreX) * px / (zoom * 1000.0));
    return static_cast<float>(static_cast<double>(picture) + centre);
}

float PixelToMmY(double y) {
    EnsureStarted();
    kxb::LibGuard guard;
    const double py = pixelSizeY();
    if (!usableSize(py)) return 0.0f;
    const fgio::DisplayState& d = fgio::displayState();
    const double zoom = zoomDivisor();
    // The y value is flipped (256 - y) so points above the field's middle give positive
    // millimetres.
    const float picture = static_cast<float>(((256.0 - y + d.scrollY) * py / zoom) / 1000.0);
    const float centre = static_cast<float>((d.coordinateCentreY - 256.0) * py / (zoom * 1000.0));
    return static_cast<float>(static_cast<double>(picture) + centre);
}

float MmToPixelX(double mm) {
    EnsureStarted();
    kxb::LibGuard guard;
    const double px = pixelSizeX();
    if (!usableSize(px)) return 0.0f;
    const fgio::DisplayState& d = fgio::displayState();
    const ZoomOrigin z = GetZoomOrigin();
    // Inverse of PixelToMmX: mm * 1000 / px gives unzoomed pixels, the zoom centre is removed,
    // then the zoom is applied. Example: 0.22 mm, px 10, zoom 2, zoom centre 0, scroll 0, centre
    // 256 gives 256 + 22 * 2 = 300.
    return static_cast<float>(d.scrollX + d.coordinateCentreX - z.x + (mm * 1000.0 / px - d.zoomCentreX) * zoomDivisor());
}

float MmToPixelY(double mm) {
    EnsureStarted();
    kxb::LibGuard guard;
    const double py = pixelSizeY();
    if (!usableSize(py)) return 0.0f;
    const fgio::DisplayState& d = fgio::displayState();
    const ZoomOrigin z = GetZoomOrigin();
    // The zoomed term is subtracted because display y grows downwards while millimetres grow
    // upwards.
    return static_cast<float>(d.scrollY + d.coordinateCentreY - z.y - (mm * 1000.0 / py - d.zoomCentreY) * zoomDivisor());
}

float PixelToMmXNoCentre(double v) {
    EnsureStarted();
    kxb::LibGuard guard;
    const double px = pixelSizeX();
    if (!usableSize(px)) return 0.0f;
    const fgio::DisplayState& d = fgio::displayState();
    // No 256 and no coordinate-centre term; the zoom centre is added back in unzoomed pixels
    // before dividing by 1000.
    return static_cast<float>(((v - d.scrollX) * px / zoomDivisor() + d.zoomCentreX * px) / 1000.0);
}

float PixelToMmYNoCentre(double v) {
    EnsureStarted();
    kxb::LibGuard guard;
    const double py = pixelSizeY();
    if (!usableSize(py)) return 0.0f;
    const fgio::DisplayState& d = fgio::displayState();
    // Unlike PixelToMmY, v is not flipped and the scroll is added.
    return static_cast<float>(((v + d.scrollY) * py / zoomDivisor() + d.zoomCentreY * py) / 1000.0);
}

double RadiusPixelsToMm(double pixels) {
    EnsureStarted();
    kxb::LibGuard guard;
    const double py = pixelSizeY();
    // Neither the zoom nor the x pixel size is used: the radius is treated as unzoomed and scaled
    // by the y pixel size alone.
    return usableSize(py) ? pixels * py / 1000.0 : 0.0;
}

// ---- Angles ------------------------------------------------------------------------------

double AspectCorrectAngle(double angle) {
    EnsureStarted();
    kxb::LibGuard guard;
    return aspectAdjusted(angle, true);
}

double AspectUncorrectAngle(double angle) {
    EnsureStarted();
    kxb::LibGuard guard;
    return aspectAdjusted(angle, false);
}

// Reads the SYSTEM W45 mode from the store on each call.
double FoldAngle(double a) {
    EnsureStarted();
    kxb::LibGuard guard;
    const int32_t mode = Store().w45;
    // The test is written negated so that NaN fails it as well as values outside 0..360.
    if (!(a >= 0.0 && a <= 360.0)) return 0.0;  // NaN too
    // Mode 1 folds to the distance from the nearest multiple of 90, at most 45: 100 gives 10, 300
    // gives 30.
    if (mode == 1) {
        if (a <= 45.0) return a;
        if (a <= 90.0) return 90.0 - a;
        if (a <= 135.0) return a - 90.0;
        if (a <= 180.0) return 180.0 - a;
        if (a <= 225.0) return a - 180.0;
        if (a <= 270.0) return 270.0 - a;
        if (a <= 315.0) return a - 270.0;
        return 360.0 - a;
    }
    // Mode 2 gives the distance to 90 or 270: 100 gives 10, 30 gives 60.
    if (mode == 2) {
        if (a <= 90.0) return 90.0 - a;
        if (a <= 180.0) return a - 90.0;
        if (a <= 270.0) return 270.0 - a;
        return a - 270.0;
    }
    return 0.0;
}

// ---- Bulk moves --------------------------------------------------------------------------

void ShiftObjectsWithCentre() {
    EnsureStarted();
    kxb::LibGuard guard;
    fgio::DisplayState& d = fgio::displayState();
    ScreenObjectStore& st = Store();
    // nx and ny are the new offsets; ox and oy are the shift applied by the previous call, which
    // each point gets back before the new offset is removed.
    const double nx = 256.0 - d.coordinateCentreX;
    const double ny = 256.0 - d.coordinateCentreY;
    const double ox = d.coordinateShiftX;
    const double oy = d.coordinateShiftY;

    // Thresholds and pixel sizes follow the CON record; the aspect stays.
    const TConRecord con = initype::readCon();
    // The CON record is read again on every call, so thresholds and both pixel sizes are replaced
    // while the stored aspect is kept.
    st.edgeThresholdX = con.GrauKanteX;
    st.edgeThresholdY = con.GrauKanteY;
    st.pixelSizeX = con.uProPiX;
    st.pixelSizeY = con.uProPiY;

    // The loop starts at 1, so slot 0 is not moved by a centre change.
    for (int32_t n = 1; n <= kLastSlot; ++n) {
        ScreenObjectSlot& s = st.slots[n];
        if (!s.inUse) continue;
        if (s.kind == kRadiusMeter || s.kind == kFixedRadiusMeter)
            SetRadiusMm(n, static_cast<float>(s.radiusMm));
        // Example: coordinate centre x 200 gives nx 56; with a previous shift of 0, x1 = 100
        // becomes 44.
        s.x1 = s.x1 - nx + ox;
        s.y1 = s.y1 - ny + oy;
        s.x2 = s.x2 - nx + ox;
        s.y2 = s.y2 - ny + oy;
        // Contour points count y upwards.
        const int32_t count = std::clamp(s.contourCount, 0, kMaxPoints);
        for (int32_t i = 0; i < count; ++i) {
            s.contour[i].x = plat::roundToInt(s.contour[i].x - nx + ox);
            s.contour[i].y = plat::roundToInt(s.contour[i].y + ny - oy);
        }
    }
    // Stores the shift just applied so the next call can take it back out.
    d.coordinateShiftX = nx;
    d.coordinateShiftY = ny;
}

void RescaleObjects() {
    EnsureStarted();
    kxb::LibGuard guard;
    const fgio::DisplayState& d = fgio::displayState();
    ScreenObjectStore& st = Store();
    // Example: zoom 4 after 2 gives factor 2; both factors are floored at 1, so a zero never
    // divides.
    const double factor = static_cast<double>(std::max(1, d.zoomFactor)) / std::max(1, d.previousZoomFactor);
    // Unlike the centre shift, this covers every slot, slot 0 included.
    for (auto& s : st.slots) {
        if (!s.inUse) continue;
        s.x1 = aboutCentre(s.x1, factor);
        s.y1 = aboutCentre(s.y1, factor);
        s.x2 = aboutCentre(s.x2, factor);
        s.y2 = aboutCentre(s.y2, factor);
        const int32_t count = std::clamp(s.contourCount, 0, kMaxPoints);
        for (int32_t i = 0; i < count; ++i) {
            // Contour points are multiplied directly, which scales them about 0 rather than about
            // 256, and are rounded back to integers.
            s.contour[i].x = plat::roundToInt(s.contour[i].x * factor);
            s.contour[i].y = plat::roundToInt(s.contour[i].y * factor);
        }
    }
    // The chain count is clamped the same way before the chain is scaled about 256.
    const int32_t chain = std::clamp(st.chainCount, 0, kMaxPoints);
    for (int32_t i = 0; i < chain; ++i) {
        st.chainPoints[i].x = static_cast<float>(aboutCentre(st.chainPoints[i].x, factor));
        st.chainPoints[i].y = static_cast<float>(aboutCentre(st.chainPoints[i].y, factor));
    }
}

}  // namespace scro
