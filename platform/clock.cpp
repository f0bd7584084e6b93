/*
 * Gives steady-clock time in milliseconds, sleeps, and reads per-thread processor-time clocks
 * through clock_gettime; msOf turns any clock id into fractional milliseconds and yields 0 when
 * the read fails.
 */
#include "platform/clock.h"

#include <pthread.h>

#include <chrono>
#include <thread>

namespace plat {

namespace {

double msOf(clockid_t clock) {
    timespec t{};
    if (::clock_gettime(clock, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

unsigned long tickMs() {
    using namespace std::chrono;
    return static_cast<unsigned long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepMs(long ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double threadCpuMs() { return msOf(CLOCK_THREAD_CPUTIME_ID); }

ThreadCpuClock ThreadCpuClock::ofThisThread() {
    ThreadCpuClock c;
    // If pthread_getcpuclockid fails, usable_ stays false, so ms() returns 0 instead of reading
    // the default id_, which would measure the reading thread.
    c.usable_ = ::pthread_getcpuclockid(::pthread_self(), &c.id_) == 0;
    return c;
}

double ThreadCpuClock::ms() const { return usable_ ? msOf(id_) : 0.0; }

}  // namespace plat
