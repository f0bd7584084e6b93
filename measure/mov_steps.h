// Grey-value steps at edges: the largest step between neighbouring corrected
// grey values across an edge, from which the calibration derives the CON
// record's grey-value slopes.
#pragma once

#include "measure/mov_engine.h"

namespace mov {

// Largest horizontal (abs(L(x - 1, y) - L(x, y))) or vertical step over the
// band xa..xb, ya..yb, both ends included; 0 for an empty band. With marks
// every scanned pixel is marked.
int largestStepAlongX(const MeasureInput& in, int xa, int xb, int ya, int yb, bool marks);
int largestStepAlongY(const MeasureInput& in, int xa, int xb, int ya, int yb, bool marks);

// Steps across the two legs of the contour in a window (MOV_GRAUWERTEPROMY):
// step x across a leg steeper than 45 degrees, step y across a flatter one.
// Both stay 0 on failure.
Outcome greyStepsAtEdge(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, int& stepX,
                        int& stepY);

}  // namespace mov
