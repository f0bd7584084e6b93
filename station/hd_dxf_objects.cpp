// Screen objects written to and read from DXF text (station/hd_dxf_objects.h).
#include "station/hd_dxf_objects.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <string_view>
#include <vector>

#include "zvk_kxbd/dxf.h"
#include "zvk_kxbd/scr.h"
#include "dxf/DXF_read.h"
#include "dxf/hd_dxf.h"
#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/files.h"
#include "platform/numeric.h"

namespace hd {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kLayer = "LAYER01";
// A value beyond this many millimetres is not a usable coordinate; it reads as 0.
constexpr double kMaxValueMm = 1.0e6;

bool usablePath(const std::string& path) { return !path.empty() && path.size() <= kMaxPathBytes; }

// ---- Writing -----------------------------------------------------------------------

class DxfLines {
public:
    DxfLines& line(std::string_view s) {
        text_.append(s);
        text_.append(kLineEnd);
        return *this;
    }
    DxfLines& number(double v) { return line(FormatObjectNumber(v)); }
    DxfLines& colour(int32_t objectColour) { return line("     " + std::to_string(DxfColourNumber(objectColour))); }
    // "  0", name, the layer, the line type, the colour.
    DxfLines& entity(std::string_view name, int32_t objectColour) {
        line("  0").line(name).line("  8").line(kLayer).line("  6").line("CONTINUOUS").line(" 62");
        return colour(objectColour);
    }
    DxfLines& vertex(double xMm, double yMm) {
        line("  0").line("VERTEX").line("  8").line(kLayer).line(" 10").number(xMm);
        return line(" 20").number(yMm);
    }
    DxfLines& polylineHead(int32_t objectColour, bool closed) {
        entity("POLYLINE", objectColour).line(" 66").line("     1").line(" 70");
        return line(closed ? "     1" : "     0");
    }
    DxfLines& seqEnd() { return line("  0").line("SEQEND").line("  8").line(kLayer); }
    std::string& text() { return text_; }

private:
    std::string text_;
};

// The loaded drawing split where the objects go, so the written file holds
// one ENTITIES section and every section closed: the objects follow
// `before`, and `after` (the sections after the drawing's ENTITIES section)
// follows their ENDSEC. `before` ends inside the drawing's (first) ENTITIES
// section, just before its ENDSEC; in a drawing without one it ends where
// the drawing does, with its last section closed (`closeSection`) and an
// ENTITIES section to start (`startEntities`).
struct DrawingParts {
    std::string before;
    bool closeSection = false;
    bool startEntities = false;
    std::string after;
};

// The groups of the working copy as the drawing's reader takes them (a
// byte-order mark passed over, CRs dropped wherever they stand, blank code
// lines passed over, codes with leading blanks and zeros), up to its EOF
// group or the first code that is no number.
class CopyGroups {
public:
    explicit CopyGroups(const std::string& copy) : groups_(dxf::MemorySource(copy)) {}
    bool next() {
        code_ = groups_.ReadGroup(codeLine_);
        return code_ >= 0 && !(code_ == 0 && value() == "EOF");
    }
    int code() const { return code_; }
    std::string_view value() const { return groups_.line(); }
    // The group as the reader read it, each line ended with CR LF.
    void appendTo(std::string& text) const {
        text.append(codeLine_).append(kLineEnd);
        text.append(value()).append(kLineEnd);
    }

private:
    dxf::GroupReader groups_;
    std::string codeLine_;
    int code_ = 0;
};

// Nothing when no section starts in the working copy.
std::optional<DrawingParts> splitDrawing(const std::string& copy) {
    // Where the drawing ends (its EOF group, or the end of its last whole
    // group), where its ENTITIES section ends (the ENDSEC group) and which
    // section is open there; in groups.
    size_t drawingEnd = 0, entitiesEnd = 0;
    bool anySection = false, entitiesFound = false, entitiesOpen = false, open = false, named = false;
    for (CopyGroups g(copy); g.next(); ++drawingEnd) {
        const bool expectName = named;
        named = false;
        if (g.code() == 0 && g.value() == "SECTION") {
            anySection = open = named = true;
            entitiesOpen = false;
        } else if (expectName && g.code() == 2) {
            entitiesOpen = g.value() == "ENTITIES" && !entitiesFound;
        } else if (g.code() == 0 && g.value() == "ENDSEC") {
            if (entitiesOpen) {
                entitiesFound = true;
                entitiesEnd = drawingEnd;
            }
            entitiesOpen = open = false;
        }
    }
    if (!anySection) return std::nullopt;
    DrawingParts parts;
    // The groups before the ENTITIES section's ENDSEC, and after it.
    const size_t split = entitiesFound ? entitiesEnd : drawingEnd;
    CopyGroups g(copy);
    for (size_t i = 0; i < drawingEnd && g.next(); ++i) {
        if (i < split) g.appendTo(parts.before);
        else if (i > split) g.appendTo(parts.after);
    }
    if (entitiesFound) {
        if (open) parts.after += "  0\r\nENDSEC\r\n";
    } else if (!entitiesOpen) {
        parts.closeSection = open;
        parts.startEntities = true;
    }
    return parts;
}

std::string objectsText() {
    DxfLines out;
    kxb::LibGuard guard;
    scro::EnsureStarted();
    const scro::ScreenObjectStore& st = scro::Store();
    std::optional<DrawingParts> drawing;
    if (st.dxfShown) {
        if (const std::optional<std::string> copy = WorkingCopy()) drawing = splitDrawing(*copy);
    }
    if (drawing) {
        out.text() += drawing->before;
        if (drawing->closeSection) out.line("  0").line("ENDSEC");
    }
    if (!drawing || drawing->startEntities) out.line("0").line("SECTION").line("  2").line("ENTITIES");
    for (const scro::ScreenObjectSlot& s : st.slots) {
        if (!s.inUse) continue;
        const double x1 = scro::PixelToMmX(s.x1), y1 = scro::PixelToMmY(s.y1);
        const double x2 = scro::PixelToMmX(s.x2), y2 = scro::PixelToMmY(s.y2);
        switch (s.kind) {
        case scro::kRadiusMeter:
            out.entity("CIRCLE", s.colour).line(" 10").number(x1).line(" 20").number(y1);
            out.line(" 40").number(s.radiusMm);
            break;
        case scro::kGoniometer:
            out.entity("LINE", s.colour).line(" 10").number(x1).line(" 20").number(y1);
            out.line(" 11").number(x2).line(" 21").number(y2);
            break;
        case scro::kMeasuringWindow:
            out.polylineHead(s.colour, /*closed=*/true);
            out.vertex(x1, y1).vertex(x1, y2).vertex(x2, y2).vertex(x2, y1).seqEnd();
            break;
        default:
            break;
        }
    }
    const int32_t chain = std::min(st.chainCount, scro::kMaxPoints);
    if (chain > 0) {
        out.polylineHead(st.chainColour, /*closed=*/false);
        for (int32_t i = 0; i < chain; ++i)
            out.vertex(scro::PixelToMmX(st.chainPoints[i].x), scro::PixelToMmY(st.chainPoints[i].y));
        out.seqEnd();
    }
    out.line("  0").line("ENDSEC");
    if (drawing) out.text() += drawing->after;
    out.line("  0");
    out.text() += "EOF";
    return std::move(out.text());
}

// ---- Reading -----------------------------------------------------------------------

// Lines of an untrusted file: each at most kMaxObjectLineBytes (the rest of a
// longer line is passed over), a CR before the LF dropped.
class LineReader {
public:
    explicit LineReader(const std::string& path) : in_(plat::openStreamForReading(path), &std::fclose) {}
    bool open() const { return in_ != nullptr; }
    const std::string& last() const { return last_; }

    bool next() {
        last_.clear();
        bool any = false;
        for (int c = std::getc(in_.get()); c != EOF; c = std::getc(in_.get())) {
            any = true;
            if (c == '\n') break;
            if (last_.size() < kMaxObjectLineBytes) last_.push_back(static_cast<char>(c));
        }
        if (!last_.empty() && last_.back() == '\r') last_.pop_back();
        return any;
    }
    // Passes over lines up to one that is exactly `code`.
    bool skipTo(std::string_view code) {
        while (next())
            if (last_ == code) return true;
        return false;
    }
    // The number on the next line: 0 when it is not a number (or beyond any
    // usable coordinate); false at the end of the file.
    bool value(double& v) {
        if (!next()) return false;
        const std::optional<double> parsed = plat::parseDouble(last_);
        v = parsed && std::fabs(*parsed) <= kMaxValueMm ? *parsed : 0.0;
        return true;
    }
    bool valueAfter(std::string_view code, double& v) { return skipTo(code) && value(v); }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in_;
    std::string last_;
};

bool startsWith(const std::string& line, std::string_view name) { return line.compare(0, name.size(), name) == 0; }

int32_t colourOf(double number) {
    return ObjectColourOfNumber(std::isfinite(number) ? plat::roundToInt(number) : 0);
}

// LINE: a goniometer placed in millimetres.
bool readLine(LineReader& r) {
    double colour = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!r.valueAfter(" 62", colour) || !r.valueAfter(" 10", x1) || !r.valueAfter(" 20", y1) ||
        !r.valueAfter(" 11", x2) || !r.valueAfter(" 21", y2))
        return false;
    double angle = std::atan2(y2 - y1, x2 - x1) * 180.0 / std::numbers::pi;
    if (angle < 0.0) angle += 360.0;
    float xMm = 0.0f, yMm = 0.0f;
    const int32_t nr = SCR_DEFINEGONIOMETER(0, 0, 1, &xMm, &yMm);
    SCR_SETOBJECTPARAMSREALWORLD(nr, colourOf(colour), static_cast<float>(angle), 0.0f, static_cast<float>(x1),
                                 static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
    return true;
}

// CIRCLE: a radius meter placed in millimetres.
bool readCircle(LineReader& r) {
    double colour = 0, x = 0, y = 0, radius = 0;
    if (!r.valueAfter(" 62", colour) || !r.valueAfter(" 10", x) || !r.valueAfter(" 20", y) ||
        !r.valueAfter(" 40", radius))
        return false;
    float xMm = 0.0f, yMm = 0.0f;
    const int32_t nr = SCR_DEFINERADIUSMETER(0, 0, 1, &xMm, &yMm);
    SCR_SETOBJECTPARAMSREALWORLD(nr, colourOf(colour), 0.0f, static_cast<float>(radius), static_cast<float>(x),
                                 static_cast<float>(y), 0.0f, 0.0f);
    return true;
}

// POLYLINE (vertices up to "SEQEND") or LWPOLYLINE (up to "  0"): four
// vertices make a window, any other number the point chain. Vertices past
// the chain's capacity are dropped.
bool readPolyline(LineReader& r, std::string_view end) {
    double colour = 0;
    if (!r.valueAfter(" 62", colour)) return false;
    std::vector<scro::ChainPoint> points;
    while (true) {
        if (!r.next()) return false;
        if (r.last() == end) break;
        if (r.last() != " 10") continue;
        double x = 0, y = 0;
        if (!r.value(x) || !r.valueAfter(" 20", y)) return false;
        const float px = static_cast<float>(plat::roundToInt(scro::MmToPixelX(x)));
        const float py = static_cast<float>(plat::roundToInt(scro::MmToPixelY(y)));
        if (points.size() < static_cast<size_t>(scro::kMaxPoints)) points.push_back({px, py});
    }
    if (points.size() == 4) {
        int32_t nr = 0;
        SCR_DEFINEWINDOWATXY(plat::roundToInt(points[0].x), plat::roundToInt(points[0].y),
                             plat::roundToInt(points[2].x), plat::roundToInt(points[2].y), 1, &nr);
        return true;
    }
    kxb::LibGuard guard;
    scro::ScreenObjectStore& st = scro::Store();
    std::copy(points.begin(), points.end(), st.chainPoints.begin());
    st.chainCount = static_cast<int32_t>(points.size());
    return true;
}

}  // namespace

int32_t DxfColourNumber(int32_t colour) {
    switch (colour) {
    case 0x0000FF: return 1;
    case 0x00FFFF: return 2;
    case 0x00FF00: return 8;
    case 0xFFFF00: return 4;
    case 0xFF0000: return 5;
    case 0xFF00FF: return 6;
    default: return 7;
    }
}

int32_t ObjectColourOfNumber(int32_t number) {
    switch (number) {
    case 2: return 0x00FFFF;
    case 3:
    case 8: return 0x00FF00;
    case 4: return 0xFFFF00;
    case 5: return 0xFF0000;
    case 6: return 0xFF00FF;
    case 7: return 0x000000;
    default: return 0x0000FF;
    }
}

std::string FormatObjectNumber(double v) {
    std::string s = plat::formatFixed(v, 5);
    if (s.size() < 10) s.insert(0, 10 - s.size(), ' ');
    return s;
}

void WriteObjectsAsDxf(const std::string& path) {
    if (!usablePath(path)) return;
    const std::string text = objectsText();
    const int fd = plat::openForWriting(path, plat::WriteMode::Truncate, plat::FilePlace::Named);
    if (fd < 0) return;
    plat::writeAllBytes(fd, text.data(), text.size());
    ::close(fd);
}

void ReadObjectsFromDxf(const std::string& path) {
    if (!usablePath(path)) return;
    LineReader r(path);
    if (!r.open()) return;
    if (!r.skipTo("ENTITIES")) return;
    while (r.next()) {
        if (startsWith(r.last(), "LINE") && !readLine(r)) return;
        if (startsWith(r.last(), "CIRCLE") && !readCircle(r)) return;
        if (startsWith(r.last(), "POLYLINE") && !readPolyline(r, "SEQEND")) return;
        if (startsWith(r.last(), "LWPOLYLINE") && !readPolyline(r, "  0")) return;
    }
}

}  // namespace hd

// ---- Exports ---------------------------------------------------------------------------

extern "C" {

// HD_SOIDF ("screen objects into a DXF file").
ZVK_KXBD_API void HD_SOIDF(const char* path) {
    exinfo::guardedExportVoid("HD_SOIDF", [&] {
        hd::WriteObjectsAsDxf(hd::PathArgument(path));
    });
}

// HD_DFISO ("DXF file into screen objects").
ZVK_KXBD_API void HD_DFISO(const char* path) {
    exinfo::guardedExportVoid("HD_DFISO", [&] {
        hd::ReadObjectsFromDxf(hd::PathArgument(path));
    });
}

}  // extern "C"
