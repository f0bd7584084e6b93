// Per-process test environment: CTest hands every test program its own
// settings, data and temporary directories; these helpers reset them.
#pragma once

#include <string>
#include <vector>

namespace zvktest {

// Removes everything in the settings and data directories.
void clearSettingsAndData();

// Replaces "ZVK_KX.ini" in the settings directory with these lines.
void writeSettings(const std::vector<std::string>& lines, const std::string& name = "ZVK_KX.ini");

// Copies the project's shipped default "ZVK_KX.ini" into the settings directory.
void installDefaultSettings();

// Path of a file below the source tree or the build tree.
std::string sourcePath(const std::string& relative);
std::string binaryPath(const std::string& relative);

// A folder in the build tree where tests leave pictures for a person to look at.
std::string artifactDir();

// Whole contents of a file ("" when missing).
std::string readFile(const std::string& path);

}  // namespace zvktest
