// zvk_fg: library start and end, the driver object and the ZVK_FG_ exports
// (the zoom read is in zvk_fg_zoom.cpp, the live thread in zvk_fg_live.cpp).
#include "driver/zvk_fg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/zvk_fgcard.h"
#include "platform/clock.h"
#include "platform/exceptioninfo.h"
#include "platform/profile.h"

namespace zvkfg {

std::atomic<int32_t> g_blackPixelCount{0};

namespace {

// How long the end of the library waits for the live thread to finish its
// frame; a thread still running then is left alone, and so are its pictures.
constexpr auto kLiveStopTimeout = std::chrono::milliseconds(2000);
// The pause between closing the capture and freeing the pictures.
constexpr long kUnloadPauseMs = 100;

// Locks are never destroyed: the exit handler and late callers still use them.
std::mutex& lifeMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::mutex& switchMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::atomic<bool> g_started{false};  // the library start ran (and no end since)
std::atomic<bool> g_active{false};   // TFGObject's active flag
std::atomic<bool> g_exiting{false};  // the process is ending: no new start
std::atomic<uint8_t> g_summation{0}; // TFGObject's summation flag
std::atomic<LiveThread*> g_live{nullptr};

// Stopped live threads are kept, not deleted, so an export that still holds
// the pointer never touches freed memory.
std::vector<LiveThread*>& retiredThreads() {
    static auto* v = new std::vector<LiveThread*>;
    return *v;
}

void shutdownAtExit() {
    g_exiting = true;
    shutdownLibrary();
}

void startLibrary() {
    {
        std::lock_guard lock(driverMutex());
        card::startUnitLocked();
        card::state().mirror = card::Mirror::of(plat::profileInt("SYSTEM", "SWAPH", 0),
                                                plat::profileInt("SYSTEM", "SWAPV", 0));
        GrabberPictures& p = pictures();
        p.card.assign(card::kGreyBytes, 0);
        p.summationRead.assign(card::kGreyBytes, 0);
        p.zoomScratch.assign(card::kGreyBytes, 0);
        p.colourZoomScratch.assign(card::kColourBytes, 0);
        g_blackPixelCount = 0;
        g_summation = 0;
        card::initializeLocked();
        g_active = true;
    }
    static std::once_flag exitHandler;
    std::call_once(exitHandler, [] { std::atexit(shutdownAtExit); });
}

uint8_t lowByte(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

std::mutex& driverMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

GrabberPictures& pictures() {
    static auto* p = new GrabberPictures;
    return *p;
}

LiveThread* liveThread() { return g_live.load(); }

bool ensureStarted() {
    if (g_started.load(std::memory_order_acquire)) return g_active.load();
    try {
        std::lock_guard life(lifeMutex());
        if (g_exiting) return false;
        if (!g_started) {
            startLibrary();
            g_started.store(true, std::memory_order_release);
        }
    } catch (...) {
        exinfo::LogException("ZVK_FGd");  // a start that failed runs again at the next call
        return false;
    }
    return g_active.load();
}

bool activeLocked() { return g_active.load(); }

void shutdownLibrary() {
    std::lock_guard life(lifeMutex());
    if (!g_started) return;
    {
        std::lock_guard lock(driverMutex());
        g_active = false;  // from here every export does nothing
    }
    bool threadEnded = true;
    if (LiveThread* live = g_live.exchange(nullptr)) {
        threadEnded = live->stop(kLiveStopTimeout);
        std::lock_guard sw(switchMutex());
        retiredThreads().push_back(live);
    }
    {
        std::lock_guard lock(driverMutex());
        card::endUnitLocked();
    }
    plat::sleepMs(kUnloadPauseMs);
    if (threadEnded) {
        std::lock_guard lock(driverMutex());
        card::freeMemoryLocked();
        GrabberPictures& p = pictures();
        for (auto* block : {&p.card, &p.summationRead, &p.zoomScratch, &p.colourZoomScratch})
            std::vector<uint8_t>().swap(*block);
    }
    g_blackPixelCount = 0;
    if (!g_exiting) g_started.store(false, std::memory_order_release);
}

int32_t countDarkPixels(uint8_t* picture) {
    return countDarkPixels(picture, plat::profileInt("SYSTEM", "ECKE", 0), plat::profileInt("SYSTEM", "KD11", 0) != 0);
}

int32_t countDarkPixels(uint8_t* picture, int32_t ecke, bool mark) {
    const int32_t e = std::clamp(ecke, -10, 501);
    constexpr int kStep = 9;
    constexpr uint8_t kDark = 70;
    int32_t count = 0;
    int y = e - 246;
    do {
        int x = e - 246;
        uint8_t* row = picture + static_cast<size_t>(y + 256) * card::kPicture + 256;
        do {
            if (row[x] < kDark) {
                ++count;
                if (mark) row[x] = 0;
            }
            x += kStep;
        } while (x < 246 - e);
        y += kStep;
    } while (y < 246 - e);
    return count;
}

void copyRowsReversed(const uint8_t* card, uint8_t* destination) {
    for (int r = 0; r < card::kPicture; ++r)
        std::memcpy(destination + static_cast<size_t>(r) * card::kPicture,
                    card + static_cast<size_t>(card::kPicture - 1 - r) * card::kPicture, card::kPicture);
}

}  // namespace zvkfg

// ---- Exports ---------------------------------------------------------------

using namespace zvkfg;

extern "C" {

// ZVK_FG_INITIALIZE: camera start-up, then the live thread, made suspended
// and only once in the life of the library. 0 started, 2 not active, -1
// after an exception.
int32_t ZVK_FG_INITIALIZE(int32_t /*unused*/) {
    return exinfo::guardedExport("ZVK_FG_initialize", -1, [] {
        if (!ensureStarted()) return 2;
        std::lock_guard sw(switchMutex());
        {
            std::lock_guard lock(driverMutex());
            if (!activeLocked()) return 2;
            if (card::initializeLocked() != 0) return 0;
        }
        if (!g_live.load())
            g_live = new LiveThread(livePriorityLevel(plat::profileInt("SYSTEM", "PRIORITY", 2)));
        return 0;
    });
}

// ZVK_FG_GETPARAMS: GrabberParams (0, colour picture address, 0x40000, 0, 0).
void ZVK_FG_GETPARAMS(intptr_t* p1, intptr_t* colourPicture, intptr_t* pictureSize, intptr_t* transferPicture,
                      intptr_t* p5) {
    ZVK_FGCARD_GETPARAMETER(p1, colourPicture, pictureSize, transferPicture, p5);
}

// ZVK_FG_SETDISPLAYMODULE: the per-frame procedure of the live thread.
void ZVK_FG_SETDISPLAYMODULE(TDisplayModuleProc proc) {
    exinfo::guardedExportVoid("ZVK_FG_SETDISPLAYMODULE", [&] {
        if (!ensureStarted()) return;
        if (LiveThread* live = g_live.load()) live->setProcedure(proc);
    });
}

// ZVK_FG_LIVEONOF ("live on/off"): the previous live flag.
uint8_t ZVK_FG_LIVEONOF(int32_t on) {
    return exinfo::guardedExport("ZVK_FG_LiveOnOf", uint8_t{0}, [&]() -> uint8_t {
        if (!ensureStarted()) return 0;
        std::lock_guard sw(switchMutex());
        LiveThread* live = g_live.load();
        if (!live || !g_active) return 0;
        const uint8_t previous = live->flag();
        const uint8_t flag = lowByte(on);
        if (flag == 0) {
            live->suspend();
            live->setFlag(0);
            return previous;
        }
        live->setFlag(flag);
        struct ResumeAtEnd {
            LiveThread* live;
            ~ResumeAtEnd() { live->resume(); }
        } resume{live};
        std::lock_guard lock(driverMutex());
        if (activeLocked()) card::initializeLocked();
        return previous;
    });
}

uint8_t ZVK_FG_ISLIVE(void) {
    if (!ensureStarted()) return 0;
    LiveThread* live = g_live.load();
    return live && g_active ? live->flag() : 0;
}

// ZVK_FG_SUMMPICTONOFF: the summation flag; it only answers ZVK_FG_ISSUMMPICT.
int32_t ZVK_FG_SUMMPICTONOFF(int32_t on) {
    if (ensureStarted()) g_summation = lowByte(on);
    return 0;
}

uint8_t ZVK_FG_ISSUMMPICT(void) { return ensureStarted() ? g_summation.load() : 0; }

// ZVK_FG_INITISOURCE: the card's source setting.
void ZVK_FG_INITISOURCE(int32_t value, int32_t channel) {
    exinfo::guardedExportVoid("ZVK_FG_InitISource", [&] { ZVK_FGCARD_INITISOURCE(value, channel); });
}

// ZVK_FG_ADCLUTINI: the input look-up table (all 256 entries; lastIndex
// must be at least 255). -1 for a null table or a shorter one.
int32_t ZVK_FG_ADCLUTINI(const int32_t* table, int32_t lastIndex) {
    if (!table) return -1;
    return exinfo::guardedExport("ZVK_FG_ADCLUTINI", -1, [&] {
        if (!ensureStarted()) return 0;
        std::lock_guard lock(driverMutex());
        return activeLocked() ? card::setInputLutLocked(table, lastIndex) : 0;
    });
}

// ZVK_FG_READPICT ("read picture"): one picture into 512 x 512 bytes, rows
// in the frame buffers' order; the BlackPixelCount. A frame that did not
// come leaves the previous picture, which is delivered again.
int32_t ZVK_FG_READPICT(uint8_t* destination, int32_t /*onlyFullPicture*/) {
    if (!destination) return -1;
    try {
        if (!ensureStarted()) return 0;
        card::waitFrameDelay();
        std::lock_guard lock(driverMutex());
        if (!activeLocked()) return 0;
        GrabberPictures& p = pictures();
        card::CardState& c = card::state();
        card::readLocked(p.card.data());
        copyRowsReversed(p.card.data(), destination);
        std::memcpy(c.handOutColour.data(), c.colourPicture.data(), card::kColourBytes);
        const int32_t count = countDarkPixels(destination);
        g_blackPixelCount = count;
        return count;
    } catch (...) {
        return 0;
    }
}

// ZVK_FG_SUMMPICT: a fresh picture folded into the running minimum of the
// caller's summation picture; the BlackPixelCount of the summation picture.
int32_t ZVK_FG_SUMMPICT(uint8_t* summationPicture, int32_t threshold) {
    if (!summationPicture) return -1;
    try {
        if (!ensureStarted()) return 0;
        try {
            card::waitFrameDelay();
        } catch (...) {
            exinfo::LogException("ZVK_FG_SummPict");
        }
        std::lock_guard lock(driverMutex());
        if (!activeLocked()) return 0;
        GrabberPictures& p = pictures();
        try {
            card::readLocked(p.card.data());
            copyRowsReversed(p.card.data(), p.summationRead.data());
            g_blackPixelCount = countDarkPixels(p.summationRead.data());
            runningMinimum(p.summationRead.data(), summationPicture, threshold);
        } catch (...) {
            exinfo::LogException("ZVK_FG_SummPict");
        }
        const int32_t count = countDarkPixels(summationPicture);
        g_blackPixelCount = count;
        return count;
    } catch (...) {
        exinfo::LogException("ZVK_FG_SummPict");
        return 0;
    }
}

// ZVK_FG_WHOAREYOU: the identification text (at most 1000 characters and
// the terminator); "" while the driver is not active.
void ZVK_FG_WHOAREYOU(char* buffer) {
    if (!buffer) return;
    buffer[0] = '\0';
    exinfo::guardedExportVoid("NW_FGS_WhoAreYou", [&] { ZVK_FGCARD_WHOAREYOU(buffer); });
}

}  // extern "C"
