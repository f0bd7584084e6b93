// Reading the shared large R12 drawing (bench_drawing.h) from a file and from
// memory, beside the floor of reading the same file in 4096-byte blocks and
// finding its line ends; and reading files whose blocks all insert
// themselves.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench/dxf/bench_drawing.h"
#include "dxf/DXF_read.h"
#include "dxf/DXF_structs.h"
#include "platform/hooks.h"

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

namespace {

// A file of n blocks that each insert themselves: every block closes a loop.
// Chained, each block first inserts the next one, so the blocks also form
// one chain n inserts deep.
std::string selfInsertingBlocks(int n, bool chained) {
    dxfbench::Writer w;
    w.group(0, "SECTION");
    w.group(2, "BLOCKS");
    auto insert = [&w](const std::string& name) {
        w.group(0, "INSERT");
        w.group(8, "0");
        w.group(2, name);
        w.point(10, 1, 0);
    };
    for (int k = 0; k < n; ++k) {
        const std::string name = "B" + std::to_string(k);
        w.group(0, "BLOCK");
        w.group(8, "0");
        w.group(2, name);
        w.group(70, "0");
        w.point(10, 0, 0);
        w.group(0, "LINE");
        w.group(8, "0");
        w.point(10, 0, 0);
        w.point(11, 1, 1);
        if (chained && k + 1 < n) insert("B" + std::to_string(k + 1));
        insert(name);
        w.group(0, "ENDBLK");
    }
    w.group(0, "ENDSEC");
    w.group(0, "SECTION");
    w.group(2, "ENTITIES");
    w.group(0, "ENDSEC");
    w.group(0, "EOF");
    return w.text;
}

// Reading a file of self-inserting blocks, every loop (and every insert
// beyond the drawing depth) found and reported, the message boxes answered
// at once.
void readSelfInsertingBlocks(benchmark::State& state, bool chained) {
    const std::string bytes = selfInsertingBlocks(static_cast<int>(state.range(0)), chained);
    plat::setMessageBoxHook([](const std::string&, const std::string&, int) { return int{plat::kIdOk}; });
    for (auto _ : state) {
        auto drawing = dxf::DXF_Object::ReadBuffer(bytes, "loops.dxf");
        benchmark::DoNotOptimize(drawing.get());
        state.PauseTiming();
        drawing.reset();
        state.ResumeTiming();
    }
    plat::setMessageBoxHook({});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
void BM_ReadSelfInsertingBlocks(benchmark::State& state) { readSelfInsertingBlocks(state, false); }
void BM_ReadSelfInsertingChain(benchmark::State& state) { readSelfInsertingBlocks(state, true); }
BENCHMARK(BM_ReadSelfInsertingBlocks)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSelfInsertingChain)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
