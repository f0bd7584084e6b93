// The live thread (t_LiveThread): while live is on it calls the core's
// per-frame procedure over and over; the frame delay and the frame time-out
// inside that procedure set its pace.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "driver/zvk_fg.h"

namespace zvkfg {

namespace {

// Niceness for the levels idle, lowest, below normal, normal, above normal,
// highest, time-critical. Raising a thread above normal needs a privilege
// the process may not have; the thread then stays at normal.
constexpr int kNiceness[] = {19, 10, 5, 0, -5, -10, -20};

}  // namespace

int livePriorityLevel(int32_t setting) { return std::clamp(setting, 0, 6); }

int niceForLevel(int level) { return kNiceness[std::clamp(level, 0, 6)]; }

LiveThread::LiveThread(int priorityLevel) : level_(livePriorityLevel(priorityLevel)) {
    thread_ = std::thread([this] { run(); });
    id_ = thread_.get_id();
}

LiveThread::~LiveThread() { stop(std::chrono::milliseconds(5000)); }

void LiveThread::setFlag(uint8_t on) {
    flag_ = on;
    {
        std::lock_guard lock(procMutex_);  // the thread tests the flag under this mutex
    }
    procChanged_.notify_all();
}

void LiveThread::setProcedure(TDisplayModuleProc proc) {
    std::unique_lock lock(procMutex_);
    proc_ = proc;
    procChanged_.notify_all();
    if (!proc && !isLiveThread()) idle_.wait(lock, [this] { return !running_; });
}

bool LiveThread::stop(std::chrono::milliseconds timeout) {
    if (!thread_.joinable()) {
        std::lock_guard lock(procMutex_);
        return finished_;
    }
    {
        std::lock_guard lock(procMutex_);
        exit_ = true;
        flag_ = 0;
    }
    gate_.resume();
    procChanged_.notify_all();
    if (isLiveThread()) {  // ending the process from inside the per-frame procedure
        thread_.detach();
        return false;
    }
    std::unique_lock lock(procMutex_);
    if (!procChanged_.wait_for(lock, timeout, [this] { return finished_; })) {
        lock.unlock();
        thread_.detach();
        return false;
    }
    lock.unlock();
    thread_.join();
    return true;
}

void LiveThread::run() {
    id_ = std::this_thread::get_id();
    const int nice = niceForLevel(level_);
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);  // best effort
    errno = 0;
    const int got = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    nice_ = errno == 0 ? got : 0;

    for (;;) {
        if (exit_) break;
        if (flag_ == 0) {
            gate_.pass();  // suspended until live on (or the end)
            continue;
        }
        TDisplayModuleProc proc = nullptr;
        {
            std::unique_lock lock(procMutex_);
            // Without a procedure there is nothing to do: wait instead of spinning.
            procChanged_.wait(lock, [this] { return proc_ || exit_ || flag_ == 0; });
            if (exit_ || flag_ == 0 || !proc_) continue;
            proc = proc_;
            running_ = true;
        }
        try {
            proc();
        } catch (...) {
            ++swallowed_;
        }
        ++calls_;
        {
            std::lock_guard lock(procMutex_);
            running_ = false;
        }
        idle_.notify_all();
    }
    {
        std::lock_guard lock(procMutex_);
        finished_ = true;
    }
    procChanged_.notify_all();
}

}  // namespace zvkfg
