// The picture control's two dialogs and the launchers through which it
// opens them.
//
// TScreenParSelDlg, "Darstellungs-Parameter": the label font and its
// background, the sizes of grips and cross-hairs, the cross-hair switches
// SYSTEM "KMT" and "OBOT", and the four colours and bounds of the false-colour
// palette "[COL2]" of "ZVK_KX.ini". Every apply is final: it goes to the
// library (SCR_SETSCREENPARAM, SCR_SETFONTPARAM, GR_LOADPALETTE) and to the
// settings file at once, and "abbrechen" undoes nothing.
//
// TKXParDLGF, "Einstellungen": the camera part of the CON record (edge grey
// threshold, pixel size in x and y, source offset and gain). "Vorschau" and
// "OK" write the record and set the camera; "abbrechen" writes back the
// record as it was when the dialog was made, so a cancelled showing leaves
// nothing changed; Escape and the close box do the same.
//
// The colour and font choosers are hooks, so that a host or a test can put
// its own in place of the Qt dialogs.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/campic.h"
#include "components/ocx_api.h"
#include "zvk_kxbd/initype.h"

namespace kxocx {

// ---- Choosers ------------------------------------------------------------------------

// Runs a colour chooser preset with `preset` and answers its colour when it
// closes (the preset when the operator cancelled it).
using ColourChooser = std::function<QColor(const QColor& preset, QWidget* parent)>;
// Runs a font chooser preset with `preset` and answers its font when it
// closes (the preset when the operator cancelled it).
using FontChooser = std::function<QFont(const QFont& preset, QWidget* parent)>;

// Installs a chooser; an empty function restores the Qt dialog
// (QColorDialog, QFontDialog).
ZVK_KX_OCX_API void setColourChooser(ColourChooser chooser);
ZVK_KX_OCX_API void setFontChooser(FontChooser chooser);

// A decimal number as an operator types it: a point or a comma as decimal
// separator, whatever the locale, an optional leading '+', blanks around
// allowed; nullopt for any other text.
ZVK_KX_OCX_API std::optional<float> DecimalNumber(const QString& text);

// ---- Changes that were not saved -----------------------------------------------------

// Tells the operator that a change of a setting was not saved (the settings
// folder cannot be written): an error box with the caption given, naming the
// settings folder.
ZVK_KX_OCX_API void TellNotSaved(const std::string& caption);

// For a control that writes a setting at every step (a slider): the first
// write that fails after a good one (or after the start) is told, once;
// the failures after it say nothing until a write succeeds again. A failure
// while the operator still drags is told when the drag ends (release()),
// never in the middle of it.
class ZVK_KX_OCX_API UnsavedNotice {
public:
    explicit UnsavedNotice(std::string caption) : caption_(std::move(caption)) {}
    // One write of the operator's change: written or not; dragging: the
    // operator still holds the control.
    void report(bool written, bool dragging = false);
    // The drag has ended: a failure it met is told now.
    void release();
    // Whether the last write failed.
    bool failed() const { return failed_; }

private:
    std::string caption_;
    bool failed_ = false;   // the last write failed
    bool told_ = false;     // told since the last good write
    bool pending_ = false;  // a failure waits for the drag to end
};

// ---- Palette lines -------------------------------------------------------------------

// One line of a palette section: low bound, high bound, red, green, blue.
struct PaletteLine {
    int32_t low = 0, high = 0, red = 0, green = 0, blue = 0;
    bool operator==(const PaletteLine&) const = default;
};

// The five leading integers of a palette line (blank separated; what follows
// the fifth is ignored); nothing when the line does not start with five.
std::optional<PaletteLine> ParsePaletteLine(const std::string& line);

// Index of the header line among the first 1001 lines (exact, whole-line
// match); nothing when it is not there.
std::optional<size_t> FindPaletteHeader(const std::vector<std::string>& lines, const std::string& header);

// ---- Display-parameter dialog --------------------------------------------------------

// A colour swatch: a filled rectangle that reports a mouse release.
class ColourSwatch : public QFrame {
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget* parent = nullptr);
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);

Q_SIGNALS:
    void released();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor colour_;
};

class ZVK_KX_OCX_API TScreenParSelDlg : public QDialog {
    Q_OBJECT
public:
    explicit TScreenParSelDlg(QWidget* parent = nullptr);

    // The record the dialog works on; activation replaces it by the
    // library's current values.
    ScreenPar_t par;

    // Loads the dialog from the library and the settings file. Runs when the
    // dialog comes up; never throws.
    void FormActivate();
    // Puts the dialog's settings into the library and the settings file.
    // Does nothing while an apply is running. Never throws.
    void Apply();

    // The font the font chooser holds.
    QFont fd() const { return fd_; }

    void Button1Click();  // "OK"
    void Button2Click();  // "abbrechen"
    void Button3Click();  // "..."
    void Button4Click();  // "übernehmen"
    void Button5Click();  // "default"
    void SwatchMouseUp(ColourSwatch* swatch);

    QPushButton* Button1;
    QPushButton* Button4;
    QPushButton* Button2;
    QTabWidget* PageControl1;
    // Page "Schrift".
    QLabel* fnam;
    QPushButton* Button3;
    QCheckBox* cbtextart;
    QLabel* fontbsp;
    // Page "Farbpalette".
    std::array<ColourSwatch*, 4> c{};
    std::array<QSlider*, 4> tb{};
    std::array<QLabel*, 4> tbLabel{};  // Label5..Label8
    QPushButton* Button5;
    // Page "Darstellung": edits with their up-down buttons.
    QSpinBox* ez;
    QSpinBox* ef;
    QSpinBox* ews;
    QSpinBox* ewp;
    QCheckBox* cbkmt;
    QCheckBox* cbobot;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showFont();
    void applySteps();
    void writePalette();

    QFont fd_;                // the font chooser's font
    uint8_t applying_ = 0;    // re-entry guard of the apply
    bool activated_ = false;  // loaded for this showing
};

// ---- CON-record dialog ---------------------------------------------------------------

// The pass-through record of the CON-record launcher.
using KXParRecord = std::array<int32_t, 5>;

class ZVK_KX_OCX_API TKXParDLGF : public QDialog {
    Q_OBJECT
public:
    // Loads the record (ZVK_INITYP_GETCON) and keeps a backup of it.
    explicit TKXParDLGF(QWidget* parent = nullptr);

    TConRecord con{};     // the working record
    TConRecord backup{};  // the record as it was when the dialog was made
    KXParRecord pass{};   // carried through for the launcher, not used

    // Takes the controls into the record, writes it and sets the camera.
    // False, and nothing written, when a field does not hold a number.
    bool Apply();
    void Button1Click();  // "OK"
    void Button2Click();  // "abbrechen"
    void Button3Click();  // "Vorschau"
    // Every way out but "OK" (Escape, the close box) is "abbrechen": it
    // writes the backup back before the dialog closes.
    void reject() override;

    QPushButton* Button1;
    QPushButton* Button3;
    QPushButton* Button2;
    QTabWidget* PageControl1;
    QLineEdit* egk;
    QLineEdit* emx;
    QLineEdit* emy;
    QSlider* tbus;
    QSlider* tbos;
};

// ---- Launchers -----------------------------------------------------------------------

// The components the picture control hands the launchers; they carry nothing.
class ZVK_KX_OCX_API TParDlg : public QObject {
    Q_OBJECT
public:
    explicit TParDlg(QObject* owner = nullptr) : QObject(owner) {}
};
class ZVK_KX_OCX_API TKXParDlg : public QObject {
    Q_OBJECT
public:
    explicit TKXParDlg(QObject* owner = nullptr) : QObject(owner) {}
};

// Shows a fresh display-parameter dialog on a copy of `par` and copies the
// dialog's record (the library's values once it has come up) back. The
// component is not read. 1. The dialog is freed also when the showing throws.
ZVK_KX_OCX_API uint8_t ShowScreenParDlg(TParDlg* control, ScreenPar_t& par);
// Shows a fresh CON-record dialog with the five integers copied in and out.
// The component is not read. 1. The dialog is freed also when the showing throws.
ZVK_KX_OCX_API int32_t ShowKXParDlg(TKXParDlg* component, KXParRecord& record);

}  // namespace kxocx
