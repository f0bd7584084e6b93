/*
 * Fits straight legs to a traced contour and derives angles, leg end points, intersections and
 * edge positions from them. The angle routines can first trace the window's contour, which fills
 * the list and st.subpixel with matching indices. They then walk a chord inward from each end to
 * find where the straight runs stop, fit a line to each run and turn each fit into a direction
 * with legAngle. Points handed out are in overlay coordinates. measurePointLine runs measureEdge
 * first and then the corner fit on the same trace, so both must read the contour from the one
 * state.
 */
#include "measure/mov_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "measure/mov_edges.h"
#include "platform/numeric.h"

namespace mov {

namespace {

constexpr int kWalkPauseMs = 500;  // lets a person see the marked walk

// Centred picture coordinates become overlay pixels by shifting x by 256 and flipping y, so (0,0)
// becomes (256,256) and (10,20) becomes (266,236).
int32_t overlayX(const EdgePoint& p) { return p.x + 256; }
int32_t overlayY(const EdgePoint& p) { return 256 - p.y; }

// The straight-run walk (WalkStraightRun): moves the far index towards the
// anchor two points at a time until the chord from the anchor is straight
// within the tolerance; returns the index two points inside that chord.
int walkStraightRun(const MeasureInput& in, const SubpixelPoint* pts, int n, int anchor, int step, int toleranceArg,
                    bool marks) {
    // The tolerance is the argument in hundredths of a pixel, clamped to 0.1..0.3. The callers
    // pass about the point count, so n = 15 gives 0.15 and any n from 30 up gives 0.3.
    const double tol = std::clamp(toleranceArg / 100.0, 0.1, 0.3);
    const bool forward = step > 0;
    // A forward walk starts at the far end and steps down towards anchor 1. A backward walk starts
    // at index 1 and steps up towards anchor n − 1.
    int i = forward ? toleranceArg - 1 : 1;
    int walked = 0;
    for (;;) {
        // This is the index halfway between anchor and i. Its subpixel point's distance from the
        // anchor-to-i chord is the test of straightness.
        const int m = forward ? anchor + (i - anchor) / 2 : i + (anchor - i) / 2;
        const float d = static_cast<float>(
            mat::distanceToLine(pts[anchor].x, pts[anchor].y, pts[i].x, pts[i].y, pts[m].x, pts[m].y));
        if (marks) mark(in, plat::roundToInt(pts[i].x), plat::roundToInt(pts[i].y), forward ? 4 : 1);
        // i moves on before the test breaks the loop, so the result lies two points inside the
        // chord that passed. With n = 40, a first straight chord at i = 25 returns 23. walked ends
        // the loop after about n − 1 points even when no chord is straight.
        i -= step;
        walked += 2;
        if (d <= tol || walked >= n - 1) break;
    }
    // One pause after the whole walk lets the marks be seen together.
    if (marks && in.debug != nullptr) in.debug->pause(kWalkPauseMs);
    return i;
}

void markRange(const MeasureInput& in, const EdgePointList& list, int from, int to) {
    // Marks only at a non-zero debug level. The range is clipped to 0..kListCapacity − 1, so
    // callers may pass s1 − 4 below 0.
    if (in.debugLevel == 0) return;
    for (int i = std::max(from, 0); i <= to && i < kListCapacity; ++i) mark(in, list.points[i].x, list.points[i].y, 3);
}

// A vertical fit has no usable m, so the outputs get mat::kVerticalSlope with an intercept of 0.
float slopeOut(const mat::FittedLine& l) { return static_cast<float>(l.vertical ? mat::kVerticalSlope : l.m); }
float interceptOut(const mat::FittedLine& l) { return static_cast<float>(l.vertical ? 0.0 : l.c); }

// The two legs of the last corner, kept for the point-line routine.
struct Legs {
    mat::FittedLine line1, line2;
};

Outcome traceFirst(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, EdgePointList& list) {
    // Emptying the list first makes the trace fill it from index 0. The subpixel points go into
    // st.subpixel, which the fits read with the same indices as the list.
    list.count = 0;
    return traceContour(in, st.log, w, gX, gY, list, st.subpixel);
}

void setFailedAngles(double& a1, double& a2) {
    a1 = 0.0;
    a2 = 0.0;
}

// Traces the contour first when asked; a failed trace leaves both angles 0.
Outcome traceIfAsked(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, bool trace,
                     EdgePointList& list, AngleResult& r) {
    // Without a trace, the caller's list and whatever st.subpixel holds from an earlier trace are
    // measured as they stand.
    if (!trace) return Outcome::Found;
    const Outcome o = traceFirst(in, st, w, gX, gY, list);
    if (o != Outcome::Found) setFailedAngles(r.angle1, r.angle2);
    return o;
}

Outcome cornerOnContour(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, bool trace,
                        EdgePointList& list, AngleResult& r, Legs& legs) {
    r = AngleResult{};
    r.angle1 = kNoAngle;
    r.angle2 = kNoAngle;
    if (const Outcome o = traceIfAsked(in, st, w, gX, gY, trace, list, r); o != Outcome::Found) return o;
    const SubpixelPoint* sp = st.subpixel;
    const int count = mat::listCount(list);
    StraightRuns runs;
    // count − 1 is the last index. findStraightRuns refuses 10 or fewer, so a contour of 11 points
    // or fewer ends as NoEdge below.
    const Outcome o = findStraightRuns(in, count - 1, in.debugLevel != 0, sp, runs);
    int s1 = runs.startRunEnd, s2 = runs.endRunStart;
    // Keep the corner's rounding out of both fits.
    s1 = s1 > 70 ? s1 - 5 : s1 - 4;
    s2 = std::abs(count - s2) > 70 ? s2 + 5 : s2 + 4;
    // s1 < 2 leaves no room for the first fit over 1..s1. The second leg needs at least 5 points
    // from s2 to the end.
    if (o != Outcome::Found || s1 < 2 || std::abs(count - s2) < 5) {
        setFailedAngles(r.angle1, r.angle2);
        return Outcome::NoEdge;
    }
    markRange(in, list, 1, s1 - 4);
    markRange(in, list, s2, count - 1);
    const EdgePoint* p = list.points;

    r.a1x = overlayX(p[0]);
    r.a1y = overlayY(p[0]);
    r.a2x = overlayX(p[s1 - 1]);
    r.a2y = overlayY(p[s1 - 1]);
    legs.line1 = mat::fitLine(sp, 1, s1);
    // q1 is used only when the chord lies exactly across the fitted direction. It is 1 when the
    // leg's outer end p[1] lies above its inner end, else 3.
    const int q1 = p[1].y - p[s1].y > 0 ? 1 : 3;

    r.b1x = overlayX(p[count - 1]);
    r.b1y = overlayY(p[count - 1]);
    r.b2x = overlayX(p[s2]);
    r.b2y = overlayY(p[s2]);
    legs.line2 = mat::fitLine(sp, s2, count - 1);
    const int q2 = p[s2].y - p[count - 1].y < 0 ? 1 : 3;

    // When intersect gives no point, ix and iy keep their starting values and the inner leg ends
    // stay on the contour.
    if (const auto ip = mat::intersect(legs.line1, legs.line2)) {
        r.ix = ip->x;
        r.iy = ip->y;
        // Both inner ends move to the intersection so that the two drawn legs meet there.
        r.a2x = r.b2x = plat::roundToInt(ip->x + 256.0);
        r.a2y = r.b2y = plat::roundToInt(256.0 - ip->y);
    }
    r.angle1 = legAngle(legs.line1, p[1], p[s1], q1);
    r.angle2 = legAngle(legs.line2, p[count - 1], p[s2], q2);
    r.m1 = slopeOut(legs.line1);
    r.c1 = interceptOut(legs.line1);
    r.m2 = slopeOut(legs.line2);
    r.c2 = interceptOut(legs.line2);
    return Outcome::Found;
}

// Extreme of the contour's subpixel points with the index where it first occurs.
struct Extreme {
    // Each extreme starts at the opposite window side, and only contour points beyond that value
    // replace it.
    float value;
    // An index of −1 means no point beat the start value, and insideShrunk refuses such an
    // extreme.
    int index = -1;
};

}  // namespace

Outcome findStraightRuns(const MeasureInput& in, int n, bool marks, const SubpixelPoint* points, StraightRuns& runs) {
    // n is the last index, not the count.
    if (n <= 10) return Outcome::NoStraightRuns;
    // startRunEnd is where the straight run from index 1 ends, and endRunStart is where the
    // straight run reaching index n − 1 begins.
    runs.startRunEnd = walkStraightRun(in, points, n, 1, 2, n, marks);
    runs.endRunStart = walkStraightRun(in, points, n, n - 1, -2, n - 1, marks);
    return Outcome::Found;
}

double legAngle(const mat::FittedLine& line, const EdgePoint& outer, const EdgePoint& inner, int sideCode) {
    const double m = line.vertical ? mat::kVerticalSlope : line.m;
    const double upper = mat::slopeAngle(m, 1);  // the branch in 0..180
    const double rad = upper * std::numbers::pi / 180.0;
    // along projects the chord from the inner to the outer end onto the 0..180 direction. A
    // positive value keeps that branch and a negative one takes slopeAngle's side 3. For example,
    // with m = 0 and outer.x − inner.x = −10, along is −10, so side 3 is used.
    const double along = (outer.x - inner.x) * std::cos(rad) + (outer.y - inner.y) * std::sin(rad);
    // The chord decides which way the leg runs; the pixel y sign alone would
    // flip a nearly horizontal leg by half a turn.
    if (along > 0.0) return upper;
    if (along < 0.0) return mat::slopeAngle(m, 3);
    return mat::slopeAngle(m, sideCode);
}

bool chordMidpointBright(const MeasureInput& in, const EdgePointList& list, int threshold) {
    const int count = mat::listCount(list);
    if (count < 1) return false;
    const EdgePoint& a = list.points[0];
    const EdgePoint& b = list.points[count - 1];
    // This is the midpoint of the chord from the first to the last point, rounded down. Ends (2,9)
    // and (7,1) give (4,5).
    const int mx = std::min(a.x, b.x) + std::abs(a.x - b.x) / 2;
    const int my = std::min(a.y, b.y) + std::abs(a.y - b.y) / 2;
    // Bright means strictly above the threshold, and an empty list always counts as dark.
    return correctedGrey(in, mx, my) > threshold;
}

Outcome measureAngle(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, bool trace,
                     EdgePointList& list, AngleResult& r) {
    r = AngleResult{};
    if (const Outcome o = traceIfAsked(in, st, w, gX, gY, trace, list, r); o != Outcome::Found) return o;
    const SubpixelPoint* sp = st.subpixel;
    const int count = mat::listCount(list);
    StraightRuns runs;
    const Outcome o = findStraightRuns(in, count - 1, in.debugLevel != 0, sp, runs);
    const int s1 = runs.startRunEnd, s2 = runs.endRunStart;
    // Unlike the corner routine, this one fails only on a short first run or fewer than 5 points,
    // since the second leg may be left out.
    if (o != Outcome::Found || s1 < 2 || count < 5) {
        setFailedAngles(r.angle1, r.angle2);
        return Outcome::NoEdge;
    }
    markRange(in, list, 1, s1 - 4);
    markRange(in, list, s2, count - 1);
    const EdgePoint* p = list.points;

    r.a1x = overlayX(p[0]);
    r.a1y = overlayY(p[0]);
    r.a2x = overlayX(p[s1 - 1]);
    r.a2y = overlayY(p[s1 - 1]);
    mat::FittedLine line1 = mat::fitLine(sp, 1, s1);
    int q1 = p[1].y - p[s1].y > 0 ? 1 : 3;

    // The second leg is fitted only when more than 4 points follow s2. Otherwise angle2, ix, iy
    // and the second line's outputs keep AngleResult's defaults.
    if (std::abs(s2 - count) > 4) {
        r.b1x = overlayX(p[count - 1]);
        r.b1y = overlayY(p[count - 1]);
        r.b2x = overlayX(p[s2]);
        r.b2y = overlayY(p[s2]);
        const mat::FittedLine line2 = mat::fitLine(sp, s2, count - 1);
        const int q2 = p[s2].y - p[count - 1].y < 0 ? 1 : 3;
        if (const auto ip = mat::intersect(line1, line2)) {
            r.ix = ip->x;
            r.iy = ip->y;
        }
        r.angle2 = legAngle(line2, p[count - 1], p[s2], q2);
        r.m2 = slopeOut(line2);
        r.c2 = interceptOut(line2);
    }
    r.angle1 = legAngle(line1, p[1], p[s1], q1);
    r.m1 = slopeOut(line1);
    r.c1 = interceptOut(line1);

    // Two antiparallel legs are one straight edge: one line over nearly all of it.
    if (std::abs(std::abs(r.angle2 - r.angle1) - 180.0) < 2.0) {
        // For example, legs at 10° and 189.5° differ by 179.5°, which is within 2° of a half turn.
        // angle2 then becomes kNoSecondLeg and leg 1 is refitted over indices 1..count − 3.
        r.angle2 = kNoSecondLeg;
        const int s = count - 3;
        r.a2x = overlayX(p[s - 1]);
        r.a2y = overlayY(p[s - 1]);
        line1 = mat::fitLine(sp, 1, s);
        q1 = p[1].y - p[s].y > 0 ? 1 : 3;
        r.angle1 = legAngle(line1, p[1], p[s], q1);
        r.m1 = slopeOut(line1);
        r.c1 = interceptOut(line1);
    }
    return Outcome::Found;
}

Outcome measureCorner(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, bool trace,
                      EdgePointList& list, AngleResult& r) {
    Legs legs;
    return cornerOnContour(in, st, w, gX, gY, trace, list, r, legs);
}

Outcome measureOneAngle(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, bool trace,
                        EdgePointList& list, AngleResult& r) {
    r = AngleResult{};
    if (const Outcome o = traceIfAsked(in, st, w, gX, gY, trace, list, r); o != Outcome::Found) return o;
    const int count = mat::listCount(list);
    // The single line spans indices 1..count − 2, leaving out the first and last points. Fewer
    // than 5 points is NoEdge.
    if (count < 5) {
        setFailedAngles(r.angle1, r.angle2);
        return Outcome::NoEdge;
    }
    markRange(in, list, 1, count - 2);
    const EdgePoint* p = list.points;
    r.a1x = overlayX(p[0]);
    r.a1y = overlayY(p[0]);
    r.a2x = overlayX(p[count - 2]);
    r.a2y = overlayY(p[count - 2]);
    const mat::FittedLine line = mat::fitLine(st.subpixel, 1, count - 2);
    const int q = p[1].y - p[count - 2].y > 0 ? 1 : 3;
    r.m1 = slopeOut(line);
    r.c1 = interceptOut(line);
    r.angle1 = legAngle(line, p[1], p[count - 2], q);
    return Outcome::Found;
}

Outcome measureEdge(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, int direction,
                    float& x, float& y) {
    EdgePointList& list = st.contour;
    // Always traces afresh into st.contour, whatever was traced before. measurePointLine then
    // copies that contour to its caller's list.
    list.count = 0;
    const int gmin = std::min(gX, gY);
    ContourInfo info;
    const Outcome o = traceContour(in, st.log, w, gX, gY, list, st.subpixel, &info);
    if (o != Outcome::Found) {
        x = 0.0f;
        y = 0.0f;
        return o;
    }
    const int count = list.count;
    const SubpixelPoint* sp = st.subpixel;
    Extreme minX{static_cast<float>(w.x2)}, minY{static_cast<float>(w.y2)};
    Extreme maxX{static_cast<float>(w.x1)}, maxY{static_cast<float>(w.y1)};
    // Point 0 is left out of the extremes.
    for (int i = 1; i < count; ++i) {
        if (sp[i].x < minX.value) minX = {sp[i].x, i};
        if (sp[i].y < minY.value) minY = {sp[i].y, i};
        if (sp[i].x > maxX.value) maxX = {sp[i].x, i};
        if (sp[i].y > maxY.value) maxY = {sp[i].y, i};
    }
    markRange(in, list, 0, count - 1);
    bool bright = chordMidpointBright(in, list, gmin);

    if (direction != -1) {
        // Directions 0..2 take min x and min y, 3 and 4 take max x and min y, 5 takes max x and
        // max y, and 6 and 7 take min x and max y. Any other value except −1 leaves x and y as the
        // caller gave them and still returns Found.
        if (direction == 0 || direction == 1 || direction == 2 || direction == 6 || direction == 7) x = minX.value;
        if (direction >= 3 && direction <= 5) x = maxX.value;
        if (direction >= 0 && direction <= 4) y = minY.value;
        if (direction >= 5 && direction <= 7) y = maxY.value;
        return Outcome::Found;
    }

    // The test is true only when the extreme lies strictly more than 3 pixels inside every side.
    // With x1 = −50 and x2 = 50, x must round to a value in −46..46.
    auto insideShrunk = [&](const Extreme& e) {
        if (e.index < 0) return false;
        const int px = plat::roundToInt(sp[e.index].x), py = plat::roundToInt(sp[e.index].y);
        return w.x1 + 3 < px && px < w.x2 - 3 && w.y1 + 3 < py && py < w.y2 - 3;
    };
    const int c = info.caseNo;

    // By default x is the minimum, unless that lies within 4 of the left side, in which case the
    // maximum is used. An extreme inside the shrunk window overrides this, and the maximum wins
    // when both are inside.
    x = std::abs(minX.value - w.x1) > 4 ? minX.value : maxX.value;
    if (insideShrunk(minX)) x = minX.value;
    if (insideShrunk(maxX)) x = maxX.value;
    // Cases 15 and 5 come from the trace and choose by the chord's brightness, in opposite ways.
    // For example, min x 10.3 and max x 11.8 differ by 1.5, so bright is forced false and case 15
    // takes max x.
    if (c == 15 || c == 5) {
        // A straight edge across the window: its two x extremes nearly agree.
        if (std::abs(maxX.value - minX.value) < 2.0f) bright = false;
        if (c == 15) x = bright ? minX.value : maxX.value;
        else x = bright ? maxX.value : minX.value;
    }

    y = std::abs(minY.value - w.y1) > 4 ? minY.value : maxY.value;
    if (insideShrunk(minY)) y = minY.value;
    if (insideShrunk(maxY)) y = maxY.value;
    // The same rule applies to y: case 8 takes min y when bright, and case 18 takes max y when
    // bright.
    if (c == 8 || c == 18) {
        if (std::abs(maxY.value - minY.value) < 2.0f) bright = false;
        if (c == 8) y = bright ? minY.value : maxY.value;
        else y = bright ? maxY.value : minY.value;
    }
    return Outcome::Found;
}

Outcome measurePointLine(const MeasureInput& in, EngineState& st, const Window& w, int task, int gX, int gY,
                         EdgePointList& list, PointLineResult& r) {
    r = PointLineResult{};
    float ex = 0.0f, ey = 0.0f;
    // Direction −1 selects the case-based edge point. ex and ey then become the point that a
    // replacing line passes through.
    Outcome o = measureEdge(in, st, w, gX, gY, -1, ex, ey);
    if (o != Outcome::Found) {
        setFailedAngles(r.angle1, r.angle2);
        return o;
    }
    // Copying st.contour makes the caller's list match st.subpixel, which cornerOnContour reads
    // with the same indices because it is called without a trace.
    list = st.contour;
    AngleResult corner;
    Legs legs;
    o = cornerOnContour(in, st, w, gX, gY, false, list, corner, legs);
    r.angle1 = corner.angle1;
    r.angle2 = corner.angle2;
    r.ix = corner.ix;
    r.iy = corner.iy;
    r.a1x = corner.a1x, r.a1y = corner.a1y, r.a2x = corner.a2x, r.a2y = corner.a2y;
    r.b1x = corner.b1x, r.b1y = corner.b1y, r.b2x = corner.b2x, r.b2y = corner.b2y;
    if (o != Outcome::Found) {
        setFailedAngles(r.angle1, r.angle2);
        return o;
    }
    // Tasks outside 4..7 return the plain corner.
    if (task < 4 || task > 7) return Outcome::Found;

    // The far end of the new line lies on the picture border on the side of
    // the kept leg's outer end.
    const bool replacesLine2 = task == 4 || task == 6;
    const bool vertical = task == 6 || task == 7;
    const mat::FittedLine pointLine = vertical ? mat::verticalLine(ex) : mat::slopeLine(0.0, ey);
    const mat::FittedLine& kept = replacesLine2 ? legs.line1 : legs.line2;
    switch (task) {
        case 6:
            r.angle2 = kReplacedLeg;
            r.b1x = plat::roundToInt(ex) + 256;
            // The far end goes to whichever overlay row, 0 or 512, is nearer the kept leg's outer
            // end. An a1y of 100 gives 0 and 400 gives 512. Columns use 511 instead of 512.
            r.b1y = std::abs(r.a1y) > std::abs(r.a1y - 512) ? 512 : 0;
            break;
        case 7:
            r.angle1 = kReplacedLeg;
            r.a1x = plat::roundToInt(ex) + 256;
            r.a1y = std::abs(r.b1y) > std::abs(r.b1y - 512) ? 512 : 0;
            break;
        case 4:
            r.angle2 = kReplacedLeg;
            r.b1y = 256 - plat::roundToInt(ey);
            r.b1x = std::abs(r.a1x) > std::abs(r.a1x - 512) ? 511 : 0;
            break;
        default:  // 5
            r.angle1 = kReplacedLeg;
            r.a1y = 256 - plat::roundToInt(ey);
            r.a1x = std::abs(r.b1x) > std::abs(r.b1x - 512) ? 511 : 0;
            break;
    }
    // ix and iy report kReplacedLeg when the kept leg and the new line do not meet. Otherwise both
    // inner ends move to the meeting point.
    r.ix = kReplacedLeg;
    r.iy = kReplacedLeg;
    if (const auto ip = mat::intersect(kept, pointLine)) {
        r.a2x = r.b2x = plat::roundToInt(ip->x + 256.0);
        r.a2y = r.b2y = plat::roundToInt(256.0 - ip->y);
        r.ix = ip->x;
        r.iy = ip->y;
    }
    return Outcome::Found;
}

}  // namespace mov
