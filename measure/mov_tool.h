// Tool radius and tip: the corner radius of a cutting tool's tip by a circle
// fit over the curved part of the contour, and the tip point, the outermost
// point in the direction the tool points.
#pragma once

#include "measure/mov_engine.h"

namespace mov {

struct ToolResult {
    double r = -1.0;                // micrometres
    double tipX = 0.0, tipY = 0.0;  // picture pixels, subpixel
    int32_t cx = -1, cy = -1;       // micrometres from the picture centre
};

// MOV_MESSTOOLRADIDIST: kx, ky in micrometres per pixel (NoExtreme when not
// finite or not above 0). The curved part of the contour is left at the
// front of list. r is 0 after contour and straight-run failures, -1 after a
// failed radius.
Outcome measureTool(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, double kx, double ky,
                    EdgePointList& list, ToolResult& out);

// Which extreme of the contour is the tip, 1..8, from the contour's
// EdgeDirection and whether the chord's middle is bright.
int toolDirection(int edgeDirection, bool bright);

}  // namespace mov
