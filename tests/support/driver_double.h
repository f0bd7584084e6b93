// Steering functions of the camera-driver test double (tests/fgd_double).
// They exist only while tests run against the double; against the real
// driver they are null, and tests that need them skip.
#pragma once

#include <dlfcn.h>

#include <cstdint>

#include "ZVK_FGd.h"

namespace zvktest {

template <typename Fn>
Fn* driverDoubleFunction(const char* name) {
    return reinterpret_cast<Fn*>(::dlsym(RTLD_DEFAULT, name));
}

// Typed look-ups of the double's steering functions (null without the double).
inline auto doubleSetInitializeResult() {
    return driverDoubleFunction<void(int32_t)>("zvk_fgd_double_setInitializeResult");
}
inline auto doubleLiveThreadCount() { return driverDoubleFunction<int32_t()>("zvk_fgd_double_liveThreadCount"); }
inline auto doubleDisplayModule() {
    return driverDoubleFunction<TDisplayModuleProc()>("zvk_fgd_double_displayModule");
}

}  // namespace zvktest
