// The cores of the SCR_ exports that other exports call in turn (the C
// shims in scr_*.cpp check nothing more than these do). Each takes the
// library lock; results are ScrResultCode values (station/scr_common.h).
#pragma once

#include <cstdint>

namespace scr {

// SCR_INITIALIZE: every object deleted, pixel sizes, thresholds and the
// measuring engine's parameters reloaded, frame buffer 1 shown.
void Initialize();

// SCR_DRAWCROSSATXY: the cursor cross at a display point.
int32_t DrawCrossAtXY(int32_t mode, int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm);

// SCR_WHEREIS: the first point of object nr (0..50) in mm.
int32_t WhereIs(int32_t nr, float* xMm, float* yMm);

// SCR_SETOBJECTPARAMSREALWORLD: object nr placed in mm and degrees.
int32_t SetObjectParamsRealWorld(int32_t nr, int32_t colour, float angle, float radius, float x1, float y1,
                                 float x2, float y2);

}  // namespace scr
