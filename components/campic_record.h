// The by-reference twins of the picture control's record methods: hosts that
// cannot pass a ScreenObject hand its twelve fields one by one. The twin
// gathers them into a record, runs the record method on it and hands every
// field back. And what the record methods and the mouse interaction share.
#pragma once

#include <cstdint>
#include <tuple>

#include "components/campic.h"

namespace kxocx::detail {

// Kinds made from two points: by mouse they are created on the press and
// dragged out until the release.
inline bool twoPointKind(int32_t typ) {
    switch (typ) {
        case kx_Window:
        case kx_Goniometer:
        case kx_Radiusmeter:
        case kx_diffpointsX:
        case kx_diffpointsY:
        case kx_diffpointsDiag: return true;
        default: return false;
    }
}

template <typename Method>
int32_t throughRecord(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                      float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb,
                      Method&& method) {
    ScreenObject obj{Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb};
    const int32_t result = method(obj);
    std::tie(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb) =
        std::tie(obj.Typ, obj.nr, obj.xs, obj.ys, obj.xe, obj.ye, obj.angle, obj.radius, obj.mpx, obj.mpy, obj.oldrgb,
                 obj.newrgb);
    return result;
}

}  // namespace kxocx::detail
