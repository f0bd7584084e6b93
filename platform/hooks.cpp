#include "platform/hooks.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace plat {

namespace {
std::mutex g_hookMutex;
MessageBoxHook g_messageBox;
std::atomic<bool> g_escapeDown{false};
std::atomic<unsigned> g_escapePresses{0};
}  // namespace

void setMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_messageBox = std::move(hook);
}

int defaultAnswer(int flags) {
    switch (flags & kMbButtonMask) {
        case kMbAbortRetryIgnore: return kIdAbort;
        case kMbYesNoCancel:
        case kMbYesNo: return kIdYes;
        case kMbRetryCancel: return kIdRetry;
        default: return kIdOk;
    }
}

int messageBox(const std::string& text, const std::string& caption, int flags) {
    MessageBoxHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_messageBox;
    }
    if (hook) return hook(text, caption, flags);
    std::fprintf(stderr, "[message] %s: %s\n", caption.c_str(), text.c_str());
    return defaultAnswer(flags);
}

void setEscapeDown(bool down) {
    const bool was = g_escapeDown.exchange(down);
    if (down && !was) g_escapePresses.fetch_add(1);
}
bool escapeDown() { return g_escapeDown.load(); }
unsigned escapePressCount() { return g_escapePresses.load(); }

}  // namespace plat
