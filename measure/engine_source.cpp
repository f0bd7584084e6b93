#include "measure/engine_source.h"

#include <cstring>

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
kxb::FirstUse g_loaded;
bool g_listening = false;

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

}  // namespace

void refreshEngineParameters() {
    kxb::LibGuard guard;
    ensureLoaded();
    readParameters();
}

EngineParams engineParameters() {
    kxb::LibGuard guard;
    ensureLoaded();
    return g_params;
}

// The drawing primitives (debug circle on the main window, circles on the
// drawing target, texts on the debug window) are not in this library yet;
// until they are, marks and texts are drawn nowhere.
void DisplayDebugSink::mark(int, int, int, int) {}
void DisplayDebugSink::circle(int, int, int, int, double) {}
void DisplayDebugSink::text(int, int, const std::string&) {}
void DisplayDebugSink::pause(int milliseconds) { plat::sleepMs(milliseconds); }

StoreInput::StoreInput(int debugLevel) : picture_(new uint8_t[kPictureBytes]) {
    if (const uint8_t* active = fgio::activeBuffer()) {
        std::memcpy(picture_.get(), active, kPictureBytes);
    } else {
        std::memset(picture_.get(), 0, kPictureBytes);
    }
    in_.picture = picture_.get();
    if (led::referenceCaptured()) {
        reference_.reset(new uint8_t[kPictureBytes]);
        std::memcpy(reference_.get(), led::referencePicture(), kPictureBytes);
        in_.reference = reference_.get();
        in_.referenceCaptured = true;
    }
    in_.params = engineParameters();
    in_.debugLevel = debugLevel;
    in_.debug = &sink_;
}

}  // namespace mov
