// Speed of putting a frame buffer on the screen: an 8-bit 512 x 512 picture
// through its colour table into a window, 1:1 (display size 512) and as the
// enlarged centre part of display size 1024, nearest and smooth, and the
// display's road through the main bitmap; beside a memcpy of the same
// picture as the baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/dc.h"
#include "platform/window.h"

namespace {

using namespace plat;

constexpr int kSide = 512;

struct Frame {
    std::vector<uint8_t> bits = std::vector<uint8_t>(kSide * kSide);
    ColourTable table = greyColourTable();
    Frame() {
        std::mt19937 rng(12345);
        for (auto& b : bits) b = static_cast<uint8_t>(rng());
        for (int i = 0; i < 8; ++i) table[i] = RgbQuad{0, 0, 255, 0};
    }
    DibView view() const { return DibView{bits.data(), kSide, kSide, 8, &table}; }
};

// Display size 512: the whole picture 1:1; 1024: its centre quarter (from
// 128, 256 x 256) enlarged into 512 x 512.
Rect sourceFor(int displaySize) {
    return displaySize == 1024 ? Rect{128, 128, 384, 384} : Rect{0, 0, kSide, kSide};
}

void BM_PictureToWindow(benchmark::State& state, StretchMode mode) {
    const Frame frame;
    const int32_t window = registerWindow(kSide, kSide);
    Dc dc = Dc::forWindow(window);
    dc.setStretchMode(mode);
    const Rect src = sourceFor(static_cast<int>(state.range(0)));
    for (auto _ : state) dc.stretchPicture({0, 0, kSide, kSide}, frame.view(), src);
    state.SetBytesProcessed(state.iterations() * kSide * kSide);
    unregisterWindow(window);
}
BENCHMARK_CAPTURE(BM_PictureToWindow, nearest, StretchMode::Nearest)->Arg(512)->Arg(1024);
BENCHMARK_CAPTURE(BM_PictureToWindow, smooth, StretchMode::Smooth)->Arg(512)->Arg(1024);

// The display's road: frame buffer into the 32-bit main bitmap through the
// colour table, then the bitmap blitted into the window.
void BM_FrameThroughBitmapToWindow(benchmark::State& state) {
    const Frame frame;
    const int32_t window = registerWindow(kSide, kSide);
    const int32_t bitmap = createBitmap(kSide, kSide);
    Dc dc = Dc::forWindow(window);
    Dc bitmapDc = Dc::forBitmap(bitmap);
    const Rect src = sourceFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        setBitmapBits(bitmap, frame.view());
        dc.stretchBlt({0, 0, kSide, kSide}, bitmapDc, src);
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide);
    deleteBitmap(bitmap);
    unregisterWindow(window);
}
BENCHMARK(BM_FrameThroughBitmapToWindow)->Arg(512)->Arg(1024);

// Baseline: copying the 32-bit image of the same picture.
void BM_MemcpyImage(benchmark::State& state) {
    std::vector<uint32_t> from(kSide * kSide, 0x12345678u), to(kSide * kSide);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_MemcpyImage);

}  // namespace
