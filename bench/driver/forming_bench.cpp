// Frame forming of the driver beside a memcpy of the same frame, in the same
// run: the grey and the colour read of a 1024 x 1024 frame, the half-size
// model's doubling, the zoom read at 4 and 128, and whole reads through the
// simulated camera. Inputs are a fixed pattern; nothing is asserted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ZVK_FGd.h"
#include "bench/private_folders.h"
#include "camera/fgsim.h"
#include "driver/zvk_fg.h"
#include "driver/zvk_fgcard.h"
#include "platform/profile.h"

namespace {

using namespace zvkfg;

// Settings of a throw-away directory, never a person's.
void privateSettings() {
    static const bool done = [] {
        zvkbench::ensurePrivateFolders();
        plat::profileWriteLines("ZVK_KX.ini", {"[SYSTEM]", "sleep=0"});
        return true;
    }();
    (void)done;
}

std::vector<uint8_t> frame(size_t bytes) {
    std::vector<uint8_t> f(bytes);
    for (size_t k = 0; k < bytes; ++k) f[k] = static_cast<uint8_t>((k * 2654435761u) >> 24);
    return f;
}

card::Lut linearLut() {
    card::Lut l{};
    for (int i = 0; i < 256; ++i) l[i] = static_cast<uint8_t>(std::clamp(i, 8, 247));
    return l;
}

// ---- Baselines -------------------------------------------------------------

void BM_MemcpyGreyFrame(benchmark::State& state) {
    const auto src = frame(1024 * 1024);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_MemcpyGreyFrame);

void BM_MemcpyColourFrame(benchmark::State& state) {
    const auto src = frame(1024 * 1024 * 4);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_MemcpyColourFrame);

// ---- Forming as a normal read does it, camera left out -------------------------

// Card picture through the table (mirrored when the first argument is 1;
// the core's linear table when the second is 0, a table of no clamp form
// when it is 1), rows into the caller's order, colour hand-out refreshed,
// dark pixels counted (ECKE and KD11 as read; reading them is measured below).
void BM_FormGreyFrame(benchmark::State& state) {
    const auto f = frame(1024 * 1024);
    card::Lut lut = linearLut();
    if (state.range(1)) lut[100] = 7;
    const card::SourceView s{f.data(), card::Mirror::of(state.range(0) ? 1 : 0, state.range(0) ? 1 : 0)};
    std::vector<uint8_t> cardPic(512 * 512), dest(512 * 512), colour(512 * 512 * 4), handOut(512 * 512 * 4);
    for (auto _ : state) {
        card::formGrey(s, lut, cardPic.data());
        copyRowsReversed(cardPic.data(), dest.data());
        std::memcpy(handOut.data(), colour.data(), colour.size());
        benchmark::DoNotOptimize(countDarkPixels(dest.data(), 0, false));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.size()));
}
BENCHMARK(BM_FormGreyFrame)->Args({0, 0})->Args({1, 0})->Args({0, 1});

void BM_FormColourFrame(benchmark::State& state) {
    const auto f = frame(1024 * 1024 * 4);
    const card::Lut lut = linearLut();
    std::vector<uint8_t> cardPic(512 * 512), dest(512 * 512), colour(512 * 512 * 4), handOut(512 * 512 * 4);
    for (auto _ : state) {
        card::formColour(f.data(), lut, colour.data(), cardPic.data());
        copyRowsReversed(cardPic.data(), dest.data());
        std::memcpy(handOut.data(), colour.data(), colour.size());
        benchmark::DoNotOptimize(countDarkPixels(dest.data(), 0, false));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.size()));
}
BENCHMARK(BM_FormColourFrame);

// The half-size model: a 512 x 512 frame doubled and smoothed first.
void BM_FormHalfSizeFrame(benchmark::State& state) {
    const auto f = frame(512 * 512);
    const card::Lut lut = linearLut();
    std::vector<uint8_t> s(1024 * 1024), cardPic(512 * 512), dest(512 * 512);
    for (auto _ : state) {
        card::doubleAndSmooth(f.data(), s.data());
        card::formGrey({s.data(), {}}, lut, cardPic.data());
        copyRowsReversed(cardPic.data(), dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_FormHalfSizeFrame);

// The grey zoom read: card picture, window, full picture and enlargement at
// the factor given.
void BM_FormZoom(benchmark::State& state) {
    const auto f = frame(1024 * 1024);
    const card::Lut lut = linearLut();
    const int32_t z = static_cast<int32_t>(state.range(0));
    const card::SourceView s{f.data(), {}};
    std::vector<uint8_t> cardPic(512 * 512), window(1024 * 512), full(512 * 512), zoomed(512 * 512),
        scratch(512 * 512);
    for (auto _ : state) {
        card::formGrey(s, lut, cardPic.data());
        const auto r = card::ZoomRegion::of(z, 0, 0);
        card::formZoomWindow(s, lut, r.r0, r.c0, r.d, window.data());
        copyRowsReversed(cardPic.data(), full.data());
        benchmark::DoNotOptimize(countDarkPixels(full.data(), 0, false));
        enlargeGrey(zoomed.data(), window.data(), z, scratch.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.size()));
}
BENCHMARK(BM_FormZoom)->Arg(4)->Arg(128);

void BM_FormColourZoom(benchmark::State& state) {
    const auto src = frame(512 * 512 * 4);
    std::vector<uint8_t> out(512 * 512 * 4), scratch(512 * 512 * 4);
    const int32_t z = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        enlargeColour(out.data(), src.data(), z, 0, 0, scratch.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormColourZoom)->Arg(4)->Arg(128);

// One settings key as every frame reads four of them ("sleep", "AVMShutter",
// "ECKE", "KD11").
void BM_ReadSettingsKey(benchmark::State& state) {
    privateSettings();
    for (auto _ : state) benchmark::DoNotOptimize(plat::profileInt("SYSTEM", "ECKE", 0));
}
BENCHMARK(BM_ReadSettingsKey);

// ---- Whole reads through the simulated camera (free running) ----------------

void startCamera(bool colour) {
    privateSettings();
    plat::profileWriteLines("ZVK_KX.ini", {"[SYSTEM]", "sleep=0", colour ? "colcam=1" : "colcam=0"});
    zvkfg::shutdownLibrary();
    fgsim::CameraSettings s;
    s.colour = colour;
    fgsim::configure(s);
    fgsim::setScene(fgsim::Scene::standardScene());
    std::vector<int32_t> lut(256);
    for (int i = 0; i < 256; ++i) lut[i] = i;
    ZVK_FG_ADCLUTINI(lut.data(), 255);
}

void BM_ReadPictThroughCamera(benchmark::State& state) {
    startCamera(state.range(0) != 0);
    std::vector<uint8_t> dest(512 * 512);
    for (auto _ : state) benchmark::DoNotOptimize(ZVK_FG_READPICT(dest.data(), 0));
    zvkfg::shutdownLibrary();
}
BENCHMARK(BM_ReadPictThroughCamera)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ZoomPictThroughCamera(benchmark::State& state) {
    startCamera(false);
    std::vector<uint8_t> zoomed(512 * 512), full(512 * 512);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZVK_FG_ZOOMPICT(zoomed.data(), 0, static_cast<int32_t>(state.range(0)), 0, 0, full.data()));
    zvkfg::shutdownLibrary();
}
BENCHMARK(BM_ZoomPictThroughCamera)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
