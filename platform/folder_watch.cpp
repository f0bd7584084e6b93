#include "platform/folder_watch.h"

#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

namespace plat::folderwatch {

namespace {

// What a watched folder reports: every change of an entry in it (reads are
// not reported, so a reader never moves the mark), and its own end.
constexpr uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// What a folder above it reports: being renamed or removed, which puts
// another folder (or none) at the watched path.
constexpr uint32_t kAncestorEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// Events after which the watches no longer stand for the paths they were
// made for: they are all dropped and made again at the next question.
constexpr uint32_t kWatchesGone = IN_IGNORED | IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// File systems whose every change goes through this kernel's change queue.
bool isLocalFileSystem(const std::string& folder) {
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53UL:      // ext2, ext3, ext4
        case 0x58465342UL:  // xfs
        case 0x9123683EUL:  // btrfs
        case 0x01021994UL:  // tmpfs
        case 0xF2F52010UL:  // f2fs
            return true;
        default:
            return false;
    }
}

// The folder's path exactly as the kernel resolves it: no symbolic link, no
// "." or "..", no doubled slash.
bool isCanonical(const std::string& folder) {
    char resolved[PATH_MAX];
    return ::realpath(folder.c_str(), resolved) != nullptr && folder == resolved;
}

class Watches {
public:
    uint64_t markOf(const std::string& folder) {
        std::lock_guard lock(mutex_);
        drain();
        auto it = folders_.find(folder);
        if (it == folders_.end()) {
            const auto watched = watch(folder);
            if (!watched) return 0;  // a missing folder is asked again next time
            it = folders_.emplace(folder, *watched).first;
        }
        return it->second ? mark_ : 0;
    }

    // Around fork: the child must not read the parent's queue (it would take
    // the parent's events), so it starts without watches.
    void beforeFork() { mutex_.lock(); }
    void afterForkInParent() { mutex_.unlock(); }
    void afterForkInChild() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        unavailable_ = false;
        folders_.clear();
        ++mark_;
        mutex_.unlock();
    }

private:
    // Reads every queued event: any moves the mark; one that ends a watch
    // drops them all.
    void drain() {
        if (fd_ < 0) return;
        alignas(inotify_event) char buffer[4096];
        bool changed = false, gone = false;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            if (n < 0 && errno == EBADF) fd_ = -1;  // closed by someone else: its number is not ours to close
            if (n <= 0) {  // the queue is unusable: start afresh
                gone = true;
                break;
            }
            changed = true;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->mask & kWatchesGone) gone = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        if (changed || gone) ++mark_;
        if (gone) dropAll();
    }

    void dropAll() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        folders_.clear();
    }

    // Watches the folder and every folder above it. Nothing when the folder
    // is missing; false when it cannot be watched.
    std::optional<bool> watch(const std::string& folder) {
        if (::access(folder.c_str(), F_OK) != 0) return std::nullopt;
        if (!isCanonical(folder) || !isLocalFileSystem(folder) || !open()) return false;
        if (::inotify_add_watch(fd_, folder.c_str(), kFolderEvents) < 0) return false;
        for (size_t slash = folder.find_last_of('/'); slash != std::string::npos && slash > 0;
             slash = folder.find_last_of('/', slash - 1)) {
            if (::inotify_add_watch(fd_, folder.substr(0, slash).c_str(), kAncestorEvents) < 0) return false;
        }
        return true;
    }

    bool open() {
        if (fd_ >= 0) return true;
        if (unavailable_) return false;
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        unavailable_ = fd_ < 0;
        return fd_ >= 0;
    }

    std::mutex mutex_;
    int fd_ = -1;
    bool unavailable_ = false;  // no queue could be had (too many in use)
    uint64_t mark_ = 1;
    std::map<std::string, bool> folders_;  // watched or not, by path
};

Watches& watches() {
    static Watches* w = [] {
        auto* made = new Watches;  // lives to the end: threads may still read settings at exit
        ::pthread_atfork([] { watches().beforeFork(); }, [] { watches().afterForkInParent(); },
                         [] { watches().afterForkInChild(); });
        return made;
    }();
    return *w;
}

}  // namespace

uint64_t markOf(const std::string& folder) { return watches().markOf(folder); }

}  // namespace plat::folderwatch
