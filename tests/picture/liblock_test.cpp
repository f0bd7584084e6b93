// Guards the library lock: re-entry by its owner, the complete release
// around message pumps and waits (taken back to the same depth), and that
// waiting threads are served in the order they came, so the live thread is
// not starved by a busy host.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "picture/liblock.h"

namespace {

using namespace std::chrono_literals;

// Whether the thread `tid` of this process is found asleep (blocked in the
// kernel) within a generous time.
bool sleepsSoon(pid_t tid) {
    const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(stat);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The state follows the name in parentheses.
        const size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S') return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(LibraryLock, OwnerReentersAndReleaseAllRestoresTheDepth) {
    kxb::LibraryLock lock;
    lock.lock();
    lock.lock();
    EXPECT_TRUE(lock.heldByThisThread());
    const int depth = lock.releaseAll();
    EXPECT_EQ(depth, 2);
    EXPECT_FALSE(lock.heldByThisThread());
    std::thread other([&] {
        EXPECT_TRUE(lock.try_lock());  // free while released
        lock.unlock();
    });
    other.join();
    lock.reacquire(depth);
    lock.unlock();
    EXPECT_TRUE(lock.heldByThisThread());  // one level left
    lock.unlock();
    EXPECT_FALSE(lock.heldByThisThread());
    lock.unlock();  // not held: does nothing
    EXPECT_EQ(lock.releaseAll(), 0);
}

TEST(LibraryLock, WaitersAreServedInTurnAndTryLockDoesNotJumpTheQueue) {
    kxb::LibraryLock lock;
    lock.lock();
    std::mutex orderMutex;
    std::vector<int> order;
    std::atomic<pid_t> waiting{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            waiting = static_cast<pid_t>(::syscall(SYS_gettid));
            lock.lock();
            {
                std::lock_guard g(orderMutex);
                order.push_back(i);
            }
            lock.unlock();
        });
        // Each waiter draws its ticket before the next one starts: it sleeps
        // in the lock (a thread a busy machine has not run yet is runnable,
        // not sleeping).
        while (waiting.load() == 0) std::this_thread::yield();
        ASSERT_TRUE(sleepsSoon(waiting.exchange(0))) << "waiter " << i << " never waited for the lock";
    }
    std::thread intruder([&] { EXPECT_FALSE(lock.try_lock()); });
    intruder.join();
    lock.unlock();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
