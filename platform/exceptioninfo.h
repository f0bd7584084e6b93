// The exception log and the trace log: one funnel in the platform library,
// so every library of a process writes through the same log lock.
//
// Exception log: "KXexcept.log" in the user's private temporary directory,
// written only while SYSTEM "expt" is non-zero. Trace log: "KXexcept.log" in
// the data directory, written only while SYSTEM "log" is non-zero. Both read
// their switch on every call, so a change of the settings file takes effect
// at once.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/api.h"

namespace exinfo {

// Appends an entry about the exception being handled (call it inside a
// catch block); outside a handler it writes "unknown" for the exception.
// Never throws.
ZVK_PLATFORM_API void LogException(const char* place) noexcept;

// Appends the line text + " am " + date and time, then an empty line. Never throws.
ZVK_PLATFORM_API void LogTrace(const std::string& text) noexcept;

// The user's temporary directory with its trailing separator.
ZVK_PLATFORM_API std::string GetTempDir();

// Writes message (at most 500 characters) as lines: every character below
// code 16 ends a line and is not written; the rest is always written, even
// when empty.
ZVK_PLATFORM_API void WriteSplitMessage(std::FILE* file, const char* message);

// The same split into lines, for callers that build an entry in memory.
ZVK_PLATFORM_API std::string SplitMessage(const char* message);

// "dd.mm.yyyy hh:mm:ss" of now, local time.
ZVK_PLATFORM_API std::string NowText();

// Runs the body of an exported function: an exception is logged with the
// export's name and turned into the export's error result.
template <typename R, typename F>
R guardedExport(const char* place, R onError, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        LogException(place);
        return onError;
    }
}

template <typename F>
void guardedExportVoid(const char* place, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        LogException(place);
    }
}

}  // namespace exinfo
