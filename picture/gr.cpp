/*
 * Draws lines, circles and text into one library-wide drawing target, blits bitmaps at display
 * sizes, copies frame buffers and loads false-colour palettes from a settings file, and exports
 * each as a C function run through kxb::lockedExport. setDrawTarget makes the context that
 * drawThickLine, drawCircle and outText draw into. That target stays between calls, and its type
 * changes colour 0, halving and text size. Picture coordinates become device positions around 256
 * with y flipped, and device clamps them. loadPalette finds a section header, turns lines of five
 * integers into colour ramps, then writes the fixed colours back over the first entries.
 */
#include "picture/gr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/image.h"
#include "platform/numeric.h"
#include "platform/profile.h"
#include "platform/window.h"

namespace gr {

namespace {

// Device positions are kept inside +-2^30 before they reach the drawing
// layer, which draws nothing beyond +-2^27 anyway; this keeps every sum of a
// position and a size inside int.
constexpr int64_t kDeviceLimit = int64_t{1} << 30;

// Clamping in 64 bits before narrowing keeps out-of-range sums from wrapping; 3000000000 becomes
// 1073741824.
int device(int64_t v) { return static_cast<int>(std::clamp(v, -kDeviceLimit, kDeviceLimit)); }

// Text heights of GR_OUTTEXT by index, in pixels.
constexpr int32_t kTextHeights[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 140, 160};
// Equals 14, so any height index is clamped into 0..14: index 20 gives 160 pixels and -1 gives 0.
constexpr int32_t kMaxHeightIndex = static_cast<int32_t>(std::size(kTextHeights)) - 1;

// Silver: colour 0 on the debug window, and its cleared background.
constexpr int kSilverIndex = 8;

// The library-wide drawing target. Made once and never destroyed: a context
// may still be open when the process ends.
struct DrawTarget {
    int32_t type = kTargetMainBitmap;  // at load: type 1 without a bitmap
    plat::Dc dc;                       // in error until a target is made
};

DrawTarget& target() {
    // A function-local static is initialised once, on the first call, even when several threads
    // make that first call at the same time.
    static DrawTarget* t = new DrawTarget;
    return *t;
}

// An ImageCoordinates point on the target, after the displacement.
plat::Point placed(int64_t x, int64_t y) {
    const fgio::DisplayState& d = fgio::displayState();
    // x grows right of centre and y is flipped: x=10, y=20 with no displacement gives (266, 236).
    return {device(256 + x - d.displacementX), device(256 - y + d.displacementY)};
}

// The ratio a / b of the scaling arguments, or nothing when the scaling is
// skipped (a or b is 0, or the ratio is not finite).
std::optional<double> scalingRatio(double a, double b) {
    // A NaN ratio also fails isfinite, so 0/0, x/0 and overflowing ratios all skip the scaling.
    // For example, a=3, b=2 gives 1.5.
    if (a == 0.0 || b == 0.0) return std::nullopt;
    const double r = a / b;
    if (!std::isfinite(r)) return std::nullopt;
    return r;
}

// ---- Palette lines -------------------------------------------------------------

struct Colour {
    // Kept at 64 bits so the step products and sums in fillRange cannot overflow for inputs in the
    // int32 range.
    int64_t red = 0, green = 0, blue = 0;
};

struct PaletteLine {
    int64_t start = 0, end = 0;
    Colour colour;
};

// One integer of a palette line: blanks, a sign, digits, then a blank or the
// end of the line; saturated at the int32 range.
bool nextInteger(std::string_view& rest, int64_t& value) {
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    bool negative = false;
    // Only one sign is taken: for "+-5", no digit follows the '+', and the call fails.
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
    const size_t digits = i;
    int64_t v = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        // Capping at 2^31 stops the accumulator from overflowing on long digit runs; the clamp
        // below then gives INT32_MAX, or INT32_MIN when the number is negative.
        v = std::min<int64_t>(v * 10 + (rest[i] - '0'), int64_t{1} << 31);
        ++i;
    }
    if (i == digits) return false;
    // A number followed by anything other than a blank, such as "12a", is rejected rather than cut
    // short.
    if (i < rest.size() && rest[i] != ' ' && rest[i] != '\t') return false;
    value = std::clamp<int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX);
    // The string is consumed only on success, and the following blank is left for the next call to
    // skip. Text after the fifth integer is never looked at.
    rest.remove_prefix(i);
    return true;
}

// Untrusted: a line of the settings file. Five integers or an error naming
// the line.
PaletteLine parsePaletteLine(const std::string& line, size_t lineNumber) {
    std::string_view rest = line;
    int64_t v[5];
    for (auto& x : v)
        if (!nextInteger(rest, x))
            throw std::runtime_error("palette line " + std::to_string(lineNumber) + " \"" + line.substr(0, 80) +
                                     "\" does not start with five integers");
    // The field order is start, end, red, green, blue.
    return PaletteLine{v[0], v[1], Colour{v[2], v[3], v[4]}};
}

void setEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
    // The callers keep index inside 0..255. The bitmap colour table takes blue first, so both
    // tables must be written for the same entry.
    fgio::paletteTable().entries[index] = fgio::PaletteEntry{red, green, blue, fgio::kPaletteNoCollapse};
    fgio::bitmapDescription().colours[index] = plat::RgbQuad{blue, green, red, 0};
}

void restoreFixedColours() {
    for (int i = 0; i < fgio::kFixedColours; ++i) {
        const plat::ColourRef c = fgio::kColorTable[i];
        setEntry(i, static_cast<uint8_t>(plat::redOf(c)), static_cast<uint8_t>(plat::greenOf(c)),
                 static_cast<uint8_t>(plat::blueOf(c)));
    }
}

// Entries k..n run from `from` towards `to` in whole steps per entry; only
// entries inside 0..255 are written. Since i - k never exceeds n - k, every
// product stays within the colour difference.
void fillRange(int64_t k, int64_t n, const Colour& from, const Colour& to) {
    // A one-entry range (k == n) would divide by zero. When n < k, the loop range below is empty,
    // so a negative count writes nothing.
    const int64_t count = (n - k) == 0 ? 1 : n - k;
    // Integer division truncates, so a ramp can fall short: red 0 to 255 over k=0, n=10 gives a
    // step of 25, and entry 10 gets 250.
    const Colour step{(to.red - from.red) / count, (to.green - from.green) / count, (to.blue - from.blue) / count};
    for (int64_t i = std::max<int64_t>(k, 0); i <= std::min<int64_t>(n, 255); ++i) {
        const int64_t t = i - k;
        // Only the low byte is kept, so a sum of 300 is stored as 44.
        setEntry(static_cast<int>(i), static_cast<uint8_t>((from.red + t * step.red) & 0xFF),
                 static_cast<uint8_t>((from.green + t * step.green) & 0xFF),
                 static_cast<uint8_t>((from.blue + t * step.blue) & 0xFF));
    }
}

// The palette header is searched among this many lines of the file.
constexpr size_t kHeaderSearchLines = 1001;
constexpr uint16_t kPaletteVersion = 0x300;

}  // namespace

plat::ColourRef limitedColour(int32_t index) {
    // Indices below 0 map to entry 0 and indices above 7 map to entry 7. Only on the debug window
    // does index 0 take the silver used to clear that window.
    int i = std::clamp(index, 0, 7);
    if (i == 0 && target().type == kTargetDebugWindow) i = kSilverIndex;
    return fgio::kColorTable[i];
}

int32_t drawTargetType() { return target().type; }

int32_t setDrawTarget(int32_t type) {
    DrawTarget& t = target();
    const int32_t previous = t.type;
    // The old context is released before the new one is made. An unknown type still stores its
    // number but leaves the context empty.
    t.dc = plat::Dc();  // releases the previous context
    t.type = type;
    const fgio::DisplayState& d = fgio::displayState();
    switch (type) {
        case kTargetMainWindow: t.dc = plat::Dc::forWindow(d.mainWindow); break;
        case kTargetMainBitmap: t.dc = plat::Dc::forBitmap(fgio::displayBitmapId(fgio::DisplayBitmap::Main)); break;
        case kTargetDebugWindow: t.dc = plat::Dc::forWindow(d.debugWindow); break;
        case kTargetOverviewWindow: t.dc = plat::Dc::forWindow(d.overviewWindow); break;
        default: break;  // no target
    }
    // The previous type is returned so that a caller can put it back later.
    return previous;
}

namespace {

void drawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colourIndex, int32_t mode, double d,
                   double e) {
    int64_t sy1 = y1, sy2 = y2;
    // Only mode 1 scales y, by d/e, and only for lines that are not horizontal: y1=100 with d=3,
    // e=2 becomes 150.
    if (mode == 1 && y1 != y2) {
        if (const auto r = scalingRatio(d, e)) {
            sy1 = plat::roundToInt(y1 * *r);
            sy2 = plat::roundToInt(y2 * *r);
        }
    }
    plat::Point a = placed(x1, sy1), b = placed(x2, sy2);
    const plat::ColourRef colour = limitedColour(colourIndex);
    DrawTarget& t = target();
    // On every target except the main window, positions and the mode are halved. Modes 2 and 3
    // then become 1 and draw a plain line.
    if (t.type != kTargetMainWindow) {
        a = {a.x / 2, a.y / 2};
        b = {b.x / 2, b.y / 2};
        mode /= 2;
    }
    plat::Dc& dc = t.dc;
    plat::DcSave keep(dc);
    dc.setPen({colour, 1, plat::PenStyle::Solid});
    dc.setBrush({plat::BrushStyle::Solid, colour});
    // Below 2, a one-pixel line is drawn. From 2 up, the two points are opposite corners of a
    // rectangle filled with the same colour.
    if (mode < 2) {
        dc.moveTo(a.x, a.y);
        dc.lineTo(b.x, b.y);
    } else {
        dc.rectangle(a.x, a.y, b.x, b.y);
    }
}

// The whole outline of the ellipse in the box (right and bottom edge outside).
void ellipseOutline(plat::Dc& dc, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const int cy = device((top + bottom) / 2);
    // The arc starts and ends at the same point, the right edge at the centre height, which makes
    // it the whole ellipse.
    dc.arc(device(left), device(top), device(right), device(bottom), device(right), cy, device(right), cy);
}

void drawCircle(int32_t x, int32_t y, int32_t radius, int32_t colourIndex, double d, double e) {
    const fgio::DisplayState& ds = fgio::displayState();
    const int64_t X = int64_t{x} - ds.displacementX;
    const int64_t Y = int64_t{y} - ds.displacementY;
    // The ratio here is e/d, the inverse of the line's, and it widens only x. With radius 10, e=2
    // and d=1, the result is a 41×21 ellipse whose centre x is also scaled.
    const auto r = scalingRatio(e, d);
    const int64_t cx = 256 + (r ? plat::roundToInt(static_cast<double>(X) * *r) : X);
    const int64_t cy = 256 - Y;
    const int64_t rx = r ? plat::roundToInt(radius * *r) : radius;
    const int64_t ry = radius;
    plat::Dc& dc = target().dc;
    plat::DcSave keep(dc);
    dc.setPen({limitedColour(colourIndex), 1, plat::PenStyle::Solid});
    // The +1 makes the box include the right and bottom rows, so the diameter is 2r+1.
    ellipseOutline(dc, cx - rx, cy - ry, cx + rx + 1, cy + ry + 1);
}

void drawDebugCircle(int32_t x, int32_t y, int32_t radius, int32_t colourIndex) {
    const fgio::DisplayState& d = fgio::displayState();
    // Integer division: a display size of 1024 gives f=2, and sizes below 512 give 0, which puts
    // every centre at 256. The x scroll is added and the y scroll is subtracted.
    const int64_t f = d.mainDisplaySize / 512;
    const int64_t cx = 256 + (int64_t{x} + d.scrollX) * f;
    const int64_t cy = 256 - (int64_t{y} - d.scrollY) * f;
    // This draws on the main window itself, whatever target is selected.
    plat::Dc dc = plat::Dc::forWindow(d.mainWindow);
    dc.setPen({limitedColour(colourIndex), 1, plat::PenStyle::Solid});
    ellipseOutline(dc, cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);
}

void outText(int32_t x, int32_t y, int32_t colourIndex, int32_t heightIndex, const char* text, bool opaque) {
    DrawTarget& t = target();
    const bool debugWindow = t.type == kTargetDebugWindow;
    int height = kTextHeights[std::clamp(heightIndex, 0, kMaxHeightIndex)];
    // The debug window gets three-quarter text heights (index 2: 20 becomes 15) and doubled
    // positions.
    if (debugWindow) height = plat::roundToInt(height * 0.75);
    const plat::ColourRef colour = limitedColour(colourIndex);
    int64_t px = 256 + int64_t{x}, py = 256 - int64_t{y};
    if (debugWindow) {
        px *= 2;
        py *= 2;
    }
    plat::Dc& dc = t.dc;
    plat::DcSave keep(dc);
    dc.setFont({"Arial", height, 400, 0});
    dc.setTextColour(colour);
    dc.setPen({colour, 1, plat::PenStyle::Solid});
    dc.setBackgroundMode(opaque ? plat::BackgroundMode::Opaque : plat::BackgroundMode::Transparent);
    dc.textOut(device(px), device(py), text);
}

int32_t debugOut(int32_t x, int32_t y, const char* text) {
    const int32_t window = fgio::displayState().debugWindow;
    // A null text or a missing debug window draws nothing, and the result is always 0.
    if (!text || !plat::isWindow(window)) return 0;
    plat::Dc dc = plat::Dc::forWindow(window);
    // An empty text clears the inside with silver and leaves a one-pixel border. The null pen
    // keeps the rectangle without an outline.
    if (*text == '\0') {
        const plat::Size size = dc.size();
        dc.setPen({0, 1, plat::PenStyle::Null});
        dc.setBrush({plat::BrushStyle::Solid, fgio::kColorTable[kSilverIndex]});
        dc.rectangle(1, 1, size.width - 2, size.height - 2);
    } else {
        // Only x is shifted and clamped; y is passed as given.
        dc.textOut(device(int64_t{x} + 1), y, text);
    }
    return 0;
}

void drawBitmapToWindow(int32_t bitmap, int32_t window, bool fit) {
    const auto bitmapSize = plat::bitmapSize(bitmap);
    const auto client = plat::windowClientSize(window);
    if (!bitmapSize || !client) return;
    plat::Dc dc = plat::Dc::forWindow(window);
    const plat::Dc source = plat::Dc::forBitmap(bitmap);
    // When fit is set, the bitmap is stretched to the client area, inset 3 pixels at the left and
    // top and 7 at the right and bottom. Otherwise it is copied 1:1 at the origin.
    const plat::Rect target = fit ? plat::Rect::ofSize(3, 3, client->width - 10, client->height - 10)
                                  : plat::Rect::ofSize(0, 0, bitmapSize->width, bitmapSize->height);
    dc.stretchBlt(target, source, plat::Rect::ofSize(0, 0, bitmapSize->width, bitmapSize->height));
}

}  // namespace

BlitPlan planBlitAtSize(int32_t size, int32_t pictureSize, int width, int height) {
    // Display sizes above 512 show the centre part of the picture, enlarged.
    struct CentrePart {
        int32_t size, start, divisor;
    };
    static constexpr CentrePart kCentreParts[] = {
        {1024, 128, 2}, {2048, 192, 4}, {4096, 224, 8}, {8192, 240, 16}, {16384, 248, 32},
    };
    const plat::Rect whole{0, 0, width, height};
    const int p = device(pictureSize);
    // Zero or negative sizes give an empty plan, and the caller draws nothing.
    if (size <= 0) return {};
    // Below 512, the whole bitmap is shrunk into a size-by-size square, whatever the picture size.
    if (size < 512) return {whole, {0, 0, size, size}};
    if (size == 512) return {whole, {0, 0, p, p}};
    // For a 512-wide bitmap at size 1024, the source is the 256-square at (128, 128), the centre
    // half, stretched to a p-by-p square.
    for (const auto& part : kCentreParts)
        if (part.size == size)
            return {plat::Rect::ofSize(part.start, part.start, width / part.divisor, height / part.divisor),
                    {0, 0, p, p}};
    // A size above 512 that is not in the table, such as 600, gives an empty plan.
    return {};
}

void drawBitmapAtSize(int32_t bitmap, plat::Dc& dc, int32_t x, int32_t y, int32_t size) {
    fgio::DisplayState& d = fgio::displayState();
    // A stored side below the smallest display size (the 1/16 view) or one
    // whose square no window's picture can have is no size a picture is
    // shown at (a control laid out at width 0 once wrote it, a hand edit).
    // Every other side stands: the host's control chose it.
    const int32_t stored = plat::profileInt("SYSTEM", "PicSize", 512);
    const int32_t pictureSize = stored < 32 || !plat::imageSizeAllowed(stored, stored) ? 512 : stored;
    d.pictureSize = pictureSize;
    // Smoothing applies only when Colmode is nonzero and the picture is not at 512.
    const bool smooth = plat::profileInt("SYSTEM", "Colmode", 0) != 0 && pictureSize != 512;
    const auto bitmapSize = plat::bitmapSize(bitmap);
    if (!bitmapSize) return;
    const BlitPlan plan = planBlitAtSize(size, pictureSize, bitmapSize->width, bitmapSize->height);
    if (plan.source.empty() || plan.target.empty()) return;
    // The scroll offsets move the whole target. Each corner is clamped separately after the plan's
    // offsets are added.
    const int64_t left = int64_t{x} + d.scrollX, top = int64_t{y} + d.scrollY;
    const plat::Rect target{device(left + plan.target.left), device(top + plan.target.top),
                            device(left + plan.target.right), device(top + plan.target.bottom)};
    const plat::Dc source = plat::Dc::forBitmap(bitmap);
    plat::DcSave keep(dc);
    dc.setStretchMode(smooth ? plat::StretchMode::Smooth : plat::StretchMode::Nearest);
    dc.stretchBlt(target, source, plan.source);
}

void copyPicture(int32_t source, int32_t destination) {
    // Either number outside 1..kBufferCount leaves the buffers and the active buffer number
    // unchanged.
    if (source < 1 || source > fgio::kBufferCount || destination < 1 || destination > fgio::kBufferCount) return;
    const uint8_t* from = fgio::bufferAddress(source);
    uint8_t* to = fgio::bufferAddress(destination);
    // memmove lets source and destination be the same buffer. When an address is null, the copy is
    // skipped, but the destination still becomes the active buffer.
    if (from && to) std::memmove(to, from, fgio::kPictureBytes);
    fgio::setActiveBufferNumber(destination);
}

int32_t loadPalette(std::string_view header, const std::vector<std::string>& lines, bool exists) {
    if (!exists) return kPaletteNotLoaded;
    // With the default, "[COL2]" stays "[COL2]". The profile entry can name another section
    // instead.
    const std::string wanted = header == "[COL2]"
                                   ? "[" + plat::profileString("COLPAL", "COL2", "COL2") + "]"
                                   : std::string(header);
    // Only the first 1001 lines are searched, and a line must match the header exactly, including
    // case and blanks.
    const size_t searched = std::min(lines.size(), kHeaderSearchLines);
    size_t at = 0;
    while (at < searched && lines[at] != wanted) ++at;
    if (at == searched) return kPaletteNotLoaded;  // nothing changes

    fgio::PaletteTable& palette = fgio::paletteTable();
    // From here on, the table is marked as a 256-entry palette, even if parsing later fails.
    palette.version = kPaletteVersion;
    palette.entryCount = 256;
    try {
        size_t next = at + 1;
        if (next >= lines.size()) throw std::runtime_error("palette section " + wanted + " has no lines");
        const PaletteLine first = parsePaletteLine(lines[next], next + 1);
        ++next;
        // The first line's start is ignored, so its ramp always begins at entry 0.
        int64_t k = 0, n = first.end;
        Colour colour = first.colour;
        for (;;) {
            if (next >= lines.size())
                throw std::runtime_error("palette section " + wanted +
                                         " ends with the file before a line with an end index of 255 or more");
            const PaletteLine line = parsePaletteLine(lines[next], next + 1);
            ++next;
            // Each range ramps from its own colour to the next line's colour. Trace "0 10 0 0 0"
            // then "11 255 255 0 0": entries 0..10 go from black towards red, then the loop stops,
            // and entries 11..255 are not written by this call.
            fillRange(k, n, colour, line.colour);
            k = line.start;
            n = line.end;
            colour = line.colour;
            // A line whose end is 255 or more ends the section, and later lines are not read.
            if (line.end >= 255) break;
        }
    } catch (const std::exception&) {
        // The entries written so far stay.
        exinfo::LogException("GR_LoadPalette");
    }
    // Runs whenever the header was found, even after an error, so the fixed colours override
    // whatever the file gave those entries.
    restoreFixedColours();
    return 0;
}

int32_t loadPalette(std::string_view header) {
    bool exists = false;
    const std::vector<std::string> lines = plat::profileLines("ZVK_KX.ini", &exists);
    return loadPalette(header, lines, exists);
}

}  // namespace gr

namespace {

// Runs an export body with the library lock held.
}  // namespace

extern "C" {

// GR_SETDRAWPAR ("set drawing parameter"): selects the drawing target.
ZVK_KXBD_API int32_t GR_SETDRAWPAR(int32_t type) {
    // Returns the previous target type from setDrawTarget.
    return kxb::lockedExport("GR_SETDRAWPAR", int32_t{-1}, [&] { return gr::setDrawTarget(type); });
}

ZVK_KXBD_API void GR_DRAWTHICKLINE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t mode,
                                   double d, double e) {
    kxb::lockedExport("GR_DRAWTHICKLINE", 0, [&] {
        gr::drawThickLine(x1, y1, x2, y2, colour, mode, d, e);
        return 0;
    });
}

ZVK_KXBD_API void GR_DRAWLINE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, double d, double e) {
    kxb::lockedExport("GR_DRAWLINE", 0, [&] {
        // GR_DRAWLINE always uses mode 1: a one-pixel line whose y values are scaled by d/e.
        gr::drawThickLine(x1, y1, x2, y2, colour, 1, d, e);
        return 0;
    });
}

ZVK_KXBD_API void GR_DRAWCIRCLE(int32_t x, int32_t y, int32_t radius, int32_t colour, double d, double e) {
    kxb::lockedExport("GR_DRAWCIRCLE", 0, [&] {
        gr::drawCircle(x, y, radius, colour, d, e);
        return 0;
    });
}

// The two scaling arguments are ignored.
ZVK_KXBD_API void GR_DRAWDEBUGCIRCLE(int32_t x, int32_t y, int32_t radius, int32_t colour, double, double) {
    kxb::lockedExport("GR_DRAWDEBUGCIRCLE", 0, [&] {
        gr::drawDebugCircle(x, y, radius, colour);
        return 0;
    });
}

ZVK_KXBD_API void GR_OUTTEXT(int32_t x, int32_t y, int32_t colour, int32_t, int32_t heightIndex, const char* text,
                             int32_t opaque) {
    // A null text returns before the lock is taken. The fourth argument is never used.
    if (!text) return;
    kxb::lockedExport("GR_OUTTEXT", 0, [&] {
        gr::outText(x, y, colour, heightIndex, text, opaque != 0);
        return 0;
    });
}

ZVK_KXBD_API int32_t GR_DEBUGOUT(int32_t x, int32_t y, const char* text) {
    return kxb::lockedExport("GR_DEBUGOUT", int32_t{0}, [&] { return gr::debugOut(x, y, text); });
}

ZVK_KXBD_API void GR_DRAWBMP(int32_t bitmap, int32_t dc, int32_t x, int32_t y, int32_t size, int32_t,
                             int32_t deleteBitmap) {
    kxb::lockedExport("GR_DRAWBMP", 0, [&] {
        // An unknown context id draws nothing, but the delete below still runs either way.
        if (const std::shared_ptr<plat::Dc> target = plat::dcById(dc)) gr::drawBitmapAtSize(bitmap, *target, x, y, size);
        // The display bitmaps belong to the store; a caller never frees them.
        if (deleteBitmap != 0 && !fgio::isDisplayBitmap(bitmap)) plat::deleteBitmap(bitmap);
        return 0;
    });
}

ZVK_KXBD_API void GR_DRAWBMPTOWND(int32_t bitmap, int32_t window, int32_t fit) {
    kxb::lockedExport("GR_DRAWBMPTOWND", 0, [&] {
        gr::drawBitmapToWindow(bitmap, window, fit != 0);
        return 0;
    });
}

ZVK_KXBD_API void GR_COPYPICTURE(int32_t source, int32_t destination) {
    kxb::lockedExport("GR_COPYPICTURE", 0, [&] {
        gr::copyPicture(source, destination);
        return 0;
    });
}

ZVK_KXBD_API int32_t GR_LOADPALETTE(const char* header) {
    // A null header reports kPaletteNotLoaded without taking the lock. The export name passed
    // matches the one loadPalette logs its errors under.
    if (!header) return gr::kPaletteNotLoaded;
    return kxb::lockedExport("GR_LoadPalette", int32_t{0}, [&] { return gr::loadPalette(header); });
}

}  // extern "C"
