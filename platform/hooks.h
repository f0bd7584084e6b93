// Person-facing services as hooks. A GUI host installs its own implementations;
// without one, the library logs what it would have shown and takes the default
// answer. Tests install fakes that record what was asked.
//
// A modal hook (a message box) runs a nested event loop: callers release the
// library lock around it.
#pragma once

#include <functional>
#include <string>

#include "platform/api.h"

namespace plat {

// Buttons and answers, numbered as the system's callers expect them.
enum MessageBoxFlags : int {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbAbortRetryIgnore = 0x2,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbRetryCancel = 0x5,
    kMbButtonMask = 0xF,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
};
enum MessageBoxAnswer : int {
    kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7,
};

using MessageBoxHook = std::function<int(const std::string& text, const std::string& caption, int flags)>;

// Installs a hook (an empty function restores the headless default).
ZVK_PLATFORM_API void setMessageBoxHook(MessageBoxHook hook);

// Shows a message box and returns the answer. Headless: writes
// "caption: text" to standard error and answers with the first button.
ZVK_PLATFORM_API int messageBox(const std::string& text, const std::string& caption, int flags);

// The first button's answer for a set of flags (the headless answer).
ZVK_PLATFORM_API int defaultAnswer(int flags);

// The Escape key, as a host feeds it: the picture control sets it from key
// events; procedures ask whether it was pressed since they started.
ZVK_PLATFORM_API void setEscapeDown(bool down);
ZVK_PLATFORM_API bool escapeDown();
// Counts Escape presses (down transitions), so "pressed since" can be asked.
ZVK_PLATFORM_API unsigned escapePressCount();

}  // namespace plat
