// Milliseconds for timing frames and displays, plain sleeps, and the
// processor time of threads.
#pragma once

#include <ctime>

#include "platform/api.h"

namespace plat {

// Milliseconds of a steady clock since an arbitrary origin, with fractions.
ZVK_PLATFORM_API double nowMs();

// Whole milliseconds of the same clock (stands in for the tick count).
ZVK_PLATFORM_API unsigned long tickMs();

// Sleeps for ms milliseconds; 0 or less returns at once.
ZVK_PLATFORM_API void sleepMs(long ms);

// Milliseconds of processor time the calling thread has had: the time it
// ran, not the time it waited for a processor. Reading it costs a system
// call (microseconds), unlike nowMs.
ZVK_PLATFORM_API double threadCpuMs();

// The processor-time clock of one thread, to be read from any thread while
// that thread lives.
class ZVK_PLATFORM_API ThreadCpuClock {
public:
    // The calling thread's clock.
    static ThreadCpuClock ofThisThread();
    // Milliseconds of processor time the thread has had; 0 for a clock that
    // cannot be read.
    double ms() const;

private:
    clockid_t id_ = CLOCK_THREAD_CPUTIME_ID;
    bool usable_ = false;
};

}  // namespace plat
