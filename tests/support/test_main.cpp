// Shared main of every test program: starts each process with empty
// settings, data and temporary directories (CTest names them per program).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// Font lookups through cairo leave fontconfig patterns in process-wide
// caches that live until exit; they are not leaks of this project.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (const char* root = std::getenv("ZVK_TEST_ROOT")) {
        std::error_code ec;
        fs::remove_all(root, ec);
        for (const char* var : {"ZVK_SETTINGS_DIR", "ZVK_DATA_DIR", "TMPDIR"})
            if (const char* d = std::getenv(var)) fs::create_directories(d, ec);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
