// Shared main of every test program: starts each process with empty
// settings, data and temporary directories (CTest names them per program),
// and has a program that hangs print where before CTest's time-out ends it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "tests/support/hang_watch.h"

// Font lookups through cairo leave fontconfig patterns in process-wide
// caches that live until exit; they are not leaks of this project.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // A death test's child runs this main again; it must not wipe what the
    // parent is using.
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) deathTestChild = true;
    // Started by hand, outside CTest: never touch the person's own settings;
    // work in a fresh private folder instead.
    if (!std::getenv("ZVK_TEST_ROOT")) {
        char tmpl[] = "/tmp/zvk-test-XXXXXX";
        if (const char* made = ::mkdtemp(tmpl)) {
            const std::string base = made;
            ::setenv("ZVK_TEST_ROOT", base.c_str(), 1);
            ::setenv("ZVK_SETTINGS_DIR", (base + "/settings").c_str(), 1);
            ::setenv("ZVK_DATA_DIR", (base + "/data").c_str(), 1);
            ::setenv("ZVK_CAMERA_CONFIG", (base + "/settings/FGCamera.ini").c_str(), 1);
            ::setenv("TMPDIR", (base + "/tmp").c_str(), 1);
        }
    }
    const char* root = std::getenv("ZVK_TEST_ROOT");
    if (root && !deathTestChild) {
        std::error_code ec;
        fs::remove_all(root, ec);
        for (const char* var : {"ZVK_SETTINGS_DIR", "ZVK_DATA_DIR", "TMPDIR"})
            if (const char* d = std::getenv(var)) fs::create_directories(d, ec);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // A death test's child is ended by its parent, whose own watch runs.
    if (!deathTestChild) zvktest::armHangWatch();
    const int result = RUN_ALL_TESTS();
    zvktest::disarmHangWatch();
    return result;
}
