/*
 * Draws the stored screen objects and the point chain into a plat::Dc. A Painter is built for each
 * object; it captures the zoom origin and divisor once, then turns overlay coordinates into device
 * integers by rounding them and adding the origin, clamped to int32. Every primitive runs inside
 * guarded with a fixed step text, so a failing step is logged and the rest of the pass goes on.
 * DrawScreenObjects selects the label font, draws slots 1..kLastSlot and then the cursor slot, and
 * restores the previous font. DrawScreenObject saves the context, sets pen and brush from the
 * slot's colour and dash flag, and hands the slot to drawKind, which dispatches on its kind.
 * DrawPointChain converts the chain into display pixels, keeps them in the store and draws them.
 */
#include "measure/scro_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <string>

#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "measure/scro_hit.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/exceptioninfo.h"
#include "platform/guarded_step.h"
#include "platform/numeric.h"
#include "platform/profile.h"

namespace scro {

namespace {

// Used to turn degree angles into radians for cos and sin.
constexpr double kDegToRad = std::numbers::pi / 180.0;

// Radii (after the zoom) below this are drawn as this, so a tiny circle stays visible.
constexpr double kSmallestDrawnRadius = 5.0;
constexpr double kTinyRadius = 3.0;
constexpr double kShortArm = 5.0;       // small crosses and end arms of distance lines
constexpr double kFullLineArm = 512.0;  // full-length cross lines
constexpr int kArcLabelGap = 5;          // label of an arc: beside the arc's middle

// Grey-value scale: fixed places in the overlay.
constexpr int kScaleSteps = 26;  // lines at grey values 0, 10, ... 250
// Row of grey value 0; line i sits at 480 - 10 * i, so rows run from 480 up to 230.
constexpr double kScaleBase = 480.0;
// Unmarked scale lines end at x 10; lines holding one of the slot's marks reach x 510.
constexpr double kScaleShortLine = 10.0;
constexpr double kScaleMarkedLine = 510.0;

// Label places of grey-value profiles (overlay pixels), indexed 1..6 by the
// store's profileLabelPos: each profile drawn takes the next two.
constexpr std::array<plat::Point, 6> kProfileLabelPlaces = {{
    {100, 450}, {100, 470}, {150, 450}, {150, 470}, {200, 450}, {200, 470},
}};

using exinfo::guarded;

// Rounds first, then adds the origin in 64 bits and clamps to int32. Example: 10.6 with origin
// -200 gives 11 - 200 = -189.
int32_t shifted(double v, int32_t origin) {
    const int64_t p = static_cast<int64_t>(plat::roundToInt(v)) + origin;
    return static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

// The stored colour integer is used as the colour reference without conversion.
plat::ColourRef colourRef(int32_t colour) { return static_cast<plat::ColourRef>(colour); }

// The drawing primitives of one pass: overlay coordinates in, the zoom
// origin added, rounded.
class Painter {
public:
    // The origin and zoom are taken once per painter, and GetZoomOrigin also refreshes the display
    // state's origin. One painter serves one object, so the values are fixed for that object's
    // drawing.
    Painter(plat::Dc& dc, const ScreenObjectStore& store)
        : dc_(dc), store_(store), origin_(GetZoomOrigin()), zoom_(zoomDivisor()) {}

    plat::Dc& dc() { return dc_; }
    double zoom() const { return zoom_; }
    int32_t x(double v) const { return shifted(v, origin_.x); }
    int32_t y(double v) const { return shifted(v, origin_.y); }

    void moveTo(double px, double py) {
        // The text passed to guarded names this step in the exception log.
        guarded("drawmovetoex", [&] { dc_.moveTo(x(px), y(py)); });
    }
    void lineTo(double px, double py) {
        guarded("drawline", [&] { dc_.lineTo(x(px), y(py)); });
    }
    void label(const std::string& text, double px, double py) {
        guarded("drawtext", [&] { dc_.textOut(x(px), y(py), text); });
    }
    // The arm reaches n on each side of the centre, 2n in all.
    void armH(double cx, double cy, double n) {
        moveTo(cx - n, cy);
        lineTo(cx + n, cy);
    }
    void armV(double cx, double cy, double n) {
        moveTo(cx, cy - n);
        lineTo(cx, cy + n);
    }
    void arms(double cx, double cy, double n) {
        armH(cx, cy, n);
        armV(cx, cy, n);
    }

    // Ellipse of radius r * k about (px, py), x radius scaled by the pixel
    // aspect so it is round in the real world; hollow.
    void ellipse(double k, double px, double py, double r, double sizeX, double sizeY) {
        // k scales the radius: radius meters pass the zoom, and fixed-size rings pass 1. The null
        // brush keeps the shape hollow, and DcSave puts the brush back afterwards.
        guarded("drawrad", [&] {
            const auto box = boxOf(k, px, py, r, sizeX, sizeY);
            if (!box) return;
            plat::DcSave keep(dc_);
            dc_.setBrush({plat::BrushStyle::Null, 0});
            dc_.ellipse(box->left, box->top, box->right, box->bottom);
        });
    }

    // Arc of the same box, counter-clockwise from the start to the end angle.
    void arc(double k, double px, double py, double r, double start, double end, double sizeX, double sizeY) {
        guarded("drawrad", [&] {
            const auto box = boxOf(k, px, py, r, sizeX, sizeY);
            if (!box) return;
            // The centre is rounded the same way as in boxOf, so the start and end points lie on
            // the box's circle of radius hx.
            const double cx = plat::roundToInt(px);
            const double cy = plat::roundToInt(py);
            const double hx = box->hx;
            // The angles are negated because display y runs downwards, which makes positive
            // degrees run counter-clockwise on screen.
            const int32_t xs = x(cx + hx * std::cos(-start * kDegToRad));
            const int32_t ys = y(cy + hx * std::sin(-start * kDegToRad));
            const int32_t xe = x(cx + hx * std::cos(-end * kDegToRad));
            const int32_t ye = y(cy + hx * std::sin(-end * kDegToRad));
            plat::DcSave keep(dc_);
            dc_.setBrush({plat::BrushStyle::Null, 0});
            dc_.arc(box->left, box->top, box->right, box->bottom, xs, ys, xe, ye);
        });
    }

    // The eight grips of a window larger than the smallest window with grips.
    void grips(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t colour) {
        guarded("drawmove", [&] {
            // Grips are drawn only when both the width and the height exceed minGripWindow; the
            // 64-bit difference cannot overflow. Example: minimum 20 and a window 100 x 15 gives
            // no grips.
            const int32_t minimum = store_.minGripWindow;
            if (!(minimum < std::abs(static_cast<int64_t>(left) - right) &&
                  minimum < std::abs(static_cast<int64_t>(top) - bottom)))
                return;
            // The corners are moved into device coordinates before ordering, so the grips line up
            // with the drawn edges.
            int32_t l = shifted(left, origin_.x), t = shifted(top, origin_.y);
            int32_t r = shifted(right, origin_.x), b = shifted(bottom, origin_.y);
            OrderRectangle(l, t, r, b);
            // Computed for this drawing only; sizing keeps its own.
            const auto squares = GripRectangles(l, t, r, b, store_.gripSize);
            plat::DcSave keep(dc_);
            dc_.setPen({colourRef(colour), 1, plat::PenStyle::Solid});
            dc_.setBrush({plat::BrushStyle::Solid, colourRef(colour)});
            for (const plat::Rect& g : squares) dc_.rectangle(g.left, g.top, g.right, g.bottom);
        });
    }

private:
    // Device box of the ellipse, plus the rounded x half axis in overlay pixels, which arc uses
    // for its end points.
    struct Box {
        int32_t left, top, right, bottom;
        double hx;
    };
    std::optional<Box> boxOf(double k, double px, double py, double r, double sizeX, double sizeY) const {
        // A zero radius draws nothing; a negative radius falls under the minimum and is drawn as
        // kTinyRadius.
        if (r == 0.0) return std::nullopt;
        r *= k;
        if (r < kSmallestDrawnRadius) r = kTinyRadius;
        // Unusable pixel sizes draw a circle rather than an unbounded ellipse.
        const double aspect = usableSize(sizeX) && usableSize(sizeY) ? sizeY / sizeX : 1.0;
        const double hx = plat::roundToInt(r * aspect);
        const double hy = plat::roundToInt(r);
        const double cx = plat::roundToInt(px);
        const double cy = plat::roundToInt(py);
        // Example: r 10, aspect 1, centre (100, 100) gives the box 90, 90 to 111, 111 before the
        // origin is added.
        return Box{x(cx - hx), y(cy - hy), x(cx + hx + 1), y(cy + hy + 1), hx};
    }

    plat::Dc& dc_;
    const ScreenObjectStore& store_;
    ZoomOrigin origin_;
    double zoom_;
};

// The middle of a line, as the labels of lines take it.
double middleOf(double a, double b) { return plat::roundToInt(a) + plat::roundToInt((b - a) / 2.0); }

// textMode 1 sets a transparent background and 2 an opaque one; any other value leaves the
// context's mode. The text colour is put back afterwards, but the background mode is not.
void objectLabel(Painter& p, const ScreenObjectSlot& s, const std::string& text, double x, double y) {
    plat::Dc& dc = p.dc();
    const int32_t mode = Store().textMode;
    if (mode == 1) dc.setBackgroundMode(plat::BackgroundMode::Transparent);
    if (mode == 2) dc.setBackgroundMode(plat::BackgroundMode::Opaque);
    const plat::ColourRef before = dc.setTextColour(colourRef(s.colour));
    p.label(text, x, y);
    dc.setTextColour(before);
}

void drawKind(Painter& p, const ScreenObjectSlot& s) {
    const ScreenObjectStore& st = Store();
    // The store's pixel sizes are passed to the ellipses so rings are round in millimetres rather
    // than in pixels.
    const double px = st.pixelSizeX;
    const double py = st.pixelSizeY;
    switch (s.kind) {
        case kCursorCross:
            break;  // the host shows its own mouse cursor
        case kFixedCross:
            guarded("draw2.2", [&] { p.arms(s.x1, s.y1, kShortArm); });
            break;
        case kCursorCrossFullLines:
        case kFixedCrossFullLines:
            guarded(s.kind == kCursorCrossFullLines ? "draw2.3" : "draw2.4", [&] {
                p.arms(s.x1, s.y1, kFullLineArm);
                if (s.kind == kCursorCrossFullLines)
                    p.ellipse(1.0, s.x1, s.y1, st.size2, px, py);
                else
                    p.ellipse(1.0, s.x1, s.y1, st.size2, 1.0, 1.0);
            });
            break;
        case kMeasuringWindow:
            guarded("draw2.5", [&] {
                p.moveTo(s.x1, s.y1);
                p.lineTo(s.x2, s.y1);
                // Grips are drawn after the top edge, each with its own pen and brush, which
                // DcSave restores before the remaining edges.
                if (s.gripsShown)
                    p.grips(plat::roundToInt(s.x1), plat::roundToInt(s.y1), plat::roundToInt(s.x2),
                            plat::roundToInt(s.y2), s.colour);
                p.lineTo(s.x2, s.y2);
                p.lineTo(s.x1, s.y2);
                p.lineTo(s.x1, s.y1);
            });
            break;
        case kGoniometer:
        case kFixedGoniometer:
            guarded("draw2.6", [&] {
                p.arms(s.x1, s.y1, st.size3);
                p.moveTo(s.x1, s.y1);
                p.lineTo(s.x2, s.y2);
                p.arms(s.x2, s.y2, st.size4);
                p.ellipse(1.0, s.x1, s.y1, st.size2, px, py);
                // When W45 folding is on, the folded angle is shown, in width 5 with 2 decimals,
                // at the middle of the arm.
                const float shown = static_cast<float>(st.w45 != 0 ? s.foldedAngle1 : s.angle1);
                objectLabel(p, s, formatLabel(shown, 5, 2), middleOf(s.x1, s.x2), middleOf(s.y1, s.y2));
            });
            break;
        case kRadiusMeter:
        case kFixedRadiusMeter: {
            // The cross, the text and the circle are guarded separately, so a failure in
            // formatting still lets the circle draw, with an empty label.
            guarded("draw2.71", [&] { p.arms(s.x1, s.y1, st.size3); });
            std::string text;
            guarded("draw2.73", [&] { text = formatLabel(s.radiusMm, 5, 2); });
            guarded("draw2.7", [&] {
                const double zoom = p.zoom();
                // The Arc profile key is read on every draw.
                const bool arcMode = plat::profileInt("SYSTEM", "Arc", 0) == 1;
                // An arc is drawn only when at least one of its angles is nonzero; otherwise the
                // full ring is drawn.
                if (arcMode && (s.displayAngle != 0.0 || s.arcEnd != 0.0)) {
                    p.arc(zoom, s.x1, s.y1, s.radiusPx, s.displayAngle, s.arcEnd, px, py);
                    // The label goes at the arc's middle angle. Example: 30 to 90 gives m = 60,
                    // and the label sits at cos(-60°) * zoom * radius + 5 beside the centre.
                    const double m = s.displayAngle + (s.arcEnd - s.displayAngle) / 2.0;
                    const double ox = plat::roundToInt(std::cos(-m * kDegToRad) * zoom * s.radiusPx) + kArcLabelGap;
                    const double oy = plat::roundToInt(std::sin(-m * kDegToRad) * zoom * s.radiusPx) + kArcLabelGap;
                    objectLabel(p, s, text, plat::roundToInt(s.x1 + ox), plat::roundToInt(s.y1 + oy));
                } else {
                    p.ellipse(zoom, s.x1, s.y1, s.radiusPx, px, py);
                    // The label sits down and to the right at 45 degrees: radius 100 at zoom 1
                    // gives an offset of about 71 on both axes.
                    const double o = plat::roundToInt(std::sin(45.0 * kDegToRad) * zoom * s.radiusPx);
                    objectLabel(p, s, text, plat::roundToInt(s.x1) + o, plat::roundToInt(s.y1) + o);
                }
            });
            break;
        }
        case kDistanceLine:
            guarded("draw2.8", [&] {
                p.arms(s.x1, s.y1, st.size3);
                p.moveTo(s.x1, s.y1);
                p.lineTo(s.x2, s.y2);
                p.armH(s.x2, s.y2, st.size4);
                p.armV(s.x2, s.y2, kShortArm);
                p.ellipse(1.0, s.x1, s.y1, st.size2, px, py);
                // Distances are shown with 3 decimals in width 5 at the line's middle.
                objectLabel(p, s, formatLabel(s.distance, 5, 3), middleOf(s.x1, s.x2), middleOf(s.y1, s.y2));
            });
            break;
        case kGreyValueScale:
            guarded("draw2.12", [&] {
                // The scale and its captions use fixed overlay places, not the slot's coordinates.
                objectLabel(p, s, "min : ", 50, 450);
                objectLabel(p, s, "max : ", 50, 470);
                for (int i = 0; i < kScaleSteps; ++i) {
                    const double row = kScaleBase - 10.0 * i;
                    const bool marked = i == s.mark1 / 10 || i == s.mark2 / 10;
                    p.moveTo(0, row);
                    p.lineTo(marked ? kScaleMarkedLine : kScaleShortLine, row);
                    // Every fifth line is captioned (0, 50, ..., 250); the caption's y is 474 - 10
                    // * i, 6 above its row.
                    if (i % 5 == 0) objectLabel(p, s, formatLabel(10 * i, 3, 0), 25, 474 - 10 * i);
                }
            });
            break;
        case kGreyValueProfile:
            guarded("draw2.13", [&] {
                std::array<plat::Point, kDrawnProfilePoints> line{};
                // The stored profile points are copied as they are; no zoom origin is added.
                for (int i = 0; i < kDrawnProfilePoints; ++i) line[i] = {s.profile[i].x, s.profile[i].y};
                p.dc().polyline(line);
                // The labels keep the context's background mode and text colour.
                ScreenObjectStore& mutableStore = Store();
                // Each mark takes the next place and advances profileLabelPos. Starting at 5, the
                // marks land on places 5 and 6 and the position wraps to 1; starting at 6, both
                // land on 6 because the clamp holds the position at 6.
                for (const int32_t value : {s.mark1, s.mark2}) {
                    const int32_t pos = std::clamp(mutableStore.profileLabelPos, 1, 6);
                    const plat::Point place = kProfileLabelPlaces[static_cast<size_t>(pos - 1)];
                    p.label(std::to_string(value), place.x, place.y);
                    mutableStore.profileLabelPos = pos + 1;
                }
                if (mutableStore.profileLabelPos > 6) mutableStore.profileLabelPos = 1;
            });
            break;
        case kDiffPointsX:
        case kDiffPointsY:
            guarded(s.kind == kDiffPointsX ? "draw2.10" : "draw2.11", [&] {
                p.arms(s.x1, s.y1, st.size4);
                p.moveTo(s.x1, s.y1);
                p.lineTo(s.x2, s.y1);
                p.lineTo(s.x2, s.y2);
                p.armH(s.x2, s.y2, st.size4);
                p.armV(s.x2, s.y2, kShortArm);
                const std::string text = formatLabel(s.distance, 5, 3);
                // The X kind labels the horizontal leg at its middle on y1; the Y kind labels the
                // vertical leg at x2.
                if (s.kind == kDiffPointsX)
                    objectLabel(p, s, text, middleOf(s.x1, s.x2), plat::roundToInt(s.y1));
                else
                    objectLabel(p, s, text, plat::roundToInt(s.x2), middleOf(s.y1, s.y2));
            });
            break;
        case kDiffPointsDiagonal:
            guarded("draw2.9", [&] {
                p.arms(s.x1, s.y1, st.size4);
                p.moveTo(s.x1, s.y1);
                p.lineTo(s.x2, s.y2);
                p.armH(s.x2, s.y2, st.size4);
                p.armV(s.x2, s.y2, kShortArm);
                objectLabel(p, s, formatLabel(s.distance, 5, 3), middleOf(s.x1, s.x2), middleOf(s.y1, s.y2));
            });
            break;
        default:
            break;  // 0, 13 and unknown kinds
    }
}

}  // namespace

// Pads on the left to width but never truncates. Example: 3.14159 with width 5 and 2 decimals
// gives " 3.14".
std::string formatLabel(double value, int width, int decimals) {
    std::string text = plat::formatFixed(value, decimals);
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

void DrawScreenObject(const ScreenObjectSlot& slot, plat::Dc& dc) {
    // A slot not in use returns before the lock is taken.
    if (!slot.inUse) return;
    kxb::LibGuard guard;
    guarded("draw", [&] {
        plat::DcSave keep(dc);
        const plat::ColourRef c = colourRef(slot.colour);
        // A dashed pen is used for slots set dashed by MarkSelected; DcSave restores pen and brush
        // after the object.
        dc.setPen({c, 1, slot.dashed ? plat::PenStyle::DashDot : plat::PenStyle::Solid});
        dc.setBrush({plat::BrushStyle::Solid, c});
        Painter painter(dc, Store());
        drawKind(painter, slot);
    });
}

void DrawScreenObjects(plat::Dc& dc) {
    kxb::LibGuard guard;
    ScreenObjectStore& st = Store();
    plat::Font labelFont;
    plat::Font previousFont = dc.font();
    // If building or selecting the font fails, previousFont still holds the context's font from
    // before, so the restore at the end stays valid.
    guarded("drawall2", [&] { labelFont = plat::Font{st.fontName, st.fontHeight, 400, 0}; });
    guarded("drawall3", [&] { previousFont = dc.setFont(labelFont); });
    guarded("drawall35", [&] {
        for (int32_t n = 1; n <= kLastSlot; ++n) {
            // Results of windows are skipped only while results are hidden.
            if (!st.resultsShown && IsWindowResult(n)) continue;
            DrawScreenObject(st.slots[n], dc);
        }
    });
    // The cursor slot is drawn last, over everything else, and whether or not results are shown.
    DrawScreenObject(st.slots[kCursorSlot], dc);
    guarded("drawall4", [&] { dc.setFont(previousFont); });
}

void DrawPointChain(plat::Dc& dc) {
    kxb::LibGuard guard;
    ScreenObjectStore& st = Store();
    guarded("KXB_Display5", [&] {
        // A zero or negative count draws nothing; counts above kMaxPoints are capped.
        const int32_t count = std::min(st.chainCount, kMaxPoints);
        if (count <= 0) return;
        const ZoomOrigin z = GetZoomOrigin();
        for (int32_t i = 0; i < count; ++i)
            st.chainPixels[i] = {shifted(st.chainPoints[i].x, z.x), shifted(st.chainPoints[i].y, z.y)};
        plat::DcSave pen(dc);
        dc.setPen({colourRef(st.chainColour), 1, plat::PenStyle::Solid});
        // Through the first count - 1 points: the last point is not drawn.
        dc.polyline(std::span<const plat::Point>(st.chainPixels.data(), static_cast<size_t>(count - 1)));
    });
}

}  // namespace scro
