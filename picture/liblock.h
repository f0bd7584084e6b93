// The library lock of ZVK_KXBd. It guards the picture store, the display
// state, the screen-object store, the overlay state, the output requests and
// the measuring engine's shared buffers: the live thread and the host's
// thread both take it. It is re-entrant (an owner and a depth).
//
// It is released completely (ReleaseAll) while the host's message pump runs,
// while a modal hook runs, while waiting for a camera frame, while switching
// live on or off and while waiting for the live callback to go idle. Code that
// goes on after such a point checks again what may have changed.
//
// Lock order: library lock before the driver's mutex.
//
// Waiting threads are served in turn (a ticket each), so the live thread gets
// its frames in even while host threads call the library back to back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/exceptioninfo.h"

namespace kxb {

class LibraryLock {
public:
    // Re-entry by the owner costs no mutex and no call. While a thread owns
    // the lock only it writes the depth, so a plain load and store do.
    void lock() {
        if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            depth_.store(depth_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            return;
        }
        lockFirst();
    }
    void unlock() {
        if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;  // not ours: nothing to release
        const int depth = depth_.load(std::memory_order_relaxed);
        if (depth > 1) {
            depth_.store(depth - 1, std::memory_order_relaxed);
            return;
        }
        unlockLast();
    }
    bool try_lock();
    bool heldByThisThread() const;
    // Releases every level this thread holds; returns how many it held.
    int releaseAll();
    // Takes the lock back to the given depth (0 does nothing).
    void reacquire(int depth);

private:
    void lockFirst();   // a thread that does not hold the lock
    void unlockLast();  // the owner at depth 1

    mutable std::mutex m_;
    std::condition_variable cv_;
    // Set and cleared under m_. The owner reads them, and moves the depth
    // between levels above 0, without m_: a thread finds itself in owner_
    // only when it put itself there, so re-entry costs no mutex.
    std::atomic<std::thread::id> owner_{};
    std::atomic<int> depth_ = 0;
    uint64_t nextTicket_ = 0;  // the ticket the next waiter draws
    uint64_t serving_ = 0;     // the ticket that may take the lock when it is free
};

// The one lock of the library.
LibraryLock& libraryLock();

// Holds the library lock for a scope.
class LibGuard {
public:
    LibGuard() { libraryLock().lock(); }
    ~LibGuard() { libraryLock().unlock(); }
    LibGuard(const LibGuard&) = delete;
    LibGuard& operator=(const LibGuard&) = delete;
};

// Releases the library lock completely for a scope and takes it back to the
// same depth at its end (around the message pump, modal hooks, waits).
class ReleaseAllGuard {
public:
    ReleaseAllGuard() : depth_(libraryLock().releaseAll()) {}
    ~ReleaseAllGuard() { libraryLock().reacquire(depth_); }
    ReleaseAllGuard(const ReleaseAllGuard&) = delete;
    ReleaseAllGuard& operator=(const ReleaseAllGuard&) = delete;

private:
    int depth_;
};

// Work that must not run under the library lock, such as writing a file:
// runs on this thread as soon as it holds the lock no more (its outermost
// guard ends, or a ReleaseAllGuard lets the lock go), at once when it does
// not hold it. Asked for again before then, it still runs once. It must not
// throw.
void runWhenUnlocked(void (*work)() noexcept);

// Work done "when the library is loaded" runs at the first call that needs
// it. Unlike std::call_once, a step that reports failure (returns false) runs
// again at the next call. Once the step has succeeded, ensure() costs one
// atomic load: no mutex.
class FirstUse {
public:
    template <typename F>
    bool ensure(F&& step) {
        if (done_.load(std::memory_order_acquire)) return true;
        std::lock_guard lock(m_);
        if (!done_.load(std::memory_order_relaxed)) done_.store(step(), std::memory_order_release);
        return done_.load(std::memory_order_relaxed);
    }
    // Makes the step run again at the next ensure() (after a take-down).
    void reset() {
        std::lock_guard lock(m_);
        done_.store(false, std::memory_order_release);
    }
    bool done() const { return done_.load(std::memory_order_acquire); }

private:
    std::mutex m_;  // serialises the step
    std::atomic<bool> done_ = false;
};

// Runs an export body with the library lock held; an exception is logged
// with the export's name and becomes its error result.
template <typename R, typename F>
R lockedExport(const char* place, R onError, F&& body) noexcept {
    return exinfo::guardedExport(place, onError, [&]() -> R {
        LibGuard guard;
        return body();
    });
}

}  // namespace kxb
