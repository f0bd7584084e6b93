// Inside the window and bitmap registries: the surface a window or bitmap id
// names, shared by the registries (platform/window.cpp) and the device
// contexts (platform/dc.cpp). Not part of the library's API.
#pragma once

#include <cairo.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/image.h"
#include "platform/window.h"

namespace plat::detail {

struct Surface {
    enum class Kind { Window, Bitmap };

    Surface(Kind k, int32_t identity) : kind(k), id(identity) {}
    ~Surface() {
        if (image) cairo_surface_destroy(image);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    const Kind kind;
    const int32_t id;
    // Cleared when the id is unregistered or deleted; contexts still holding
    // the surface then draw nothing.
    std::atomic<bool> alive{true};

    std::mutex mutex;
    // ---- guarded by mutex ----
    cairo_surface_t* image = nullptr;  // RGB24; windows and 32-bit bitmaps
    int width = 0;
    int height = 0;
    bool indexed = false;              // 8-bit bitmap: indices + table
    std::vector<uint8_t> indices;      // top-down, indexStride() bytes a row
    ColourTable table{};
    std::shared_ptr<const ChangeCallback> callback;  // windows only

    // Pixel words of an RGB24 image (call with mutex held, after flush).
    uint32_t* pixels() const { return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image)); }
    int strideWords() const { return cairo_image_surface_get_stride(image) / 4; }
    // Rows of an 8-bit bitmap are padded to four bytes, like a device-
    // independent picture, so the indices can be read through a DibView.
    int indexStride() const { return ((width + 3) / 4) * 4; }
    DibView indexView() const { return DibView{indices.data(), width, -height, 8, &table}; }
};

// An image surface filled with the pixel (black RGB24 unless told), or null
// when cairo refuses it.
cairo_surface_t* makeImageSurface(int width, int height, cairo_format_t format = CAIRO_FORMAT_RGB24,
                                  uint32_t fill = 0xFF000000u);
// Every pixel word of the image surface becomes the pixel.
void fillImageSurface(cairo_surface_t* s, uint32_t pixel);

std::shared_ptr<Surface> findWindow(int32_t id);
std::shared_ptr<Surface> findBitmap(int32_t id);

// The next id of the one counter for windows, bitmaps and device contexts; 0
// once exhausted.
int32_t nextHandleId();

// Tells the window's and the global callback that rect changed. Call without
// holding the surface's mutex. Does nothing for bitmaps or empty rectangles.
void notifyChanged(Surface& surface, const Rect& rect);

}  // namespace plat::detail
