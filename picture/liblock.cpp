#include "picture/liblock.h"

namespace kxb {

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
    static LibraryLock lock;
    return lock;
}

}  // namespace kxb
