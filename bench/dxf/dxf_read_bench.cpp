// Reading the shared large R12 drawing (bench_drawing.h) from a file and from
// memory, beside the floor of reading the same file in 4096-byte blocks and
// finding its line ends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "bench/dxf/bench_drawing.h"
#include "dxf/DXF_read.h"
#include "dxf/DXF_structs.h"

namespace {

using dxfbench::benchFile;
using dxfbench::BenchFile;

// Freeing a drawing is not reading it: that happens outside the timing.
void BM_ReadFile(benchmark::State& state) {
    const BenchFile& f = benchFile();
    for (auto _ : state) {
        auto drawing = dxf::DXF_Object::ReadFile(f.path);
        benchmark::DoNotOptimize(drawing.get());
        state.PauseTiming();
        drawing.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

void BM_ReadBuffer(benchmark::State& state) {
    const BenchFile& f = benchFile();
    for (auto _ : state) {
        auto drawing = dxf::DXF_Object::ReadBuffer(f.bytes, "bench.dxf");
        benchmark::DoNotOptimize(drawing.get());
        state.PauseTiming();
        drawing.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_ReadBuffer)->Unit(benchmark::kMillisecond);

// The same with the drawing freed inside the timing.
void BM_ReadFileAndFree(benchmark::State& state) {
    const BenchFile& f = benchFile();
    for (auto _ : state) benchmark::DoNotOptimize(dxf::DXF_Object::ReadFile(f.path).get());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_ReadFileAndFree)->Unit(benchmark::kMillisecond);

// Baseline: the same file in 4096-byte blocks, line ends counted.
void BM_BlocksAndLineEnds(benchmark::State& state) {
    const BenchFile& f = benchFile();
    for (auto _ : state) {
        const int fd = ::open(f.path.c_str(), O_RDONLY);
        char buf[dxf::kReadBlockSize];
        size_t lines = 0;
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', buf + n - p))); ++p) ++lines;
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_BlocksAndLineEnds)->Unit(benchmark::kMillisecond);

}  // namespace
