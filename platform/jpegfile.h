// JPEG picture files through libjpeg-turbo: the picture file format that the
// library offers for the extensions "jpeg" and "jpg".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/image.h"

namespace plat {

// Decodes a JPEG (grey or colour) into a 32-bit image. Files are untrusted:
// the size is checked against kMaxImageSide and kMaxImagePixels before any
// pixel is decoded, a corrupt stream is refused with a reason in *error.
ZVK_PLATFORM_API std::optional<Image> parseJpeg(std::span<const uint8_t> bytes, std::string* error = nullptr);
ZVK_PLATFORM_API std::optional<Image> readJpeg(const std::string& path, std::string* error = nullptr);

// Encodes the image as a colour JPEG of quality 1..100 (clamped).
ZVK_PLATFORM_API std::vector<uint8_t> encodeJpeg(const Image& image, int quality = 90);
ZVK_PLATFORM_API bool writeJpeg(const std::string& path, const Image& image, int quality = 90);

}  // namespace plat
