#include "measure/uti.h"

#include "zvk_kxbd/gr.h"
#include "zvk_kxbd/io.h"
#include "zvk_kxbd/uti.h"
#include "picture/io.h"
#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
#include "platform/out_param.h"
#include "platform/profile.h"

namespace uti {

namespace {

constexpr const char* kErrorSectionPrefix = "ERROR";
constexpr const char* kDefaultLanguage = "D";
constexpr const char* kCaption = "KQN-Fehler";
constexpr size_t kMaxSectionName = 100;  // the name is built in a buffer of 101 characters
constexpr size_t kMaxErrorText = 1000;

constexpr int32_t kLastDirection = 7;

}  // namespace

std::string errorText(int32_t code) {
    const std::string key = std::to_string(code);
    std::string section = kErrorSectionPrefix + plat::profileString("SYSTEM", "SPRACHE", kDefaultLanguage);
    if (section.size() > kMaxSectionName) section.resize(kMaxSectionName);
    std::string text = plat::profileString(section, key, key);
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    return text;
}

int32_t showError(int32_t code) {
    if (code == 0) return 0;
    const std::string text = errorText(code);
    int answer = 0;
    {
        // A message box runs the host's events: never with the library lock.
        kxb::ReleaseAllGuard unlocked;
        answer = plat::messageBox(text, kCaption, plat::kMbOkCancel | plat::kMbIconError);
    }
    return answer == plat::kIdOk ? 0 : -1;
}

RingNeighbours ringNeighbours(int32_t n) {
    const int64_t next = static_cast<int64_t>(n) + 1;
    const int64_t previous = static_cast<int64_t>(n) - 1;
    return {next > kLastDirection ? 0 : static_cast<int32_t>(next),
            previous < 0 ? kLastDirection : static_cast<int32_t>(previous)};
}

int32_t pumpUntilExit() {
    bool exitSeen = false;
    do {
        exitSeen = IO_ISEXIT() != 0;
        // Without a pump nothing can ever set the flag from this loop.
        if (io::runMessageHandler(true) != 0) return -1;
    } while (!exitSeen);
    return -1;
}

}  // namespace uti

extern "C" {

// UTI_MELDEERROR ("report error"): the site's text of a result code.
ZVK_KXBD_API int32_t UTI_MELDEERROR(int32_t code) {
    return exinfo::guardedExport("UTI_MELDEERROR", -1, [&] { return uti::showError(code); });
}

ZVK_KXBD_API int32_t UTI_GETMESSBMAX(void) { return 255; }

// UTI_GETLAGEN ("get positions"): neighbours on the ring of directions.
ZVK_KXBD_API void UTI_GETLAGEN(int32_t n, int32_t* next, int32_t* previous) {
    const uti::RingNeighbours r = uti::ringNeighbours(n);
    plat::put(next, r.next);
    plat::put(previous, r.previous);
}

// UTI_SUMMENBILDAUFNEHMEN ("take summed picture"): keeps the host alive
// while the driver sums pictures, until the exit flag is set.
ZVK_KXBD_API int32_t UTI_SUMMENBILDAUFNEHMEN(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                             int32_t) {
    return exinfo::guardedExport("UTI_SUMMENBILDAUFNEHMEN", -1, [] { return uti::pumpUntilExit(); });
}

// NW_UTI_RAHMEN ("frame"): four lines into the main display bitmap, no
// vertical scaling (ratio 13 / 13).
ZVK_KXBD_API void NW_UTI_RAHMEN(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
    exinfo::guardedExportVoid("NW_UTI_RAHMEN", [&] {
        kxb::LibGuard guard;
        GR_SETDRAWPAR(1);
        GR_DRAWLINE(x1, y1, x1, y2, colour, 13.0, 13.0);
        GR_DRAWLINE(x1, y2, x2, y2, colour, 13.0, 13.0);
        GR_DRAWLINE(x2, y2, x2, y1, colour, 13.0, 13.0);
        GR_DRAWLINE(x2, y1, x1, y1, colour, 13.0, 13.0);
        GR_SETDRAWPAR(2);
    });
}

}  // extern "C"
