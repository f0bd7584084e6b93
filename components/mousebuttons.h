// Mouse buttons as the controls report them to their hosts.
#pragma once

#include <Qt>

#include <cstdint>

namespace kxocx {

// 0 left, 1 right, 2 middle; -1 another button.
inline int32_t buttonNumber(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return 0;
        case Qt::RightButton: return 1;
        case Qt::MiddleButton: return 2;
        default: return -1;
    }
}

}  // namespace kxocx
