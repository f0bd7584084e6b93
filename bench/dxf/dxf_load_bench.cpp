// Reading, loading and the first display of two large drawings side by
// side, each with its peak memory: the shared drawing of about 50 MB and a
// layout of 30,000 texts and 40,000 inserts (bench_drawing.h). Read is the
// reader alone (DXF_Object::ReadFile); LoadPicture is HD_RASDIA's load (the
// read keeping the working copy, then the listing and the cell index the
// display needs); LoadPreview is the preview's; FirstDisplay is the first
// display at true scale into a 512 x 512 picture after a load (the snap
// steps of the view are worked out then).
//
// peak_MB: how far the resident memory rose above what it was before one
// more run of the step after the timed ones (the process's high-water
// mark is reset before it, and the heap's free memory given back). Run with
// --benchmark_filter='Read/|LoadPicture/|FirstDisplay/' for the figures side by side.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/dxf/bench_drawing.h"
#include "bench/dxf/bench_station.h"
#include "dxf/DXF_read.h"
#include "dxf/hd_dxf.h"

namespace {

using dxfbench::BenchFile;

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unknown.
long statusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            kb = std::strtol(line + n + 1, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kb;
}

// The rise of the resident memory over one step.
class PeakMemory {
public:
    // Gives the heap's free memory back and resets the high-water mark.
    void start() {
        ::malloc_trim(0);
        base_ = statusKb("VmRSS");
        const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
        reset_ = fd >= 0 && ::write(fd, "5", 1) == 1;
        if (fd >= 0) ::close(fd);
    }
    // Megabytes above the start; -1 when the mark could not be reset.
    double stop() const {
        const long peak = statusKb("VmHWM");
        return reset_ && peak >= 0 && base_ >= 0 ? static_cast<double>(peak - base_) / 1024.0 : -1.0;
    }

private:
    long base_ = -1;
    bool reset_ = false;
};

using FileOf = BenchFile& (*)();

// How far the memory rises over one more run of the step after the timed
// ones (the timed runs reuse the heap as a station's later loads do).
template <typename Step>
void reportPeak(benchmark::State& state, Step step) {
    PeakMemory memory;
    memory.start();
    step();
    state.counters["peak_MB"] = memory.stop();
}

void read(benchmark::State& state, FileOf file) {
    const BenchFile& f = file();
    dxf::DXF_Object::ReadFile(f.path).reset();  // the heap grows once
    for (auto _ : state) {
        auto drawing = dxf::DXF_Object::ReadFile(f.path);
        benchmark::DoNotOptimize(drawing.get());
        state.PauseTiming();
        drawing.reset();
        state.ResumeTiming();
    }
    reportPeak(state, [&] { dxf::DXF_Object::ReadFile(f.path).reset(); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// Each load frees the drawing it replaces; that is left out of the timing,
// as is a first load (the first drawing a process reads grows its heap).
void load(benchmark::State& state, FileOf file, int32_t (*loader)(const std::string&)) {
    dxfbench::station();
    const std::string& path = file().path;
    if (loader(path) != 2001) state.SkipWithError("the drawing did not load");
    hd::ReturnToLoadStateForTest();
    for (auto _ : state) {
        const int32_t result = loader(path);
        state.PauseTiming();
        const bool kept = result == 2001 && dxfbench::drawingKept(loader == &hd::LoadPicture);
        hd::ReturnToLoadStateForTest();
        state.ResumeTiming();
        if (!kept) {
            state.SkipWithError("the drawing was not loaded and kept");
            break;
        }
    }
    reportPeak(state, [&] { loader(path); });
    hd::ReturnToLoadStateForTest();
}

void firstDisplay(benchmark::State& state, FileOf file) {
    dxfbench::station();
    const std::string& path = file().path;
    dxfbench::Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    auto loadAndClear = [&] {
        hd::ReturnToLoadStateForTest();
        const bool loaded = hd::LoadPicture(path) == 2001;
        dxfbench::clear(dc);
        return loaded;
    };
    for (auto _ : state) {
        state.PauseTiming();
        const bool loaded = loadAndClear();
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("the drawing did not load");
            break;
        }
        hd::drawOverlay(dc);
    }
    loadAndClear();
    reportPeak(state, [&] { hd::drawOverlay(dc); });
    hd::ReturnToLoadStateForTest();
}

void BM_Read(benchmark::State& s, FileOf f) { read(s, f); }
void BM_LoadPicture(benchmark::State& s, FileOf f) { load(s, f, &hd::LoadPicture); }
void BM_LoadPreview(benchmark::State& s, FileOf f) { load(s, f, &hd::LoadPreview); }
void BM_FirstDisplay(benchmark::State& s, FileOf f) { firstDisplay(s, f); }

#define ZVK_DXF_LOAD_BENCH(fn)                                                                                   \
    BENCHMARK_CAPTURE(fn, Drawing50MB, &dxfbench::benchFile)                                                    \
        ->Unit(benchmark::kMillisecond)                                                                          \
        ->Iterations(1)                                                                                          \
        ->Repetitions(5)                                                                                         \
        ->ReportAggregatesOnly(true);                                                                            \
    BENCHMARK_CAPTURE(fn, Texts30kInserts40k, &dxfbench::textsAndInsertsFile)                                    \
        ->Unit(benchmark::kMillisecond)                                                                          \
        ->Iterations(1)                                                                                          \
        ->Repetitions(5)                                                                                         \
        ->ReportAggregatesOnly(true)

ZVK_DXF_LOAD_BENCH(BM_Read);
ZVK_DXF_LOAD_BENCH(BM_LoadPicture);
ZVK_DXF_LOAD_BENCH(BM_LoadPreview);
ZVK_DXF_LOAD_BENCH(BM_FirstDisplay);

}  // namespace
