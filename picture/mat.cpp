// Plane geometry (unit MAT). The core functions compute in double and hand
// back flags for "no result"; the exports at the end of the file store the
// results into their declared types and turn the flags into the markers.
#include "picture/mat.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>

#include "platform/numeric.h"
#include "platform/out_param.h"

namespace mat {

namespace {

// Angles arrive in degrees and hundredths of degrees and are converted with this constant.
constexpr double kPi = std::numbers::pi;

// Clamps a wide intermediate to the int32 range instead of letting it wrap, so a result far off
// the picture still keeps its sign.
int32_t saturate(__int128 v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Widened to 128 bits so the one clamp serves both widths.
int32_t saturate(int64_t v) { return saturate(static_cast<__int128>(v)); }

// Linear address of a point of this family in 64 bits (no overflow for int32 input).
int64_t wideAddress(int64_t x, int64_t y) { return (y + 257) * 512 + (x + 256); }

// Used to reject NaN and infinite inputs before they reach a formula, and to catch a circle whose
// centre came out non-finite.
bool allFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

// The distance from the point to the nearer side of the circle's rim: |r - |p - c||, so a point at
// the centre gives r.
double distanceToCircle(double px, double py, double r, double cx, double cy) {
    return std::abs(r - std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy)));
}

// Lines within 0.1 of vertical or horizontal use the coordinate difference to x2 or y2 directly;
// otherwise y = m x + b with the distance |m px - py + b| / sqrt(m² + 1). Example: (0,0)-(1,1),
// point (1,0): m 1, b 0, 1 / 1.414 ≈ 0.707.
double distanceToLine(double x1, double y1, double x2, double y2, double px, double py) {
    if (std::abs(x2 - x1) < 0.1) return std::abs(px - x2);
    if (std::abs(y2 - y1) < 0.1) return std::abs(py - y2);
    const double m = (y2 - y1) / (x2 - x1);
    const double b = y2 - m * x2;
    const double n = std::sqrt(m * m + 1.0);
    // Past this the line is as good as vertical and the formula loses its digits.
    if (n > 10000.0) return 0.0;
    return std::abs((m * px - py + b) / n);
}

// Differences are taken in 64 bits, so x1 = INT32_MAX with x2 = INT32_MIN does not overflow; the
// length is rounded to the nearest integer.
int32_t pointDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double dx = static_cast<double>(static_cast<int64_t>(x1) - x2);
    const double dy = static_cast<double>(static_cast<int64_t>(y1) - y2);
    return plat::roundToInt(std::sqrt(dx * dx + dy * dy));
}

// Computed as sin/cos in double and narrowed to float once, so it is used by splitAngle and
// rayEndPoint as well as the export.
float tangent(float radians) {
    const double a = radians;
    return static_cast<float>(std::sin(a) / std::cos(a));
}

// The result describes y = b - p * x. Example: (0,0) and (2,4) give d 2, p -2, b 0, so y = 2x. An
// x of exactly ±kLineMarker means that point's y carries p, and b is chosen so the line passes
// through the other point.
std::optional<PointSlope> lineThroughPoints(double x1, double y1, double x2, double y2) {
    if (!allFinite({x1, y1, x2, y2})) return std::nullopt;
    // Both points carrying the marker, or x values closer than 0.01, leave no line to compute.
    if ((std::abs(x1) >= kLineMarker && std::abs(x2) >= kLineMarker) || std::abs(x1 - x2) < 0.01)
        return std::nullopt;
    const double d = x2 - x1;
    PointSlope out{(y1 - y2) / d, (y1 * x2 - y2 * x1) / d};
    if (std::abs(x2) == kLineMarker) {
        out.p = y2;
        out.b = out.p * x1 + y1;
    }
    if (std::abs(x1) == kLineMarker) {  // tested second, so it wins
        out.p = y1;
        out.b = x2 * out.p + y2;
    }
    return out;
}

// Fixed point with a scale of 64: slope s = 64 dy / dx (truncated, 0 for a horizontal line),
// intercept i = 64 y0 - s x0, all in 128 bits. Example: (0,0) direction (1,1) gives s 64, i 0;
// (0,10) direction (1,-1) gives s -64, i 640; x = -640 / -128 = 5, y = (-40960 / -128) / 64 = 5.
std::optional<IntPoint> intersectFixedPoint(int32_t x1, int32_t y1, int32_t dx1, int32_t dy1,
                                            int32_t x2, int32_t y2, int32_t dx2, int32_t dy2) {
    using Wide = __int128;
    if (dx1 == 0 && dx2 == 0) return std::nullopt;
    auto slope = [](Wide dx, Wide dy) -> Wide { return (dx != 0 && dy != 0) ? (dy * 64) / dx : 0; };
    auto intercept = [](Wide x0, Wide y0, Wide s) -> Wide { return s == 0 ? y0 * 64 : y0 * 64 - s * x0; };
    if (dx1 != 0 && dx2 != 0) {
        const Wide s1 = slope(dx1, dy1), i1 = intercept(x1, y1, s1);
        const Wide s2 = slope(dx2, dy2), i2 = intercept(x2, y2, s2);
        // Equal scaled slopes are parallel, which includes slopes that differ only below the 1/64
        // resolution.
        if (s1 == s2) return std::nullopt;
        return IntPoint{saturate((i1 - i2) / (s2 - s1)), saturate(((i1 * s2 - i2 * s1) / (s2 - s1)) / 64)};
    }
    // Exactly one line is vertical.
    const Wide xv = dx1 == 0 ? x1 : x2;
    const Wide s = dx1 == 0 ? slope(dx2, dy2) : slope(dx1, dy1);
    const Wide i = dx1 == 0 ? intercept(x2, y2, s) : intercept(x1, y1, s);
    return IntPoint{saturate(xv), saturate((s * xv + i) / 64)};
}

// Fits points[first] up to, but not including, points[end]; end is cut to kListCapacity and a
// negative first or an empty range gives the default line. Example: (0,0), (1,2), (2,4) give mu 1,
// mv 2, suu 2, suv 4, so m 2 and c 0.
FittedLine fitLine(const SubpixelPoint* points, int first, int end) {
    FittedLine out;  // the vertical marker
    if (points == nullptr || first < 0) return out;
    end = std::min(end, kListCapacity);
    if (end <= first) return out;

    const double chordDx = static_cast<double>(points[end - 1].x) - points[first].x;
    const double chordDy = static_cast<double>(points[end - 1].y) - points[first].y;
    // Steepness is judged from the chord between the first and last point: more than 10 in y per 1
    // in x fits with the axes swapped, so near-vertical data keep their precision.
    const bool steep = (chordDx == 0.0 && chordDy != 0.0) ||
                       (chordDx != 0.0 && std::abs(chordDy / chordDx) > 10.0);
    // Steep data are fitted as x = m' * y + c'. The caller's array is never
    // written: the roles are exchanged as the values are read.
    auto u = [&](int i) { return static_cast<double>(steep ? points[i].y : points[i].x); };
    auto v = [&](int i) { return static_cast<double>(steep ? points[i].x : points[i].y); };

    // Centred sums: the same line as the textbook sums, but an exactly
    // vertical run of points gives a covariance of exactly 0.
    const int n = end - first;
    double su = 0.0, sv = 0.0;
    for (int i = first; i < end; ++i) {
        su += u(i);
        sv += v(i);
    }
    const double mu = su / n, mv = sv / n;
    double suu = 0.0, suv = 0.0;
    for (int i = first; i < end; ++i) {
        suu += (u(i) - mu) * (u(i) - mu);
        suv += (u(i) - mu) * (v(i) - mv);
    }

    if (!steep) {
        // Every u equal with a flat chord: the points share one x, given back as a vertical line
        // there.
        if (suu == 0.0) {
            out.x = mu;
            return out;
        }
        const double m = suv / suu;
        out = slopeLine(m, mv - m * mu);
        return out;
    }
    if (suu == 0.0) {
        // Cannot happen for steep data (their y differ); the slope-form
        // marker of the swapped fit turns into a flat line, as it always did.
        return slopeLine(1.0 / kVerticalSlope, 0.0);
    }
    const double mSwapped = suv / suu;
    const double cSwapped = mv - mSwapped * mu;
    // A swapped fit with slope 0 is x = c', a vertical line.
    if (mSwapped == 0.0) {
        out.x = cSwapped;
        return out;
    }
    // Turns x = m' y + c' back into y = (1/m') x - c'/m'.
    return slopeLine(1.0 / mSwapped, -cSwapped / mSwapped);
}

// The only way to get a slope-form line; all four fields are set so no default leaks through.
FittedLine slopeLine(double m, double c) {
    FittedLine line;
    line.m = m;
    line.c = c;
    line.vertical = false;
    line.x = 0.0;
    return line;
}

// Keeps the default vertical flag and sets only the x position.
FittedLine verticalLine(double x) {
    FittedLine line;
    line.x = x;
    return line;
}

// Two vertical lines, or a vertical line with a marker slope, have no single crossing point; two
// slope lines need slopes at least 0.01 apart.
std::optional<Point> intersect(const FittedLine& a, const FittedLine& b) {
    if (a.vertical && b.vertical) return std::nullopt;
    if (a.vertical || b.vertical) {
        const FittedLine& v = a.vertical ? a : b;
        const FittedLine& s = a.vertical ? b : a;
        if (std::abs(s.m) >= kLineMarker) return std::nullopt;
        return Point{v.x, s.m * v.x + s.c};
    }
    if (std::abs(a.m) >= kLineMarker && std::abs(b.m) >= kLineMarker) return std::nullopt;
    if (std::abs(a.m - b.m) < 0.01) return std::nullopt;
    const double d = b.m - a.m;
    return Point{(a.c - b.c) / d, (a.c * b.m - b.c * a.m) / d};
}

// Returns hundredths of degrees. The base angle comes from |dy|/|dx|, mirrored to 18000 - w when
// dx and dy have opposite signs; dx 0 gives 9000 whatever dy is. Example: dx 1, dy 1 give 4500;
// with k 3 (odd, at most 4) it becomes 22500.
int32_t directionAngle(int32_t k, int32_t dx, int32_t dy) {
    int32_t w;
    if (dx == 0) {
        w = 9000;
    } else if (dy == 0) {
        w = 0;
    } else {
        const double ratio = std::abs(static_cast<double>(dy)) / std::abs(static_cast<double>(dx));
        w = plat::roundToInt(std::atan(ratio) * 18000.0 / kPi);
        if ((dx < 0) != (dy < 0)) w = 18000 - w;
    }
    const bool odd = (k % 2) != 0;
    // k up to 4: odd k turns by half a circle; above 4, odd k turns angles below 9000 and even k
    // turns angles above 9000.
    if (k <= 4) {
        if (odd) w += 18000;
    } else if (odd) {
        if (w < 9000) w += 18000;
    } else if (w > 9000) {
        w += 18000;
    }
    // A direction within half a hundredth of a degree of 180 rounds to 18000
    // and would end at 36000: fold it, so the range stays 0..35999.
    return w % 36000;
}

// Degrees, with negative slopes lifted into 90..180: m = -1 gives -45 + 180 = 135. |k| of 3 or 4
// turns the result by a further 180.
double slopeAngle(double m, int32_t k) {
    double w = std::atan(m) * 180.0 / kPi;
    if (m < 0) w += 180.0;
    const int64_t ak = std::abs(static_cast<int64_t>(k));
    if (ak == 3 || ak == 4) w += 180.0;
    return w;
}

// Non-finite angles give the default result. The angle is reduced to 0 up to below 360, so a
// multiple of 360 becomes 0.
TangentQuadrant splitAngle(float degrees) {
    if (!std::isfinite(degrees)) return {};
    float a = degrees;
    // Huge angles are first brought near the range, so the loops below stay short.
    if (std::abs(a) > 36000.0f) a = static_cast<float>(std::fmod(static_cast<double>(a), 360.0));
    while (a <= 0.0f) a += 360.0f;
    while (a >= 360.0f) a -= 360.0f;

    auto tanDeg = [](double d) { return tangent(static_cast<float>(d * kPi / 180.0)); };
    TangentQuadrant out;
    // Each quadrant reports the tangent of its reference angle, negated in quadrants 2 and 4.
    if (a < 90.0f) {
        out = {tanDeg(a), 1};
    } else if (a < 180.0f) {
        out = {-tanDeg(180.0 - a), 2};
    } else if (a < 270.0f) {
        out = {tanDeg(a - 180.0), 3};
    } else {
        out = {-tanDeg(360.0 - a), 4};
    }
    // A negative quadrant marks a steep direction. Example: 120 degrees gives -tan 60 ≈ -1.732 and
    // quadrant 2, turned into -2.
    if (std::abs(out.t) > 1.0f) out.q = -out.q;
    return out;
}

// The origin and the positive axes count as quadrant 1, the negative x axis as 3 and the negative
// y axis as 4; the code is negated when |y| > |x|. Example: (3, -5) gives 4, then -4.
int32_t quadrantCode(int32_t x, int32_t y) {
    int32_t q;
    if (x >= 0 && y >= 0) q = 1;
    else if (x < 0 && y > 0) q = 2;
    else if (x < 0) q = 3;  // y <= 0
    else q = 4;             // x >= 0, y < 0
    if (std::abs(static_cast<int64_t>(y)) > std::abs(static_cast<int64_t>(x))) q = -q;
    return q;
}

// End of a ray on the border of the square x, y in -256..255. Rounding to a whole degree first
// catches the axes exactly, so 89.6 gives (0, 255). Example: 30 degrees, t ≈ 0.577, gives (255,
// 147). An angle outside 0..360 gives the default point.
IntPoint rayEndPoint(float degrees) {
    if (!std::isfinite(degrees)) return {};
    const double a = degrees;
    switch (plat::roundToInt(a)) {
        case 0: return {255, 0};
        case 90: return {0, 255};
        case 180: return {-256, 0};
        case 270: return {0, -256};
        default: break;
    }
    const double t = tangent(static_cast<float>(a * kPi / 180.0));
    auto r = [](double v) { return plat::roundToInt(v); };
    if (a >= 0 && a <= 90) return t > 1 ? IntPoint{r(255 / t), 255} : IntPoint{255, r(t * 255)};
    if (a > 90 && a <= 180) return std::abs(t) > 1 ? IntPoint{r(255 / t), 255} : IntPoint{-256, r(t * -256)};
    if (a > 180 && a <= 270) return t > 1 ? IntPoint{r(-256 / t), -256} : IntPoint{-256, r(t * -256)};
    if (a > 270 && a <= 360) return std::abs(t) > 1 ? IntPoint{r(-256 / t), -256} : IntPoint{255, r(t * 255)};
    return {};
}

// Row-major with 512 bytes per row, shifted by (256, 257): (0, 0) gives 257 * 512 + 256 = 131840.
int32_t addressOf(int32_t x, int32_t y) { return saturate(wideAddress(x, y)); }

// Inverse of addressOf for non-negative addresses: 131840 % 512 = 256 gives x 0, 131840 / 512 =
// 257 gives y 0.
IntPoint pointOfAddress(int32_t address) { return {address % 512 - 256, address / 512 - 257}; }

// Steps along the major axis from (x1, y1), carrying the minor-axis error that starts at half the
// major length. The list must hold max(|dx|, |dy|, 1) values; the end point itself is not visited,
// so (0,0) to (3,0) yields x 0, 1, 2. Only addresses above 0 and below kAddressLimit are written,
// and the count of written ones is returned.
int64_t lineAddresses(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* list) {
    int64_t dx = static_cast<int64_t>(x2) - x1;
    int64_t dy = static_cast<int64_t>(y2) - y1;
    const int64_t sx = dx < 0 ? -1 : 1;
    const int64_t sy = dy < 0 ? -1 : 1;
    dx = std::abs(dx);
    dy = std::abs(dy);
    const bool xMajor = dy <= dx;
    const int64_t major = xMajor ? dx : dy;
    const int64_t minor = xMajor ? dy : dx;
    int64_t error = major / 2;
    int64_t ox = 0, oy = 0, written = 0;
    const int64_t steps = std::max<int64_t>(major, 1);
    for (int64_t k = 0; k < steps; ++k) {
        const int64_t a = wideAddress(x1 + ox, y1 + oy);
        if (a > 0 && a < kAddressLimit) list[written++] = static_cast<int32_t>(a);
        error += minor;
        if (error >= major) {
            error -= major;
            if (xMajor) oy += sy;
            else ox += sx;
        }
        if (xMajor) ox += sx;
        else oy += sy;
    }
    return written;
}

std::optional<Circle> circleThrough(double x1, double y1, double x2, double y2, double x3, double y3) {
    // A zero cross product means the three points are collinear, including repeated points.
    if ((y3 - y1) * (x2 - x1) == (y2 - y1) * (x3 - x1)) return std::nullopt;
    const Point m12{(x2 - x1) / 2 + x1, (y2 - y1) / 2 + y1};
    const Point m13{(x3 - x1) / 2 + x1, (y3 - y1) / 2 + y1};

    // Case 0, then the axis-parallel chords solved directly; a later case
    // replaces an earlier one, so the order of the rules matters.
    double cx = 0.0, cy = 0.0;
    // The general form divides by y2 - y1 and y3 - y1, so any chord with an equal x or equal y is
    // solved by the rules below instead.
    const bool anyAxisParallel = x1 == x2 || y1 == y3 || y1 == y2 || x1 == x3;
    if (!anyAxisParallel) {
        const double k12 = (x2 - x1) / (y2 - y1);
        const double k13 = (x3 - x1) / (y3 - y1);
        cx = (k13 * m13.x + m13.y - k12 * m12.x - m12.y) / (k13 - k12);
        cy = (m13.x - cx) * k13 + m13.y;
    }
    if (x1 == x2 && y1 == y3) {
        cx = m13.x;
        cy = m12.y;
    }
    if (x1 == x2 && y1 != y3) {
        cy = m12.y;
        cx = (m13.y - cy) * (y3 - y1) / (x3 - x1) + m13.x;
    }
    if (y1 == y3 && x1 != x2) {
        cx = m13.x;
        cy = (m12.x - cx) * (x2 - x1) / (y2 - y1) + m12.y;
    }
    // Example: (0,0), (2,0), (0,2) match here: centre (1, 1), radius sqrt 2.
    if (y1 == y2 && x1 == x3) {
        cx = m12.x;
        cy = m13.y;
    }
    if (y1 == y2 && x1 != x3) {
        cx = m12.x;
        cy = (x3 - x1) * (m13.x - cx) / (y3 - y1) + m13.y;
    }
    if (x1 == x3 && y1 != y2) {
        cy = m13.y;
        cx = (m12.y - cy) * (y2 - y1) / (x2 - x1) + m12.x;
    }
    const double r = std::sqrt((cx - x1) * (cx - x1) + (cy - y1) * (cy - y1));
    // Nearly collinear points in floating point: no finite circle.
    if (!allFinite({cx, cy, r})) return std::nullopt;
    return Circle{cx, cy, r};
}

// A count outside 0..kListCapacity is clamped, so a corrupt count never reads past the list.
int listCount(const EdgePointList& list) { return std::clamp(list.count, 0, kListCapacity); }

// Averages several circles through spread-out triples: circle k uses points k, mid + k and last -
// k. Example: 30 points give last 29, mid 14 - 4 = 10, and triples (0, 10, 29) to (7, 17, 22).
// Collinear triples are skipped; if none is left the outcome is Collinear.
ContourCircle contourRadius(const EdgePointList& list) {
    const int n = listCount(list);
    int circles, halfSpread;
    if (n >= 28) {
        circles = 8;
        halfSpread = 4;
    } else if (n >= 16) {
        circles = 4;
        halfSpread = 2;
    } else {
        return {ContourRadius::TooFewPoints};
    }
    const int last = n - 1;
    const int mid = last / 2 - halfSpread;
    double sumR = 0.0, sumX = 0.0, sumY = 0.0;
    int valid = 0;
    auto pt = [&](int i) { return list.points[i]; };
    for (int k = 0; k < circles; ++k) {
        const auto c = circleThrough(pt(k).x, pt(k).y, pt(mid + k).x, pt(mid + k).y, pt(last - k).x,
                                     pt(last - k).y);
        if (!c) continue;
        sumR += c->r;
        sumX += c->cx;
        sumY += c->cy;
        ++valid;
    }
    if (valid == 0) return {ContourRadius::Collinear};
    const double mx = sumX / valid, my = sumY / valid;
    // A mean centre beyond two million in either axis counts as a straight contour.
    if (std::abs(mx) > 2000000.0 || std::abs(my) > 2000000.0) return {ContourRadius::CentreTooFar};
    return {ContourRadius::Ok, sumR / valid, plat::roundToInt(mx), plat::roundToInt(my)};
}

}  // namespace mat

// ---- Exports ------------------------------------------------------------------

using plat::put;

extern "C" {

// MAT_ABSTPKTKREIS ("distance point-circle").
ZVK_KXBD_API float MAT_ABSTPKTKREIS(float px, float py, float r, float cx, float cy) {
    // The float inputs are widened to double for the computation and the result narrowed once.
    return static_cast<float>(mat::distanceToCircle(px, py, r, cx, cy));
}

// MAT_ABSTPKTGER ("distance point-line").
ZVK_KXBD_API float MAT_ABSTPKTGER(float x1, float y1, float x2, float y2, float px, float py) {
    return static_cast<float>(mat::distanceToLine(x1, y1, x2, y2, px, py));
}

ZVK_KXBD_API float MAT_TAN(float a) { return mat::tangent(a); }

// MAT_CALCSR ("compute slope and intercept"): also the intersection of two
// slope-form lines; (-1, -1) stands for "none" here only.
ZVK_KXBD_API void MAT_CALCSR(float x1, float y1, float x2, float y2, float* p, float* b) {
    // Without a line both outputs get -1.
    const auto line = mat::lineThroughPoints(x1, y1, x2, y2);
    put(p, line ? static_cast<float>(line->p) : -1.0f);
    put(b, line ? static_cast<float>(line->b) : -1.0f);
}

// MAT_CALCS ("compute intersection", fixed point).
ZVK_KXBD_API void MAT_CALCS(int32_t x1, int32_t y1, int32_t dx1, int32_t dy1, int32_t x2, int32_t y2,
                            int32_t dx2, int32_t dy2, int32_t* x, int32_t* y) {
    // Without a crossing point both outputs get -1.
    const auto p = mat::intersectFixedPoint(x1, y1, dx1, dy1, x2, y2, dx2, dy2);
    put(x, p ? p->x : -1);
    put(y, p ? p->y : -1);
}

// MAT_CALCWKL ("compute angle").
ZVK_KXBD_API int32_t MAT_CALCWKL(int32_t k, int32_t dx, int32_t dy) { return mat::directionAngle(k, dx, dy); }

// MAT_CALCSNWKL ("compute span angle").
ZVK_KXBD_API void MAT_CALCSNWKL(int32_t k1, int32_t dx1, int32_t dy1, int32_t k2, int32_t dx2, int32_t dy2,
                                int32_t* a1, int32_t* a2, int32_t* span, int32_t* middle) {
    const int32_t w1 = mat::directionAngle(k1, dx1, dy1);
    const int32_t w2 = mat::directionAngle(k2, dx2, dy2);
    // Span measured counterclockwise from w1 to w2, wrapped: w1 35000, w2 1000 give 2000 and a
    // middle of (35000 + 1000) % 36000 = 0.
    const int32_t s = (w2 + 36000 - w1) % 36000;
    put(a1, w1);
    put(a2, w2);
    put(span, s);
    put(middle, (w1 + s / 2) % 36000);
}

// MAT_CONVKOORDADR ("coordinates to address").
ZVK_KXBD_API int32_t MAT_CONVKOORDADR(int32_t x, int32_t y) { return mat::addressOf(x, y); }

// MAT_CONVADRKOORD ("address to coordinates").
ZVK_KXBD_API void MAT_CONVADRKOORD(int32_t address, int32_t* x, int32_t* y) {
    const auto p = mat::pointOfAddress(address);
    put(x, p.x);
    put(y, p.y);
}

// MAT_CONVMWINK ("slope to angle").
ZVK_KXBD_API float MAT_CONVMWINK(float m, int32_t k) { return static_cast<float>(mat::slopeAngle(m, k)); }

// MAT_GETGERPKTEZ ("line pixel addresses").
ZVK_KXBD_API void MAT_GETGERPKTEZ(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* list) {
    // A null list is ignored; a non-null one must have room for the count lineAddresses writes.
    if (list == nullptr) return;
    mat::lineAddresses(x1, y1, x2, y2, list);
}

// MAT_GETECKPUNKTE ("corner points").
ZVK_KXBD_API void MAT_GETECKPUNKTE(int32_t h, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    const int64_t w = h;
    // Corners of a square of half-size h, held to -252 and 251: h 300 gives (-252, 251) and (251,
    // -252).
    put(x1, plat::saturateToInt32(std::max<int64_t>(-w, -252)));
    put(y1, plat::saturateToInt32(std::min<int64_t>(w, 251)));
    put(x2, plat::saturateToInt32(std::min<int64_t>(w, 251)));
    put(y2, plat::saturateToInt32(std::max<int64_t>(-w, -252)));
}

// MAT_OPTGEKOORR ("optimal straight line"): least-squares line, slope form.
ZVK_KXBD_API void MAT_OPTGEKOORR(int32_t first, int32_t end, const float* points, int32_t capacity, float* m,
                                 float* c, float* unused1, float* unused2, float* unused3) {
    // The float array is read as consecutive (x, y) pairs, which relies on this size.
    static_assert(sizeof(SubpixelPoint) == 2 * sizeof(float), "point pairs are two singles");
    const auto line = mat::fitLine(reinterpret_cast<const SubpixelPoint*>(points), first, end);
    // A vertical fit reports the vertical slope marker with intercept 0, since slope form cannot
    // express it.
    put(m, static_cast<float>(line.vertical ? mat::kVerticalSlope : line.m));
    put(c, static_cast<float>(line.vertical ? 0.0 : line.c));
}

// MAT_PKTDIST ("point distance").
ZVK_KXBD_API int32_t MAT_PKTDIST(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return mat::pointDistance(x1, y1, x2, y2);
}

// MAT_KREIS ("circle") through three points.
ZVK_KXBD_API int32_t MAT_KREIS(double x1, double y1, double x2, double y2, double x3, double y3, double* cx,
                               double* cy, double* r) {
    const auto circle = mat::circleThrough(x1, y1, x2, y2, x3, y3);
    put(cx, circle ? circle->cx : 0.0);
    put(cy, circle ? circle->cy : 0.0);
    put(r, circle ? circle->r : 0.0);
    // 130 is the same code MAT_BERRADI uses for collinear points; all three outputs are zero then.
    return circle ? 0 : 130;
}

// MAT_SENKRECH ("perpendicular").
ZVK_KXBD_API void MAT_SENKRECH(float m, int32_t unused, int32_t x, int32_t y, float* m2, float* b2) {
    // A zero slope is replaced by 0.001, so the perpendicular becomes -1000 instead of infinite;
    // b2 makes the perpendicular pass through (x, y).
    const double slope = m == 0.0f ? 0.001 : static_cast<double>(m);
    const double perpendicular = -1.0 / slope;
    put(m2, static_cast<float>(perpendicular));
    put(b2, static_cast<float>(y - x * perpendicular));
}

// MAT_SUCHMAXBEREICH ("search largest range").
ZVK_KXBD_API void MAT_SUCHMAXBEREICH(int32_t a, int32_t b, int32_t c, int32_t d, int32_t* r) {
    int64_t largest = 0;
    // Absolute values in 64 bits, since |INT32_MIN| does not fit in 32; the result is capped at
    // INT32_MAX.
    for (int64_t v : {int64_t{a}, int64_t{b}, int64_t{c}, int64_t{d}}) largest = std::max(largest, std::abs(v));
    put(r, static_cast<int32_t>(std::min<int64_t>(largest, std::numeric_limits<int32_t>::max())));
}

// MAT_GQUADPKT ("quadrant of a point").
ZVK_KXBD_API void MAT_GQUADPKT(int32_t x, int32_t y, int32_t* q) { put(q, mat::quadrantCode(x, y)); }

// MAT_GETENDPKT ("end point" of a ray from the centre).
ZVK_KXBD_API void MAT_GETENDPKT(float a, int32_t* x, int32_t* y) {
    const auto p = mat::rayEndPoint(a);
    put(x, p.x);
    put(y, p.y);
}

// MAT_KORRGER ("correct straight line"): scales a point list.
ZVK_KXBD_API void MAT_KORRGER(double fx, double fy, EdgePointList* list) {
    if (list == nullptr) return;
    // Each point is scaled and rounded in place, up to the clamped count.
    const int n = mat::listCount(*list);
    for (int i = 0; i < n; ++i) {
        list->points[i].x = plat::roundToInt(list->points[i].x * fx);
        list->points[i].y = plat::roundToInt(list->points[i].y * fy);
    }
}

// MAT_SQUAD ("tangent and quadrant").
ZVK_KXBD_API void MAT_SQUAD(float a, float* t, int32_t* q) {
    const auto tq = mat::splitAngle(a);
    put(t, tq.t);
    put(q, tq.q);
}

// MAT_BERRADI ("compute radius") of a contour.
ZVK_KXBD_API int32_t MAT_BERRADI(const EdgePointList* list, int32_t unused, double* r, int32_t* cx, int32_t* cy,
                                 double unused1, double unused2) {
    // Outputs are zeroed first, so every failure leaves them at 0.
    put(r, 0.0);
    put(cx, 0);
    put(cy, 0);
    if (list == nullptr) return 128;
    const auto c = mat::contourRadius(*list);
    switch (c.outcome) {
        case mat::ContourRadius::Ok:
            put(r, c.r);
            put(cx, c.cx);
            put(cy, c.cy);
            return 0;
        case mat::ContourRadius::TooFewPoints: return 128;
        case mat::ContourRadius::CentreTooFar: return 129;
        case mat::ContourRadius::Collinear: return 130;
    }
    // Reached only by an outcome value outside the enumerators.
    return 130;
}

}  // extern "C"
