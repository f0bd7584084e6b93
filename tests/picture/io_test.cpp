// Guards the host's message pump and the OK / exit flags: -1 without a pump,
// the pump runs only on its own thread and without the library lock, and each
// request is seen by exactly one test. Add a step to the flag table for a new
// sequence.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "picture/io.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/exceptioninfo.h"
#include "tests/support/test_env.h"

namespace {

// Reset to 0 in SetUp. Atomic because pump calls may come from other threads.
std::atomic<int> g_pumped{0};
void countingPump() { g_pumped.fetch_add(1); }

std::atomic<bool> g_lockFreeDuringPump{false};
// Used as the pump. It is true only if another thread could take and release the library lock and
// this thread held none of it during the pump.
void pumpThatLooksAtTheLock() {
    // Another thread must be able to take the library lock while we pump.
    auto other = std::async(std::launch::async, [] {
        // try_lock rather than lock, so a held lock answers false instead of blocking the test.
        if (!kxb::libraryLock().try_lock()) return false;
        kxb::libraryLock().unlock();
        return true;
    });
    g_lockFreeDuringPump = other.get() && !kxb::libraryLock().heldByThisThread();
}

// The pump throws, to check that the failure is caught and logged.
void throwingPump() { throw std::runtime_error("pump failed"); }

class Pump : public ::testing::Test {
protected:
    void SetUp() override {
        zvktest::clearSettingsAndData();
        g_pumped = 0;
        // Clears any pump left registered by an earlier test. TearDown does the same after each
        // test.
        IO_SETMESSAGEHANDLER(nullptr);
    }
    void TearDown() override { IO_SETMESSAGEHANDLER(nullptr); }
};

TEST_F(Pump, WithoutAPumpBothCallsAnswerMinusOne) {
    const double t0 = plat::nowMs();
    EXPECT_EQ(IO_RUNMESSAGEHANDLER(), -1);
    // About 19 ms of pause is required; the short variant's timing is not checked.
    EXPECT_GE(plat::nowMs() - t0, 19.0) << "the pause comes before the answer";
    EXPECT_EQ(IO_RUNMESSAGEHANDLERSHORT(), -1);
}

TEST_F(Pump, RegisteredPumpRunsOnEveryCall) {
    ASSERT_EQ(IO_SETMESSAGEHANDLER(&countingPump), 0);
    EXPECT_EQ(IO_RUNMESSAGEHANDLER(), 0);
    EXPECT_EQ(IO_RUNMESSAGEHANDLERSHORT(), 0);
    EXPECT_EQ(g_pumped.load(), 2);
    // Registering null answers 0 and removes the pump, so later calls answer -1 without running
    // it.
    ASSERT_EQ(IO_SETMESSAGEHANDLER(nullptr), 0);  // null: no pump any more
    EXPECT_EQ(IO_RUNMESSAGEHANDLERSHORT(), -1);
    EXPECT_EQ(g_pumped.load(), 2);
}

TEST_F(Pump, APumpRegisteredOnAnotherThreadCountsAsNone) {
    // A pump registered from a thread that has since ended does not run when the main thread
    // calls.
    std::thread([] { IO_SETMESSAGEHANDLER(&countingPump); }).join();
    EXPECT_EQ(IO_RUNMESSAGEHANDLERSHORT(), -1);
    EXPECT_EQ(g_pumped.load(), 0);

    ASSERT_EQ(IO_SETMESSAGEHANDLER(&countingPump), 0);
    int fromOtherThread = 0;
    // Only the thread that registered the pump runs it; a call from any other thread answers -1.
    std::thread([&] { fromOtherThread = IO_RUNMESSAGEHANDLERSHORT(); }).join();
    EXPECT_EQ(fromOtherThread, -1);
    EXPECT_EQ(g_pumped.load(), 0);
    EXPECT_EQ(IO_RUNMESSAGEHANDLERSHORT(), 0);
    EXPECT_EQ(g_pumped.load(), 1);
}

TEST_F(Pump, LibraryLockIsReleasedWhileThePumpRunsAndTakenBackAfter) {
    ASSERT_EQ(IO_SETMESSAGEHANDLER(&pumpThatLooksAtTheLock), 0);
    kxb::LibGuard outer;
    // Two nested guards hold the library lock to depth 2 while the pump runs.
    kxb::LibGuard inner;
    g_lockFreeDuringPump = false;
    EXPECT_EQ(IO_RUNMESSAGEHANDLERSHORT(), 0);
    EXPECT_TRUE(g_lockFreeDuringPump.load());
    EXPECT_TRUE(kxb::libraryLock().heldByThisThread());
    // releaseAll reports the depth it released. reacquire(2) restores it, so both guards can still
    // unlock when they go out of scope.
    EXPECT_EQ(kxb::libraryLock().releaseAll(), 2) << "taken back to the same depth";
    kxb::libraryLock().reacquire(2);
}

TEST_F(Pump, APumpThatThrowsIsLoggedAndCountsAsRun) {
    zvktest::writeSettings({"[SYSTEM]", "expt=1"});
    // Deletes any earlier log, so the lines found below come from this test.
    std::remove((exinfo::GetTempDir() + "KXexcept.log").c_str());
    ASSERT_EQ(IO_SETMESSAGEHANDLER(&throwingPump), 0);
    // A throwing pump is logged and both calls still answer 0.
    EXPECT_EQ(IO_RUNMESSAGEHANDLERSHORT(), 0);
    EXPECT_EQ(IO_RUNMESSAGEHANDLER(), 0);
    const std::string log = zvktest::readFile(exinfo::GetTempDir() + "KXexcept.log");
    // Each entry names the call that failed, then an address after "$". The exception text is
    // logged as well.
    EXPECT_NE(log.find("Fehler bei IO_RunMessageHandlerShort an Adresse $"), std::string::npos) << log;
    EXPECT_NE(log.find("Fehler bei IO_RunMessageHandler an Adresse $"), std::string::npos) << log;
    EXPECT_NE(log.find("pump failed"), std::string::npos) << log;
}

TEST(RequestFlags, EachRequestIsSeenByExactlyOneTest) {
    // Reading both flags first clears whatever earlier tests left set.
    IO_ISOK();
    IO_ISEXIT();
    enum Step { Ok, Exit, IsOk, IsExit };
    // A test answers -1 once after its request and then 0. Two presses before a test still give a
    // single -1, and the OK and exit flags do not affect each other.
    struct Row { Step step; int32_t expected; } rows[] = {
        {IsOk, 0},   {IsExit, 0},                     // nothing requested yet
        {Ok, 0},     {IsExit, 0}, {IsOk, -1}, {IsOk, 0},  // OK does not look like exit
        {Exit, 0},   {IsOk, 0},   {IsExit, -1}, {IsExit, 0},
        {Ok, 0},     {Ok, 0},     {IsOk, -1}, {IsOk, 0},  // two presses before a test count once
        {Ok, 0},     {Exit, 0},   {IsExit, -1}, {IsOk, -1},
    };
    int i = 0;
    for (const auto& r : rows) {
        // The trace shows the index of a failing row.
        SCOPED_TRACE(i++);
        switch (r.step) {
            case Ok: EXPECT_EQ(IO_OKPROC(), r.expected); break;
            case Exit: EXPECT_EQ(IO_EXITPROC(), r.expected); break;
            case IsOk: EXPECT_EQ(IO_ISOK(), r.expected); break;
            case IsExit: EXPECT_EQ(IO_ISEXIT(), r.expected); break;
        }
    }
}

TEST(RequestFlags, ARequestFromAnotherThreadIsSeen) {
    // Clears any pending exit request, so the -1 below can only come from the other thread.
    IO_ISEXIT();
    std::thread([] { IO_EXITPROC(); }).join();
    EXPECT_EQ(IO_ISEXIT(), -1);
}

TEST(Clock, GetmsRunsForwardInMilliseconds) {
    const double a = io::getms();
    plat::sleepMs(5);
    const double b = io::getms();
    // 4 ms rather than 5 leaves room for timer granularity.
    EXPECT_GE(b - a, 4.0);
}

}  // namespace
