// Picture files the simulated camera can film. Every file is untrusted: no
// size, offset or count read from it is used before it is checked against
// the bytes that are really there.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camera/scene.h"
#include "platform/files.h"

namespace fgsim {

namespace {

// Exactly this many bytes are taken as a 512 x 512 grey frame-buffer dump when no header decodes.
constexpr size_t kRawDumpBytes = 512 * 512;
constexpr int64_t kMaxSide = 16384;                    // larger pictures are refused
constexpr size_t kMaxFileBytes = 256u * 1024u * 1024u; // so is a larger file

// Stores text in error when one is given and returns false, so every check can end with a single
// return fail(...).
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Little-endian readers. The caller must already have checked that bytes at..at+1, or at..at+3,
// lie inside b. The top byte is widened before the shift by 24, so the result stays unsigned.
uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Checking in int64_t lets negative and oversized header values fail before any size_t product is
// formed from them.
bool sideOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

// Colour pictures hold three bytes a pixel in blue, green, red order; grey ones hold one.
void setPicture(Scene& scene, int32_t w, int32_t h, bool colour, std::vector<uint8_t> pixels) {
    scene.pictureWidth = w;
    scene.pictureHeight = h;
    scene.pictureColour = colour;
    scene.picture = std::move(pixels);
}

// "P5" width height maxval, then one blank and the samples (two bytes,
// most significant first, when maxval is above 255).
bool decodePgm(const std::vector<uint8_t>& b, Scene& scene, std::string* error) {
    // Parsing starts after the "P5" that decodePicture has already matched.
    size_t at = 2;
    int64_t fields[3] = {0, 0, 0};
    for (int f = 0; f < 3; ++f) {
        // Skips blanks and whole # comment lines. It repeats because a comment may be followed by
        // more blanks or comments.
        for (;;) {
            while (at < b.size() && std::strchr(" \t\r\n", b[at])) ++at;
            if (at < b.size() && b[at] == '#') {
                while (at < b.size() && b[at] != '\n') ++at;
                continue;
            }
            break;
        }
        if (at >= b.size() || b[at] < '0' || b[at] > '9') return fail(error, "PGM header field " + std::to_string(f + 1) + " is not a number");
        int64_t v = 0;
        while (at < b.size() && b[at] >= '0' && b[at] <= '9' && v <= kMaxSide * 8) v = v * 10 + (b[at++] - '0');
        fields[f] = v;
    }
    if (at >= b.size()) return fail(error, "PGM ends in its header");
    // Exactly one byte is skipped, so a first sample whose value happens to be a blank byte is not
    // taken as part of the header.
    ++at;  // the single blank before the samples
    const int64_t w = fields[0], h = fields[1], maxval = fields[2];
    if (!sideOk(w, h)) return fail(error, "PGM size " + std::to_string(w) + " x " + std::to_string(h) + " is not usable");
    if (maxval < 1 || maxval > 65535) return fail(error, "PGM maximum value " + std::to_string(maxval) + " is not usable");
    const size_t bytesPer = maxval > 255 ? 2 : 1;
    // w and h are each at most 16384, so w * h cannot overflow.
    const size_t count = static_cast<size_t>(w * h);
    // at <= b.size() here, so the subtraction cannot wrap.
    if (b.size() - at < count * bytesPer) return fail(error, "PGM has fewer samples than its size");
    std::vector<uint8_t> px(count);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t v = bytesPer == 2 ? (b[at + 2 * k] << 8 | b[at + 2 * k + 1]) : b[at + k];
        // Scales to 0..255 with rounding. For example, maxval 1023 and v 512 give (512 * 255 +
        // 511) / 1023 = 128. Values above maxval are first held to maxval.
        px[k] = static_cast<uint8_t>(std::min<uint32_t>(255, (std::min<uint32_t>(v, maxval) * 255u + maxval / 2) / maxval));
    }
    setPicture(scene, static_cast<int32_t>(w), static_cast<int32_t>(h), false, std::move(px));
    return true;
}

// Uncompressed BMP with 8 (palette), 24 or 32 bits a pixel, bottom-up or top-down.
bool decodeBmp(const std::vector<uint8_t>& b, Scene& scene, std::string* error) {
    // 54 bytes is the 14-byte file header plus the 40-byte info header, so every fixed field read
    // below lies inside b.
    if (b.size() < 54) return fail(error, "BMP is shorter than its headers");
    const uint32_t offBits = le32(b, 10), infoSize = le32(b, 14);
    // Bounding infoSize by the bytes after the file header keeps the palette start, 14 + infoSize,
    // inside the file.
    if (infoSize < 40 || infoSize > b.size() - 14) return fail(error, "BMP info header size " + std::to_string(infoSize) + " is not usable");
    // Width and height are signed 32-bit fields. A negative height means the rows are stored top
    // row first.
    const int64_t w = static_cast<int32_t>(le32(b, 18));
    const int64_t rawH = static_cast<int32_t>(le32(b, 22));
    const uint32_t bits = le16(b, 28), compression = le32(b, 30), used = le32(b, 46);
    const bool topDown = rawH < 0;
    const int64_t h = topDown ? -rawH : rawH;
    if (!sideOk(w, h)) return fail(error, "BMP size " + std::to_string(w) + " x " + std::to_string(h) + " is not usable");
    if (compression != 0) return fail(error, "BMP compression " + std::to_string(compression) + " is not supported");
    if (bits != 8 && bits != 24 && bits != 32) return fail(error, "BMP with " + std::to_string(bits) + " bits a pixel is not supported");
    // Rows are padded to whole 4-byte words. For example, width 3 at 24 bits gives (72 + 31) / 32
    // * 4 = 12 bytes.
    const size_t stride = static_cast<size_t>((w * bits + 31) / 32 * 4);
    // offBits is tested first so that b.size() - offBits cannot wrap. Under the side limits,
    // stride * h is at most 1 GiB.
    if (offBits > b.size() || b.size() - offBits < stride * static_cast<size_t>(h))
        return fail(error, "BMP has fewer pixel rows than its size");

    std::vector<uint8_t> palette;  // blue, green, red per entry
    bool greyPalette = true;
    if (bits == 8) {
        // A count of 0 means a full table of 256 entries. The table is zero-filled for all 256
        // indices, so any 8-bit index lands inside it, and indices past the count read black.
        const size_t entries = used == 0 ? 256 : used;
        const size_t at = 14 + infoSize;
        if (entries > 256 || at > b.size() || b.size() - at < entries * 4) return fail(error, "BMP palette does not fit the file");
        palette.assign(256 * 3, 0);
        for (size_t e = 0; e < entries; ++e) {
            for (int c = 0; c < 3; ++c) palette[3 * e + c] = b[at + 4 * e + c];
            // The picture stays grey only if every entry read has equal blue, green and red; a
            // grey pixel then takes the entry's blue byte.
            greyPalette = greyPalette && b[at + 4 * e] == b[at + 4 * e + 1] && b[at + 4 * e + 1] == b[at + 4 * e + 2];
        }
    }
    const bool colour = bits != 8 || !greyPalette;
    std::vector<uint8_t> px(static_cast<size_t>(w * h) * (colour ? 3 : 1));
    for (int64_t row = 0; row < h; ++row) {
        // Bottom-up files store the lowest picture row first, so picture row 0 comes from the last
        // row in the file.
        const int64_t fileRow = topDown ? row : h - 1 - row;
        const uint8_t* src = b.data() + offBits + stride * static_cast<size_t>(fileRow);
        uint8_t* dst = px.data() + static_cast<size_t>(row * w) * (colour ? 3 : 1);
        for (int64_t col = 0; col < w; ++col) {
            if (bits == 8) {
                const uint8_t* e = palette.data() + 3 * src[col];
                if (colour) std::memcpy(dst + 3 * col, e, 3);
                else dst[col] = e[0];
            } else {
                // 24-bit and 32-bit pixels both begin with blue, green, red; the fourth byte of a
                // 32-bit pixel is dropped.
                std::memcpy(dst + 3 * col, src + col * (bits / 8), 3);
            }
        }
    }
    setPicture(scene, static_cast<int32_t>(w), static_cast<int32_t>(h), colour, std::move(px));
    return true;
}

}  // namespace

bool decodePicture(const std::vector<uint8_t>& bytes, Scene& scene, std::string* error) {
    std::string why;
    // When a matching signature fails to decode, its reason stays in why. That reason is reported
    // unless the byte count matches a raw dump, which then wins.
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '5') {
        if (decodePgm(bytes, scene, &why)) return true;
    } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        if (decodeBmp(bytes, scene, &why)) return true;
    }
    if (bytes.size() == kRawDumpBytes) {
        // A frame-buffer dump: rows taken in the order stored, so a grey
        // camera of twice the size, unmirrored, forms the same frame buffer.
        setPicture(scene, 512, 512, false, bytes);
        return true;
    }
    return fail(error, why.empty() ? "not a raw 512 x 512 dump, a binary PGM or a BMP (" + std::to_string(bytes.size()) + " bytes)" : why);
}

bool loadPictureFile(const std::string& path, Scene& scene, std::string* error) {
    std::FILE* f = plat::openStreamForReading(path);
    if (!f) return fail(error, "cannot open " + path);
    std::vector<uint8_t> bytes;
    // Reads in 64 KiB chunks and stops as soon as the total would pass kMaxFileBytes, so an
    // oversized file is never held whole.
    uint8_t buf[65536];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (bytes.size() + n > kMaxFileBytes) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    std::fclose(f);
    if (tooLarge) return fail(error, path + " is larger than a picture the camera films");
    std::string why;
    if (!decodePicture(bytes, scene, &why)) return fail(error, path + ": " + why);
    return true;
}

bool Scene::loadPicture(const std::string& path, std::string* error) {
    // Decodes into a copy, so this scene changes only when the whole load succeeds.
    Scene copy = *this;
    if (!loadPictureFile(path, copy, error)) return false;
    *this = std::move(copy);
    return true;
}

}  // namespace fgsim
