// The configuration tool's rules, free of any widget: which lens the stored
// pixel size stands for, what lens and camera model make of the station's
// settings, and reading and writing them.
//
// Settings go to two files opened by bare name in the settings directory:
// "zvk_kx.ini", the system settings file (sections SYSTEM and CON, the CON
// record through ZVK_INITYP_GETCON / ZVK_INITYP_PUTCON), and "Wollab.ini",
// the host application's label font and object colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zvk_kxbd/initype.h"

namespace config {

inline constexpr const char* kSettingsFile = "zvk_kx.ini";
inline constexpr const char* kLabelFile = "Wollab.ini";

// The lens texts the tool offers; the 8-mm item has two leading blanks, the
// text shown for a stored 8-mm pixel size only one.
inline constexpr const char* kLens30 = "30 mm";
inline constexpr const char* kLens8 = "  8 mm";
inline constexpr const char* kLens45 = "45 mm";
inline constexpr const char* kLens8Stored = " 8 mm";

// Lens text for a stored pixel size (micrometres per pixel): below 20 the
// 8-mm lens, above 20 and below 75 the 30-mm lens, above 75 up to 90 the
// 45-mm lens. Exactly 20, exactly 75, above 90 (and a NaN) leave the preset
// "30 mm".
std::string LensTextForPixelSize(float uProPiX);

// What the tool writes for a lens and a camera model. Texts a lens block did
// not set stay empty (and are written empty); ecke is unset when no lens
// block applied, and then SYSTEM "ECKE" keeps its stored value.
struct DerivedSettings {
    std::string conG;        // CON "G"
    std::string conK;        // CON "K"
    std::string avmShutter;  // SYSTEM "AVMShutter"
    std::string avmDx;       // SYSTEM "AVMDX"
    std::string avmDy;       // SYSTEM "AVMDY"
    std::optional<std::string> ecke;  // SYSTEM "ECKE"
    TConRecord con{};        // the record to write
};

// Applies the camera window offsets of the model, then the lens blocks whose
// key the lens text contains ("8", "30", "45" in this order, a later block
// overwriting an earlier one) to the stored record. Models are recognised
// as substrings of the model text, the last match winning. Os becomes 42;
// edge thresholds and Us keep their stored values, and so do pixel sizes and
// slopes when no block applies.
DerivedSettings DeriveSettings(const std::string& lensText, const std::string& modelText,
                               const TConRecord& stored);

// The lens text for the CON record as it is stored now.
std::string LoadLensText();

// Reads the current CON record, derives the settings and writes them:
// SYSTEM "ECKE" (when a lens block applied), CON "G", CON "K", SYSTEM
// "AVMShutter", "AVMDX", "AVMDY", then the record. False when the record
// could not be read (nothing is written then) or not be written.
bool SaveCameraSettings(const std::string& lensText, const std::string& modelText);

// Label font and object colour of the host application, as the controls show them.
struct LabelSettings {
    std::string fontName;
    std::string fontSize;
    std::string colour;
};

// From "Wollab.ini": FONT "FONTNAME" (default "Arial"), FONT "FONTSIZE"
// (default "12"), OBJCOL "COL" (default "blau").
LabelSettings LoadLabelSettings();
// Writes the three texts as they are. False when the file could not be written.
bool SaveLabelSettings(const LabelSettings& label);

// The driver's identification text (it names the camera model); starting
// the driver connects the camera.
std::string IdentificationText();

// A font size text as an integer: optional blanks, sign and decimal digits,
// within the int32 range; anything else is not an integer.
std::optional<int32_t> ParseFontSize(const std::string& text);

// Whether a font size text may be saved: an integer (as ParseFontSize reads
// it) above 0.
bool UsableFontSize(const std::string& text);

}  // namespace config
