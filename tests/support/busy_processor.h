// A machine whose processors are taken, for a scope: every thread of the
// process on the first processor it may use, beside busy threads there that
// keep the process's own threads waiting for that processor most of the time
// (threads made meanwhile inherit the processor).
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace zvktest {

class OneBusyProcessor {
public:
    explicit OneBusyProcessor(int busyThreads);
    ~OneBusyProcessor();
    OneBusyProcessor(const OneBusyProcessor&) = delete;
    OneBusyProcessor& operator=(const OneBusyProcessor&) = delete;
    // Whether any thread could be moved onto the one processor.
    bool pinned() const { return !pinned_.empty(); }

private:
    std::vector<std::pair<pid_t, cpu_set_t>> pinned_;
    std::vector<std::thread> busy_;
    std::atomic<bool> done_{false};
};

}  // namespace zvktest
