#include "station/kxb_display.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "measure/scro.h"
#include "picture/drw.h"
#include "picture/fgio.h"
#include "picture/gr.h"
#include "picture/initype.h"
#include "picture/io.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/exceptioninfo.h"
#include "platform/guarded_step.h"
#include "platform/image.h"
#include "platform/numeric.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "station/hat.h"
#include "station/kxb_output.h"
#include "station/scr_compose.h"

namespace kxb {

namespace {

// Debug modes that draw texts on the view.
constexpr int32_t kDebugTimings = 1;
constexpr int32_t kDebugFrameRate = 999;
// "ECKE": the corner mask, limited to the picture's half width.
constexpr int32_t kMaxCornerMask = 256;
// Pen of the overview's zoom rectangle.
constexpr int kZoomRectanglePen = 8;

ProfileHandOver g_lastProfile;

using exinfo::guarded;

// Milliseconds as the debug texts show them: two decimals, six wide.
std::string millisecondsText(double ms) {
    std::string t = plat::formatFixed(ms, 2);
    if (t.size() < 6) t.insert(0, 6 - t.size(), ' ');
    return t;
}

// The palette's three parts as byte tables: each colour byte of a pixel
// picks its own part of the entry it indexes.
struct ChannelTables {
    uint8_t blue[256], green[256], red[256];
};

// One row of the colour picture (blue, green, red, 0 a pixel) into 32-bit
// pixels, opaque.
void colourRow(const uint8_t* from, uint32_t* row, int width, const ChannelTables& t) {
    for (int x = 0; x < width; ++x, from += 4)
        row[x] = 0xFF000000u | uint32_t{t.red[from[2]]} << 16 | uint32_t{t.green[from[1]]} << 8 | t.blue[from[0]];
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZVK_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// 64 bytes through a 256-byte table where the processor looks bytes up in
// 128-byte tables (AVX-512 VBMI): two lookups, chosen by each byte's top bit.
ZVK_WIDE_TARGET inline __m512i lookUp(__m512i bytes, const uint8_t* table) {
    const __m512i low = _mm512_permutex2var_epi8(_mm512_loadu_si512(table), bytes, _mm512_loadu_si512(table + 64));
    const __m512i high =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(table + 128), bytes, _mm512_loadu_si512(table + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), low, high);
}

// colourRow, 16 pixels at a time.
ZVK_WIDE_TARGET void colourRowWide(const uint8_t* from, uint32_t* row, int width, const ChannelTables& t) {
    constexpr __mmask64 kGreen = 0x2222222222222222ull, kRed = 0x4444444444444444ull, kOpaque = 0x8888888888888888ull;
    int x = 0;
    for (; x + 16 <= width; x += 16, from += 64) {
        const __m512i pixels = _mm512_loadu_si512(from);
        __m512i out = lookUp(pixels, t.blue);
        out = _mm512_mask_blend_epi8(kGreen, out, lookUp(pixels, t.green));
        out = _mm512_mask_blend_epi8(kRed, out, lookUp(pixels, t.red));
        out = _mm512_mask_mov_epi8(out, kOpaque, _mm512_set1_epi8(static_cast<char>(0xFF)));
        _mm512_storeu_si512(row + x, out);
    }
    colourRow(from, row + x, width - x, t);
}

bool wideLookUps() {
    static const bool supported = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    return supported;
}
#endif

// The driver's colour picture through the palette table, written row by row
// straight into the bitmap. The driver's picture itself stays as it is, so
// a repaint without a new frame never colours it twice.
void colourThroughPalette(const uint8_t* colour, int32_t bitmap) {
    const fgio::PaletteTable& palette = fgio::paletteTable();
    ChannelTables t;
    for (int i = 0; i < 256; ++i) {
        t.blue[i] = palette.entries[i].blue;
        t.green[i] = palette.entries[i].green;
        t.red[i] = palette.entries[i].red;
    }
    auto convert = &colourRow;
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideLookUps()) convert = &colourRowWide;
#endif
    const std::optional<plat::Size> size = plat::bitmapSize(bitmap);
    if (!size || size->width != fgio::kSide || size->height != fgio::kSide) return;
    plat::fillBitmapRows(bitmap, [&](int y, uint32_t* row, int width) {
        // The colour picture's rows run bottom-up.
        convert(colour + 4 * static_cast<size_t>(fgio::kSide - 1 - y) * fgio::kSide, row, width, t);
    });
}

// While zoomed: frame buffer 4 with the enlarged region marked, in the
// overview window. An overview window id of 0 has no overview.
void showOverview(const fgio::DisplayState& d) {
    if (d.overviewWindow == 0) return;
    plat::Dc window = plat::Dc::forWindow(d.overviewWindow);
    const int32_t bitmap = fgio::displayBitmapId(fgio::DisplayBitmap::Overview);
    if (d.overviewDrawing) putBufferIntoBitmap(fgio::kFullPictureBuffer, bitmap);
    const int64_t h = 256 / d.zoomFactor;
    const int64_t cx = d.zoomCentreX, cy = d.zoomCentreY;
    {
        plat::Dc dc = plat::Dc::forBitmap(bitmap);
        const plat::ColourRef blue = fgio::kColorTable[3];
        dc.setPen({blue, kZoomRectanglePen, plat::PenStyle::Solid});
        dc.setBrush({plat::BrushStyle::CrossHatch, blue});
        dc.setBackgroundMode(plat::BackgroundMode::Transparent);  // the picture shows between the hatch lines
        auto at = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
        dc.rectangle(at(cx - h + 256), at(-cy - h + 256), at(cx + h + 256), at(-cy + h + 256));
    }
    // The negated scroll offsets put the overview at (0, 0) of its window.
    if (d.overviewDrawing) gr::drawBitmapAtSize(bitmap, window, -d.scrollX, -d.scrollY, d.overviewSize);
}

// The coordinate scale into the main display bitmap, with the pixel sizes of
// the display copy of the CON record.
void drawCoordinateScale(const fgio::DisplayState& d, int32_t bitmap) {
    const TConRecord con = initype::displayCon();
    drw::drawIntoBitmap(con.uProPiX, con.uProPiY, bitmap, d.mainLineWidth);
}

void writeDebugTexts(plat::Dc& window, fgio::DisplayState& d, double t1, double t2, double t3) {
    if (d.debugMode == kDebugTimings) {
        d.firstPartTimeText = millisecondsText(t2 - t1);
        d.secondPartTimeText = millisecondsText(t3 - t2);
        d.blackPixelText = "BLP: " + std::to_string(d.blackPixelCount);
        window.setBackgroundMode(plat::BackgroundMode::Transparent);
        window.textOut(110, 10, d.readTimeText);
        window.textOut(10, 30, d.firstPartTimeText);
        window.textOut(110, 30, d.secondPartTimeText);
        window.textOut(10, 50, d.frameRateText);
        window.textOut(110, 50, d.frameTimeText);
        window.textOut(10, 70, d.blackPixelText);
    } else if (d.debugMode == kDebugFrameRate) {
        window.setBackgroundMode(plat::BackgroundMode::Opaque);
        window.textOut(10, 70, d.frameRateText);
    }
}

// The stand-in for the line object's profile call (HAT_SWLGT): the line
// objects of the screen-object store take the profile over from here once
// they exist; until then it is only kept.
// The profile object shows the points (HAT_SWLGT); the hand-over is also
// kept for whoever asks what was handed last.
void handProfileToLineObject(const ProfileHandOver& profile) {
    const uint64_t count = g_lastProfile.count + 1;
    g_lastProfile = profile;
    g_lastProfile.count = count;
    scro::ProfileData points{};
    for (size_t i = 0; i < points.size() && i < profile.points.size(); ++i)
        points[i] = {profile.points[i].x, profile.points[i].y};
    hat::ShowProfile(profile.objectNumber, points, profile.smallest, profile.largest);
}

}  // namespace

void putBufferIntoBitmap(int32_t bufferNumber, int32_t bitmap) {
    const uint8_t* grey = fgio::bufferAddress(bufferNumber);
    if (!grey) return;
    fgio::BitmapDescription& description = fgio::bitmapDescription();
    if (!fgio::colourCamera()) {
        plat::setBitmapBits(bitmap, plat::DibView{grey, fgio::kSide, fgio::kSide, 8, &description.colours});
        return;
    }
    const uint8_t* colour = fgio::colourPicture();
    if (bufferNumber == fgio::kLiveBuffer && fgio::displayState().operandOperation.empty() && colour) {
        colourThroughPalette(colour, bitmap);
        return;
    }
    // Any other buffer shows its grey values as they are (blue = green = red).
    static const plat::ColourTable ramp = plat::greyColourTable();
    plat::setBitmapBits(bitmap, plat::DibView{grey, fgio::kSide, fgio::kSide, 8, &ramp});
}

const ProfileHandOver& lastProfileHandOver() { return g_lastProfile; }

void displayView() {
    if (!fgio::storeBuilt()) return;
    fgio::DisplayState& d = fgio::displayState();
    const bool timing = d.debugMode != 0;
    const double t1 = timing ? io::getms() : 0.0;
    double t2 = t1, t3 = t1;
    const int32_t mainBitmap = fgio::displayBitmapId(fgio::DisplayBitmap::Main);

    // 1. The picture: the summation picture while the driver sums, else the
    //    overview (while zoomed) and the shown frame buffer.
    guarded("KXB_Display1", [&] {
        if (ZVK_FG_ISSUMMPICT() != 0) {
            putBufferIntoBitmap(fgio::kOperandBuffer, mainBitmap);
            return;
        }
        if (d.zoomFactor > 1) showOverview(d);
        putBufferIntoBitmap(fgio::shownBufferNumber(), mainBitmap);
        if (timing) t2 = io::getms();
    });

    // 2. Overlay, blit and what follows it happen only for an existing main window.
    if (!plat::isWindow(d.mainWindow)) return;
    guarded("KXB_Display2", [&] {
        plat::Dc window = plat::Dc::forWindow(d.mainWindow);
        plat::DrawScope oneChangeReport(window);
        // 2.1 Grid order above 0: the scale under the screen objects.
        if (d.gridOrder > 0) guarded("KXB_DisplayKoord", [&] { drawCoordinateScale(d, mainBitmap); });
        // 2.2 The screen objects, the DXF picture and the point chain.
        guarded("KXB_DisplayDrawallAufruf", [&] {
            guarded("KXB_DisplayDrawall", [&] { scr::DrawAllObjects(mainBitmap); });
        });
        guarded("KXB_DisplayKoord", [&] {
            // 2.3 Grid order 0: the scale over the screen objects.
            if (d.gridOrder == 0) drawCoordinateScale(d, mainBitmap);
            // 2.4 The view into the main window at the scroll offsets and display size.
            gr::drawBitmapAtSize(mainBitmap, window, 0, 0, d.mainDisplaySize);
            if (timing) t3 = io::getms();
        });
        // 2.5 The output requests (clipboard, printer, recording frame, then
        //     a file), on what was just shown.
        serveOutputRequests(d, window, mainBitmap);
        // 2.6 / 2.7 Debug texts.
        writeDebugTexts(window, d, t1, t2, t3);
    });
}

}  // namespace kxb


extern "C" {

ZVK_KXBD_API void KXB_DISPLAY(void) {
    kxb::lockedExport("KXB_Display", 0, [] {
        kxb::displayView();
        return 0;
    });
}

ZVK_KXBD_API void KXB_SHOWFRAMEBUFFER(int32_t number) {
    kxb::lockedExport("KXB_ShowFrameBuffer", 0, [&] {
        fgio::setShownBufferNumber(number);
        fgio::DisplayState& d = fgio::displayState();
        d.displacementSumX = d.displacementSumY = 0;
        d.displacementX = d.displacementY = 0;
        return 0;
    });
}

ZVK_KXBD_API void KXB_MOVEFRAMEBUFFER(int32_t, int32_t dx, int32_t dy) {
    kxb::lockedExport("KXB_MoveFrameBuffer", 0, [&] {
        fgio::DisplayState& d = fgio::displayState();
        d.displacementSumX = plat::saturateToInt32(int64_t{d.displacementSumX} + dx);
        d.displacementSumY = plat::saturateToInt32(int64_t{d.displacementSumY} + dy);
        d.displacementX = plat::roundToInt(d.displacementSumX / 10.0);
        d.displacementY = plat::roundToInt(d.displacementSumY / 10.0);
        return 0;
    });
}

ZVK_KXBD_API void KXB_GETXYDISPLACEMENT(int32_t* x, int32_t* y) {
    kxb::lockedExport("KXB_GetXYDisplacement", 0, [&] {
        const fgio::DisplayState& d = fgio::displayState();
        if (x) *x = d.displacementX;
        if (y) *y = d.displacementY;
        return 0;
    });
}

// KXB_SHOWLINE: grey-value profile of one picture row for a line object.
ZVK_KXBD_API int32_t KXB_SHOWLINE(int32_t y, int32_t, int32_t base, int32_t* smallest, int32_t* largest,
                                  int32_t divisor, int32_t objectNumber) {
    if (!smallest || !largest) return -1;
    return kxb::lockedExport("KXB_ShowLine", int32_t{0}, [&] {
        const int32_t corner = std::clamp(plat::profileInt("SYSTEM", "ECKE", 0), 0, kxb::kMaxCornerMask);
        const int64_t div = divisor == 0 ? 1 : divisor;
        kxb::ProfileHandOver profile;
        for (int32_t i = 0; i < kxb::kProfileLinePoints; ++i) profile.points[i] = {i, 256};
        const uint8_t* buffer = fgio::activeBuffer();
        for (int32_t x = corner - 256; x <= 255 - corner; ++x) {
            const int32_t g = (buffer && fgio::insidePicture(x, y)) ? buffer[fgio::pixelAddress(x, y)] : 0;
            profile.points[x + 256] = {x + 256, plat::saturateToInt32(int64_t{base} - g / div)};
            if (g > *largest) *largest = g;
            if (g < *smallest) *smallest = g;
        }
        profile.objectNumber = objectNumber;
        profile.smallest = *smallest;
        profile.largest = *largest;
        kxb::handProfileToLineObject(profile);
        return 0;
    });
}

// KXB_CVCCOLPALINI ("colour palette init"): 2 grey, 3 false colour.
ZVK_KXBD_API int32_t KXB_CVCCOLPALINI(int32_t type) {
    return kxb::lockedExport("KXB_CVCColPalIni", int32_t{0}, [&] {
        if (type != 2 && type != 3) return 0;
        const int32_t result = gr::loadPalette(type == 2 ? "[BW]" : "[COL2]");
        fgio::displayState().onlyFullPicture = type == 2 ? 1 : 0;
        return result;
    });
}

// KXB_CVCLINCOLPAL ("linear colour palette"): the grey palette.
ZVK_KXBD_API int32_t KXB_CVCLINCOLPAL(void) {
    return kxb::lockedExport("KXB_CVCLinColPal", int32_t{0}, [] {
        const int32_t result = gr::loadPalette("[BW]");
        fgio::displayState().onlyFullPicture = 1;
        return result;
    });
}

}  // extern "C"
