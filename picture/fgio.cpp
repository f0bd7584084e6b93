#include "picture/fgio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
#include "platform/out_param.h"
#include "platform/profile.h"
#include "platform/window.h"

namespace fgio {

namespace {

// ErrorNumber of a store that could not be built.
constexpr int32_t kStoreFailed = 113;
// The argument the driver start has always been given; the driver ignores it.
constexpr int32_t kDriverStartArgument = 600;
// Exit code of a process whose camera driver could not start.
constexpr int kDriverStartFailedExit = EXIT_FAILURE;
// FG_DEINIBS pauses after live off so a running frame can finish.
constexpr long kLiveOffPauseMs = 100;
// At process exit, how long we wait for a running live pass.
constexpr auto kExitWaitForLive = std::chrono::seconds(2);

// A driver that hands out a transfer picture hands out at least this many
// bytes: 257 rows of 2048 bytes, the largest address the read formula forms.
constexpr int32_t kTransferPictureBytes = 2 * (256 * 1024 + 1024);

struct ScaleRow {
    int32_t code;
    int32_t size;
    int32_t lineWidth;
};
// Main window: display size and coordinate-scale line width per ScaleCode.
constexpr ScaleRow kMainScales[] = {
    {-5, 16384, 1}, {-4, 8192, 1}, {-3, 4096, 1}, {-2, 2048, 1}, {-1, 1024, 1},
    {0, 512, 1},    {1, 256, 2},   {2, 128, 4},   {3, 64, 8},    {4, 32, 16},
};
// Overview window: size per ScaleCode (no line width).
constexpr ScaleRow kOverviewScales[] = {
    {-2, 2048, 0}, {-1, 1024, 0}, {0, 512, 0}, {1, 256, 0}, {2, 128, 0}, {3, 64, 0},
};

template <size_t N>
const ScaleRow* findScale(const ScaleRow (&rows)[N], int32_t code) {
    for (const auto& r : rows)
        if (r.code == code) return &r;
    return nullptr;
}

using Block = std::unique_ptr<uint8_t[]>;

// A bitmap of the platform's registry, deleted with its holder.
class BitmapHolder {
public:
    BitmapHolder() = default;
    explicit BitmapHolder(int32_t id) : id_(id) {}
    ~BitmapHolder() { reset(); }
    BitmapHolder(BitmapHolder&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
    BitmapHolder& operator=(BitmapHolder&& o) noexcept {
        if (this != &o) {
            reset();
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    BitmapHolder(const BitmapHolder&) = delete;
    BitmapHolder& operator=(const BitmapHolder&) = delete;
    int32_t id() const { return id_; }
    void reset() {
        if (id_ != 0) plat::deleteBitmap(id_);
        id_ = 0;
    }

private:
    int32_t id_ = 0;
};

// What FG_INIBS makes and FG_DEINIBS frees. "Built" means buffer 1 exists.
struct Store {
    std::array<Block, kBufferCount> blocks;
    std::array<BitmapHolder, 3> bitmaps;
    const uint8_t* driverColourPicture = nullptr;  // the driver's hand-out, written by its reads
    std::unique_ptr<uint8_t[]> colourPicture;      // the copy the display shows
    const uint8_t* transferPicture = nullptr;
    uint64_t generation = 0;
    bool built() const { return blocks[0] != nullptr; }
};

// State guarded by the library lock. The store is never destroyed: at
// process exit the driver's live thread may still be running, and it must
// never meet freed buffers (the blocks stay reachable, so they are no leak).
Store& store() {
    static Store* s = new Store;
    return *s;
}
DisplayState g_display;
BitmapDescription g_description{};
PaletteTable g_palette;
TDebugBlock g_debugBlock{};
int32_t g_activeBuffer = 1;
int32_t g_shownBuffer = 1;
bool g_colourCamera = false;
bool g_driverStarted = false;  // the driver is started once per process
kxb::FirstUse g_loaded;

std::atomic<TDisplayModuleProc> g_liveProcedure{nullptr};
// The per-frame procedure a take-down deregistered: the store built again
// registers it anew, so that it reads pictures as the one before did.
std::atomic<TDisplayModuleProc> g_procedureOfTakenDownStore{nullptr};

// Open live passes, in all threads and in this one.
std::atomic<int> g_openLivePasses{0};
thread_local int t_ownLivePasses = 0;
// Set while the driver's live thread runs the registered procedure.
thread_local bool t_passOfLiveThread = false;
std::mutex g_idleMutex;
std::condition_variable g_idleCv;

// Work done "when the library is loaded". Library lock held.
void ensureLoaded() {
    g_loaded.ensure([] {
        const int32_t colcam = plat::profileInt("SYSTEM", "colcam", 0);
        if (colcam < 0)
            std::fprintf(stderr, "ZVK_KX.ini: SYSTEM colcam=%d is negative; grey display bitmaps are used\n",
                         colcam);
        g_colourCamera = colcam > 0;
        g_display.gridOrder = plat::profileInt("SYSTEM", "obot", 0);
        g_display.overviewDrawing = plat::profileInt("SYSTEM", "ZOOMDRAW", -1) != 0;
        return true;
    });
}

bool validBufferNumber(int32_t number) { return number >= 1 && number <= kBufferCount; }

RgbQuad quadOf(uint32_t colorref) {
    return RgbQuad{static_cast<uint8_t>(colorref >> 16), static_cast<uint8_t>(colorref >> 8),
                   static_cast<uint8_t>(colorref), 0};
}

// Before the first palette load both tables are a grey ramp, so a view shows
// the picture as it is; entries 0..7 are the fixed colours from the start.
void resetPaletteTable() {
    g_palette = PaletteTable{};
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        g_palette.entries[i] = PaletteEntry{v, v, v, kPaletteNoCollapse};
    }
    for (int i = 0; i < kFixedColours; ++i) {
        const uint32_t c = kColorTable[i];
        g_palette.entries[i] = PaletteEntry{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                            static_cast<uint8_t>(c >> 16), kPaletteNoCollapse};
    }
}

void resetBitmapDescription() {
    const bool colour = g_colourCamera;
    g_description = BitmapDescription{};
    auto& h = g_description.header;
    h.size = sizeof(BitmapInfoHeader);
    h.width = kSide;
    h.height = kSide;
    h.planes = 1;
    h.bitCount = colour ? 32 : 8;
    h.compression = 0;
    h.sizeImage = kPictureBytes;
    h.clrUsed = colour ? 0 : 256;
    h.clrImportant = 256;
    g_description.colours = plat::greyColourTable();
    for (int i = 0; i < kFixedColours; ++i) g_description.colours[i] = quadOf(kColorTable[i]);
}

// A display bitmap: 32 bits a pixel, as compatible with the screen. In grey
// mode it starts as the buffer's picture seen through the description's
// colour table; in colour mode it is made without content (and the
// description's image size and colour counts are cleared, as the colour
// bitmaps have always been made). A refused bitmap has id 0.
BitmapHolder makeDisplayBitmap(const uint8_t* source) {
    BitmapHolder bitmap(plat::createBitmap(kDisplayBitmapSide, kDisplayBitmapSide, plat::BitmapFormat::Rgb32));
    if (bitmap.id() == 0) return bitmap;
    if (g_colourCamera) {
        g_description.header.sizeImage = 0;
        g_description.header.clrUsed = 0;
        g_description.header.clrImportant = 0;
        return bitmap;
    }
    plat::setBitmapBits(bitmap.id(), plat::DibView{source, kSide, kSide, 8, &g_description.colours});
    return bitmap;
}

// The driver could not start: the station cannot work. The message box is
// modal, so the library lock is released around it.
[[noreturn]] void endProcessAfterDriverFailure() {
    {
        kxb::ReleaseAllGuard unlocked;
        plat::messageBox("Restart Windows", "STOP", plat::kMbOk);
    }
    std::exit(kDriverStartFailedExit);
}

// At process exit the driver's live thread may still run: stop it calling us
// before the libraries' statics go away.
void stopLiveAtExit() {
    ZVK_FG_SETDISPLAYMODULE(nullptr);
    ZVK_FG_LIVEONOF(0);
    kxb::ReleaseAllGuard unlocked;
    std::unique_lock lk(g_idleMutex);
    g_idleCv.wait_for(lk, kExitWaitForLive, [] { return g_openLivePasses.load() == t_ownLivePasses; });
}

void startDriverOnce() {
    if (g_driverStarted) return;
    const int32_t result = ZVK_FG_INITIALIZE(kDriverStartArgument);
    if (result != 0) endProcessAfterDriverFailure();
    g_driverStarted = true;
    std::atexit(stopLiveAtExit);
}

// FG_INIBS. Library lock held.
int32_t buildStore() {
    Store& s = store();
    if (s.built()) return 0;
    g_display.debugMode = plat::profileInt("SYSTEM", "DBMODE", 0);
    resetPaletteTable();
    resetBitmapDescription();

    // Everything is made into locals first: a failure frees it all and
    // leaves the store unbuilt, so a later call tries again.
    std::array<Block, kBufferCount> blocks;
    std::array<BitmapHolder, 3> bitmaps;
    try {
        for (auto& b : blocks) b.reset(new uint8_t[kBlockBytes]());
        for (size_t i = 0; i < bitmaps.size(); ++i) {
            bitmaps[i] = makeDisplayBitmap(blocks[i].get());
            if (bitmaps[i].id() == 0) return kStoreFailed;
        }
    } catch (const std::bad_alloc&) {
        return kStoreFailed;
    }
    s.blocks = std::move(blocks);
    s.bitmaps = std::move(bitmaps);
    ++s.generation;

    startDriverOnce();
    if (const TDisplayModuleProc again = g_procedureOfTakenDownStore.load()) setLiveProcedure(again);

    intptr_t p1 = 0, colour = 0, size = 0, transfer = 0, p5 = 0;
    ZVK_FG_GETPARAMS(&p1, &colour, &size, &transfer, &p5);
    s.driverColourPicture = reinterpret_cast<const uint8_t*>(colour);
    if (s.driverColourPicture && colourCamera() && !s.colourPicture)
        s.colourPicture.reset(new uint8_t[kColourPictureBytes]());
    s.transferPicture = reinterpret_cast<const uint8_t*>(transfer);

    g_debugBlock.constant2 = 2;
    g_debugBlock.constant3 = 3;
    g_debugBlock.frameBuffer1 = s.blocks[0].get();
    g_debugBlock.frameBuffer2 = s.blocks[1].get();
    g_debugBlock.frameBuffer3 = s.blocks[2].get();
    return 0;
}

// FG_DEINIBS. Library lock held.
std::atomic<void (*)()> g_takeDownStep{nullptr};

}  // namespace

void setTakeDownStep(void (*step)()) { g_takeDownStep.store(step); }

namespace {

int32_t takeDownStore() {
    Store& s = store();
    if (!s.built()) return 0;
    const uint64_t generation = s.generation;

    // The live thread must stop calling us before anything it uses is freed.
    switchLive(0);
    const TDisplayModuleProc last = g_liveProcedure.load();
    setLiveProcedure(nullptr);
    {
        kxb::ReleaseAllGuard unlocked;
        plat::sleepMs(kLiveOffPauseMs);
    }
    if (last && s.built() && s.generation == generation) last();  // one last pass, on this thread
    waitForLiveCallbackIdle();

    // Another caller may have taken the store down (or rebuilt it) while the
    // lock was released; that caller's store is not ours to free.
    if (!s.built() || s.generation != generation) return 0;
    s.bitmaps = {};
    s.blocks = {};
    s.driverColourPicture = nullptr;
    s.colourPicture.reset();
    s.transferPicture = nullptr;
    ++s.generation;
    g_debugBlock.frameBuffer1 = nullptr;
    g_debugBlock.frameBuffer2 = nullptr;
    g_debugBlock.frameBuffer3 = nullptr;
    g_procedureOfTakenDownStore.store(last);
    return 0;
}

// Runs an export body with the library lock held and the load-time work done.
template <typename R, typename F>
R underLock(const char* place, R onError, F&& body) noexcept {
    return exinfo::guardedExport(place, onError, [&]() -> R {
        kxb::LibGuard guard;
        ensureLoaded();
        return body();
    });
}

uint8_t readPixel(const uint8_t* buffer, int64_t address) {
    if (!buffer || address < 0 || address >= kPictureBytes) return 0;
    return buffer[address];
}

void writePixel(uint8_t* buffer, int64_t address, int32_t value) {
    if (!buffer || address < 0 || address >= kPictureBytes) return;
    buffer[address] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

bool storeBuilt() { return store().built(); }
uint64_t storeGeneration() { return store().generation; }

uint8_t* bufferAddress(int32_t number) {
    if (!validBufferNumber(number)) return nullptr;
    return store().blocks[number - 1].get();
}

int32_t activeBufferNumber() { return g_activeBuffer; }
void setActiveBufferNumber(int32_t number) {
    if (validBufferNumber(number)) g_activeBuffer = number;
}
uint8_t* activeBuffer() { return bufferAddress(g_activeBuffer); }

int32_t shownBufferNumber() { return g_shownBuffer; }
void setShownBufferNumber(int32_t number) {
    if (validBufferNumber(number)) g_shownBuffer = number;
}
uint8_t* shownBuffer() { return bufferAddress(g_shownBuffer); }

DisplayState& displayState() {
    ensureLoaded();
    return g_display;
}

bool colourCamera() {
    ensureLoaded();
    return g_colourCamera;
}
uint8_t* colourPicture() { return store().colourPicture.get(); }

void takeDriverColourPicture() {
    Store& s = store();
    if (s.driverColourPicture && s.colourPicture)
        std::memcpy(s.colourPicture.get(), s.driverColourPicture, kColourPictureBytes);
}
const uint8_t* transferPicture() { return store().transferPicture; }

int32_t transferByteIndex(int32_t x, int32_t y) {
    const int32_t X = x + 256;
    const int32_t R = (256 - y) / 2;
    const int32_t I = (X % 2 != 0) ? R * 1024 + 2 * (X - 1) : R * 1024 + 2 * X + 2;
    return 2 * I;
}

BitmapDescription& bitmapDescription() { return g_description; }
PaletteTable& paletteTable() { return g_palette; }

int32_t displayBitmapId(DisplayBitmap which) {
    return store().built() ? store().bitmaps[static_cast<size_t>(which)].id() : 0;
}

bool isDisplayBitmap(int32_t bitmap) {
    if (bitmap == 0 || !store().built()) return false;
    for (const auto& b : store().bitmaps)
        if (b.id() == bitmap) return true;
    return false;
}

void reloadAtNextUse() { g_loaded.reset(); }

LiveCallbackScope::LiveCallbackScope() {
    ++t_ownLivePasses;
    g_openLivePasses.fetch_add(1);
    // The driver calls only while live is on. Live off now means it went off
    // after the driver began this pass and before the pass counted itself
    // just now: a host that stilled live may have waited for the passes it
    // could count, found none, and put its own picture into frame buffer 1.
    // Counted first, then live read (both sequentially consistent), against
    // the host's live off first, then the count read: one of the two sees
    // the other.
    liveWentOff_ = t_passOfLiveThread && ZVK_FG_ISLIVE() == 0;
}

LiveCallbackScope::~LiveCallbackScope() {
    --t_ownLivePasses;
    {
        std::lock_guard lk(g_idleMutex);
        g_openLivePasses.fetch_sub(1);
    }
    g_idleCv.notify_all();
}

void waitForLiveCallbackIdle() {
    // A pass counts itself before it takes the library lock, so a count seen
    // while we hold the lock is final: no pass is past its check of the store.
    while (g_openLivePasses.load() != t_ownLivePasses) {
        kxb::ReleaseAllGuard unlocked;
        std::unique_lock lk(g_idleMutex);
        g_idleCv.wait(lk, [] { return g_openLivePasses.load() == t_ownLivePasses; });
    }
}

namespace {

// What the driver's live thread calls: the registered procedure, known as a
// pass of the live thread while it runs.
void passOfLiveThread() {
    const TDisplayModuleProc proc = g_liveProcedure.load();
    if (!proc) return;
    struct Mark {
        Mark() { t_passOfLiveThread = true; }
        ~Mark() { t_passOfLiveThread = false; }
    } mark;
    proc();
}

}  // namespace

void setLiveProcedure(TDisplayModuleProc proc) {
    g_procedureOfTakenDownStore.store(nullptr);
    g_liveProcedure.store(proc);
    kxb::ReleaseAllGuard unlocked;
    ZVK_FG_SETDISPLAYMODULE(proc ? &passOfLiveThread : nullptr);
}

TDisplayModuleProc liveProcedure() { return g_liveProcedure.load(); }

uint8_t switchLive(int32_t on) {
    uint8_t previous = 0;
    {
        kxb::ReleaseAllGuard unlocked;
        previous = ZVK_FG_LIVEONOF(on);
    }
    kxb::LibGuard guard;
    g_display.onlyFullPicture = (on & 0xFF) != 0 ? 0 : 1;
    return previous;
}

}  // namespace fgio

using namespace fgio;

extern "C" {

ZVK_KXBD_API int32_t FG_INIBS(void) { return underLock("FG_INIBS", kStoreFailed, [] { return buildStore(); }); }

ZVK_KXBD_API int32_t FG_DEINIBS(void) {
    return underLock("FG_DEINIBS", 0, [] {
        if (void (*step)() = g_takeDownStep.load()) step();
        return takeDownStore();
    });
}

ZVK_KXBD_API void FG_SETWNDHANDLES(int32_t mainWindow, int32_t scrollX, int32_t scrollY, int32_t mainScaleCode,
                                   int32_t debugWindow, int32_t overviewWindow, int32_t overviewScaleCode,
                                   int32_t spare1, int32_t spare2) {
    underLock("FG_SETWNDHANDLES", 0, [&] {
        DisplayState& d = g_display;
        d.mainWindow = mainWindow;
        d.scrollX = scrollX;
        d.scrollY = scrollY;
        d.mainScaleCode = mainScaleCode;
        d.debugWindow = debugWindow;
        d.overviewWindow = overviewWindow;
        d.overviewScaleCode = overviewScaleCode;
        d.spare1 = spare1;
        d.spare2 = spare2;
        if (const ScaleRow* r = findScale(kMainScales, mainScaleCode)) {
            d.mainDisplaySize = r->size;
            d.mainLineWidth = r->lineWidth;
        }
        if (const ScaleRow* r = findScale(kOverviewScales, overviewScaleCode)) d.overviewSize = r->size;
        return 0;
    });
}

ZVK_KXBD_API void FG_GETWNDHANDLES(int32_t* mainWindow, int32_t* scrollX, int32_t* scrollY,
                                   int32_t* mainScaleCode, int32_t* debugWindow, int32_t* overviewWindow,
                                   int32_t* overviewScaleCode, int32_t* spare1, int32_t* spare2) {
    underLock("FG_GETWNDHANDLES", 0, [&] {
        const DisplayState& d = g_display;
        const std::pair<int32_t*, int32_t> out[] = {
            {mainWindow, d.mainWindow},         {scrollX, d.scrollX},
            {scrollY, d.scrollY},               {mainScaleCode, d.mainScaleCode},
            {debugWindow, d.debugWindow},       {overviewWindow, d.overviewWindow},
            {overviewScaleCode, d.overviewScaleCode}, {spare1, d.spare1},
            {spare2, d.spare2},
        };
        for (const auto& [target, value] : out) plat::put(target, value);
        return 0;
    });
}

ZVK_KXBD_API uint8_t FG_GETBSPIX(int32_t x, int32_t y) {
    return underLock("FG_GETBSPIX", uint8_t{0}, [&] {
        return insidePicture(x, y) ? readPixel(activeBuffer(), pixelAddress(x, y)) : uint8_t{0};
    });
}

ZVK_KXBD_API void FG_SETBSPIX(int32_t x, int32_t y, int32_t value) {
    underLock("FG_SETBSPIX", 0, [&] {
        if (insidePicture(x, y)) writePixel(activeBuffer(), pixelAddress(x, y), value);
        return 0;
    });
}

ZVK_KXBD_API uint8_t FG_GETZAPIX(int32_t x, int32_t y) {
    return underLock("FG_GETZAPIX", uint8_t{0}, [&] {
        return insidePicture(x, y) ? readPixel(bufferAddress(kFullPictureBuffer), pixelAddress(x, y))
                                   : uint8_t{0};
    });
}

ZVK_KXBD_API void FG_SETZAPIX(int32_t x, int32_t y, int32_t value) {
    underLock("FG_SETZAPIX", 0, [&] {
        if (insidePicture(x, y)) writePixel(bufferAddress(kFullPictureBuffer), pixelAddress(x, y), value);
        return 0;
    });
}

ZVK_KXBD_API uint8_t FG_GETBSPIXLIN(int32_t address) {
    // The answers outside the picture are fixed: -2 gives 0, every other one 255.
    if (address == -2) return 0;
    if (address < 0 || address >= kPictureBytes) return 255;
    return underLock("FG_GETBSPIXLIN", uint8_t{0}, [&] { return readPixel(activeBuffer(), address); });
}

ZVK_KXBD_API void FG_SETBSPIXLIN(int32_t address, int32_t value) {
    underLock("FG_SETBSPIXLIN", 0, [&] {
        writePixel(activeBuffer(), address, value);
        return 0;
    });
}

ZVK_KXBD_API uint8_t* FG_PTBSPIX(int32_t column, int32_t row) {
    return underLock("FG_PTBSPIX", static_cast<uint8_t*>(nullptr), [&]() -> uint8_t* {
        if (column < 0 || column >= kSide || row < 0 || row >= kSide) return nullptr;
        uint8_t* buffer = activeBuffer();
        return buffer ? buffer + row * kSide + column : nullptr;
    });
}

ZVK_KXBD_API int32_t FG_GETLINESTART(int32_t row, int32_t column) {
    const int64_t start = int64_t{row} * kSide + column;
    return static_cast<int32_t>(std::clamp<int64_t>(start, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A point outside the picture, or a driver that hands out no transfer
// picture, reads 0.
ZVK_KXBD_API uint8_t FG_GETUETRAPIX(int32_t x, int32_t y) {
    return underLock("FG_GETUETRAPIX", uint8_t{0}, [&]() -> uint8_t {
        const uint8_t* transfer = transferPicture();
        if (!transfer || !insidePicture(x, y)) return 0;
        const int32_t byteIndex = transferByteIndex(x, y);
        return byteIndex < kTransferPictureBytes ? transfer[byteIndex] : uint8_t{0};
    });
}

ZVK_KXBD_API TDebugBlock* KXB_GETDEBUGPTR(void) { return &g_debugBlock; }

ZVK_KXBD_API void KXB_SETACTIVECALCFRAMEBUFFER(int32_t number) {
    underLock("KXB_SETACTIVECALCFRAMEBUFFER", 0, [&] {
        setActiveBufferNumber(number);
        return 0;
    });
}

ZVK_KXBD_API int32_t KXB_GETACTIVECALCFRAMEBUFFER(void) {
    return underLock("KXB_GETACTIVECALCFRAMEBUFFER", int32_t{1}, [] { return activeBufferNumber(); });
}

}  // extern "C"
