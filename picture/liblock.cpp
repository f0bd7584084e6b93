#include "picture/liblock.h"

namespace kxb {

void LibraryLock::lock() {
    const auto me = std::this_thread::get_id();
    std::unique_lock lk(m_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return;
    }
    const uint64_t ticket = nextTicket_++;
    cv_.wait(lk, [&] { return depth_ == 0 && serving_ == ticket; });
    owner_ = me;
    depth_ = 1;
}

bool LibraryLock::try_lock() {
    const auto me = std::this_thread::get_id();
    std::lock_guard lk(m_);
    if (depth_ > 0) {
        if (owner_ != me) return false;
        ++depth_;
        return true;
    }
    if (serving_ != nextTicket_) return false;  // others are waiting their turn
    ++nextTicket_;
    owner_ = me;
    depth_ = 1;
    return true;
}

void LibraryLock::unlock() {
    std::unique_lock lk(m_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;  // not ours: nothing to release
    if (--depth_ == 0) {
        owner_ = std::thread::id{};
        ++serving_;
        lk.unlock();
        cv_.notify_all();
    }
}

bool LibraryLock::heldByThisThread() const {
    std::lock_guard lk(m_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

int LibraryLock::releaseAll() {
    std::unique_lock lk(m_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return 0;
    const int held = depth_;
    depth_ = 0;
    owner_ = std::thread::id{};
    ++serving_;
    lk.unlock();
    cv_.notify_all();
    return held;
}

void LibraryLock::reacquire(int depth) {
    if (depth <= 0) return;
    const auto me = std::this_thread::get_id();
    std::unique_lock lk(m_);
    if (depth_ > 0 && owner_ == me) {
        depth_ += depth;
        return;
    }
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
