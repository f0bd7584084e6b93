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

float realOfText(std::string text, float fallback) {
    if (text.size() > kMaxRealText) text.resize(kMaxRealText);
    const auto v = plat::parseDouble(text);
    // A text that is not a number (or no single) takes the key's default.
    if (!v || std::fabs(*v) > FLT_MAX) return fallback;
    return static_cast<float>(*v);
}

float readReal(const plat::ProfileSnapshot& file, const RealField& f) {
    return realOfText(file.string(kSection, f.keyRead, f.fallbackText), f.fallback);
}

TConRecord readCon(const plat::ProfileSnapshot& file) {
    TConRecord con{};
    for (const auto& f : kIntFields) con.*f.member = file.integer(kSection, f.keyRead, f.fallback);
    for (const auto& f : kRealFields) con.*f.member = readReal(file, f);
    return con;
}

// The thread's ConWriteWatch, if any.
thread_local std::function<bool(const TConRecord&)> t_writeWatch;

}  // namespace

ConWriteWatch::ConWriteWatch(std::function<bool(const TConRecord&)> beforeWrite) {
    t_writeWatch = std::move(beforeWrite);
}

ConWriteWatch::~ConWriteWatch() { t_writeWatch = nullptr; }

std::string formatConReal(float value) {
    std::string text = plat::formatFixed(value, 3);
    if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
    return text;
}

TConRecord readCon() {
    // All eight fields from one reading of the file, so a record written
    // meanwhile is seen whole or not at all.
    return readCon(plat::ProfileSnapshot());
}

TConRecord storedForm(const TConRecord& con) {
    TConRecord stored = con;
    for (const auto& f : kRealFields) stored.*f.member = realOfText(formatConReal(con.*f.member), f.fallback);
    return stored;
}

bool sameStored(const TConRecord& a, const TConRecord& b) {
    const TConRecord x = storedForm(a), y = storedForm(b);
    for (const auto& f : kIntFields)
        if (x.*f.member != y.*f.member) return false;
    for (const auto& f : kRealFields)
        if (!(x.*f.member == y.*f.member)) return false;
    return true;
}

namespace {

// Pixel sizes and grey slopes above 0 and at most kMaxConReal, as given and
// as the file will hold them.
bool usableRecord(const TConRecord& con) {
    const TConRecord stored = storedForm(con);
    for (const auto& f : kRealFields)
        for (const float v : {con.*f.member, stored.*f.member})
            if (!(v > 0.0f && v <= kMaxConReal)) return false;
    return true;
}

// Logs a write that did not reach the file, with the settings layer's errno.
void notWritten(int error) {
    const std::string reason =
        error == EWOULDBLOCK ? "another writer held the file's lock for " +
                                   std::to_string(plat::kSettingsLockWait.count()) + " ms"
                             : std::string(std::strerror(error));
    exinfo::LogTrace("ZVK_INITYP_PUTCON: " + plat::settingsFilePath("ZVK_KX.ini") + " not written: " + reason);
    std::fprintf(stderr, "[settings] the CON record was not written: %s\n", reason.c_str());
}

void refusedRecord() {
    exinfo::LogTrace("ZVK_INITYP_PUTCON: record refused (a pixel size or grey slope is not above 0 or above " +
                     std::to_string(static_cast<int>(kMaxConReal)) + ", as given or as written with three decimals)");
}

// Writes the record (all eight keys in one replacement of the file) when
// `when` accepts the file as it is under the file's lock (null: always), then
// replaces the overlay copy and tells the listeners.
WriteOver writeRecord(const TConRecord& con, const std::function<bool(const plat::ProfileSnapshot&)>& when) {
    // The file is written with the library lock released: the live pass and
    // the host's calls never wait for the disk. Writers take turns, so the
    // overlay copy ends as the record the file ends with; a writer's turn and
    // the file's lock are taken within one wait.
    kxb::ReleaseAllGuard unlocked;
    const plat::SettingsWriteWait oneWait;
    std::unique_lock writer(g_writeMutex, std::defer_lock);
    if (!plat::takeWithinSettingsLockWait([&] { return writer.try_lock(); })) {
        notWritten(EWOULDBLOCK);
        return WriteOver::failed;
    }
    // Field order as the record.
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
    bool accepted = true;
    const bool written = when ? plat::profileWriteKeysWhen(kSection, entries, when, accepted)
                              : plat::profileWriteKeys(kSection, entries);
    if (!written) {
        notWritten(errno);
        return WriteOver::failed;
    }
    if (!accepted) return WriteOver::laterWrite;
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
    return WriteOver::written;
}

}  // namespace

bool writeCon(const TConRecord& con) {
    if (!usableRecord(con)) {
        refusedRecord();
        return false;
    }
    if (t_writeWatch && !t_writeWatch(con)) {
        exinfo::LogTrace("ZVK_INITYP_PUTCON: " + plat::settingsFilePath("ZVK_KX.ini") +
                         " not written: the record it would replace could not be kept");
        return false;
    }
    return writeRecord(con, nullptr) == WriteOver::written;
}

WriteOver writeConOver(const TConRecord& con, std::span<const TConRecord> expected) {
    if (!usableRecord(con)) {
        refusedRecord();
        return WriteOver::refused;
    }
    return writeRecord(con, [&](const plat::ProfileSnapshot& now) {
        const TConRecord held = readCon(now);
        for (const TConRecord& e : expected)
            if (sameStored(held, e)) return true;
        return false;
    });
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
