// The measurements behind the MOV_ exports that read the picture, for the
// exports and the window tasks alike. Each one takes the library lock (the
// window tasks already hold it), measures on a fresh input from the store
// (measure/engine_source.h) and gives the number its export returns; an
// exception is logged under the export's name and gives -1. The outputs are
// written only when the routine returned: an export first gives them the
// values its host sees when nothing was measured.
#pragma once

#include <cstdint>

#include "zvk_kxbd/mov.h"
#include "measure/mov_engine.h"
#include "measure/mov_lines.h"
#include "measure/mov_tool.h"

namespace mov {

// The routines behind MOV_MESSWINKEL, MOV_MESSANGLES and MOV_MESS1WINKEL.
enum class AngleRoutine { Angle, Corner, OneAngle };

// The values the angle outputs start from (angle 2 differs by routine).
AngleResult startingAngles(AngleRoutine routine);

int32_t runAngles(AngleRoutine routine, const Window& w, int gX, int gY, int debugLevel, bool trace,
                  EdgePointList& list, AngleResult& r);

// x and y in and out: what the direction does not set keeps its value.
int32_t runEdge(const Window& w, int gX, int gY, int debugLevel, int direction, float& x, float& y);

int32_t runPointLine(const Window& w, int task, int gX, int gY, int debugLevel, EdgePointList& list,
                     PointLineResult& r);

// kx, ky: micrometres per pixel; -1 before measuring when one is not finite
// or not above 0.
int32_t runRadius(const Window& w, int gX, int gY, float kx, float ky, int debugLevel, bool whole,
                  EdgePointList& list, double& r, int32_t& cx, int32_t& cy);

int32_t runXYDist(const Window& w, int gX, int gY, int xm, int ym, int axis, int q, int debugLevel, float& x,
                  float& y);

// Reads SYSTEM "kofs", the CON record's pixel sizes and the display's zoom
// on every call. a and b in and out: an extreme not found keeps its value.
int32_t runBallExtremes(const Window& w, int gX, int gY, int axis, int debugLevel, float& a, float& b);

int32_t runTool(const Window& w, int gX, int gY, float kx, float ky, int debugLevel, EdgePointList& list,
                ToolResult& t);

}  // namespace mov
