// The DXF file chooser as the core opens it. The chooser itself is a dialog
// of the components library, reached through the platform's chooser hook
// (platform/hooks.h); without a host there is no chooser.
//
// OpenDxfChooser stills the picture (SCR_SELECTSOURCE(0)), lets the operator
// choose a file (with the library lock released, since the chooser is
// modal), loads the chosen file into the picture overlay and switches the
// live picture on again (SCR_SELECTSOURCE(1)).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dxfview {

// Bytes of the caller's path buffer, terminating zero included: chosen paths
// of up to 103 bytes are copied; a longer one is refused (nothing loaded).
inline constexpr size_t kPathBufferSize = 104;

// Opens the chooser with its top-left corner at (left, top), starting in the
// process's current folder. When a file was chosen and loaded into the
// picture overlay (hd::LoadPicture): the load's result (2001), and the file's
// path is copied into pathBuffer (at most kPathBufferSize bytes). Otherwise
// -1 and pathBuffer is left as it was: the operator left the chooser without
// a file (EXIT, Escape, the close box, OK with no file selected), no chooser
// is installed, the path does not fit, or the file could not be loaded. A
// null pathBuffer gives -1 without a chooser. Call it on the host's thread;
// the library lock may be held (it is released around the chooser).
int32_t OpenDxfChooser(char* pathBuffer, int32_t left, int32_t top);

}  // namespace dxfview
