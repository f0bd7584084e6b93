// FireGrab: the names of the camera library's numbers, for messages and test
// reports. The numbers themselves come from FGCamera.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "FGCamera.h"

namespace firegrab {

// CameraParameterId: the camera parameter numbers, 0..42.
inline constexpr const char* kParameterNames[] = {
    "IMAGEFORMAT", "ENUMIMAGEFORMAT", "BRIGHTNESS", "AUTOEXPOSURE", "SHARPNESS", "WHITEBALCB", "WHITEBALCR",
    "HUE", "SATURATION", "GAMMA", "SHUTTER", "GAIN", "IRIS", "FOCUS", "TEMPERATURE", "TRIGGER", "TRIGGERDLY",
    "WHITESHD", "FRAMERATE", "ZOOM", "PAN", "TILT", "OPTICALFILTER", "CAPTURESIZE", "CAPTUREQUALITY",
    "PHYSPEED", "XSIZE", "YSIZE", "XPOSITION", "YPOSITION", "PACKETSIZE", "DMAMODE", "BURSTCOUNT",
    "FRAMEBUFFERCOUNT", "USEIRMFORBW", "ADJUSTPARAMETERS", "STARTIMMEDIATELY", "FRAMEMEMORYSIZE",
    "COLORFORMAT", "IRMFREEBW", "DO_FASTTRIGGER", "DO_BUSTRIGGER", "LAST",
};
static_assert(std::size(kParameterNames) == FGPAR_LAST + 1, "one name per parameter number and LAST");

// Video mode 7 ("Scalable"), colour format Y8, rate 0.
inline constexpr uint32_t kScalableGrey = FG_IMAGEFORMAT(7, 0, 0);
static_assert(kScalableGrey == 0x70000);

inline const char* parameterName(uint16_t id) {
    return id < std::size(kParameterNames) ? kParameterNames[id] : "?";
}

}  // namespace firegrab
