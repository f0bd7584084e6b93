#include "tests/support/hang_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace zvktest {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point secondsFromNow(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_disarmed = false;
std::string g_running = "(no test started yet)";  // guarded by g_mutex
// Never destroyed: a process that ends by exit() while the watch runs, or
// a forked child that has none, must not meet a joinable thread's destructor.
std::thread* g_watch = nullptr;

class RunningTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        std::lock_guard lock(g_mutex);
        g_running = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        std::lock_guard lock(g_mutex);
        g_running = std::string("(between tests, after ") + test.test_suite_name() + "." + test.name() + ")";
    }
};

void say(const std::string& text) {
    const std::string line = "hang watch: " + text + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// Has gdb print every thread's stack of this process on standard error;
// waits for it at most `seconds`.
void printEveryStack(double seconds) {
    const std::string pid = std::to_string(::getpid());
    // Where the kernel lets only a process's tracer-elect trace it.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const char* argv[] = {"gdb", "-nx", "-batch", "-iex", "set debuginfod enabled off", "-p", pid.c_str(),
                          "-ex", "thread apply all bt", nullptr};
    pid_t gdb = -1;
    const int spawned = ::posix_spawnp(&gdb, "gdb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        say("gdb could not be started: no stacks");
        return;
    }
    const Clock::time_point until = secondsFromNow(seconds);
    int status = 0;
    while (::waitpid(gdb, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            say("gdb did not finish in time");
            ::kill(gdb, SIGKILL);
            ::waitpid(gdb, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The seconds before the time-out at which the watch fires.
double hangWatchLead(double timeoutSeconds) {
    return std::min(std::clamp(timeoutSeconds / 10.0, 1.0, 30.0), timeoutSeconds / 2.0);
}

}  // namespace

void armHangWatch() {
    const char* text = std::getenv("ZVK_TEST_TIMEOUT");
    const double timeout = text ? std::atof(text) : 0.0;
    if (!(timeout > 0.0)) return;
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTest);
    const double lead = hangWatchLead(timeout);
    const Clock::time_point fire = secondsFromNow(timeout - lead);
    g_watch = new std::thread([timeout, lead, fire] {
        std::string running;
        {
            std::unique_lock lock(g_mutex);
            if (g_changed.wait_until(lock, fire, [] { return g_disarmed; })) return;
            running = g_running;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        char when[96];
        std::snprintf(when, sizeof when, " still runs %.0f s after the start (time-out %.0f s)", timeout - lead,
                      timeout);
        say(running + when + "; the stacks of every thread follow");
        // Most of the lead; at least a while when the time-out is tiny
        // (nothing ends the program then but this watch).
        printEveryStack(std::max(lead * 0.8, 20.0));
        say("ending the program");
        std::abort();
    });
}

void disarmHangWatch() {
    if (!g_watch) return;
    {
        std::lock_guard lock(g_mutex);
        g_disarmed = true;
    }
    g_changed.notify_all();
    g_watch->join();
    delete g_watch;
    g_watch = nullptr;
}

}  // namespace zvktest
