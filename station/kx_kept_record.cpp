// The CON record a calibration began from, kept on disk beside the settings
// file for as long as the calibration runs. Its passes write trial pixel
// sizes, thresholds and source settings into the settings file; a
// calibration killed before its end would leave them there. The keeping
// process holds a lock on the file (released by the kernel when the process
// dies, however it dies), so a later start tells a calibration still running
// from one whose owner is gone, and puts back only in the second case.
//
// The calibration writes through the keeper, which notes the fields and
// values it is about to write before they reach the settings file, and
// writes only while every field still holds the calibration's own value. A
// field is the calibration's for the put-back while it holds the value the
// calibration began from or one it noted: only then does it go back to the
// value the calibration began from. A field anybody else wrote since stands;
// a field (or the whole section) that is missing or holds no number is
// nobody's and goes back too.
//
// The file is a row of checked lines of one fixed length: the starting
// record first, then one line for each write noted, appended. A line cut
// short at the end is a note (or a start) whose write never began; any other
// line that does not check makes the file one that cannot tell what to put
// back, and it is set aside.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ZVK_KXBd.h"
#include "picture/initype.h"
#include "platform/exceptioninfo.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "station/kx.h"

namespace kx {

namespace {

using initype::ConField;
using initype::ConFields;

constexpr const char* kFileName = "ZVK_KX.ini.before-calibration";
// A kept file that cannot be put back is renamed to its name, this mark and
// the first free number.
constexpr const char* kSetAsideMark = ".not-put-back.";
constexpr int kMaxSetAsideNumber = 9999;
// Every line of the file: its words, a blank and the check of the words (16
// hexadecimal digits), blanks filling it up to this length with the line end.
constexpr size_t kLineBytes = 256;
constexpr size_t kCheckDigits = 16;
// The notes a file holds at most (a value the calibration wrote before is
// not noted again): a calibration that would note more ends as on a full disk.
constexpr size_t kMaxFileBytes = 4096 * kLineBytes;
// The first word of the starting record's line and of a note's line.
constexpr std::string_view kStartWord = "start";
constexpr std::string_view kWroteWord = "wrote";
// How the kept files of an earlier version began (they hold no check).
constexpr std::string_view kEarlierVersionStart = "GrauKanteX=";
// Opening races with a start that removes a stale file: a few tries.
constexpr int kOpenAttempts = 5;
// Bytes of the file locked (open-file-description locks, which exclude two
// openings in one process as in two): the first by whoever holds the file (a
// calibration, or a put-back), the second also by a put-back, taken before
// the first, so a calibration that is refused can say which of the two holds it.
constexpr off_t kHeldByte = 0;
constexpr off_t kPutBackByte = 1;

std::string keptRecordPath() { return plat::settingsFilePath(kFileName); }

void report(const std::string& text) {
    exinfo::LogTrace(text);
    std::fprintf(stderr, "[settings] %s\n", text.c_str());
}

// What the operator is told when the settings may still hold a calibration's
// trial values: in the message box of the calibration's caption, once for
// each kept file set aside and once for each kept file (by its identity)
// whose put-back could not be made (a start that fails again with the same
// file says nothing more).
constexpr const char* kOperatorCaption = "calib";
constexpr const char* kWhatItMeans =
    " Die Einstellungen können noch die Werte einer Kalibrierung enthalten, die nicht beendet wurde: "
    "die Pixelgröße sollte neu kalibriert werden.";

void tellOperator(const std::string& text) {
    plat::messageBox(text + kWhatItMeans, kOperatorCaption, plat::kMbOk | plat::kMbIconWarning);
}

void tellSetAside(const std::string& aside) {
    tellOperator("Die Werte, mit denen eine Kalibrierung begann, konnten nicht zurückgeschrieben werden; ihre "
                 "Sicherung liegt jetzt als \"" + aside + "\" beiseite.");
}

// Once for each kept file (or, when it cannot be opened, each name and error).
void tellNotPutBack(const std::string& identity) {
    static std::mutex told;
    static std::set<std::string> toldOf;
    {
        std::lock_guard lock(told);
        if (!toldOf.insert(identity).second) return;
    }
    tellOperator("Die Werte, mit denen eine Kalibrierung begann, konnten nicht in die Einstellungen "
                 "zurückgeschrieben werden; beim nächsten Start wird es wieder versucht.");
}

std::string identityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "unknown";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

uint64_t checkOf(std::string_view text) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// One line: the word, then key=value for each field of the set.
std::string lineText(std::string_view word, const TConRecord& values, ConFields fields) {
    std::string text(word);
    for (size_t i = 0; i < initype::kConFieldCount; ++i) {
        if (!fields.test(i)) continue;
        const ConField f = initype::conFieldAt(i);
        text += std::string(" ") + initype::conKey(f) + "=" + initype::exactFieldText(values, f);
    }
    char check[kCheckDigits + 1];
    std::snprintf(check, sizeof check, "%016" PRIx64, checkOf(text));
    text += std::string(" ") + check;
    text.resize(kLineBytes - 1, ' ');
    return text + "\n";
}

// A whole line that checks, begins with `word` and names each field at most
// once with an exact value; nothing otherwise.
std::optional<NotedWrite> parseLine(std::string_view text, std::string_view word) {
    if (text.size() != kLineBytes || text.back() != '\n') return std::nullopt;
    text.remove_suffix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const size_t lastBlank = text.rfind(' ');
    if (lastBlank == std::string_view::npos || text.size() - lastBlank - 1 != kCheckDigits) return std::nullopt;
    const std::string_view checkText = text.substr(lastBlank + 1);
    uint64_t check = 0;
    const auto [end, ec] = std::from_chars(checkText.data(), checkText.data() + checkText.size(), check, 16);
    const std::string_view words = text.substr(0, lastBlank);
    if (ec != std::errc{} || end != checkText.data() + checkText.size() || check != checkOf(words))
        return std::nullopt;
    NotedWrite line;
    size_t at = 0;
    for (bool first = true; at <= words.size(); first = false) {
        const size_t blank = std::min(words.find(' ', at), words.size());
        const std::string_view w = words.substr(at, blank - at);
        at = blank + 1;
        if (first) {
            if (w != word) return std::nullopt;
            continue;
        }
        const size_t eq = w.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const auto field = initype::conFieldOfKey(w.substr(0, eq));
        if (!field || line.fields.test(static_cast<size_t>(*field)) ||
            !initype::readExactFieldText(w.substr(eq + 1), *field, line.values))
            return std::nullopt;
        line.fields.set(static_cast<size_t>(*field));
    }
    if (line.fields.none()) return std::nullopt;
    return line;
}

// How a kept file reads.
struct Reading {
    enum class Kind {
        nothingWritten,  // its starting record cut short: nothing of the calibration reached the settings
        kept,
        damaged,  // a part that does not check: it cannot tell what to put back
    };
    Kind kind = Kind::nothingWritten;
    CalibrationWrites kept;
    std::string damage;  // for the report
};

Reading parseKept(std::string_view text) {
    Reading r;
    if (text.size() > kMaxFileBytes) {
        r.kind = Reading::Kind::damaged;
        r.damage = "larger than a kept record can be";
        return r;
    }
    const size_t lines = text.size() / kLineBytes;  // a line cut short at the end was never a write
    if (lines == 0) return r;
    const auto start = parseLine(text.substr(0, kLineBytes), kStartWord);
    if (!start || !start->fields.all()) {
        r.kind = Reading::Kind::damaged;
        r.damage = text.substr(0, kEarlierVersionStart.size()) == kEarlierVersionStart
                       ? "kept by an earlier version, without a check"
                       : "its starting record is damaged";
        return r;
    }
    r.kept.before = start->values;
    for (size_t k = 1; k < lines; ++k) {
        const auto note = parseLine(text.substr(k * kLineBytes, kLineBytes), kWroteWord);
        if (!note) {
            r.kind = Reading::Kind::damaged;
            r.damage = "its note of write " + std::to_string(k) + " is damaged";
            return r;
        }
        r.kept.noted.push_back(*note);
    }
    r.kind = Reading::Kind::kept;
    return r;
}

std::string namesOf(ConFields fields) {
    std::string names;
    for (size_t i = 0; i < initype::kConFieldCount; ++i)
        if (fields.test(i)) names += std::string(names.empty() ? "" : ", ") + initype::conKey(initype::conFieldAt(i));
    return names;
}

std::string readAll(int fd) {
    std::string text(kMaxFileBytes + 1, '\0');
    text.resize(plat::readBytesAt(fd, text.data(), text.size(), 0));
    return text;
}

bool writeTextAt(int fd, const std::string& text, size_t at) {
    return plat::writeAllBytesAt(fd, text.data(), text.size(), at) && ::fsync(fd) == 0;
}

bool sameFile(int fd, const std::string& path) {
    struct stat opened {}, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

struct flock byteLock(short type, off_t byte) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

// Locks one byte of the file without waiting; false (errno EWOULDBLOCK) when
// another opening holds it.
bool lockByte(int fd, off_t byte) {
    struct flock lock = byteLock(F_WRLCK, byte);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EACCES || errno == EAGAIN) errno = EWOULDBLOCK;
    return false;
}

bool byteHeldElsewhere(int fd, off_t byte) {
    struct flock lock = byteLock(F_WRLCK, byte);
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Who keeps the file when it cannot be had.
enum class Holder { nobody, calibration, putBack };

// The file at `path` opened and locked without waiting (for a put-back also
// its second byte, first), the name still naming the file that was locked (a
// start may remove a file between our open and our lock). -1 with errno:
// ENOENT no file, EWOULDBLOCK a live process keeps it (`holder` says who);
// the opening's own refusals (no regular file, a second hard link, a link at
// this fixed place) as plat::openForUpdating gives them.
int openLocked(const std::string& path, bool create, bool forPutBack, Holder& holder) {
    holder = Holder::nobody;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = plat::openForUpdating(path, plat::FilePlace::Fixed, create);
        if (fd < 0) return -1;
        if ((forPutBack && !lockByte(fd, kPutBackByte)) || !lockByte(fd, kHeldByte)) {
            const int e = errno;
            if (e == EWOULDBLOCK)
                holder = byteHeldElsewhere(fd, kPutBackByte) ? Holder::putBack : Holder::calibration;
            ::close(fd);
            errno = e;
            return -1;
        }
        if (sameFile(fd, path)) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

bool ownerAlive(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

// Refusals of the opening that no waiting mends: the name holds no regular
// file of its own (a link, a FIFO, a device, a folder, a second hard link).
bool notAKeptFile(int error) {
    return error == ELOOP || error == EINVAL || error == EISDIR || error == EMLINK || error == ENXIO;
}

void removeKept(const std::string& path) {
    ::unlink(path.c_str());
    plat::syncFolderOf(path);
}

// Renames what stands at the kept file's name to a name of its own (the
// first free number), so that the next calibration keeps its record again.
// Reported once, here. False (errno set) when it could not be renamed.
bool setAside(const std::string& path, const std::string& why) {
    // In the folder as the process may trust it for a write; the name
    // itself is renamed as it stands, a link too.
    const std::optional<std::string> folder = plat::writablePath(plat::folderOf(path));
    if (!folder) return false;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string from = *folder + "/" + name;
    for (int n = 1; n <= kMaxSetAsideNumber; ++n) {
        const std::string aside = path + kSetAsideMark + std::to_string(n);
        const std::string to = from + kSetAsideMark + std::to_string(n);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            plat::syncFolderOf(from);
            report(path + " cannot be put back (" + why + "): set aside as " + aside);
            tellSetAside(aside);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// How a kept record ended.
enum class Ending {
    nothingWritten,  // cut short before the calibration wrote anything: removed
    ended,           // every field it left holds the value it began from again; removed
    setAside,        // it could not be put back: renamed, reported
    left,            // the write failed: the file stays for the next try
    refused,         // neither put back nor set aside
};

struct Outcome {
    Ending ending = Ending::refused;
    ConFields putBack;  // the fields written back
};

// The one way a kept record ends, for the calibration's own end and for a
// calibration that did not finish (`dead`, said in the log): every field of
// section CON that still holds the value the calibration began from or a
// value it noted goes back to the value it began from; a field anybody else
// wrote since stands. Then the file is removed, set aside or left.
Outcome endKept(const std::string& path, std::string_view text, bool dead) {
    const std::string who = dead ? "a calibration did not finish" : "a calibration ended";
    const Reading reading = parseKept(text);
    switch (reading.kind) {
        case Reading::Kind::nothingWritten:
            removeKept(path);
            return {Ending::nothingWritten, {}};
        case Reading::Kind::damaged:
            return {setAside(path, reading.damage) ? Ending::setAside : Ending::refused, {}};
        case Reading::Kind::kept:
            break;
    }
    const CalibrationWrites& kept = reading.kept;
    // A section or field that is missing, or holds no number, is nobody's
    // value: it goes back to the value the calibration began from.
    ConFields stood, missing;
    const initype::ConFieldsWrite w = initype::writeConFields(kept.before, [&](const initype::HeldCon& held) {
        missing = held.sectionMissing ? initype::kAllConFields : held.unread;
        for (size_t i = 0; i < initype::kConFieldCount; ++i)
            stood.set(i, !missing.test(i) && !kept.leftByCalibration(held.record, i));
        return kept.toPutBack(held.record) | missing;
    });
    switch (w.result) {
        case initype::ConWriteResult::written: {
            removeKept(path);
            if (w.held.sectionMissing)
                report(who + ": section CON was missing; written in full with the values it began from");
            else if (missing.any())
                report(who + ": " + namesOf(missing) + " missing or not a number; put back to the values it began from");
            if ((w.written & ~missing).any() && dead)
                report(who + ": " + namesOf(w.written & ~missing) + " put back to the values it began from");
            if (stood.any()) report(who + ": " + namesOf(stood) + " written by another since, left as written");
            return {Ending::ended, w.written};
        }
        case initype::ConWriteResult::refused:
            return {setAside(path, "its record may not be stored") ? Ending::setAside : Ending::refused, {}};
        case initype::ConWriteResult::failed:
            break;
    }
    report(who + ", and the CON record it began from was not put back: tried again at the next start");
    return {Ending::left, {}};
}

}  // namespace

bool CalibrationWrites::leftByCalibration(const TConRecord& held, size_t field) const {
    const ConField f = initype::conFieldAt(field);
    if (initype::sameStoredField(held, before, f)) return true;
    for (const NotedWrite& n : noted)
        if (n.fields.test(field) && initype::sameStoredField(held, n.values, f)) return true;
    return false;
}

ConFields CalibrationWrites::toPutBack(const TConRecord& held) const {
    ConFields back;
    for (size_t i = 0; i < initype::kConFieldCount; ++i)
        if (!initype::sameStoredField(held, before, initype::conFieldAt(i)) && leftByCalibration(held, i)) back.set(i);
    return back;
}

bool restoreLeftRecord() {
    const std::string path = keptRecordPath();
    Holder holder;
    const int fd = openLocked(path, false, true, holder);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || ownerAlive(error)) return false;
        if (!notAKeptFile(error) || !setAside(path, std::strerror(error))) {
            report(path + " is not read: " + plat::writeErrorText(error));
            tellNotPutBack(path + " " + std::to_string(error));
        }
        return false;
    }
    const FdCloser closer(fd);
    const Outcome outcome = endKept(path, readAll(fd), true);
    if (outcome.ending == Ending::left || outcome.ending == Ending::refused) tellNotPutBack(identityOf(fd));
    return outcome.putBack.any();
}

KeptConRecord::~KeptConRecord() {
    // Neither put back nor released: the file stays for the next start, as
    // a killed calibration's does.
    if (fd_ >= 0) ::close(fd_);
}

bool KeptConRecord::keep(TConRecord& record, std::string& why) {
    release();
    const std::string path = keptRecordPath();
    const std::string cannotBeKept = "Der CON-Datensatz kann nicht in \"" + path + "\" gesichert werden";
    const std::string oldFileStays =
        "\"" + path + "\" einer früheren Kalibrierung kann weder zurückgeschrieben noch beiseitegelegt werden";
    // Settings the calibration could not write (a link along the way the
    // process may not trust) are not calibrated at all.
    if (!plat::writablePath(plat::settingsFilePath("ZVK_KX.ini"))) {
        why = "Die Einstellungen werden nicht geschrieben: " + plat::writeErrorText(errno) + ".";
        return false;
    }
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        Holder holder;
        const int fd = openLocked(path, true, false, holder);
        if (fd < 0) {
            const int error = errno;
            if (ownerAlive(error)) {
                why = holder == Holder::putBack
                          ? "Der CON-Datensatz einer nicht beendeten Kalibrierung wird gerade zurückgeschrieben."
                          : "Eine andere Kalibrierung dieser Station läuft.";
                return false;
            }
            if (notAKeptFile(error)) {
                if (setAside(path, std::strerror(error))) continue;
                why = oldFileStays + " (" + std::strerror(errno) + ").";
                return false;
            }
            why = cannotBeKept + " (" + plat::writeErrorText(error) + ").";
            return false;
        }
        const std::string text = readAll(fd);
        if (!text.empty()) {
            // A calibration that did not finish left it: its record goes back first.
            lockByte(fd, kPutBackByte);
            const Ending ending = endKept(path, text, true).ending;
            ::close(fd);
            if (ending == Ending::left || ending == Ending::refused) {
                why = oldFileStays + ".";
                return false;
            }
            continue;
        }
        plat::giveSettingsOwner(fd, plat::settingsFilePath("ZVK_KX.ini"));
        // Read with the file locked, after any put-back: the record the calibration begins from.
        record = initype::readCon();
        if (!writeTextAt(fd, lineText(kStartWord, record, initype::kAllConFields), 0)) {
            why = cannotBeKept + " (" + std::strerror(errno) + ").";
            removeKept(path);
            ::close(fd);
            return false;
        }
        plat::syncFolderOf(path);
        fd_ = fd;
        path_ = path;
        bytes_ = kLineBytes;
        writes_ = {record, {}};
        own_ = record;
        return true;
    }
    why = "\"" + path + "\" wird von einem anderen Programm immer wieder ersetzt.";
    return false;
}

KeptWrite KeptConRecord::write(const TConRecord& values, ConFields fields) {
    KeptWrite out;
    if (fd_ < 0) return out;
    // Only values the put-back would not know as the calibration's yet are noted.
    ConFields unknown;
    for (size_t i = 0; i < initype::kConFieldCount; ++i)
        unknown.set(i, fields.test(i) && !writes_.leftByCalibration(values, i));
    if (unknown.any()) {
        if (bytes_ + kLineBytes > kMaxFileBytes) {
            report(path_ + " holds as many writes as it can; the CON record is not changed");
            return out;
        }
        if (!writeTextAt(fd_, lineText(kWroteWord, values, unknown), bytes_)) {
            report(path_ + " is not written: " + std::strerror(errno) + "; the CON record is not changed");
            return out;
        }
        bytes_ += kLineBytes;
        writes_.noted.push_back({unknown, values});
    }
    ConFields changed;
    const initype::ConFieldsWrite w = initype::writeConFields(values, [&](const initype::HeldCon& held) {
        for (size_t i = 0; i < initype::kConFieldCount; ++i)
            changed.set(i, !initype::sameStoredField(held.record, own_, initype::conFieldAt(i)));
        return changed.any() ? ConFields{} : fields;
    });
    if (w.result != initype::ConWriteResult::written) return out;
    if (changed.any()) {
        out.result = KeptWrite::Result::changedByAnother;
        out.changed = changed;
        return out;
    }
    for (size_t i = 0; i < initype::kConFieldCount; ++i)
        if (fields.test(i)) initype::copyConField(values, initype::conFieldAt(i), own_);
    out.result = KeptWrite::Result::written;
    return out;
}

void KeptConRecord::putBack() {
    if (fd_ < 0) return;
    lockByte(fd_, kPutBackByte);
    const Ending ending = endKept(path_, readAll(fd_), false).ending;
    if (ending == Ending::left || ending == Ending::refused) tellNotPutBack(identityOf(fd_));
    ::close(fd_);
    fd_ = -1;
}

void KeptConRecord::release() {
    if (fd_ < 0) return;
    removeKept(path_);  // still locked: nobody takes it for a left record meanwhile
    ::close(fd_);
    fd_ = -1;
}

}  // namespace kx

extern "C" {

ZVK_KXBD_API int32_t KX_RESTORELEFTCON(void) {
    return exinfo::guardedExport("KX_RestoreLeftCon", int32_t{-1},
                                 [] { return int32_t{kx::restoreLeftRecord() ? 1 : 0}; });
}

}  // extern "C"
