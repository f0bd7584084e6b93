#include "platform/png.h"

#include <cairo.h>

namespace plat {

bool writePng(const std::string& path, const Image& image) {
    if (image.empty() || path.empty()) return false;
    // cairo only reads the pixels here; RGB24 rows of width * 4 bytes match the image.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels.data())), CAIRO_FORMAT_RGB24,
        image.width, image.height, image.width * 4);
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
                    cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace plat
