// Circle fitting and radius measurement: a robust average of three-point
// circles over edge points, and the radius of a rounded edge in a window.
#pragma once

#include "measure/mov_engine.h"

namespace mov {

struct CircleFit {
    float r = 0.0f, cx = 0.0f, cy = 0.0f;
    float largestDeviation = 0.0f;  // of points 3 .. n-3 from the circle (n >= 6)
};

// Circle through n points (MOV_BERRADIR): TooFewPoints below 3, TooManyPoints
// above 2000, Collinear when a few-point triple or every circle is collinear.
// debugLevel 11 writes the circle log.
Outcome fitCircle(const SubpixelPoint* points, int n, int debugLevel, CircleFit& fit);

// Circle through n points given as two arrays (MOV_CALCRADIUS); keeps the
// points and, after a fit, their deviations in the engine's fit arrays.
// n is limited to 3..1000; a limit below 1 is raised to 1.
Outcome calcRadius(EngineState& st, const float* xs, const float* ys, int n, int debugLevel, float& r, float& cx,
                   float& cy, float& limit);

// Radius of the rounded edge in a window (MOV_MESSRADI), in the units of
// kx and ky (micrometres per pixel): the arc between the contour's two
// straight runs, or with whole the whole contour. r is -1 and the centre
// (-1, -1) after a failed fit, all 0 after a contour failure.
Outcome measureRadius(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, double kx, double ky,
                      bool whole, EdgePointList& list, double& r, int32_t& cx, int32_t& cy);

}  // namespace mov
