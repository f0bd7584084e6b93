// Frames of an IIDC camera in the layout FGCamera delivers: 8-bit grey rows
// without gaps, or pixels of four bytes (blue, green, red, 0) for the colour
// codings. Pure functions over caller-owned buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dc1394/dc1394.h>

namespace fgiidc {

// Bytes of one packed row of `width` pixels in a coding; 0 for a coding
// FGCamera does not deliver (the 16-bit ones) and for a width that splits a
// YUV422 pair or a YUV411 group.
size_t packedRowBytes(dc1394color_coding_t coding, uint32_t width);

// Whether frames of a coding can be delivered: MONO8 as grey; YUV411,
// YUV422, YUV444 and RGB8 as colour; RAW8 as colour when the filter names a
// Bayer pattern.
bool deliverable(dc1394color_coding_t coding, dc1394color_filter_t filter);
bool isColourCoding(dc1394color_coding_t coding);

// A source frame: rows `stride` bytes apart (at least packedRowBytes).
struct SourceFrame {
    const uint8_t* image = nullptr;
    uint32_t width = 0, height = 0, stride = 0;
    dc1394color_coding_t coding = DC1394_COLOR_CODING_MONO8;
    dc1394color_filter_t filter = DC1394_COLOR_FILTER_RGGB;  // RAW8 only
    uint32_t yuvOrder = DC1394_BYTE_ORDER_UYVY;              // YUV422 only
};

// width x height grey bytes from a MONO8 frame.
void copyGrey(const SourceFrame& src, uint8_t* out);

// width x height pixels of (blue, green, red, 0) from a colour frame. YUV is
// turned into RGB by the ITU-R BT.601 full-range equations; RAW8 is
// demosaiced bilinearly (each missing colour is the mean of the nearest
// sites of that colour inside the frame). False for a coding it cannot turn
// or a stride shorter than a packed row.
bool toBgr0(const SourceFrame& src, uint8_t* out);

}  // namespace fgiidc
