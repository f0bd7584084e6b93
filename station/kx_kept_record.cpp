// The CON record a calibration began from, kept on disk beside the settings
// file for as long as the calibration runs. Its passes write trial pixel
// sizes and thresholds into the settings file; a calibration killed before
// its end would leave them there. The keeping process holds an advisory lock
// on the file (released by the kernel when the process dies, however it
// dies), so a later start tells a calibration still running from one whose
// owner is gone, and puts the record back only in the second case.
//
// Every record the calibration writes is noted in the file before it is
// written (two slots, the one not holding what the settings file holds now
// taken next), so the file always names what the calibration may have left.
// The record is put back only over one of those: a record anybody else wrote
// after it (a host, the configuration tool, an editor) stands.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZVK_KXBd.h"
#include "picture/initype.h"
#include "platform/exceptioninfo.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "station/kx.h"

namespace kx {

namespace {

constexpr const char* kFileName = "ZVK_KX.ini.before-calibration";
// A kept file that cannot be put back is renamed to its name, this mark and
// the first free number.
constexpr const char* kSetAsideMark = ".not-put-back.";
constexpr int kMaxSetAsideNumber = 9999;
// The last line of the record the calibration began from: a file without it
// was cut short before anything of the calibration reached the settings file.
constexpr std::string_view kEndLine = "end";
// A record the calibration is about to write: one line of fixed length,
// blanks filling it up, its last field a check of the others.
constexpr std::string_view kWroteMark = "wrote";
constexpr size_t kSlotBytes = 192;
constexpr int kSlots = 2;
constexpr size_t kMaxFileBytes = 4096;
// Opening races with a start that removes a stale file: a few tries.
constexpr int kOpenAttempts = 5;
// The caption of the calibration's messages.
constexpr const char* kCaption = "calib";

struct IntField {
    const char* key;
    int32_t TConRecord::*member;
};
struct RealField {
    const char* key;
    float TConRecord::*member;
};
constexpr IntField kIntFields[] = {{"GrauKanteX", &TConRecord::GrauKanteX},
                                   {"GrauKanteY", &TConRecord::GrauKanteY},
                                   {"US", &TConRecord::Us},
                                   {"OS", &TConRecord::Os}};
constexpr RealField kRealFields[] = {{"uProPiX", &TConRecord::uProPiX},
                                     {"uProPiY", &TConRecord::uProPiY},
                                     {"GwXProMy", &TConRecord::GwXProMy},
                                     {"GwYProMy", &TConRecord::GwYProMy}};

std::string keptRecordPath() { return plat::settingsFilePath(kFileName); }

void report(const std::string& text) {
    exinfo::LogTrace(text);
    std::fprintf(stderr, "[settings] %s\n", text.c_str());
}

std::string realText(float v) {
    char number[32];
    const auto end = std::to_chars(number, number + sizeof number, v).ptr;
    return std::string(number, end);
}

// Reals in their shortest exact form, so the record comes back bit for bit.
std::string recordText(const TConRecord& con) {
    std::string text;
    for (const IntField& f : kIntFields) text += std::string(f.key) + "=" + std::to_string(con.*f.member) + "\n";
    for (const RealField& f : kRealFields) text += std::string(f.key) + "=" + realText(con.*f.member) + "\n";
    text += std::string(kEndLine) + "\n";
    return text;
}

// The value of `key=` on a line of its own, or nothing.
std::optional<std::string_view> valueOf(std::string_view text, std::string_view key) {
    for (size_t at = 0; at < text.size();) {
        const size_t eol = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, eol - at);
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
            return line.substr(key.size() + 1);
        at = eol + 1;
    }
    return std::nullopt;
}

template <typename T>
bool parseWhole(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

uint64_t checkOf(std::string_view text) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string slotText(uint64_t number, const TConRecord& con) {
    std::string text = std::string(kWroteMark) + " " + std::to_string(number);
    for (const IntField& f : kIntFields) text += " " + std::to_string(con.*f.member);
    for (const RealField& f : kRealFields) text += " " + realText(con.*f.member);
    text += " " + std::to_string(checkOf(text));
    text.resize(kSlotBytes - 1, ' ');
    return text + "\n";
}

struct Slot {
    uint64_t number = 0;
    TConRecord record{};
};

// A whole slot's record; nothing for a slot never written or torn.
std::optional<Slot> parseSlot(std::string_view text) {
    if (text.size() != kSlotBytes || text.back() != '\n') return std::nullopt;
    text.remove_suffix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const size_t lastBlank = text.rfind(' ');
    if (lastBlank == std::string_view::npos) return std::nullopt;
    uint64_t check = 0;
    if (!parseWhole(text.substr(lastBlank + 1), check) || check != checkOf(text.substr(0, lastBlank)))
        return std::nullopt;
    std::vector<std::string_view> fields;
    for (size_t at = 0; at <= lastBlank;) {
        const size_t blank = text.find(' ', at);
        fields.push_back(text.substr(at, blank - at));
        at = blank + 1;
    }
    if (fields.size() != 2 + std::size(kIntFields) + std::size(kRealFields) || fields[0] != kWroteMark)
        return std::nullopt;
    Slot slot;
    if (!parseWhole(fields[1], slot.number)) return std::nullopt;
    size_t i = 2;
    for (const IntField& f : kIntFields)
        if (!parseWhole(fields[i++], slot.record.*f.member)) return std::nullopt;
    for (const RealField& f : kRealFields)
        if (!parseWhole(fields[i++], slot.record.*f.member)) return std::nullopt;
    return slot;
}

// What a kept file holds: the record the calibration began from and the
// records it noted before writing them.
struct Kept {
    TConRecord before{};
    std::vector<TConRecord> written;
    // The records the settings file may hold from the calibration.
    std::vector<TConRecord> left() const {
        std::vector<TConRecord> all{before};
        all.insert(all.end(), written.begin(), written.end());
        return all;
    }
};

// Nothing for a file cut short while its first record was written;
// `unreadable` for a file that ends its first record but does not hold one.
struct Parsed {
    std::optional<Kept> kept;
    bool unreadable = false;
};

Parsed parseKept(std::string_view text) {
    Parsed parsed;
    const std::string endLine = std::string(kEndLine) + "\n";
    size_t end = std::string_view::npos;
    if (text.substr(0, endLine.size()) == endLine) {
        end = 0;
    } else {
        const size_t found = text.find("\n" + endLine);
        if (found != std::string_view::npos) end = found + 1;
    }
    if (end == std::string_view::npos) return parsed;
    const std::string_view header = text.substr(0, end);
    Kept kept;
    for (const IntField& f : kIntFields) {
        const auto v = valueOf(header, f.key);
        if (!v || !parseWhole(*v, kept.before.*f.member)) {
            parsed.unreadable = true;
            return parsed;
        }
    }
    for (const RealField& f : kRealFields) {
        const auto v = valueOf(header, f.key);
        if (!v || !parseWhole(*v, kept.before.*f.member)) {
            parsed.unreadable = true;
            return parsed;
        }
    }
    const size_t slots = end + endLine.size();
    for (int i = 0; i < kSlots; ++i) {
        const size_t at = slots + static_cast<size_t>(i) * kSlotBytes;
        if (at >= text.size()) break;
        if (const auto slot = parseSlot(text.substr(at, kSlotBytes))) kept.written.push_back(slot->record);
    }
    parsed.kept = kept;
    return parsed;
}

std::string readAll(int fd) {
    std::string text(kMaxFileBytes, '\0');
    text.resize(plat::readBytesAt(fd, text.data(), text.size(), 0));
    return text;
}

bool writeTextAt(int fd, const std::string& text, off_t at) {
    return plat::writeAllBytesAt(fd, text.data(), text.size(), static_cast<uint64_t>(at)) && ::fsync(fd) == 0;
}

bool sameFile(int fd, const std::string& path) {
    struct stat opened {}, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The file at `path` opened and locked without waiting, the name still naming
// the file that was locked (a start may remove a file between our open and
// our lock). -1 with errno: ENOENT no file, EWOULDBLOCK a live process keeps
// it; the opening's own refusals (no regular file, a second hard link, a
// link at this fixed place) as plat::openForUpdating gives them.
int openLocked(const std::string& path, bool create) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = plat::openForUpdating(path, plat::FilePlace::Fixed, create);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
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
    for (int n = 1; n <= kMaxSetAsideNumber; ++n) {
        const std::string aside = path + kSetAsideMark + std::to_string(n);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            plat::syncFolderOf(path);
            report(path + " cannot be put back (" + why + "): set aside as " + aside);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// How a kept record ended.
enum class Ending {
    nothingWritten,    // cut short before the calibration wrote anything: removed
    putBack,           // the record it began from is in the settings again
    laterWriteStands,  // the settings hold a record written after the calibration's
    setAside,          // it could not be put back: renamed, reported
    left,              // the write failed: the file stays for the next try
    refused,           // neither put back nor set aside
};

// Puts the record of an open, locked kept file back over what its
// calibration left, and removes the file, sets it aside or leaves it.
// `dead`: a calibration that did not finish (said in the log).
Ending endKept(const std::string& path, std::string_view text, bool dead) {
    const Parsed parsed = parseKept(text);
    if (!parsed.kept) {
        if (!parsed.unreadable) {
            removeKept(path);
            return Ending::nothingWritten;
        }
        return setAside(path, "not a record") ? Ending::setAside : Ending::refused;
    }
    const std::vector<TConRecord> left = parsed.kept->left();
    switch (initype::writeConOver(parsed.kept->before, left)) {
        case initype::WriteOver::written:
            removeKept(path);
            if (dead) report("a calibration did not finish: the CON record it began from is put back");
            return Ending::putBack;
        case initype::WriteOver::laterWrite:
            removeKept(path);
            report(std::string(dead ? "a calibration did not finish" : "a calibration ended") +
                   ": the CON record was written again after it and stands; the record it began from is dropped");
            return Ending::laterWriteStands;
        case initype::WriteOver::refused:
            return setAside(path, "its record may not be stored") ? Ending::setAside : Ending::refused;
        case initype::WriteOver::failed:
            break;
    }
    report(std::string(dead ? "a calibration did not finish" : "a calibration ended") +
           ", and the CON record it began from was not put back: tried again at the next start");
    return Ending::left;
}

}  // namespace

bool restoreLeftRecord() {
    const std::string path = keptRecordPath();
    const int fd = openLocked(path, false);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || ownerAlive(error)) return false;
        if (!notAKeptFile(error) || !setAside(path, std::strerror(error)))
            report(path + " is not read: " + std::strerror(error));
        return false;
    }
    const FdCloser closer(fd);
    return endKept(path, readAll(fd), true) == Ending::putBack;
}

KeptConRecord::~KeptConRecord() { release(); }

bool KeptConRecord::keep(TConRecord& record, std::string& why) {
    release();
    const std::string path = keptRecordPath();
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = openLocked(path, true);
        if (fd < 0) {
            const int error = errno;
            if (ownerAlive(error)) {
                why = "Eine andere Kalibrierung dieser Station läuft.";
                return false;
            }
            if (notAKeptFile(error)) {
                if (setAside(path, std::strerror(error))) continue;
                why = "\"" + path + "\" einer früheren Kalibrierung kann weder zurückgeschrieben noch beiseitegelegt werden (" +
                      std::strerror(errno) + ").";
                return false;
            }
            why = "Der CON-Datensatz kann nicht in \"" + path + "\" gesichert werden (" + std::strerror(error) + ").";
            return false;
        }
        const std::string text = readAll(fd);
        if (!text.empty()) {
            // A calibration that did not finish left it: its record goes back first.
            const Ending ending = endKept(path, text, true);
            ::close(fd);
            if (ending == Ending::left || ending == Ending::refused) {
                why = "\"" + path + "\" einer früheren Kalibrierung kann weder zurückgeschrieben noch beiseitegelegt werden.";
                return false;
            }
            continue;
        }
        // Read with the file locked, after any put-back: the record the calibration begins from.
        record = initype::readCon();
        const std::string header = recordText(record);
        if (!writeTextAt(fd, header, 0)) {
            why = "Der CON-Datensatz kann nicht in \"" + path + "\" gesichert werden (" + std::strerror(errno) + ").";
            removeKept(path);
            ::close(fd);
            return false;
        }
        plat::syncFolderOf(path);
        fd_ = fd;
        path_ = path;
        headerBytes_ = header.size();
        slots_.clear();
        return true;
    }
    why = "\"" + path + "\" wird von einem anderen Programm immer wieder ersetzt.";
    return false;
}

bool KeptConRecord::noteWrite(const TConRecord& record) {
    if (fd_ < 0) return false;
    // The slot that does not hold what the settings file holds now: that
    // record stays named until the new one has replaced it.
    const TConRecord now = initype::readCon();
    size_t slot = slots_.size();
    if (slots_.size() == static_cast<size_t>(kSlots)) {
        const bool firstHeld = initype::sameStored(slots_[0].record, now);
        const bool secondHeld = initype::sameStored(slots_[1].record, now);
        if (firstHeld != secondHeld)
            slot = firstHeld ? 1 : 0;
        else
            slot = slots_[0].number < slots_[1].number ? 0 : 1;
    }
    const uint64_t number = ++written_;
    const off_t at = static_cast<off_t>(headerBytes_ + slot * kSlotBytes);
    if (!writeTextAt(fd_, slotText(number, record), at)) {
        report(path_ + " is not written: " + std::strerror(errno) + "; the CON record is not changed");
        return false;
    }
    if (slot == slots_.size())
        slots_.push_back({number, record});
    else
        slots_[slot] = {number, record};
    return true;
}

void KeptConRecord::putBack() {
    if (fd_ < 0) return;
    endKept(path_, readAll(fd_), false);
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
