/*
 * Converts device-independent pictures to images and scales images, returning an empty image for
 * an invalid source or a size outside the image limits. imageFromDib reads rows in top-down order
 * through DibView::row, so bottom-up and top-down pictures give the same image; scaledImage passes
 * the whole picture to detail::scaleInto.
 */
#include "platform/image.h"

#include <cairo.h>

#include "platform/scale.h"

namespace plat {

ColourTable greyColourTable() {
    ColourTable t{};
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        t[i] = RgbQuad{v, v, v, 0};
    }
    return t;
}

Image imageFromDib(const DibView& dib) {
    if (!dib.valid() || !imageSizeAllowed(dib.width, dib.rows())) return {};
    Image img(dib.width, dib.rows());
    // An 8-bit table is turned into pixel words once, so each pixel takes one lookup. Example: an
    // entry with red 255, green 0 and blue 0 becomes 0xFFFF0000.
    uint32_t lut[256] = {};
    if (dib.bitsPerPixel == 8)
        for (int i = 0; i < 256; ++i) {
            const RgbQuad& q = (*dib.colours)[i];
            lut[i] = pixelOf(makeColourRef(q.red, q.green, q.blue));
        }
    for (int y = 0; y < img.height; ++y) {
        const uint8_t* row = dib.row(y);
        for (int x = 0; x < img.width; ++x) {
            if (dib.bitsPerPixel == 8) {
                img.at(x, y) = lut[row[x]];
            } else {
                const uint8_t* p = row + 4 * x;
                // A 32-bit row holds blue, green and red bytes, so p[2] is red; pixelOf sets the
                // high byte to FF whatever the unused byte held.
                img.at(x, y) = pixelOf(makeColourRef(p[2], p[1], p[0]));
            }
        }
    }
    return img;
}

Image scaledImage(const Image& src, int w, int h, StretchMode mode) {
    if (src.empty() || !imageSizeAllowed(w, h)) return {};
    Image out(w, h);
    detail::ScaleSource from{src.pixels.data(), src.width, src.height, src.width};
    detail::scaleInto(from, Rect{0, 0, src.width, src.height}, out.pixels.data(), w, Rect{0, 0, w, h},
                      Rect{0, 0, w, h}, mode);
    // Sets the high byte of every pixel to FF, as image pixels hold it, whatever scaleInto left
    // there.
    for (auto& p : out.pixels) p |= 0xFF000000u;
    return out;
}

}  // namespace plat
