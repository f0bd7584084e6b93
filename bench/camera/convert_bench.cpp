// The IIDC colour conversions of a 1024 x 1024 frame into the delivered
// layout (four bytes a pixel). Every iteration converts the frame and then
// copies the 4 MiB it wrote with a plain memcpy; the time reported is the
// conversion's, and the counter "copies" is the conversions' time in those
// memcpys' time. Inputs are a fixed pattern; nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "camera/iidcconvert.h"

namespace {

constexpr uint32_t kSide = 1024;
constexpr size_t kOutBytes = size_t{kSide} * kSide * 4;

std::vector<uint8_t> pattern(size_t bytes) {
    std::vector<uint8_t> f(bytes);
    for (size_t k = 0; k < bytes; ++k) f[k] = static_cast<uint8_t>((k * 2654435761u) >> 24);
    return f;
}

// Arg: the coding (RAW8 demosaics the RGGB pattern).
void BM_IidcConvert(benchmark::State& state) {
    fgiidc::SourceFrame s;
    s.coding = static_cast<dc1394color_coding_t>(state.range(0));
    s.width = s.height = kSide;
    s.stride = static_cast<uint32_t>(fgiidc::packedRowBytes(s.coding, kSide));
    const auto in = pattern(size_t{s.stride} * kSide);
    s.image = in.data();
    std::vector<uint8_t> out(kOutBytes), copy(kOutBytes);
    fgiidc::toBgr0(s, out.data());  // warm
    std::memcpy(copy.data(), out.data(), kOutBytes);
    using Clock = std::chrono::steady_clock;
    double converting = 0.0, copying = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(fgiidc::toBgr0(s, out.data()));
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), out.data(), kOutBytes);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double conversion = std::chrono::duration<double>(t1 - t0).count();
        converting += conversion;
        copying += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(conversion);
    }
    state.counters["copies"] = converting / copying;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kOutBytes));
}
BENCHMARK(BM_IidcConvert)
    ->ArgName("coding")
    ->Arg(DC1394_COLOR_CODING_YUV422)
    ->Arg(DC1394_COLOR_CODING_RGB8)
    ->Arg(DC1394_COLOR_CODING_YUV444)
    ->Arg(DC1394_COLOR_CODING_YUV411)
    ->Arg(DC1394_COLOR_CODING_RAW8)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
