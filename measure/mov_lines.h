// Straight edges, angles and corners: the contour of a window turned into
// leg angles, fitted lines, their intersection and edge extremes.
#pragma once

#include "measure/mov_engine.h"
#include "picture/mat.h"

namespace mov {

// Ends of the two straight runs of a contour (FindStraightRuns).
struct StraightRuns {
    int startRunEnd = 0;  // s1: the straight run from the contour's start ends here
    int endRunStart = 0;  // s2: the straight run to the contour's end starts here
};

// n is the list count minus 1; NoStraightRuns for n <= 10. With marks the
// walks mark their chord ends and pause at the end.
Outcome findStraightRuns(const MeasureInput& in, int n, bool marks, const SubpixelPoint* points, StraightRuns& runs);

// Markers of the angle outputs.
constexpr double kNoAngle = -1.0;               // angle not measured
constexpr double kNoSecondLeg = 2147483647.0;   // no second leg
constexpr double kReplacedLeg = 10000.0;        // leg replaced by the point line; intersection not found

// The outputs shared by the angle routines, in the exports' argument order.
// End points are overlay pixels (x + 256, 256 - y).
struct AngleResult {
    double angle1 = kNoAngle, angle2 = kNoSecondLeg;
    double ix = 0.0, iy = 0.0;
    float m1 = 0.0f, c1 = 0.0f, m2 = 0.0f, c2 = 0.0f;
    int32_t a1x = 0, a1y = 0, a2x = 0, a2y = 0;  // line 1: outer and inner end
    int32_t b1x = 0, b1y = 0, b2x = 0, b2y = 0;  // line 2: outer and inner end
};

// Angle of a straight edge or the two legs of a bend (MOV_MESSWINKEL). With
// trace the window's contour is traced into list and the engine's subpixel
// points first; without, the routine works on list and on the subpixel
// points the last contour left.
Outcome measureAngle(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, bool trace,
                     EdgePointList& list, AngleResult& r);

// Both legs of a corner and their intersection (MOV_MESSANGLES).
Outcome measureCorner(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, bool trace,
                      EdgePointList& list, AngleResult& r);

// One line over the whole contour (MOV_MESS1WINKEL).
Outcome measureOneAngle(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, bool trace,
                        EdgePointList& list, AngleResult& r);

// Edge position by the contour's extremes (MOV_MESSKANTEN). direction is the
// EdgeDirection on which the workpiece is expected, -1 automatic; x and y
// keep their values where a direction sets nothing. Leaves the contour in
// the engine's contour list and subpixel points.
Outcome measureEdge(const MeasureInput& in, EngineState& st, const Window& w, int gX, int gY, int direction,
                    float& x, float& y);

// Outputs of MOV_MESSPUNKTLINIE.
struct PointLineResult {
    double angle1 = kNoAngle, angle2 = kNoAngle;
    double ix = kReplacedLeg, iy = kReplacedLeg;
    int32_t a1x = 0, a1y = 0, a2x = 0, a2y = 0;
    int32_t b1x = 0, b1y = 0, b2x = 0, b2y = 0;
};

// A corner whose one leg is replaced by a vertical (tasks 6, 7) or
// horizontal (tasks 4, 5) line through the window's edge point
// (MOV_MESSPUNKTLINIE). Other tasks give the corner alone.
Outcome measurePointLine(const MeasureInput& in, EngineState& st, const Window& w, int task, int gX, int gY,
                         EdgePointList& list, PointLineResult& r);

// True when the corrected grey value halfway between the first and the last
// used record lies above threshold (the chord's middle is off the workpiece).
bool chordMidpointBright(const MeasureInput& in, const EdgePointList& list, int threshold);

// Direction of a leg in degrees, 0..360: the branch of the fitted line that
// runs from the leg's inner end towards its outer end. sideCode (1 or 3)
// decides only when the chord is square to the line.
double legAngle(const mat::FittedLine& line, const EdgePoint& outer, const EdgePoint& inner, int sideCode);

}  // namespace mov
