/*
 * Finds the tip and radius of the rounded end of a contour in a window. measureTool traces the
 * contour into its own subpixel points, keeps only the curved part between the two straight runs
 * and fits a circle to it in micrometres. It then picks the tip by a direction derived from the
 * edge direction and the brightness at the chord's middle. The tip comes from the contour's
 * extremes. For radii of 5000 µm or more, the circle's extreme point replaces it when the two lie
 * 300 µm or more apart. kx and ky scale pixels to micrometres and must be positive and finite.
 */
#include "measure/mov_tool.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "measure/mov_edges.h"
#include "measure/mov_lines.h"
#include "picture/mat.h"
#include "platform/numeric.h"

namespace mov {

namespace {

constexpr double kBandWidthPx = 0.6;         // points this close to an extreme form its band
constexpr double kLargeRadiusUm = 5000.0;    // from here the fitted circle checks the contour tip
constexpr int32_t kTipAgreementUm = 300;     // contour and circle tips closer than this agree
constexpr int kContourEndMargin = 5;         // an extreme this close to a contour end is the window's

// Tip direction E by EdgeDirection 0..7: bright chord middle, dark chord middle.
constexpr int kToolDirection[2][8] = {{1, 7, 3, 8, 2, 5, 4, 6}, {2, 5, 4, 6, 1, 7, 3, 8}};

enum class Member { LargestX, SmallestX, LargestY, SmallestY };

struct BandPoint {
    double x = 0.0, y = 0.0;
    // index is where the extreme itself lies, -1 when no coordinate beat the start value of ±1000.
    int index = -1;
};

// Mean point of the band of points near an extreme (ExtremeBandMean).
BandPoint extremeBandMean(const SubpixelPoint* p, int n, Member member) {
    const bool onX = member == Member::LargestX || member == Member::SmallestX;
    const bool largest = member == Member::LargestX || member == Member::LargestY;
    auto coord = [&](int i) { return static_cast<double>(onX ? p[i].x : p[i].y); };
    double extreme = largest ? -1000.0 : 1000.0;
    BandPoint out;
    for (int i = 0; i < n; ++i) {
        // The strict test keeps the first point on ties.
        if (largest ? coord(i) > extreme : coord(i) < extreme) {
            extreme = coord(i);
            out.index = i;
        }
    }
    double sx = 0.0, sy = 0.0;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        // Every point within 0.6 of the extreme is averaged. Example: xs 10.0, 10.4, 9.1 with
        // LargestX give extreme 10.4, a band of 10.0 and 10.4, and a mean x of 10.2.
        if (std::abs(coord(i) - extreme) < kBandWidthPx) {
            sx += p[i].x;
            sy += p[i].y;
            ++k;
        }
    }
    // With no point in the band the mean point stays at (0, 0).
    if (k > 0) {
        out.x = static_cast<float>(sx / k);
        out.y = static_cast<float>(sy / k);
    }
    return out;
}

double squaredNorm(double x, double y) { return x * x + y * y; }

// Tip from the contour's extremes, in micrometres (ToolTipFromContour).
bool tipFromContour(const SubpixelPoint* p, int n, int e, double kx, double ky, double& tx, double& ty) {
    static constexpr Member kSingle[4] = {Member::LargestX, Member::SmallestX, Member::LargestY, Member::SmallestY};
    BandPoint tip;
    // Directions 1 to 4 take one extreme; 5 to 8 choose between an x extreme and a y extreme.
    if (e >= 1 && e <= 4) {
        tip = extremeBandMean(p, n, kSingle[e - 1]);
    } else if (e >= 5 && e <= 8) {
        const BandPoint first = extremeBandMean(p, n, (e == 5 || e == 8) ? Member::SmallestX : Member::LargestX);
        const BandPoint second = extremeBandMean(p, n, (e == 5 || e == 6) ? Member::SmallestY : Member::LargestY);
        // An extreme near a contour end is where the contour leaves the window.
        auto awayFromEnds = [&](int i) { return std::abs(i) > kContourEndMargin && std::abs(i - n) > kContourEndMargin; };
        if (awayFromEnds(first.index)) {
            tip = first;
        } else if (awayFromEnds(second.index)) {
            tip = second;
        } else {
            // When both extremes sit near contour ends, the one nearer the origin in rounded
            // pixels is taken, the x extreme on a tie.
            const double d1 = squaredNorm(plat::roundToInt(first.x), plat::roundToInt(first.y));
            const double d2 = squaredNorm(plat::roundToInt(second.x), plat::roundToInt(second.y));
            tip = d2 < d1 ? second : first;
        }
    } else {
        return false;
    }
    tx = tip.x * kx;
    ty = tip.y * ky;
    return true;
}

// Tip on the fitted circle, in micrometres (ToolTipFromCircle).
bool tipFromCircle(const Window& w, int32_t cx, int32_t cy, double r, int e, double kx, double ky, double& tx,
                   double& ty) {
    // cx, cy and r are in micrometres, and the candidates are the circle's four axis-extreme
    // points.
    if (e < 1 || e > 8) return false;
    struct Candidate {
        double x, y;
    };
    const Candidate right{cx + r, static_cast<double>(cy)}, left{cx - r, static_cast<double>(cy)};
    const Candidate top{static_cast<double>(cx), cy + r}, bottom{static_cast<double>(cx), cy - r};
    Candidate pick;
    switch (e) {
        case 1: pick = right; break;
        case 2: pick = left; break;
        case 3: pick = top; break;
        case 4: pick = bottom; break;
        default: {
            static constexpr int kPairs[4][2] = {{3, 1}, {3, 0}, {2, 0}, {2, 1}};  // 5..8: (y member, x member)
            const Candidate all[4] = {right, left, top, bottom};
            // Example: e 5 pairs bottom with left, matching SmallestY and SmallestX in
            // tipFromContour; the x candidate is tried first, as there.
            const Candidate& first = all[kPairs[e - 5][0]];
            const Candidate& second = all[kPairs[e - 5][1]];
            auto inside = [&](const Candidate& c) {
                const int px = plat::roundToInt(c.x / kx), py = plat::roundToInt(c.y / ky);
                // A candidate counts only strictly inside the window after conversion back to
                // pixels.
                return w.x1 < px && px < w.x2 && w.y1 < py && py < w.y2;
            };
            if (inside(second)) pick = second;
            else if (inside(first)) pick = first;
            else pick = squaredNorm(second.x, second.y) < squaredNorm(first.x, first.y) ? second : first;
        }
    }
    tx = pick.x;
    ty = pick.y;
    return true;
}

}  // namespace

int toolDirection(int edgeDirection, bool bright) {
    // Edge directions outside 0..7 give 0, which tipFromContour turns down.
    if (edgeDirection < 0 || edgeDirection > 7) return 0;
    return kToolDirection[bright ? 0 : 1][edgeDirection];
}

Outcome measureTool(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, double kx, double ky,
                    EdgePointList& list, ToolResult& out) {
    out = ToolResult{};
    // Checking the scales first keeps the later divisions by kx and ky meaningful.
    if (!std::isfinite(kx) || !std::isfinite(ky) || kx <= 0.0 || ky <= 0.0) return Outcome::NoExtreme;
    // The brightness threshold is the rounded mean of gX and gY; for example 100 and 120 give 110.
    const int threshold = plat::roundToInt((static_cast<double>(gX) + gY) / 2.0);

    auto sp = std::make_unique<SubpixelPoint[]>(kListCapacity);  // the routine's own subpixel points
    ContourInfo info;
    const Outcome traced = traceContour(in, st.log, w, gX, gY, list, sp.get(), &info);
    if (traced != Outcome::Found) {
        out.r = 0.0;
        out.cx = out.cy = 0;
        return traced;
    }
    // n keeps the full contour's last index, because the tip search later reads the subpixel
    // points of the whole contour, not the shortened list.
    const int n = list.count - 1;
    // The brightness test must read list before it is shortened below.
    const bool bright = chordMidpointBright(in, list, threshold);

    StraightRuns runs;
    const Outcome o = findStraightRuns(in, list.count - 1, in.debugLevel != 0, sp.get(), runs);
    const int s1 = runs.startRunEnd, s2 = runs.endRunStart;
    if (o != Outcome::Found || s1 < 2 || list.count - s2 < 5) {
        out.r = 0.0;
        out.cx = out.cy = 0;
        return Outcome::TooFewPoints;
    }
    // The curved part between the straight runs moves to the front.
    for (int k = s1; k <= s2; ++k) {
        list.points[k - s1] = list.points[k];
        if (in.debugLevel != 0 && in.debug != nullptr)
            in.debug->circle(list.points[k - s1].x, list.points[k - s1].y, 3, 3, 12.0 / 12.0);
    }
    // Example: s1 30 and s2 90 keep 61 points.
    list.count = s2 - s1 + 1;
    if (list.count < 3) {
        out.r = 0.0;
        out.cx = out.cy = 0;
        return Outcome::TooFewPoints;
    }

    // The radius comes from the chain pixels in whole micrometres.
    auto scaled = std::make_unique<EdgePointList>(list);
    MAT_KORRGER(kx, ky, scaled.get());
    const mat::ContourCircle circle = mat::contourRadius(*scaled);
    // A failed circle fit returns its own outcome, with r, cx and cy as reset on entry.
    switch (circle.outcome) {
        case mat::ContourRadius::Ok: break;
        case mat::ContourRadius::TooFewPoints: return Outcome::TooFewPoints;
        case mat::ContourRadius::CentreTooFar: return Outcome::CentreTooFar;
        case mat::ContourRadius::Collinear: return Outcome::Collinear;
    }
    out.r = circle.r;
    out.cx = circle.cx;
    out.cy = circle.cy;

    const int e = toolDirection(info.direction, bright);
    double tx = 0.0, ty = 0.0;
    if (!tipFromContour(sp.get(), n, e, kx, ky, tx, ty)) return Outcome::NoExtreme;
    // Example: tips 200 µm apart keep the contour's tip; at 300 µm or more the circle's tip is
    // used.
    if (out.r >= kLargeRadiusUm) {
        double bx = 0.0, by = 0.0;
        if (!tipFromCircle(w, out.cx, out.cy, out.r, e, kx, ky, bx, by)) return Outcome::NoExtreme;
        const int32_t apart = mat::pointDistance(plat::roundToInt(tx), plat::roundToInt(ty), plat::roundToInt(bx),
                                                 plat::roundToInt(by));
        if (apart >= kTipAgreementUm) {
            tx = bx;
            ty = by;
        }
    }
    // The tip is returned in pixels.
    out.tipX = tx / kx;
    out.tipY = ty / ky;
    return Outcome::Found;
}

}  // namespace mov
