// The CON record a calibration began from, kept on disk beside the settings
// file for as long as the calibration runs. Its passes write trial pixel
// sizes and thresholds into the settings file; a calibration killed before
// its end would leave them there. The keeping process holds an advisory lock
// on the file (released by the kernel when the process dies, however it
// dies), so a later start tells a calibration still running from one whose
// owner is gone, and puts the record back only in the second case.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ZVK_KXBd.h"
#include "platform/exceptioninfo.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "station/kx.h"

namespace kx {

namespace {

constexpr const char* kFileName = "ZVK_KX.ini.before-calibration";
// The last line of a whole record: a file without it was cut short before
// anything of the calibration reached the settings file.
constexpr std::string_view kEndLine = "end";
constexpr size_t kMaxFileBytes = 4096;
// Opening races with a start that removes a stale file: a few tries.
constexpr int kOpenAttempts = 5;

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

// Reals in their shortest exact form, so the record comes back bit for bit.
std::string recordText(const TConRecord& con) {
    std::string text;
    for (const IntField& f : kIntFields) text += std::string(f.key) + "=" + std::to_string(con.*f.member) + "\n";
    for (const RealField& f : kRealFields) {
        char number[32];
        const auto end = std::to_chars(number, number + sizeof number, con.*f.member).ptr;
        text += std::string(f.key) + "=" + std::string(number, end) + "\n";
    }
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

// The record a whole file holds; nothing for a file cut short.
std::optional<TConRecord> parseRecord(std::string_view text) {
    const std::string lastLine = "\n" + std::string(kEndLine) + "\n";
    if (text.size() < lastLine.size() || text.substr(text.size() - lastLine.size()) != lastLine) return std::nullopt;
    TConRecord con{};
    for (const IntField& f : kIntFields) {
        const auto v = valueOf(text, f.key);
        if (!v || !parseWhole(*v, con.*f.member)) return std::nullopt;
    }
    for (const RealField& f : kRealFields) {
        const auto v = valueOf(text, f.key);
        if (!v || !parseWhole(*v, con.*f.member)) return std::nullopt;
    }
    return con;
}

std::string readAll(int fd) {
    std::string text(kMaxFileBytes, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    return text;
}

bool writeText(int fd, const std::string& text) { return plat::writeAllBytes(fd, text.data(), text.size()); }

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
    ~FdCloser() { ::close(fd_); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

bool ownerAlive(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

}  // namespace

bool restoreLeftRecord() {
    const std::string path = keptRecordPath();
    const int fd = openLocked(path, false);
    if (fd < 0) {
        if (errno != ENOENT && !ownerAlive(errno))
            report(path + " is not read: " + std::strerror(errno));
        return false;
    }
    const FdCloser closer(fd);
    const std::optional<TConRecord> left = parseRecord(readAll(fd));
    if (left && ZVK_INITYP_PUTCON(&*left) != 0) {
        report("a calibration did not finish, and the CON record it began from was not put back: tried again at "
               "the next start");
        return false;
    }
    ::unlink(path.c_str());
    plat::syncFolderOf(path);
    if (!left) return false;
    report("a calibration did not finish: the CON record it began from is put back");
    return true;
}

KeptConRecord::~KeptConRecord() { release(); }

bool KeptConRecord::keep(const TConRecord& record) {
    release();
    const std::string path = keptRecordPath();
    const int fd = openLocked(path, true);
    if (fd < 0) {
        // Another calibration keeps the record it began from: that one stays.
        if (!ownerAlive(errno)) report(path + " is not written: " + std::strerror(errno));
        return false;
    }
    // A record that could not be put back is older than ours: it stays for the next start.
    if (parseRecord(readAll(fd))) {
        ::close(fd);
        return false;
    }
    if (::ftruncate(fd, 0) != 0 || !writeText(fd, recordText(record)) || ::fsync(fd) != 0) {
        report(path + " is not written: " + std::strerror(errno));
        ::unlink(path.c_str());
        ::close(fd);
        return false;
    }
    plat::syncFolderOf(path);
    fd_ = fd;
    path_ = path;
    return true;
}

void KeptConRecord::release() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());  // still locked: nobody takes it for a left record meanwhile
    plat::syncFolderOf(path_);
    ::close(fd_);
    fd_ = -1;
}

void KeptConRecord::leave() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace kx
