// Speed of the measuring tasks on a 512 x 512 synthetic picture with
// realistic windows. The copy of a frame buffer that a task takes at its
// start is the baseline. Inputs are fixed; nothing is asserted.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "measure/mov_circle.h"
#include "measure/mov_edges.h"
#include "measure/mov_lines.h"
#include "measure/mov_positions.h"
#include "measure/mov_steps.h"
#include "measure/mov_tool.h"
#include "tests/measure/measure_fixture.h"

namespace {

using measuretest::Scene;

// Baseline: the copy of the active frame buffer each task measures on.
void BM_CopyFrameBuffer(benchmark::State& state) {
    const synth::Picture src = synth::uniform(100);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_CopyFrameBuffer);

// Edge task (kx_Kanten) on a 200 x 200 window over a straight edge at 30 degrees.
void BM_EdgeTask200(benchmark::State& state) {
    Scene s(synth::darkHalfPlane(120.0, 3.3));
    const mov::Window w{-100, -100, 100, 100};
    float x = 0, y = 0;
    for (auto _ : state) benchmark::DoNotOptimize(mov::measureEdge(s.input(), s.state(), w, 120, 120, -1, x, y));
    state.counters["contour"] = s.state().contour.count;
}
BENCHMARK(BM_EdgeTask200)->Unit(benchmark::kMicrosecond);

// Angle task (kx_Winkel) on a 200 x 200 window over the same edge.
void BM_AngleTask200(benchmark::State& state) {
    Scene s(synth::darkHalfPlane(120.0, 3.3));
    const mov::Window w{-100, -100, 100, 100};
    auto list = std::make_unique<EdgePointList>();
    mov::AngleResult r;
    for (auto _ : state) benchmark::DoNotOptimize(mov::measureAngle(s.input(), s.state(), w, 120, 120, true, *list, r));
}
BENCHMARK(BM_AngleTask200)->Unit(benchmark::kMicrosecond);

// Corner task (kx_Schnittpunkt) on a 200 x 200 window over a rotated corner.
void BM_CornerTask200(benchmark::State& state) {
    Scene s(synth::darkWedge(5.3, -6.8, 17.3, 107.3));
    const mov::Window w{-100, -100, 100, 100};
    auto list = std::make_unique<EdgePointList>();
    mov::AngleResult r;
    for (auto _ : state) benchmark::DoNotOptimize(mov::measureCorner(s.input(), s.state(), w, 120, 120, true, *list, r));
}
BENCHMARK(BM_CornerTask200)->Unit(benchmark::kMicrosecond);

// Radius task (kx_Radien) on a half circle of radius 100 pixels.
void BM_RadiusTaskHalfCircle(benchmark::State& state) {
    Scene s(synth::darkDisc(0.3, -59.7, 100.0));
    const mov::Window w{-120, -60, 120, 60};
    auto list = std::make_unique<EdgePointList>();
    double r = 0;
    int32_t cx = 0, cy = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(mov::measureRadius(s.input(), s.state(), w, 120, 120, 15, 15, false, *list, r, cx, cy));
    state.counters["points"] = s.state().fitCount;
}
BENCHMARK(BM_RadiusTaskHalfCircle)->Unit(benchmark::kMicrosecond);

// The worst case the window tasks allow: the largest window (-246..245) with
// a long contour across it.
void BM_RadiusTaskLargestWindow(benchmark::State& state) {
    Scene s(synth::darkDisc(0.3, -245.7, 240.0));
    const mov::Window w{-246, -246, 245, 245};
    auto list = std::make_unique<EdgePointList>();
    double r = 0;
    int32_t cx = 0, cy = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(mov::measureRadius(s.input(), s.state(), w, 120, 120, 15, 15, true, *list, r, cx, cy));
    state.counters["points"] = s.state().fitCount;
}
BENCHMARK(BM_RadiusTaskLargestWindow)->Unit(benchmark::kMicrosecond);

// Edge on one row and one column (kx_xAbs / kx_yAbs) of a 200 x 200 window.
void BM_RowColumnEdge200(benchmark::State& state) {
    Scene s(synth::darkRect(10.3, -300, 300, 20.6));
    const mov::Window w{-100, -100, 100, 100};
    float x = 0, y = 0;
    for (auto _ : state) benchmark::DoNotOptimize(mov::measureXYDist(s.input(), s.state(), w, 120, 120, 50, 0, 2, -1, x, y));
}
BENCHMARK(BM_RowColumnEdge200)->Unit(benchmark::kMicrosecond);

// Calibration-ball extremes (kx_KugelH) over a quarter of a 150-pixel ball.
void BM_BallExtremes(benchmark::State& state) {
    Scene s(synth::darkDisc(50.3, -50.2, 150.0));
    const mov::Window w{-120, -120, 110, 120};
    float a = 0, b = 0;
    for (auto _ : state) benchmark::DoNotOptimize(mov::measureBallExtremes(s.input(), s.state(), w, 120, 120, 0, a, b));
}
BENCHMARK(BM_BallExtremes)->Unit(benchmark::kMicrosecond);

// Tool radius and tip (kx_RadiusTool) on a rounded wedge.
void BM_ToolTask(benchmark::State& state) {
    Scene s(synth::roundedWedge(-30.0, 0.0, -25.0, 25.0, 400.0 / 15.0));
    const mov::Window w{-100, -80, 100, 80};
    auto list = std::make_unique<EdgePointList>();
    mov::ToolResult t;
    for (auto _ : state) benchmark::DoNotOptimize(mov::measureTool(s.input(), s.state(), w, 120, 120, 15, 15, *list, t));
}
BENCHMARK(BM_ToolTask)->Unit(benchmark::kMicrosecond);

// Grey-value steps across the legs of a corner (KX_GETGWPROMY's window).
void BM_GreySteps(benchmark::State& state) {
    Scene s(synth::darkWedge(0.5, 0.5, 0.0, 90.0));
    const mov::Window w{-100, -100, 100, 100};
    int sx = 0, sy = 0;
    for (auto _ : state) benchmark::DoNotOptimize(mov::greyStepsAtEdge(s.input(), s.state(), w, 120, 120, sx, sy));
}
BENCHMARK(BM_GreySteps)->Unit(benchmark::kMicrosecond);

}  // namespace
