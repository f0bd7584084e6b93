#include "measure/engine_source.h"

#include "zvk_kxbd/gr.h"

#include <cstring>
#include <memory>

#include "picture/fgio.h"
#include "picture/initype.h"
#include "picture/led.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/profile.h"

namespace mov {

namespace {

// Guarded by the library lock.
EngineParams g_params;
// The copies measurements that draw read: made at the first of them, never freed.
std::unique_ptr<uint8_t[]> g_pictureRows;
std::unique_ptr<uint8_t[]> g_referenceRows;
kxb::FirstUse g_loaded;
bool g_listening = false;

// What a measurement reads while the store is not built: every pixel 0.
const uint8_t* noPicture() {
    static const uint8_t* zeros = new uint8_t[kPictureBytes]{};  // never freed, like the copies
    return zeros;
}

// Library lock held.
void readParameters() {
    refreshFromCon(g_params, initype::readCon());
    g_params.subpixelMode = plat::profileInt("SYSTEM", "SubP", 0);
}

// Library lock held. Every record written from now on replaces the
// parameters it carries; the listener runs with the library lock held.
void listenForConChanges() {
    if (g_listening) return;
    initype::addConChangedListener([](const TConRecord& con) {
        kxb::LibGuard guard;
        refreshFromCon(g_params, con);
    });
    g_listening = true;
}

// Library lock held.
void ensureLoaded() {
    g_loaded.ensure([] {
        listenForConChanges();
        readParameters();
        return true;
    });
}

// Library lock held.
const EngineParams& loadedParameters() {
    ensureLoaded();
    return g_params;
}

}  // namespace

void refreshEngineParameters() {
    kxb::LibGuard guard;
    ensureLoaded();
    readParameters();
}

EngineParams engineParameters() {
    kxb::LibGuard guard;
    return loadedParameters();
}

// Marks go straight onto the main window, circles onto the drawing target
// (a ratio r scales the horizontal radius as e / d = r), texts onto the
// debug window.
void DisplayDebugSink::mark(int x, int y, int radius, int colourIndex) {
    GR_DRAWDEBUGCIRCLE(x, y, radius, colourIndex, 0.0, 0.0);
}
void DisplayDebugSink::circle(int x, int y, int radius, int colourIndex, double ratio) {
    GR_DRAWCIRCLE(x, y, radius, colourIndex, 1.0, ratio);
}
void DisplayDebugSink::text(int x, int y, const std::string& s) { GR_DEBUGOUT(x, y, s.c_str()); }
void DisplayDebugSink::pause(int milliseconds) { plat::sleepMs(milliseconds); }

StoreInput::StoreInput(int debugLevel, bool marks) {
    storePicture_ = fgio::activeBuffer();
    if (led::referenceCaptured()) storeReference_ = led::referencePicture();
    in_.referenceCaptured = storeReference_ != nullptr;
    if (debugLevel == 0 && !marks) {
        in_.picture = storePicture_ != nullptr ? storePicture_ : noPicture();
        in_.reference = storeReference_;
    } else {
        if (!g_pictureRows) {
            g_pictureRows.reset(new uint8_t[kPictureBytes]);
            g_referenceRows.reset(new uint8_t[kPictureBytes]);
        }
        picture_ = g_pictureRows.get();
        reference_ = g_referenceRows.get();
        in_.picture = picture_;
        if (storeReference_ != nullptr) in_.reference = reference_;
        in_.rows = this;
    }
    in_.params = loadedParameters();
    in_.debugLevel = debugLevel;
    in_.debug = &sink_;
}

void StoreInput::bringIn(int x, int y) const {
    const size_t at = static_cast<size_t>(pixelOffset(pieceStart(x), y));
    if (storePicture_ != nullptr) {
        std::memcpy(picture_ + at, storePicture_ + at, kPieceWidth);
    } else {
        std::memset(picture_ + at, 0, kPieceWidth);
    }
    if (storeReference_ != nullptr) std::memcpy(reference_ + at, storeReference_ + at, kPieceWidth);
    markPresent(x, y);
}

}  // namespace mov
