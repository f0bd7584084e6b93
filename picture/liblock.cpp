#include "picture/liblock.h"

namespace kxb {

void LibraryLock::lock() {
    const auto me = std::this_thread::get_id();
    std::unique_lock lk(m_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return;
    }
    cv_.wait(lk, [this] { return depth_ == 0; });
    owner_ = me;
    depth_ = 1;
}

bool LibraryLock::try_lock() {
    const auto me = std::this_thread::get_id();
    std::lock_guard lk(m_);
    if (depth_ > 0 && owner_ != me) return false;
    owner_ = me;
    ++depth_;
    return true;
}

void LibraryLock::unlock() {
    std::unique_lock lk(m_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;  // not ours: nothing to release
    if (--depth_ == 0) {
        owner_ = std::thread::id{};
        lk.unlock();
        cv_.notify_one();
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
    lk.unlock();
    cv_.notify_one();
    return held;
}

void LibraryLock::reacquire(int depth) {
    if (depth <= 0) return;
    const auto me = std::this_thread::get_id();
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return depth_ == 0 || owner_ == me; });
    owner_ = me;
    depth_ += depth;
}

LibraryLock& libraryLock() {
    static LibraryLock lock;
    return lock;
}

}  // namespace kxb
