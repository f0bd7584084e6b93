// The live thread (t_LiveThread): while live is on it calls the core's
// per-frame procedure over and over; the frame delay and the frame time-out
// inside that procedure set its pace. A call that took no frame (the pass
// found another under way, or had nothing to read) is followed by a wait for
// the camera's next frame, so the thread never calls again at once.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "driver/zvk_fg.h"

namespace zvkfg {

namespace {

// Niceness for the levels idle, lowest, below normal, normal, above normal,
// highest, time-critical. Raising a thread above normal needs a privilege
// the process may not have; the thread then stays at normal.
constexpr int kNiceness[] = {19, 10, 5, 0, -5, -10, -20};

// The time between frames until two frames were seen, and the bounds of the
// estimate (a burst of queued frames must not make it tiny, a pause must not
// make the live picture wait long).
constexpr double kFirstFrameIntervalMs = 40.0;
constexpr double kShortestFrameIntervalMs = 10.0;
constexpr double kLongestFrameIntervalMs = 100.0;
// Weight of the newest interval in the running estimate.
constexpr double kIntervalWeight = 0.25;

using Clock = std::chrono::steady_clock;

std::mutex g_frameMutex;
std::condition_variable g_frameTaken;
uint64_t g_framesTaken = 0;         // guarded by g_frameMutex
Clock::time_point g_lastFrame{};     // guarded by g_frameMutex
double g_intervalMs = kFirstFrameIntervalMs;  // guarded by g_frameMutex

void wakeFrameWaiters() {
    { std::lock_guard lock(g_frameMutex); }
    g_frameTaken.notify_all();
}

}  // namespace

void noteFrameTaken() {
    {
        std::lock_guard lock(g_frameMutex);
        const Clock::time_point now = Clock::now();
        if (g_framesTaken > 0) {
            const double ms = std::chrono::duration<double, std::milli>(now - g_lastFrame).count();
            const double bounded = std::clamp(ms, kShortestFrameIntervalMs, kLongestFrameIntervalMs);
            g_intervalMs += kIntervalWeight * (bounded - g_intervalMs);
        }
        g_lastFrame = now;
        ++g_framesTaken;
    }
    g_frameTaken.notify_all();
}

uint64_t framesTaken() {
    std::lock_guard lock(g_frameMutex);
    return g_framesTaken;
}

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
    wakeFrameWaiters();
}

void LiveThread::waitForNextFrame(uint64_t framesBefore) {
    std::unique_lock lock(g_frameMutex);
    // The camera's frames come one frame time apart from the last one taken:
    // the next is due at the first of those times still ahead, and at least
    // a short while from now.
    const auto interval = std::chrono::microseconds(static_cast<int64_t>(g_intervalMs * 1000.0));
    const Clock::time_point now = Clock::now();
    Clock::time_point due = g_lastFrame + interval;
    if (due <= now) due = g_lastFrame + ((now - g_lastFrame) / interval + 1) * interval;
    due = std::max(due, now + std::chrono::milliseconds(static_cast<int>(kShortestFrameIntervalMs)));
    g_frameTaken.wait_until(lock, due,
                            [&] { return g_framesTaken != framesBefore || exit_.load() || flag_.load() == 0; });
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
    wakeFrameWaiters();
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
        const uint64_t framesBefore = framesTaken();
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
        if (framesTaken() == framesBefore) waitForNextFrame(framesBefore);
    }
    {
        std::lock_guard lock(procMutex_);
        finished_ = true;
    }
    procChanged_.notify_all();
}

}  // namespace zvkfg
