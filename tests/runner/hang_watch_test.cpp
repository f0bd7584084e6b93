// The shared test main's hang watch: a test program that hangs prints the
// test that runs and the stack of every thread before its time-out, then
// ends. The hanging program is this one started again with a time-out of a
// few seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

namespace {

constexpr const char* kHangingMark = "ZVK_HANGING_MARK";

// Waits on a condition nobody signals.
void waitOnAnUnsignalledCondition() {
    std::mutex m;
    std::condition_variable never;
    std::unique_lock lock(m);
    never.wait(lock, [] { return false; });
}

// The frames the stacks must show: one in a thread of the test's own, one
// in the thread that runs the test.
[[gnu::noinline]] void helperThreadWaitsForever() {
    waitOnAnUnsignalledCondition();
}

[[gnu::noinline]] void testWaitsForever(const std::string& mark) {
    std::ofstream(mark) << "waiting\n";
    waitOnAnUnsignalledCondition();
}

// The hanging program: a test that never returns and a thread beside it
// that never does either.
TEST(HangingProgram, WaitsForever) {
    const char* mark = std::getenv(kHangingMark);
    if (!mark) GTEST_SKIP() << "runs only as the hanging program";
    std::thread helper(helperThreadWaitsForever);
    helper.detach();
    testWaitsForever(mark);
}

TEST(HangWatch, AHangingProgramPrintsItsTestAndEveryThreadsStackThenEnds) {
    const std::string mark = plat::dataDir() + "/hanging.mark";
    const std::string output = plat::dataDir() + "/hanging.txt";
    const pid_t child = zvktest::startTestProgramAgain(
        "HangingProgram.WaitsForever", "hanging", {{kHangingMark, mark}, {"ZVK_TEST_TIMEOUT", "8"}}, output);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string text = zvktest::readFile(output);
    ASSERT_EQ(zvktest::readFile(mark), "waiting\n") << "the program never reached its wait:\n" << text;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status << ":\n" << text;
    EXPECT_NE(text.find("HangingProgram.WaitsForever still runs"), std::string::npos) << text;
    EXPECT_NE(text.find("testWaitsForever"), std::string::npos) << text;
    EXPECT_NE(text.find("helperThreadWaitsForever"), std::string::npos) << text;
    EXPECT_LT(text.find("HangingProgram.WaitsForever still runs"), text.find("testWaitsForever"))
        << "the test is named before the stacks";
}

}  // namespace
