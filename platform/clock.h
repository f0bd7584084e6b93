// Milliseconds for timing frames and displays, and plain sleeps.
#pragma once

#include "platform/api.h"

namespace plat {

// Milliseconds of a steady clock since an arbitrary origin, with fractions.
ZVK_PLATFORM_API double nowMs();

// Whole milliseconds of the same clock (stands in for the tick count).
ZVK_PLATFORM_API unsigned long tickMs();

// Sleeps for ms milliseconds; 0 or less returns at once.
ZVK_PLATFORM_API void sleepMs(long ms);

}  // namespace plat
