#include "picture/io.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/exceptioninfo.h"

namespace io {

namespace {

// The pause IO_RUNMESSAGEHANDLER makes before pumping, so a waiting loop
// that pumps on every pass does not spin.
constexpr long kPumpPauseMs = 20;

struct RegisteredHandler {
    TMessageHandlerProc proc = nullptr;
    std::thread::id thread{};
};

std::mutex g_handlerMutex;
RegisteredHandler g_handler;

std::atomic<bool> g_okRequested{false};
std::atomic<bool> g_exitRequested{false};
std::atomic<uint64_t> g_exitRequests{0};
std::atomic<uint64_t> g_closeRequests{0};

// The pump registered for the calling thread, or null.
TMessageHandlerProc handlerForThisThread() {
    std::lock_guard lock(g_handlerMutex);
    if (g_handler.proc && g_handler.thread == std::this_thread::get_id()) return g_handler.proc;
    return nullptr;
}

}  // namespace

double getms() noexcept {
    return exinfo::guardedExport("getms", 0.0, [] { return plat::nowMs(); });
}

int32_t runMessageHandler(bool pauseFirst) {
    // The pause and the host's procedure both run without the library lock:
    // the live thread keeps drawing, and the host may call back into us.
    kxb::ReleaseAllGuard unlocked;
    if (pauseFirst) plat::sleepMs(kPumpPauseMs);
    TMessageHandlerProc proc = handlerForThisThread();
    if (!proc) return -1;
    proc();
    return 0;
}

void requestExit() noexcept {
    g_exitRequests.fetch_add(1);
    g_exitRequested.store(true);
}

bool exitPending() noexcept { return g_exitRequested.load(); }

uint64_t exitRequestCount() noexcept { return g_exitRequests.load(); }

uint64_t closeRequestCount() noexcept { return g_closeRequests.load(); }

}  // namespace io

extern "C" {

ZVK_KXBD_API int32_t IO_SETMESSAGEHANDLER(TMessageHandlerProc handler) {
    return exinfo::guardedExport("IO_SetMessageHandler", 0, [&] {
        std::lock_guard lock(io::g_handlerMutex);
        io::g_handler.proc = handler;
        io::g_handler.thread = handler ? std::this_thread::get_id() : std::thread::id{};
        return 0;
    });
}

// A procedure that throws is logged and counts as run: the result is 0.
ZVK_KXBD_API int32_t IO_RUNMESSAGEHANDLER(void) {
    return exinfo::guardedExport("IO_RunMessageHandler", 0, [] { return io::runMessageHandler(true); });
}

ZVK_KXBD_API int32_t IO_RUNMESSAGEHANDLERSHORT(void) {
    return exinfo::guardedExport("IO_RunMessageHandlerShort", 0, [] { return io::runMessageHandler(false); });
}

ZVK_KXBD_API int32_t IO_OKPROC(void) {
    io::g_okRequested.store(true);
    return 0;
}

ZVK_KXBD_API int32_t IO_EXITPROC(void) {
    io::requestExit();
    return 0;
}

ZVK_KXBD_API int32_t IO_CLOSEPROC(void) {
    io::g_closeRequests.fetch_add(1);
    return 0;
}

// Reading a flag clears it, so each request is seen by exactly one test.
ZVK_KXBD_API int32_t IO_ISOK(void) { return io::g_okRequested.exchange(false) ? -1 : 0; }

ZVK_KXBD_API int32_t IO_ISEXIT(void) { return io::g_exitRequested.exchange(false) ? -1 : 0; }

}  // extern "C"
