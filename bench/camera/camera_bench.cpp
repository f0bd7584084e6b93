// One frame taken and handed back through the FGCamera calls, 1024 x 1024:
// the simulated camera (free running, its baseline) beside the IIDC camera
// on a fake libdc1394 bus whose capture ring costs nothing to fill, so the
// figure is FGCamera's own work: dequeue, conversion into the delivered
// layout, enqueue.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "FGCamera.h"
#include "camera/fgsim.h"
#include "tests/camera/fake_dc1394.h"

namespace {

using fakedc::Fake;

void useBackend(const char* name) {
    ::setenv("ZVK_CAMERA_BACKEND", name, 1);
    FGInitModule(nullptr);
}

// Connects the first node, sets 1024 x 1024, opens and starts.
bool start(CFGCamera& cam) {
    NodeListEntry e[1]{};
    uint32_t count = 0;
    FGGetNodeList(e, 1, &count);
    return count == 1 && cam.Connect(&e[0].NodeId, nullptr) == FGR_OK &&
           cam.SetParameter(FGPAR_XSIZE, 1024) == FGR_OK && cam.SetParameter(FGPAR_YSIZE, 1024) == FGR_OK &&
           cam.OpenCapture() == FGR_OK && cam.StartDevice() == FGR_OK;
}

void takeFrames(benchmark::State& state, CFGCamera& cam) {
    for (auto _ : state) {
        FGFRAME f{};
        if (cam.GetFrame(&f, 200) != FGR_OK) {
            state.SkipWithError("no frame");
            break;
        }
        benchmark::DoNotOptimize(f.pData[f.Length - 1]);
        cam.PutFrame(&f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024);
}

void BM_SimulatedMono8Frame(benchmark::State& state) {
    fgsim::configure({});
    fgsim::setScene(fgsim::Scene::standardScene());
    useBackend("simulated");
    CFGCamera cam;
    if (!start(cam)) state.SkipWithError("no simulated camera");
    else takeFrames(state, cam);
    cam.Disconnect();
    FGExitModule();
}
BENCHMARK(BM_SimulatedMono8Frame)->Unit(benchmark::kMicrosecond);

// Arg: the IIDC coding (MONO8 without and with row padding, YUV422, RAW8).
void BM_IidcFrame(benchmark::State& state) {
    auto desc = fakedc::marlinF145B2();
    const auto coding = static_cast<dc1394color_coding_t>(state.range(0));
    desc.codings = {coding};
    desc.filter = DC1394_COLOR_FILTER_RGGB;
    desc.rowPadding = static_cast<uint32_t>(state.range(1));
    fgiidc::useDc1394(&Fake::get().table());
    Fake::get().reset({desc});
    Fake::get().produce([](uint32_t, dc1394color_coding_t, uint32_t, uint32_t, uint32_t, uint8_t*) {});
    useBackend("iidc");
    CFGCamera cam;
    if (!start(cam)) state.SkipWithError("no IIDC camera");
    else takeFrames(state, cam);
    cam.Disconnect();
    FGExitModule();
    fgiidc::useDc1394(nullptr);
}
BENCHMARK(BM_IidcFrame)
    ->ArgNames({"coding", "padding"})
    ->Args({DC1394_COLOR_CODING_MONO8, 0})
    ->Args({DC1394_COLOR_CODING_MONO8, 8})
    ->Args({DC1394_COLOR_CODING_YUV422, 0})
    ->Args({DC1394_COLOR_CODING_RAW8, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
