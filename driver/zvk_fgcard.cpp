// zvk_fgcard: camera start-up, gain and shutter, the input look-up table,
// the normal and the zoom read, and the ZVK_FGCARD_ exports.
#include "driver/zvk_fgcard.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "ZVK_FGd.h"
#include "ZVK_FW.h"
#include "driver/firegrab.h"
#include "driver/zvk_fg.h"
#include "platform/clock.h"
#include "platform/exceptioninfo.h"
#include "platform/profile.h"

namespace zvkfg::card {

namespace {

constexpr uint32_t kReadTimeoutMs = 200;  // normal read
constexpr uint32_t kZoomTimeoutMs = 100;  // zoom read
constexpr uint32_t kPacketSize = 1324;
constexpr uint32_t kAutoExposure = 125;
constexpr uint32_t kDmaMode = 2;
constexpr size_t kModelBuffer = 1000;  // the length GetDeviceName is given
constexpr const char* kIdentificationPrefix = "DLL: FG_FireWire WDM Version 2.4.1 ";

// The frame delay is read by the normal read and waited by every read,
// outside the driver mutex.
std::atomic<int32_t> g_frameDelayMs{20};

int32_t systemKey(const char* key, int32_t def) { return plat::profileInt("SYSTEM", key, def); }

void set(uint16_t id, int32_t value) { ZVK_SetParameter(id, static_cast<uint32_t>(value)); }

// Hands a delivered frame back when the read is done with it, on every path.
class FrameReturn {
public:
    explicit FrameReturn(FGFRAME& f) : f_(f) {}
    ~FrameReturn() { ZVK_PutFrame(&f_); }
    FrameReturn(const FrameReturn&) = delete;
    FrameReturn& operator=(const FrameReturn&) = delete;

private:
    FGFRAME& f_;
};

int frameSide(Model m) {
    switch (m) {
        case Model::GuppyF046B: return 512;
        case Model::MarlinF145B2:
        case Model::GuppyF146B: return 1024;
        case Model::Unknown: break;
    }
    return 0;
}

// Bytes a frame must carry for the model as the start-up set it; 0 when no
// picture can be formed from it (a model the start-up does not know; a
// colour camera not set to 1024 x 1024).
size_t expectedFrameBytes(const CardState& c) {
    const size_t side = static_cast<size_t>(frameSide(c.model));
    if (c.colourCamera != 0) return side == kSource ? side * side * 4 : 0;
    return side * side;
}

bool fits(const CardState& c, const FGFRAME& f) {
    const size_t expected = expectedFrameBytes(c);
    return expected != 0 && f.pData != nullptr && f.Length == expected;
}

SourceView sourceOf(CardState& c, const FGFRAME& f) {
    if (c.model == Model::GuppyF046B) {
        doubleAndSmooth(f.pData, c.doubling.data());
        return {c.doubling.data(), c.mirror};
    }
    return {f.pData, c.mirror};
}

}  // namespace

const std::array<int32_t, 64> kGainTable = {
    349, 349, 349, 349, 349, 349, 349, 349, 349, 349, 349, 349, 349, 349, 349, 349,  // 0..15
    349, 349, 349, 345, 341, 339, 337, 335, 333, 331, 329, 327, 325, 320, 315, 310,  // 16..31
    289, 284, 282, 280, 277, 275, 266, 260, 253, 245, 237, 232, 223, 217, 201, 195,  // 32..47
    190, 186, 175, 166, 155, 148, 132, 125, 117, 110, 105, 100, 100, 100, 100, 100,  // 48..63
};

uint32_t gainForIndex(int32_t index) {
    const int32_t v = kGainTable[static_cast<size_t>(std::clamp(index, 0, 63))] - 100;
    return static_cast<uint32_t>(std::max(0, v));
}

Model modelOf(const std::string& text) {
    if (text == "AVT - Guppy F046B") return Model::GuppyF046B;
    if (text == "AVT - Marlin F145B2") return Model::MarlinF145B2;
    if (text == "AVT - Guppy F146B") return Model::GuppyF146B;
    return Model::Unknown;
}

CardState& state() {
    // Never destroyed: the driver's exit handler still uses it.
    static CardState* s = new CardState;
    return *s;
}

void startUnitLocked() {
    CardState& c = state();
    c.doubling.assign(static_cast<size_t>(kSource) * kSource, 0);
    c.colourPicture.assign(kColourBytes, 0);
    c.handOutColour.assign(kColourBytes, 0);
    c.colourZoomSource.assign(kColourBytes, 0);
    c.zoomWindow.assign(static_cast<size_t>(kSource) * kPicture, 0);
    c.connected = false;
    c.colourCamera = 0;
    c.model = Model::Unknown;
    c.modelText.clear();
    c.lut.fill(0);
    ZVK_FGInitModule(nullptr);  // result kept by nobody, as the start-up tests no result
}

void endUnitLocked() {
    ZVK_StopDevice();
    ZVK_CloseCapture();
    ZVK_FGExitModule();
}

void freeMemoryLocked() {
    CardState& c = state();
    for (auto* block : {&c.doubling, &c.colourPicture, &c.handOutColour, &c.colourZoomSource, &c.zoomWindow})
        std::vector<uint8_t>().swap(*block);
    c.modelText.clear();
    c.model = Model::Unknown;
    c.connected = false;
}

int32_t initializeLocked() {
    CardState& c = state();
    c.colourCamera = systemKey("colcam", 0);
    NodeListEntry list[1] = {};
    uint32_t count = 0;
    ZVK_FGGetNodeList(list, 1, &count);
    // Our own connection also shows the node busy: a repeated start-up then
    // leaves the running camera alone.
    if (((count & 0xFFu) & list[0].Busy) == 0) {
        ZVK_Connect(&list[0].NodeId, nullptr);
        char name[kModelBuffer] = {};
        ZVK_GetDeviceName(name, kModelBuffer, nullptr);
        c.modelText.assign(name, strnlen(name, kModelBuffer));
        c.model = modelOf(c.modelText);
        const int32_t dx = systemKey("AVMDX", 150), dy = systemKey("AVMDY", 0);
        const int side = frameSide(c.model);
        if (side != 0) {
            const bool small = side == 512;
            set(FGPAR_IMAGEFORMAT, static_cast<int32_t>(firegrab::kScalableGrey));
            set(FGPAR_XSIZE, side);
            set(FGPAR_YSIZE, side);
            set(FGPAR_XPOSITION, std::clamp(dx, 0, small ? 264 : 364));
            set(FGPAR_YPOSITION, std::clamp(dy, 0, small ? 60 : 15) + 1);
            set(FGPAR_PACKETSIZE, kPacketSize);
        }
        set(FGPAR_AUTOEXPOSURE, kAutoExposure);
        set(FGPAR_BRIGHTNESS, systemKey("AVMBright", 0));
        set(FGPAR_SHUTTER, systemKey("AVMShutter", 512));
        c.bufferCount = systemKey("BUFFERS", 8);
        set(FGPAR_FRAMEBUFFERCOUNT, c.bufferCount);
        set(FGPAR_DMAMODE, kDmaMode);
        ZVK_OpenCapture();
        ZVK_StartDevice();
        c.connected = true;
    }
    g_frameDelayMs = systemKey("sleep", 20);
    return 0;
}

void initISourceLocked(int32_t value, int32_t channel) {
    if (!state().connected || channel != 0) return;  // channel 1 (offset) has no camera setting
    ZVK_SetParameter(FGPAR_GAIN, gainForIndex(value));
    set(FGPAR_SHUTTER, systemKey("AVMShutter", 512));
}

int32_t setInputLutLocked(const int32_t* table, int32_t count) {
    if (!table || count < 255) return -1;
    Lut& lut = state().lut;
    for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint8_t>(table[i] & 0xFF);
    return 0;
}

void waitFrameDelay() {
    g_frameDelayMs = systemKey("sleep", 20);
    waitLastFrameDelay();
}

void waitLastFrameDelay() { plat::sleepMs(g_frameDelayMs.load()); }

int32_t readLocked(uint8_t* card) {
    CardState& c = state();
    if (!c.connected) return -1;
    set(FGPAR_SHUTTER, systemKey("AVMShutter", 512));
    FGFRAME f{};
    if (ZVK_GetFrame(&f, kReadTimeoutMs) != FGR_OK) return -1;  // not delivered: nothing to hand back
    FrameReturn giveBack(f);
    noteFrameTaken();
    if (!fits(c, f)) return -1;
    if (c.colourCamera != 0) formColour(f.pData, c.lut, c.colourPicture.data(), card);
    else formGrey(sourceOf(c, f), c.lut, card);
    return 0;
}

int32_t zoomReadLocked(uint8_t* card, int32_t zoom, int32_t cx, int32_t cy, const uint8_t** window) {
    CardState& c = state();
    *window = nullptr;
    if (!c.connected) return -1;
    FGFRAME f{};
    if (ZVK_GetFrame(&f, kZoomTimeoutMs) != FGR_OK) return -1;
    FrameReturn giveBack(f);
    noteFrameTaken();
    if (!fits(c, f)) return -1;
    if (c.colourCamera != 0) return 0;  // the colour zoom works from the last normal read
    const SourceView s = sourceOf(c, f);
    formGrey(s, c.lut, card);
    const ZoomRegion z = ZoomRegion::of(zoom, cx, cy);
    formZoomWindow(s, c.lut, z.r0, z.c0, z.d, c.zoomWindow.data());
    *window = c.zoomWindow.data();
    return 0;
}

std::string identificationLocked() {
    std::string text = kIdentificationPrefix + state().modelText;
    if (text.size() > kIdentificationMax) text.resize(kIdentificationMax);
    return text;
}

}  // namespace zvkfg::card

// ---- Exports ---------------------------------------------------------------

using namespace zvkfg;

extern "C" {

// ZVK_FGCARD_INITIALIZE: camera start-up; always 0.
int32_t ZVK_FGCARD_INITIALIZE(void) {
    return exinfo::guardedExport("ZVK_FGCARD_INITIALIZE", 0, [] {
        if (!ensureStarted()) return 0;
        std::lock_guard lock(driverMutex());
        if (activeLocked()) card::initializeLocked();
        return 0;
    });
}

// ZVK_FGCARD_INITISOURCE: gain index (channel 0); other channels do nothing.
void ZVK_FGCARD_INITISOURCE(int32_t value, int32_t channel) {
    exinfo::guardedExportVoid("ZVK_FGCARD_INITISOURCE", [&] {
        if (!ensureStarted()) return;
        std::lock_guard lock(driverMutex());
        if (activeLocked()) card::initISourceLocked(value, channel);
    });
}

// ZVK_FGCARD_SETINPUTLUT: the low byte of each of the 256 entries.
int32_t ZVK_FGCARD_SETINPUTLUT(const int32_t* table, int32_t count) {
    if (!table) return -1;
    return exinfo::guardedExport("ZVK_FGCARD_SETINPUTLUT", -1, [&] {
        if (!ensureStarted()) return -1;
        std::lock_guard lock(driverMutex());
        return activeLocked() ? card::setInputLutLocked(table, count) : -1;
    });
}

// ZVK_FGCARD_READPICT ("read picture"): one normal read into 512 x 512 bytes.
int32_t ZVK_FGCARD_READPICT(uint8_t* destination, int32_t /*onlyFullPicture*/) {
    if (!destination) return -1;
    return exinfo::guardedExport("ZVK_FGCARD_READPICT", -1, [&] {
        if (!ensureStarted()) return -1;
        card::waitFrameDelay();
        std::lock_guard lock(driverMutex());
        return activeLocked() ? card::readLocked(destination) : -1;
    });
}

void ZVK_FGCARD_GETPARAMETER(intptr_t* p1, intptr_t* colourPicture, intptr_t* pictureSize, intptr_t* p4,
                             intptr_t* p5) {
    for (intptr_t* p : {p1, colourPicture, pictureSize, p4, p5})
        if (p) *p = 0;
    exinfo::guardedExportVoid("ZVK_FGCARD_GETPARAMETER", [&] {
        if (!ensureStarted()) return;
        std::lock_guard lock(driverMutex());
        if (!activeLocked()) return;
        if (colourPicture) *colourPicture = reinterpret_cast<intptr_t>(card::state().handOutColour.data());
        if (pictureSize) *pictureSize = static_cast<intptr_t>(card::kGreyBytes);
    });
}

// ZVK_FGCARD_WHOAREYOU: the identification text, at most 1000 characters
// and the terminator.
void ZVK_FGCARD_WHOAREYOU(char* buffer) {
    if (!buffer) return;
    buffer[0] = '\0';
    exinfo::guardedExportVoid("ZVK_FGCARD_WHOAREYOU", [&] {
        if (!ensureStarted()) return;
        std::lock_guard lock(driverMutex());
        if (!activeLocked()) return;
        const std::string text = card::identificationLocked();
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    });
}

}  // extern "C"
