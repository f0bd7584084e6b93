// What the dispatch units share when a call fails: the caller's error record
// and the text of the exception being handled. Internal to the platform
// library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dispatch_variant.h"

namespace disp {

// Fills the caller's error record (when given) and returns the code.
Result fail(CallError* error, Result code, std::string_view source, std::string description, int32_t argIndex = -1);

// The text of the exception being handled (call it inside a catch block).
std::string currentExceptionText();

}  // namespace disp
