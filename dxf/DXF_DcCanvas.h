// The DXF entities' canvas on a platform device context: the overlay draws
// drawings into the display, bitmaps and windows through it.
//
// Pen, brush, font, text colour and alignment and the background mode are
// the device context's own state; save/restore put them aside and bring them
// back as the select/reselect pairs of the entities mean it, so the current
// position survives a restore. Figures are filled with the brush the device
// context has unless an entity asked for a hollow one. Texts stand on their
// baseline. Sizes a file can make hostile are bounded here: font heights to
// the device context's tallest font, pen widths to its widest pen; pixels
// arrive already saturated to int32 and the device context draws nothing of
// a primitive that reaches beyond its coordinate range.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "dxf/DXF_Canvas.h"
#include "platform/dc.h"

namespace dxf {

// The limit of drawing one view: `processorMs` of the processor time of the
// thread that makes it (the thread that draws), from its making on, so a
// thread kept waiting for a processor is not cut short; and, once watched,
// a number that ends the drawing when it moves on from the value given
// (the drawing is abandoned: what it drew is not wanted). passed() looks at the clocks
// every so often: the cheap wall clock every so many calls (more calls
// between looks while they come fast, fewer while they come slowly, and a
// look before any call that touches many pixels), the thread's processor
// time only once the wall clock says the limit may have been reached.
// Once the limit is reached it answers true from then on.
class DrawDeadline {
public:
    explicit DrawDeadline(double processorMs);
    // Abandoned as soon as `word` differs from `expected`.
    void watch(const std::atomic<uint64_t>& word, uint64_t expected) {
        watched_ = &word;
        expected_ = expected;
    }
    // `pixels`: about how many pixels the coming call touches.
    bool passed(int64_t pixels = 0);
    bool reached() const { return reached_; }      // the processor time is up (as last looked)
    bool abandoned() const { return abandoned_; }  // the watched number moved on

private:
    const std::atomic<uint64_t>* watched_ = nullptr;
    uint64_t expected_ = 0;
    double cpuUntil_;      // the thread's processor time at the limit
    double nextCpuLook_;   // wall time before which the processor time cannot reach it
    double lastLook_;      // wall time of the last look
    unsigned calls_ = 0;
    unsigned every_ = 1;
    int64_t pixels_ = 0;  // pixels touched since the last look
    bool reached_ = false;
    bool abandoned_ = false;
};

class DcCanvas : public Canvas {
public:
    // The device context (and the deadline, when given) must outlive the
    // canvas. Past the deadline nothing more is drawn; state changes still
    // take effect, so the entities' pairs stay matched.
    explicit DcCanvas(plat::Dc& dc, DrawDeadline* deadline = nullptr) : dc_(dc), deadline_(deadline) {}

    void save() override;
    void restore() override;

    void setPen(Colour colour, int width) override;
    void setHollowBrush() override;
    void setFont(const FontSpec& font) override;
    void setTextColour(Colour colour) override;
    void setTextAlign(TextAlign align) override;
    void setTransparentBackground() override;

    void moveTo(Pixel p) override;
    void lineTo(Pixel p) override;
    void polyline(std::span<const Pixel> points) override;
    void polygon(std::span<const Pixel> points) override;
    void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void arc(int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel start, Pixel end) override;
    void text(Pixel at, std::string_view utf8) override;
    bool stopped() override { return deadline_ && deadline_->passed(); }

    // Bounds of what a file may ask for (the device context's own limits).
    static constexpr int kMaxFontHeight = 2048;
    static constexpr int kMaxPenWidth = 4096;

private:
    // True when nothing more is drawn, looked at before a call that
    // touches about `pixels` pixels.
    bool stoppedBefore(int64_t pixels) { return deadline_ && deadline_->passed(pixels); }
    const std::vector<plat::Point>& toPoints(std::span<const Pixel> points);

    plat::Dc& dc_;
    DrawDeadline* deadline_;
    int32_t fontHeight_ = 0;  // of the font last set, for what a text costs
    std::vector<plat::Point> points_;  // reused between primitives
};

}  // namespace dxf
