// The reference picture of the empty, lit field and the shading correction
// (exports in include/zvk_kxbd/led.h). The picture has the frame buffers'
// layout and is addressed like them, so a grey value is always divided by the
// reference taken at the same pixel.
//
// Everything below is called with the library lock held (kxb::LibGuard).
#pragma once

#include <cstdint>

namespace led {

// ErrorNumber of a reference picture that could not be made or captured.
constexpr int32_t kReferenceFailed = 114;

// A reference byte below this counts as 1 in the coordinate correction (and
// is replaced by 1 when read by coordinates); the measuring engine uses the
// same rule.
constexpr int kDimReference = 10;

// The reference picture (fgio::kPictureBytes bytes); null before LED_INILED
// and after LED_DEINILED.
const uint8_t* referencePicture();

// The shading correction is initialised: a capture after the field check
// succeeded and the picture has not been freed since. The screen-object
// interface and the measuring engine answer 2 while it is not.
bool referenceCaptured();

// The field check's limits from the CON thresholds and the safety margin:
// t is the larger low byte of the two thresholds; hi = t + margin and
// lo = t - margin, both kept within 0..255.
struct FieldLimits {
    int hi = 0;
    int lo = 0;
};
FieldLimits fieldLimits(int32_t grauKanteX, int32_t grauKanteY, int32_t safetyMargin);

// The test rows' x range for the corner cut: the row at y runs over
// x = from, from + 9, ... while x < to.
struct RowRange {
    int64_t from = 0;
    int64_t to = 0;
};
RowRange testRowRange(int y, int32_t cornerSetting);

}  // namespace led
