// Speed of one display of the DXF overlay with the shared large drawing
// (bench_drawing.h) in a 512 x 512 picture: at true scale with 10 um pixels,
// where the picture shows +-2.56 mm about the origin and nearly all of the
// drawing lies outside it; and fitted whole into the view (the preview's
// fit), where all of it is drawn. Beside them, a clear of the picture as the
// baseline of the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

#include "bench/dxf/bench_drawing.h"
#include "bench/private_folders.h"
#include "dxf/hd_dxf.h"
#include "measure/scro.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/profile.h"
#include "platform/window.h"

namespace {

constexpr int kSide = 512;
constexpr float kMicrometresPerPixel = 10.0f;

// The settings of a station with 10 um pixels, in a private folder, so a
// person's own settings are never read or written.
struct Station {
    Station() {
        zvkbench::ensurePrivateFolders();
        plat::profileWriteLines("ZVK_KX.ini", {"[SYSTEM]"});
        initype::writeCon(TConRecord{110, 110, kMicrometresPerPixel, kMicrometresPerPixel, 4, 38, 2.84f, 4.5f});
        kxb::LibGuard guard;
        scro::SetPixelSizes(kMicrometresPerPixel, kMicrometresPerPixel);
    }
};

Station& station() {
    static Station s;
    return s;
}

struct Picture {
    int32_t bitmap = plat::createBitmap(kSide, kSide);
    ~Picture() { plat::deleteBitmap(bitmap); }
};

void clear(plat::Dc& dc) {
    dc.setPen(plat::Pen{0, 1, plat::PenStyle::Null});
    dc.setBrush(plat::Brush{plat::BrushStyle::Solid, 0});
    dc.rectangle(0, 0, kSide + 1, kSide + 1);
}

void BM_DisplayClearOnly(benchmark::State& state) {
    Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    for (auto _ : state) clear(dc);
}
BENCHMARK(BM_DisplayClearOnly)->Unit(benchmark::kMillisecond);

// The picture drawing at true scale, as every live frame draws it.
void BM_DisplayTrueScale(benchmark::State& state) {
    station();
    if (hd::LoadPicture(dxfbench::benchFile().path) != 2001) state.SkipWithError("the drawing did not load");
    Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    for (auto _ : state) {
        clear(dc);
        hd::drawOverlay(dc);
    }
}
BENCHMARK(BM_DisplayTrueScale)->Unit(benchmark::kMillisecond);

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
