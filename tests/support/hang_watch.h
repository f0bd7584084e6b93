// A test program that hangs says where before CTest ends it: CTest hands
// each test program its time-out in ZVK_TEST_TIMEOUT (seconds), and a watch
// armed at the start prints, some seconds before that time-out, the test
// that is running and the stack of every thread (through gdb attached to the
// process), then aborts the program.
#pragma once

namespace zvktest {

// Arms the watch when ZVK_TEST_TIMEOUT holds a positive number of seconds,
// counted from this call (it fires a tenth of them before, at least one
// second and at most thirty, never more than half), and follows the tests'
// starts to name the one running. Call once, after the test framework was
// initialised.
void armHangWatch();

// Ends the watch without firing (the tests have returned).
void disarmHangWatch();

}  // namespace zvktest
