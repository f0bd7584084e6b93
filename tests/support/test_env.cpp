/*
 * Backs the test-environment helpers with std::filesystem and the platform's path and profile
 * calls. Every filesystem call takes an error code, so a missing folder or a failed copy leaves
 * things unchanged and throws nothing.
 */
#include "tests/support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace zvktest {

namespace {
// Empties the folder but keeps it, so the settings and data paths stay valid; a missing folder is
// left alone.
void wipe(const std::string& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return;
    for (auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}
}  // namespace

void clearSettingsAndData() {
    wipe(plat::settingsDir());
    wipe(plat::dataDir());
}

void writeSettings(const std::vector<std::string>& lines, const std::string& name) {
    plat::profileWriteLines(name, lines);
}

void installDefaultSettings() {
    std::error_code ec;
    // overwrite_existing replaces a settings file left by an earlier step.
    fs::copy_file(sourcePath("data/ZVK_KX.ini"), plat::settingsDir() + "/ZVK_KX.ini",
                  fs::copy_options::overwrite_existing, ec);
}

#ifndef ZVK_SOURCE_DIR
// Without a definition from the build, paths resolve against the working directory.
#define ZVK_SOURCE_DIR "."
#endif
#ifndef ZVK_BINARY_DIR
#define ZVK_BINARY_DIR "."
#endif

std::string sourcePath(const std::string& relative) { return std::string(ZVK_SOURCE_DIR) + "/" + relative; }
std::string binaryPath(const std::string& relative) { return std::string(ZVK_BINARY_DIR) + "/" + relative; }

std::string artifactDir() {
    std::string dir = binaryPath("test-pictures");
    std::error_code ec;
    // Creates the folder on every call, so callers can write into it at once.
    fs::create_directories(dir, ec);
    return dir;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace zvktest
