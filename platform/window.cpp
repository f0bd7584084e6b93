/*
 * Keeps the registries of window and bitmap surfaces, keyed by ids from one shared counter, and
 * the public functions that create, resize, read, fill and remove them. Each lookup holds the
 * registry mutex only while copying out a shared_ptr, then works under the surface's own mutex, so
 * no function here holds both at once. Removal erases the map entry and clears alive; contexts
 * still holding the pointer keep the memory but draw nothing. Windows hold an RGB24 cairo image;
 * bitmaps hold either that or 8-bit indices with a colour table. Change notices go to the window's
 * callback, then the global one, with no lock held.
 */
#include "platform/window.h"

#include <cstring>
#include <limits>
#include <map>

#include "platform/surface.h"

namespace plat {

namespace detail {

namespace {

// One mutex guards both maps and the global callback; the surfaces are shared, so a looked-up
// surface outlives its erasure from the map.
struct Registry {
    std::mutex mutex;
    std::map<int32_t, std::shared_ptr<Surface>> windows;
    std::map<int32_t, std::shared_ptr<Surface>> bitmaps;
    std::shared_ptr<const ChangeCallback> globalCallback;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: contexts may outlive static teardown
    return *r;
}

// Starts at 1 so that 0 is never an id and can stand for failure in every creating function.
std::atomic<int32_t> g_nextId{1};

std::shared_ptr<Surface> find(std::map<int32_t, std::shared_ptr<Surface>>& map, int32_t id) {
    // 0 is never handed out, so it is refused without taking the lock.
    if (id == 0) return nullptr;
    std::lock_guard lock(registry().mutex);
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

void fillImageSurface(cairo_surface_t* s, uint32_t pixel) {
    // Flushing first makes cairo finish pending drawing before the raw words are overwritten;
    // marking dirty afterwards makes it drop anything cached. The fill covers stride times height
    // words, row padding included.
    cairo_surface_flush(s);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    const size_t words = static_cast<size_t>(cairo_image_surface_get_stride(s) / 4) *
                         static_cast<size_t>(cairo_image_surface_get_height(s));
    std::fill(px, px + words, pixel);
    cairo_surface_mark_dirty(s);
}

cairo_surface_t* makeImageSurface(int width, int height, cairo_format_t format, uint32_t fill) {
    if (!imageSizeAllowed(width, height)) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(format, width, height);
    // cairo reports failure through an error surface, not null, and that surface must still be
    // destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    fillImageSurface(s, fill);
    return s;
}

std::shared_ptr<Surface> findWindow(int32_t id) { return find(registry().windows, id); }
std::shared_ptr<Surface> findBitmap(int32_t id) { return find(registry().bitmaps, id); }

int32_t nextHandleId() {
    int32_t id = g_nextId.load();
    // compare_exchange_weak reloads id on failure, so the limit is checked again on each retry;
    // concurrent callers get distinct ids and the counter stops below the largest int32 instead of
    // wrapping to negative values or 0.
    do {
        if (id == std::numeric_limits<int32_t>::max()) return 0;
    } while (!g_nextId.compare_exchange_weak(id, id + 1));
    return id;
}

void notifyChanged(Surface& surface, const Rect& rect) {
    if (surface.kind != Surface::Kind::Window || rect.empty() || !surface.alive.load()) return;
    // The callbacks are copied under the locks and called after both are released, so a callback
    // can call back into these functions without deadlocking on the non-recursive mutexes, and a
    // callback replaced meanwhile stays alive through its copy.
    std::shared_ptr<const ChangeCallback> own;
    Rect clipped;
    {
        std::lock_guard lock(surface.mutex);
        own = surface.callback;
        // Clipped to the current size: for an 8x8 window, {-5, -5, 10, 10} becomes {0, 0, 8, 8}.
        clipped = rect.intersected(Rect{0, 0, surface.width, surface.height});
    }
    if (clipped.empty()) return;
    std::shared_ptr<const ChangeCallback> global;
    {
        std::lock_guard lock(registry().mutex);
        global = registry().globalCallback;
    }
    if (own && *own) (*own)(surface.id, clipped);
    if (global && *global) (*global)(surface.id, clipped);
}

}  // namespace detail

using detail::Surface;

// ---- Windows -----------------------------------------------------------------

int32_t registerWindow(int width, int height) {
    // The image is made before the id is taken, so a refused size uses up no id.
    cairo_surface_t* image = detail::makeImageSurface(width, height);
    if (!image) return 0;
    const int32_t id = detail::nextHandleId();
    if (id == 0) {
        cairo_surface_destroy(image);
        return 0;
    }
    auto s = std::make_shared<Surface>(Surface::Kind::Window, id);
    s->image = image;
    s->width = width;
    s->height = height;
    std::lock_guard lock(detail::registry().mutex);
    detail::registry().windows[id] = std::move(s);
    return id;
}

bool unregisterWindow(int32_t window) {
    std::shared_ptr<Surface> s;
    {
        std::lock_guard lock(detail::registry().mutex);
        auto& map = detail::registry().windows;
        auto it = map.find(window);
        if (it == map.end()) return false;
        s = std::move(it->second);
        map.erase(it);
    }
    // Cleared after the registry lock is released; the surface itself is freed when the last
    // context drops its pointer.
    s->alive.store(false);
    return true;
}

bool resizeWindow(int32_t window, int width, int height) {
    auto s = detail::findWindow(window);
    if (!s) return false;
    // Made before locking; if cairo refuses the size, the old image and size stay untouched.
    cairo_surface_t* image = detail::makeImageSurface(width, height);
    if (!image) return false;
    {
        std::lock_guard lock(s->mutex);
        cairo_surface_flush(s->image);
        // Only the overlapping top-left part is copied; the rest stays black. Example: 100x50
        // resized to 80x70 copies 80 columns of rows 0..49, and rows 50..69 stay black.
        const int w = std::min(width, s->width), h = std::min(height, s->height);
        const int oldStride = s->strideWords();
        const uint32_t* from = s->pixels();
        auto* to = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
        const int newStride = cairo_image_surface_get_stride(image) / 4;
        for (int y = 0; y < h; ++y)
            std::memcpy(to + static_cast<size_t>(y) * newStride, from + static_cast<size_t>(y) * oldStride,
                        static_cast<size_t>(w) * 4);
        cairo_surface_mark_dirty(image);
        cairo_surface_destroy(s->image);
        s->image = image;
        s->width = width;
        s->height = height;
    }
    // The whole new client area is reported, since every pixel may have moved to a new stride.
    detail::notifyChanged(*s, Rect{0, 0, width, height});
    return true;
}

bool isWindow(int32_t window) { return detail::findWindow(window) != nullptr; }

std::optional<Size> windowClientSize(int32_t window) {
    auto s = detail::findWindow(window);
    if (!s) return std::nullopt;
    std::lock_guard lock(s->mutex);
    return Size{s->width, s->height};
}

bool readWindowImage(int32_t window, const ImageReader& reader) {
    auto s = detail::findWindow(window);
    if (!s || !reader) return false;
    std::lock_guard lock(s->mutex);
    cairo_surface_flush(s->image);
    // The reader runs with the surface mutex held and gets the stride in bytes; it must not call
    // functions that lock this surface again.
    reader(s->pixels(), s->width, s->height, s->strideWords() * 4);
    return true;
}

namespace {

Image copySurface(Surface& s) {
    std::lock_guard lock(s.mutex);
    Image img(s.width, s.height);
    if (s.indexed) {
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // Indexed pixels go through the table, row by row at the padded index stride.
                const RgbQuad& q = s.table[s.indices[static_cast<size_t>(y) * s.indexStride() + x]];
                img.at(x, y) = pixelOf(makeColourRef(q.red, q.green, q.blue));
            }
        return img;
    }
    cairo_surface_flush(s.image);
    const uint32_t* px = s.pixels();
    const int stride = s.strideWords();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) img.at(x, y) = px[static_cast<size_t>(y) * stride + x] | 0xFF000000u;
    return img;
}

}  // namespace

Image windowImage(int32_t window) {
    auto s = detail::findWindow(window);
    return s ? copySurface(*s) : Image{};
}

bool setWindowChangeCallback(int32_t window, ChangeCallback callback) {
    auto s = detail::findWindow(window);
    if (!s) return false;
    // An empty callback is stored as null, so notifyChanged skips it.
    auto cb = callback ? std::make_shared<const ChangeCallback>(std::move(callback)) : nullptr;
    std::lock_guard lock(s->mutex);
    s->callback = std::move(cb);
    return true;
}

void setGlobalChangeCallback(ChangeCallback callback) {
    auto cb = callback ? std::make_shared<const ChangeCallback>(std::move(callback)) : nullptr;
    std::lock_guard lock(detail::registry().mutex);
    detail::registry().globalCallback = std::move(cb);
}

// ---- Bitmaps -----------------------------------------------------------------

int32_t createBitmap(int width, int height, BitmapFormat format) {
    // The size is checked before an id is taken.
    if (!imageSizeAllowed(width, height)) return 0;
    const int32_t id = detail::nextHandleId();
    if (id == 0) return 0;
    auto s = std::make_shared<Surface>(Surface::Kind::Bitmap, id);
    s->width = width;
    s->height = height;
    if (format == BitmapFormat::Indexed8) {
        s->indexed = true;
        // Indices start at 0 with the grey table, at the padded stride of indexStride().
        s->indices.assign(static_cast<size_t>(s->indexStride()) * static_cast<size_t>(height), 0);
        s->table = greyColourTable();
    } else {
        s->image = detail::makeImageSurface(width, height);
        if (!s->image) return 0;
    }
    std::lock_guard lock(detail::registry().mutex);
    detail::registry().bitmaps[id] = std::move(s);
    return id;
}

bool deleteBitmap(int32_t bitmap) {
    std::shared_ptr<Surface> s;
    {
        std::lock_guard lock(detail::registry().mutex);
        auto& map = detail::registry().bitmaps;
        auto it = map.find(bitmap);
        if (it == map.end()) return false;
        s = std::move(it->second);
        map.erase(it);
    }
    s->alive.store(false);
    return true;
}

bool isBitmap(int32_t bitmap) { return detail::findBitmap(bitmap) != nullptr; }

std::optional<Size> bitmapSize(int32_t bitmap) {
    auto s = detail::findBitmap(bitmap);
    if (!s) return std::nullopt;
    std::lock_guard lock(s->mutex);
    return Size{s->width, s->height};
}

std::optional<BitmapFormat> bitmapFormat(int32_t bitmap) {
    auto s = detail::findBitmap(bitmap);
    if (!s) return std::nullopt;
    std::lock_guard lock(s->mutex);
    return s->indexed ? BitmapFormat::Indexed8 : BitmapFormat::Rgb32;
}

bool setBitmapColourTable(int32_t bitmap, const ColourTable& table) {
    auto s = detail::findBitmap(bitmap);
    if (!s) return false;
    std::lock_guard lock(s->mutex);
    // Only 8-bit bitmaps have a colour table; RGB32 bitmaps refuse it.
    if (!s->indexed) return false;
    s->table = table;
    return true;
}

bool setBitmapBits(int32_t bitmap, const DibView& picture) {
    auto s = detail::findBitmap(bitmap);
    if (!s || !picture.valid()) return false;
    std::lock_guard lock(s->mutex);
    // The picture must match the bitmap's size exactly; rows() is compared with the height, and
    // row(y) is read as top-down row y.
    if (picture.width != s->width || picture.rows() != s->height) return false;
    const int w = s->width, h = s->height;
    if (s->indexed) {
        if (picture.bitsPerPixel != 8) return false;
        for (int y = 0; y < h; ++y)
            std::memcpy(&s->indices[static_cast<size_t>(y) * s->indexStride()], picture.row(y), static_cast<size_t>(w));
        s->table = *picture.colours;
        return true;
    }
    cairo_surface_flush(s->image);
    uint32_t* px = s->pixels();
    const int stride = s->strideWords();
    if (picture.bitsPerPixel == 8) {
        // An 8-bit picture drawn into an RGB32 bitmap: its table is turned into pixel words once,
        // then each index is a single lookup.
        uint32_t lut[256];
        for (int i = 0; i < 256; ++i) {
            const RgbQuad& q = (*picture.colours)[i];
            lut[i] = pixelOf(makeColourRef(q.red, q.green, q.blue));
        }
        for (int y = 0; y < h; ++y) {
            const uint8_t* from = picture.row(y);
            uint32_t* to = px + static_cast<size_t>(y) * stride;
            for (int x = 0; x < w; ++x) to[x] = lut[from[x]];
        }
    } else {
        for (int y = 0; y < h; ++y) {
            const uint8_t* from = picture.row(y);
            uint32_t* to = px + static_cast<size_t>(y) * stride;
            for (int x = 0; x < w; ++x) {
                uint32_t v;
                // Read through memcpy because the picture's row bytes need not be aligned for
                // 32-bit access; the high byte is then set to 0xFF.
                std::memcpy(&v, from + 4 * x, 4);
                to[x] = v | 0xFF000000u;
            }
        }
    }
    cairo_surface_mark_dirty(s->image);
    return true;
}

bool fillBitmapRows(int32_t bitmap, const RowFill& fill) {
    auto s = detail::findBitmap(bitmap);
    if (!s) return false;
    std::lock_guard lock(s->mutex);
    if (s->indexed) return false;
    // fill is called for each row from top to bottom with the surface mutex held, given the row's
    // first pixel word and the width in words; 8-bit bitmaps are refused.
    cairo_surface_flush(s->image);
    uint32_t* px = s->pixels();
    const int stride = s->strideWords();
    for (int y = 0; y < s->height; ++y) fill(y, px + static_cast<size_t>(y) * stride, s->width);
    cairo_surface_mark_dirty(s->image);
    return true;
}

Image bitmapImage(int32_t bitmap) {
    auto s = detail::findBitmap(bitmap);
    return s ? copySurface(*s) : Image{};
}

}  // namespace plat
