// Benchmark programs keep their settings, data and temporary files in a
// private folder, so a person's own settings are never read or written.
#pragma once

#include <stdlib.h>

#include <string>

namespace zvkbench {

// Makes a private folder for settings, data and temporary files at the
// first call of the program; later calls keep it. The camera is always the
// simulated one, whatever is attached, so figures compare across machines.
inline void ensurePrivateFolders() {
    static bool made = false;
    if (made) return;
    made = true;
    char folder[] = "/tmp/zvk-bench-XXXXXX";
    if (const char* path = ::mkdtemp(folder)) {
        const std::string base = path;
        ::setenv("ZVK_SETTINGS_DIR", (base + "/settings").c_str(), 1);
        ::setenv("ZVK_DATA_DIR", (base + "/data").c_str(), 1);
        ::setenv("TMPDIR", base.c_str(), 1);
    }
    ::setenv("ZVK_CAMERA_BACKEND", "simulated", 1);
}

}  // namespace zvkbench
