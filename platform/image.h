// Plain graphics values shared by the window registry, the device contexts,
// the picture files and the hooks: points, rectangles, colours, device-
// independent 8- and 32-bit picture views and a copyable 32-bit image.
//
// Colours cross every interface as COLORREF values, 0x00BBGGRR. Pixels in
// memory (images, back images, bitmaps) are 32-bit words 0xXXRRGGBB, which on
// this little-endian machine are the bytes blue, green, red, X: the layout of
// a 32-bit device-independent bitmap row and of a cairo RGB24 surface.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/api.h"

namespace plat {

// A colour as the system passes it: 0x00BBGGRR. The high byte is ignored.
using ColourRef = uint32_t;

constexpr ColourRef makeColourRef(int red, int green, int blue) {
    return static_cast<ColourRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int redOf(ColourRef c) { return static_cast<int>(c & 0xFF); }
constexpr int greenOf(ColourRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(ColourRef c) { return static_cast<int>((c >> 16) & 0xFF); }

// COLORREF -> pixel word (0xFFRRGGBB) and back.
constexpr uint32_t pixelOf(ColourRef c) {
    return 0xFF000000u | (static_cast<uint32_t>(redOf(c)) << 16) |
           (static_cast<uint32_t>(greenOf(c)) << 8) | static_cast<uint32_t>(blueOf(c));
}
constexpr ColourRef colourOfPixel(uint32_t px) {
    return makeColourRef(static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF),
                         static_cast<int>(px & 0xFF));
}

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle that holds its left and top edge but not its right and bottom
// edge, like the Windows RECT: (0, 0, 2, 2) covers four pixels.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static Rect ofSize(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    Rect intersected(const Rect& o) const {
        Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
               std::min(bottom, o.bottom)};
        return r.empty() ? Rect{} : r;
    }
    Rect united(const Rect& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Largest side and area of any image, window, bitmap or picture file this
// layer makes or reads: 16384 covers the largest display size; 64 M pixels
// (256 MB at 32 bits) keeps a hostile file from exhausting memory.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

inline bool imageSizeAllowed(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

// One entry of a device-independent colour table, in its byte order.
struct RgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};
static_assert(sizeof(RgbQuad) == 4, "colour table entries are four bytes");

using ColourTable = std::array<RgbQuad, 256>;

// A grey ramp: entry i = (i, i, i).
ZVK_PLATFORM_API ColourTable greyColourTable();

// A device-independent picture in the caller's memory, described as a bitmap
// header would: rows are padded to four bytes; a positive height means the
// rows run bottom-up (row 0 in memory is the bottom row of the picture, as in
// the frame buffers), a negative height top-down. 8 bits a pixel go through
// the 256-entry colour table; 32 bits a pixel are blue, green, red, unused.
// bits must hold rows() * strideBytes() bytes.
struct DibView {
    const uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8;
    const ColourTable* colours = nullptr;  // required for 8 bits a pixel

    int rows() const { return height < 0 ? -height : height; }
    int strideBytes() const { return ((width * bitsPerPixel + 31) / 32) * 4; }
    // Memory row that holds picture row y (0 = the top row as shown).
    const uint8_t* row(int y) const {
        const int r = height > 0 ? height - 1 - y : y;
        return bits + static_cast<size_t>(r) * static_cast<size_t>(strideBytes());
    }
    // Width, height (within the image limits), depth and table are usable
    // (does not look at the bits).
    bool valid() const {
        return bits && height != INT32_MIN && imageSizeAllowed(width, rows()) &&
               (bitsPerPixel == 32 || (bitsPerPixel == 8 && colours));
    }
};

// A copy of 32-bit pixels, top-down, width pixels a row, each 0xFFRRGGBB
// (the layout of a 32-bit RGB image in Qt). Plain value: safe to hand to
// another thread.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Image() = default;
    Image(int w, int h, ColourRef fill = 0)
        : width(w > 0 && h > 0 ? w : 0), height(w > 0 && h > 0 ? h : 0),
          pixels(static_cast<size_t>(width) * static_cast<size_t>(height), pixelOf(fill)) {}

    bool empty() const { return pixels.empty(); }
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    // COLORREF of a pixel; 0 outside the image.
    ColourRef colourAt(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return colourOfPixel(at(x, y));
    }
};

// How a stretch picks its pixels: the nearest source pixel (the colour-on-
// colour mode: rows and columns are repeated or dropped), or a smooth
// average of the source pixels under each target pixel (the halftone mode).
enum class StretchMode { Nearest, Smooth };

// The picture converted to an image: 8 bits through its colour table.
// Empty when the view is not valid.
ZVK_PLATFORM_API Image imageFromDib(const DibView& dib);

// The image scaled to w x h. Nearest: target pixel i takes source pixel
// floor((i + 0.5) * source size / target size). Smooth: bilinear when
// enlarging, an area average when reducing.
ZVK_PLATFORM_API Image scaledImage(const Image& src, int w, int h, StretchMode mode);

}  // namespace plat
