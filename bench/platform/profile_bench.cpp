// Reading one settings key, as the driver does several times a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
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

// Writing one settings key: the path's links checked, the file replaced
// whole and written through to the disk (which dominates).
static void BM_ProfileWrite(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/zvk-bench-settings";
    ::setenv("ZVK_SETTINGS_DIR", dir.c_str(), 1);
    int value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(plat::profileWrite("SYSTEM", "sleep", std::to_string(++value % 2)));
}
BENCHMARK(BM_ProfileWrite);

// Where a write goes, without writing: the path's links checked.
static void BM_WritablePathOfTheSettingsFile(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/zvk-bench-settings";
    ::setenv("ZVK_SETTINGS_DIR", dir.c_str(), 1);
    plat::profileWrite("SYSTEM", "sleep", "0");
    const std::string path = plat::settingsFilePath("ZVK_KX.ini");
    for (auto _ : state) benchmark::DoNotOptimize(plat::writablePath(path));
}
BENCHMARK(BM_WritablePathOfTheSettingsFile);
