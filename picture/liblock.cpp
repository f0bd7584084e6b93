#include "picture/liblock.h"

#include <algorithm>
#include <cstdlib>

namespace kxb {

namespace {

// The work this thread runs once it no longer holds the lock (plain values:
// a thread-local with no constructor costs no guard).
using UnlockedWork = void (*)() noexcept;
constexpr int kMaxUnlockedWork = 4;
thread_local UnlockedWork t_unlockedWork[kMaxUnlockedWork] = {};
thread_local int t_unlockedWorkCount = 0;

void runUnlockedWork() {
    UnlockedWork work[kMaxUnlockedWork];
    const int n = t_unlockedWorkCount;
    std::copy(t_unlockedWork, t_unlockedWork + n, work);
    t_unlockedWorkCount = 0;
    for (int i = 0; i < n; ++i) work[i]();
}

}  // namespace

void runWhenUnlocked(void (*work)() noexcept) {
    if (!libraryLock().heldByThisThread()) {
        work();
        return;
    }
    for (int i = 0; i < t_unlockedWorkCount; ++i)
        if (t_unlockedWork[i] == work) return;
    if (t_unlockedWorkCount == kMaxUnlockedWork) {
        // More kinds of such work than there are: a fault of the library.
        std::abort();
    }
    t_unlockedWork[t_unlockedWorkCount++] = work;
}

void LibraryLock::lockFirst() {
    const auto me = std::this_thread::get_id();
    std::unique_lock lk(m_);
    const uint64_t ticket = nextTicket_++;
    cv_.wait(lk, [&] { return depth_ == 0 && serving_ == ticket; });
    owner_ = me;
    depth_ = 1;
}

bool LibraryLock::try_lock() {
    const auto me = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == me) {
        depth_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    std::lock_guard lk(m_);
    if (depth_ > 0) return false;
    if (serving_ != nextTicket_) return false;  // others are waiting their turn
    ++nextTicket_;
    owner_ = me;
    depth_ = 1;
    return true;
}

void LibraryLock::unlockLast() {
    std::unique_lock lk(m_);
    if (--depth_ == 0) {
        owner_ = std::thread::id{};
        const bool waiting = ++serving_ != nextTicket_;
        lk.unlock();
        if (waiting) cv_.notify_all();
        if (t_unlockedWorkCount != 0) runUnlockedWork();
    }
}

bool LibraryLock::heldByThisThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

int LibraryLock::releaseAll() {
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return 0;
    std::unique_lock lk(m_);
    const int held = depth_;
    depth_ = 0;
    owner_ = std::thread::id{};
    const bool waiting = ++serving_ != nextTicket_;
    lk.unlock();
    if (waiting) cv_.notify_all();
    if (t_unlockedWorkCount != 0) runUnlockedWork();
    return held;
}

void LibraryLock::reacquire(int depth) {
    if (depth <= 0) return;
    const auto me = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == me) {
        depth_.fetch_add(depth, std::memory_order_relaxed);
        return;
    }
    std::unique_lock lk(m_);
    const uint64_t ticket = nextTicket_++;
    cv_.wait(lk, [&] { return depth_ == 0 && serving_ == ticket; });
    owner_ = me;
    depth_ = depth;
}

LibraryLock& libraryLock() {
    // Never destroyed: the library's own threads (the overlay's redisplay,
    // the live thread) may still take it while the process ends.
    static LibraryLock* lock = new LibraryLock;
    return *lock;
}

}  // namespace kxb
