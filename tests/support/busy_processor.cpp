/*
 * Pins each thread of the process it can onto the lowest-numbered processor it may use and starts
 * spinning threads there; the destructor stops and joins them, then gives each pinned thread its
 * former processor set.
 */
#include "tests/support/busy_processor.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace zvktest {

OneBusyProcessor::OneBusyProcessor(int busyThreads) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // On failure nothing is pinned and no busy thread starts, so pinned() is false.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = std::stoi(task.path().filename().string());
        cpu_set_t was;
        if (::sched_getaffinity(tid, sizeof was, &was) != 0) continue;
        // Only threads actually moved are recorded, with their old sets for restoring.
        if (::sched_setaffinity(tid, sizeof one, &one) == 0) pinned_.push_back({tid, was});
    }
    for (int i = 0; i < busyThreads; ++i)
        busy_.emplace_back([this] {
            // volatile keeps the compiler from removing the counting loop.
            volatile uint64_t n = 0;
            while (!done_.load(std::memory_order_relaxed)) n = n + 1;
        });
}

OneBusyProcessor::~OneBusyProcessor() {
    done_ = true;
    for (std::thread& t : busy_) t.join();
    for (const auto& [tid, was] : pinned_) ::sched_setaffinity(tid, sizeof was, &was);
}

}  // namespace zvktest
