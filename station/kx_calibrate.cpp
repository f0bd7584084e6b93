// The pixel-size calibration (KX_CALIBRATE2): two measuring windows with the
// edge task look at a calibration part whose edge points lie a known distance
// apart in x and y; the pixel sizes of the CON record are corrected pass by
// pass until the measured distances match within a fifteenth of a pixel, then
// the grey-value slopes across two edges set GwXProMy and GwYProMy.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>

#include "ZVK_KXBd.h"
#include "measure/mov_engine.h"
#include "measure/scro.h"
#include "measure/tasks.h"
#include "picture/initype.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
#include "platform/numeric.h"
#include "platform/out_param.h"
#include "platform/profile.h"
#include "station/kx.h"

namespace {

// Window extents in display pixels around the display centre (CON "G", "K").
constexpr int32_t kDefaultOuter = 150;
constexpr int32_t kDefaultInner = 50;
constexpr int32_t kCentreX = 256;
constexpr int32_t kCentreY = 254;
constexpr int32_t kWindowColour = 0xFF0000;  // blue

// The edge thresholds the calibration measures with (kept in the settings).
constexpr int32_t kEdgeThreshold = 128;
// Set once the windows are made.
constexpr int32_t kProgressWindowsMade = 55;
// A distance off by more than this (mm) is not a calibration part in place.
constexpr double kGrossErrorMm = 5.0;
// mm of distance error per micrometre of pixel-size correction: the windows'
// edge points were meant to lie 400 pixels apart.
constexpr double kMmPerCorrectionUm = 0.4;
// The tolerance: a fifteenth of a pixel (in mm, from the pixel size in um).
constexpr double kPixelFraction = 15.0;
// Grey-step bands: half width across the edge, half length along it (pixels).
constexpr int64_t kBandHalfWidth = 10;
constexpr int64_t kBandHalfLength = 50;

// The caption of the calibration's messages.
constexpr const char* kCaption = "calib";

constexpr int32_t kTooShort = 8;
constexpr int32_t kTooLong = 9;

// Fixed-point text with the value rounded to `significant` digits first, then
// written with `decimals` decimals (0.0123456 -> "0.01230000" for 3 and 8).
std::string significantFixed(double v, int significant, int decimals) {
    if (std::isfinite(v) && v != 0.0) {
        const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
        const double scale = std::pow(10.0, significant - 1 - exponent);
        const double rounded = std::nearbyint(v * scale) / scale;
        if (std::isfinite(rounded)) v = rounded;
    }
    return plat::formatFixed(v, decimals);
}

// Windows A (upper left) and B (lower right) in display points.
struct Windows {
    int32_t a = -1, b = -1;
};

Windows makeWindows(int32_t outer, int32_t inner) {
    const auto at = [](int64_t centre, int64_t offset) { return plat::saturateToInt32(centre + offset); };
    Windows w;
    SCR_DEFINEWINDOWATXY(at(kCentreX, -int64_t{outer}), at(kCentreY, -int64_t{outer}), at(kCentreX, inner),
                         at(kCentreY, inner), kWindowColour, &w.a);
    SCR_DEFINEWINDOWATXY(at(kCentreX, -int64_t{inner}), at(kCentreY, -int64_t{inner}), at(kCentreX, outer),
                         at(kCentreY, outer), kWindowColour, &w.b);
    return w;
}

// The edge task on one window: its status and the edge point in mm.
struct EdgePoint {
    int32_t status = 0;
    double x = 0.0, y = 0.0;
};

EdgePoint edgeOf(int32_t window) {
    float r = 0, mpx = 0, mpy = 0, kx = 0, ky = 0, wi1 = 0, wi2 = 0;
    EdgePoint e;
    e.status = SCR_SETWINDOWTASK(window, tasks::kx_Kanten, -1, &r, &mpx, &mpy, &kx, &ky, &wi1, &wi2);
    e.x = kx;
    e.y = ky;
    return e;
}

// 9 for a distance far too long, 8 far too short, else 0.
int32_t grossErrorCode(double errorMm) {
    if (errorMm > kGrossErrorMm) return kTooLong;
    if (errorMm < -kGrossErrorMm) return kTooShort;
    return 0;
}

// A pixel size corrected by a distance error (mm): too long lowers it, too
// short raises it. False when the result is no usable size (0 or below, or
// not finite): stored, it would break every later measurement.
bool corrected(float size, double errorMm, float& out) {
    const float next = static_cast<float>(static_cast<double>(size) - errorMm / kMmPerCorrectionUm);
    if (!std::isfinite(next) || !(next > 0.0f)) return false;
    out = next;
    return true;
}

// The steepest grey step across an edge over a band (MOV_GRAUWERTEPROMYINX/INY).
using StepScan = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t*);

int32_t stepOver(StepScan scan, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t marks, int32_t& step) {
    step = 0;
    return scan(plat::saturateToInt32(x1), plat::saturateToInt32(y1), plat::saturateToInt32(x2), plat::saturateToInt32(y2),
                kEdgeThreshold, kEdgeThreshold, marks, &step);
}

// The CON record as the calibration found it. The calibration writes its
// fields (thresholds, source settings, pixel sizes, grey slopes) through the
// keeper, which notes them on disk before they reach the settings file; a
// write goes through only while every field of the record still holds the
// calibration's own value (the measurements take them from the file, so a
// field another writer changed would mix that writer's values into the
// result): else the calibration ends. Unless it ends with success, every
// field that still holds what it left goes back to the value it began from,
// in the file and in the library: the engine follows every write, the
// objects' store takes the record at SCR_CLEAR. A calibration killed before
// its end is undone by the next start in the same way. A calibration that
// cannot keep the record does not run (kept() is false).
class RecordBeforeCalibration {
public:
    RecordBeforeCalibration() { kept_ = keeper_.keep(record_, why_); }
    // After an exception the end steps do not run: the objects' store takes
    // the pixel sizes here.
    ~RecordBeforeCalibration() {
        if (finished_ || !kept_) return;
        try {
            finish(false);
            const TConRecord now = initype::readCon();
            scro::SetPixelSizes(now.uProPiX, now.uProPiY);
        } catch (...) {
        }
    }
    RecordBeforeCalibration(const RecordBeforeCalibration&) = delete;
    RecordBeforeCalibration& operator=(const RecordBeforeCalibration&) = delete;
    bool kept() const { return kept_; }
    const std::string& whyNotKept() const { return why_; }
    const TConRecord& record() const { return record_; }

    // The calibration's own write of some fields of the record (none: the
    // look alone): true when it went through. When another writer had
    // changed a field, changedByAnother() names them.
    bool write(const TConRecord& con, std::initializer_list<initype::ConField> fields) {
        const kx::KeptWrite w = keeper_.write(con, initype::conFields(fields));
        if (w.result == kx::KeptWrite::Result::changedByAnother) changed_ |= w.changed;
        return w.result == kx::KeptWrite::Result::written;
    }
    // The record as the calibration holds it: what it began from, with its writes.
    const TConRecord& own() const { return keeper_.own(); }
    initype::ConFields changedByAnother() const { return changed_; }

    // The calibration's end: its record stays when it succeeded, else what
    // it left goes back to the record it began from. A write back that fails
    // leaves the kept file for the next start.
    void finish(bool succeeded) {
        finished_ = true;
        if (succeeded)
            keeper_.release();
        else
            keeper_.putBack();
    }

private:
    TConRecord record_{};
    kx::KeptConRecord keeper_;
    bool kept_ = false;
    std::string why_;
    bool finished_ = false;
    initype::ConFields changed_;
};

// Tells the operator: in the trace log, on standard error and in a box.
void tell(const std::string& text, int icon) {
    exinfo::LogTrace("KX_Calibrate2: " + text);
    std::fprintf(stderr, "[calibration] %s\n", text.c_str());
    plat::messageBox(text, kCaption, plat::kMbOk | icon);
}

// Tells the operator why a calibration did not run.
void refuse(const std::string& why) { tell("Die Kalibrierung beginnt nicht: " + why, plat::kMbIconError); }

// Tells the operator that a calibration ended because another writer
// changed fields of the record while it ran.
void endedByAnotherWriter(initype::ConFields changed) {
    std::string names;
    for (size_t i = 0; i < initype::kConFieldCount; ++i)
        if (changed.test(i)) names += std::string(names.empty() ? "" : ", ") + initype::conKey(initype::conFieldAt(i));
    const std::string text = "Die Kalibrierung endet ohne Ergebnis: ein anderes Programm hat " + names +
                             " im CON-Datensatz geändert, während sie lief. Ihre eigenen Werte sind "
                             "zurückgeschrieben, die des anderen Programms bleiben.";
    tell(text, plat::kMbIconWarning);
}

int32_t calibrate(double nominalX, double nominalY, int32_t* progress) {
    // Nothing is asked, cleared or written before the record is kept: a
    // calibration refused leaves a running one as it was.
    RecordBeforeCalibration before;
    if (!before.kept()) {
        refuse(before.whyNotKept());
        return -1;
    }
    const int32_t outer = plat::profileInt("CON", "G", kDefaultOuter);
    const int32_t inner = plat::profileInt("CON", "K", kDefaultInner);
    const int32_t debugLevel = plat::profileInt("SYSTEM", "KD11", 0);
    const bool logging = debugLevel > 0;
    const kx::EscapeWatch escape;
    IO_ISOK();
    IO_ISEXIT();
    KXB_LIVEON(0);

    // One line per pass; closed whichever way the calibration ends.
    mov::EngineLog log;
    if (logging) log.rewrite("c:\\kalib.log");

    TConRecord con = before.record();
    con.GrauKanteX = kEdgeThreshold;
    con.GrauKanteY = kEdgeThreshold;
    using initype::ConField;
    const bool stored = before.write(con, {ConField::GrauKanteX, ConField::GrauKanteY});
    const double tolerance = static_cast<double>(con.uProPiX) / kPixelFraction / 1000.0;

    SCR_INITIALIZE();
    Windows windows = makeWindows(outer, inner);
    plat::put(progress, kProgressWindowsMade);

    const auto storeSourceSettings = [&](const TConRecord& found) {
        return before.write(found, {ConField::Us, ConField::Os});
    };
    const int32_t gainSearch = stored ? kx::SearchGain(storeSourceSettings) : -1;
    kx::DebugMessage("status IQ = " + std::to_string(gainSearch), kCaption);
    con = before.own();  // the gain search has stored Us and Os
    SCR_HIDERESULTS();

    int32_t result = -1;
    bool done = false;
    bool grossError = false;
    EdgePoint a, b;
    if (gainSearch == 0) {
        bool leave = false;  // the host asked for the exit, or Escape
        bool escapeSeen = false;
        do {
            leave = IO_ISEXIT() != 0;
            IO_RUNMESSAGEHANDLER();
            KXB_LIVE();
            a = edgeOf(windows.a);
            b = edgeOf(windows.b);
            const double dx = std::fabs(a.x - b.x);
            const double dy = std::fabs(a.y - b.y);
            const double ex = dx - nominalX;
            const double ey = dy - nominalY;
            const int32_t gross = grossErrorCode(ex) != 0 ? grossErrorCode(ex) : grossErrorCode(ey);
            if (gross != 0) {
                result = gross;
                grossError = true;
                break;
            }
            done = std::fabs(ex) < tolerance && std::fabs(ey) < tolerance;
            kx::DebugMessage("status 1:" + std::to_string(a.status) + "   status 2:" + std::to_string(b.status) + "  " +
                                 significantFixed(ex, 3, 8) + " " + significantFixed(ey, 3, 8) +
                                 "erg=" + (done ? "1" : "0"),
                             "kal");
            if (!escapeSeen && escape.pressed()) {
                escapeSeen = true;
                kx::DebugMessage("muss raus wegen esc", "kal");
                leave = true;
            }
            if (logging)
                log.line(mov::field(dx, 10, 5) + mov::field(dy, 10, 5) + mov::field(ex, 10, 6) + mov::field(ey, 10, 6) +
                         mov::field(static_cast<double>(con.uProPiX), 7, 3) +
                         mov::field(static_cast<double>(con.uProPiY), 7, 3));
            if (a.status != 0 || b.status != 0) {
                done = false;  // a failed window measured nothing
                break;
            }
            if (!done) {
                float sizeX = con.uProPiX, sizeY = con.uProPiY;
                if (!corrected(con.uProPiX, ex, sizeX) || !corrected(con.uProPiY, ey, sizeY)) break;
                con.uProPiX = sizeX;
                con.uProPiY = sizeY;
                // A trial size that did not reach the file (or a record another
                // writer changed) ends the calibration: it would measure with
                // what it did not write.
                if (!before.write(con, {ConField::uProPiX, ConField::uProPiY})) break;
                SCR_INITIALIZE();
                windows = makeWindows(outer, inner);
                KXB_GETFRAME();
            }
        } while (!done && !leave);
    }

    if (!grossError) {
        SCR_SHOWRESULTS();
        if (done) {
            result = 0;
            const uint8_t marks = debugLevel != 0 ? 1 : 0;
            const int64_t gx0 = plat::roundToInt(a.x * 1000.0 / con.uProPiX);
            const int64_t gy0 = plat::roundToInt(a.y * 1000.0 / con.uProPiY);
            const int64_t h = plat::roundToInt(nominalY * 1000.0 / (2.0 * con.uProPiY));
            const int64_t w = plat::roundToInt(nominalX * 1000.0 / (2.0 * con.uProPiX));
            int32_t stepX = 0, stepY = 0;
            bool slopes = false;
            if (stepOver(&MOV_GRAUWERTEPROMYINX, gx0 - kBandHalfWidth, gy0 - h - kBandHalfLength, gx0 + kBandHalfWidth,
                         gy0 - h + kBandHalfLength, marks, stepX) == 0) {
                con.GwXProMy = static_cast<float>(stepX / static_cast<double>(con.uProPiX));
                if (stepOver(&MOV_GRAUWERTEPROMYINY, gx0 + w - kBandHalfLength, gy0 - kBandHalfWidth,
                             gx0 + w + kBandHalfLength, gy0 + kBandHalfWidth, marks, stepY) == 0) {
                    con.GwYProMy = static_cast<float>(stepY / static_cast<double>(con.uProPiY));
                    slopes = true;
                }
            }
            // The last write (the grey slopes, or without them the look
            // alone) tells whether the record is the calibration's whole.
            const bool last = slopes ? before.write(con, {ConField::GwXProMy, ConField::GwYProMy})
                                     : before.write(before.own(), {});
            if (!last) result = -1;
        }
    }

    log.close();
    before.finish(result == 0);
    SCR_CLEAR();  // the objects' store takes the record the settings hold now
    KXB_LIVEON(1);
    if (result != 0) ZVK_INITYP_GETCON(&con);  // put back, or written by another since
    DRW2_KOORDSKAL(con.uProPiX, con.uProPiY);
    if (before.changedByAnother().any()) endedByAnotherWriter(before.changedByAnother());
    return result;
}

}  // namespace

extern "C" {

// KX_CALIBRATE2: pixel-size calibration against a part of known edge-point
// distances (mm). The text is not used.
ZVK_KXBD_API int32_t KX_CALIBRATE2(float nominalX, float nominalY, int32_t* progress, const char* /*text*/) {
    return exinfo::guardedExport("KX_Calibrate2", int32_t{-1}, [&] { return calibrate(nominalX, nominalY, progress); });
}

}  // extern "C"
