/*
 * Fits a circle to a sequence of points by averaging many three-point circles, and measures the
 * radius of a rounded edge inside a measuring window. fitCircle does the fitting: below six points
 * it uses fixed triples, otherwise it builds 2·(n/6) triples spread over the sequence, drops
 * outlying radii and averages what is left. calcRadius wraps fitCircle for two float arrays and
 * keeps the points and their deviations in the engine state's fit arrays, which MOV_GETRADIUSDATA
 * hands out. measureRadius traces the contour, can trim its straight runs, scales the points by kx
 * and ky and then fits through calcRadius, so it overwrites those arrays as well.
 */
#include "measure/mov_circle.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "measure/mov_edges.h"
#include "measure/mov_lines.h"
#include "picture/liblock.h"
#include "picture/mat.h"
#include "platform/exceptioninfo.h"
#include "platform/numeric.h"
#include "platform/out_param.h"

namespace mov {

namespace {

constexpr int kMaxFitPoints = 2000;     // the fit arrays hold 2001 points
constexpr int kMaxRadiusPoints = 1000;  // the point-chain lists hold 1001 entries
constexpr int kOutlierPasses = 3;       // each removes the smallest and the largest circle
constexpr int kOutlierMinCircles = 10;  // fewer circles are averaged as they are
constexpr float kMeasureLimit = 20.0f;  // handed to the fit by MOV_MESSRADI; it has no effect

// One three-point circle. valid is false when its triple was collinear or when an outlier pass
// dropped it. Invalid circles are left out of the average.
struct FitCircle {
    mat::Circle c;
    bool valid = false;
};

std::optional<mat::Circle> through(const SubpixelPoint* p, int i, int j, int k) {
    return mat::circleThrough(p[i].x, p[i].y, p[j].x, p[j].y, p[k].x, p[k].y);
}

// Builds one circle-log line: the index, x and y of each of the three points, then the centre and
// the radius. An invalid circle logs radius 0.
std::string circleLine(const SubpixelPoint* p, const int idx[3], const FitCircle& f) {
    std::string s;
    for (int k = 0; k < 3; ++k) s += field(idx[k], 4) + field(p[idx[k]].x, 7, 0) + field(p[idx[k]].y, 7, 0);
    const double r = f.valid ? f.c.r : 0.0;
    return s + field(f.c.cx, 7, 0) + field(f.c.cy, 7, 0) + field(r, 7, 0);
}

// The few-point fits: each triple only when the one before had a circle.
Outcome fewPointCircles(const SubpixelPoint* p, int n, std::vector<FitCircle>& circles) {
    // Row n-3 lists the triples for n = 3, 4 or 5, and a first index of -1 ends the row. For n = 4
    // the circles run through points 0,1,3 and 0,2,3. The first collinear triple ends the search
    // with Collinear, and fitCircle then returns without averaging the circles already found.
    static constexpr int kTriples[3][3][3] = {
        {{0, 1, 2}, {-1, 0, 0}, {-1, 0, 0}},
        {{0, 1, 3}, {0, 2, 3}, {-1, 0, 0}},
        {{0, 2, 4}, {1, 3, 4}, {0, 1, 4}},
    };
    for (const auto& t : kTriples[n - 3]) {
        if (t[0] < 0) break;
        const auto c = through(p, t[0], t[1], t[2]);
        if (!c) return Outcome::Collinear;
        circles.push_back({*c, true});
    }
    return Outcome::Found;
}

}  // namespace

// fit is reset first, so every failure leaves the radius, the centre and the deviation at 0.
Outcome fitCircle(const SubpixelPoint* p, int n, int debugLevel, CircleFit& fit) {
    fit = CircleFit{};
    EngineLog log;  // closed on every way out
    const bool logs = debugLevel == 11;
    if (logs) log.rewrite("c:\\kreis.dat");
    // The count checks come after the log is opened, so level 11 rewrites the log even when the
    // count is refused.
    if (n < 3) return Outcome::TooFewPoints;
    if (n > kMaxFitPoints) return Outcome::TooManyPoints;

    std::vector<FitCircle> circles;
    if (n < 6) {
        const Outcome o = fewPointCircles(p, n, circles);
        if (o != Outcome::Found) return o;
    } else {
        // Group 1 narrows from the whole sequence, group 2 widens from its middle third.
        const int l = n / 6;
        if (logs) log.line("start berradi " + field(0, 5) + field(3 * l, 5) + field(n - 1, 5) + field(l, 5) + field(n, 5));
        // Example n = 14: l = 2. Group 1 is (0,6,13) and (1,7,12), and group 2 is (4,6,8) and
        // (3,5,9). Points 2, 10 and 11 are in no triple. A collinear triple is still stored, as an
        // invalid entry, so there are always 2l entries.
        circles.reserve(2 * l);
        auto add = [&](int i, int j, int k) {
            const auto c = through(p, i, j, k);
            circles.push_back(c ? FitCircle{*c, true} : FitCircle{});
            if (logs) {
                const int idx[3] = {i, j, k};
                log.line(circleLine(p, idx, circles.back()));
            }
        };
        for (int j = 0; j < l; ++j) {
            add(j, 3 * l + j, n - 1 - j);
            if (j == 0 && logs) {
                const int idx[3] = {0, 3 * l, n - 1};
                log.line(circleLine(p, idx, circles.back()));
            }
        }
        for (int j = 0; j < l; ++j) add(2 * l - j, 3 * l - j, 4 * l + j);
        if (logs) {
            // The logged range counts an invalid circle as radius 0.
            double rmin = circles[0].valid ? circles[0].c.r : 0.0, rmax = rmin;
            for (const auto& f : circles) {
                const double r = f.valid ? f.c.r : 0.0;
                rmin = std::min(rmin, r);
                rmax = std::max(rmax, r);
            }
            log.line("rmin, rmax, diff: " + field(rmin, 7, 0) + field(rmax, 7, 0) + field(rmax - rmin, 7, 0));
        }
    }

    // Outliers are dropped only above 10 circles, that is from l = 6 (n >= 36). Each pass
    // invalidates the smallest and the largest valid radius, so at most 6 circles go. When only
    // one valid circle is left, iSmall and iLarge can name the same circle and it is dropped.
    if (static_cast<int>(circles.size()) > kOutlierMinCircles) {
        for (int pass = 0; pass < kOutlierPasses; ++pass) {
            double smallest = 2147483647.0, largest = 0.0;
            int iSmall = -1, iLarge = -1;
            for (int i = 0; i < static_cast<int>(circles.size()); ++i) {
                if (!circles[i].valid) continue;
                if (circles[i].c.r < smallest) smallest = circles[i].c.r, iSmall = i;
                if (circles[i].c.r > largest) largest = circles[i].c.r, iLarge = i;
            }
            if (iSmall >= 0) circles[iSmall].valid = false;
            if (iLarge >= 0) circles[iLarge].valid = false;
        }
    }

    double sumR = 0.0, sumX = 0.0, sumY = 0.0;
    int valid = 0;
    for (const auto& f : circles) {
        if (!f.valid) continue;
        sumR += f.c.r;
        sumX += f.c.cx;
        sumY += f.c.cy;
        ++valid;
    }
    // With no valid circle left (all collinear, or all dropped) the result is Collinear, and fit
    // stays zero.
    if (valid == 0) return Outcome::Collinear;
    fit.r = static_cast<float>(sumR / valid);
    fit.cx = static_cast<float>(sumX / valid);
    fit.cy = static_cast<float>(sumY / valid);
    // The deviation skips points 0..2 and n-2..n-1 and measures the rest against the averaged
    // circle. For n < 6 it stays 0.
    if (n >= 6) {
        for (int i = 3; i <= n - 3; ++i)
            fit.largestDeviation = std::max(
                fit.largestDeviation, static_cast<float>(mat::distanceToCircle(p[i].x, p[i].y, fit.r, fit.cx, fit.cy)));
    }
    if (logs) {
        log.line("Alle Kreise xa, ya, ra: " + field(sumX, 11, 0) + field(sumY, 11, 0) + field(sumR, 11, 0));
        log.line("Mittelwert xm, ym, rm: " + field(sumX / valid, 7, 0) + field(sumY / valid, 7, 0) +
                 field(sumR / valid, 7, 0));
        log.line("Ergebnis xk, yk, rad: " + field(fit.cx, 7, 0) + field(fit.cy, 7, 0) + field(fit.r, 7, 0));
    }
    return Outcome::Found;
}

Outcome calcRadius(EngineState& st, const float* xs, const float* ys, int n, int debugLevel, float& r, float& cx,
                   float& cy, float& limit) {
    if (n < 3) return Outcome::TooFewPoints;
    if (n > kMaxRadiusPoints) return Outcome::TooManyPoints;
    limit = std::max(limit, 1.0f);  // kept for the callers; it bounds nothing
    std::vector<SubpixelPoint> points(n);
    // The points go into the engine state's fit arrays, and fitCount is set before the fit.
    // MOV_GETRADIUSDATA therefore shows them even when the fit fails.
    for (int i = 0; i < n; ++i) {
        st.fitX[i] = xs[i];
        st.fitY[i] = ys[i];
        points[i] = {xs[i], ys[i]};
    }
    st.fitCount = n;
    CircleFit fit;
    const Outcome o = fitCircle(points.data(), n, debugLevel, fit);
    r = fit.r;
    cx = fit.cx;
    cy = fit.cy;
    // Deviations are written only after a successful fit. After a failure, the array keeps values
    // from an earlier fit.
    if (o == Outcome::Found) {
        for (int i = 0; i < n; ++i)
            st.deviation[i] = static_cast<float>(mat::distanceToCircle(st.fitX[i], st.fitY[i], r, cx, cy));
    }
    return o;
}

Outcome measureRadius(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, double kx, double ky,
                      bool whole, EdgePointList& list, double& r, int32_t& cx, int32_t& cy) {
    // -1 marks a failed fit. A contour failure below replaces it with 0.
    r = -1.0;
    cx = cy = -1;
    list.count = 0;
    // sp reads the engine state's subpixel array, which traceContour fills.
    const SubpixelPoint* sp = st.radiusSubpixel;
    const Outcome traced = traceContour(in, st.log, w, gX, gY, list, st.radiusSubpixel);
    if (traced != Outcome::Found) {
        r = 0.0;
        cx = cy = 0;
        return traced;
    }
    const int count = list.count;
    // traceContour gives subpixel points for records 0..count-1. With whole, record count-2 is
    // copied but not fitted. Example: count 50 gives last 48, and points 0..47 are fitted.
    int first = 0, last = count - 2;
    if (!whole) {
        StraightRuns runs;
        const Outcome o = findStraightRuns(in, count - 1, in.debugLevel != 0, sp, runs);
        // A short start run can walk past the contour's start: never before record 0.
        first = std::max(runs.startRunEnd, 0);
        last = runs.endRunStart;
        if (o != Outcome::Found || first > last || last - first < 3) return Outcome::TooFewPoints;
    }
    // Records move down in place. Since k - first <= k, no record is overwritten before it is
    // read. Each point is scaled by kx and ky into the engine's radius input arrays.
    for (int k = first; k <= last; ++k) {
        list.points[k - first] = list.points[k];
        st.radiusInX[k - first] = static_cast<float>(sp[k].x * kx);
        st.radiusInY[k - first] = static_cast<float>(sp[k].y * ky);
        if (in.debugLevel != 0) mark(in, list.points[k - first].x, list.points[k - first].y, 3);
    }
    list.count = last - first;
    float fr = 0.0f, fcx = 0.0f, fcy = 0.0f, limit = kMeasureLimit;
    // Point `last` is copied but not fitted.
    const Outcome o = calcRadius(st, st.radiusInX, st.radiusInY, last - first, in.debugLevel, fr, fcx, fcy, limit);
    // On failure r and the centre keep -1. The centre is rounded to whole units.
    if (o == Outcome::Found) {
        r = fr;
        cx = plat::roundToInt(fcx);
        cy = plat::roundToInt(fcy);
    }
    return o;
}

}  // namespace mov

// ---- Exports ------------------------------------------------------------------

using plat::put;

extern "C" {

// MOV_BERRADIR ("compute radius"): circle fit over caller-given points.
ZVK_KXBD_API int32_t MOV_BERRADIR(const SubpixelPoint* points, int32_t n, int32_t debugLevel, float* r, float* cx,
                                  float* cy, float* largestDeviation) {
    // Outputs are zeroed before any check, so a refused call leaves zeros.
    return exinfo::guardedExport("MOV_BERRADIR", int32_t{-1}, [&]() -> int32_t {
        put(r, 0.0f);
        put(cx, 0.0f);
        put(cy, 0.0f);
        put(largestDeviation, 0.0f);
        // Null points are refused only when they would be read: below 3 points fitCircle returns
        // TooFewPoints before touching them.
        if (points == nullptr && n >= 3) return -1;
        kxb::LibGuard lock;  // one circle log at a time
        mov::CircleFit fit;
        const mov::Outcome o = mov::fitCircle(points, n, debugLevel, fit);
        put(r, fit.r);
        put(cx, fit.cx);
        put(cy, fit.cy);
        put(largestDeviation, fit.largestDeviation);
        return mov::toExportCode(o);
    });
}

// MOV_CALCRADIUS ("calculate radius"): circle fit over two arrays, kept with
// the deviations for MOV_GETRADIUSDATA. xHigh and yHigh are the arrays'
// highest indices: n beyond either array is refused with -1.
ZVK_KXBD_API int32_t MOV_CALCRADIUS(const float* xs, int32_t xHigh, const float* ys, int32_t yHigh, int32_t n,
                                    int32_t debugLevel, float* r, float* cx, float* cy, float* limit) {
    return exinfo::guardedExport("MOV_CALCRADIUS", int32_t{-1}, [&]() -> int32_t {
        put(r, 0.0f);
        put(cx, 0.0f);
        put(cy, 0.0f);
        // The count checks come before the array checks, so an n outside 3..1000 gets its Outcome
        // code even with null arrays.
        if (n < 3) return mov::toExportCode(mov::Outcome::TooFewPoints);
        if (n > 1000) return mov::toExportCode(mov::Outcome::TooManyPoints);
        // xHigh + 1 is computed in 64 bits, so xHigh = INT32_MAX cannot overflow. Example: xHigh
        // 99 admits up to 100 points.
        if (xs == nullptr || ys == nullptr || static_cast<int64_t>(xHigh) + 1 < n ||
            static_cast<int64_t>(yHigh) + 1 < n)
            return -1;
        kxb::LibGuard lock;
        float fr = 0.0f, fcx = 0.0f, fcy = 0.0f;
        // Without a limit pointer, 1 is used. calcRadius raises the limit to at least 1 and it is
        // written back.
        float lim = limit != nullptr ? *limit : 1.0f;
        const mov::Outcome o = mov::calcRadius(mov::engineState(), xs, ys, n, debugLevel, fr, fcx, fcy, lim);
        put(r, fr);
        put(cx, fcx);
        put(cy, fcy);
        put(limit, lim);
        return mov::toExportCode(o);
    });
}

// MOV_GETRADIUSDATA ("get radius data"): addresses of the last fit's x, y
// and deviation arrays (2001 singles each, owned by the library) and the
// count of the last MOV_CALCRADIUS call.
ZVK_KXBD_API int32_t MOV_GETRADIUSDATA(intptr_t* fitX, intptr_t* fitY, intptr_t* deviation, int32_t* count) {
    // The addresses are those of the engine state's own arrays. Their contents change with the
    // next MOV_CALCRADIUS call and with every radius measurement, which also fits through
    // calcRadius.
    kxb::LibGuard lock;
    mov::EngineState& st = mov::engineState();
    put(fitX, reinterpret_cast<intptr_t>(st.fitX));
    put(fitY, reinterpret_cast<intptr_t>(st.fitY));
    put(deviation, reinterpret_cast<intptr_t>(st.deviation));
    put(count, st.fitCount);
    return 0;
}

}  // extern "C"
