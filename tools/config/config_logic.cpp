#include "tools/config/config_logic.h"

#include <array>
#include <charconv>

#include "ZVK_FGd.h"
#include "zvk_kxbd/kx.h"
#include "platform/profile.h"

namespace config {

namespace {

// Camera models as the identification text names them.
constexpr const char* kGuppyF146B = "Guppy F146B";
constexpr const char* kGuppyF046B = "Guppy F046B";
constexpr const char* kMantaG046B = "Manta_G-046B";
constexpr const char* kMarlinF145B2 = "Marlin F145B2";

// Camera window offsets and shutter for any model not listed.
constexpr const char* kDefaultDx = "133";
constexpr const char* kDefaultDy = "7";
constexpr const char* kDefaultShutter = "40";

struct WindowOffsets {
    const char* model;
    const char* dx;
    const char* dy;
};
// Tested in this order; the last model the text contains wins.
constexpr WindowOffsets kWindowOffsets[] = {
    {kGuppyF146B, "170", "12"},
    {kGuppyF046B, "130", "35"},
    {kMantaG046B, "130", "15"},
    {kMarlinF145B2, "170", "2"},
};

// One camera model's values behind a lens. A null shutter leaves the
// shutter as it is (the default of the window offsets).
struct ModelRow {
    const char* model;  // null: any other model
    float umPerPixel;
    const char* g;
    const char* k;
    const char* shutter;
};

struct LensBlock {
    const char* key;  // applied when the lens text contains it
    const char* ecke;
    bool eckeFirst;   // the 8-mm block sets the corner mask before its model rows
    float slope;      // GwXProMy = GwYProMy
    ModelRow other;
    std::array<ModelRow, 4> models;  // tested in this order, the last match winning
};

constexpr LensBlock kLensBlocks[] = {
    {"8", "0", true, 5.0f,
     {nullptr, 15.0f, "100", "40", nullptr},
     {{{kGuppyF146B, 18.0f, "100", "40", "2400"},
       {kGuppyF046B, 15.0f, "100", "50", "2500"},
       {kMarlinF145B2, 15.0f, "100", "50", "2400"},
       {kMantaG046B, 18.0f, "100", "40", "2400"}}}},
    {"30", "0", false, 2.0f,
     {nullptr, 60.0f, "100", "40", nullptr},
     {{{kGuppyF146B, 70.0f, "100", "40", "24"},
       {kGuppyF046B, 60.0f, "110", "40", "14"},
       {kMantaG046B, 60.0f, "110", "40", "14"},
       {kMarlinF145B2, 60.0f, "100", "40", "40"}}}},
    {"45", "50", false, 2.0f,
     {nullptr, 80.0f, "100", "30", nullptr},
     {{{kGuppyF146B, 90.0f, "100", "30", "24"},
       {kGuppyF046B, 80.0f, "100", "30", "14"},
       {kMantaG046B, 80.0f, "100", "30", "14"},
       {kMarlinF145B2, 80.0f, "100", "30", "40"}}}},
};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void applyRow(const ModelRow& row, DerivedSettings& d) {
    d.con.uProPiX = row.umPerPixel;
    d.con.uProPiY = row.umPerPixel;
    d.conG = row.g;
    d.conK = row.k;
    if (row.shutter) d.avmShutter = row.shutter;
}

}  // namespace

// 90 itself still counts as 45 mm: it is what a save writes for the Guppy
// F146B behind that lens, and a later OK must not turn the station into a
// 30 mm one.
std::string LensTextForPixelSize(float uProPiX) {
    if (uProPiX < 20.0f) return kLens8Stored;
    if (uProPiX > 20.0f && uProPiX < 75.0f) return kLens30;
    if (uProPiX > 75.0f && uProPiX <= 90.0f) return kLens45;
    return kLens30;
}

DerivedSettings DeriveSettings(const std::string& lensText, const std::string& modelText,
                               const TConRecord& stored) {
    DerivedSettings d;
    d.avmDx = kDefaultDx;
    d.avmDy = kDefaultDy;
    d.avmShutter = kDefaultShutter;
    for (const WindowOffsets& w : kWindowOffsets) {
        if (!contains(modelText, w.model)) continue;
        d.avmDx = w.dx;
        d.avmDy = w.dy;
    }

    d.con = stored;
    d.con.Os = 42;
    for (const LensBlock& block : kLensBlocks) {
        if (!contains(lensText, block.key)) continue;
        if (block.eckeFirst) d.ecke = block.ecke;
        applyRow(block.other, d);
        d.con.GwXProMy = block.slope;
        d.con.GwYProMy = block.slope;
        for (const ModelRow& row : block.models)
            if (contains(modelText, row.model)) applyRow(row, d);
        if (!block.eckeFirst) d.ecke = block.ecke;
    }
    return d;
}

std::string LoadLensText() {
    // A calibration that did not finish left its trial record: the record it began from comes back first.
    KX_RESTORELEFTCON();
    TConRecord con{};
    if (ZVK_INITYP_GETCON(&con) != 0) return kLens30;
    return LensTextForPixelSize(con.uProPiX);
}

bool SaveCameraSettings(const std::string& lensText, const std::string& modelText) {
    TConRecord stored{};
    // A record that could not be read would overwrite the calibration with zeros.
    if (ZVK_INITYP_GETCON(&stored) != 0) return false;
    const DerivedSettings d = DeriveSettings(lensText, modelText, stored);
    bool written = true;
    if (d.ecke) written &= plat::profileWrite("SYSTEM", "ECKE", *d.ecke, kSettingsFile);
    written &= plat::profileWrite("CON", "G", d.conG, kSettingsFile);
    written &= plat::profileWrite("CON", "K", d.conK, kSettingsFile);
    written &= plat::profileWrite("SYSTEM", "AVMShutter", d.avmShutter, kSettingsFile);
    written &= plat::profileWrite("SYSTEM", "AVMDX", d.avmDx, kSettingsFile);
    written &= plat::profileWrite("SYSTEM", "AVMDY", d.avmDy, kSettingsFile);
    written &= ZVK_INITYP_PUTCON(&d.con) == 0;
    return written;
}

LabelSettings LoadLabelSettings() {
    return {plat::profileString("FONT", "FONTNAME", "Arial", kLabelFile),
            plat::profileString("FONT", "FONTSIZE", "12", kLabelFile),
            plat::profileString("OBJCOL", "COL", "blau", kLabelFile)};
}

bool SaveLabelSettings(const LabelSettings& label) {
    bool written = plat::profileWrite("FONT", "FONTNAME", label.fontName, kLabelFile);
    written &= plat::profileWrite("FONT", "FONTSIZE", label.fontSize, kLabelFile);
    written &= plat::profileWrite("OBJCOL", "COL", label.colour, kLabelFile);
    return written;
}

std::string IdentificationText() {
    // The driver writes at most 1000 characters and the terminator.
    std::array<char, 1001> buffer{};
    ZVK_FGCARD_WHOAREYOU(buffer.data());
    buffer.back() = '\0';
    return buffer.data();
}

std::optional<int32_t> ParseFontSize(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    const size_t last = text.find_last_not_of(' ');
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars takes a minus only; "+-5" stays refused.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

bool UsableFontSize(const std::string& text) {
    const std::optional<int32_t> size = ParseFontSize(text);
    return size && *size > 0;
}

}  // namespace config
