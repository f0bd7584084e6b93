/*
 * Hit tests screen objects, marks selections, sizes measuring windows by their grips, places
 * goniometer end points and works out difference distances. ScreenObjectAt tests every slot in use
 * with hitBySlot, keeps the highest-numbered hit, drops the short cursor cross and falls back to
 * the point chain. Marking walks a slot's child slots recursively under a visited set. Window
 * sizing runs in two calls: one with sizeStart set finds the grip under the point, deletes the
 * window's result children, records through GrabGrip which corners follow and clears sizeStart;
 * later calls with sizing set move those corners. The goniometer functions update displayAngle,
 * angle1 and foldedAngle1 together.
 */
#include "measure/scro_hit.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <numbers>

#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "picture/mat.h"
#include "platform/numeric.h"

namespace scro {

namespace {

// Placement band of display points.
constexpr int32_t kBandLow = 10;
// ClampToPlacementBand keeps both coordinates within 10..500.
constexpr int32_t kBandHigh = 500;

// Half widths of the hit regions, in pixels.
constexpr double kShortCrossNear = 2.0;   // small crosses: within 2 of one arm ...
constexpr double kShortCrossAlong = 5.0;  // ... and within 5 along it
constexpr double kFullCrossNear = 5.0;
constexpr double kWindowBand = 3.0;
constexpr double kRingTolerance = 5.0;
constexpr double kSegmentTolerance = 5.0;
// Segments steeper than this are tested by solving for x at the point's y, so a near-vertical line
// keeps its tolerance band.
constexpr double kSteepSlope = 10.0;      // beyond this a segment is tested along y
constexpr int32_t kChainTolerance = 3;

double rounded(double v) { return plat::roundToInt(v); }

// Lower bound inclusive, upper bound exclusive.
bool inHalfOpen(double v, double lo, double hi) { return v >= lo && v < hi; }

int32_t clampToInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool hitBySlot(const ScreenObjectSlot& s, int32_t x, int32_t y) {
    const ScreenObjectStore& st = Store();
    // Distances from the rounded first point, used by the cross kinds.
    const double dx = std::fabs(rounded(s.x1) - x);
    const double dy = std::fabs(rounded(s.y1) - y);
    switch (s.kind) {
        case kCursorCross:
        case kFixedCross:
            // Example: a click 1 to the right and 4 below gives dx 1 < 2 and dy 4 < 5, a hit on
            // the vertical arm.
            return (dx < kShortCrossNear && dy < kShortCrossAlong) || (dy < kShortCrossNear && dx < kShortCrossAlong);
        case kCursorCrossFullLines:
        case kFixedCrossFullLines:
            // Full-line crosses are hit anywhere within 5 of either line, across the whole field.
            return dx < kFullCrossNear || dy < kFullCrossNear;
        case kMeasuringWindow:
            return WindowEdgeHit(s.x1, s.y1, s.x2, s.y2, x, y);
        case kGoniometer:
        case kFixedGoniometer:
        // The main segment plus the arms at each end: size3 for the start cross and size4 for both
        // arms at the end.
        case kDistanceLine: {
            const double c = st.size3;
            const double e = st.size4;
            return SegmentHit(s.x1, s.y1, s.x2, s.y2, x, y) ||
                   SegmentHit(s.x1 - c, s.y1, s.x1 + c, s.y1, x, y) ||
                   SegmentHit(s.x1, s.y1 - c, s.x1, s.y1 + c, x, y) ||
                   SegmentHit(s.x2 - e, s.y2, s.x2 + e, s.y2, x, y) ||
                   SegmentHit(s.x2, s.y2 - e, s.x2, s.y2 + e, x, y);
        }
        case kRadiusMeter:
        case kFixedRadiusMeter:
            return RingHit(s.x1, s.y1, s.radiusPx, x, y);
        case kDiffPointsX:
        case kDiffPointsY:
            // Both X and Y kinds test the same L path: horizontal from the first point, then
            // vertical to the second.
            return SegmentHit(s.x1, s.y1, s.x2, s.y1, x, y) || SegmentHit(s.x2, s.y1, s.x2, s.y2, x, y);
        case kDiffPointsDiagonal:
            return SegmentHit(s.x1, s.y1, s.x2, s.y2, x, y);
        default:
            return false;  // 0, grey-value displays, 13 and unknown kinds
    }
}

// The visited set stops cycles and children shared between slots; a null slot ends that branch.
void markTree(int32_t n, int32_t colour, bool mark, std::bitset<kSlotCount>& visited) {
    ScreenObjectSlot* s = Slot(n);
    if (!s || visited.test(static_cast<size_t>(n))) return;
    visited.set(static_cast<size_t>(n));
    if (mark) {
        // Marking stores the given colour in previousColour, and unmarking copies previousColour
        // back into colour.
        s->previousColour = colour;
        s->dashed = true;
    } else {
        s->dashed = false;
        // Unmarking also hides the grips.
        s->gripsShown = false;
        s->colour = s->previousColour;
    }
    const int32_t children[] = {s->lineChild1, s->lineChild2, s->circleChild, s->crossChild};
    for (int32_t child : children) markTree(child, colour, mark, visited);
}

// None gives null, so the sizing code leaves that axis unchanged.
double* cornerCoordinate(ScreenObjectSlot& s, SizeCorner c, bool xAxis) {
    switch (c) {
        case SizeCorner::First:
            return xAxis ? &s.x1 : &s.y1;
        case SizeCorner::Second:
            return xAxis ? &s.x2 : &s.y2;
        case SizeCorner::None:
            break;
    }
    return nullptr;
}

}  // namespace

// ---- Shape tests ----------------------------------------------------------------------------

bool WindowEdgeHit(double x1, double y1, double x2, double y2, int32_t x, int32_t y) {
    const double l = std::min(rounded(x1), rounded(x2));
    const double r = std::max(rounded(x1), rounded(x2));
    const double t = std::min(rounded(y1), rounded(y2));
    const double b = std::max(rounded(y1), rounded(y2));
    const double w = kWindowBand;
    // Bands 3 wide on each side of every edge, with edge extents half-open. Example: window x
    // 100..200, y 50..150, and the point (102, 80) lies in the left band [97, 103) with y in [50,
    // 150), so it is a hit.
    return (inHalfOpen(x, l - w, l + w) && inHalfOpen(y, t, b)) ||
           (inHalfOpen(x, l, r) && inHalfOpen(y, t - w, t + w)) ||
           (inHalfOpen(x, l, r) && inHalfOpen(y, b - w, b + w)) ||
           (inHalfOpen(x, r - w, r + w) && inHalfOpen(y, t, b));
}

bool RingHit(double cx, double cy, double radiusPx, int32_t x, int32_t y) {
    const ScreenObjectStore& st = Store();
    const double px = st.pixelSizeX;
    const double py = st.pixelSizeY;
    if (!usableSize(px) || !usableSize(py)) return false;
    const double zoom = zoomDivisor();
    // The offset is scaled to real size and unzoomed, then divided by the y pixel size, so it
    // compares with radiusPx in unzoomed y pixels. Example: pixel sizes 10, zoom 2, offset (60,
    // 80) gives 300 and 400, so 500 / 10 = 50; radiusPx 52 is within 5, a hit.
    const double ddy = (y - rounded(cy)) * py / zoom;
    const double ddx = (x - rounded(cx)) * px / zoom;
    const double d = std::sqrt(ddy * ddy + ddx * ddx) / py;
    return std::fabs(rounded(d) - rounded(radiusPx)) < kRingTolerance;
}

bool SegmentHit(double x1, double y1, double x2, double y2, int32_t x, int32_t y) {
    const double ax = rounded(x1), ay = rounded(y1), bx = rounded(x2), by = rounded(y2);
    double loX = std::min(ax, bx), hiX = std::max(ax, bx);
    double loY = std::min(ay, by), hiY = std::max(ay, by);
    // Horizontal and vertical segments get a band of 5 on either side; any other segment must hold
    // the point inside its bare bounding box.
    if (ay == by) {
        loY = ay - kSegmentTolerance;
        hiY = ay + kSegmentTolerance;
    }
    if (ax == bx) {
        loX = ax - kSegmentTolerance;
        hiX = ax + kSegmentTolerance;
    }
    if (!inHalfOpen(x, loX, hiX) || !inHalfOpen(y, loY, hiY)) return false;
    // For an axis-aligned segment the box test alone decides.
    if (ax == bx || ay == by) return true;
    // Shallow lines are tested by y on the line at the point's x. Example: (0, 0) to (10, 10)
    // gives s = 1, and the point (5, 7) is 2 off the line's y of 5, a hit.
    const double s = (ay - by) / (ax - bx);
    if (std::fabs(s) <= kSteepSlope) return std::fabs(rounded(s * x + ay - s * ax) - y) < kSegmentTolerance;
    // t is the inverse slope; the point's x is compared with the line's x at its y.
    const double t = (ax - bx) / (ay - by);
    return std::fabs(rounded(t * y + ax - t * ay) - x) < kSegmentTolerance;
}

bool PolygonHit(std::span<const plat::Point> polygon, int32_t x, int32_t y) {
    // Winding number of a ray to the right; an edge counts for rows from its
    // upper end (inclusive) to its lower end (exclusive), and a crossing
    // counts only strictly right of the point, so left and top edges are
    // inside, right and bottom edges outside.
    int winding = 0;
    // An empty polygon has no edges, so the winding number stays 0 and nothing is hit.
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const plat::Point a = polygon[i];
        const plat::Point b = polygon[(i + 1) % n];
        if (a.y == b.y) continue;
        const bool downwards = a.y < b.y;
        const double top = downwards ? a.y : b.y;
        const double bottom = downwards ? b.y : a.y;
        if (!(y >= top && y < bottom)) continue;
        const double crossX = a.x + (static_cast<double>(y) - a.y) * (static_cast<double>(b.x) - a.x) /
                                        (static_cast<double>(b.y) - a.y);
        if (crossX > x) winding += downwards ? 1 : -1;
    }
    return winding != 0;
}

// ---- Hit test and selection marks -----------------------------------------------------------

int32_t ScreenObjectAt(int32_t x, int32_t y) {
    EnsureStarted();
    kxb::LibGuard guard;
    const ScreenObjectStore& st = Store();
    // Later slots overwrite earlier ones, so the highest-numbered hit is returned.
    int32_t result = -1;
    for (int32_t n = 0; n < kSlotCount; ++n) {
        const ScreenObjectSlot& s = st.slots[n];
        if (s.inUse && hitBySlot(s, x, y)) result = n;
    }
    // The short cursor cross follows the mouse; picking it would make every
    // click land on it.
    if (result == kCursorSlot) {
        const int32_t kind = st.slots[kCursorSlot].kind;
        if (kind == kCursorCross || kind == kFixedCross) result = -1;
    }
    // The chain is searched only when no slot was hit; the first point closer than 3 pixels
    // returns PointChainIndex.
    if (result == -1 && st.chainCount > 0) {
        const int32_t count = std::min(st.chainCount, kMaxPoints);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t cx = plat::roundToInt(st.chainPoints[i].x);
            const int32_t cy = plat::roundToInt(st.chainPoints[i].y);
            if (mat::pointDistance(cx, cy, x, y) < kChainTolerance) {
                result = PointChainIndex;
                break;
            }
        }
    }
    return result;
}

void MarkSelected(int32_t n, int32_t colour) {
    EnsureStarted();
    kxb::LibGuard guard;
    // The chain carries one colour; any other index marks that slot and its children.
    if (n == PointChainIndex) {
        Store().chainColour = colour;
    } else {
        std::bitset<kSlotCount> visited;
        markTree(n, colour, true, visited);
    }
}

void UnmarkSelected(int32_t n) {
    EnsureStarted();
    kxb::LibGuard guard;
    if (n == PointChainIndex) {
        // Unmarking the chain sets its colour to 0.
        Store().chainColour = 0;
    } else {
        std::bitset<kSlotCount> visited;
        markTree(n, 0, false, visited);
    }
}

// ---- Window sizing ------------------------------------------------------------------------

bool ClampToPlacementBand(int32_t& x, int32_t& y) {
    // Example: (5, 600) becomes (10, 500) and returns true; a point already inside returns false
    // unchanged.
    const int32_t cx = std::clamp(x, kBandLow, kBandHigh);
    const int32_t cy = std::clamp(y, kBandLow, kBandHigh);
    const bool changed = cx != x || cy != y;
    x = cx;
    y = cy;
    return changed;
}

void OrderRectangle(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

// Corners get full size x size squares; side middles get squares 2 * (size / 2) wide, one less
// than size when size is odd. Example: 0, 0, 100, 60 with size 8 gives the left middle grip 0, 26,
// 8, 34.
std::array<plat::Rect, 8> GripRectangles(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t size) {
    OrderRectangle(left, top, right, bottom);
    const int64_t l = left, t = top, r = right, b = bottom, g = size;
    const int64_t h = g / 2;
    const int64_t my = t + (b - t) / 2;
    const int64_t mx = l + (r - l) / 2;
    const auto rect = [](int64_t a, int64_t c, int64_t d, int64_t e) {
        return plat::Rect{clampToInt(a), clampToInt(c), clampToInt(d), clampToInt(e)};
    };
    return {
        rect(l, t, l + g, t + g),          rect(r - g, t, r, t + g),
        rect(l, b - g, l + g, b),          rect(r - g, b - g, r, b),
        rect(l, my - h, l + g, my + h),    rect(r - g, my - h, r, my + h),
        rect(mx - h, t, mx + h, t + g),    rect(mx - h, b - g, mx + h, b),
    };
}

void GrabGrip(int32_t n, int32_t x, int32_t y) {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectSlot* s = Slot(n);
    if (!s) return;
    const double g = Store().gripSize;
    // sizing is set even when the point is near no edge; an axis not within g keeps its previous
    // sizeX or sizeY.
    s->sizing = true;
    if (std::fabs(x - s->x1) < g) s->sizeX = SizeCorner::First;
    // Tested after x1, so when both edges lie within g (a narrow window) the second corner wins.
    if (std::fabs(x - s->x2) < g) s->sizeX = SizeCorner::Second;
    if (std::fabs(y - s->y1) < g) s->sizeY = SizeCorner::First;
    if (std::fabs(y - s->y2) < g) s->sizeY = SizeCorner::Second;
}

void SizeWindowByGrip(int32_t n, int32_t x, int32_t y, int32_t colour) {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectSlot* s = Slot(n);
    if (!s) return;
    const fgio::DisplayState& d = fgio::displayState();
    // The display point is made an overlay point by removing the scroll.
    const int32_t ox = clampToInt(static_cast<int64_t>(x) - d.scrollX);
    const int32_t oy = clampToInt(static_cast<int64_t>(y) - d.scrollY);

    // Moving phase: only after GrabGrip has set sizing, once sizeStart is clear and while grips
    // are shown.
    if (s->sizing && !s->sizeStart && s->gripsShown) {
        const ZoomOrigin z = GetZoomOrigin();
        int32_t bx = clampToInt(static_cast<int64_t>(ox) + z.x);
        int32_t by = clampToInt(static_cast<int64_t>(oy) + z.y);
        // The band test uses the point plus the zoom origin; a point outside the band leaves the
        // window unchanged, and the clamped values are discarded.
        if (!ClampToPlacementBand(bx, by)) {
            // The corners take the scroll-corrected point without the zoom origin; the colour
            // changes only when a corner moved.
            if (double* c = cornerCoordinate(*s, s->sizeX, true)) *c = ox;
            if (double* c = cornerCoordinate(*s, s->sizeY, false)) *c = oy;
            s->colour = colour;
        }
    }

    if (s->sizeStart) {
        ScreenObjectStore& st = Store();
        // The grip rectangles are kept in the store for this start call.
        st.gripRects = GripRectangles(plat::roundToInt(s->x1), plat::roundToInt(s->y1), plat::roundToInt(s->x2),
                                      plat::roundToInt(s->y2), st.gripSize);
        for (const plat::Rect& grip : st.gripRects) {
            if (!grip.contains(ox, oy)) continue;
            // The results no longer belong to the window once it changes.
            const int32_t children[] = {s->lineChild1, s->lineChild2, s->crossChild, s->circleChild};
            for (int32_t child : children)
                if (child != kNoChild && child != n) DeleteScreenObject(child);
            GrabGrip(n, ox, oy);
        }
        // The start phase lasts one call, so the next call moves the grabbed corners.
        s->sizeStart = false;
    }
}

// ---- Goniometers --------------------------------------------------------------------------

float GoniometerAngle(int32_t n) {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectSlot* s = Slot(n);
    if (!s) return 0.0f;
    const double dx = s->x2 - s->x1;
    // Display y runs down, so the difference is flipped to make upward positive.
    const double dy = s->y1 - s->y2;  // y upwards
    const int32_t q = mat::quadrantCode(plat::roundToInt(dx), plat::roundToInt(dy));
    double angle = 0.0;
    // A vertical arm has no slope; quadrantCode chooses between 90 and 270.
    if (dx != 0.0)
        angle = static_cast<float>(mat::slopeAngle(static_cast<float>(dy / dx), q));
    else
        angle = std::abs(q) > 2 ? 270.0 : 90.0;
    // displayAngle is the angle in display pixels, angle1 the aspect-corrected one, and
    // foldedAngle1 its W45 fold.
    s->displayAngle = angle;
    s->angle1 = static_cast<float>(AspectCorrectAngle(angle));
    s->foldedAngle1 = FoldAngle(s->angle1);
    return static_cast<float>(s->angle1);
}

int32_t SetGoniometerAngle(int32_t n, bool isDisplayAngle, float angle) {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectSlot* s = Slot(n);
    if (!s) return 0;
    double a = angle;
    // A real-world angle is first turned back into a display angle.
    if (!isDisplayAngle) a = AspectUncorrectAngle(a);
    const EndOffset end = GoniometerEndPoint(s->x1, s->y1, static_cast<float>(a));
    s->x2 = s->x1 + end.dx;
    // The offset's dy counts upwards, so it is subtracted from display y. The function returns 0
    // in every case, a missing slot included.
    s->y2 = s->y1 - end.dy;
    s->displayAngle = a;
    s->angle1 = AspectCorrectAngle(a);
    s->foldedAngle1 = FoldAngle(s->angle1);
    return 0;
}

EndOffset GoniometerEndPoint(double x, double y, float angle) {
    const double zoom = zoomDivisor();
    const double X = x - 256.0;
    const double Y = 256.0 - y;
    const double R = 255.0 * zoom - X;
    const double L = -256.0 * zoom - X;
    const double T = 255.0 * zoom - Y;
    // X, Y are the point in centred coordinates with y up; R, L, T, B are the distances to the
    // zoomed field's right, left, top and bottom edges. Example: zoom 1 at (256, 256) gives R 255,
    // L -256, T 255, B -256.
    const double B = -256.0 * zoom - Y;
    double a = angle;
    if (!std::isfinite(a)) return {};
    // Normalises to [0, 360): -90 becomes 270.
    a = std::fmod(a, 360.0);
    if (a < 0.0) a += 360.0;
    if (a >= 360.0) a -= 360.0;
    // Angles that round to 0, 90, 180 or 270 at hundredths of a degree go straight to the matching
    // edge without a tangent.
    switch (plat::roundToInt(a * 100.0)) {
        case 0:
            return {R, 0.0};
        case 9000:
            return {0.0, T};
        case 18000:
            return {L, 0.0};
        case 27000:
            return {0.0, B};
        default:
            break;
    }
    const double t = mat::tangent(static_cast<float>(a * std::numbers::pi / 180.0));
    // |p / q|, counted as 0 when q is 0.
    const auto ratio = [](double p, double q) { return q == 0.0 ? 0.0 : std::fabs(p / q); };
    // If the ray is steeper than the corner direction it meets the top edge, otherwise the right
    // edge. Example: centre at zoom 1 and 60 degrees gives t ≈ 1.732 > 1, so (255 / 1.732 ≈ 147.2,
    // 255).
    if (a <= 90.0) return t > ratio(T, R) ? EndOffset{T / t, T} : EndOffset{R, t * R};
    if (a <= 180.0) return std::fabs(t) > ratio(T, L) ? EndOffset{T / t, T} : EndOffset{L, t * L};
    if (a <= 270.0) return t > ratio(B, L) ? EndOffset{B / t, B} : EndOffset{L, t * L};
    return std::fabs(t) > ratio(B, R) ? EndOffset{B / t, B} : EndOffset{R, t * R};
}

// ---- Difference points --------------------------------------------------------------------

void UpdateDiffDistance(int32_t n) {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectSlot* s = Slot(n);
    if (!s) return;
    const ScreenObjectStore& st = Store();
    const double px = st.pixelSizeX;
    const double py = st.pixelSizeY;
    const double zoom = zoomDivisor();
    double d = 0.0;
    switch (s->kind) {
        case kDiffPointsX:
            // Example: x1 120, x2 100, pixel size 10, zoom 2 gives 100, and after the division by
            // 1000, 0.1 mm.
            if (usableSize(px)) d = (s->x1 - s->x2) * px / zoom;
            break;
        case kDiffPointsY:
            if (usableSize(py)) d = (s->y1 - s->y2) * py / zoom;
            break;
        case kDiffPointsDiagonal:
            if (usableSize(px) && usableSize(py)) {
                // Each leg is squared in single precision.
                const float a = static_cast<float>(std::fabs(s->x1 - s->x2) * px / zoom);
                const float b = static_cast<float>(std::fabs(s->y1 - s->y2) * py / zoom);
                const float a2 = a * a;
                const float b2 = b * b;
                d = std::sqrt(static_cast<double>(a2) + b2);
            }
            break;
        default:
            break;
    }
    // Stored as millimetres and always non-negative; unusable pixel sizes and other kinds give 0.
    s->distance = std::fabs(d / 1000.0);
}

}  // namespace scro
