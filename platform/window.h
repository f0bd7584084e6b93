// Windows and bitmaps, in place of the handles of the Windows graphics system.
//
// A host (a Qt widget, or a test) registers a window with its client size and
// gets an id. The window owns a back image of 32-bit pixels; the library draws
// and blits into it through a device context (platform/dc.h), each primitive
// under the window's mutex, and the host is told which rectangle changed. The
// callback runs on the thread that drew (often the live thread): the host
// copies the image on its own thread (readWindowImage) and never draws from
// inside the callback. The library never touches a widget.
//
// Bitmaps are memory pictures with ids for the calls that take a bitmap
// handle: 32-bit bitmaps can be drawn into and blitted from; 8-bit bitmaps
// keep their indices and a 256-entry colour table and can be blitted from.
//
// Ids are non-zero int32 values from one counter shared by windows, bitmaps
// and device contexts, so an id of the wrong kind is simply unknown. An
// unknown id acts like 0: the call does nothing and answers false or empty.
// Every function here may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/api.h"
#include "platform/image.h"

namespace plat {

// ---- Windows -----------------------------------------------------------------

// Registers a window whose client area is width x height (each 1..16384, at
// most 64 M pixels) with a black back image. Returns its id, 0 when refused.
ZVK_PLATFORM_API int32_t registerWindow(int width, int height);

// Forgets a window. Device contexts still open on it draw nothing from now on.
ZVK_PLATFORM_API bool unregisterWindow(int32_t window);

// New client size: the back image keeps its pixels at the top left, new area
// black; the whole window is reported changed.
ZVK_PLATFORM_API bool resizeWindow(int32_t window, int width, int height);

ZVK_PLATFORM_API bool isWindow(int32_t window);
ZVK_PLATFORM_API std::optional<Size> windowClientSize(int32_t window);

// The back image as a copy (empty for an unknown id).
ZVK_PLATFORM_API Image windowImage(int32_t window);

// Calls reader with the back image's pixels (0xXXRRGGBB words, top-down; the
// high byte is undefined), size and row stride in bytes, under the window's
// mutex, so a host can copy them into its own image without a second copy.
// The reader must not draw or call into this layer.
using ImageReader = std::function<void(const uint32_t* pixels, int width, int height, int strideBytes)>;
ZVK_PLATFORM_API bool readWindowImage(int32_t window, const ImageReader& reader);

// Change reports: called with the window and the changed rectangle (already
// clipped to the client area) after the drawing that changed it, outside the
// window's mutex, on the drawing thread. A per-window callback and a global
// one may both be set; an empty function removes one.
using ChangeCallback = std::function<void(int32_t window, const Rect& changed)>;
ZVK_PLATFORM_API bool setWindowChangeCallback(int32_t window, ChangeCallback callback);
ZVK_PLATFORM_API void setGlobalChangeCallback(ChangeCallback callback);

// ---- Bitmaps -----------------------------------------------------------------

enum class BitmapFormat { Indexed8, Rgb32 };

// A memory bitmap of width x height (limits as for windows), black (8-bit:
// all indices 0 with a grey colour table). Returns its id, 0 when refused.
ZVK_PLATFORM_API int32_t createBitmap(int width, int height, BitmapFormat format = BitmapFormat::Rgb32);
ZVK_PLATFORM_API bool deleteBitmap(int32_t bitmap);
ZVK_PLATFORM_API bool isBitmap(int32_t bitmap);
ZVK_PLATFORM_API std::optional<Size> bitmapSize(int32_t bitmap);
ZVK_PLATFORM_API std::optional<BitmapFormat> bitmapFormat(int32_t bitmap);

// Colour table of an 8-bit bitmap (false for 32-bit bitmaps).
ZVK_PLATFORM_API bool setBitmapColourTable(int32_t bitmap, const ColourTable& table);

// Sets all pixels of a bitmap from a device-independent picture of the same
// width and height (the set-bits call): into a 32-bit bitmap an 8-bit picture
// goes through its colour table, a 32-bit one unchanged; into an 8-bit bitmap
// only an 8-bit picture goes, its indices copied and its table taken over.
// False (and nothing changed) when sizes or formats do not fit.
ZVK_PLATFORM_API bool setBitmapBits(int32_t bitmap, const DibView& picture);

// Sets all pixels of a 32-bit bitmap row by row: fill gets each row y (0 =
// the top row) as width words to write (0xXXRRGGBB; the high byte is not
// kept). For conversions that would otherwise make a whole intermediate
// picture for setBitmapBits. Runs under the bitmap's mutex: fill must not
// draw or call into this layer. False (nothing changed) for an unknown or
// 8-bit bitmap.
using RowFill = std::function<void(int y, uint32_t* row, int width)>;
ZVK_PLATFORM_API bool fillBitmapRows(int32_t bitmap, const RowFill& fill);

// The bitmap as a 32-bit image copy (8-bit through its table); empty when unknown.
ZVK_PLATFORM_API Image bitmapImage(int32_t bitmap);

}  // namespace plat
