/*
 * Measures how sharp the grey-value transition across a contour's two legs is. greyStepsAtEdge
 * traces the window's contour into the engine's subpixel points, finds the straight runs at both
 * ends with findStraightRuns and fits a line to each run. The slope of each line decides whether a
 * leg counts as steep or flat. A band is built around the leg, and largestStepAlongX or
 * largestStepAlongY finds the biggest difference between neighbouring corrected grey values inside
 * it.
 */
#include "measure/mov_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "measure/mov_edges.h"
#include "measure/mov_lines.h"
#include "picture/mat.h"

namespace mov {

namespace {

constexpr int kBandHalfWidth = 10;  // the band runs 10 pixels either side of the leg, 10 short of its ends

// Pixels beyond the picture read 0: rows and columns outside it add no step,
// and one pixel past the border keeps the step onto the picture.
constexpr int kScanMin = kPictureMin - 1;
constexpr int kScanMax = kPictureMax + 1;

// OrderPair: a <= b afterwards.
void orderPair(int& a, int& b) {
    if (b < a) std::swap(a, b);
}

struct Band {
    int xa = 0, xb = 0, ya = 0, yb = 0;
};

}  // namespace

int largestStepAlongX(const MeasureInput& in, int xa, int xb, int ya, int yb, bool marks) {
    int largest = 0;
    const int y0 = std::max(ya, kScanMin), y1 = std::min(yb, kScanMax);
    const int x0 = std::max(xa, kScanMin), x1 = std::min(xb, kScanMax);
    if (x0 > x1) return 0;
    for (int y = y0; y <= y1; ++y) {
        // Each row's first comparison is of a pixel with itself, so a one-pixel-wide band gives 0,
        // and a row range clamped to empty skips the loop.
        int previous = correctedGrey(in, x0, y);
        for (int x = x0; x <= x1; ++x) {
            const int g = correctedGrey(in, x, y);
            largest = std::max(largest, std::abs(previous - g));
            previous = g;
            if (marks) mark(in, x, y, 3);
        }
    }
    return largest;
}

int largestStepAlongY(const MeasureInput& in, int xa, int xb, int ya, int yb, bool marks) {
    int largest = 0;
    const int y0 = std::max(ya, kScanMin), y1 = std::min(yb, kScanMax);
    const int x0 = std::max(xa, kScanMin), x1 = std::min(xb, kScanMax);
    if (y0 > y1) return 0;
    for (int x = x0; x <= x1; ++x) {
        // As along x, the first pixel of each column is compared with itself.
        int previous = correctedGrey(in, x, y0);
        for (int y = y0; y <= y1; ++y) {
            const int g = correctedGrey(in, x, y);
            largest = std::max(largest, std::abs(previous - g));
            previous = g;
            if (marks) mark(in, x, y, 3);
        }
    }
    return largest;
}

Outcome greyStepsAtEdge(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, int& stepX,
                        int& stepY) {
    stepX = 0;
    stepY = 0;
    auto list = std::make_unique<EdgePointList>();  // the routine's own list; the engine's subpixel points
    const Outcome traced = traceContour(in, st.log, w, gX, gY, *list, st.subpixel);
    if (traced != Outcome::Found) return traced;
    const int count = list->count;
    StraightRuns runs;
    const Outcome o = findStraightRuns(in, count - 1, in.debugLevel != 0, st.subpixel, runs);
    int s1 = runs.startRunEnd, s2 = runs.endRunStart;
    // The run ends are pulled away from the bend by 5 for runs longer than 70 points, otherwise by
    // 4. Example: s1 80 becomes 75, s1 40 becomes 36.
    s1 = s1 > 70 ? s1 - 5 : s1 - 4;
    s2 = std::abs(count - s2) > 70 ? s2 + 5 : s2 + 4;
    // A failed search or a run too short at either end gives NoEdge, with both steps still 0.
    if (o != Outcome::Found || s1 < 2 || std::abs(count - s2) < 5) return Outcome::NoEdge;
    if (in.debugLevel != 0) {
        for (int i = 1; i <= s1 - 4; ++i) mark(in, list->points[i].x, list->points[i].y, 3);
        for (int i = s2; i <= count - 1; ++i) mark(in, list->points[i].x, list->points[i].y, 3);
    }
    const EdgePoint& p0 = list->points[0];
    // p0 and p1 are the outer and inner ends of the first leg, p2 and p3 those of the second.
    const EdgePoint& p1 = list->points[s1 - 1];
    const EdgePoint& p2 = list->points[count - 1];
    const EdgePoint& p3 = list->points[s2];
    auto slope = [](const mat::FittedLine& l) {
        return static_cast<float>(l.vertical ? mat::kVerticalSlope : l.m);
    };
    const float m1 = slope(mat::fitLine(st.subpixel, 1, s1));
    const float m2 = slope(mat::fitLine(st.subpixel, s2, count - 1));

    // Across a steep leg: a strip 21 pixels wide around the leg's outer x.
    auto steepBand = [](const EdgePoint& outer, const EdgePoint& inner) {
        int lo = outer.y, hi = inner.y;
        orderPair(lo, hi);
        // Example: outer (100, 40) and inner y 200 give x 90..110 and y 50..190.
        return Band{outer.x - kBandHalfWidth, outer.x + kBandHalfWidth, lo + kBandHalfWidth, hi - kBandHalfWidth};
    };
    // Across a flat leg: a strip 21 pixels high around the leg's outer y.
    auto flatBand = [](const EdgePoint& outer, const EdgePoint& inner) {
        int lo = outer.x, hi = inner.x;
        orderPair(lo, hi);
        return Band{lo + kBandHalfWidth, hi - kBandHalfWidth, outer.y - kBandHalfWidth, outer.y + kBandHalfWidth};
    };
    const bool marks = in.debugLevel != 0;
    Band band;
    // When both legs are steep, the second one's band wins because it is assigned last. When
    // neither is, the band stays all zeros and stepX comes from the single pixel (0, 0), which
    // gives 0; a slope of exactly magnitude 1 matches neither test.
    if (std::abs(m1) > 1.0f) band = steepBand(p0, p1);
    if (std::abs(m2) > 1.0f) band = steepBand(p2, p3);
    stepX = largestStepAlongX(in, band.xa, band.xb, band.ya, band.yb, marks);
    // band is reused after stepX is measured: a flat leg replaces it, otherwise stepY scans the
    // steep band again.
    if (std::abs(m1) < 1.0f) band = flatBand(p0, p1);
    if (std::abs(m2) < 1.0f) band = flatBand(p2, p3);
    stepY = largestStepAlongY(in, band.xa, band.xb, band.ya, band.yb, marks);
    return Outcome::Found;
}

}  // namespace mov
