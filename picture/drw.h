// Coordinate-system drawing (exports in include/zvk_kxbd/drw2.h): millimetre
// axes through the coordinate centre of the screen objects, ticks at a
// rounded step, labels that avoid each other, the picture frame, corner
// marks, and a scale bar when the centre lies far outside the picture.
//
// Everything here is called with the library lock held. Inputs from the
// display state: coordinate centre, zoom factor and centre, displacement,
// shown frame buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image.h"
#include "zvk_kxbd/drw2.h"

namespace drw {

// DRW2_KOORDINTOBMP: the coordinate system into a bitmap of the platform's
// registry, pixel sizes in micrometres per picture pixel.
void drawIntoBitmap(double xPixelSize, double yPixelSize, int32_t bitmap, int32_t lineWidth);

// GetScaleSteps: the x and y tick steps last chosen, micrometres (0 before
// the first drawing).
void getScaleSteps(float& xStep, float& yStep);

// ---- The rules, for the drawing and its tests -----------------------------------

// A tick step in micrometres and its unit (the power of ten that decides the
// tick lengths: long at multiples of 10 units, medium at 5).
struct StepChoice {
    int64_t step = 0;
    int64_t unit = 0;
};

// The distance limits one axis is chosen against (pixels): grow while the
// spacing is below `grow`, shrink while above `shrinkAbove`, and in the
// second growth start only when below `regrowBelow`.
struct StepLimits {
    double grow = 0;
    double shrinkAbove = 0;
    double regrowBelow = 0;
};

// The step for pixel size p, the spacing measured between ticks k and k + 1.
StepChoice chooseStep(double pixelSize, int64_t k, const StepLimits& limits);

// Width and decimals of an axis's labels, chosen from the first label's
// value in millimetres (its absolute value).
struct LabelFormat {
    int width = 4;
    int decimals = 0;
};
LabelFormat labelFormat(double firstValueMm);
// The label of a value in micrometres: millimetres, right-aligned.
std::string labelText(double valueMicrometres, const LabelFormat& format);

// The labels placed in the overlap band by the last drawing (at most 101).
const std::vector<plat::Rect>& labelList();
constexpr size_t kMaxLabels = 101;

}  // namespace drw
