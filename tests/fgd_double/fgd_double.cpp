// A test double of the camera driver's C interface, built as ZVK_FGd only
// while the real driver is not part of the tree. It starts a live thread like
// the driver (suspended until live is on, calling the per-frame procedure
// while live), forms a fixed test picture, and offers a few steering
// functions (zvk_fgd_double_*) that tests look up with dlsym and skip
// without.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ZVK_FGd.h"

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kSide = 512;
constexpr int kPictureBytes = kSide * kSide;
// The live thread paces itself a little, as a camera's frame time would.
constexpr auto kFramePause = std::chrono::milliseconds(2);

struct Driver {
    std::mutex m;
    std::condition_variable cv;
    bool live = false;
    bool stopping = false;
    bool summation = false;
    int32_t initializeResult = 0;
    const uint8_t* transferPicture = nullptr;
    std::vector<std::thread> liveThreads;
    std::atomic<TDisplayModuleProc> displayModule{nullptr};
    std::atomic<int> passes{0};
    std::vector<uint8_t> colourPicture = std::vector<uint8_t>(kPictureBytes * 4, 0);

    ~Driver() {
        {
            std::lock_guard lock(m);
            stopping = true;
        }
        cv.notify_all();
        for (auto& t : liveThreads) t.join();
    }

    void liveLoop() {
        for (;;) {
            {
                std::unique_lock lock(m);
                cv.wait(lock, [this] { return live || stopping; });
                if (stopping) return;
            }
            if (TDisplayModuleProc proc = displayModule.load()) {
                try {
                    proc();
                } catch (...) {
                }
                passes.fetch_add(1);
            }
            std::this_thread::sleep_for(kFramePause);
        }
    }
};

Driver& driver() {
    static Driver d;
    return d;
}

// A picture whose every pixel tells where it is: (row + column) mod 256.
int32_t formTestPicture(uint8_t* destination) {
    if (!destination) return 0;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) destination[r * kSide + c] = static_cast<uint8_t>(r + c);
    return 0;
}

}  // namespace

extern "C" {

// ---- Card --------------------------------------------------------------------
int32_t ZVK_FGCARD_INITIALIZE(void) { return 0; }
void ZVK_FGCARD_INITISOURCE(int32_t, int32_t) {}
int32_t ZVK_FGCARD_SETINPUTLUT(const int32_t*, int32_t) { return 0; }
int32_t ZVK_FGCARD_READPICT(uint8_t* destination, int32_t) { return formTestPicture(destination); }
void ZVK_FGCARD_GETPARAMETER(intptr_t* p1, intptr_t* colourPicture, intptr_t* pictureSize, intptr_t* p4,
                             intptr_t* p5) {
    ZVK_FG_GETPARAMS(p1, colourPicture, pictureSize, p4, p5);
}
void ZVK_FGCARD_WHOAREYOU(char* buffer) {
    if (buffer) std::strcpy(buffer, "DLL: FG_FireWire WDM Version 2.4.1 test double");
}

// ---- Frame grabber -----------------------------------------------------------
int32_t ZVK_FG_INITIALIZE(int32_t) {
    Driver& d = driver();
    std::lock_guard lock(d.m);
    if (d.initializeResult != 0) return d.initializeResult;
    d.liveThreads.emplace_back([&d] { d.liveLoop(); });
    return 0;
}

void ZVK_FG_GETPARAMS(intptr_t* p1, intptr_t* colourPicture, intptr_t* pictureSize, intptr_t* transferPicture,
                      intptr_t* p5) {
    Driver& d = driver();
    std::lock_guard lock(d.m);
    if (p1) *p1 = 0;
    if (colourPicture) *colourPicture = reinterpret_cast<intptr_t>(d.colourPicture.data());
    if (pictureSize) *pictureSize = 0x40000;
    if (transferPicture) *transferPicture = reinterpret_cast<intptr_t>(d.transferPicture);
    if (p5) *p5 = 0;
}

void ZVK_FG_SETDISPLAYMODULE(TDisplayModuleProc proc) { driver().displayModule.store(proc); }

uint8_t ZVK_FG_LIVEONOF(int32_t on) {
    Driver& d = driver();
    bool previous;
    {
        std::lock_guard lock(d.m);
        if (d.liveThreads.empty()) return 0;
        previous = d.live;
        d.live = (on & 0xFF) != 0;
    }
    d.cv.notify_all();
    return previous ? 1 : 0;
}

uint8_t ZVK_FG_ISLIVE(void) {
    Driver& d = driver();
    std::lock_guard lock(d.m);
    return d.live ? 1 : 0;
}

int32_t ZVK_FG_SUMMPICTONOFF(int32_t on) {
    Driver& d = driver();
    std::lock_guard lock(d.m);
    d.summation = (on & 0xFF) != 0;
    return 0;
}

uint8_t ZVK_FG_ISSUMMPICT(void) {
    Driver& d = driver();
    std::lock_guard lock(d.m);
    return d.summation ? 1 : 0;
}

void ZVK_FG_INITISOURCE(int32_t, int32_t) {}
int32_t ZVK_FG_ADCLUTINI(const int32_t*, int32_t) { return 0; }
int32_t ZVK_FG_READPICT(uint8_t* destination, int32_t) { return formTestPicture(destination); }
int32_t ZVK_FG_SUMMPICT(uint8_t* summationPicture, int32_t) { return formTestPicture(summationPicture); }
int32_t ZVK_FG_ZOOMPICT(uint8_t* zoomedPicture, int32_t, int32_t, int32_t, int32_t, uint8_t* fullPicture) {
    formTestPicture(fullPicture);
    return formTestPicture(zoomedPicture);
}
void ZVK_FG_WHOAREYOU(char* buffer) { ZVK_FGCARD_WHOAREYOU(buffer); }

}  // extern "C"

// ---- Steering, for tests only --------------------------------------------------

// What the next ZVK_FG_INITIALIZE answers (0: starts a live thread).
DOUBLE_API void zvk_fgd_double_setInitializeResult(int32_t result) {
    std::lock_guard lock(driver().m);
    driver().initializeResult = result;
}

// How many live threads ZVK_FG_INITIALIZE has started.
DOUBLE_API int32_t zvk_fgd_double_liveThreadCount(void) {
    std::lock_guard lock(driver().m);
    return static_cast<int32_t>(driver().liveThreads.size());
}

// The transfer picture GETPARAMS hands out from now on (null: none).
DOUBLE_API void zvk_fgd_double_setTransferPicture(const uint8_t* picture) {
    std::lock_guard lock(driver().m);
    driver().transferPicture = picture;
}

// The per-frame procedure now registered.
DOUBLE_API TDisplayModuleProc zvk_fgd_double_displayModule(void) { return driver().displayModule.load(); }

// How many per-frame calls the live thread has made.
DOUBLE_API int32_t zvk_fgd_double_livePasses(void) { return driver().passes.load(); }
