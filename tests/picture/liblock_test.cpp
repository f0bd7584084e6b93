// Guards the library lock: re-entry by its owner, the complete release
// around message pumps and waits (taken back to the same depth), and that
// waiting threads are served in the order they came, so the live thread is
// not starved by a busy host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "picture/liblock.h"

namespace {

using namespace std::chrono_literals;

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
    std::atomic<int> started{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            started.fetch_add(1);
            lock.lock();
            {
                std::lock_guard g(orderMutex);
                order.push_back(i);
            }
            lock.unlock();
        });
        // Each waiter draws its ticket before the next one starts.
        while (started.load() <= i) std::this_thread::yield();
        std::this_thread::sleep_for(20ms);
    }
    std::thread intruder([&] { EXPECT_FALSE(lock.try_lock()); });
    intruder.join();
    lock.unlock();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
