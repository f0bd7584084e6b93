// What a window task costs beyond its measurement: each task runs through
// SCR_SETWINDOWTASK on a 20 x 20 window (a single row for task 8, a single
// column for task 9) of a station whose store holds the scene, and the same
// measuring routine runs alone on a ready input of the same picture. The
// counter fixed_us is the difference: the task's fixed cost. Beside it, the
// one-row scan: the engine's edge search along one row of 20 pixels of the
// same picture. Times are this thread's processor time. Inputs are fixed;
// nothing is asserted.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "ZVK_KXBd.h"
#include "bench/private_folders.h"
#include "measure/mov_circle.h"
#include "measure/mov_lines.h"
#include "measure/mov_positions.h"
#include "measure/mov_tool.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/profile.h"
#include "tests/measure/measure_fixture.h"

namespace {

using measuretest::Scene;

constexpr int kThreshold = 120;  // halfway between the synthetic 20 and 220

// A station in a private settings folder: store built, frame buffer 1
// active, the CON record matching the synthetic pictures, a flat reference
// captured, no view after a task (SYSTEM "silent").
struct Station {
    Station() {
        zvkbench::ensurePrivateFolders();
        plat::profileWriteLines("ZVK_KX.ini", {"[SYSTEM]", "silent=1", "[CON]", "uProPiX=15.000", "uProPiY=15.000"});
        const TConRecord con{kThreshold, kThreshold, 15.0f, 15.0f, 4, 38, 200.0f / 15.0f, 200.0f / 15.0f};
        ZVK_INITYP_PUTCON(&con);
        FG_INIBS();
        KXB_SETACTIVECALCFRAMEBUFFER(1);
        show(synth::uniform(255));
        LED_INILED();
        LED_STREUINIT();
        SCR_INITIALIZE();
    }
    static void show(const synth::Picture& p) {
        kxb::LibGuard guard;
        std::memcpy(fgio::activeBuffer(), p.data(), fgio::kPictureBytes);
    }
};

Station& station() {
    static Station s;
    return s;
}

using Routine = std::function<void(Scene&, const mov::Window&)>;

struct TaskCase {
    int32_t task;
    synth::Shape shape;
    mov::Window window;  // centred picture pixels
    float kx = 0, ky = 0;  // the distance tasks' reference point
    Routine routine;
};

Routine angleRoutine(decltype(&mov::measureAngle) fn) {
    return [fn](Scene& s, const mov::Window& w) {
        static EdgePointList list;
        mov::AngleResult r;
        benchmark::DoNotOptimize(fn(s.input(), s.state(), w, kThreshold, kThreshold, true, list, r));
    };
}

Routine pointLineRoutine(int task) {
    return [task](Scene& s, const mov::Window& w) {
        static EdgePointList list;
        mov::PointLineResult r;
        benchmark::DoNotOptimize(mov::measurePointLine(s.input(), s.state(), w, task, kThreshold, kThreshold, list, r));
    };
}

Routine radiusRoutine(bool whole) {
    return [whole](Scene& s, const mov::Window& w) {
        static EdgePointList list;
        double r = 0;
        int32_t cx = 0, cy = 0;
        benchmark::DoNotOptimize(
            mov::measureRadius(s.input(), s.state(), w, kThreshold, kThreshold, 15, 15, whole, list, r, cx, cy));
    };
}

Routine distanceRoutine(int axis, int xm, int ym) {
    return [=](Scene& s, const mov::Window& w) {
        float x = 0, y = 0;
        benchmark::DoNotOptimize(mov::measureXYDist(s.input(), s.state(), w, kThreshold, kThreshold, xm, ym, axis, -1, x, y));
    };
}

const TaskCase& taskCase(int32_t task) {
    const synth::Shape edge = synth::darkHalfPlane(120.0, 0.27);
    const synth::Shape corner = synth::darkWedge(-3.31, -4.9, 30.0, 120.0);
    const synth::Shape arc = synth::darkDisc(0.3, -90.3, 100.0);
    const synth::Shape vertical = synth::darkHalfPlane(0.0, 0.27);
    const synth::Shape horizontal = synth::darkHalfPlane(90.0, 0.27);
    const synth::Shape tool = synth::roundedWedge(-5.0, 0.0, -25.0, 25.0, 100.0 / 15.0);
    const mov::Window square{-10, -10, 10, 10};
    const mov::Window onArc{-10, 0, 10, 20};
    static const TaskCase cases[] = {
        {0, edge, square, 0, 0, angleRoutine(&mov::measureAngle)},
        {1, arc, onArc, 0, 0, radiusRoutine(false)},
        {2, edge, square, 0, 0, [](Scene& s, const mov::Window& w) {
             float x = 0, y = 0;
             benchmark::DoNotOptimize(mov::measureEdge(s.input(), s.state(), w, kThreshold, kThreshold, -1, x, y));
         }},
        {3, corner, square, 0, 0, angleRoutine(&mov::measureCorner)},
        {4, corner, square, 0, 0, pointLineRoutine(4)},
        {5, corner, square, 0, 0, pointLineRoutine(5)},
        {6, corner, square, 0, 0, pointLineRoutine(6)},
        {7, corner, square, 0, 0, pointLineRoutine(7)},
        {8, vertical, {-10, 0, 10, 0}, 0, 0, distanceRoutine(0, 0, 0)},
        {9, horizontal, {0, -10, 0, 10}, 0, 0, distanceRoutine(1, 0, 0)},
        {10, arc, onArc, 0, 0, radiusRoutine(true)},
        {11, vertical, square, 0, 0, distanceRoutine(0, 0, 0)},
        {12, horizontal, square, 0, 0, distanceRoutine(1, 0, 0)},
        {13, arc, {-10, 0, 10, 20}, 0, 0, [](Scene& s, const mov::Window& w) {
             float a = 0, b = 0;
             benchmark::DoNotOptimize(mov::measureBallExtremes(s.input(), s.state(), w, kThreshold, kThreshold, 1, a, b));
         }},
        {14, arc, {-10, 0, 10, 20}, 0, 0, [](Scene& s, const mov::Window& w) {
             float a = 0, b = 0;
             benchmark::DoNotOptimize(mov::measureBallExtremes(s.input(), s.state(), w, kThreshold, kThreshold, 1, a, b));
         }},
        {15, tool, square, 0, 0, [](Scene& s, const mov::Window& w) {
             static EdgePointList list;
             mov::ToolResult t;
             benchmark::DoNotOptimize(mov::measureTool(s.input(), s.state(), w, kThreshold, kThreshold, 15, 15, list, t));
         }},
        {16, edge, square, 0, 0, angleRoutine(&mov::measureOneAngle)},
    };
    return cases[task];
}

// This thread's processor time in microseconds: on a busy machine the
// difference of two wall-clock times would count other processes' turns.
double cpuMicroseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Mean microseconds of the routine alone on a ready input.
double routineMicroseconds(const TaskCase& c) {
    Scene s(c.shape);
    constexpr int kRuns = 2000;
    for (int i = 0; i < 100; ++i) c.routine(s, c.window);
    const double start = cpuMicroseconds();
    for (int i = 0; i < kRuns; ++i) c.routine(s, c.window);
    return (cpuMicroseconds() - start) / kRuns;
}

// Arg: the task number.
void BM_WindowTask(benchmark::State& state) {
    station();
    const TaskCase& c = taskCase(static_cast<int32_t>(state.range(0)));
    Station::show(synth::render(c.shape));
    SCR_CLEAR();
    const mov::Window& w = c.window;
    int32_t nr = -1;
    SCR_DEFINEWINDOWATXY(w.x1 + 256, 256 - w.y2, w.x2 + 256, 256 - w.y1, 0, &nr);
    int32_t code = 0;
    const double start = cpuMicroseconds();
    for (auto _ : state) {
        float r = 0, mpx = 0, mpy = 0, kx = c.kx, ky = c.ky, wi1 = 0, wi2 = 0;
        code = SCR_SETWINDOWTASK(nr, c.task, -1, &r, &mpx, &mpy, &kx, &ky, &wi1, &wi2);
        benchmark::DoNotOptimize(code);
    }
    const double taskUs = (cpuMicroseconds() - start) / static_cast<double>(state.iterations());
    const double routineUs = routineMicroseconds(c);
    state.counters["result"] = code;
    state.counters["routine_us"] = routineUs;
    state.counters["fixed_us"] = taskUs - routineUs;
}
BENCHMARK(BM_WindowTask)->ArgName("task")->DenseRange(0, 16)->Unit(benchmark::kMicrosecond);

// Baseline: the engine's edge search along one row of 20 pixels, on a ready input.
void BM_OneRowScan(benchmark::State& state) {
    Scene s(synth::darkHalfPlane(0.0, 0.27));
    const mov::Window w{-10, 0, 10, 0};
    float x = 0, y = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(mov::measureXYDist(s.input(), s.state(), w, kThreshold, kThreshold, 0, 0, 0, -1, x, y));
}
BENCHMARK(BM_OneRowScan)->Unit(benchmark::kMicrosecond);

}  // namespace
