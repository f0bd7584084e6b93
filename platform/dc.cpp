/*
 * Draws lines, figures, text and pictures into shared pixel surfaces of windows and bitmaps, keeps
 * layers for compositing, and hands out drawing contexts by id. Each drawing call first checks its
 * coordinates, then goes through Impl::draw, which locks the target surface, flushes cairo, runs
 * the primitive on a clipped Canvas, marks the image dirty and reports the changed rectangle to a
 * window, deferred while a DrawScope is open. Pen, brush, font, clip and current position live in
 * State, which save and restore copy whole. A Layer owns a private bitmap and Dc; rows() scans
 * what it painted, pack() keeps only those pixels, and Dc::overlay lays them over another target.
 */
#include "platform/dc.h"

#include <cairo.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <utility>

#include "platform/fonts.h"
#include "platform/numeric.h"
#include "platform/raster.h"
#include "platform/scale.h"
#include "platform/surface.h"

namespace plat {

using detail::Surface;

namespace {

// Device coordinates beyond this are refused, as the Windows graphics engine
// refuses them; it keeps every product of two coordinates inside int64.
constexpr int64_t kMaxCoordinate = kMaxDeviceCoordinate;
// Wider pens and taller fonts than any display could show are clamped, so a
// hostile size cannot make cairo or FreeType work for minutes.
constexpr int kMaxPenWidth = 4096;
// Used when a font's height is 0; any other height is clamped to ±kMaxFontHeight in selectFont.
constexpr int kDefaultFontHeight = 16;

// Dash patterns of 1-pixel pens (on, off, ...) in pixels.
constexpr uint8_t kDashPattern[] = {18, 6};
constexpr uint8_t kDotPattern[] = {3, 3};
constexpr uint8_t kDashDotPattern[] = {9, 6, 3, 6};

// True only if every value lies within ±kMaxCoordinate, both ends included; an empty list passes.
bool inRange(std::initializer_list<int64_t> values) {
    for (int64_t v : values)
        if (v > kMaxCoordinate || v < -kMaxCoordinate) return false;
    return true;
}

// pts must not be empty, since pts[0] is read unchecked. The result is inclusive: right and bottom
// are the largest coordinates, not one past them.
Rect boundsOf(std::span<const Point> pts) {
    Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const Point& p : pts) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

// The inclusive bounds r (right and bottom pixels included) grown by `by`,
// as a half-open rectangle inside clip.
Rect changedArea(const Rect& inclusive, int by, const Rect& clip) {
    // Sums are done in int64 and saturated to the int32 range, so bounds near the limits cannot
    // overflow. Example: inclusive {2,3,5,7} grown by 1 gives {1,2,7,9}, then is cut to the clip.
    const Rect r{static_cast<int>(std::max<int64_t>(int64_t{inclusive.left} - by, INT32_MIN)),
                 static_cast<int>(std::max<int64_t>(int64_t{inclusive.top} - by, INT32_MIN)),
                 static_cast<int>(std::min<int64_t>(int64_t{inclusive.right} + by + 1, INT32_MAX)),
                 static_cast<int>(std::min<int64_t>(int64_t{inclusive.bottom} + by + 1, INT32_MAX))};
    return r.intersected(clip);
}

void setSourceColour(cairo_t* cr, ColourRef c) {
    // Each 0..255 channel of the ColourRef becomes cairo's 0..1 range.
    cairo_set_source_rgb(cr, redOf(c) / 255.0, greenOf(c) / 255.0, blueOf(c) / 255.0);
}

// UTF-8 as cairo needs it: valid sequences pass, any other byte is taken as
// a Latin-1 character; the text ends at a NUL as a C string would.
std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    auto latin1 = [&](unsigned char b) {
        // Encodes one byte 0x80..0xFF as its two-byte UTF-8 form, e.g. 0xE9 becomes 0xC3 0xA9.
        out.push_back(static_cast<char>(0xC0 | (b >> 6)));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    };
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // A NUL ends the text even if the view goes on.
        if (b == 0) break;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int len = 0;
        // lo and hi bound the second byte only: E0 and F0 exclude overlong forms, ED excludes
        // UTF-16 surrogates, F4 stops at U+10FFFF. Lead bytes C0, C1 and F5..FF keep len 0 and
        // fail.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; if (b == 0xE0) lo = 0xA0; if (b == 0xED) hi = 0x9F; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; if (b == 0xF0) lo = 0x90; if (b == 0xF4) hi = 0x8F; }
        // A sequence cut off by the end of the text fails as well.
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            // Only the lead byte is taken as Latin-1; the bytes after it are examined afresh, so a
            // stray continuation byte also becomes a two-byte character.
            latin1(b);
            ++i;
        }
    }
    return out;
}

struct FontMetrics {
    double ascent = 0, descent = 0;  // at the chosen size, in pixels
};

// Selects the font on cr at the size that gives the asked cell (or em)
// height, antialiasing off; returns its metrics.
FontMetrics selectFont(cairo_t* cr, const Font& font) {
    // An empty family falls back to Arial; weight 600 or more selects bold.
    const std::string family = font.family.empty() ? std::string("Arial") : font.family;
    cairo_select_font_face(cr, family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           font.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    const int height = std::clamp(font.height == 0 ? kDefaultFontHeight : font.height, -kMaxFontHeight,
                                  kMaxFontHeight);
    // A negative height is the em size itself: -12 gives size 12. A positive height is the cell
    // height: the cell (ascent + descent) is measured at size 1 and scaled, so a cell of 1.15 and
    // height 23 give size 20. A zero cell leaves the height as the size.
    double size = -height;
    if (height > 0) {
        cairo_set_font_size(cr, 1.0);
        cairo_font_extents_t unit;
        cairo_font_extents(cr, &unit);
        const double cell = unit.ascent + unit.descent;
        size = cell > 0 ? height / cell : height;
    }
    cairo_set_font_size(cr, size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    return {fe.ascent, fe.descent};
}

// A cairo context for measuring text only, one per thread.
cairo_t* measuringContext() {
    // A 1x1 surface suffices since only extents are asked; thread_local gives each thread its own
    // context, destroyed when the thread ends, so measuring needs no lock.
    struct Holder {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(surface);
        ~Holder() {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    };
    thread_local Holder holder;
    return holder.cr;
}

struct TextBox {
    int width = 0, ascent = 0, descent = 0;
};

// Width is the rounded advance of the text, while ascent and descent come from the font, not the
// ink; ink receives the raw ink extents when asked for.
TextBox measure(cairo_t* cr, const Font& font, const std::string& text, cairo_text_extents_t* ink) {
    const FontMetrics m = selectFont(cr, font);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    if (ink) *ink = te;
    return {roundToInt(te.x_advance), roundToInt(m.ascent), roundToInt(m.descent)};
}

}  // namespace

// ---- State -----------------------------------------------------------------------

struct Dc::State {
    // Black text on a white, opaque background and left-top alignment are the starting state.
    Pen pen;
    Brush brush;
    Font font;
    ColourRef textColour = 0;
    ColourRef backgroundColour = 0xFFFFFF;
    BackgroundMode backgroundMode = BackgroundMode::Opaque;
    int textAlign = kAlignLeft | kAlignTop;
    FillMode fillMode = FillMode::Alternate;
    StretchMode stretchMode = StretchMode::Nearest;
    // clip counts only while clipped is set; clearClip leaves the old rectangle in place.
    bool clipped = false;
    Rect clip;
    // The current point that moveTo sets and lineTo draws from and updates.
    Point position;
};

struct Dc::Impl {
    // error latches: once set, no call in this Impl clears it. saved is the save/restore stack,
    // scopeDepth counts open DrawScopes, and pending gathers changes while one is open.
    std::shared_ptr<Surface> surface;
    bool error = false;
    State st;
    std::vector<State> saved;
    int scopeDepth = 0;
    Rect pending;
    uint64_t drawCount = 0;  // primitives and blits that reached the target

    bool usable() {
        // A surface that is gone, or never was, makes the context unusable for good.
        if (!error && (!surface || !surface->alive.load())) error = true;
        return !error;
    }
    Rect clipFor(const Surface& s) const {
        const Rect bounds{0, 0, s.width, s.height};
        // The clip is in device pixels and is cut to the surface, so a clip lying outside gives an
        // empty area and nothing is drawn.
        return st.clipped ? bounds.intersected(st.clip) : bounds;
    }
    void report(const Rect& changed) {
        // Only window surfaces are notified. Inside a DrawScope changes are united into pending
        // and sent once by the outermost scope's destructor.
        if (changed.empty() || surface->kind != Surface::Kind::Window) return;
        if (scopeDepth > 0)
            pending = pending.united(changed);
        else
            detail::notifyChanged(*surface, changed);
    }
    // Runs draw(canvas, cairo surface) -> changed rectangle under the
    // target's mutex and reports the change. 8-bit bitmaps are not drawn into.
    template <class F>
    void draw(F&& fn) {
        if (!usable()) return;
        // Counted whenever the context is usable, even if nothing is then drawn, so Layer::rows
        // rescans after every draw attempt.
        ++drawCount;
        Rect changed;
        {
            std::lock_guard lock(surface->mutex);
            if (surface->indexed || !surface->image) return;
            // Direct pixel access must sit between cairo_surface_flush and
            // cairo_surface_mark_dirty, so cairo's own drawing and the raw writes see each other's
            // pixels.
            cairo_surface_flush(surface->image);
            detail::Canvas canvas{surface->pixels(), surface->strideWords(), clipFor(*surface)};
            if (!canvas.clip.empty()) changed = fn(canvas, surface->image);
            cairo_surface_mark_dirty(surface->image);
            // A failed cairo surface latches the error, so later calls do nothing.
            if (cairo_surface_status(surface->image) != CAIRO_STATUS_SUCCESS) error = true;
        }
        // Reported after the lock is released.
        report(changed);
    }

    bool penVisible() const { return st.pen.style != PenStyle::Null; }
    // Widths of 0 or less draw as 1 pixel; widths above 4096 are capped.
    int penWidth() const { return std::clamp(st.pen.width, 1, kMaxPenWidth); }
    bool widePen() const { return penWidth() > 1; }
    // Styles other than Dash, Dot and DashDot leave the pattern empty and draw solid. In Opaque
    // mode the gaps of a pattern take the background colour.
    detail::LinePaint linePaint() const {
        detail::LinePaint p;
        p.colour = pixelOf(st.pen.colour);
        switch (st.pen.style) {
            case PenStyle::Dash: p.pattern = kDashPattern; break;
            case PenStyle::Dot: p.pattern = kDotPattern; break;
            case PenStyle::DashDot: p.pattern = kDashDotPattern; break;
            default: break;
        }
        p.opaqueGaps = st.backgroundMode == BackgroundMode::Opaque;
        p.background = pixelOf(st.backgroundColour);
        return p;
    }
    detail::BrushPaint brushPaint() const {
        detail::BrushPaint b;
        // Any brush style but Solid and CrossHatch maps to Kind::None.
        b.kind = st.brush.style == BrushStyle::Solid        ? detail::BrushPaint::Kind::Solid
                 : st.brush.style == BrushStyle::CrossHatch ? detail::BrushPaint::Kind::Cross
                                                            : detail::BrushPaint::Kind::None;
        b.colour = pixelOf(st.brush.colour);
        b.opaqueGaps = st.backgroundMode == BackgroundMode::Opaque;
        b.background = pixelOf(st.backgroundColour);
        return b;
    }
    // Outline of a closed or open chain with the current pen.
    Rect strokeChain(detail::Canvas& canvas, cairo_surface_t* image, std::span<const Point> pts, bool closed) {
        if (!penVisible() || pts.empty()) return {};
        // Wide pens are stroked by cairo on the image; 1-pixel pens are rasterised segment by
        // segment through a single Stroker.
        if (widePen()) return detail::strokeWide(image, canvas.clip, pixelOf(st.pen.colour), penWidth(), pts, closed);
        detail::Stroker stroker(canvas, linePaint());
        for (size_t i = 0; i + 1 < pts.size(); ++i) detail::rasterLine(stroker, pts[i], pts[i + 1]);
        if (closed && pts.size() > 1) detail::rasterLine(stroker, pts.back(), pts.front());
        // The outline's inclusive bounds grown by one pixel on each side, cut to the clip.
        return changedArea(boundsOf(pts), 1, canvas.clip);
    }
};

// A default context has no surface and starts in error, so every drawing call on it returns at
// once.
Dc::Dc() : impl_(std::make_unique<Impl>()) { impl_->error = true; }

Dc::Dc(std::shared_ptr<Surface> surface) : impl_(std::make_unique<Impl>()) {
    impl_->surface = std::move(surface);
    impl_->error = !impl_->surface;
}

Dc::~Dc() = default;
// The moved-from context gets a fresh Impl marked in error, so impl_ is never null and using it
// afterwards draws nothing.
Dc::Dc(Dc&& other) : impl_(std::move(other.impl_)) {
    other.impl_ = std::make_unique<Impl>();
    other.impl_->error = true;
}
Dc& Dc::operator=(Dc&& other) {
    if (this != &other) {
        impl_ = std::move(other.impl_);
        other.impl_ = std::make_unique<Impl>();
        other.impl_->error = true;
    }
    return *this;
}

// An unknown id gives a null surface and so a context in error.
Dc Dc::forWindow(int32_t window) { return Dc(detail::findWindow(window)); }
Dc Dc::forBitmap(int32_t bitmap) { return Dc(detail::findBitmap(bitmap)); }

bool Dc::ok() const { return impl_ && impl_->usable(); }

int32_t Dc::windowId() const {
    // 0 when the context is unusable or is not of this kind.
    return ok() && impl_->surface->kind == Surface::Kind::Window ? impl_->surface->id : 0;
}
int32_t Dc::bitmapId() const {
    return ok() && impl_->surface->kind == Surface::Kind::Bitmap ? impl_->surface->id : 0;
}
Size Dc::size() const {
    if (!ok()) return {};
    // Width and height are read under the surface's mutex.
    std::lock_guard lock(impl_->surface->mutex);
    return {impl_->surface->width, impl_->surface->height};
}

// ---- State setters ---------------------------------------------------------

Pen Dc::setPen(const Pen& pen) { return std::exchange(impl_->st.pen, pen); }
Brush Dc::setBrush(const Brush& brush) { return std::exchange(impl_->st.brush, brush); }
Font Dc::setFont(const Font& font) { return std::exchange(impl_->st.font, font); }
// Colours keep only their low 24 bits; each setter returns the value it replaces.
ColourRef Dc::setTextColour(ColourRef colour) { return std::exchange(impl_->st.textColour, colour & 0xFFFFFF); }
ColourRef Dc::setBackgroundColour(ColourRef colour) {
    return std::exchange(impl_->st.backgroundColour, colour & 0xFFFFFF);
}
BackgroundMode Dc::setBackgroundMode(BackgroundMode mode) { return std::exchange(impl_->st.backgroundMode, mode); }
int Dc::setTextAlign(int flags) { return std::exchange(impl_->st.textAlign, flags); }
FillMode Dc::setFillMode(FillMode mode) { return std::exchange(impl_->st.fillMode, mode); }
StretchMode Dc::setStretchMode(StretchMode mode) { return std::exchange(impl_->st.stretchMode, mode); }

// The rectangle is not checked here; clipFor cuts it to the surface at draw time.
void Dc::setClipRect(const Rect& rect) {
    impl_->st.clipped = true;
    impl_->st.clip = rect;
}
void Dc::clearClip() { impl_->st.clipped = false; }

const Pen& Dc::pen() const { return impl_->st.pen; }
const Brush& Dc::brush() const { return impl_->st.brush; }
const Font& Dc::font() const { return impl_->st.font; }
ColourRef Dc::textColour() const { return impl_->st.textColour; }
ColourRef Dc::backgroundColour() const { return impl_->st.backgroundColour; }
BackgroundMode Dc::backgroundMode() const { return impl_->st.backgroundMode; }
int Dc::textAlign() const { return impl_->st.textAlign; }
FillMode Dc::fillMode() const { return impl_->st.fillMode; }
Point Dc::position() const { return impl_->st.position; }

void Dc::save() { impl_->saved.push_back(impl_->st); }

void Dc::restore() {
    // Restore without a matching save does nothing.
    if (impl_->saved.empty()) return;
    impl_->st = std::move(impl_->saved.back());
    impl_->saved.pop_back();
}

// ---- Lines -----------------------------------------------------------------------

Point Dc::moveTo(int x, int y) {
    const Point previous = impl_->st.position;
    impl_->st.position = {x, y};
    return previous;
}

void Dc::lineTo(int x, int y) {
    const Point a = impl_->st.position;
    // The position moves even when nothing is drawn: hidden pen, out-of-range coordinates or
    // unusable context.
    impl_->st.position = {x, y};
    if (!impl_->penVisible() || !inRange({a.x, a.y, x, y})) return;
    const Point pts[2] = {a, {x, y}};
    impl_->draw([&](detail::Canvas& canvas, cairo_surface_t* image) {
        return impl_->strokeChain(canvas, image, pts, false);
    });
}

void Dc::polyline(std::span<const Point> points) {
    // Fewer than two points, a hidden pen or any point out of range draws nothing; the current
    // position is neither used nor changed.
    if (points.size() < 2 || !impl_->penVisible()) return;
    for (const Point& p : points)
        if (!inRange({p.x, p.y})) return;
    impl_->draw([&](detail::Canvas& canvas, cairo_surface_t* image) {
        return impl_->strokeChain(canvas, image, points, false);
    });
}

// ---- Figures ---------------------------------------------------------------------

namespace {
// Orders the corners: (10,5,2,8) becomes (2,5,10,8). False for zero width or height or any
// coordinate out of range; right and bottom are exclusive.
bool normalisedBox(int& left, int& top, int& right, int& bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return right > left && bottom > top && inRange({left, top, right, bottom});
}

// A patterned pen runs its pattern along the curve; a solid one paints every
// pixel alike, in whatever order they come.
detail::OutlineOrder outlineOrderFor(const detail::LinePaint& paint) {
    return paint.pattern.empty() ? detail::OutlineOrder::Any : detail::OutlineOrder::AlongTheCurve;
}
}  // namespace

void Dc::rectangle(int left, int top, int right, int bottom) {
    if (!normalisedBox(left, top, right, bottom)) return;
    impl_->draw([&](detail::Canvas& canvas, cairo_surface_t* image) {
        const detail::BrushPaint brush = impl_->brushPaint();
        // The brush fills rows top through bottom-2, each as a span from left to right-1, clipped
        // to the canvas rows.
        for (int y = std::max(top, canvas.clip.top); y < std::min(bottom - 1, canvas.clip.bottom); ++y)
            brush.span(canvas, y, left, right - 1);
        Rect changed = changedArea(Rect{left, top, right - 1, bottom - 1}, 0, canvas.clip);
        if (impl_->penVisible()) {
            const Point corners[4] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
            // A 1x1 box with a thin pen sets its one pixel directly instead of stroking four
            // coincident corners.
            if (right - 1 == left && bottom - 1 == top && !impl_->widePen()) {
                detail::Stroker(canvas, impl_->linePaint()).put(left, top);
            } else {
                changed = changed.united(impl_->strokeChain(canvas, image, corners, true));
            }
        }
        return changed;
    });
}

void Dc::ellipse(int left, int top, int right, int bottom) {
    if (!normalisedBox(left, top, right, bottom)) return;
    // The box is inclusive: right-1 and bottom-1 are its last pixels.
    const detail::EllipseBox box{left, top, right - 1, bottom - 1};
    impl_->draw([&](detail::Canvas& canvas, cairo_surface_t* image) {
        const detail::BrushPaint brush = impl_->brushPaint();
        Rect changed = changedArea(Rect{left, top, right - 1, bottom - 1}, 0, canvas.clip);
        if (!impl_->penVisible()) {
            // With no pen the fill covers the box shrunk by one pixel at right and bottom, and
            // only when that leaves at least one pixel each way.
            if (right - 2 >= left && bottom - 2 >= top)
                detail::fillEllipseWhole(canvas, brush, {left, top, right - 2, bottom - 2});
            return changed;
        }
        detail::fillEllipseInside(canvas, brush, box);
        if (impl_->widePen())
            return changed.united(detail::strokeWideEllipse(image, canvas.clip, pixelOf(impl_->st.pen.colour),
                                                            impl_->penWidth(), box, false, {}, {}));
        const detail::LinePaint paint = impl_->linePaint();
        detail::Stroker stroker(canvas, paint);
        // Patterned pens need the outline points in curve order; solid ones take them in any
        // order.
        for (const Point& p : detail::ellipseOutline(box, canvas.clip, outlineOrderFor(paint))) stroker.put(p.x, p.y);
        return changed;
    });
}

void Dc::arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    // An arc is only an outline: a hidden pen draws nothing and no brush is used. The start and
    // end points must be in range too.
    if (!impl_->penVisible() || !normalisedBox(left, top, right, bottom) ||
        !inRange({xStart, yStart, xEnd, yEnd}))
        return;
    const detail::EllipseBox box{left, top, right - 1, bottom - 1};
    impl_->draw([&](detail::Canvas& canvas, cairo_surface_t* image) {
        if (impl_->widePen())
            return detail::strokeWideEllipse(image, canvas.clip, pixelOf(impl_->st.pen.colour), impl_->penWidth(),
                                             box, true, {xStart, yStart}, {xEnd, yEnd});
        const detail::LinePaint paint = impl_->linePaint();
        detail::Stroker stroker(canvas, paint);
        for (const Point& p :
             detail::arcOutline(box, canvas.clip, {xStart, yStart}, {xEnd, yEnd}, outlineOrderFor(paint)))
            stroker.put(p.x, p.y);
        return changedArea(Rect{left, top, right - 1, bottom - 1}, 0, canvas.clip);
    });
}

void Dc::polygon(std::span<const Point> points) {
    if (points.size() < 2) return;
    for (const Point& p : points)
        if (!inRange({p.x, p.y})) return;
    impl_->draw([&](detail::Canvas& canvas, cairo_surface_t* image) {
        // Winding fill mode is passed as true, Alternate as false; the outline is then drawn over
        // the fill as a closed chain.
        detail::fillPolygon(canvas, impl_->brushPaint(), points, impl_->st.fillMode == FillMode::Winding);
        const Rect filled = changedArea(boundsOf(points), 0, canvas.clip);
        return filled.united(impl_->strokeChain(canvas, image, points, true));
    });
}

// ---- Text ------------------------------------------------------------------------

Size Dc::textExtent(std::string_view text) {
    if (!ok()) return {};
    const std::string utf8 = validUtf8(text);
    // Measures with the per-thread context, not the target, so no surface lock is taken; the
    // height is ascent plus descent.
    const TextBox box = measure(measuringContext(), impl_->st.font, utf8, nullptr);
    return {box.width, box.ascent + box.descent};
}

void Dc::textOut(int x, int y, std::string_view text) {
    if (!inRange({x, y})) return;
    const std::string utf8 = validUtf8(text);
    // Text that is empty, or begins with a NUL, draws nothing.
    if (utf8.empty()) return;
    const State& st = impl_->st;
    impl_->draw([&](detail::Canvas& canvas, cairo_surface_t* image) -> Rect {
        // A new cairo context per call, clipped to the canvas clip and without antialiasing, so
        // state never carries over between calls.
        cairo_t* cr = cairo_create(image);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_rectangle(cr, canvas.clip.left, canvas.clip.top, canvas.clip.width(), canvas.clip.height());
        cairo_clip(cr);
        cairo_text_extents_t ink;
        const TextBox box = measure(cr, st.font, utf8, &ink);
        // Masking with kAlignCenter and kAlignBaseline selects the horizontal and vertical
        // alignment parts.
        const int horizontal = st.textAlign & kAlignCenter;
        const int vertical = st.textAlign & kAlignBaseline;
        const double x0 = horizontal == kAlignCenter ? -box.width / 2.0 : horizontal == kAlignRight ? -box.width : 0.0;
        // Relative to the anchor y: Baseline puts the baseline at y, Bottom raises it by the
        // descent, otherwise y is the cell top and the baseline lies ascent below. With ascent 12
        // and descent 3, Bottom gives baseline -3 and cell top -15.
        const double baseline = vertical == kAlignBaseline ? 0.0 : vertical == kAlignBottom ? -box.descent : box.ascent;
        // Escapement is in tenths of a degree: 900 gives pi/2.
        const double angle = st.font.escapement * std::numbers::pi / 1800.0;
        cairo_translate(cr, x, y);
        cairo_rotate(cr, -angle);  // y grows downwards: a positive escapement turns counter-clockwise on screen
        const double cellTop = baseline - box.ascent, cellHeight = box.ascent + box.descent;
        if (st.backgroundMode == BackgroundMode::Opaque) {
            cairo_rectangle(cr, x0, cellTop, box.width, cellHeight);
            setSourceColour(cr, st.backgroundColour);
            cairo_fill(cr);
        }
        setSourceColour(cr, st.textColour);
        cairo_move_to(cr, x0, baseline);
        // The height is widened to int64 before abs, so the most negative int cannot overflow;
        // taller fonts are filled as a path instead of shown as glyphs.
        if (std::abs(int64_t{st.font.height}) > kLargestCachedFontHeight) {
            cairo_text_path(cr, utf8.c_str());
            cairo_fill(cr);
        } else {
            cairo_show_text(cr, utf8.c_str());
        }
        // Changed: the cell and the glyphs' ink, turned onto the device.
        const double l = std::min(x0, x0 + ink.x_bearing), r = std::max(x0 + box.width, x0 + ink.x_bearing + ink.width);
        const double t = std::min(cellTop, baseline + ink.y_bearing);
        const double b = std::max(cellTop + cellHeight, baseline + ink.y_bearing + ink.height);
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (double cx : {l, r})
            for (double cy : {t, b}) {
                double dx = cx, dy = cy;
                cairo_user_to_device(cr, &dx, &dy);
                minX = std::min(minX, dx);
                maxX = std::max(maxX, dx);
                minY = std::min(minY, dy);
                maxY = std::max(maxY, dy);
            }
        // The status is read before the context is destroyed; a failure latches the context's
        // error.
        const bool failed = cairo_status(cr) != CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        if (failed) impl_->error = true;
        // Grown by 2 pixels on each side around the rounded-out device box, then cut to the clip.
        const Rect area{static_cast<int>(std::floor(minX)) - 2, static_cast<int>(std::floor(minY)) - 2,
                        static_cast<int>(std::ceil(maxX)) + 2, static_cast<int>(std::ceil(maxY)) + 2};
        return area.intersected(canvas.clip);
    });
}

// ---- Pictures --------------------------------------------------------------------

void Dc::bitBlt(int x, int y, int w, int h, const Dc& src, int sx, int sy) {
    // A plain copy is a stretch with equal sizes; stretchBlt refuses non-positive widths and
    // heights.
    if (!inRange({x, y, w, h, sx, sy})) return;
    stretchBlt(Rect::ofSize(x, y, w, h), src, Rect::ofSize(sx, sy, w, h));
}

namespace {
bool usableRect(const Rect& r) {
    // In range and non-empty: right above left, bottom above top.
    return inRange({r.left, r.top, r.right, r.bottom}) && r.right > r.left && r.bottom > r.top;
}
}  // namespace

void Dc::stretchBlt(const Rect& dstRect, const Dc& src, const Rect& srcRect) {
    // Both contexts must be usable; only the target's clip limits the copy.
    if (!ok() || !src.ok() || !usableRect(dstRect) || !usableRect(srcRect)) return;
    Surface& target = *impl_->surface;
    Surface& source = *src.impl_->surface;
    const StretchMode mode = impl_->st.stretchMode;
    // Counted before any lock, as in Impl::draw, so a layer rescans after a blit too.
    ++impl_->drawCount;
    Rect changed;
    auto blit = [&](const uint32_t* copyOfSource) {
        if (target.indexed || !target.image) return;
        cairo_surface_flush(target.image);
        const Rect clip = impl_->clipFor(target);
        if (clip.empty()) return;
        if (source.indexed) {
            // An indexed source is read through a 256-entry table of its palette turned into
            // target pixels.
            uint32_t lut[256];
            for (int i = 0; i < 256; ++i)
                lut[i] = pixelOf(makeColourRef(source.table[i].red, source.table[i].green, source.table[i].blue));
            const DibView view = source.indexView();
            changed = detail::scaleInto(detail::IndexedSource{&view, lut}, srcRect, target.pixels(),
                                        target.strideWords(), dstRect, clip, mode);
        } else {
            cairo_surface_flush(source.image);
            // A copy is packed tightly, so its stride is the width rather than the surface's
            // stride.
            const detail::ScaleSource from{copyOfSource ? copyOfSource : source.pixels(), source.width,
                                           source.height, copyOfSource ? source.width : source.strideWords()};
            changed = detail::scaleInto(from, srcRect, target.pixels(), target.strideWords(), dstRect, clip, mode);
        }
        cairo_surface_mark_dirty(target.image);
    };
    // Copying within one surface locks its mutex once, and stretches from a snapshot, because
    // reading and writing the same pixels would reread pixels already written.
    if (&target == &source) {
        std::lock_guard lock(target.mutex);
        // Source and target overlap: stretch from a copy.
        std::vector<uint32_t> copy;
        if (!target.indexed && target.image) {
            cairo_surface_flush(target.image);
            copy.resize(static_cast<size_t>(target.width) * target.height);
            for (int y = 0; y < target.height; ++y)
                std::memcpy(copy.data() + static_cast<size_t>(y) * target.width,
                            target.pixels() + static_cast<size_t>(y) * target.strideWords(),
                            static_cast<size_t>(target.width) * 4);
        }
        blit(copy.empty() ? nullptr : copy.data());
    } else {
        // std::scoped_lock takes both mutexes with deadlock avoidance, whatever order other
        // callers use.
        std::scoped_lock lock(target.mutex, source.mutex);
        blit(nullptr);
    }
    // Reported after both locks are released.
    impl_->report(changed);
}

void Dc::stretchPicture(const Rect& dstRect, const DibView& picture, const Rect& srcRect) {
    // The picture is not a surface, so only the target is locked.
    if (!picture.valid() || !usableRect(dstRect) || !usableRect(srcRect)) return;
    const StretchMode mode = impl_->st.stretchMode;
    if (picture.bitsPerPixel == 8) {
        uint32_t lut[256];
        for (int i = 0; i < 256; ++i) {
            const RgbQuad& q = (*picture.colours)[i];
            lut[i] = pixelOf(makeColourRef(q.red, q.green, q.blue));
        }
        impl_->draw([&](detail::Canvas& canvas, cairo_surface_t*) {
            return detail::scaleInto(detail::IndexedSource{&picture, lut}, srcRect, canvas.pixels,
                                     canvas.strideWords, dstRect, canvas.clip, mode);
        });
        return;
    }
    // 32-bit rows may lie either way and need not be aligned: the part that
    // is used goes through a top-down copy.
    const Rect part = srcRect.intersected(Rect{0, 0, picture.width, picture.rows()});
    if (part.empty()) return;
    std::vector<uint32_t> copy(static_cast<size_t>(part.width()) * part.height());
    for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x) {
            uint32_t v;
            std::memcpy(&v, picture.row(y) + 4 * static_cast<size_t>(x), 4);
            copy[static_cast<size_t>(y - part.top) * part.width() + (x - part.left)] = v | 0xFF000000u;
        }
    const detail::ScaleSource from{copy.data(), part.width(), part.height(), part.width()};
    const Rect shifted{srcRect.left - part.left, srcRect.top - part.top, srcRect.right - part.left,
                       srcRect.bottom - part.top};
    impl_->draw([&](detail::Canvas& canvas, cairo_surface_t*) {
        return detail::scaleInto(from, shifted, canvas.pixels, canvas.strideWords, dstRect, canvas.clip, mode);
    });
}

// ---- Layers ----------------------------------------------------------------------

// Where the pixels a layer's drawing painted lie, row by row: from the
// first to past the last painted pixel of the row; whether every pixel
// between is painted whole, and whether some are covered in part; and
// which blocks of kBlock pixels of the row hold any painted pixel (one bit
// each, wordsPerRow words a row), so that sparse rows are laid over block
// by block.
struct Layer::Rows {
    // One bit per block and 64 bits per word, so one word of blocks covers 2048 pixels of a row.
    static constexpr int kBlock = 32;  // a whole number of four-pixel vectors
    static_assert(kBlock % 4 == 0);
    struct Row {
        int first = 0;
        int end = 0;
        bool whole = false;
        bool partial = false;
    };
    // UINT64_MAX means not yet worked out, since drawCount starts at 0.
    uint64_t afterDraw = UINT64_MAX;  // the layer context's drawCount it was worked out at
    std::vector<Row> rows;
    int wordsPerRow = 0;
    std::vector<uint64_t> blocks;
    Rect bounds;
    // Packed: the painted blocks' pixels alone, row after row, kBlock
    // pixels a block (the picture itself let go); rowStart numbers each
    // row's first painted block among them.
    bool packed = false;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> rowStart;
};

Layer::Layer() : rows_(std::make_unique<Rows>()) {}
Layer::~Layer() = default;

bool Layer::reset(int width, int height) {
    // Any earlier scan and packed pixels are dropped, so the next rows() rescans.
    rows_->afterDraw = UINT64_MAX;
    rows_->packed = false;
    rows_->pixels = {};
    rows_->rowStart = {};
    // With the same size the image is cleared to 0 and kept, along with the context.
    if (surface_ && surface_->width == width && surface_->height == height) {
        std::lock_guard lock(surface_->mutex);
        detail::fillImageSurface(surface_->image, 0);
        return true;
    }
    // The old context's state is kept, so pen, font and the rest survive a resize. On failure the
    // layer is left without a surface, with an error context holding that state.
    Dc::State kept = dc_.impl_->st;
    surface_.reset();
    dc_ = Dc();
    dc_.impl_->st = kept;
    if (!imageSizeAllowed(width, height)) return false;
    // A new image starts clear (every channel 0): its memory is taken only
    // where the drawing reaches.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    auto surface = std::make_shared<Surface>(Surface::Kind::Bitmap, 0);
    surface->image = image;
    surface->width = width;
    surface->height = height;
    surface_ = surface;
    dc_ = Dc(std::move(surface));
    dc_.impl_->st = std::move(kept);
    return true;
}

Size Layer::size() const {
    if (rows_->packed) return {rows_->width, rows_->height};
    return surface_ ? Size{surface_->width, surface_->height} : Size{};
}

// rows() runs first so the block bits match the latest drawing. Each row's painted blocks are
// copied in order, and rowStart records the running block count: blocks {0,3} in row 0 and {1} in
// row 1 give rowStart {0,2} and three stored blocks.
void Layer::pack() {
    if (!surface_) return;
    const Rows& worked = rows();
    Rows& r = *rows_;
    size_t count = 0;
    for (uint64_t word : worked.blocks) count += static_cast<size_t>(std::popcount(word));
    {
        std::lock_guard lock(surface_->mutex);
        const int w = surface_->width, h = surface_->height;
        r.width = w;
        r.height = h;
        r.pixels.assign(count * Rows::kBlock, 0);
        r.rowStart.assign(static_cast<size_t>(h), 0);
        const uint32_t* px = surface_->pixels();
        const int stride = surface_->strideWords();
        size_t k = 0;
        for (int y = 0; y < h; ++y) {
            r.rowStart[static_cast<size_t>(y)] = static_cast<uint32_t>(k);
            const uint64_t* bits = r.blocks.data() + static_cast<size_t>(y) * r.wordsPerRow;
            const uint32_t* row = px + static_cast<size_t>(y) * stride;
            for (int word = 0; word < r.wordsPerRow; ++word)
                for (uint64_t b = bits[word]; b != 0; b &= b - 1, ++k) {
                    const int x0 = (word * 64 + std::countr_zero(b)) * Rows::kBlock;
                    // The last block of a row may be shorter than kBlock; its remaining words stay
                    // 0.
                    const int n = std::min(Rows::kBlock, w - x0);
                    std::memcpy(r.pixels.data() + k * Rows::kBlock, row + x0, static_cast<size_t>(n) * 4);
                }
        }
    }
    r.packed = true;
    // Once packed, the surface is released and the context replaced by one in error, so further
    // drawing on the layer does nothing.
    Dc::State kept = dc_.impl_->st;
    surface_.reset();
    dc_ = Dc();
    dc_.impl_->st = std::move(kept);
}

size_t Layer::bytes() const {
    const Rows& r = *rows_;
    // Counts the capacities of the buffers and the surface's rows at full stride, not the Layer
    // and Rows objects themselves.
    size_t n = r.rows.capacity() * sizeof(Rows::Row) + r.blocks.capacity() * 8 + r.pixels.capacity() * 4 +
               r.rowStart.capacity() * 4;
    if (surface_) n += static_cast<size_t>(surface_->strideWords()) * 4 * static_cast<size_t>(surface_->height);
    return n;
}

const Layer::Rows& Layer::rows() const {
    Rows& r = *rows_;
    // The scan is reused until drawCount changes; a packed layer has no surface and keeps its
    // stored rows.
    if (!surface_ || r.afterDraw == dc_.impl_->drawCount) return r;
    r.afterDraw = dc_.impl_->drawCount;
    r.bounds = {};
    std::lock_guard lock(surface_->mutex);
    cairo_surface_flush(surface_->image);
    const int w = surface_->width, h = surface_->height;
    r.rows.assign(static_cast<size_t>(h), {});
    // Rounds up: a width of 3000 needs 2 words of block bits per row.
    r.wordsPerRow = (w + Rows::kBlock * 64 - 1) / (Rows::kBlock * 64);
    r.blocks.assign(static_cast<size_t>(h) * r.wordsPerRow, 0);
    const uint32_t* px = surface_->pixels();
    const int stride = surface_->strideWords();
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = px + static_cast<size_t>(y) * stride;
        uint64_t* blocks = r.blocks.data() + static_cast<size_t>(y) * r.wordsPerRow;
        int first = -1, end = 0;
        bool whole = true, partial = false;
        for (int x0 = 0; x0 < w; x0 += Rows::kBlock) {
            const int x1 = std::min(x0 + Rows::kBlock, w);
            uint32_t any = 0;
            for (int x = x0; x < x1; ++x) any |= row[x];
            // A zero word is a fully transparent pixel, so a block whose words OR to zero holds
            // nothing painted.
            if (any == 0) continue;
            const int b = x0 / Rows::kBlock;
            blocks[b / 64] |= uint64_t{1} << (b % 64);
            // Both loops stop inside the block, since its OR is non-zero and so at least one pixel
            // is.
            int a = x0;
            while (row[a] == 0) ++a;
            int e = x1;
            while (row[e - 1] == 0) --e;
            // Blocks are met left to right, so first is the row's first painted pixel and end
            // becomes the last block's end.
            if (first < 0) first = a;
            else if (a != end) whole = false;  // transparent pixels before this block's first
            end = e;
            for (int x = a; x < e; ++x) {
                const uint32_t alpha = row[x] >> 24;
                // whole holds only if every pixel from first to end has alpha 0xFF, so no empty
                // block lies between first and end.
                whole = whole && alpha == 0xFF;
                partial = partial || (alpha != 0 && alpha != 0xFF);
            }
        }
        if (first < 0) continue;
        r.rows[static_cast<size_t>(y)] = {first, end, whole, partial};
        // Bounds grow by each painted row; rows with nothing painted keep first = end = 0.
        r.bounds = r.bounds.united(Rect{first, y, end, y + 1});
    }
    return r;
}

namespace {
// Four pixel words in one vector register (the compiler's vector extension).
typedef uint32_t Pixels4 __attribute__((vector_size(16)));

// A premultiplied pixel covering part of an opaque one.
uint32_t mixed(uint32_t over, uint32_t under) {
    // Premultiplied over opaque: each channel is over + under * (255 - alpha) / 255, rounded and
    // capped at 255; the result is opaque. Alpha 128, over 0x40 and under 0xFF give 64 + 127 =
    // 191.
    const uint32_t keep = 255 - (over >> 24);
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = ((over >> shift) & 0xFF) + (((under >> shift) & 0xFF) * keep + 127) / 255;
        out |= std::min<uint32_t>(c, 255) << shift;
    }
    return out;
}
}  // namespace

void Dc::overlay(const Layer& layer) {
    if (!ok()) return;
    const Layer::Rows& rows = layer.rows();
    // Nothing to lay over: no pixels kept at all, or nothing painted.
    if ((!layer.surface_ && !rows.packed) || rows.bounds.empty()) return;
    // A layer is never laid over its own surface.
    if (layer.surface_ && layer.surface_.get() == impl_->surface.get()) return;
    const uint32_t* from = layer.surface_ ? layer.surface_->pixels() : nullptr;
    const int fromStride = layer.surface_ ? layer.surface_->strideWords() : 0;
    impl_->draw([&](detail::Canvas& canvas, cairo_surface_t*) -> Rect {
        // Painted rows are used only inside the target's clip; the whole of this area is reported
        // as changed.
        const Rect area = rows.bounds.intersected(canvas.clip);
        constexpr int kBlock = Layer::Rows::kBlock;
        for (int y = area.top; y < area.bottom; ++y) {
            const Layer::Rows::Row& row = rows.rows[static_cast<size_t>(y)];
            const int x0 = std::max(row.first, area.left), x1 = std::min(row.end, area.right);
            if (x0 >= x1) continue;
            uint32_t* dst = canvas.pixels + static_cast<size_t>(y) * canvas.strideWords;
            // The source pixels of the row's k-th painted block, which
            // begins at x = b0, as a row indexed by x.
            const uint32_t* packedRow =
                rows.packed ? rows.pixels.data() + static_cast<size_t>(rows.rowStart[static_cast<size_t>(y)]) * kBlock
                            : nullptr;
            const uint32_t* plainRow = rows.packed ? nullptr : from + static_cast<size_t>(y) * fromStride;
            auto sourceOf = [&](size_t k, int b0) {
                // Packed block k is stored at packedRow + k*kBlock, so subtracting b0 lets it be
                // indexed by x.
                return rows.packed ? packedRow + k * kBlock - b0 : plainRow;
            };
            if (row.whole) {
                // Every block from the first painted one to the last is painted:
                // packed, they lie one after the other.
                const int firstBlock = row.first / kBlock * kBlock;
                const uint32_t* src = rows.packed ? packedRow + (x0 - firstBlock) : plainRow + x0;
                std::memcpy(dst + x0, src, static_cast<size_t>(x1 - x0) * 4);
                continue;
            }
            const uint64_t* blocks = rows.blocks.data() + static_cast<size_t>(y) * rows.wordsPerRow;
            size_t k = 0;
            for (int word = 0; word < rows.wordsPerRow; ++word) {
                // k counts every painted block, including those skipped by the clip, so packed
                // offsets stay aligned.
                for (uint64_t bits = blocks[word]; bits != 0; bits &= bits - 1, ++k) {
                    const int b0 = (word * 64 + std::countr_zero(bits)) * kBlock;
                    const int a = std::max(b0, x0), e = std::min(b0 + kBlock, x1);
                    if (a >= e) continue;
                    const uint32_t* src = sourceOf(k, b0);
                    if (row.partial) {
                        for (int x = a; x < e; ++x) {
                            const uint32_t alpha = src[x] >> 24;
                            if (alpha == 0xFF) dst[x] = src[x];
                            else if (alpha != 0) dst[x] = mixed(src[x], dst[x]);
                        }
                    } else if (e - a == kBlock) {
                        // Painted pixels are opaque here: each replaces the target's,
                        // four at a time.
                        for (int i = a; i < e; i += 4) {
                            Pixels4 over, under;
                            std::memcpy(&over, src + i, sizeof over);
                            std::memcpy(&under, dst + i, sizeof under);
                            const Pixels4 keep = over == 0;  // all ones where nothing was painted
                            const Pixels4 out = (under & keep) | over;
                            std::memcpy(dst + i, &out, sizeof out);
                        }
                    } else {
                        for (int x = a; x < e; ++x)
                            if (src[x] != 0) dst[x] = src[x];
                    }
                }
            }
        }
        return area;
    });
}

// ---- Scopes ----------------------------------------------------------------------

DrawScope::DrawScope(Dc& dc) : dc_(dc) { ++dc_.impl_->scopeDepth; }

DrawScope::~DrawScope() {
    Dc::Impl& impl = *dc_.impl_;
    // Only the outermost scope sends the pending change; a context without a surface has none to
    // send.
    if (--impl.scopeDepth > 0) return;
    const Rect pending = impl.pending;
    impl.pending = {};
    if (!pending.empty() && impl.surface) detail::notifyChanged(*impl.surface, pending);
}

// ---- Device context ids ----------------------------------------------------------

namespace {

struct DcRegistry {
    std::mutex mutex;
    // Shared pointers let dcById callers keep a context alive after releaseDc removes it.
    std::map<int32_t, std::shared_ptr<Dc>> contexts;
};

DcRegistry& dcRegistry() {
    static DcRegistry* r = new DcRegistry;  // never destroyed, like the window registry
    return *r;
}

int32_t registerDc(Dc dc) {
    // Unusable contexts and a failed id both yield 0, which no lookup ever finds.
    if (!dc.ok()) return 0;
    const int32_t id = detail::nextHandleId();
    if (id == 0) return 0;
    std::lock_guard lock(dcRegistry().mutex);
    dcRegistry().contexts[id] = std::make_shared<Dc>(std::move(dc));
    return id;
}

}  // namespace

int32_t createWindowDc(int32_t window) { return registerDc(Dc::forWindow(window)); }

int32_t createBitmapDc(int32_t bitmap) { return registerDc(Dc::forBitmap(bitmap)); }

bool releaseDc(int32_t dc) {
    // gone is declared before the lock, so the removed context is destroyed after the registry
    // mutex is released.
    std::shared_ptr<Dc> gone;
    std::lock_guard lock(dcRegistry().mutex);
    auto it = dcRegistry().contexts.find(dc);
    if (it == dcRegistry().contexts.end()) return false;
    gone = std::move(it->second);
    dcRegistry().contexts.erase(it);
    return true;
}

std::shared_ptr<Dc> dcById(int32_t dc) {
    // 0 is never registered, so it is answered without locking.
    if (dc == 0) return nullptr;
    std::lock_guard lock(dcRegistry().mutex);
    auto it = dcRegistry().contexts.find(dc);
    return it == dcRegistry().contexts.end() ? nullptr : it->second;
}

}  // namespace plat
