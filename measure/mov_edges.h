// Edge search and contour following: where the dark workpiece crosses the
// border of a measuring window, the outline pixel by pixel from there, and
// every outline pixel placed on the edge with subpixel accuracy.
#pragma once

#include "measure/mov_engine.h"

namespace mov {

// Chain directions 1..8, clockwise from the lower left, y upwards.
struct ChainStep {
    int dx, dy;
};
constexpr ChainStep kChainSteps[9] = {{0, 0},  {-1, -1}, {-1, 0}, {-1, 1}, {0, 1},
                                      {1, 1},  {1, 0},   {1, -1}, {0, -1}};

// Result of the border walk (MOV_SUCHWERK).
struct BorderWalk {
    int32_t p1x = kUnsetPoint, p1y = kUnsetPoint;  // first and second transition, dark pixels
    int32_t p2x = kUnsetPoint, p2y = kUnsetPoint;
    int code = 0;        // nibbles of the four sides; 5 after an aborted walk
    int caseNo = -1;     // 1..20, 21 (no dark pixel), 31 (all dark), -1 (no case)
    int direction = -1;  // EdgeDirection 0..7 (0 east, counter-clockwise), -1 none
};

// Walks the border from the start corner (down, right, up, left) to the
// opposite corner's sides. A pixel is bright when its corrected grey value is
// above the low byte of threshold. Start and corner lie in the picture.
BorderWalk walkBorder(const MeasureInput& in, int startX, int startY, int cornerX, int cornerY, int threshold);

// Follows the edge from a start point on the window's border into list
// (MOV_GETKANTENPIXEL): Found when the chain reached the border again,
// ChainLost when it lost the edge, closed on itself, grew past 2001 pixels
// or the start point lies on no side of the window.
Outcome followChain(const MeasureInput& in, const Window& w, int startX, int startY, int gX, int gY,
                    EdgePointList& list);

// Subpixel position of an edge pixel along one axis (MOV_SUBPIX).
SubpixelPoint interpolateAlong(const MeasureInput& in, EngineLog& log, int x, int y, int threshold, bool alongY);

// Subpixel position of an edge pixel along its steeper axis (MOV_SUBPIXKNT).
SubpixelPoint subpixelEdge(const MeasureInput& in, EngineLog& log, int x, int y, int gX, int gY);

struct ContourInfo {
    int direction = -1;  // the border walk's EdgeDirection
    int caseNo = -1;     // and its case
};

// The contour of a window (TraceContour): the border walk, the chain into
// list and a subpixel point per record 0..count-1 into subpixel (2001
// entries). NoReference before a reference picture was captured, NoEdge
// when no usable edge crosses the window.
Outcome traceContour(const MeasureInput& in, EngineLog& log, const Window& w, int gX, int gY, EdgePointList& list,
                     SubpixelPoint* subpixel, ContourInfo* info = nullptr);

}  // namespace mov
