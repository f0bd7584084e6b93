// The one way the system opens a file, for reading or for writing.
//
// Only regular files: the name is opened non-blocking (a FIFO without a
// writer, a device or a folder can never hold the caller up) and checked
// with fstat before any byte is read or written; anything else is refused at
// once (errno EINVAL, EISDIR for a folder). At the system's fixed places
// (logs and working files in the data directory, the settings directory) no
// symbolic link is followed at the last name. A write goes through no link
// the process's user may not trust (writablePath), in the folders either. A
// file with more than one hard link is never written, so a log cannot be
// turned into a way to write someone else's file. Files are made with mode
// 0600, and truncated only after the checks.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"

namespace plat {

// Where a name comes from.
enum class FilePlace {
    Named,  // named by a host or a person: a symbolic link is followed
    Fixed,  // a fixed place of the system: a symbolic link there is refused
};

enum class WriteMode {
    Truncate,  // the file is emptied (after the checks) and written from the start
    Append,    // every write goes to the end
};

// The folder that holds path: "." for a bare name, "/" for a name at the root.
ZVK_PLATFORM_API std::string folderOf(const std::string& path);

// A file descriptor for reading, in blocking mode again after the checks, or
// -1 with errno set.
ZVK_PLATFORM_API int openForReading(const std::string& path, FilePlace place = FilePlace::Named);

// A file descriptor for writing, or -1 with errno set (EMLINK for a file
// with more than one hard link, ELOOP for a link at a fixed place).
ZVK_PLATFORM_API int openForWriting(const std::string& path, WriteMode mode, FilePlace place);

// A file descriptor for reading and writing, never truncated (a file read
// before it is rewritten in place), made when missing if create is true,
// with the checks of openForWriting; -1 with errno set (ENOENT: missing).
ZVK_PLATFORM_API int openForUpdating(const std::string& path, FilePlace place, bool create);

// Writes the folder that holds path through to the disk, so that a file made,
// renamed or removed there stays so after a crash.
ZVK_PLATFORM_API void syncFolderOf(const std::string& path);

// The same as stdio streams ("rb", "wb" or "ab"); null with errno set.
ZVK_PLATFORM_API std::FILE* openStreamForReading(const std::string& path, FilePlace place = FilePlace::Named);
ZVK_PLATFORM_API std::FILE* openStreamForWriting(const std::string& path, WriteMode mode, FilePlace place);

// The whole of a regular file of at most maxBytes; nothing when it cannot be
// opened or read, or is larger.
ZVK_PLATFORM_API std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, size_t maxBytes,
                                                                   FilePlace place = FilePlace::Named);

// Writes all bytes; false on any failure (a full disk, a file-size limit).
ZVK_PLATFORM_API bool writeAllBytes(int fd, const void* data, size_t size);
// The same at a place of the file, leaving its offset alone.
ZVK_PLATFORM_API bool writeAllBytesAt(int fd, const void* data, size_t size, uint64_t position);
// Reads up to size bytes from a place of the file, leaving its offset alone;
// how many it got (fewer at the end of the file or on an error).
ZVK_PLATFORM_API size_t readBytesAt(int fd, void* data, size_t size, uint64_t position);

// Appends text to a log at a fixed place of the system, made when missing,
// and closes it again, so the text is on disk when the call returns. False
// when the log cannot be opened or written; a log that fails never changes
// its caller's result.
ZVK_PLATFORM_API bool appendToLog(const std::string& path, std::string_view text);

// Where a write to `path` goes: the path with every symbolic link along it
// followed (the folders' and the chain at its last name), each link only
// when the process's user may trust it: the link belongs to that user, to
// root, or to the owner of what it points at (so no user's link leads
// another user's write into a file of a third). With `followLast` false a link at the last
// name is refused as well (ELOOP), as at the system's fixed places. Nothing
// with errno set when the write may not go there: kUntrustedLink for a link
// that may not be followed (writeErrorText names it), ELOOP for too many
// links. A name that is missing is kept as it stands (a new file).
inline constexpr int kUntrustedLink = EPERM;
ZVK_PLATFORM_API std::optional<std::string> writablePath(const std::string& path, bool followLast = true);

// What a write that failed with `error` failed for, for a message: for
// kUntrustedLink the link that was refused on this thread last, its owner and
// the owner of what it points at; else the system's text of the error.
ZVK_PLATFORM_API std::string writeErrorText(int error);

// Replaces a file with the bytes, so a reader sees the old file or the new
// one and a writer killed at any moment leaves the old one: a temporary file
// beside it (temporaryNameFor), written through to the disk, renamed over
// it. A symbolic link is replaced at its target, in the target's folder, and
// stays; a link the process's user may not trust (writablePath) is not
// followed, and nothing is written. The file's mode is kept (0600 for a new
// file), and so are its owner and group where the writer may set them (root
// always). A file the user may
// not write by its mode (whoever the user is), a name that stands for
// something other than a regular file and a file with more than one hard link
// are left alone. False with errno and a reason when the file was not
// replaced; it is then as it was.
ZVK_PLATFORM_API bool replaceFileContents(const std::string& path, std::span<const uint8_t> bytes,
                                          std::string* reason = nullptr);
ZVK_PLATFORM_API bool writeFileBytes(const std::string& path, std::span<const uint8_t> bytes);

// The temporary file a replacement of `target` by this process writes:
// target + kTemporaryMark + process id.
inline constexpr const char* kTemporaryMark = ".tmp.";
ZVK_PLATFORM_API std::string temporaryNameFor(const std::string& target);

}  // namespace plat
