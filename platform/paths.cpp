#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace plat {

namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

std::string home() { return envOr("HOME", "/tmp"); }

// mkdir -p; errors are left to whoever opens a file there. Settings are read
// many times a second (every display), so an existing directory costs one
// stat and no mkdir per component.
void makeDirs(const std::string& path, mode_t mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty()) ::mkdir(cur.c_str(), mode);
        }
        if (i < path.size()) cur.push_back(path[i]);
    }
}

std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

namespace {

long long mtimeNsOf(const struct stat& st) {
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Settings are read several times a frame. A folder that was made once is taken as there; writers make it again when
// a write into it fails (settings files) or open fails (logs).
void ensureDir(const std::string& dir) {
    static std::mutex madeMutex;
    static std::map<std::string, bool> made;
    thread_local std::string lastOnThisThread;  // the folder this thread found made last
    if (dir == lastOnThisThread) return;
    {
        std::lock_guard lock(madeMutex);
        if (made.count(dir)) {
            lastOnThisThread = dir;
            return;
        }
    }
    makeDirs(dir, 0755);
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::lock_guard lock(madeMutex);
        made[dir] = true;
        lastOnThisThread = dir;
    }
}

}  // namespace

std::string settingsDir() {
    std::string dir = envOr("ZVK_SETTINGS_DIR", "");
    if (dir.empty()) dir = envOr("XDG_CONFIG_HOME", home() + "/.config") + "/zvk";
    dir = withoutTrailingSlash(dir);
    ensureDir(dir);
    return dir;
}

std::string dataDir() {
    std::string dir = envOr("ZVK_DATA_DIR", "");
    if (dir.empty()) dir = envOr("XDG_STATE_HOME", home() + "/.local/state") + "/zvk";
    dir = withoutTrailingSlash(dir);
    ensureDir(dir);
    return dir;
}

std::string privateTempDir() {
    std::string base = withoutTrailingSlash(envOr("TMPDIR", "/tmp"));
    std::string dir = base + "/zvk-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    // Refuse a directory that someone else owns or that others may enter:
    // fall back to a directory below the data directory.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        dir = dataDir() + "/tmp";
        ::mkdir(dir.c_str(), 0700);
        ::chmod(dir.c_str(), 0700);
    }
    return dir + "/";
}

std::string settingsFilePath(std::string_view name) {
    std::string n(name);
    if (n.find('/') != std::string::npos) return n;
    const std::string dir = settingsDir();
    // The name's spelling on disk, remembered until the directory changes
    // (its change time moves whenever an entry is added, removed or renamed).
    static std::mutex cacheMutex;
    static std::map<std::pair<std::string, std::string>, std::pair<long long, std::string>> cache;
    struct stat dst {};
    const bool haveDirStamp = ::stat(dir.c_str(), &dst) == 0;
    const auto key = std::make_pair(dir, n);
    if (haveDirStamp) {
        std::lock_guard lock(cacheMutex);
        auto it = cache.find(key);
        if (it != cache.end() && it->second.first == mtimeNsOf(dst)) return it->second.second;
    }
    std::string resolved = dir + "/" + n;
    if (DIR* d = ::opendir(dir.c_str())) {
        std::string found;
        while (dirent* e = ::readdir(d)) {
            if (::strcasecmp(e->d_name, n.c_str()) == 0) {
                found = e->d_name;
                if (found == n) break;
            }
        }
        ::closedir(d);
        if (!found.empty()) resolved = dir + "/" + found;
    }
    if (haveDirStamp) {
        std::lock_guard lock(cacheMutex);
        cache[key] = {mtimeNsOf(dst), resolved};
    }
    return resolved;
}

std::string fixedPath(std::string_view windowsPath) {
    std::string name(windowsPath);
    const size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") name = "unnamed";
    return dataDir() + "/" + name;
}

}  // namespace plat
