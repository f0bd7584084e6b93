/*
 * Measures single edge positions in a window. measureXYDist scans one row and/or one column from
 * the side chosen by the edge direction until the thresholded corrected grey value flips, then
 * refines the hit with interpolateAlong. measureBallExtremes traces the window's contour into its
 * own buffers and uses findBallArc to find where a ball-sized arc begins, searching from each end
 * of the contour. From there it walks on until an extreme in x or y has been passed by more than
 * the shoulder margin. Scans are clamped to one pixel beyond the picture, and the debug level
 * decides whether positions are logged or marked.
 */
#include "measure/mov_positions.h"

#include <algorithm>
#include <memory>

#include "measure/mov_edges.h"
#include "picture/mat.h"
#include "platform/numeric.h"

namespace mov {

namespace {

constexpr int kBallMinPoints = 200;  // a ball's contour is at least this long
constexpr int kBallChordStep = 30;   // three-point circles over points a, a + 30, a + 60
constexpr int kBallAdvance = 5;      // the next circle starts five points on
constexpr int kBallRun = 8;          // ball-sized circles in a row that make an arc
// A circle counts as ball-sized only when its radius in micrometres lies strictly between these
// two limits.
constexpr double kBallMinRadiusUm = 1500.0;
constexpr double kBallMaxRadiusUm = 4500.0;

// Pixels beyond the picture read 0, like the outermost ones around it: a
// scan limited to one pixel past the picture finds what the whole scan finds.
constexpr int kScanMin = kPictureMin - 1;
constexpr int kScanMax = kPictureMax + 1;

// The first pixel along a scan whose state differs from the first one's.
// Returns false when there is none.
template <typename Bright, typename MarkAt>
bool scanForChange(int from, int to, int step, Bright bright, MarkAt markAt, int& at) {
    // Clamp both ends to the picture plus one pixel in the scan's direction; an empty or inverted
    // range leaves no pixel to test.
    if (step > 0) {
        from = std::max(from, kScanMin);
        to = std::min(to, kScanMax);
        if (from > to) return false;
    } else {
        from = std::min(from, kScanMax);
        to = std::max(to, kScanMin);
        if (from < to) return false;
    }
    // The starting pixel's state is the reference, and a change either way ends the scan. Example:
    // from 5 to 9 with states 0, 0, 1 gives at = 7.
    const bool first = bright(from);
    for (int v = from;; v += step) {
        // Every visited pixel is passed to markAt, including the start and the one that changes.
        markAt(v);
        if (bright(v) != first) {
            at = v;
            return true;
        }
        // Stopping on equality with the inclusive end works for both signs of step, where a <=
        // test would only suit step +1.
        if (v == to) return false;
    }
}

// True once both following values lie more than kofs beyond the running extreme m, so the contour
// has turned back. Example: m 10, kofs 2, p 13, q 12.5 passes the minimum; maximumPassed is the
// mirror case.
bool minimumPassed(float m, float p, float q, int kofs) { return p > m + kofs && q > m + kofs; }
bool maximumPassed(float m, float p, float q, int kofs) { return p < m - kofs && q < m - kofs; }

}  // namespace

// Outputs start at 0, and result stays Found unless a requested scan fails; with axis 2 a failure
// on one axis still lets the other be measured and written.
Outcome measureXYDist(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, int xm, int ym,
                      int axis, int q, float& x, float& y) {
    x = 0.0f;
    y = 0.0f;
    Outcome result = Outcome::Found;
    const bool logs = in.debugLevel == 11;
    if (logs) {
        st.log.rewrite("c:\\subpix.log");
        st.log.line("x       y        richtung, xkr  ykr");
    }
    const bool marks = in.debugLevel > 40;

    if (axis == 0 || axis == 2) {
        // Directions 0, 1, 2, 6, 7 and -1 scan row ym from x1 towards x2, and directions 3 to 5
        // scan from x2 back to x1.
        const bool rightwards = q == 0 || q == 1 || q == 2 || q == 6 || q == 7 || q == -1;
        const bool leftwards = q == 3 || q == 4 || q == 5;
        if (rightwards || leftwards) {
            int at = 0;
            const bool found = scanForChange(
                rightwards ? w.x1 : w.x2, rightwards ? w.x2 : w.x1, rightwards ? 1 : -1,
                [&](int v) { return correctedGrey(in, v, ym) >= gX; },
                [&](int v) {
                    if (marks) mark(in, v, ym, 2);
                },
                at);
            if (found) {
                // The pixel where the state changes is interpolated along the row at threshold gX,
                // and only the x of the result is kept.
                x = interpolateAlong(in, st.log, at, ym, gX, false).x;
            } else {
                result = Outcome::NotOnLine;
            }
        } else {
            result = Outcome::NotOnLine;  // no side to scan from: nothing measured
        }
    }
    if (axis == 1 || axis == 2) {
        // Directions 0 to 4 and -1 scan column xm from y1 to y2, 5 to 7 from y2 back to y1, using
        // threshold gY.
        const bool upwards = (q >= 0 && q <= 4) || q == -1;
        const bool downwards = q >= 5 && q <= 7;
        if (upwards || downwards) {
            int at = 0;
            const bool found = scanForChange(
                upwards ? w.y1 : w.y2, upwards ? w.y2 : w.y1, upwards ? 1 : -1,
                [&](int v) { return correctedGrey(in, xm, v) >= gY; },
                [&](int v) {
                    if (marks) mark(in, xm, v, 2);
                },
                at);
            if (found) {
                y = interpolateAlong(in, st.log, xm, at, gY, true).y;
            } else {
                result = Outcome::NotOnLine;
            }
        } else {
            result = Outcome::NotOnLine;
        }
    }
    if (logs) st.log.close();
    return result;
}

bool findBallArc(const MeasureInput& in, const EdgePointList& list, int start, int step, int& index) {
    index = start;
    const int count = list.count;
    if (count < kBallMinPoints) return false;
    // A zoom factor of 0 or less counts as 1.
    const double zoom = in.params.zoomFactor > 0.0 ? in.params.zoomFactor : 1.0;
    const double umPerPx = in.params.meanPixelSize();
    int a = start, run = 1, consumed = 1;
    for (;;) {
        const EdgePoint& p0 = list.points[a];
        const EdgePoint& p1 = list.points[a + kBallChordStep * step];
        const EdgePoint& p2 = list.points[a + 2 * kBallChordStep * step];
        if (in.debugLevel != 0) {
            for (int colour : {0, 2})
                for (const EdgePoint* p : {&p0, &p1, &p2}) mark(in, p->x, p->y, colour);
        }
        const auto c = mat::circleThrough(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y);
        // The pixel radius is converted with the mean pixel size and divided by the zoom; when no
        // circle passes through the three points, the step is not ball-sized.
        const double rUm = c ? c->r * umPerPx / zoom : 0.0;
        const bool ballSized = c && rUm > kBallMinRadiusUm && rUm < kBallMaxRadiusUm;
        // run starts at 1, so run > kBallRun means eight ball-sized circles in a row.
        run = ballSized ? run + 1 : 1;
        consumed += kBallAdvance;
        a += kBallAdvance * step;
        if (run > kBallRun) {
            // The run's eight circles started at a - 40, a - 35, ..., a - 5 (times step), so this
            // is the first one. Example: start 1, step 1, all ball-sized gives index 1.
            index = a - kBallRun * kBallAdvance * step;  // first point of the run's first circle
            return true;
        }
        // The search gives up once 60 plus consumed exceeds the count. Example: with 200 points it
        // stops when consumed passes 140, after 28 advances.
        if (2 * kBallChordStep + consumed > count) return false;
    }
}

Outcome measureBallExtremes(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, int axis,
                            float& a, float& b) {
    struct Contour {
        EdgePointList list;
        SubpixelPoint sp[kListCapacity];
    };
    auto own = std::make_unique<Contour>();  // the routine's own buffers, not the engine's
    const Outcome traced = traceContour(in, st.log, w, gX, gY, own->list, own->sp);
    // A failed trace is passed on unchanged, and a and b are left untouched.
    if (traced != Outcome::Found) return traced;
    const int count = own->list.count;
    const SubpixelPoint* sp = own->sp;
    const int kofs = in.params.shoulderMargin;
    auto markPoint = [&](int i) {
        if (in.debugLevel != 0) mark(in, plat::roundToInt(sp[i].x), plat::roundToInt(sp[i].y), 2);
    };
    // An unknown axis is turned down only after the contour has been traced.
    if (axis != 0 && axis != 1) return Outcome::NoExtreme;

    bool foundA = false, foundB = false;
    int i = 0;
    // From the contour's start: axis 0 the largest y, axis 1 the smallest x.
    if (findBallArc(in, own->list, 1, 1, i)) {
        float extreme = axis == 0 ? -2000.0f : 2000.0f;
        bool passed = false;
        for (;;) {
            // The walk starts one point past the arc's first point and checks the next two points
            // against the running extreme. Example, axis 0: extreme y 120, kofs 3, next ys 116 and
            // 115 pass.
            ++i;
            if (axis == 0) {
                extreme = std::max(extreme, sp[i].y);
                passed = maximumPassed(extreme, sp[i + 1].y, sp[i + 2].y, kofs);
            } else {
                extreme = std::min(extreme, sp[i].x);
                passed = minimumPassed(extreme, sp[i + 1].x, sp[i + 2].x, kofs);
            }
            markPoint(i);
            // The walk also ends when fewer than three points lie ahead; passed then stays false
            // and nothing is written.
            if (passed || i + 3 >= count) break;
        }
        if (passed && axis == 0) b = extreme, foundB = true;
        if (passed && axis == 1) a = extreme, foundA = true;
    }
    // From the contour's end: axis 0 the smallest x, axis 1 the smallest y.
    if (findBallArc(in, own->list, count - 1, -1, i)) {
        float extreme = 2000.0f;
        bool passed = false;
        for (;;) {
            --i;
            if (axis == 0) {
                extreme = std::min(extreme, sp[i].x);
                passed = minimumPassed(extreme, sp[i - 1].x, sp[i - 2].x, kofs);
            } else {
                extreme = std::min(extreme, sp[i].y);
                passed = minimumPassed(extreme, sp[i - 1].y, sp[i - 2].y, kofs);
            }
            markPoint(i);
            if (passed || i <= 2) break;
        }
        if (passed && axis == 0) a = extreme, foundA = true;
        if (passed && axis == 1) b = extreme, foundB = true;
    }
    // One found value is still written to its output even when NoExtreme is returned.
    return foundA && foundB ? Outcome::Found : Outcome::NoExtreme;
}

}  // namespace mov
