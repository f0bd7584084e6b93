// The message pump, the OK / exit request flags and the millisecond clock of
// the core library (exports in include/zvk_kxbd/io.h).
//
// The pump is the host's procedure: it runs only on the thread that
// registered it, with the library lock released completely, because it may
// re-enter the library from the host's window messages. The two flags are
// atomics: the host may set them from any thread.
#pragma once

#include <cstdint>

#include "zvk_kxbd/io.h"

namespace io {

// Milliseconds since an arbitrary origin, with fractions (timing of frames
// and displays).
double getms() noexcept;

// Runs the host's pump as IO_RUNMESSAGEHANDLER (pauseFirst: the 20 ms pause)
// or IO_RUNMESSAGEHANDLERSHORT does: 0, or -1 when the calling thread has no
// pump. Callers may hold the library lock at any depth.
int32_t runMessageHandler(bool pauseFirst);

// Sets the exit-requested flag (SCR_SELECTSOURCE ends a waiting loop with it).
void requestExit() noexcept;

// Whether an exit request is pending, without taking it (IO_ISEXIT takes it).
bool exitPending() noexcept;

// How many exit requests were made so far: a wait that compares it with the
// count at its start ends on a request made while it waits, not on one a
// host left pending before (selecting a source leaves one).
uint64_t exitRequestCount() noexcept;

// How many close requests were made so far (IO_CLOSEPROC: the host's program
// is closing). No other call raises one; a procedure compares the count with
// the one at its start and ends at once when it has grown.
uint64_t closeRequestCount() noexcept;

// The exit and close requests made up to one moment; since() says whether
// either has been asked for after it.
struct RequestMark {
    uint64_t exits = exitRequestCount();
    uint64_t closes = closeRequestCount();
    bool exitSince() const noexcept { return exitRequestCount() != exits; }
    bool closeSince() const noexcept { return closeRequestCount() != closes; }
    bool since() const noexcept { return exitSince() || closeSince(); }
};

}  // namespace io
