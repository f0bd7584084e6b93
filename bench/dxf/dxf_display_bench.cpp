// Speed of drawing the shared large drawing (bench_drawing.h) into a 512 x
// 512 picture: one view at true scale with 10 um pixels, where the picture
// shows +-2.56 mm about the origin and nearly all of the drawing lies
// outside it (drawn straight into the picture, as the display's layer is
// drawn once for each view; a display of an unchanged view lays that layer
// over the picture, dxf_layer_bench.cpp); and fitted whole into the view
// (the preview's fit), where all of it is drawn. Beside them, a clear of the
// picture as the baseline of the same run.
#include <benchmark/benchmark.h>

#include "bench/dxf/bench_drawing.h"
#include "bench/dxf/bench_station.h"
#include "dxf/hd_dxf.h"

namespace {

using dxfbench::clear;
using dxfbench::kSide;
using dxfbench::Picture;
using dxfbench::station;

void BM_DisplayClearOnly(benchmark::State& state) {
    Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    for (auto _ : state) clear(dc);
}
BENCHMARK(BM_DisplayClearOnly)->Unit(benchmark::kMillisecond);

// One view of the picture drawing at true scale, drawn straight into the
// picture (from the same snap point each time).
void BM_DrawViewTrueScale(benchmark::State& state) {
    station();
    if (hd::LoadPicture(dxfbench::benchFile().path) != 2001) state.SkipWithError("the drawing did not load");
    Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    for (auto _ : state) {
        clear(dc);
        {
            kxb::LibGuard guard;
            hd::PictureHolder().snap = {};
        }
        hd::DrawPictureDirectlyForTest(dc);
    }
}
BENCHMARK(BM_DrawViewTrueScale)->Unit(benchmark::kMillisecond);

// The same drawing fitted whole into the view.
void BM_DisplayFitted(benchmark::State& state) {
    station();
    if (hd::LoadPreview(dxfbench::benchFile().path) != 2001) state.SkipWithError("the drawing did not load");
    Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    for (auto _ : state) {
        clear(dc);
        hd::DrawPreviewIntoDc(dc, kSide, kSide);
    }
}
BENCHMARK(BM_DisplayFitted)->Unit(benchmark::kMillisecond);

}  // namespace
