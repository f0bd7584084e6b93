// What the measuring engine reads: one picture (the active calculation frame
// buffer, or copies of the pieces of its rows as they were when the
// measurement read them first), the reference picture for the shading
// correction, and the engine parameters that come from the CON record and
// the settings. The engine never touches the store.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace mov {

constexpr int kPictureSide = 512;
constexpr int kPictureBytes = kPictureSide * kPictureSide;
constexpr int kPictureMin = -256;  // centred coordinates run -256..255
constexpr int kPictureMax = 255;

// Byte of pixel (x, y) in a bottom-up 512 x 512 picture (row 0 is y = -256).
constexpr int pixelOffset(int x, int y) { return (y + 256) * kPictureSide + (x + 256); }

// Parameters of the engine. Defaults are the CON record's defaults.
struct EngineParams {
    int32_t grauKanteX = 110;  // edge grey thresholds, handed to the routines by the window tasks
    int32_t grauKanteY = 110;
    double uProPiX = 15.0;  // micrometres per pixel
    double uProPiY = 15.0;
    double gwXProMy = 2.84;  // grey-value change per micrometre
    double gwYProMy = 4.5;
    int subpixelMode = 0;     // SYSTEM "SubP": 1 linear between the two pixels, else nominal slope
    int shoulderMargin = 5;   // SYSTEM "kofs", pixels, for the calibration-ball extremes
    double zoomFactor = 1.0;  // overlay zoom factor of the display, 1 when not zoomed

    // Nominal pixels per grey value along x and y: 1 / (uProPi * GwProMy).
    // Not finite or not above 0 (a pixel size or slope of 0) means the axis
    // interpolates linearly.
    double nominalPxPerGreyX() const { return nominal(uProPiX, gwXProMy); }
    double nominalPxPerGreyY() const { return nominal(uProPiY, gwYProMy); }
    double meanPixelSize() const { return (uProPiX + uProPiY) / 2.0; }

private:
    static double nominal(double umPerPx, double greyPerUm) { return 1.0 / (umPerPx * greyPerUm); }
};

// Takes the CON record's fields (any record with the record's field names),
// as the engine must after every change of the record.
template <typename ConRecord>
void refreshFromCon(EngineParams& p, const ConRecord& con) {
    p.grauKanteX = con.GrauKanteX;
    p.grauKanteY = con.GrauKanteY;
    p.uProPiX = con.uProPiX;
    p.uProPiY = con.uProPiY;
    p.gwXProMy = con.GwXProMy;
    p.gwYProMy = con.GwYProMy;
}

// Where the engine's debug output goes (marks and texts on the display).
// The default does nothing, so a measurement without a display runs as is.
class DebugSink {
public:
    virtual ~DebugSink() = default;
    // A debug mark: a circle of the given radius and colour index at pixel (x, y).
    virtual void mark(int x, int y, int radius, int colourIndex) {}
    // A drawn circle at (x, y) with an aspect ratio (the tool routine's marks).
    virtual void circle(int x, int y, int radius, int colourIndex, double ratio) {}
    // Text on the debug window; an empty text clears it.
    virtual void text(int x, int y, const std::string& s) {}
    // The visible pause after a marked walk.
    virtual void pause(int milliseconds) {}
};

// Where the pixels of an input's picture and reference come from when they
// are not all there from the start: each piece of a row (64 pixels) is
// brought in once, at its first read, so a measurement costs what its window
// (and the margin its contour needs) covers, not the whole picture.
class RowSource {
public:
    static constexpr int kPieceShift = 6;
    static constexpr int kPieceWidth = 1 << kPieceShift;  // pixels
    static_assert(kPictureSide / kPieceWidth <= 8, "a row's pieces are the bits of one byte");

    // After this, pixel (x, y) (centred, inside the picture) of the input's
    // picture and reference holds the measurement's value.
    void ensure(int x, int y) const {
        if (!(present_[y - kPictureMin] & pieceBit(x))) bringIn(x, y);
    }

protected:
    RowSource() = default;
    ~RowSource() = default;
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;
    // Puts the piece of row y that holds column x into place and marks it present.
    virtual void bringIn(int x, int y) const = 0;
    void markPresent(int x, int y) const { present_[y - kPictureMin] |= pieceBit(x); }
    // The first column of the piece that holds column x.
    static int pieceStart(int x) { return (((x - kPictureMin) >> kPieceShift) << kPieceShift) + kPictureMin; }

private:
    static uint8_t pieceBit(int x) { return static_cast<uint8_t>(1u << ((x - kPictureMin) >> kPieceShift)); }
    mutable std::array<uint8_t, kPictureSide> present_{};  // per row, a bit per piece
};

struct MeasureInput {
    const uint8_t* picture = nullptr;    // kPictureBytes, bottom-up
    const uint8_t* reference = nullptr;  // reference picture, same addressing; may be null
    const RowSource* rows = nullptr;     // null: every row of picture and reference is there
    bool referenceCaptured = false;      // set once a reference has been captured
    EngineParams params;
    int debugLevel = 0;  // SYSTEM "KD11": 11 log files, 11/12 chain marks, >0 walk marks, 333 texts
    DebugSink* debug = nullptr;
};

// Shading-corrected grey value at centred (x, y): min(255, g * 255 / r), g
// the picture byte, r the reference byte at the same address (a reference
// byte below 10 counts as 1). Without a captured reference: g. Outside the
// picture: 0.
inline int correctedGrey(const MeasureInput& in, int x, int y) {
    if (x < kPictureMin || x > kPictureMax || y < kPictureMin || y > kPictureMax) return 0;
    if (in.rows != nullptr) in.rows->ensure(x, y);
    const int at = pixelOffset(x, y);
    const int g = in.picture[at];
    if (!in.referenceCaptured || in.reference == nullptr) return g;
    int r = in.reference[at];
    if (r < 10) r = 1;
    return std::min(255, g * 255 / r);
}

}  // namespace mov
