#include "station/kxb_live.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "ZVK_FGd.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/initype.h"
#include "picture/io.h"
#include "picture/kxb_ascorder.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/exceptioninfo.h"
#include "platform/guarded_step.h"
#include "platform/numeric.h"
#include "platform/profile.h"
#include "station/kx.h"
#include "station/kxb_display.h"
#include "zvk_kxbd/drw2.h"
#include "zvk_kxbd/fg.h"
#include "zvk_kxbd/gr.h"
#include "zvk_kxbd/kxb_display.h"
#include "zvk_kxbd/led.h"

namespace kxb {

namespace {

constexpr int32_t kReadFailed = -1;
// The black-pixel count after a failed read.
constexpr int32_t kFailedReadCount = std::numeric_limits<int32_t>::max();

// Input tables: the highest index the driver is given, and the clip of the
// linear table (the camera's lowest and highest values are unreliable).
constexpr int32_t kLastTableIndex = 255;
constexpr int32_t kLinearLow = 8;
constexpr int32_t kLinearHigh = 247;

// Automatic source setting: sampled addresses of the active buffer and the
// gain index range.
constexpr int32_t kFirstSample = 2112;
constexpr int32_t kSampleStep = 64;
constexpr int32_t kLastSample = 259072;
constexpr int32_t kHighestGainIndex = 63;
constexpr int32_t kGainChannel = 0;
constexpr int32_t kOffsetChannel = 1;
// Flushing the camera's queue: at least this many frames, 40 ms apart.
constexpr int32_t kMinFlushFrames = 16;
constexpr long kFlushPauseMs = 40;

// Starting a summation: the pause after live off, and how many reads may
// fail before it gives up (25 frame time-outs of 200 ms: five seconds).
constexpr long kSummationStartPauseMs = 100;
constexpr int kSummationStartAttempts = 25;

// Pictures the driver forms into while the library lock is released; one
// set per reading thread, made at the thread's first read.
class Staging {
public:
    uint8_t* live() { return get(live_); }
    uint8_t* zoomed() { return get(zoomed_); }
    uint8_t* full() { return get(full_); }
    uint8_t* summation() { return get(summation_); }
    uint8_t* summationBefore() { return get(summationBefore_); }

private:
    static uint8_t* get(std::unique_ptr<uint8_t[]>& p) {
        if (!p) p.reset(new uint8_t[fgio::kPictureBytes]());
        return p.get();
    }
    std::unique_ptr<uint8_t[]> live_, zoomed_, full_, summation_, summationBefore_;
};

Staging& staging() {
    thread_local Staging s;
    return s;
}

// ---- State (library lock held, unless atomic) ---------------------------------

// Set by KXB_FGINI. Pictures are read while it is set and a store is built:
// a store built again after a take-down reads as the one before.
std::atomic<bool> g_started{false};
std::atomic_flag g_liveRunning = ATOMIC_FLAG_INIT;  // the re-entry flag of KXB_LIVE
std::atomic<uint64_t> g_completedPasses{0};
FrameRateCounter g_frames;
PictureReads g_reads{&ZVK_FG_READPICT, &ZVK_FG_ZOOMPICT};
// Serialises the picture reads from the driver until the library has taken
// what the read left in the driver's colour picture: another read would
// overwrite it meanwhile. Taken only with the library lock released, and
// held while the lock is taken again (never the other way round).
std::mutex g_readMutex;

using exinfo::guarded;

// Runs an export body with the library lock held.
// The store the read started with is still there.
bool sameStore(uint64_t generation) { return fgio::storeBuilt() && fgio::storeGeneration() == generation; }

int32_t failedRead(fgio::DisplayState& d) {
    d.blackPixelCount = kFailedReadCount;
    return kReadFailed;
}

int32_t readPictureUnguarded(int32_t target) {
    const double t0 = io::getms();
    fgio::DisplayState& d = fgio::displayState();
    if (!fgio::bufferAddress(target)) return failedRead(d);
    const uint64_t generation = fgio::storeGeneration();
    const int32_t onlyFull = d.onlyFullPicture;
    const PictureReads reads = g_reads;
    Staging& s = staging();
    int32_t count = kReadFailed;
    if (d.zoomFactor == 1) {
        std::unique_lock<std::mutex> reading(g_readMutex, std::defer_lock);
        {
            ReleaseAllGuard waitingForFrame;
            reading.lock();
            count = reads.read(s.live(), onlyFull);
        }
        if (!sameStore(generation)) return failedRead(d);
        if (count != kReadFailed) {
            std::memcpy(fgio::bufferAddress(target), s.live(), fgio::kPictureBytes);
            fgio::takeDriverColourPicture();
        }
    } else {
        if (d.requestedZoomCentreX != d.zoomCentreX || d.requestedZoomCentreY != d.zoomCentreY) {
            d.previousZoomCentreX = d.zoomCentreX;
            d.previousZoomCentreY = d.zoomCentreY;
            d.zoomCentreX = d.requestedZoomCentreX;
            d.zoomCentreY = d.requestedZoomCentreY;
        }
        const int32_t zoom = d.zoomFactor, cx = d.zoomCentreX, cy = d.zoomCentreY;
        std::unique_lock<std::mutex> reading(g_readMutex, std::defer_lock);
        {
            ReleaseAllGuard waitingForFrame;
            reading.lock();
            count = reads.zoom(s.zoomed(), onlyFull, zoom, cx, cy, s.full());
        }
        if (!sameStore(generation)) return failedRead(d);
        if (count != kReadFailed) {
            std::memcpy(fgio::bufferAddress(target), s.zoomed(), fgio::kPictureBytes);
            std::memcpy(fgio::bufferAddress(fgio::kFullPictureBuffer), s.full(), fgio::kPictureBytes);
            fgio::takeDriverColourPicture();
        }
    }
    applyOperandOperation();
    if (d.debugMode > 0) d.readTimeText = "BE: " + millisecondsText(io::getms() - t0);
    if (count == kReadFailed) return failedRead(d);
    d.blackPixelCount = count;
    return 0;
}

// Fills out the summation picture of frame buffer 2 with the lock released:
// it goes to the driver as a copy and comes back whole, unless frame buffer
// 2 was written meanwhile (a host's picture there is kept, not overwritten
// with a summation of what it held before).
void summationUnguarded(int32_t threshold) {
    ZVK_FG_SUMMPICTONOFF(1);
    if (!fgio::storeBuilt()) return;
    const uint64_t generation = fgio::storeGeneration();
    Staging& s = staging();
    uint8_t* sum = s.summation();
    uint8_t* before = s.summationBefore();
    std::memcpy(sum, fgio::bufferAddress(fgio::kOperandBuffer), fgio::kPictureBytes);
    std::memcpy(before, sum, fgio::kPictureBytes);
    {
        ReleaseAllGuard waitingForFrame;
        ZVK_FG_SUMMPICT(sum, threshold);
    }
    if (!sameStore(generation)) return;
    uint8_t* buffer = fgio::bufferAddress(fgio::kOperandBuffer);
    if (std::memcmp(buffer, before, fgio::kPictureBytes) == 0) std::memcpy(buffer, sum, fgio::kPictureBytes);
}

void initISource(int32_t value, int32_t channel) {
    exinfo::guardedExportVoid("KXB_InitISource", [&] { ZVK_FG_INITISOURCE(value, channel); });
}

int32_t loadInputTable(const AdcLut& table) { return ZVK_FG_ADCLUTINI(table.data(), kLastTableIndex); }

// Lets the camera's queue run empty so the next pictures show new settings.
// Hearing the host (a procedure's own setting), the host's messages are
// handled in the pauses, so a host that closes or asks for the exit meanwhile
// is heard at once; once an exit or a close is asked for after atStart, the
// flush ends and leaves the request to the procedure that tests it.
void flushCameraQueue(SourceWait wait, const io::RequestMark& atStart) {
    const int32_t frames = std::max(kMinFlushFrames, plat::profileInt("SYSTEM", "BUFFERS", kMinFlushFrames));
    for (int32_t i = 0; i < frames; ++i) {
        if (wait == SourceWait::hearingHost && atStart.since()) return;
        KXB_LIVE();
        if (wait == SourceWait::quiet) {
            plat::sleepMs(kFlushPauseMs);
            continue;
        }
        const double pauseEnd = plat::nowMs() + kFlushPauseMs;
        io::runMessageHandler(false);
        const int32_t left = plat::roundToInt(pauseEnd - plat::nowMs());
        if (left > 0) plat::sleepMs(left);
    }
}

// Puts live back as it was when the scope began.
class RestoreLive {
public:
    explicit RestoreLive(uint8_t previous) : previous_(previous) {}
    ~RestoreLive() {
        guarded("KXB_IniSummLive", [&] { fgio::switchLive(previous_); });
    }
    RestoreLive(const RestoreLive&) = delete;
    RestoreLive& operator=(const RestoreLive&) = delete;

private:
    uint8_t previous_;
};

void startSummation() {
    {
        LibGuard guard;
        if (uint8_t* sum = fgio::bufferAddress(fgio::kOperandBuffer)) sum[0] = 0;
    }
    ZVK_FG_SUMMPICTONOFF(0);
    RestoreLive restore(fgio::switchLive(0));
    plat::sleepMs(kSummationStartPauseMs);
    for (int attempt = 0; attempt < kSummationStartAttempts; ++attempt) {
        LibGuard guard;
        if (readPicture(fgio::kOperandBuffer) == 0) return;
    }
    exinfo::LogTrace("KXB_IniSummLive: no picture after " + std::to_string(kSummationStartAttempts) + " reads");
}

int32_t adjustSource(int32_t* outOffset, int32_t* outGain, int32_t gain, int32_t offset, SourceWait wait) {
    const io::RequestMark atStart;
    KXB_ADCLINLUT();
    initISource(offset, kOffsetChannel);
    initISource(gain, kGainChannel);
    flushCameraQueue(wait, atStart);
    int32_t brightest = 0;
    {
        LibGuard guard;
        if (const uint8_t* active = fgio::activeBuffer())
            for (int32_t a = kFirstSample; a <= kLastSample; a += kSampleStep)
                brightest = std::max<int32_t>(brightest, active[a]);
    }
    *outGain = gainIndexForBrightest(brightest);
    *outOffset = 0;
    initISource(0, kOffsetChannel);
    initISource(*outGain, kGainChannel);
    flushCameraQueue(wait, atStart);
    return 0;
}

int32_t startLibrary() {
    LibGuard guard;
    if (const int32_t r = FG_INIBS(); r != 0) return r;
    const TConRecord con = initype::readCon();
    if (const int32_t r = LED_INILED(); r != 0) return r;
    DRW2_KOORDSKAL(con.uProPiX, con.uProPiY);
    KXB_INITISOURCE(con.Us, kOffsetChannel);
    KXB_INITISOURCE(con.Os, kGainChannel);
    KXB_ADCLINLUT();
    KXB_CVCCOLPALINI(3);
    if (const int32_t r = GR_LOADPALETTE("[COL2]"); r != 0) return r;
    g_started = true;
    fgio::setLiveProcedure(&KXB_LIVE);
    scro::SetPixelSizes(con.uProPiX, con.uProPiY);
    return 0;
}

void livePass() {
    fgio::LiveCallbackScope pass;
    if (pass.liveWentOff()) return;
    if (g_liveRunning.test_and_set(std::memory_order_acquire)) return;
    struct ClearRunning {
        ~ClearRunning() { g_liveRunning.clear(std::memory_order_release); }
    } clearRunning;
    guarded("KXB_Live7", [] {
        LibGuard guard;
        fgio::DisplayState& d = fgio::displayState();
        double t0 = 0.0;
        guarded("KXB_Live2", [&] {
            t0 = io::getms();
            g_frames.frameStarts(t0);
        });
        const bool reading = g_started && fgio::storeBuilt();
        guarded("KXB_Live3", [&] {
            if (!reading) return;
            if (ZVK_FG_ISSUMMPICT() != 0)
                summationPicture(d.summationThreshold);
            else
                storeMe();
        });
        guarded("KXB_Live4", [&] {
            if (reading) displayView();
        });
        guarded("KXB_Live5", [&] { d.frameTimeText = "GES: " + millisecondsText(io::getms() - t0); });
        guarded("KXB_Live6", [&] {
            if (g_frames.frameEnds(io::getms())) d.frameRateText = frameRateText(g_frames.rate());
        });
    });
    g_completedPasses.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

int32_t justISource(int32_t* outOffset, int32_t* outGain, int32_t gain, int32_t offset, SourceWait wait) {
    if (!outOffset || !outGain) return -1;
    *outOffset = 0;
    *outGain = 0;
    return exinfo::guardedExport("KXB_JustISource", int32_t{0},
                                 [&] { return adjustSource(outOffset, outGain, gain, offset, wait); });
}

int32_t readPicture(int32_t target) {
    try {
        return readPictureUnguarded(target);
    } catch (...) {
        exinfo::LogException("ReadPict");
        return failedRead(fgio::displayState());
    }
}

void storeMe() {
    guarded("KXB_Storeme", [] {
        ZVK_FG_SUMMPICTONOFF(0);
        readPicture(fgio::kLiveBuffer);
    });
}

void summationPicture(int32_t threshold) {
    guarded("KXB_SummPict", [&] { summationUnguarded(threshold); });
}

bool acquisitionStarted() {
    LibGuard guard;
    return g_started && fgio::storeBuilt();
}

double frameRate() { return g_frames.rate(); }

void FrameRateCounter::frameStarts(double nowMs) {
    if (counter_ == -1) intervalStartMs_ = nowMs;
    ++counter_;
}

bool FrameRateCounter::frameEnds(double nowMs) {
    if (counter_ < kFramesPerFigure) return false;
    const double span = nowMs - intervalStartMs_;
    const int32_t frames = counter_;
    counter_ = -1;
    if (!(span > 0.0)) return false;  // nothing to divide by: the figure stays
    rate_ = plat::roundToInt(frames * 1000.0 / span);
    return true;
}

std::string millisecondsText(double ms) {
    std::string t = plat::formatFixed(ms, 2);
    if (t.size() < 6) t.insert(0, 6 - t.size(), ' ');
    return t;
}

std::string frameRateText(double rate) { return "FPS: " + plat::formatFixed(rate, 2); }

AdcLut linearInputTable() {
    AdcLut t{};
    for (int32_t i = 0; i < 256; ++i) t[i] = std::clamp(i, kLinearLow, kLinearHigh);
    return t;
}

AdcLut twoLevelInputTable(int32_t grauKanteX, int32_t grauKanteY) {
    const int64_t t = (int64_t{grauKanteX} + grauKanteY) / 2;
    AdcLut table{};
    for (int32_t i = 0; i < 256; ++i) table[i] = i <= t ? 0 : 255;
    return table;
}

int32_t gainIndexForBrightest(int32_t brightest) {
    return std::clamp(plat::roundToInt(brightest / 4.0), 0, kHighestGainIndex);
}

void setPictureReadsForTest(const PictureReads* reads) {
    g_reads = reads ? *reads : PictureReads{&ZVK_FG_READPICT, &ZVK_FG_ZOOMPICT};
}

uint64_t completedLivePasses() { return g_completedPasses.load(); }

int32_t frameCounter() { return g_frames.counter(); }

void returnAcquisitionToLoadStateForTest() {
    LibGuard guard;
    g_started = false;
    g_frames = FrameRateCounter{};
    fgio::DisplayState& d = fgio::displayState();
    d.readTimeText.clear();
    d.frameRateText.clear();
    d.frameTimeText.clear();
    d.blackPixelCount = 0;
    d.summationThreshold = 128;
    returnOperandStateToLoadForTest();
    setPictureReadsForTest(nullptr);
}

}  // namespace kxb


extern "C" {

ZVK_KXBD_API int32_t KXB_FGINI(void) {
    return exinfo::guardedExport("KXB_FGINI", int32_t{-1}, [] {
        // A calibration that did not finish left its trial values in the
        // settings: the record it began from comes back before it is read.
        if (kx::restoreLeftRecord()) initype::refreshDisplayCon();
        return kxb::startLibrary();
    });
}

ZVK_KXBD_API void KXB_LIVE(void) {
    try {
        kxb::livePass();
    } catch (...) {
        exinfo::LogException("KXB_Live1");
    }
}

ZVK_KXBD_API int32_t KXB_LIVEON(int32_t on) {
    return exinfo::guardedExport("KXB_LiveOn", int32_t{0}, [&] { return int32_t{fgio::switchLive(on)}; });
}

ZVK_KXBD_API void KXB_ONLYFULLPICT(int32_t flag) {
    kxb::lockedExport("KXB_OnlyFullPict", 0, [&] {
        fgio::displayState().onlyFullPicture = static_cast<uint8_t>(flag & 0xFF);
        return 0;
    });
}

ZVK_KXBD_API void KXB_GETFRAME(void) {
    kxb::lockedExport("KXB_GetFrame", 0, [] {
        if (!kxb::acquisitionStarted()) return 0;
        const double t0 = io::getms();
        kxb::storeMe();
        kxb::displayView();
        fgio::displayState().frameTimeText = kxb::millisecondsText(io::getms() - t0);
        return 0;
    });
}

ZVK_KXBD_API void KXB_STOREME(void) {
    kxb::lockedExport("KXB_Storeme", 0, [] {
        kxb::storeMe();
        return 0;
    });
}

ZVK_KXBD_API int32_t KXB_SUMMPICT(int32_t threshold) {
    return kxb::lockedExport("KXB_SummPict", int32_t{0}, [&] {
        kxb::summationPicture(threshold);
        return int32_t{0};
    });
}

ZVK_KXBD_API void KXB_INISUMMLIVE(void) {
    exinfo::guardedExportVoid("KXB_IniSummLive", [] { kxb::startSummation(); });
}

ZVK_KXBD_API int32_t KXB_GETBLACKPIXELS(void) {
    return kxb::lockedExport("KXB_GetBlackPixels", int32_t{0}, [] { return fgio::displayState().blackPixelCount; });
}

ZVK_KXBD_API void KXB_INITISOURCE(int32_t value, int32_t channel) { kxb::initISource(value, channel); }

// KXB_JUSTISOURCE ("adjust input source"): automatic gain from the brightest pixel.
ZVK_KXBD_API int32_t KXB_JUSTISOURCE(int32_t* outOffset, int32_t* outGain, int32_t, int32_t gain,
                                     int32_t offset) {
    return kxb::justISource(outOffset, outGain, gain, offset, kxb::SourceWait::quiet);
}

ZVK_KXBD_API int32_t KXB_ADCLUTINI(const int32_t* table, int32_t highestIndex) {
    if (!table || highestIndex < kxb::kLastTableIndex) return -1;
    return exinfo::guardedExport("KXB_ADCLutIni", int32_t{-1}, [&] {
        // Only entries 0..255 are read, whatever the caller says it has.
        kxb::AdcLut copy{};
        std::copy_n(table, copy.size(), copy.begin());
        return kxb::loadInputTable(copy);
    });
}

ZVK_KXBD_API int32_t KXB_ADCLINLUT(void) {
    return exinfo::guardedExport("KXB_ADCLinLut", int32_t{0}, [] {
        kxb::loadInputTable(kxb::linearInputTable());
        return int32_t{0};
    });
}

ZVK_KXBD_API void KXB_LUTBIN(void) {
    exinfo::guardedExportVoid("KXB_LutBin", [] {
        const TConRecord con = initype::readCon();
        kxb::loadInputTable(kxb::twoLevelInputTable(con.GrauKanteX, con.GrauKanteY));
    });
}

ZVK_KXBD_API int32_t KXB_TEST(int32_t) { return 0; }

}  // extern "C"
