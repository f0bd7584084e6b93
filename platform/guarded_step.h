// One step of a longer pass (a view, a drawing, an output): a failure is
// logged to the exception log under the step's text and the pass goes on
// with the next step.
#pragma once

#include <utility>

#include "platform/exceptioninfo.h"

namespace exinfo {

template <typename F>
void guarded(const char* place, F&& step) noexcept {
    guardedExportVoid(place, std::forward<F>(step));
}

}  // namespace exinfo
