// Reading one settings key, as the driver does several times a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/profile.h"

static void BM_ProfileInt(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/zvk-bench-settings";
    ::setenv("ZVK_SETTINGS_DIR", dir.c_str(), 1);
    plat::profileWrite("SYSTEM", "sleep", "0");
    for (auto _ : state) benchmark::DoNotOptimize(plat::profileInt("SYSTEM", "sleep", 20));
}
BENCHMARK(BM_ProfileInt);

// The same read inside one piece of work that has already read the file.
static void BM_ProfileIntInReadScope(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/zvk-bench-settings";
    ::setenv("ZVK_SETTINGS_DIR", dir.c_str(), 1);
    plat::profileWrite("SYSTEM", "sleep", "0");
    plat::ProfileReadScope scope;
    for (auto _ : state) benchmark::DoNotOptimize(plat::profileInt("SYSTEM", "sleep", 20));
}
BENCHMARK(BM_ProfileIntInReadScope);
