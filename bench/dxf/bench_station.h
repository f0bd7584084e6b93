// What the DXF display benchmarks share: the settings of a station with
// 10 um pixels in a private folder (a person's own settings are never read
// or written), a 512 x 512 picture and its clearing.
#pragma once

#include <cstdint>

#include "bench/private_folders.h"
#include "dxf/hd_dxf.h"
#include "measure/scro.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/profile.h"
#include "platform/window.h"

namespace dxfbench {

constexpr int kSide = 512;
constexpr float kMicrometresPerPixel = 10.0f;

struct Station {
    Station() {
        zvkbench::ensurePrivateFolders();
        plat::profileWriteLines("ZVK_KX.ini", {"[SYSTEM]"});
        initype::writeCon(TConRecord{110, 110, kMicrometresPerPixel, kMicrometresPerPixel, 4, 38, 2.84f, 4.5f});
        kxb::LibGuard guard;
        scro::SetPixelSizes(kMicrometresPerPixel, kMicrometresPerPixel);
    }
};

inline Station& station() {
    static Station s;
    return s;
}

struct Picture {
    int32_t bitmap = plat::createBitmap(kSide, kSide);
    ~Picture() { plat::deleteBitmap(bitmap); }
};

// Whether the last load kept a drawing (a refused one leaves an empty one).
inline bool drawingKept(bool picture) {
    kxb::LibGuard guard;
    const dxf::DXF_Object* drawing = picture ? hd::PictureDrawing() : hd::PreviewDrawing();
    return drawing && drawing->layerCount() > 0;
}

inline void clear(plat::Dc& dc) {
    dc.setPen(plat::Pen{0, 1, plat::PenStyle::Null});
    dc.setBrush(plat::Brush{plat::BrushStyle::Solid, 0});
    dc.rectangle(0, 0, kSide + 1, kSide + 1);
}

}  // namespace dxfbench
