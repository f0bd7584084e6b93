// This test program started again as a child process that runs one test of
// it, for tests that kill or race a second process: the child shares the
// settings folder and has a test root, data folder and temporary folder of
// its own (its start empties its root).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"

extern char** environ;

namespace zvktest {

// Starts the test `test` ("Suite.Name") with the variables added (an
// inherited variable of the same name is dropped); the child's root is named
// after `rootName`. With `output`, the child's standard output and error go
// to that file. The process id, or -1.
inline pid_t startTestProgramAgain(const std::string& test, const std::string& rootName,
                                   const std::vector<std::pair<std::string, std::string>>& variables,
                                   const std::string& output = {}) {
    static int runs = 0;
    const std::string root =
        plat::dataDir() + "/" + rootName + "-" + std::to_string(::getpid()) + "-" + std::to_string(runs++);
    std::vector<std::pair<std::string, std::string>> added = {
        {"ZVK_TEST_ROOT", root}, {"ZVK_DATA_DIR", root + "/data"}, {"TMPDIR", root + "/tmp"}};
    added.insert(added.end(), variables.begin(), variables.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // The test it runs is its whole share of the tests.
        bool replaced = v.rfind("GTEST_TOTAL_SHARDS=", 0) == 0 || v.rfind("GTEST_SHARD_INDEX=", 0) == 0;
        for (const auto& [name, value] : added) replaced = replaced || v.rfind(name + "=", 0) == 0;
        if (!replaced) env.push_back(v);
    }
    for (const auto& [name, value] : added) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    std::string quiet = "--gtest_brief=1";
    char* argv[] = {self.data(), filter.data(), quiet.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace zvktest
