#include "picture/initype.h"

#include <atomic>
#include <cfloat>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/numeric.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/profile_snapshot.h"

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

// The largest pixel size (micrometres per pixel) and grey slope (grey
// values per micrometre) a record may hold: far above any lens and camera,
// and far enough below the single's range that every conversion of
// millimetres and pixels stays finite.
constexpr float kMaxConReal = 1e6f;

struct ResidentCopies {
    TConRecord overlay{};
    TConRecord display{};
};

// Guarded by the library lock.
ResidentCopies g_copies;
kxb::FirstUse g_loaded;

std::mutex g_writeMutex;  // taken with the library lock released, never while holding it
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

float readReal(const plat::ProfileSnapshot& file, const RealField& f) {
    std::string text = file.string(kSection, f.keyRead, f.fallbackText);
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
    // All eight fields from one reading of the file, so a record written
    // meanwhile is seen whole or not at all.
    const plat::ProfileSnapshot file;
    TConRecord con{};
    for (const auto& f : kIntFields) con.*f.member = file.integer(kSection, f.keyRead, f.fallback);
    for (const auto& f : kRealFields) con.*f.member = readReal(file, f);
    return con;
}

bool usableRecord(const TConRecord& con) {
    for (const float v : {con.uProPiX, con.uProPiY, con.GwXProMy, con.GwYProMy})
        if (!(v > 0.0f && v <= kMaxConReal)) return false;
    return true;
}

// Logs a write that did not reach the file, with the settings layer's errno;
// false.
bool notWritten(int error) {
    const std::string reason =
        error == EWOULDBLOCK ? "another writer held the file's lock for " +
                                   std::to_string(plat::kSettingsLockWait.count()) + " ms"
                             : std::string(std::strerror(error));
    exinfo::LogTrace("ZVK_INITYP_PUTCON: " + plat::settingsFilePath("ZVK_KX.ini") + " not written: " + reason);
    std::fprintf(stderr, "[settings] the CON record was not written: %s\n", reason.c_str());
    return false;
}

bool writeCon(const TConRecord& con) {
    if (!usableRecord(con)) {
        exinfo::LogTrace("ZVK_INITYP_PUTCON: record refused (a pixel size or grey slope is not above 0 or above " +
                         std::to_string(static_cast<int>(kMaxConReal)) + ")");
        return false;
    }
    // The file is written with the library lock released: the live pass and
    // the host's calls never wait for the disk. Writers take turns, so the
    // overlay copy ends as the record the file ends with; a writer waits for
    // its turn as long as for the file's lock, no longer.
    kxb::ReleaseAllGuard unlocked;
    std::unique_lock writer(g_writeMutex, std::defer_lock);
    if (!plat::takeWithinSettingsLockWait([&] { return writer.try_lock(); })) return notWritten(EWOULDBLOCK);
    // Field order as the record, all eight keys in one replacement of the file.
    const plat::ProfileEntry entries[] = {
        {kIntFields[0].keyWritten, std::to_string(con.GrauKanteX)},
        {kIntFields[1].keyWritten, std::to_string(con.GrauKanteY)},
        {kRealFields[0].keyWritten, formatConReal(con.uProPiX)},
        {kRealFields[1].keyWritten, formatConReal(con.uProPiY)},
        {kIntFields[2].keyWritten, std::to_string(con.Us)},
        {kIntFields[3].keyWritten, std::to_string(con.Os)},
        {kRealFields[2].keyWritten, formatConReal(con.GwXProMy)},
        {kRealFields[3].keyWritten, formatConReal(con.GwYProMy)},
    };
    if (!plat::profileWriteKeys(kSection, entries)) return notWritten(errno);
    kxb::LibGuard guard;
    ensureLoaded();
    g_copies.overlay = con;
    g_generation.fetch_add(1);

    std::vector<ConChangedListener> listeners;
    {
        std::lock_guard lock(g_listenerMutex);
        for (const auto& [id, l] : g_listeners) listeners.push_back(l);
    }
    for (const auto& l : listeners) l(con);
    return true;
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
        return initype::writeCon(copy) ? 0 : -1;
    });
}

}  // extern "C"
