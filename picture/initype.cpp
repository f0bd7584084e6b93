#include "picture/initype.h"

#include <atomic>
#include <charconv>
#include <cfloat>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/files.h"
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
    ConField field;
    int32_t TConRecord::*member;
    const char* keyRead;
    const char* keyWritten;
    int32_t fallback;
};
struct RealField {
    ConField field;
    float TConRecord::*member;
    const char* keyRead;
    const char* keyWritten;
    const char* fallbackText;
    float fallback;
};

constexpr IntField kIntFields[] = {
    {ConField::GrauKanteX, &TConRecord::GrauKanteX, "GRAUKANTEX", "GrauKanteX", 110},
    {ConField::GrauKanteY, &TConRecord::GrauKanteY, "GRAUKANTEY", "GrauKanteY", 110},
    {ConField::Us, &TConRecord::Us, "Us", "US", 4},
    {ConField::Os, &TConRecord::Os, "Os", "OS", 38},
};
constexpr RealField kRealFields[] = {
    {ConField::uProPiX, &TConRecord::uProPiX, "uProPiX", "uProPiX", "15", 15.0f},
    {ConField::uProPiY, &TConRecord::uProPiY, "uProPiY", "uProPiY", "15", 15.0f},
    {ConField::GwXProMy, &TConRecord::GwXProMy, "GwXProMy", "GwXProMy", "2.84", 2.84f},
    {ConField::GwYProMy, &TConRecord::GwYProMy, "GwYProMy", "GwYProMy", "4.5", 4.5f},
};
static_assert(std::size(kIntFields) + std::size(kRealFields) == kConFieldCount, "one row per field of the record");

const IntField* intRow(ConField field) {
    for (const IntField& f : kIntFields)
        if (f.field == field) return &f;
    return nullptr;
}

const RealField* realRow(ConField field) {
    for (const RealField& f : kRealFields)
        if (f.field == field) return &f;
    return nullptr;
}

template <typename T>
bool parseWhole(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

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

HeldCon heldCon(const plat::ProfileSnapshot& file) {
    HeldCon held;
    held.record = readCon(file);
    held.sectionMissing = !file.hasSection(kSection);
    // A field is unread where its reading gives the default whatever the default is.
    for (const auto& f : kIntFields)
        held.unread.set(static_cast<size_t>(f.field), file.integer(kSection, f.keyRead, INT32_MIN) == INT32_MIN &&
                                                          file.integer(kSection, f.keyRead, INT32_MAX) == INT32_MAX);
    for (const auto& f : kRealFields) {
        const float v = realOfText(file.string(kSection, f.keyRead, ""), NAN);  // no text reads as NaN
        held.unread.set(static_cast<size_t>(f.field), !file.hasKey(kSection, f.keyRead) || std::isnan(v));
    }
    return held;
}

}  // namespace

ConFields conFields(std::initializer_list<ConField> fields) {
    ConFields set;
    for (const ConField f : fields) set.set(static_cast<size_t>(f));
    return set;
}

const char* conKey(ConField field) {
    if (const IntField* f = intRow(field)) return f->keyWritten;
    return realRow(field)->keyWritten;
}

std::optional<ConField> conFieldOfKey(std::string_view key) {
    for (size_t i = 0; i < kConFieldCount; ++i)
        if (key == conKey(conFieldAt(i))) return conFieldAt(i);
    return std::nullopt;
}

std::string exactFieldText(const TConRecord& con, ConField field) {
    if (const IntField* f = intRow(field)) return std::to_string(con.*f->member);
    char number[32];
    const auto end = std::to_chars(number, number + sizeof number, con.*realRow(field)->member).ptr;
    return std::string(number, end);
}

bool readExactFieldText(std::string_view text, ConField field, TConRecord& con) {
    if (const IntField* f = intRow(field)) {
        int32_t v = 0;
        if (!parseWhole(text, v)) return false;
        con.*f->member = v;
        return true;
    }
    float v = 0;
    if (!parseWhole(text, v)) return false;
    con.*realRow(field)->member = v;
    return true;
}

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

void copyConField(const TConRecord& from, ConField field, TConRecord& to) {
    if (const IntField* f = intRow(field))
        to.*f->member = from.*f->member;
    else
        to.*realRow(field)->member = from.*realRow(field)->member;
}

TConRecord storedForm(const TConRecord& con) {
    TConRecord stored = con;
    for (const auto& f : kRealFields) stored.*f.member = realOfText(formatConReal(con.*f.member), f.fallback);
    return stored;
}

bool sameStoredField(const TConRecord& a, const TConRecord& b, ConField field) {
    if (const IntField* f = intRow(field)) return a.*f->member == b.*f->member;
    const auto member = realRow(field)->member;
    return storedForm(a).*member == storedForm(b).*member;
}

bool sameStored(const TConRecord& a, const TConRecord& b) {
    for (size_t i = 0; i < kConFieldCount; ++i)
        if (!sameStoredField(a, b, conFieldAt(i))) return false;
    return true;
}

namespace {

// Pixel sizes and grey slopes above 0 and at most kMaxConReal, as given and
// as the file will hold them, among the fields to be written.
bool usableFields(const TConRecord& con, ConFields fields) {
    const TConRecord stored = storedForm(con);
    for (const auto& f : kRealFields) {
        if (!fields.test(static_cast<size_t>(f.field))) continue;
        for (const float v : {con.*f.member, stored.*f.member})
            if (!(v > 0.0f && v <= kMaxConReal)) return false;
    }
    return true;
}

// Logs a write that did not reach the file, with the settings layer's errno.
void notWritten(int error) {
    const std::string reason =
        error == EWOULDBLOCK ? "another writer held the file's lock for " +
                                   std::to_string(plat::kSettingsLockWait.count()) + " ms"
                             : plat::writeErrorText(error);
    exinfo::LogTrace("ZVK_INITYP_PUTCON: " + plat::settingsFilePath("ZVK_KX.ini") + " not written: " + reason);
    std::fprintf(stderr, "[settings] the CON record was not written: %s\n", reason.c_str());
}

void refusedRecord() {
    exinfo::LogTrace("ZVK_INITYP_PUTCON: record refused (a pixel size or grey slope is not above 0 or above " +
                     std::to_string(static_cast<int>(kMaxConReal)) + ", as given or as written with three decimals)");
}

}  // namespace

ConFieldsWrite writeConFields(const TConRecord& values, const std::function<ConFields(const HeldCon& held)>& choose) {
    // The file is written with the library lock released: the live pass and
    // the host's calls never wait for the disk. Writers take turns, so the
    // overlay copy ends as the record the file ends with; a writer's turn and
    // the file's lock are taken within one wait.
    kxb::ReleaseAllGuard unlocked;
    const plat::SettingsWriteWait oneWait;
    ConFieldsWrite out;
    std::unique_lock writer(g_writeMutex, std::defer_lock);
    if (!plat::takeWithinSettingsLockWait([&] { return writer.try_lock(); })) {
        notWritten(EWOULDBLOCK);
        return out;
    }
    bool refused = false;
    const bool written = plat::profileWriteKeysFrom(kSection, [&](const plat::ProfileSnapshot& now) {
        out.held = heldCon(now);
        const ConFields chosen = choose(out.held);
        std::vector<plat::ProfileEntry> entries;
        refused = !usableFields(values, chosen);
        if (refused) return entries;
        out.written = chosen;
        // In record order, integers as "%i", reals as formatConReal.
        for (size_t i = 0; i < kConFieldCount; ++i) {
            const ConField field = conFieldAt(i);
            if (!chosen.test(i)) continue;
            const IntField* f = intRow(field);
            entries.push_back({conKey(field), f ? std::to_string(values.*f->member)
                                                : formatConReal(values.*realRow(field)->member)});
        }
        return entries;
    });
    if (!written) {
        notWritten(errno);
        out.written.reset();
        return out;
    }
    if (refused) {
        refusedRecord();
        out.result = ConWriteResult::refused;
        return out;
    }
    out.result = ConWriteResult::written;
    if (out.written.none()) return out;
    TConRecord now = out.held.record;
    for (size_t i = 0; i < kConFieldCount; ++i)
        if (out.written.test(i)) copyConField(values, conFieldAt(i), now);
    kxb::LibGuard guard;
    ensureLoaded();
    g_copies.overlay = now;
    g_generation.fetch_add(1);

    std::vector<ConChangedListener> listeners;
    {
        std::lock_guard lock(g_listenerMutex);
        for (const auto& [id, l] : g_listeners) listeners.push_back(l);
    }
    for (const auto& l : listeners) l(now);
    return out;
}

bool writeConFields(const TConRecord& values, ConFields fields) {
    if (!usableFields(values, fields)) {
        refusedRecord();
        return false;
    }
    const ConFieldsWrite w = writeConFields(values, [fields](const HeldCon&) { return fields; });
    return w.result == ConWriteResult::written && w.written == fields;
}

bool writeCon(const TConRecord& con) { return writeConFields(con, kAllConFields); }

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
