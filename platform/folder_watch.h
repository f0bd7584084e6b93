// Tells whether anything in a folder may have changed since a moment, from
// the kernel's change queue (inotify) instead of a stat of each file in it:
// one non-blocking read of the queue confirms every cached reading of the
// folder's settings files at once.
//
// A folder is watched only where the queue sees every change made to it: a
// path without symbolic links on a local file system, watched itself (entries
// made, changed, renamed or removed) and in each folder above it (renamed or
// removed). A folder elsewhere (a network file system, a path through a
// symbolic link), or while the queue cannot be had, is not watched: its
// files are stamped at every read as before. A change made through a shared
// memory mapping of a file, which the queue does not report, is not seen.
#pragma once

#include <cstdint>
#include <string>

namespace plat::folderwatch {

// A mark of the changes the watches have seen: it moves whenever one is
// queued in any watched folder, so two equal marks mean nothing changed
// between them. Every change completed before the call is counted. 0 when
// `folder` is not watched. A forked child starts its own watches.
uint64_t markOf(const std::string& folder);

}  // namespace plat::folderwatch
