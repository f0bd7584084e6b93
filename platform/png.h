// PNG files of images, for pictures a person looks at (test scenes, reports).
#pragma once

#include <string>

#include "platform/api.h"
#include "platform/image.h"

namespace plat {

// Writes the image as a PNG (through cairo); false when it cannot.
ZVK_PLATFORM_API bool writePng(const std::string& path, const Image& image);

}  // namespace plat
