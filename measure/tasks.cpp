#include "measure/tasks.h"

#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "picture/liblock.h"

namespace tasks {

CircleResult GetCircleResult(int32_t n) {
    kxb::LibGuard guard;
    CircleResult out;
    const scro::ScreenObjectSlot* s = scro::Slot(n);
    if (!s) return out;
    out.radius = static_cast<float>(scro::RadiusPixelsToMm(s->radiusPx));
    out.centreX = scro::PixelToMmXNoCentre(scro::CentreOffsetX() + s->centreX);
    out.centreY = scro::PixelToMmYNoCentre(scro::CentreOffsetY() + s->centreY);
    return out;
}

float GetAngle1(int32_t n) {
    kxb::LibGuard guard;
    const scro::ScreenObjectSlot* s = scro::Slot(n);
    return s ? static_cast<float>(s->angle1) : 0.0f;
}

float GetAngle2(int32_t n) {
    kxb::LibGuard guard;
    const scro::ScreenObjectSlot* s = scro::Slot(n);
    return s ? static_cast<float>(s->angle2) : 0.0f;
}

}  // namespace tasks
