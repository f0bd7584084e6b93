// Reading, loading and the first display of the shared large drawing
// (bench_drawing.h) side by side: the read alone (DXF_Object::ReadFile), the
// picture load of HD_RASDIA and the preview load of DXF_READDATA (each reads
// the file, then checks what one display may cost and lists the drawing for
// the display), and the first display at true scale after a load.
#include <benchmark/benchmark.h>

#include "bench/dxf/bench_drawing.h"
#include "bench/dxf/bench_station.h"
#include "dxf/DXF_read.h"
#include "dxf/hd_dxf.h"

namespace {

using dxfbench::benchFile;

void BM_Drawing50MB_Read(benchmark::State& state) {
    const dxfbench::BenchFile& f = benchFile();
    for (auto _ : state) {
        auto drawing = dxf::DXF_Object::ReadFile(f.path);
        benchmark::DoNotOptimize(drawing.get());
        state.PauseTiming();
        drawing.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Drawing50MB_Read)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each load frees the drawing it replaces; that is left out of the timing.
void BM_Drawing50MB_LoadPicture(benchmark::State& state) {
    dxfbench::station();
    const std::string& path = benchFile().path;
    for (auto _ : state) {
        if (hd::LoadPicture(path) != 2001) state.SkipWithError("the drawing did not load");
        state.PauseTiming();
        hd::ReturnToLoadStateForTest();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Drawing50MB_LoadPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Drawing50MB_LoadPreview(benchmark::State& state) {
    dxfbench::station();
    const std::string& path = benchFile().path;
    for (auto _ : state) {
        if (hd::LoadPreview(path) != 2001) state.SkipWithError("the drawing did not load");
        state.PauseTiming();
        hd::ReturnToLoadStateForTest();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Drawing50MB_LoadPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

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
