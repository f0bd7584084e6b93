/*
 * Finds where a dark workpiece crosses a measuring window and follows its outline. walkBorder
 * walks the window border and packs each side's dark and bright transitions into a 16-bit code,
 * which it maps to a case and an edge direction. followChain starts at the walk's first transition
 * and steps from neighbour to neighbour along the threshold until it leaves the window.
 * interpolateAlong and subpixelEdge move each chain pixel onto the edge by interpolating grey
 * values. traceContour runs these steps in that order and needs a captured reference picture.
 * Every grey value is read through correctedGrey. Debug level 11 writes text logs, and level 333
 * shows the interpolation on the debug sink.
 */
#include "measure/mov_edges.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/numeric.h"

namespace mov {

namespace {

constexpr int kAbortedWalkCode = 5;  // not in the case table: case -1

// Case of a border code (the complemented code when the walk started on the workpiece).
constexpr std::pair<int, int> kCodeCases[] = {{6, 1},      {60, 2},     {96, 3},     {960, 4},    {1020, 5},
                                              {1536, 6},   {15360, 7},  {16320, 8},  {16380, 9},  {24576, 10}};

// EdgeDirection of the cases 1..20 (index 0 unused).
constexpr int kCaseDirections[21] = {-1, 2, 1, 0, 7, 0, 6, 5, 6, 7, 4, 6, 5, 4, 3, 4, 2, 1, 2, 3, 0};

// Brings a direction into 1..8: 0 becomes 8, 9 becomes 1, and -2 becomes 6.
int wrapDirection(int d) {
    while (d > 8) d -= 8;
    while (d < 1) d += 8;
    return d;
}

bool debugLogs(const MeasureInput& in) { return in.debugLevel == 11; }

// One side of the border walk.
struct Side {
    int dx, dy;
    bool vertical;  // its length is the height
};
// With y upwards the walk goes down the start side, then right, up and left. Each side starts at
// the pixel where the previous one ended, so corner pixels are shared.
constexpr Side kSides[4] = {{0, -1, true}, {1, 0, false}, {0, 1, true}, {-1, 0, false}};

// The neighbour search of the chain (NextEdgePixel): 0 found, -1 none.
int nextEdgePixel(const MeasureInput& in, EngineLog& chainLog, int spread, int& direction, int threshold,
                  int pixelIndex, int& x, int& y) {
    // Candidates run from direction - spread to direction + spread, which gives 3, 5 or 7 of them.
    // Spread 4 starts at direction - 3 so that each of the eight neighbours appears once. Example:
    // direction 1, spread 2 gives 7, 8, 1, 2, 3.
    const int first = spread == 4 ? direction - 3 : direction - spread;
    const int last = direction + spread;
    const int n = last - first + 1;
    std::array<int, 8> dirs{}, grey{};
    if (debugLogs(in)) chainLog.line("x   y   gwd  gw  idx,pixelpos");
    for (int k = 0; k < n; ++k) {
        dirs[k] = wrapDirection(first + k);
        const int cx = x + kChainSteps[dirs[k]].dx, cy = y + kChainSteps[dirs[k]].dy;
        grey[k] = correctedGrey(in, cx, cy);
        if (debugLogs(in))
            chainLog.line(field(cx, 4) + field(cy, 4) + field(grey[k] - threshold, 4) + field(grey[k], 4) +
                          field(dirs[k], 4) + field(pixelIndex, 5));
    }
    // The first candidate must be bright (at least the threshold). The chain then turns towards
    // the first dark candidate, so the edge lies between the two.
    if (grey[0] < threshold) return -1;
    for (int k = 1; k < n; ++k) {
        if (grey[k] >= threshold) continue;
        // Of the first dark candidate and the bright one before it, the one
        // nearer the threshold; the dark one on a tie.
        const int pick = std::abs(grey[k] - threshold) <= std::abs(grey[k - 1] - threshold) ? k : k - 1;
        // The new direction becomes the centre of the next search. Example with threshold 100:
        // bright 104 then dark 97 picks the dark pixel (3 <= 4), while bright 101 then dark 90
        // picks the bright one.
        direction = dirs[pick];
        x += kChainSteps[direction].dx;
        y += kChainSteps[direction].dy;
        return 0;
    }
    return -1;
}

// Start direction of the chain: into the window from the side the start
// point lies on; 0 when it lies on none.
int startDirection(const Window& w, int x, int y) {
    // Later tests override earlier ones, so a corner wins over both of its sides. Each direction
    // points into the window: on x1 it is 6 (east), and at (x1, y1) it is 5 (up and right).
    const bool inX = x >= w.x1 && x <= w.x2;
    const bool inY = y >= w.y1 && y <= w.y2;
    int d = 0;
    if (x == w.x1 && inY) d = 6;
    if (x == w.x2 && inY) d = 2;
    if (y == w.y1 && inX) d = 4;
    if (y == w.y2 && inX) d = 8;
    if (x == w.x1 && y == w.y1) d = 5;
    if (x == w.x2 && y == w.y2) d = 1;
    if (x == w.x1 && y == w.y2) d = 7;
    if (x == w.x2 && y == w.y1) d = 3;
    return d;
}

// Linear interpolation or nominal slope between a bracketing pair (InterpolateEdge).
SubpixelPoint interpolatePair(const MeasureInput& in, EngineLog& log, int vx, int vy, int gv, int nx, int ny, int gn,
                              int threshold, bool alongY) {
    // Equal grey values give no slope, so the result is the v pixel itself.
    if (gv == gn) return {static_cast<float>(vx), static_cast<float>(vy)};
    // The pixel nearer the threshold is the reference, with v chosen on a tie. Linear example: vy
    // 10 with grey 120, ny 11 with grey 80, threshold 100. This is a tie, so ref is 10 and along =
    // 10 + 20/40 = 10.5.
    const bool useNext = std::abs(gv - threshold) > std::abs(gn - threshold);
    const int g = useNext ? gn : gv;
    const double ref = alongY ? (useNext ? ny : vy) : (useNext ? nx : vx);
    const double k = alongY ? in.params.nominalPxPerGreyY() : in.params.nominalPxPerGreyX();
    // A pixel size or grey slope of 0 leaves no nominal slope: linear then.
    const bool linear = in.params.subpixelMode == 1 || !std::isfinite(k) || k <= 0.0;
    double along;
    if (linear) {
        along = ref + static_cast<double>(g - threshold) / static_cast<double>(gv - gn);
    } else if (gn > gv) {
        along = ref + (threshold - g) * k;
    } else {
        along = ref + (g - threshold) * k;
    }
    const SubpixelPoint p = alongY ? SubpixelPoint{static_cast<float>(vx), static_cast<float>(along)}
                                   : SubpixelPoint{static_cast<float>(along), static_cast<float>(vy)};

    if (in.debugLevel == 333 && in.debug != nullptr) {
        const int row = alongY ? 30 : 60;
        const double umPerPx = alongY ? in.params.uProPiY : in.params.uProPiX;
        in.debug->text(0, 0, "");
        in.debug->text(10, 10, std::to_string(gv) + " " + std::to_string(gn));
        in.debug->text(10, row,
                       std::string(useNext ? "n" : "v") + (alongY ? "  yn=" : "  xa=") + field(along, 7, 4));
        in.debug->text(150, row, field(along * umPerPx, 7, 1));
    }
    if (debugLogs(in))
        log.line("gk:" + field(threshold, 5) + " xv:" + field(vx, 5) + " yv:" + field(vy, 5) + " gwv:" + field(gv, 5) +
                 "xn:" + field(nx, 5) + " yn:" + field(ny, 5) + " gwn:" + field(gn, 5) + " x:" + field(p.x, 8, 3) +
                 " y:" + field(p.y, 8, 3) + (alongY ? " y" : " x"));
    return p;
}

}  // namespace

BorderWalk walkBorder(const MeasureInput& in, int startX, int startY, int cornerX, int cornerY, int threshold) {
    BorderWalk out;
    if (!withinLimit(startX) || !withinLimit(startY) || !withinLimit(cornerX) || !withinLimit(cornerY)) {
        out.code = kAbortedWalkCode;
        return out;
    }
    // Only the low byte counts: a threshold of 300 compares with 44.
    const int t = threshold & 0xFF;
    const int width = std::abs(startX - cornerX);
    const int height = std::abs(startY - cornerY);
    const bool marks = in.debugLevel > 0;
    auto dark = [&](int x, int y) { return correctedGrey(in, x, y) <= t; };

    int x = startX, y = startY;
    if (marks) mark(in, x, y, 3);
    int code = 0;
    bool aborted = false;
    for (const Side& side : kSides) {
        const int length = side.vertical ? height : width;
        // A window of zero width or zero height aborts the walk with code 5.
        if (length == 0) {
            aborted = true;
            break;
        }
        // The shared corner pixel is read again as the start of each side.
        const bool startDark = dark(x, y);
        bool isDark = startDark;
        int transitions = 0;
        int tx[2] = {0, 0}, ty[2] = {0, 0};
        for (int step = 0; step < length; ++step) {
            x += side.dx;
            y += side.dy;
            if (marks) mark(in, x, y, 3);
            const bool d = dark(x, y);
            if (d == isDark) continue;
            // A third transition on one side aborts the whole walk.
            if (++transitions > 2) break;
            // Every recorded transition pixel is dark: the new pixel, or on
            // a dark-to-bright change the one before it.
            tx[transitions - 1] = d ? x : x - side.dx;
            ty[transitions - 1] = d ? y : y - side.dy;
            isDark = d;
        }
        if (transitions > 2) {
            aborted = true;
            break;
        }
        // The nibbles mean: 0 all bright, 15 all dark, 3 bright to dark, 12 dark to bright, 6
        // bright-dark-bright and 9 dark-bright-dark. A side with two transitions ends as it
        // started.
        int nibble = 0;
        if (transitions == 0) {
            nibble = startDark ? 15 : 0;
        } else if (transitions == 1) {
            nibble = (startDark ? 12 : 0) + (isDark ? 3 : 0);
            // A side with one transition fills p1, or p2 once p1 is set. A side with two
            // transitions overwrites both.
            if (out.p1x == kUnsetPoint) {
                out.p1x = tx[0];
                out.p1y = ty[0];
            } else {
                out.p2x = tx[0];
                out.p2y = ty[0];
            }
        } else {
            nibble = (startDark ? 8 : 0) + (startDark ? 0 : 6) + (isDark ? 1 : 0);
            out.p1x = tx[0];
            out.p1y = ty[0];
            out.p2x = tx[1];
            out.p2y = ty[1];
        }
        // The first side ends up in the highest of the four nibbles.
        code = (code << 4) + nibble;
    }
    if (aborted) code = kAbortedWalkCode;
    out.code = code;

    // Read as a signed 16-bit number: negative means the walk started on the workpiece.
    int signedCode = code > 32767 ? code - 65536 : code;
    int base = 0;
    if (signedCode < 0) {
        // Complementing maps a code that started dark onto its bright counterpart, 10 cases
        // higher. Example: 0xFFF9 reads as -7, and ~(-7) = 6, which gives case 11.
        signedCode = ~signedCode;
        base = 10;
    }
    // An all-bright walk gives code 0, which is case 21. An all-dark walk gives 0xFFFF, read as -1
    // and complemented to 0, which is case 31.
    if (signedCode == 0) {
        out.caseNo = base + 21;
    } else {
        out.caseNo = -1;
        for (const auto& [c, k] : kCodeCases)
            if (c == signedCode) out.caseNo = k + base;
    }
    // Cases above 10 swap p1 and p2. This covers walks started on the workpiece, and also 21 and
    // 31, where both points are unset.
    if (out.caseNo > 10) {
        std::swap(out.p1x, out.p2x);
        std::swap(out.p1y, out.p2y);
    }
    // Cases 21 and 31, and case -1, get direction -1, which traceContour treats as no edge.
    out.direction = (out.caseNo >= 1 && out.caseNo <= 20) ? kCaseDirections[out.caseNo] : -1;
    return out;
}

Outcome followChain(const MeasureInput& in, const Window& w, int startX, int startY, int gX, int gY,
                    EdgePointList& list) {
    EngineLog chainLog;
    if (debugLogs(in)) {
        chainLog.rewrite("c:\\knt.log");
        chainLog.line(field(w.x1, 6) + field(w.y1, 6) + field(w.x2, 6) + field(w.y2, 6));
        chainLog.line("");
    }
    // The chain threshold is the rounded mean of gX and gY.
    const int threshold = boundedThreshold(plat::roundToInt((static_cast<double>(gX) + gY) / 2.0));
    list.count = 0;
    const bool usable = withinLimit(w) && withinLimit(startX) && withinLimit(startY);
    // Direction 0 (a start on no side, or out of limits) leaves ChainLost with an empty list.
    int direction = usable ? startDirection(w, startX, startY) : 0;
    Outcome result = Outcome::ChainLost;
    if (direction != 0) {
        int x = startX, y = startY;
        bool reachedBorder = false;
        for (int i = 0;; ++i) {
            bool found = false;
            // The search widens from spread 1 (3 neighbours) up to spread 4 (all 8).
            for (int spread = 1; spread <= 4 && !found; ++spread)
                found = nextEdgePixel(in, chainLog, spread, direction, threshold, i - 1, x, y) == 0;
            if (!found) break;  // lost the edge
            const bool inside = w.x1 < x && x < w.x2 && w.y1 < y && y < w.y2;
            // The first six pixels may run along the border the chain starts from.
            if (!inside && i > 5) {
                reachedBorder = true;
                break;
            }
            if (i >= kListCapacity) break;  // 2001 pixels stored: too long
            list.points[i] = {x, y, direction};
            // count holds the index of the last stored record, one less than the number stored.
            // That is why points[count] below is the last pixel.
            list.count = i;
            if (debugLogs(in)) chainLog.line("x, y: " + field(i, 5) + field(x, 5) + field(y, 5));
            if (in.debugLevel == 11 || in.debugLevel == 12) mark(in, x, y, 2);
        }
        if (reachedBorder) {
            const EdgePoint& a = list.points[0];
            const EdgePoint& b = list.points[list.count];
            // When the two ends lie within 2 pixels of each other on both axes, the chain counts
            // as closed and the result is ChainLost.
            const bool closed = std::abs(b.x - a.x) < 3 && std::abs(b.y - a.y) < 3;
            result = closed ? Outcome::ChainLost : Outcome::Found;
        }
    }
    if (debugLogs(in)) chainLog.line("anzahl Pixel:" + std::to_string(list.count));
    return result;
}

SubpixelPoint interpolateAlong(const MeasureInput& in, EngineLog& log, int x, int y, int threshold, bool alongY) {
    threshold = boundedThreshold(threshold);
    SubpixelPoint p{static_cast<float>(x), static_cast<float>(y)};
    // A pixel exactly at the threshold is already on the edge. Pixels on or beyond the picture
    // limits stay whole, because their neighbours would lie outside the picture.
    if (correctedGrey(in, x, y) == threshold) return p;
    if (!(kPictureMin < x && x < kPictureMax && kPictureMin < y && y < kPictureMax)) return p;
    const int sx = alongY ? 0 : 1, sy = alongY ? 1 : 0;
    // The pair before the pixel is tried first, then the pair after it. The first pair whose grey
    // values bracket the threshold (ends included) is interpolated. If neither does, the pixel
    // stays as it is.
    const int centres[2][2] = {{x - sx, y - sy}, {x, y}};
    for (const auto& c : centres) {
        const int gv = correctedGrey(in, c[0], c[1]);
        const int gn = correctedGrey(in, c[0] + sx, c[1] + sy);
        if (std::min(gv, gn) <= threshold && threshold <= std::max(gv, gn)) {
            p = interpolatePair(in, log, c[0], c[1], gv, c[0] + sx, c[1] + sy, gn, threshold, alongY);
            break;
        }
    }
    if (debugLogs(in) && log.isOpen()) {
        log.line("Pixel:" + field(x, 4) + field(y, 4));
        // Dumps the 5x5 neighbourhood to the log, top row first because y runs upwards.
        for (int row = y + 2; row >= y - 2; --row) {
            std::string line;
            for (int col = x - 2; col <= x + 2; ++col) line += field(correctedGrey(in, col, row), 4);
            log.line(line);
        }
    }
    return p;
}

SubpixelPoint subpixelEdge(const MeasureInput& in, EngineLog& log, int x, int y, int gX, int gY) {
    // Central differences choose the axis. Example: left 40, right 200, below 90, above 110 give
    // gx 160 and gy 20, so the interpolation runs along x with gX. A tie also goes along x.
    const int gx = std::abs(correctedGrey(in, x - 1, y) - correctedGrey(in, x + 1, y));
    const int gy = std::abs(correctedGrey(in, x, y - 1) - correctedGrey(in, x, y + 1));
    const bool alongY = gy > gx;
    const SubpixelPoint p = interpolateAlong(in, log, x, y, alongY ? gY : gX, alongY);
    if (debugLogs(in))
        log.line("alt, neu                                : " + field(x, 5) + field(y, 5) + field(p.x, 7, 2) +
                 field(p.y, 7, 2));
    return p;
}

Outcome traceContour(const MeasureInput& in, EngineLog& log, const Window& w, int gX, int gY, EdgePointList& list,
                     SubpixelPoint* subpixel, ContourInfo* info) {
    if (!in.referenceCaptured) return Outcome::NoReference;
    list.count = 0;
    if (!withinLimit(w)) return Outcome::NoEdge;
    // The walk threshold is the truncated mean of gX and gY, summed in 64 bits so large values
    // cannot overflow. The chain uses the rounded mean instead.
    const int walkThreshold = static_cast<int>((static_cast<int64_t>(gX) + gY) / 2);
    // The walk starts at (x1, y2), the upper left with y upwards. The chain later starts at the
    // walk's p1.
    const BorderWalk walk = walkBorder(in, w.x1, w.y2, w.x2, w.y1, walkThreshold);
    // info is filled before the direction check, so a caller sees the case even on NoEdge.
    if (info != nullptr) *info = {walk.direction, walk.caseNo};
    if (walk.direction == -1) return Outcome::NoEdge;
    const Outcome chain = followChain(in, w, walk.p1x, walk.p1y, gX, gY, list);
    // 2000 stored records mean the chain ran out of room before the border.
    if (chain != Outcome::Found || list.count < 3 || list.count == kListCapacity - 1) return Outcome::NoEdge;

    if (debugLogs(in)) {
        log.rewrite("c:\\subpix.log");
        log.line("x       y        richtung, xkr  ykr");
    }
    // Subpixel points cover records 0..count-1. The last stored record, at index count, gets none.
    for (int i = 0; i < list.count; ++i) {
        const EdgePoint& e = list.points[i];
        subpixel[i] = subpixelEdge(in, log, e.x, e.y, gX, gY);
        if (debugLogs(in))
            log.line(field(e.x, 7) + field(e.y, 7) + field(e.dir & 0xFF, 5) + field(subpixel[i].x, 9, 2) +
                     field(subpixel[i].y, 9, 2));
    }
    if (debugLogs(in)) log.close();
    return Outcome::Found;
}

}  // namespace mov
