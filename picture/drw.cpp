#include "picture/drw.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/exceptioninfo.h"
#include "platform/guarded_step.h"
#include "platform/numeric.h"
#include "platform/profile.h"

namespace drw {

namespace {

// Settings defaults (section SYSTEM).
constexpr int32_t kDefaultTickDistance = 50;         // "skdf"
constexpr int32_t kDefaultCornerColour = 0xC0C0C0;   // "colecke"
constexpr int32_t kCornerMarksOn = -1;               // "DEcke": any other value switches them off

// A tick or frame line with an end beyond this (bitmap pixels) is left out.
constexpr int64_t kLineLimit = 1000;
// Labels within this many pixels of the bitmap's centre column (x axis) or
// row (y axis) are visited; any label farther out lies outside the bitmap
// and outside the overlap band (label texts are far narrower than 1000
// pixels), so leaving it out changes no pixel and no label decision.
constexpr int64_t kLabelBand = 2000;
// The overlap band: only labels whose left and zoom-corrected top lie here
// are tested against the labels already placed.
constexpr int64_t kTestedLeftMin = -39, kTestedLeftMax = 549;
constexpr int64_t kTestedTopMin = 257, kTestedTopMax = 319;
constexpr int64_t kUntestedBeyond = 1000;

// Bounds of the step search: no step beyond 10^15 micrometres (a million
// kilometres), and no phase of the search runs longer than this; normal
// pixel sizes need fewer than 20 steps in each phase.
constexpr int64_t kMaxStep = 1'000'000'000'000'000;
constexpr int kMaxSearchSteps = 1000;
// Tick indices are searched up to 2^52 (exact in a double); a range of
// visited ticks holds at most this many (enough for ticks half a pixel apart
// across the visited band).
constexpr int64_t kMaxTickIndex = int64_t{1} << 52;
constexpr int64_t kMaxTicksPerRange = 4096;

// Scale bar anchor in bitmap pixels.
constexpr int kBarX = 50, kBarY = 450;

// Device positions stay inside +-2^30 (the drawing layer refuses beyond 2^27).
constexpr int64_t kDeviceLimit = int64_t{1} << 30;
int device(int64_t v) { return static_cast<int>(std::clamp(v, -kDeviceLimit, kDeviceLimit)); }

struct State {
    std::vector<plat::Rect> labels;  // placed labels of the running drawing
    float stepX = 0.0f;
    float stepY = 0.0f;
    bool labelsOn = false;  // SYSTEM "kmt" is 1
};

State& state() {
    static State* s = [] {
        auto* st = new State;
        st->labels.reserve(kMaxLabels);
        return st;
    }();
    return *s;
}

using exinfo::guarded;

// Distance in pixels between ticks k and k + 1 for step s at pixel size p.
double spacing(int64_t s, double p, int64_t k) {
    return std::fabs(std::nearbyint(static_cast<double>(k) * static_cast<double>(s) / p) -
                     std::nearbyint(static_cast<double>(k + 1) * static_cast<double>(s) / p));
}

// Tick k lies p(k) = round(k * s / p) pixels from the origin.
int64_t tickOffset(int64_t k, int64_t step, double pixelSize) {
    return plat::roundToInt64(static_cast<double>(k) * static_cast<double>(step) / pixelSize);
}

// The smallest k in 1..kMaxTickIndex whose offset exceeds threshold;
// kMaxTickIndex + 1 when none does. Offsets never fall as k grows.
int64_t firstTickBeyond(int64_t threshold, int64_t step, double pixelSize) {
    if (tickOffset(1, step, pixelSize) > threshold) return 1;
    if (tickOffset(kMaxTickIndex, step, pixelSize) <= threshold) return kMaxTickIndex + 1;
    int64_t lo = 1, hi = kMaxTickIndex;  // offset(lo) <= threshold < offset(hi)
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (tickOffset(mid, step, pixelSize) > threshold ? hi : lo) = mid;
    }
    return hi;
}

struct KRange {
    int64_t first = 1, last = 0;  // inclusive; empty when last < first
    bool contains(int64_t k) const { return k >= first && k <= last; }
};

// One side of an axis: ticks at origin + sign * p(k), done once past the
// picture (below -256 on the minus side, above 255 on the plus side).
struct Side {
    int sign = 1;
    int64_t done = 1;           // first k that is past the picture
    std::vector<KRange> ranges;  // the k visited (before `done`)
};

// Side of an axis with the k whose positions fall into the given position
// bands.
Side makeSide(int sign, int64_t origin, int64_t step, double pixelSize,
              std::initializer_list<std::pair<int64_t, int64_t>> bands) {
    Side side;
    side.sign = sign;
    const int64_t limit = sign < 0 ? origin + 256 : 255 - origin;
    side.done = limit < 0 ? 1 : firstTickBeyond(limit, step, pixelSize);
    for (const auto& [a, b] : bands) {
        // Offsets p with origin + sign * p in [a, b].
        const int64_t pLow = sign > 0 ? a - origin : origin - b;
        const int64_t pHigh = sign > 0 ? b - origin : origin - a;
        if (pHigh < 0) continue;
        KRange r;
        r.first = pLow <= 0 ? 1 : firstTickBeyond(pLow - 1, step, pixelSize);
        r.last = std::min(firstTickBeyond(pHigh, step, pixelSize) - 1, side.done - 1);
        r.last = std::min(r.last, r.first + kMaxTicksPerRange - 1);
        if (r.last >= r.first) side.ranges.push_back(r);
    }
    return side;
}

bool visits(const Side& side, int64_t k) {
    if (k >= side.done) return false;
    return std::any_of(side.ranges.begin(), side.ranges.end(), [&](const KRange& r) { return r.contains(k); });
}

// Walks the ticks of one axis in the order of the drawing: for k = 1, 2, ...
// the minus side, then the plus side, each until it is past the picture;
// ticks that would draw nothing and place no label are not visited.
// Returns the k at which both sides were done.
template <typename F>
int64_t walkTicks(int64_t origin, int64_t step, double pixelSize,
                  std::initializer_list<std::pair<int64_t, int64_t>> bands, F&& tick) {
    const Side sides[2] = {makeSide(-1, origin, step, pixelSize, bands),
                           makeSide(+1, origin, step, pixelSize, bands)};
    std::vector<KRange> all;
    for (const Side& s : sides) all.insert(all.end(), s.ranges.begin(), s.ranges.end());
    std::sort(all.begin(), all.end(), [](const KRange& l, const KRange& r) { return l.first < r.first; });
    int64_t next = 1;  // ranges overlap; each k is visited once
    for (const KRange& r : all) {
        for (int64_t k = std::max(r.first, next); k <= r.last; ++k)
            for (const Side& s : sides)
                if (visits(s, k)) tick(k, s.sign, origin + s.sign * tickOffset(k, step, pixelSize));
        next = std::max(next, r.last + 1);
    }
    return std::max(sides[0].done, sides[1].done);
}

// Half the tick's extra length: 8 at multiples of 10 units, 4 at multiples
// of 5 units, else 0.
int64_t tickExtension(int64_t k, const StepChoice& c) {
    if (c.unit <= 0) return 0;
    const __int128 value = static_cast<__int128>(k) * c.step;
    if (value % (10 * static_cast<__int128>(c.unit)) == 0) return 8;
    if (value % (5 * static_cast<__int128>(c.unit)) == 0) return 4;
    return 0;
}

// One drawing on one bitmap context.
class Drawing {
public:
    Drawing(plat::Dc& dc, int lineWidth) : dc_(dc), lineWidth_(lineWidth) {
        const fgio::DisplayState& d = fgio::displayState();
        dx_ = d.displacementX;
        dy_ = d.displacementY;
        zoom_ = d.zoomFactor;
        labelTopCorrection_ = int64_t{d.zoomCentreY} * d.zoomFactor;
        ox_ = int64_t{plat::roundToInt(d.coordinateCentreX - 256.0)} - int64_t{d.zoomCentreX} * d.zoomFactor;
        oy_ = int64_t{plat::roundToInt(256.0 - d.coordinateCentreY)} - int64_t{d.zoomCentreY} * d.zoomFactor;
    }

    void draw(double px, double py, int32_t tickDistance, bool labelsOn) {
        labelsOn_ = labelsOn;
        const bool usable = std::isfinite(px) && px > 0.0 && std::isfinite(py) && py > 0.0 && tickDistance >= 1;
        if (usable && std::llabs(ox_) > 240 && std::llabs(oy_) > 240) {
            scaleBar(px, py, tickDistance);
            return;
        }
        if (fgio::shownBufferNumber() == fgio::kLiveBuffer) frame();
        if (!usable) return;
        axes();

        const double d = tickDistance;
        const StepChoice sx = chooseStep(px, 1, {d, static_cast<double>(plat::roundToInt64(1.1 * d)), d});
        state().stepX = static_cast<float>(sx.step);
        const int64_t xEnd = sx.step > 0 ? xTicks(sx, px) : 1;

        const double dyDistance = static_cast<double>(plat::roundToInt64(d * px / py));
        const StepChoice sy = chooseStep(py, xEnd,
                                         {dyDistance, static_cast<double>(plat::roundToInt64(1.1 * dyDistance)),
                                          static_cast<double>(plat::roundToInt64(dyDistance * px / py))});
        state().stepY = static_cast<float>(sy.step);
        if (sy.step > 0) yTicks(sy, py);
    }

private:
    int64_t bx(int64_t x) const { return x - dx_ + 256; }
    int64_t by(int64_t y) const { return dy_ - y + 256; }

    // A line between two ImageCoordinates points, left out when an end lies
    // beyond the line limit.
    void line(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        const int64_t c[4] = {bx(x1), by(y1), bx(x2), by(y2)};
        for (int64_t v : c)
            if (std::llabs(v) > kLineLimit) return;
        dc_.moveTo(static_cast<int>(c[0]), static_cast<int>(c[1]));
        dc_.lineTo(static_cast<int>(c[2]), static_cast<int>(c[3]));
    }

    void frame() {
        plat::DcSave keep(dc_);
        dc_.setPen({fgio::kColorTable[7], lineWidth_, plat::PenStyle::Solid});
        line(-256, -255, 256, -255);
        line(-256, -255, -256, 257);
        dc_.setPen({fgio::kColorTable[0], lineWidth_, plat::PenStyle::Solid});
        line(-256, 256, 256, 256);
        line(255, -255, 255, 257);
    }

    void axes() {
        dc_.setPen({fgio::kColorTable[3], lineWidth_, plat::PenStyle::Solid});
        dc_.setTextColour(fgio::kColorTable[3]);
        dc_.setBackgroundMode(plat::BackgroundMode::Transparent);
        line(-256, oy_, 256, oy_);
        line(ox_, -255, ox_, 257);
    }

    int64_t xTicks(const StepChoice& c, double px) {
        const LabelFormat format = labelFormat(static_cast<double>(c.step) / 1000.0);
        return walkTicks(ox_, c.step, px, {{dx_ - kLineLimit - 256, dx_ + kLineLimit - 256},
                                           {-kLabelBand - 256, kLabelBand - 256}},
                         [&](int64_t k, int sign, int64_t x) {
                             const int64_t e = tickExtension(k, c);
                             line(x, oy_ - 5 - e, x, oy_ + 6 + e);
                             if (!labelsOn_) return;
                             const std::string text = labelText(sign * static_cast<double>(k) * c.step, format);
                             const plat::Size ext = dc_.textExtent(text);
                             place(text, 256 + x - ext.width / 2, 256 - (oy_ - 5) + ext.height + 2, ext);
                         });
    }

    void yTicks(const StepChoice& c, double py) {
        const LabelFormat format = labelFormat(static_cast<double>(c.step) / 1000.0);
        walkTicks(oy_, c.step, py, {{dy_ + 256 - kLineLimit, dy_ + 256 + kLineLimit},
                                    {256 - kLabelBand, 256 + kLabelBand}},
                  [&](int64_t k, int sign, int64_t y) {
                      const int64_t e = tickExtension(k, c);
                      line(ox_ - 5 - e, y, ox_ + 6 + e, y);
                      if (!labelsOn_) return;
                      const std::string text = labelText(sign * static_cast<double>(k) * c.step, format);
                      const plat::Size ext = dc_.textExtent(text);
                      place(text, 256 + (ox_ + 6) + ext.width / 2 + 2, 256 - y - ext.height / 2, ext);
                  });
    }

    // Draws a label unless it would overlap one already placed in the band.
    void place(const std::string& text, int64_t left, int64_t top, const plat::Size& ext) {
        const int64_t correctedTop = top - labelTopCorrection_;
        const bool tested = left >= kTestedLeftMin && left <= kTestedLeftMax && correctedTop >= kTestedTopMin &&
                            correctedTop <= kTestedTopMax && std::llabs(left) <= kUntestedBeyond &&
                            std::llabs(top) <= kUntestedBeyond;
        if (tested) {
            const plat::Rect r{static_cast<int>(left), static_cast<int>(top), static_cast<int>(left) + ext.width,
                               static_cast<int>(top) + ext.height};
            std::vector<plat::Rect>& list = state().labels;
            for (const plat::Rect& placed : list)
                if (!r.intersected(placed).empty()) return;
            // A full list keeps its 101 labels; later ones are tested against them.
            if (list.size() < kMaxLabels && std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
        }
        dc_.textOut(device(left), device(top), text);
    }

    // The bar of one axis: its length T in micrometres (a power of ten, or
    // five times one) and count of pixels.
    struct Bar {
        double length = 0;
        int64_t pixels = 0;
    };
    static Bar bar(double pixelSize, int32_t tickDistance) {
        const double l = tickDistance * pixelSize;
        const double lg = std::log10(l);
        const int32_t k = plat::roundToInt(lg);
        Bar b;
        b.length = std::pow(10.0, k);
        if (k < lg) b.length *= 5.0;
        if (!std::isfinite(b.length)) {
            b.pixels = tickDistance;
            return b;
        }
        // The smallest count from tickDistance upwards that covers the length
        // (bars longer than any bitmap are cut at the device limit).
        int64_t n = std::clamp<int64_t>(plat::roundToInt64(std::ceil(b.length / pixelSize)), tickDistance,
                                        std::max<int64_t>(tickDistance, kDeviceLimit));
        for (int i = 0; i < 4 && n > tickDistance && static_cast<double>(n - 1) * pixelSize >= b.length; ++i) --n;
        for (int i = 0; i < 4 && n < kDeviceLimit && static_cast<double>(n) * pixelSize < b.length; ++i) ++n;
        b.pixels = n;
        return b;
    }

    void scaleBar(double px, double py, int32_t tickDistance) {
        plat::DcSave keep(dc_);
        dc_.setPen({fgio::kColorTable[0], 1, plat::PenStyle::Solid});
        dc_.setTextColour(fgio::kColorTable[0]);
        dc_.setBackgroundMode(plat::BackgroundMode::Transparent);
        const Bar x = bar(px, tickDistance);
        dc_.textOut(device(kBarX + (x.pixels - 1) / 2), kBarY + 10,
                    std::to_string(plat::roundToInt64(x.length)) + "my");
        dc_.moveTo(kBarX, kBarY);
        dc_.lineTo(device(kBarX + x.pixels - 1), kBarY);
        const Bar y = bar(py, tickDistance);
        dc_.textOut(kBarX + 10, device(kBarY - (y.pixels - 1) / 2),
                    std::to_string(plat::roundToInt64(y.length)) + "my");
        dc_.moveTo(kBarX, kBarY);
        dc_.lineTo(kBarX, device(kBarY - (y.pixels - 1)));
    }

    plat::Dc& dc_;
    int lineWidth_;
    int64_t dx_ = 0, dy_ = 0;
    int32_t zoom_ = 1;
    int64_t labelTopCorrection_ = 0;
    int64_t ox_ = 0, oy_ = 0;
    bool labelsOn_ = false;
};

// Four short diagonal strokes across the corners of the 512 x 512 bitmap.
void cornerMarks(plat::Dc& dc, plat::ColourRef colour, int64_t e) {
    dc.setPen({colour, device(2 * e), plat::PenStyle::Solid});
    const int64_t strokes[4][4] = {
        {-e, e, e, -e}, {512 - e, -e, 512 + e, e}, {-e, 512 - e, e, 512 + e}, {512 - e, 512 + e, 512 + e, 512 - e}};
    for (const auto& s : strokes) {
        dc.moveTo(device(s[0]), device(s[1]));
        dc.lineTo(device(s[2]), device(s[3]));
    }
}

}  // namespace

StepChoice chooseStep(double p, int64_t k, const StepLimits& limits) {
    int64_t s = 1000, u = 100;
    auto g = [&](int64_t step) { return spacing(step, p, k); };
    auto offGrid = [&] { return u > 0 && s % (5 * u) != 0 && s > 5; };
    // 1. Grow by tens until the ticks are far enough apart.
    if (g(s) < limits.grow) {
        if (10 * u <= s) u *= 10;
        for (int i = 0; i < kMaxSearchSteps && s < kMaxStep; ++i) {
            s *= 10;
            if (10 * u <= s) u *= 10;
            if (g(s) >= limits.grow) break;
        }
    }
    // 2. Shrink by units while too far apart or off the grid of 5 units.
    for (int i = 0; i < kMaxSearchSteps && u > 0 && (g(s) > limits.shrinkAbove || offGrid()); ++i) {
        s -= u;
        if (u >= s) u /= 10;
    }
    // 3. Grow again by units while too close or off the grid.
    if (g(s) < limits.regrowBelow) {
        if (10 * u <= s) u *= 10;
        for (int i = 0; i < kMaxSearchSteps && u > 0 && s < kMaxStep && (g(s) < limits.grow || offGrid()); ++i)
            s += u;
    }
    // 4.
    if (10 * u <= s) u *= 10;
    return {s, u};
}

LabelFormat labelFormat(double a) {
    LabelFormat f{4, a < 0.001 ? 3 : 0};  // below 0.001 mm and from 100 mm on: width 4
    if (a >= 0.001 && a < 0.01) f = {4, 3};
    if (a >= 0.01 && a < 0.1) f = {3, 2};
    if (a >= 0.1 && a < 1) f = {3, 1};
    if (a >= 1 && a < 100) f = {3, 0};
    if (a - std::floor(a) > 0.2) f = {3, 1};
    return f;
}

std::string labelText(double valueMicrometres, const LabelFormat& format) {
    std::string text = plat::formatFixed(valueMicrometres / 1000.0, format.decimals);
    if (static_cast<int>(text.size()) < format.width) text.insert(0, format.width - text.size(), ' ');
    return text;
}

const std::vector<plat::Rect>& labelList() { return state().labels; }

void getScaleSteps(float& xStep, float& yStep) {
    xStep = state().stepX;
    yStep = state().stepY;
}

void drawIntoBitmap(double xPixelSize, double yPixelSize, int32_t bitmap, int32_t lineWidth) {
    State& st = state();
    int32_t tickDistance = kDefaultTickDistance;
    guarded("DRW2_KoordIntoBMP1", [&] {
        st.labelsOn = plat::profileInt("SYSTEM", "kmt", 0) == 1;
        tickDistance = plat::profileInt("SYSTEM", "skdf", kDefaultTickDistance);
    });
    plat::Dc dc;
    guarded("DRW2_KoordIntoBMP2", [&] { dc = plat::Dc::forBitmap(bitmap); });
    const int32_t zoom = fgio::displayState().zoomFactor;
    guarded("DRW2_KoordIntoBMP3", [&] {
        st.labels.clear();
        guarded("KoordSkalOwn", [&] {
            Drawing(dc, lineWidth).draw(xPixelSize / zoom, yPixelSize / zoom, tickDistance, st.labelsOn);
        });
    });
    int32_t cornerColour = 0, cornerHalfWidth = 0, cornerSwitch = kCornerMarksOn;
    guarded("DRW2_KoordIntoBMP4", [&] {
        cornerColour = plat::profileInt("SYSTEM", "colecke", kDefaultCornerColour);
        if (cornerColour != 0) cornerHalfWidth = plat::profileInt("SYSTEM", "ecke", 0);
        cornerSwitch = plat::profileInt("SYSTEM", "DEcke", kCornerMarksOn);
    });
    guarded("DRW2_KoordIntoBMP5", [&] {
        // Without a corner colour the stroke width is not set: no marks.
        if (zoom == 1 && cornerSwitch == kCornerMarksOn && cornerColour != 0)
            cornerMarks(dc, static_cast<plat::ColourRef>(cornerColour), cornerHalfWidth);
        dc = plat::Dc();
    });
}

}  // namespace drw

extern "C" {

// DRW2_KOORDINTOBMP ("coordinates into bitmap").
ZVK_KXBD_API void DRW2_KOORDINTOBMP(double xPixelSize, double yPixelSize, int32_t bitmap, int32_t lineWidth) {
    exinfo::guardedExportVoid("DRW2_KoordIntoBMP", [&] {
        kxb::LibGuard guard;
        drw::drawIntoBitmap(xPixelSize, yPixelSize, bitmap, lineWidth);
    });
}

// DRW2_KOORDSKAL ("coordinate scale"): into the main display bitmap.
ZVK_KXBD_API void DRW2_KOORDSKAL(double xPixelSize, double yPixelSize) {
    exinfo::guardedExportVoid("DRW2_KoordSkal", [&] {
        kxb::LibGuard guard;
        drw::state().labelsOn = plat::profileInt("SYSTEM", "kmt", 0) == 1;
        drw::drawIntoBitmap(xPixelSize, yPixelSize, fgio::displayBitmapId(fgio::DisplayBitmap::Main), 1);
    });
}

}  // extern "C"
