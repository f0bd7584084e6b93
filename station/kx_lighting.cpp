// The lighting adjustment: grey-value profiles of three picture rows over the
// live picture, their minima and maxima as text for the operator, until the
// host's OK request or Escape; then the automatic source setting. The host's
// exit request does not end it (selecting a source raises one); the host's
// program closing (IO_CLOSEPROC) ends it at once, without the automatic
// setting.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "picture/io.h"
#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/numeric.h"
#include "platform/profile.h"
#include "station/kx.h"

namespace kx {

namespace {

constexpr int32_t kStatusRunning = 12;

// COLORREF 0x00BBGGRR of the scale and the three profiles (top, middle, bottom).
constexpr int32_t kScaleColour = 0x00FF00;
constexpr int32_t kRowColours[3] = {0xFF0000, 0x0000FF, 0x00FFFF};
// Base lines of the three profiles in overlay pixels; one apart so that flat
// profiles stay visible side by side.
constexpr int32_t kBaseLines[3] = {480, 479, 478};
// Distance of the top and bottom rows from the centre row, before the
// corner mask moves them inwards.
constexpr int32_t kRowDistance = 250;

// Starting values of the automatic source setting.
constexpr int32_t kStartGain = 57;
constexpr int32_t kStartOffset = 4;

// The caller's text buffer holds at least this many bytes, terminator included.
constexpr size_t kTextBytes = 255;

// Start values of a row's extremes: any grey value replaces them.
constexpr int32_t kNoMinimum = 10000;
constexpr int32_t kNoMaximum = -10000;

struct RowExtremes {
    int32_t minimum = kNoMinimum;
    int32_t maximum = kNoMaximum;
};

// Whether the object made in slot n is still there: the host's message pump
// runs between the passes and may have deleted it and reused the slot for
// an object of its own, which must not be touched. Library lock held by the
// caller for as long as the answer is used.
bool stillThere(int32_t n, int32_t kind) {
    const scro::ScreenObjectSlot* s = scro::Slot(n);
    return s && s->inUse && s->kind == kind;
}

void deleteIfStillThere(int32_t n, int32_t kind) {
    kxb::LibGuard guard;
    if (stillThere(n, kind)) SCR_DELETE(n);
}

// Each row's minimum and maximum right-aligned in three characters and
// separated by one blank; the rows follow each other the same way, so a
// two-digit minimum stands two blanks after the row before:
// " 12 240  10 250  11 239".
std::string extremesText(const RowExtremes (&rows)[3]) {
    std::string text;
    for (size_t i = 0; i < 3; ++i) {
        char row[32];
        std::snprintf(row, sizeof row, "%3d %3d", rows[i].minimum, rows[i].maximum);
        if (i > 0) text += ' ';
        text += row;
    }
    return text;
}

void copyText(const std::string& text, char* out) {
    const size_t n = std::min(text.size(), kTextBytes - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void adjustLighting(int32_t* status, char* text) {
    const EscapeWatch escape;
    const io::RequestMark atStart;
    // Requests made before the adjustment are not the operator's answer;
    // cleared before the first pump, so an OK made while the camera's queue
    // is flushed ends the adjustment.
    IO_ISOK();
    IO_ISEXIT();
    const int32_t previous = KXB_LIVEON(0);
    KXB_ADCLINLUT();
    KXB_INITISOURCE(plat::profileInt("BEL", "us", 1), 1);
    KXB_INITISOURCE(plat::profileInt("BEL", "os", 4), 0);
    GR_LOADPALETTE("[BW]");

    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    const int32_t scaleLow = plat::profileInt("BEL", "klgwz", 100);
    const int32_t scaleHigh = plat::profileInt("BEL", "maxgw", 110);

    // A program that closes meanwhile ends the flush.
    FlushFrames(FlushEnd::onClose);
    *status = kStatusRunning;
    IO_RUNMESSAGEHANDLER();
    KXB_GETFRAME();

    const int32_t scale = HAT_DFSKL(scaleLow, scaleHigh, kScaleColour);
    int32_t profiles[3];
    for (size_t i = 0; i < 3; ++i) profiles[i] = HAT_DFLGT(kRowColours[i]);

    const int64_t corner = plat::profileInt("SYSTEM", "ECKE", 0);
    const int32_t rows[3] = {plat::saturateToInt32(kRowDistance - corner), 0,
                             plat::saturateToInt32(corner - kRowDistance)};

    bool leaving = false;  // ended by the host's program closing
    for (bool finished = false; !finished;) {
        RowExtremes extremes[3];
        for (size_t i = 0; i < 3; ++i) {
            kxb::LibGuard guard;
            // Profile object -1 is no object: the row's extremes only.
            const int32_t object = stillThere(profiles[i], scro::kGreyValueProfile) ? profiles[i] : -1;
            KXB_SHOWLINE(rows[i], kRowColours[i], kBaseLines[i], &extremes[i].minimum, &extremes[i].maximum, 1,
                         object);
        }
        copyText(extremesText(extremes), text);
        KXB_GETFRAME();
        IO_RUNMESSAGEHANDLER();
        leaving = atStart.closeSince();
        finished = leaving || escape.pressed() || IO_ISOK() != 0;
    }

    for (int32_t n : profiles) deleteIfStillThere(n, scro::kGreyValueProfile);
    deleteIfStillThere(scale, scro::kGreyValueScale);
    KXB_CVCCOLPALINI(3);
    if (leaving) {
        // The host's program closes: the source is put back as the record
        // has it, without the automatic setting and the gain search, which
        // take seconds of pictures.
        KXB_INITISOURCE(con.Us, 1);
        KXB_INITISOURCE(con.Os, 0);
        GR_LOADPALETTE("[COL2]");
        KXB_LIVEON(previous);
        return;
    }

    int32_t offset = -1, gain = -1;
    KXB_JUSTISOURCE(&offset, &gain, 100, kStartGain, kStartOffset);
    KXB_INITISOURCE(offset, 1);
    KXB_INITISOURCE(gain, 0);
    DRW2_KOORDSKAL(con.uProPiX, con.uProPiY);

    KXB_CVCCOLPALINI(3);
    GR_LOADPALETTE("[COL2]");
    KXB_LIVEON(previous);

    if (plat::profileInt("BEL", "StoreK", 0) != 0) KX_GETIQST();
}

}  // namespace

}  // namespace kx

extern "C" {

// KX_LIGHTNINGADJUST ("lighting adjustment").
ZVK_KXBD_API int32_t KX_LIGHTNINGADJUST(int32_t* status, char* text) {
    if (!status || !text) return 0;
    return exinfo::guardedExport("KX_LightningAdjust", int32_t{-2}, [&] {
        kx::adjustLighting(status, text);
        return int32_t{0};
    });
}

}  // extern "C"
