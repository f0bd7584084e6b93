/*
 * Reads and writes uncompressed Windows bitmap files. Reading goes readBmp, then readFileBytes
 * with a size cap, then parseBmp, which checks every header field and offset against the buffer
 * before touching pixels. It then converts each row into a top-down 32-bit Image and, for 8-bit
 * files, also keeps the palette indices and colour table. Writing goes writeBmp, then encodeBmp,
 * which builds the headers with headers() and appends rows bottom-up, then writeFileBytes. An
 * empty encoding stands for unusable input.
 */
#include "platform/bmpfile.h"

#include <cstdio>
#include <cstring>

namespace plat {

namespace {

// The 14-byte file header ("BM", file size, reserved words, pixel offset) and the 40-byte info
// header that every accepted file starts with.
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
// Header sizes of the later bitmap header versions end below this; a larger
// one is not a bitmap we know.
constexpr uint32_t kMaxInfoHeaderSize = 1024;
// A picture file larger than the largest picture allowed plus headers is
// refused before it is read.
constexpr size_t kMaxPictureFileBytes = static_cast<size_t>(kMaxImagePixels) * 4 + 65536;

// Little-endian readers; callers must make sure the bytes lie inside the buffer.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
// memcpy reinterprets the bits, so 0xFFFFFFFF reads as -1; bitmap widths and heights are signed.
int32_t i32(const uint8_t* p) {
    const uint32_t v = u32(p);
    int32_t r;
    std::memcpy(&r, &v, 4);
    return r;
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Returns nullopt so that each check fits in one return statement; error may be null.
std::nullopt_t refuse(std::string* error, const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
}

// File header and bitmap info header for a bottom-up picture.
std::vector<uint8_t> headers(int width, int height, int bits, uint32_t colours, uint32_t imageBytes) {
    std::vector<uint8_t> out;
    // Example: 8 bits with 256 colours gives 14 + 40 + 1024 = 1078; 24 or 32 bits give 54.
    const uint32_t offset = static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize + 4 * colours);
    out.reserve(offset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + imageBytes);
    // The two 16-bit reserved words, written together as one zero.
    put32(out, 0);
    put32(out, offset);
    put32(out, kInfoHeaderSize);
    put32(out, static_cast<uint32_t>(width));
    // A positive height marks a bottom-up picture, so callers must append the last row first.
    put32(out, static_cast<uint32_t>(height));
    put16(out, 1);
    put16(out, static_cast<uint16_t>(bits));
    put32(out, 0);  // no compression
    put32(out, imageBytes);
    put32(out, 2835);  // 72 dpi in pixels per metre
    put32(out, 2835);
    // Colours used and colours important both equal the table size, 256 or 0.
    put32(out, colours);
    put32(out, colours);
    return out;
}

}  // namespace

std::optional<BmpPicture> parseBmp(std::span<const uint8_t> bytes, std::string* error) {
    const size_t size = bytes.size();
    const uint8_t* d = bytes.data();
    // Both headers must be present before any field is read, since the fields read here reach up
    // to byte 54.
    if (size < kFileHeaderSize + kInfoHeaderSize) return refuse(error, "file shorter than the bitmap headers");
    if (d[0] != 'B' || d[1] != 'M') return refuse(error, "not a bitmap file (no \"BM\")");
    const uint32_t pixelOffset = u32(d + 10);
    const uint32_t infoSize = u32(d + 14);
    // Larger header versions are accepted with their extra fields ignored, but the header may not
    // run past the data.
    if (infoSize < kInfoHeaderSize || infoSize > kMaxInfoHeaderSize || kFileHeaderSize + infoSize > size)
        return refuse(error, "bitmap header size " + std::to_string(infoSize) + " does not fit");
    const uint8_t* info = d + kFileHeaderSize;
    const int32_t width = i32(info + 4);
    const int32_t rawHeight = i32(info + 8);
    const uint16_t planes = u16(info + 12);
    const uint16_t bits = u16(info + 14);
    const uint32_t compression = u32(info + 16);
    const uint32_t coloursUsed = u32(info + 32);
    if (planes != 1) return refuse(error, "planes " + std::to_string(planes) + " is not 1");
    if (bits != 8 && bits != 24 && bits != 32)
        return refuse(error, "depth " + std::to_string(bits) + " bits is not supported");
    if (compression != 0) return refuse(error, "compressed bitmaps are not supported");
    // INT32_MIN has no positive int32 counterpart, so it is refused before taking the absolute
    // value; a negative height means rows stored top-down.
    if (rawHeight == INT32_MIN) return refuse(error, "height out of range");
    const int64_t height = rawHeight < 0 ? -int64_t{rawHeight} : rawHeight;
    if (!imageSizeAllowed(width, height))
        return refuse(error, "size " + std::to_string(width) + " x " + std::to_string(rawHeight) + " out of range");
    // Stride in 64 bits; for width 3, 8 bits give (24 + 31) / 32 * 4 = 4 bytes and 24 bits give
    // 12.
    const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    // Summed in 64 bits, so a huge pixelOffset cannot wrap around past the size check.
    if (uint64_t{pixelOffset} + stride * uint64_t(height) > size)
        return refuse(error, "pixel data run past the end of the file");

    BmpPicture pic;
    pic.width = width;
    pic.height = static_cast<int>(height);
    pic.bitsPerPixel = bits;
    if (bits == 8) {
        // A count of 0 means the full 256 entries, which the file must then hold.
        const uint32_t count = coloursUsed == 0 ? 256 : coloursUsed;
        if (count > 256) return refuse(error, "colour count " + std::to_string(count) + " above 256");
        const uint64_t tableStart = kFileHeaderSize + uint64_t{infoSize};
        const uint64_t tableEnd = tableStart + 4ull * count;
        // The table must lie between the info header and the pixels and inside the data.
        if (tableEnd > size || tableEnd > pixelOffset)
            return refuse(error, "colour table runs into the pixels or past the end");
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* q = d + tableStart + 4 * i;
            // Entries are copied in file byte order; entries beyond count keep the ColourTable's
            // initial values.
            pic.colours[i] = RgbQuad{q[0], q[1], q[2], 0};
        }
    } else if (pixelOffset < kFileHeaderSize + infoSize) {
        return refuse(error, "pixel data overlap the headers");
    }
    pic.image = Image(pic.width, pic.height);
    if (bits == 8) pic.indices.resize(static_cast<size_t>(pic.width) * pic.height);
    for (int y = 0; y < pic.height; ++y) {
        // A positive height stores the bottom row first; for height 4, image row 0 reads file row
        // 3.
        const int fileRow = rawHeight > 0 ? pic.height - 1 - y : y;
        const uint8_t* row = d + pixelOffset + stride * static_cast<uint64_t>(fileRow);
        for (int x = 0; x < pic.width; ++x) {
            if (bits == 8) {
                const uint8_t index = row[x];
                pic.indices[static_cast<size_t>(y) * pic.width + x] = index;
                const RgbQuad& q = pic.colours[index];
                pic.image.at(x, y) = pixelOf(makeColourRef(q.red, q.green, q.blue));
            } else {
                // File pixels are blue, green, red (plus an unused fourth byte at 32 bits), hence
                // the reversed order.
                const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
                pic.image.at(x, y) = pixelOf(makeColourRef(p[2], p[1], p[0]));
            }
        }
    }
    return pic;
}

std::optional<BmpPicture> readBmp(const std::string& path, std::string* error) {
    // The cap refuses an oversized file before it is read into memory.
    auto bytes = readFileBytes(path, kMaxPictureFileBytes);
    if (!bytes) return refuse(error, "cannot read \"" + path + "\" (missing, unreadable or too large)");
    return parseBmp(*bytes, error);
}

std::vector<uint8_t> encodeBmp(const DibView& picture) {
    // Writing uses the same size limits as reading, so a written file can be read back.
    if (!picture.valid() || !imageSizeAllowed(picture.width, picture.rows())) return {};
    const int h = picture.rows();
    const uint32_t stride = static_cast<uint32_t>(picture.strideBytes());
    // Only 8-bit pictures carry a table, always of 256 entries, taken from the view's colours.
    const uint32_t colours = picture.bitsPerPixel == 8 ? 256 : 0;
    std::vector<uint8_t> out = headers(picture.width, h, picture.bitsPerPixel, colours, stride * h);
    for (uint32_t i = 0; i < colours; ++i) {
        const RgbQuad& q = (*picture.colours)[i];
        out.insert(out.end(), {q.blue, q.green, q.red, 0});
    }
    // Rows are copied as stored in the view, stride bytes each including padding, last row first
    // to make the file bottom-up.
    for (int y = h - 1; y >= 0; --y) out.insert(out.end(), picture.row(y), picture.row(y) + stride);
    return out;
}

std::vector<uint8_t> encodeBmp(const Image& image, int bitsPerPixel) {
    // Only 24 and 32 bits are produced from an image; other depths give an empty result, which
    // writeBmp reports as failure.
    if (image.empty() || (bitsPerPixel != 24 && bitsPerPixel != 32)) return {};
    const uint32_t stride = static_cast<uint32_t>(((image.width * bitsPerPixel + 31) / 32) * 4);
    std::vector<uint8_t> out = headers(image.width, image.height, bitsPerPixel, 0, stride * image.height);
    // One row buffer is reused; its padding bytes are zeroed once and never touched by the pixel
    // loop.
    std::vector<uint8_t> row(stride, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.at(x, y);
            uint8_t* o = row.data() + static_cast<size_t>(x) * (bitsPerPixel / 8);
            // The pixel's three low bytes are written low byte first; at 32 bits the fourth byte
            // is zeroed, not copied.
            o[0] = static_cast<uint8_t>(p);
            o[1] = static_cast<uint8_t>(p >> 8);
            o[2] = static_cast<uint8_t>(p >> 16);
            if (bitsPerPixel == 32) o[3] = 0;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool writeBmp(const std::string& path, const DibView& picture) {
    const auto bytes = encodeBmp(picture);
    // An empty encoding means the input was refused, and nothing is written.
    return !bytes.empty() && writeFileBytes(path, bytes);
}

bool writeBmp(const std::string& path, const Image& image, int bitsPerPixel) {
    const auto bytes = encodeBmp(image, bitsPerPixel);
    return !bytes.empty() && writeFileBytes(path, bytes);
}

}  // namespace plat
