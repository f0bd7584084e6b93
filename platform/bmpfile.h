// Windows bitmap files: uncompressed 8-bit pictures with a colour table and
// 24- or 32-bit pictures, written and read by the picture output channels,
// the picture control and the simulated camera's scenes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/files.h"
#include "platform/image.h"

namespace plat {

struct BmpPicture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;          // as stored: 8, 24 or 32
    std::vector<uint8_t> indices;  // 8 bits: top-down, width bytes a row
    ColourTable colours{};         // 8 bits: the file's table; entries it lacks are black
    Image image;                   // every depth: the picture as shown, 32 bits
};

// Reads a bitmap file. Files are untrusted: the magic, header size, planes,
// depth (8, 24, 32), compression (none), sizes (within kMaxImageSide and
// kMaxImagePixels), colour count (<= 256) and every offset are checked
// against the data; anything else is refused with a reason in *error.
ZVK_PLATFORM_API std::optional<BmpPicture> parseBmp(std::span<const uint8_t> bytes, std::string* error = nullptr);
ZVK_PLATFORM_API std::optional<BmpPicture> readBmp(const std::string& path, std::string* error = nullptr);

// The bytes of a bitmap file, rows bottom-up. From a picture: 8 bits with
// its 256-entry colour table or 32 bits, pixels as they are. From an image:
// 24 or 32 bits a pixel. Empty when the input is unusable.
ZVK_PLATFORM_API std::vector<uint8_t> encodeBmp(const DibView& picture);
ZVK_PLATFORM_API std::vector<uint8_t> encodeBmp(const Image& image, int bitsPerPixel = 24);

// Writes the file (replacing one that is there); false when it cannot be
// written, and no partial file stays behind.
ZVK_PLATFORM_API bool writeBmp(const std::string& path, const DibView& picture);
ZVK_PLATFORM_API bool writeBmp(const std::string& path, const Image& image, int bitsPerPixel = 24);

}  // namespace plat
