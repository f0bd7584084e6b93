#include "platform/jpegfile.h"

// clang-format off
#include <cstdio>   // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/bmpfile.h"

namespace plat {

namespace {

// A JPEG of the largest allowed picture stays far below this.
constexpr size_t kMaxJpegFileBytes = size_t{256} << 20;

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the setjmp in decode()/encode(). Those functions keep
// only trivially destructible locals between setjmp and the jump, so the
// jump skips no destructor.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr, int) {}  // warnings of a damaged but readable file are not shown

// Decodes into out (sized here); returns false with the message in err.
bool decode(const uint8_t* data, size_t size, Image& out, ErrorManager& err, std::string& why) {
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.message[0] = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        why = err.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (!imageSizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        why = "picture size out of range";
        return false;
    }
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    if (!grey && info.num_components != 3) {
        jpeg_destroy_decompress(&info);
        why = "only grey and three-component colour pictures are read";
        return false;
    }
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
    // out is sized outside the jump region's concern: a jump after this
    // point leaves it allocated and unused, which its owner frees.
    out.width = w;
    out.height = h;
    out.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    unsigned char* greyRow = grey ? static_cast<unsigned char*>(
                                        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, w))
                                  : nullptr;
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * w;
        if (grey) {
            JSAMPROW rows[1] = {greyRow};
            jpeg_read_scanlines(&info, rows, 1);
            for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (greyRow[x] * 0x010101u);
        } else {
            JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row)};
            jpeg_read_scanlines(&info, rows, 1);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool encode(const Image& image, int quality, unsigned char** buffer, unsigned long* size, ErrorManager& err) {
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(
            const_cast<uint32_t*>(image.pixels.data() + static_cast<size_t>(info.next_scanline) * image.width))};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::optional<Image> parseJpeg(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        if (error) *error = "not a JPEG file";
        return std::nullopt;
    }
    Image out;
    ErrorManager err;
    std::string why;
    if (!decode(bytes.data(), bytes.size(), out, err, why)) {
        if (error) *error = "JPEG refused: " + why;
        return std::nullopt;
    }
    return out;
}

std::optional<Image> readJpeg(const std::string& path, std::string* error) {
    auto bytes = readFileBytes(path, kMaxJpegFileBytes);
    if (!bytes) {
        if (error) *error = "cannot read \"" + path + "\" (missing, unreadable or too large)";
        return std::nullopt;
    }
    return parseJpeg(*bytes, error);
}

std::vector<uint8_t> encodeJpeg(const Image& image, int quality) {
    if (image.empty() || !imageSizeAllowed(image.width, image.height)) return {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ErrorManager err;
    const bool ok = encode(image, std::clamp(quality, 1, 100), &buffer, &size, err);
    std::vector<uint8_t> out;
    if (ok && buffer) out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

bool writeJpeg(const std::string& path, const Image& image, int quality) {
    const auto bytes = encodeJpeg(image, quality);
    return !bytes.empty() && writeFileBytes(path, bytes);
}

}  // namespace plat
