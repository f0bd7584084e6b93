// A suspend/resume gate for a worker thread (stands in for thread suspension):
// the thread waits in pass() while the gate is closed; resume() opens it.
// A resume that comes before the thread reaches pass() is not lost.
#pragma once

#include <condition_variable>
#include <mutex>

namespace plat {

class SuspendGate {
public:
    // Called by the worker: blocks while suspended. Returns at once when open.
    void pass() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_; });
    }
    // Closes the gate: the worker stops at its next pass().
    void suspend() {
        std::lock_guard lock(m_);
        open_ = false;
    }
    // Opens the gate and wakes the worker.
    void resume() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    bool isOpen() const {
        std::lock_guard lock(m_);
        return open_;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace plat
