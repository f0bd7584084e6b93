#include "platform/profile.h"
#include "platform/profile_snapshot.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/files.h"
#include "platform/folder_watch.h"
#include "platform/numeric.h"
#include "platform/paths.h"

namespace plat {

// One file as read: its lines (line ends removed) and whether it used CRLF.
struct IniText {
    std::vector<std::string> lines;
    bool crlf = false;
    bool exists = false;
    // What a lookup finds, by section and key folded to lower case: the
    // first section of a name counts, and in it the first line of a key.
    // Made for the readings that lookups use (not for a text being edited).
    std::unordered_map<std::string, std::string> values;
};

namespace {

// The change stamp that tells whether a cached copy is still the file.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    long long mtimeNs = -1;
    bool operator==(const Stamp&) const = default;
};

// A file as stamped: whether every change of it shows in its folder's
// watch (a regular file with no other name: no symbolic link, no second
// hard link through which it could be written elsewhere).
struct StampedFile {
    Stamp stamp;
    bool watchable = false;
};

// A cached reading: the stamp it was read under and the folder watch's mark
// when that stamp was taken (0: the file is stamped at every read).
struct CachedFile {
    Stamp stamp;
    std::shared_ptr<const IniText> text;
    uint64_t mark = 0;
};

std::mutex g_cacheMutex;  // guards the cache; never held during file I/O
std::map<std::string, CachedFile, std::less<>> g_cache;

Stamp stampFrom(const struct stat& st) {
    Stamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

std::optional<StampedFile> stampOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return StampedFile{stampFrom(st), false};
    }
    return StampedFile{stampFrom(st), S_ISREG(st.st_mode) && st.st_nlink == 1};
}

IniText parse(const std::string& bytes) {
    IniText t;
    t.exists = true;
    size_t start = 0;
    bool sawLf = false, allCrlf = true;
    while (start < bytes.size()) {
        size_t nl = bytes.find('\n', start);
        std::string line = bytes.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (nl != std::string::npos) {
            sawLf = true;
            if (line.empty() || line.back() != '\r') allCrlf = false;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        t.lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    t.crlf = sawLf && allCrlf;
    return t;
}

// The file's text; nothing (errno set) when it is there but cannot be read
// whole. A missing file is an empty text that does not exist.
std::optional<IniText> readWholeFile(const std::string& path) {
    FILE* f = openStreamForReading(path);
    if (!f) {
        if (errno == ENOENT) return IniText{};
        return std::nullopt;
    }
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        errno = EIO;
        return std::nullopt;
    }
    return parse(bytes);
}

// For readers: a file that cannot be read gives what a missing one gives.
IniText readFile(const std::string& path) {
    std::optional<IniText> t = readWholeFile(path);
    return t ? std::move(*t) : IniText{};
}

// Current contents of the file at path, or null when there is none. A
// cached reading serves while the folder's watch has seen no change since
// the reading was confirmed; else while the file's stamp is unchanged.
// `folder` is the folder that holds it.
void indexValues(IniText& t);

std::shared_ptr<const IniText> current(const std::string& path, const std::string& folder) {
    const uint64_t mark = folderwatch::markOf(folder);
    if (mark != 0) {
        std::lock_guard lock(g_cacheMutex);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.mark == mark) return it->second.text;
    }
    const auto stamped = stampOf(path);
    // A change after the mark was taken moves the mark, so the stamp taken
    // after it confirms the reading until the mark moves.
    const uint64_t confirmedMark = stamped && stamped->watchable ? mark : 0;
    {
        std::lock_guard lock(g_cacheMutex);
        if (!stamped) {
            g_cache.erase(path);
            return nullptr;
        }
        auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.stamp == stamped->stamp) {
            it->second.mark = confirmedMark;
            return it->second.text;
        }
    }
    auto read = std::make_shared<IniText>(readFile(path));
    indexValues(*read);
    std::shared_ptr<const IniText> text = std::move(read);
    // Re-stamp after reading: a file replaced meanwhile is read again next time.
    const auto after = stampOf(path);
    if (after && after->stamp == stamped->stamp) {
        std::lock_guard lock(g_cacheMutex);
        g_cache[path] = {stamped->stamp, text, confirmedMark};
    }
    return text;
}

// Current contents of a settings file (empty when there is none). A bare
// name is read under its own spelling when the folder holds it; only a name
// the folder lacks is looked for in other spellings.
std::shared_ptr<const IniText> currentOf(std::string_view file) {
    if (file.find('/') == std::string_view::npos) {
        const std::string dir = settingsDir();
        std::string exact = dir;
        exact += '/';
        exact += file;
        if (auto text = current(exact, dir)) return text;
    }
    const std::string path = settingsFilePath(file);
    if (auto text = current(path, folderOf(path))) return text;
    static const auto missing = std::make_shared<const IniText>();
    return missing;
}

// The files read on this thread while a ProfileReadScope lives, by the name
// they were asked for (a piece of work reads a few files: a list is enough,
// and it keeps its room between scopes).
struct ReadScopeMemo {
    int depth = 0;
    std::vector<std::pair<std::string, std::shared_ptr<const IniText>>> files;
};
thread_local ReadScopeMemo t_readScope;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Section name of a "[name]" line, or nothing.
std::optional<std::string_view> sectionOf(std::string_view line) {
    std::string_view t = trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// Key and value of a "key=value" line, or nothing (comments start with ';').
std::optional<std::pair<std::string_view, std::string_view>> keyValueOf(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
}

// Range of lines [first, end) of a section's body; first == npos when missing.
struct SectionSpan {
    size_t header = std::string::npos;
    size_t end = 0;
};

SectionSpan findSection(const std::vector<std::string>& lines, std::string_view section) {
    SectionSpan span;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto s = sectionOf(lines[i]);
        if (!s) continue;
        if (span.header != std::string::npos) {
            span.end = i;
            return span;
        }
        if (equalNoCase(*s, section)) span.header = i;
    }
    span.end = lines.size();
    return span;
}

// The index key of a section's key: both folded to lower case (names match
// without regard to case), a line end between them (no name holds one).
std::string valueKey(std::string_view section, std::string_view key) {
    std::string k;
    k.reserve(section.size() + key.size() + 1);
    const auto fold = [&k](std::string_view name) {
        for (const char c : name) k.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    };
    fold(section);
    k.push_back('\n');
    fold(key);
    return k;
}

void indexValues(IniText& t) {
    std::unordered_set<std::string> sectionsSeen;
    std::string_view section;
    bool firstOfItsName = false;
    for (const std::string& line : t.lines) {
        if (const auto s = sectionOf(line)) {
            section = *s;
            firstOfItsName = sectionsSeen.insert(valueKey(section, "")).second;
            continue;
        }
        if (!firstOfItsName) continue;
        if (const auto kv = keyValueOf(line)) t.values.emplace(valueKey(section, kv->first), kv->second);
    }
}

std::optional<std::string> lookup(const IniText& t, std::string_view section, std::string_view key) {
    const auto it = t.values.find(valueKey(section, key));
    if (it == t.values.end()) return std::nullopt;
    return it->second;
}

std::string textOf(const IniText& t) {
    std::string bytes;
    const char* eol = t.crlf ? "\r\n" : "\n";
    for (const auto& l : t.lines) {
        bytes += l;
        bytes += eol;
    }
    return bytes;
}

// Removes what writers of the file that died left behind. Only called with
// the file's lock held, so no live writer is between making its temporary
// file and renaming it.
void removeDeadTemporaries(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = folderOf(target);
    const std::string prefix = target.substr(slash == std::string::npos ? 0 : slash + 1) + kTemporaryMark;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

// The lock of one settings file, held for a scope: a lock file beside it
// (target + ".lock") locked with flock. Every taking opens the lock file
// anew, so two threads of one process exclude each other as two processes
// do, and writers of different files never wait for each other. A writer
// that cannot take it within kSettingsLockWait (another writer stopped or
// stuck while it holds it) gives up: held() is false, errno EWOULDBLOCK.
class FileLock {
public:
    explicit FileLock(const std::string& target) {
        const std::string lockPath = target + ".lock";
        fd_ = openForWriting(lockPath, WriteMode::Append, FilePlace::Fixed);
        if (fd_ < 0 && errno == ENOENT) {
            // The folder went away behind our back: make it again.
            const size_t slash = target.find_last_of('/');
            if (slash != std::string::npos && slash > 0) {
                std::error_code ec;
                std::filesystem::create_directories(target.substr(0, slash), ec);
            }
            fd_ = openForWriting(lockPath, WriteMode::Append, FilePlace::Fixed);
        }
        if (fd_ < 0) return;
        // The lock file belongs to whoever owns the settings file, so a lock
        // file that root made never keeps the file's owner from writing it.
        giveSettingsOwner(fd_, target);
        int error = EWOULDBLOCK;
        takeWithinSettingsLockWait([&] {
            held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
            if (held_) return true;
            if (errno == EWOULDBLOCK || errno == EINTR) return false;  // held elsewhere: wait
            error = errno;
            return true;  // a failure that waiting does not mend
        });
        if (held_) return;
        ::close(fd_);
        fd_ = -1;
        errno = error;
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// Runs an edit of the file under its lock; the edit sees the file as it is
// now, never a cached copy, and its result replaces the file in one step. A
// settings file that is a symbolic link is edited at its target. A file that
// is there but cannot be read is never replaced (a replacement would drop
// what it holds). False (errno set) when the file was not replaced.
template <typename Edit>
bool editFile(std::string_view file, Edit edit) {
    const std::string path = settingsFilePath(file);
    // A link along the way the writer may not trust is not followed: the
    // file is not written (writeErrorText names the link).
    const std::optional<std::string> writable = writablePath(path);
    if (!writable) return false;
    const std::string& target = *writable;
    bool ok = false;
    int error = 0;
    {
        FileLock lock(target);
        if (!lock.held()) {
            error = errno;
        } else {
            removeDeadTemporaries(target);
            std::optional<IniText> t = readWholeFile(target);
            if (!t) {
                error = errno;
            } else if (edit(*t)) {
                const std::string bytes = textOf(*t);
                ok = replaceFileContents(
                    target, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
                error = errno;
            } else {
                ok = true;
            }
        }
    }
    {
        std::lock_guard lock(g_cacheMutex);
        g_cache.erase(path);
        g_cache.erase(target);
    }
    t_readScope.files.clear();
    if (!ok) errno = error;
    return ok;
}

std::shared_ptr<const IniText> snapshot(std::string_view file) {
    if (t_readScope.depth == 0) return currentOf(file);
    for (const auto& [name, text] : t_readScope.files)
        if (name == file) return text;
    auto text = currentOf(file);
    t_readScope.files.emplace_back(std::string(file), text);
    return text;
}

// Sets key=value in the section, making section and key when missing.
void setKey(IniText& t, std::string_view section, std::string_view key, std::string_view value) {
    std::string line = std::string(key) + "=" + std::string(value);
    SectionSpan span = findSection(t.lines, section);
    if (span.header == std::string::npos) {
        if (!t.lines.empty() && !trim(t.lines.back()).empty()) t.lines.emplace_back();
        t.lines.push_back("[" + std::string(section) + "]");
        t.lines.push_back(line);
        return;
    }
    size_t lastContent = span.header;
    for (size_t i = span.header + 1; i < span.end; ++i) {
        auto kv = keyValueOf(t.lines[i]);
        if (kv && equalNoCase(kv->first, key)) {
            t.lines[i] = line;
            return;
        }
        if (!trim(t.lines[i]).empty()) lastContent = i;
    }
    t.lines.insert(t.lines.begin() + static_cast<long>(lastContent + 1), line);
}

}  // namespace

namespace {

// The deadline of the outermost SettingsWriteWait on this thread.
struct WriteWaitScope {
    int depth = 0;
    std::chrono::steady_clock::time_point deadline{};
};
thread_local WriteWaitScope t_writeWait;

}  // namespace

SettingsWriteWait::SettingsWriteWait() {
    if (t_writeWait.depth++ == 0) t_writeWait.deadline = std::chrono::steady_clock::now() + kSettingsLockWait;
}

SettingsWriteWait::~SettingsWriteWait() { --t_writeWait.depth; }

bool takeWithinSettingsLockWait(const std::function<bool()>& attempt) {
    const auto deadline = t_writeWait.depth > 0 ? t_writeWait.deadline
                                                : std::chrono::steady_clock::now() + kSettingsLockWait;
    // A writer holds a lock for a few milliseconds: short pauses at first.
    auto pause = std::chrono::microseconds(200);
    while (!attempt()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
    return true;
}

ProfileReadScope::ProfileReadScope() { ++t_readScope.depth; }

ProfileReadScope::~ProfileReadScope() {
    if (--t_readScope.depth == 0) t_readScope.files.clear();
}

ProfileSnapshot::ProfileSnapshot(std::string_view file) : text_(snapshot(file)) {}

ProfileSnapshot::ProfileSnapshot(std::shared_ptr<const IniText> text) : text_(std::move(text)) {}

int32_t ProfileSnapshot::integer(std::string_view section, std::string_view key, int32_t def) const {
    auto v = lookup(*text_, section, key);
    if (!v) return def;
    auto n = parseLeadingInt(*v);
    return n ? *n : def;
}

std::string ProfileSnapshot::string(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = lookup(*text_, section, key);
    if (!v) return std::string(def);
    std::string s = *v;
    if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\'')))
        s = s.substr(1, s.size() - 2);
    return s;
}

bool ProfileSnapshot::hasKey(std::string_view section, std::string_view key) const {
    return lookup(*text_, section, key).has_value();
}

bool ProfileSnapshot::hasSection(std::string_view section) const {
    return findSection(text_->lines, section).header != std::string::npos;
}

int32_t profileInt(std::string_view section, std::string_view key, int32_t def, std::string_view file) {
    return ProfileSnapshot(file).integer(section, key, def);
}

std::string profileString(std::string_view section, std::string_view key, std::string_view def,
                          std::string_view file) {
    return ProfileSnapshot(file).string(section, key, def);
}

bool profileWrite(std::string_view section, std::string_view key, std::string_view value,
                  std::string_view file) {
    return editFile(file, [&](IniText& t) {
        setKey(t, section, key, value);
        return true;
    });
}

bool profileWriteKeys(std::string_view section, std::span<const ProfileEntry> entries, std::string_view file) {
    return editFile(file, [&](IniText& t) {
        for (const auto& e : entries) setKey(t, section, e.key, e.value);
        return true;
    });
}

bool profileWriteKeysFrom(std::string_view section,
                          const std::function<std::vector<ProfileEntry>(const ProfileSnapshot& now)>& entriesFor,
                          std::string_view file) {
    return editFile(file, [&](IniText& t) {
        auto now = std::make_shared<IniText>(t);
        indexValues(*now);
        const std::vector<ProfileEntry> entries = entriesFor(ProfileSnapshot(std::move(now)));
        for (const auto& e : entries) setKey(t, section, e.key, e.value);
        return !entries.empty();
    });
}

void giveSettingsOwner(int fd, const std::string& settingsPath) {
    // Only through links the process may follow for a write: no other
    // user's link makes a kept or lock file someone else's.
    const std::optional<std::string> target = writablePath(settingsPath);
    struct stat file {}, given {};
    if (!target || ::stat(target->c_str(), &file) != 0 || ::fstat(fd, &given) != 0) return;
    if (file.st_uid != given.st_uid || file.st_gid != given.st_gid) (void)::fchown(fd, file.st_uid, file.st_gid);
}

bool profileDelete(std::string_view section, std::string_view key, std::string_view file) {
    return editFile(file, [&](IniText& t) {
        SectionSpan span = findSection(t.lines, section);
        if (span.header == std::string::npos) return false;
        if (key.empty()) {
            t.lines.erase(t.lines.begin() + static_cast<long>(span.header),
                          t.lines.begin() + static_cast<long>(span.end));
            return true;
        }
        for (size_t i = span.header + 1; i < span.end; ++i) {
            auto kv = keyValueOf(t.lines[i]);
            if (kv && equalNoCase(kv->first, key)) {
                t.lines.erase(t.lines.begin() + static_cast<long>(i));
                return true;
            }
        }
        return false;
    });
}

std::vector<std::string> profileKeys(std::string_view section, std::string_view file) {
    auto t = snapshot(file);
    std::vector<std::string> keys;
    SectionSpan span = findSection(t->lines, section);
    if (span.header == std::string::npos) return keys;
    for (size_t i = span.header + 1; i < span.end; ++i)
        if (auto kv = keyValueOf(t->lines[i])) keys.emplace_back(kv->first);
    return keys;
}

std::vector<std::string> profileLines(std::string_view file, bool* exists) {
    auto t = snapshot(file);
    if (exists) *exists = t->exists;
    return t->lines;
}

bool profileWriteLines(std::string_view file, const std::vector<std::string>& lines) {
    return editFile(file, [&](IniText& t) {
        t.lines = lines;
        return true;
    });
}

bool profileEditLines(std::string_view file,
                      const std::function<bool(std::vector<std::string>& lines, bool exists)>& edit) {
    bool edited = false;
    const bool written = editFile(file, [&](IniText& t) {
        edited = edit(t.lines, t.exists);
        return edited;
    });
    return edited && written;
}

}  // namespace plat
