// Settings files in the private-profile form ("[section]" lines and
// "key=value" lines). Section and key names match without regard to case;
// lines that are not understood are kept as they are; CRLF files are read and
// written back with CRLF. A file named by bare name lives in the settings
// directory (paths.h).
//
// Every read sees the current file (within a ProfileReadScope: the file as
// the scope's first read of it found it); reads never wait for writers.
// Writers of one file take its lock (a lock file beside it, locked across
// threads and processes alike; writers of different files never wait for
// each other) and replace the file atomically (temporary file + rename), so a
// reader never sees a torn file and two writers lose nothing. A write that
// cannot take the lock within kSettingsLockWait fails (errno EWOULDBLOCK): a
// writer stopped while it holds the lock holds up the others that long at
// most. A file that is there but cannot be read (no read permission, an I/O
// error, something other than a regular file) is never replaced. A
// replacement keeps the file's mode, and its owner and group where the
// writer may set them, goes to a symbolic link's target (only through links
// the writer may trust, files.h writablePath: else nothing is written, errno
// kUntrustedLink), leaves a file alone that the user may not write, and removes temporary files that writers
// which died left behind. Writes fsync: callers that hold a lock others wait
// for write after releasing it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"

namespace plat {

// How long a write waits for the lock of its file before it fails.
inline constexpr std::chrono::milliseconds kSettingsLockWait{2000};

// Tries to take a lock (`attempt` returns whether it did) again and again,
// with short pauses at first and longer ones while it stays taken, for at
// most kSettingsLockWait, or until the deadline of the thread's
// SettingsWriteWait. False when it was not taken by then.
ZVK_PLATFORM_API bool takeWithinSettingsLockWait(const std::function<bool()>& attempt);

// One wait for the whole of a settings write that takes several locks one
// after the other (a writer's turn in its process, then the file's lock):
// while a scope lives on a thread, every lock wait on that thread ends at the
// deadline the outermost scope took, kSettingsLockWait after it began, so the
// write waits that long in total, not that long for each lock.
class ZVK_PLATFORM_API SettingsWriteWait {
public:
    SettingsWriteWait();
    ~SettingsWriteWait();
    SettingsWriteWait(const SettingsWriteWait&) = delete;
    SettingsWriteWait& operator=(const SettingsWriteWait&) = delete;
};

// Settings reads of one piece of work: while a scope lives on a thread, the
// reads on that thread of a file the scope has already read see that same
// reading and cost no look at the file system; a write on the thread ends
// that, so the thread sees its own writes. Scopes nest; the outermost ends
// it. For short work that reads often, such as one window task or one
// display: a change another thread or process makes meanwhile is seen by the
// next piece of work.
class ZVK_PLATFORM_API ProfileReadScope {
public:
    ProfileReadScope();
    ~ProfileReadScope();
    ProfileReadScope(const ProfileReadScope&) = delete;
    ProfileReadScope& operator=(const ProfileReadScope&) = delete;
};

// Integer of a key: leading blanks, sign and digits of its value. The
// default only when the key is missing or its value starts with no number.
ZVK_PLATFORM_API int32_t profileInt(std::string_view section, std::string_view key, int32_t def,
                                    std::string_view file = "ZVK_KX.ini");

// Text of a key, blanks around it removed and a pair of surrounding quotes
// taken off; the default when the key is missing.
ZVK_PLATFORM_API std::string profileString(std::string_view section, std::string_view key,
                                           std::string_view def, std::string_view file = "ZVK_KX.ini");

// Writes key=value into the section, making section and key when missing.
// Returns false (errno set) when the file was not written: EWOULDBLOCK when
// its lock stayed taken, the reading's error for a file that cannot be read.
ZVK_PLATFORM_API bool profileWrite(std::string_view section, std::string_view key, std::string_view value,
                                   std::string_view file = "ZVK_KX.ini");

// One key and its value for profileWriteKeys.
struct ProfileEntry {
    std::string key;
    std::string value;
};

// Writes several keys of one section as one replacement of the file: a
// reader, and a file left by a writer killed at any moment, holds all of them
// or none. False (errno set) when the file was not replaced.
ZVK_PLATFORM_API bool profileWriteKeys(std::string_view section, std::span<const ProfileEntry> entries,
                                       std::string_view file = "ZVK_KX.ini");

// As profileWriteKeys, with the keys and values chosen by `entriesFor` from
// the file as it is under the write's lock (read whole then, never a cached
// copy), so that no write of another thread or process comes between the
// look and the write, and only the keys chosen are replaced. No entries
// chosen leaves the file as it is; that is no failure. False (errno set)
// when the file was not replaced for another reason.
class ProfileSnapshot;
ZVK_PLATFORM_API bool profileWriteKeysFrom(
    std::string_view section,
    const std::function<std::vector<ProfileEntry>(const ProfileSnapshot& now)>& entriesFor,
    std::string_view file = "ZVK_KX.ini");

// Gives the file open at `fd` the owner and group of the settings file at
// `settingsPath` (of its target, for a symbolic link), where this process may
// set them (root always): a file kept beside the settings file by root never
// keeps the settings' owner out. Nothing when the settings file is missing.
ZVK_PLATFORM_API void giveSettingsOwner(int fd, const std::string& settingsPath);

// Removes a key (or, with an empty key, a whole section).
ZVK_PLATFORM_API bool profileDelete(std::string_view section, std::string_view key,
                                    std::string_view file = "ZVK_KX.ini");

// The keys of a section in file order (empty when missing).
ZVK_PLATFORM_API std::vector<std::string> profileKeys(std::string_view section,
                                                      std::string_view file = "ZVK_KX.ini");

// The raw lines of a settings file as it is now (for readers that take a
// section as plain text, such as the palettes). Empty when the file is missing;
// `exists` tells the two apart.
ZVK_PLATFORM_API std::vector<std::string> profileLines(std::string_view file, bool* exists = nullptr);

// Replaces the whole file with the given lines (atomic, locked, as writes).
ZVK_PLATFORM_API bool profileWriteLines(std::string_view file, const std::vector<std::string>& lines);

// A read, change and replace of a whole file under the locks of the writes,
// so that nothing another writer does in between is lost: `edit` gets the
// raw lines as the file is now (and whether it exists) and changes them;
// returning false leaves the file as it is. True when the edit was made and
// written.
ZVK_PLATFORM_API bool profileEditLines(std::string_view file,
                                       const std::function<bool(std::vector<std::string>& lines, bool exists)>& edit);

}  // namespace plat
