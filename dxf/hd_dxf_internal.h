// What the files of the overlay unit share beyond dxf/hd_dxf.h: the one
// record that holds the holders, the drawings and the working copy.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "dxf/hd_dxf.h"

namespace hd::detail {

struct Overlay {
    OverlayState state;
    KX_DXF_Object picture;
    KX_DXF_Object preview;
    std::unique_ptr<dxf::DXF_Object> pictureDrawing;
    std::unique_ptr<dxf::DXF_Object> previewDrawing;
    std::optional<std::string> workingCopy;
};

// The library's overlay (library lock held). Never destroyed: at process
// exit the live thread may still draw it.
Overlay& overlay();

// Pixel sizes usable as divisors: finite and above 0.
bool usableSize(double v);

// Asks for large pages behind the bytes (the whole ones inside them), before
// they are first written: a large buffer then costs a few page faults
// rather than one per 4 KiB.
void adviseLargePages(const void* data, size_t bytes);

}  // namespace hd::detail
