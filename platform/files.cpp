#include "platform/files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

namespace plat {

namespace {

constexpr mode_t kNewFileMode = 0600;
// Links followed at most in a chain (as the kernel does).
constexpr int kMaxLinkHops = 40;

// Puts a descriptor opened non-blocking back to blocking mode.
bool makeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int refuse(int fd, int error) {
    ::close(fd);
    errno = error;
    return -1;
}

int errorForNonRegular(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : EINVAL; }

// Opens a path that holds no symbolic link (as writablePath gives it) so
// that a link put into it since is not followed either: the kernel refuses
// every link along it (without that service, at least the last name's).
int openWithoutLinks(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        struct open_how how {};
        how.flags = static_cast<uint64_t>(flags);
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        how.resolve = RESOLVE_NO_SYMLINKS;
        fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
        if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = ::open(path.c_str(), flags | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int openChecked(const std::string& path, int flags, FilePlace place, bool writing) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    flags |= O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd;
    if (writing) {
        const std::optional<std::string> where = writablePath(path, place != FilePlace::Fixed);
        if (!where) return -1;
        fd = openWithoutLinks(*where, flags, kNewFileMode);
    } else {
        if (place == FilePlace::Fixed) flags |= O_NOFOLLOW;
        do {
            fd = ::open(path.c_str(), flags, kNewFileMode);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(fd, errno);
    if (!S_ISREG(st.st_mode)) return refuse(fd, errorForNonRegular(st));
    if (writing && st.st_nlink > 1) return refuse(fd, EMLINK);
    if (!makeBlocking(fd)) return refuse(fd, errno);
    return fd;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int openForReading(const std::string& path, FilePlace place) {
    return openChecked(path, O_RDONLY, place, false);
}

int openForWriting(const std::string& path, WriteMode mode, FilePlace place) {
    const int fd = openChecked(path, O_WRONLY | O_CREAT | (mode == WriteMode::Append ? O_APPEND : 0), place, true);
    if (fd >= 0 && mode == WriteMode::Truncate && ::ftruncate(fd, 0) != 0) return refuse(fd, errno);
    return fd;
}

int openForUpdating(const std::string& path, FilePlace place, bool create) {
    return openChecked(path, O_RDWR | (create ? O_CREAT : 0), place, true);
}

std::FILE* openStreamForReading(const std::string& path, FilePlace place) {
    const int fd = openForReading(path, place);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) refuse(fd, errno);
    return f;
}

std::FILE* openStreamForWriting(const std::string& path, WriteMode mode, FilePlace place) {
    const int fd = openForWriting(path, mode, place);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode == WriteMode::Append ? "ab" : "wb");
    if (!f) refuse(fd, errno);
    return f;
}

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, size_t maxBytes, FilePlace place) {
    const int fd = openForReading(path, place);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != bytes.size()) return std::nullopt;
    return bytes;
}

namespace {

// Writes all bytes through `write` (the part left, how far in); false on any
// failure, a write that takes nothing counting as a full disk.
template <class Write>
bool writeAllThrough(const void* data, size_t size, Write write) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(p + done, size - done, done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool writeAllBytesAt(int fd, const void* data, size_t size, uint64_t position) {
    return writeAllThrough(data, size, [&](const uint8_t* p, size_t n, size_t done) {
        return ::pwrite(fd, p, n, static_cast<off_t>(position + done));
    });
}

size_t readBytesAt(int fd, void* data, size_t size, uint64_t position) {
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool writeAllBytes(int fd, const void* data, size_t size) {
    return writeAllThrough(data, size, [&](const uint8_t* p, size_t n, size_t) { return ::write(fd, p, n); });
}

bool appendToLog(const std::string& path, std::string_view text) {
    const int fd = openForWriting(path, WriteMode::Append, FilePlace::Fixed);
    if (fd < 0) return false;
    const bool written = writeAllBytes(fd, text.data(), text.size());
    ::close(fd);
    return written;
}

namespace {

// The link refused last on this thread, for writeErrorText.
thread_local std::string t_refusedLink;

std::deque<std::string> componentsOf(const std::string& path) {
    std::deque<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) parts.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// `folder` + "/" + name, where the folder "" is the root.
std::string joined(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string ownerText(uid_t uid) { return "user " + std::to_string(uid); }

// Whether the process's user may follow the link at `linkPath` (in the
// folder `folder`, which holds no link) that points at `target`: the rule
// the kernel applies to links in shared folders, with the owner of what the
// link points at in place of the folder's owner. A link of root's only root
// could have laid, who may write anything anyway: every user follows it.
// False with the refusal noted for writeErrorText.
bool mayFollow(const std::string& linkPath, const struct stat& link, const std::string& folder,
               const std::string& target) {
    if (link.st_uid == ::geteuid() || link.st_uid == 0) return true;
    const std::string pointed = target.front() == '/' ? target : joined(folder, target);
    struct stat st {};
    const bool there = ::lstat(pointed.c_str(), &st) == 0;
    if (there && st.st_uid == link.st_uid) return true;
    t_refusedLink = "the symbolic link \"" + linkPath + "\" belongs to " + ownerText(link.st_uid) +
                    (there ? ", what it points at to " + ownerText(st.st_uid) : ", and it points at nothing") +
                    ": not followed for a write of " + ownerText(::geteuid());
    return false;
}

}  // namespace

std::optional<std::string> writablePath(const std::string& path, bool followLast) {
    t_refusedLink.clear();
    std::deque<std::string> rest = componentsOf(path);
    // The part resolved so far: no link in it. "" is the root.
    std::string done = !path.empty() && path.front() == '/' ? "" : ".";
    int hops = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            const size_t slash = done.find_last_of('/');
            if (done == "." || done == ".." || done.ends_with("/.."))
                done += "/..";
            else if (slash != std::string::npos)
                done.erase(slash);
            continue;
        }
        const std::string next = joined(done, name);
        struct stat st {};
        const bool there = ::lstat(next.c_str(), &st) == 0;
        if (!there || !S_ISLNK(st.st_mode)) {
            // No link here; below a name that is missing (a new file) or
            // cannot be looked at the rest stands as it is.
            done = next;
            if (!there)
                for (; !rest.empty(); rest.pop_front()) done = joined(done, rest.front());
            continue;
        }
        if (rest.empty() && !followLast) {
            errno = ELOOP;
            return std::nullopt;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(next.c_str(), buf, sizeof buf - 1);
        if (n <= 0 || ++hops > kMaxLinkHops) {
            errno = ELOOP;
            return std::nullopt;
        }
        const std::string target(buf, static_cast<size_t>(n));
        if (!mayFollow(next, st, done, target)) {
            errno = kUntrustedLink;
            return std::nullopt;
        }
        std::deque<std::string> inserted = componentsOf(target);
        rest.insert(rest.begin(), inserted.begin(), inserted.end());
        if (target.front() == '/') done.clear();
    }
    return done.empty() ? std::string("/") : done;
}

std::string writeErrorText(int error) {
    if (error == kUntrustedLink && !t_refusedLink.empty()) return t_refusedLink;
    return std::strerror(error);
}

bool replaceFileContents(const std::string& path, std::span<const uint8_t> bytes, std::string* reason) {
    const auto fail = [&](const std::string& what) {
        const int error = errno;
        if (reason) *reason = what + ": " + writeErrorText(error);
        errno = error;
        return false;
    };
    if (path.empty()) {
        errno = ENOENT;
        return fail("no file name");
    }
    const std::optional<std::string> target = writablePath(path);
    if (!target) return fail("not written");
    // Everything below happens in the target's folder, opened once without
    // a link: a link put into the path meanwhile leads nowhere.
    const size_t slash = target->find_last_of('/');
    const std::string name = slash == std::string::npos ? *target : target->substr(slash + 1);
    const int dir = openWithoutLinks(folderOf(*target), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir < 0) return fail("cannot open the folder");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } dirCloser{dir};
    mode_t mode = kNewFileMode;
    bool existed = false;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        existed = true;
        if (!S_ISREG(st.st_mode)) {
            errno = errorForNonRegular(st);
            return fail("not a regular file");
        }
        if (st.st_nlink > 1) {
            errno = EMLINK;
            return fail("more than one hard link");
        }
        // The file's own permission decides, for every user (root included).
        const bool writable = ::geteuid() == 0 ? (st.st_mode & 0222) != 0
                                               : ::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) == 0;
        if (!writable) {
            errno = EACCES;
            return fail("the file may not be written");
        }
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail("cannot look at the file");
    }
    const std::string temp = name + kTemporaryMark + std::to_string(::getpid());
    ::unlinkat(dir, temp.c_str(), 0);  // left by an earlier process of the same id
    int fd;
    do {
        fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail("cannot make the temporary file");
    const auto discard = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(dir, temp.c_str(), 0);
        errno = error;
        return fail(what);
    };
    // Owner and group as the file had them, where this writer may set them
    // (root: both; an owner: a group of its own), so that a replacement by
    // root leaves a user's file the user's. Before the mode: a change of
    // owner clears the set-id bits.
    if (existed && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    if (::fchmod(fd, mode) != 0) return discard("cannot keep the mode");
    if (!writeAllBytes(fd, bytes.data(), bytes.size())) return discard("cannot write");
    if (::fsync(fd) != 0) return discard("cannot write through");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlinkat(dir, temp.c_str(), 0);
        errno = error;
        return fail("cannot write");
    }
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(dir, temp.c_str(), 0);
        errno = error;
        return fail("cannot replace the file");
    }
    // The rename itself reaches the disk with its folder.
    ::fsync(dir);
    return true;
}

void syncFolderOf(const std::string& path) {
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

std::string temporaryNameFor(const std::string& target) {
    return target + kTemporaryMark + std::to_string(::getpid());
}

bool writeFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
    return replaceFileContents(path, bytes, nullptr);
}

}  // namespace plat
