// Single positions: the edge on one row and/or one column of a window, and
// the extremes of a calibration ball's arc.
#pragma once

#include "measure/mov_engine.h"

namespace mov {

// Edge on row ym (axis 0), column xm (axis 1) or both (axis 2) of the
// window, scanned from the side given by the EdgeDirection q (-1 automatic)
// (MOV_GETXYDIST). NotOnLine when a requested scan found no state change or
// q (outside -1..7) names no side to start from; its coordinate is then 0
// and the other one is still measured.
Outcome measureXYDist(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, int xm, int ym,
                      int axis, int q, float& x, float& y);

// Extremes of the arc of a calibration ball (MOV_GETKALIBDIST): axis 0 the
// largest y from the contour's start (b) and the smallest x from its end
// (a); axis 1 the smallest x from the start (a) and the smallest y from the
// end (b). a and b keep their values unless found. NoExtreme unless both
// were found.
Outcome measureBallExtremes(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, int axis,
                            float& a, float& b);

// The first point of a run of eight ball-sized three-point circles along
// the list, searched from index start in the direction step (+1 or -1)
// (FindBallArc). False when the list is shorter than 200 points or no run
// is found.
bool findBallArc(const MeasureInput& in, const EdgePointList& list, int start, int step, int& index);

}  // namespace mov
