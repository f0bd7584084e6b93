#include "picture/initype.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/numeric.h"
#include "platform/profile.h"

namespace initype {

namespace {

constexpr const char* kSection = "CON";
// A real field's text is read up to this many characters, as the record always was.
constexpr size_t kMaxRealText = 100;

// One row per field, in record order. Keys are matched without regard to
// case, so the names read and the names written address the same key.
struct IntField {
    int32_t TConRecord::*member;
    const char* keyRead;
    const char* keyWritten;
    int32_t fallback;
};
struct RealField {
    float TConRecord::*member;
    const char* keyRead;
    const char* keyWritten;
    const char* fallbackText;
    float fallback;
};

constexpr IntField kIntFields[] = {
    {&TConRecord::GrauKanteX, "GRAUKANTEX", "GrauKanteX", 110},
    {&TConRecord::GrauKanteY, "GRAUKANTEY", "GrauKanteY", 110},
    {&TConRecord::Us, "Us", "US", 4},
    {&TConRecord::Os, "Os", "OS", 38},
};
constexpr RealField kRealFields[] = {
    {&TConRecord::uProPiX, "uProPiX", "uProPiX", "15", 15.0f},
    {&TConRecord::uProPiY, "uProPiY", "uProPiY", "15", 15.0f},
    {&TConRecord::GwXProMy, "GwXProMy", "GwXProMy", "2.84", 2.84f},
    {&TConRecord::GwYProMy, "GwYProMy", "GwYProMy", "4.5", 4.5f},
};
static_assert(std::size(kIntFields) + std::size(kRealFields) == 8, "one row per field of the record");

struct ResidentCopies {
    TConRecord overlay{};
    TConRecord display{};
};

// Guarded by the library lock.
ResidentCopies g_copies;
kxb::FirstUse g_loaded;

std::mutex g_listenerMutex;
std::vector<std::pair<int, ConChangedListener>> g_listeners;
int g_nextListenerId = 1;
std::atomic<uint64_t> g_generation{0};

// Fills both copies once, "when the library is loaded". Call with the library lock held.
void ensureLoaded() {
    g_loaded.ensure([] {
        const TConRecord con = readCon();
        g_copies.overlay = con;
        g_copies.display = con;
        return true;
    });
}

float readReal(const RealField& f) {
    std::string text = plat::profileString(kSection, f.keyRead, f.fallbackText);
    if (text.size() > kMaxRealText) text.resize(kMaxRealText);
    const auto v = plat::parseDouble(text);
    // A text that is not a number (or no single) takes the key's default.
    if (!v || std::fabs(*v) > FLT_MAX) return f.fallback;
    return static_cast<float>(*v);
}

}  // namespace

std::string formatConReal(float value) {
    std::string text = plat::formatFixed(value, 3);
    if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
    return text;
}

TConRecord readCon() {
    TConRecord con{};
    for (const auto& f : kIntFields) con.*f.member = plat::profileInt(kSection, f.keyRead, f.fallback);
    for (const auto& f : kRealFields) con.*f.member = readReal(f);
    return con;
}

void writeCon(const TConRecord& con) {
    kxb::LibGuard guard;
    ensureLoaded();
    // Field order as the record: each value is written right after it is formatted.
    plat::profileWrite(kSection, kIntFields[0].keyWritten, std::to_string(con.GrauKanteX));
    plat::profileWrite(kSection, kIntFields[1].keyWritten, std::to_string(con.GrauKanteY));
    plat::profileWrite(kSection, kRealFields[0].keyWritten, formatConReal(con.uProPiX));
    plat::profileWrite(kSection, kRealFields[1].keyWritten, formatConReal(con.uProPiY));
    plat::profileWrite(kSection, kIntFields[2].keyWritten, std::to_string(con.Us));
    plat::profileWrite(kSection, kIntFields[3].keyWritten, std::to_string(con.Os));
    plat::profileWrite(kSection, kRealFields[2].keyWritten, formatConReal(con.GwXProMy));
    plat::profileWrite(kSection, kRealFields[3].keyWritten, formatConReal(con.GwYProMy));
    g_copies.overlay = con;
    g_generation.fetch_add(1);

    std::vector<ConChangedListener> listeners;
    {
        std::lock_guard lock(g_listenerMutex);
        for (const auto& [id, l] : g_listeners) listeners.push_back(l);
    }
    for (const auto& l : listeners) l(con);
}

TConRecord overlayCon() {
    kxb::LibGuard guard;
    ensureLoaded();
    return g_copies.overlay;
}

TConRecord displayCon() {
    kxb::LibGuard guard;
    ensureLoaded();
    return g_copies.display;
}

void refreshDisplayCon() {
    kxb::LibGuard guard;
    ensureLoaded();
    g_copies.display = readCon();
}

int addConChangedListener(ConChangedListener listener) {
    std::lock_guard lock(g_listenerMutex);
    const int id = g_nextListenerId++;
    g_listeners.emplace_back(id, std::move(listener));
    return id;
}

void removeConChangedListener(int id) {
    std::lock_guard lock(g_listenerMutex);
    std::erase_if(g_listeners, [id](const auto& entry) { return entry.first == id; });
}

uint64_t conGeneration() { return g_generation.load(); }

}  // namespace initype

extern "C" {

ZVK_KXBD_API int32_t ZVK_INITYP_GETCON(TConRecord* con) {
    if (!con) return -1;
    return exinfo::guardedExport("ZVK_INITYP_GETCON", -1, [&] {
        *con = initype::readCon();
        return 0;
    });
}

ZVK_KXBD_API int32_t ZVK_INITYP_PUTCON(const TConRecord* con) {
    if (!con) return -1;
    return exinfo::guardedExport("ZVK_INITYP_PUTCON", -1, [&] {
        const TConRecord copy = *con;  // the caller's record may change under us; write one state
        initype::writeCon(copy);
        return 0;
    });
}

}  // extern "C"
