// Loading and the first display of the shared large drawing
// (bench_drawing.h), beside the read alone (BM_ReadFile of dxf_read_bench.cpp;
// run them together with --benchmark_filter='ReadFile$|Drawing50MB'): the
// picture load of HD_RASDIA and the preview load of DXF_READDATA (each reads
// the file, then checks what one display may cost and lists the drawing for
// the display), and the first display at true scale after a load.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/dxf/bench_drawing.h"
#include "bench/dxf/bench_station.h"
#include "dxf/DXF_read.h"
#include "dxf/hd_dxf.h"

namespace {

using dxfbench::benchFile;

// Each load frees the drawing it replaces; that is left out of the timing.
// So is a first load: the first drawing a process reads grows its heap page
// by page, which later loads reuse (as BM_ReadFile's reported runs, which
// follow its own first runs, do).
void load(benchmark::State& state, int32_t (*loader)(const std::string&)) {
    dxfbench::station();
    const std::string& path = benchFile().path;
    if (loader(path) != 2001) state.SkipWithError("the drawing did not load");
    hd::ReturnToLoadStateForTest();
    for (auto _ : state) {
        if (loader(path) != 2001) state.SkipWithError("the drawing did not load");
        state.PauseTiming();
        if (!dxfbench::drawingKept(loader == &hd::LoadPicture)) {
            state.ResumeTiming();
            state.SkipWithError("the drawing was refused");
            break;
        }
        hd::ReturnToLoadStateForTest();
        state.ResumeTiming();
    }
}

void BM_Drawing50MB_LoadPicture(benchmark::State& state) { load(state, &hd::LoadPicture); }
BENCHMARK(BM_Drawing50MB_LoadPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Drawing50MB_LoadPreview(benchmark::State& state) { load(state, &hd::LoadPreview); }
BENCHMARK(BM_Drawing50MB_LoadPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

// The load's check of what one display may cost, alone (at 10 um a pixel).
void BM_Drawing50MB_Estimate(benchmark::State& state) {
    const auto drawing = dxf::DXF_Object::ReadBuffer(benchFile().bytes, benchFile().path);
    const std::vector<hd::DrawnEntity> drawn = hd::DrawnEntitiesOf(*drawing);
    const double units = dxfbench::kMicrometresPerPixel / 1000.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            hd::WorstDisplayCost(drawn, 512.0 * std::hypot(units, units), units, 1.0, dxf::kMaxDisplayCost));
}
BENCHMARK(BM_Drawing50MB_Estimate)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first display after a load (the snap steps of the view are worked
// out then), at true scale into a 512 x 512 picture.
void BM_Drawing50MB_FirstDisplay(benchmark::State& state) {
    dxfbench::station();
    const std::string& path = benchFile().path;
    dxfbench::Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    for (auto _ : state) {
        state.PauseTiming();
        hd::ReturnToLoadStateForTest();
        if (hd::LoadPicture(path) != 2001) state.SkipWithError("the drawing did not load");
        dxfbench::clear(dc);
        state.ResumeTiming();
        hd::drawOverlay(dc);
    }
}
BENCHMARK(BM_Drawing50MB_FirstDisplay)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
