// Window tasks: a measuring window (kind 5) runs the measuring routine of its
// task on the active calculation frame buffer and keeps the results on
// itself and on its result objects (result lines, result circle, edge cross).
// Also the readers of those results. Every function takes the library lock.
#pragma once

#include <cstdint>
#include <optional>

#include "zvk_kxbd/scr.h"

namespace tasks {

// Txask_t: the window task numbers, as the public header gives them.
using Txask_t = ::Txask_t;
using enum ::Txask_t;
constexpr int32_t kLastTask = kx_1Winkel;

// The rectangle a task measures in: centred picture pixels, the window's
// corners with the zoom origin taken into account, ordered and limited to
// -246..245. empty is set when the limited rectangle has no extent left
// (left > right or bottom > top).
struct TaskRectangle {
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    bool empty = false;
};
TaskRectangle WindowRectangle(int32_t n);

// What a successful task hands its caller, in millimetres and degrees: the
// outputs its task number (without the flag bit 0x80) fills; the others are
// left empty.
struct TaskOutputs {
    std::optional<float> radius, centreX, centreY;  // the result circle
    std::optional<float> x, y;                      // edge point, or the distance along x or y
    std::optional<float> angle1, angle2;
};

// The reference point of the distance tasks (8, 9, 11, 12): centred display
// pixels, x right, y up, as their caller gives it.
struct ReferencePoint {
    double x = 0.0, y = 0.0;
};

// RunWindowTask: runs the task stored in window n (task, taskParam) on the
// active calculation buffer (a distance task from the reference point ref):
// the measuring routine's result (0 success),
// 132 when slot n is not a window or its rectangle is empty, 0 without
// running anything for a task number outside 0..16. Results are kept on the
// window and on its result objects (made when missing, reused otherwise;
// never in place of another object: in a full store a missing one is not
// made). Each run appends a line to the task log while it is on. After a
// success, out (when given) receives what the task hands its caller.
int32_t RunWindowTask(int32_t n, TaskOutputs* out = nullptr, ReferencePoint ref = {});

// Radius and centre of a circle object in millimetres: radiusPx * pixel size
// y / 1000, the centre from centred picture pixels with the coordinate
// centre and the zoom centre taken into account. Always 0.
struct CircleResult {
    float radius = 0.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
};
CircleResult GetCircleResult(int32_t n);

float GetAngle1(int32_t n);
float GetAngle2(int32_t n);

}  // namespace tasks
