/*
 * Two modal settings dialogs with their launchers, plus the text parsers they use.
 * TScreenParSelDlg loads the display parameters from the library and from ZVK_KX.ini the first
 * time it is shown, which includes a four-line colour palette after "[COL2]". Apply orders the
 * palette bounds, writes everything back to the library and the file, and then makes the library
 * reload the palette. TKXParDLGF reads the library's record when it is built, checks and writes
 * the edited fields on Apply, and puts the saved copy back on cancel. Each launcher builds its
 * dialog, copies the caller's record in, runs it, copies the record back out while the dialog
 * still exists, and deletes it. Colour and font choices go through chooser functions that can be
 * replaced; when none is set, the Qt dialogs are used.
 */
#include "components/pardlg.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

#include "ZVK_KXBd.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace kxocx {

namespace {

// Every profile read and write in this file uses this file.
const char* const kSettingsFile = "ZVK_KX.ini";
const char* const kPaletteHeader = "[COL2]";
// FindPaletteHeader looks only at this many lines from the top of the file.
constexpr size_t kHeaderSearchLines = 1001;
constexpr int kPaletteLines = 4;
// applySteps raises the first trackbar to this value before it orders the bounds.
constexpr int kLowestFirstBound = 3;

// The default palette of "default": colours of lines 1..4 and their high bounds.
const QColor kDefaultColours[kPaletteLines] = {QColor(0, 200, 0), QColor(200, 0, 0), QColor(0, 0, 255),
                                               QColor(225, 250, 255)};
constexpr int kDefaultBounds[kPaletteLines] = {100, 150, 160, 250};

// A function-local static, so the chooser exists on first use no matter in which order globals are
// initialised; when it is empty, chooseColour opens the Qt dialog.
ColourChooser& colourChooser() {
    static ColourChooser chooser;
    return chooser;
}
FontChooser& fontChooser() {
    static FontChooser chooser;
    return chooser;
}

// The Qt choosers. The parent may be gone when the nested loop ends; the
// dialog lives on the stack and answers its own result.
QColor runColourDialog(const QColor& preset, QWidget* parent) {
    QColorDialog dialog(preset, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : preset;
}
QFont runFontDialog(const QFont& preset, QWidget* parent) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, preset, parent);
    return ok ? chosen : preset;
}

// An installed chooser takes precedence; with none installed, the Qt dialog runs.
QColor chooseColour(const QColor& preset, QWidget* parent) {
    return colourChooser() ? colourChooser()(preset, parent) : runColourDialog(preset, parent);
}
QFont chooseFont(const QFont& preset, QWidget* parent) {
    return fontChooser() ? fontChooser()(preset, parent) : runFontDialog(preset, parent);
}

// Brings file values into a colour component's range: 300 becomes 255, and -5 becomes 0.
int clampComponent(int32_t value) { return std::clamp<int32_t>(value, 0, 255); }

// A font of a family at a point size (at least 1).
QFont fontOf(const std::string& family, int32_t size) {
    QFont font(QString::fromStdString(family));
    // showFont passes FontSize - 4 for the sample, so a size of 3 gives -1 and is raised to 1
    // here.
    font.setPointSize(std::max<int32_t>(1, size));
    return font;
}

// The point size of a chosen font; fonts given in pixels answer their pixel size.
int32_t sizeOf(const QFont& font) { return font.pointSize() > 0 ? font.pointSize() : font.pixelSize(); }

QString trimmed(const QString& text) { return text.trimmed(); }

// An integer text: optional sign and decimal digits, blanks around allowed.
std::optional<int32_t> integerOf(const QString& text) {
    // from_chars rejects a leading '+', so the '+' is skipped by hand, and the whole text must be
    // used: " +12 " gives 12, "12a" gives nothing, and a value beyond int32 gives nothing because
    // of the range error.
    const std::string t = trimmed(text).toStdString();
    if (t.empty()) return std::nullopt;
    const char* first = t.data();
    if (*first == '+') ++first;
    int32_t value = 0;
    const auto r = std::from_chars(first, t.data() + t.size(), value);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return value;
}


// The shortest decimal text that reads back as the same single, with the
// system's decimal separator.
QString realText(float value) {
    char text[32];
    // 32 bytes is more than the shortest form of any float needs; for example 0.1f becomes "0.1",
    // and in a German locale "0,1".
    const auto r = std::to_chars(text, text + sizeof text, value);
    QString s = QString::fromLatin1(text, static_cast<int>(r.ptr - text));
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// A pixel size the record can take: a finite number of micrometres above 0.
bool usablePixelSize(float umPerPixel) { return std::isfinite(umPerPixel) && umPerPixel > 0.0f; }

QLabel* labelFor(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// Passing an empty chooser brings back the Qt colour dialog.
void setColourChooser(ColourChooser chooser) { colourChooser() = std::move(chooser); }
void setFontChooser(FontChooser chooser) { fontChooser() = std::move(chooser); }

// Reads five integers separated by blanks or tabs, each with an optional '+'. The order is the one
// writePalette writes: low, high, red, green, blue. A line with fewer than five numbers fails on
// the missing one.
std::optional<PaletteLine> ParsePaletteLine(const std::string& line) {
    int32_t v[5];
    const char* p = line.data();
    const char* end = line.data() + line.size();
    for (int32_t& n : v) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (p < end && *p == '+') ++p;
        const auto r = std::from_chars(p, end, n);
        if (r.ec != std::errc()) return std::nullopt;
        p = r.ptr;
        // For example "0 100x 0 200 0" fails, while "0 100 0 200 0 ;x" passes because only the
        // fifth number is followed by other text.
        if (p < end && *p != ' ' && *p != '\t') {
            // A number runs into other text: only the fifth may be followed by anything.
            if (&n != &v[4]) return std::nullopt;
        }
    }
    return PaletteLine{v[0], v[1], v[2], v[3], v[4]};
}

std::optional<size_t> FindPaletteHeader(const std::vector<std::string>& lines, const std::string& header) {
    // The comparison is exact, so a header with surrounding blanks or different case is not found;
    // the first match wins.
    const size_t n = std::min(lines.size(), kHeaderSearchLines);
    for (size_t i = 0; i < n; ++i)
        if (lines[i] == header) return i;
    return std::nullopt;
}

// ---- ColourSwatch ----------------------------------------------------------------------

ColourSwatch::ColourSwatch(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    setMinimumSize(40, 24);
}

// The colour is shown through the Window role, which the frame fills because the constructor
// turned on autoFillBackground.
void ColourSwatch::setColour(const QColor& colour) {
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // Emitted for a release of any button, after QFrame has handled it.
    Q_EMIT released();
}

// ---- TScreenParSelDlg ------------------------------------------------------------------

TScreenParSelDlg::TScreenParSelDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Darstellungs-Parameter"));
    setModal(true);

    Button1 = new QPushButton(QStringLiteral("OK"));
    Button4 = new QPushButton(QStringLiteral("übernehmen"));
    Button2 = new QPushButton(QStringLiteral("abbrechen"));
    PageControl1 = new QTabWidget;

    // Page "Schrift".
    auto* fontPage = new QWidget;
    auto* fontGroup = new QGroupBox(QStringLiteral("Schrift"));
    fnam = new QLabel;
    Button3 = new QPushButton(QStringLiteral("..."));
    cbtextart = new QCheckBox(QStringLiteral("überdeckend"));
    fontbsp = new QLabel(QStringLiteral("0,123456789"));
    fontbsp->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    fontbsp->setAlignment(Qt::AlignCenter);
    fontbsp->setMinimumHeight(48);
    {
        auto* grid = new QGridLayout(fontGroup);
        grid->addWidget(fnam, 0, 0);
        grid->addWidget(Button3, 0, 1);
        grid->addWidget(cbtextart, 1, 0, 1, 2);
        grid->addWidget(fontbsp, 2, 0, 1, 2);
        (new QVBoxLayout(fontPage))->addWidget(fontGroup);
    }
    PageControl1->addTab(fontPage, QStringLiteral("Schrift"));

    // Page "Farbpalette".
    auto* palettePage = new QWidget;
    auto* paletteGroup = new QGroupBox(QStringLiteral("Farbpalette für farbige Darstellung"));
    Button5 = new QPushButton(QStringLiteral("default"));
    {
        auto* grid = new QGridLayout(paletteGroup);
        for (int k = 0; k < kPaletteLines; ++k) {
            c[k] = new ColourSwatch;
            c[k]->setObjectName(QStringLiteral("c%1").arg(k + 1));
            tb[k] = new QSlider(Qt::Vertical);
            tb[k]->setObjectName(QStringLiteral("tb%1").arg(k + 1));
            tb[k]->setRange(0, 255);
            tb[k]->setPageStep(5);
            tb[k]->setTickInterval(10);
            tb[k]->setTickPosition(QSlider::TicksBothSides);
            tbLabel[k] = new QLabel;
            tbLabel[k]->setObjectName(QStringLiteral("Label%1").arg(k + 5));
            tbLabel[k]->setAlignment(Qt::AlignCenter);
            QLabel* label = tbLabel[k];
            // The label follows its trackbar, both when the user drags it and when code calls
            // setValue.
            connect(tb[k], &QSlider::valueChanged, label, [label](int value) { label->setNum(value); });
            ColourSwatch* swatch = c[k];
            // A click on a swatch opens the colour chooser, and the choice is applied straight
            // away.
            connect(swatch, &ColourSwatch::released, this, [this, swatch] { SwatchMouseUp(swatch); });
            grid->addWidget(c[k], 0, k);
            grid->addWidget(tb[k], 1, k, Qt::AlignHCenter);
            grid->addWidget(tbLabel[k], 2, k);
        }
        grid->addWidget(Button5, 3, 0, 1, kPaletteLines);
        (new QVBoxLayout(palettePage))->addWidget(paletteGroup);
    }
    PageControl1->addTab(palettePage, QStringLiteral("Farbpalette"));
    // Until the settings file says otherwise, the default palette.
    for (int k = 0; k < kPaletteLines; ++k) {
        c[k]->setColour(kDefaultColours[k]);
        tb[k]->setValue(kDefaultBounds[k]);
        tbLabel[k]->setNum(kDefaultBounds[k]);
    }

    // Page "Darstellung".
    auto* viewPage = new QWidget;
    auto* viewGroup = new QGroupBox(QStringLiteral("Darstellung"));
    auto sizeEdit = [](const char* name) {
        auto* e = new QSpinBox;
        e->setObjectName(QString::fromLatin1(name));
        // Spin boxes clamp values outside 0..1000, including values from the library.
        e->setRange(0, 1000);
        return e;
    };
    ez = sizeEdit("ez");
    ef = sizeEdit("ef");
    ews = sizeEdit("ews");
    ewp = sizeEdit("ewp");
    cbkmt = new QCheckBox(QStringLiteral("Fadenkreuz beschriften"));
    cbobot = new QCheckBox(QStringLiteral("Fadenkreuz über Objekte zeichnen"));
    {
        auto* grid = new QGridLayout(viewGroup);
        grid->addWidget(labelFor(QStringLiteral("Pixelabmessung der Ziehquadrate"), ez), 0, 0);
        grid->addWidget(ez, 0, 1);
        grid->addWidget(labelFor(QStringLiteral("Pixelabmessung der Kreise um Fadenkreuze"), ef), 1, 0);
        grid->addWidget(ef, 1, 1);
        grid->addWidget(labelFor(QStringLiteral("Pixelabmessung der Fadenkreuze beim Winkelmesserstart"), ews), 2, 0);
        grid->addWidget(ews, 2, 1);
        grid->addWidget(labelFor(QStringLiteral("Pixelabmessung der Fadenkreuze beim Winkelmesserstop"), ewp), 3, 0);
        grid->addWidget(ewp, 3, 1);
        grid->addWidget(cbkmt, 4, 0, 1, 2);
        grid->addWidget(cbobot, 5, 0, 1, 2);
        (new QVBoxLayout(viewPage))->addWidget(viewGroup);
    }
    PageControl1->addTab(viewPage, QStringLiteral("Darstellung"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button4);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TScreenParSelDlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TScreenParSelDlg::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TScreenParSelDlg::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TScreenParSelDlg::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TScreenParSelDlg::Button5Click);

    fnam->setObjectName(QStringLiteral("fnam"));
    fontbsp->setObjectName(QStringLiteral("fontbsp"));
    cbtextart->setObjectName(QStringLiteral("cbtextart"));
    cbkmt->setObjectName(QStringLiteral("cbkmt"));
    cbobot->setObjectName(QStringLiteral("cbobot"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button4->setObjectName(QStringLiteral("Button4"));
    Button5->setObjectName(QStringLiteral("Button5"));
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // par still has its initial member values here, because the launcher assigns it only after
    // construction; FormActivate sets fd_ again from the loaded values.
    fd_ = fontOf(par.FontName, par.FontSize);
}

void TScreenParSelDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show loads the settings; later shows keep whatever has been edited.
    if (activated_) return;
    activated_ = true;
    FormActivate();
}

void TScreenParSelDlg::showFont() {
    fnam->setFont(fontOf(par.FontName, par.FontSize));
    fnam->setText(QString::fromStdString(par.FontName) + QLatin1Char(' ') + QString::number(par.FontSize));
    // The sample text uses a size four points smaller, so 12 in the name label gives 8 in the
    // sample.
    fontbsp->setFont(fontOf(par.FontName, par.FontSize - 4));
}

void TScreenParSelDlg::FormActivate() {
    try {
        // Missing keys read as 0, which leaves both check boxes unchecked.
        par.KMT = plat::profileInt("SYSTEM", "KMT", 0, kSettingsFile);
        par.OBOT = plat::profileInt("SYSTEM", "OBOT", 0, kSettingsFile);
        SCR_GETSCREENPARAM(&par.GripSize, &par.Size2, &par.Size3, &par.Size4);
        // The buffer starts zeroed, and its last byte is zeroed again after the call, so
        // par.FontName ends at byte 63 at the latest even if the library fills the buffer.
        char name[64] = {};
        SCR_GETFONTPARAM(name, &par.FontSize, &par.TextMode);
        name[sizeof name - 1] = '\0';
        par.FontName = name;

        showFont();
        // Only modes 1 and 2 set the check box; any other mode leaves it as it was.
        if (par.TextMode == 2) cbtextart->setChecked(true);
        if (par.TextMode == 1) cbtextart->setChecked(false);
        fd_ = fontOf(par.FontName, par.FontSize);
        ez->setValue(par.GripSize);
        ef->setValue(par.Size2);
        ews->setValue(par.Size3);
        ewp->setValue(par.Size4);
        cbkmt->setChecked(par.KMT != 0);
        cbobot->setChecked(par.OBOT != 0);

        // The four lines after "[COL2]". A missing file or section, or a line
        // without five numbers, leaves its swatch and trackbar as they are.
        const std::vector<std::string> lines = plat::profileLines(kSettingsFile);
        if (const auto header = FindPaletteHeader(lines, kPaletteHeader)) {
            for (int k = 0; k < kPaletteLines; ++k) {
                // With the header at index 10, the lines read are 11 to 14; a file that ends
                // earlier stops the loop, and the remaining swatches keep their defaults.
                const size_t i = *header + 1 + static_cast<size_t>(k);
                if (i >= lines.size()) break;
                const auto line = ParsePaletteLine(lines[i]);
                if (!line) continue;
                c[k]->setColour(
                    QColor(clampComponent(line->red), clampComponent(line->green), clampComponent(line->blue)));
                tb[k]->setValue(line->high);
            }
        }
        // The labels are set from the final trackbar positions, including the defaults that
        // stayed.
        for (int k = 0; k < kPaletteLines; ++k) tbLabel[k]->setNum(tb[k]->value());
    } catch (...) {
        // Fields filled before the exception keep their loaded values, and the rest keep the
        // values from construction.
        exinfo::LogException("ScreenParSelDlg.FormActivate");
    }
}

void TScreenParSelDlg::Apply() {
    // Reentry guard: a call made while Apply is running, for example from a swatch click during a
    // nested event loop, returns at once. The Release destructor resets the guard on every exit.
    if (applying_ != 0) return;
    applying_ = 1;
    struct Release {
        uint8_t& guard;
        ~Release() { guard = 0; }
    } release{applying_};
    try {
        applySteps();
    } catch (...) {
        exinfo::LogException("ScreenParSelDlg.Apply");
    }
}

void TScreenParSelDlg::applySteps() {
    // The bounds in ascending order, one comparison after the other; each
    // trackbar keeps its position within 0..255.
    QSlider *tb1 = tb[0], *tb2 = tb[1], *tb3 = tb[2], *tb4 = tb[3];
    // Example: 120 110 200 250. Since 110 <= 120, the first bound becomes 109, and the later
    // checks change nothing, giving 109 110 200 250. QSlider keeps each value in 0..255, so a
    // result of -1 stays at 0.
    if (tb1->value() < kLowestFirstBound) tb1->setValue(kLowestFirstBound);
    if (tb2->value() <= tb1->value()) tb1->setValue(tb2->value() - 1);
    if (tb3->value() <= tb2->value()) tb2->setValue(tb3->value() - 1);
    if (tb1->value() >= tb2->value()) tb2->setValue(tb1->value() + 1);
    if (tb4->value() <= tb3->value()) tb3->setValue(tb4->value() - 1);
    if (tb2->value() >= tb3->value()) tb3->setValue(tb2->value() + 1);
    if (tb3->value() >= tb4->value()) tb4->setValue(tb3->value() + 1);

    // FontSize is not read from the dialog; it is the value FormActivate loaded or Button3Click
    // chose.
    par.FontName = fd_.family().toStdString();
    par.TextMode = cbtextart->isChecked() ? 2 : 1;
    par.GripSize = ez->value();
    par.Size2 = ef->value();
    par.Size3 = ews->value();
    par.Size4 = ewp->value();
    par.KMT = cbkmt->isChecked() ? 1 : 0;
    par.OBOT = cbobot->isChecked() ? 1 : 0;

    SCR_SETSCREENPARAM(par.GripSize, par.Size2, par.Size3, par.Size4);
    // The font parameters go to the library together with the size kept in par.
    SCR_SETFONTPARAM(par.FontName.c_str(), par.FontSize, par.TextMode);
    plat::profileWrite("SYSTEM", "KMT", std::to_string(par.KMT), kSettingsFile);
    plat::profileWrite("SYSTEM", "OBOT", std::to_string(par.OBOT), kSettingsFile);
    // The palette lines are written before GR_LOADPALETTE, so the library reads the new palette.
    writePalette();
    GR_LOADPALETTE(kPaletteHeader);
}

// Replaces the four lines after "[COL2]". When the header is not among the
// first 1001 lines, fewer than four lines follow it, or one of the four is
// the header of the next section, the file is left as it is: writing there
// would overwrite another section.
void TScreenParSelDlg::writePalette() {
    std::array<std::string, kPaletteLines> replacement;
    int low = 0;
    for (int k = 0; k < kPaletteLines; ++k) {
        const int high = tb[k]->value();
        const QColor colour = c[k]->colour();
        // Each line starts at the previous line's high bound, and the first starts at 0: the
        // defaults give "0 100 0 200 0", then "100 150 200 0 0".
        replacement[k] = std::to_string(low) + ' ' + std::to_string(high) + ' ' + std::to_string(colour.red()) +
                         ' ' + std::to_string(colour.green()) + ' ' + std::to_string(colour.blue());
        low = high;
    }
    // Read, change and replace under the settings lock: an edit another
    // program makes meanwhile is not overwritten by an older copy.
    plat::profileEditLines(kSettingsFile, [&](std::vector<std::string>& lines, bool exists) {
        if (!exists) return false;
        const auto header = FindPaletteHeader(lines, kPaletteHeader);
        // The header index is below lines.size(), so the subtraction cannot wrap; with 13 lines
        // and the header at 10, only 2 lines follow, and nothing is written.
        if (!header || lines.size() - *header - 1 < kPaletteLines) return false;
        for (int k = 0; k < kPaletteLines; ++k) {
            const std::string& line = lines[*header + 1 + static_cast<size_t>(k)];
            const size_t first = line.find_first_not_of(" \t");
            // A line whose first non-blank character is '[' is taken as another section's header;
            // blank lines are overwritten.
            if (first != std::string::npos && line[first] == '[') return false;
        }
        for (int k = 0; k < kPaletteLines; ++k) lines[*header + 1 + static_cast<size_t>(k)] = replacement[k];
        return true;
    });
}

void TScreenParSelDlg::Button1Click() {
    // The dialog closes even when Apply returned early or logged an exception.
    Apply();
    accept();
}

void TScreenParSelDlg::Button2Click() { reject(); }

void TScreenParSelDlg::Button3Click() {
    const QPointer<TScreenParSelDlg> self(this);
    const QFont chosen = chooseFont(fontOf(par.FontName, par.FontSize), this);
    // The chooser may run a nested loop in which the dialog is deleted; in that case nothing is
    // stored.
    if (!self) return;
    fd_ = chosen;
    par.FontName = fd_.family().toStdString();
    // A cancelled choice returns the preset, so the name and size stay the same.
    par.FontSize = sizeOf(fd_);
    showFont();
}

void TScreenParSelDlg::Button4Click() { Apply(); }

void TScreenParSelDlg::Button5Click() {
    // Only the controls change; nothing is written until OK, "übernehmen" or a swatch click calls
    // Apply.
    for (int k = 0; k < kPaletteLines; ++k) c[k]->setColour(kDefaultColours[k]);
    for (int k = kPaletteLines - 1; k >= 0; --k) tb[k]->setValue(kDefaultBounds[k]);
}

void TScreenParSelDlg::SwatchMouseUp(ColourSwatch* swatch) {
    const QPointer<TScreenParSelDlg> self(this);
    const QPointer<ColourSwatch> guarded(swatch);
    const QColor chosen = chooseColour(swatch->colour(), this);
    // Stops if either the dialog or the swatch was deleted while the chooser ran. A cancelled
    // choice returns the old colour, and Apply still runs.
    if (!self || !guarded) return;
    guarded->setColour(chosen);
    Apply();
}

// ---- TKXParDLGF ------------------------------------------------------------------------

TKXParDLGF::TKXParDLGF(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Einstellungen"));
    // Kept above other windows while open.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);

    Button1 = new QPushButton(QStringLiteral("OK"));
    Button3 = new QPushButton(QStringLiteral("Vorschau"));
    Button2 = new QPushButton(QStringLiteral("abbrechen"));
    PageControl1 = new QTabWidget;

    auto* parameterPage = new QWidget;
    egk = new QLineEdit;
    emx = new QLineEdit;
    emy = new QLineEdit;
    {
        auto* grid = new QGridLayout(parameterPage);
        grid->addWidget(labelFor(QStringLiteral("Graukante"), egk), 0, 0);
        grid->addWidget(egk, 0, 1);
        grid->addWidget(labelFor(QStringLiteral("µ / Pixel in X"), emx), 1, 0);
        grid->addWidget(emx, 1, 1);
        grid->addWidget(labelFor(QStringLiteral("µ / Pixel in Y"), emy), 2, 0);
        grid->addWidget(emy, 2, 1);
    }
    PageControl1->addTab(parameterPage, QStringLiteral("Parameter"));

    auto* gainPage = new QWidget;
    tbus = new QSlider(Qt::Horizontal);
    tbus->setRange(0, 63);
    tbos = new QSlider(Qt::Horizontal);
    // The gain slider starts at 1, so values of 0 or below are shown as 1.
    tbos->setRange(1, 63);
    {
        auto* grid = new QGridLayout(gainPage);
        grid->addWidget(labelFor(QStringLiteral("Offset"), tbus), 0, 0);
        grid->addWidget(tbus, 0, 1);
        grid->addWidget(labelFor(QStringLiteral("Verstärkung"), tbos), 1, 0);
        grid->addWidget(tbos, 1, 1);
    }
    PageControl1->addTab(gainPage, QStringLiteral("Verstärkung"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    egk->setObjectName(QStringLiteral("egk"));
    emx->setObjectName(QStringLiteral("emx"));
    emy->setObjectName(QStringLiteral("emy"));
    tbus->setObjectName(QStringLiteral("tbus"));
    tbos->setObjectName(QStringLiteral("tbos"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3->setObjectName(QStringLiteral("Button3"));
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TKXParDLGF::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TKXParDLGF::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TKXParDLGF::Button3Click);

    // The library's current record fills the fields, and backup keeps a copy of it for reject.
    ZVK_INITYP_GETCON(&con);
    tbus->setValue(con.Us);
    tbos->setValue(con.Os);
    egk->setText(QString::number(con.GrauKanteX));
    emx->setText(realText(con.uProPiX));
    emy->setText(realText(con.uProPiY));
    backup = con;
}

bool TKXParDLGF::Apply() {
    // Every field is converted and checked before anything is written.
    const auto grey = integerOf(egk->text());
    const auto x = DecimalNumber(emx->text());
    const auto y = DecimalNumber(emy->text());
    QLineEdit* wrong = nullptr;
    std::string message;
    // Fields are checked in a fixed order, grey edge first, and only the first error is reported.
    if (!grey) {
        wrong = egk;
        message = "\"" + egk->text().toStdString() + "\" ist keine ganze Zahl.";
    } else if (!x || !y) {
        wrong = !x ? emx : emy;
        message = "\"" + wrong->text().toStdString() + "\" ist keine Zahl.";
    } else if (!usablePixelSize(*x) || !usablePixelSize(*y)) {
        // A size of 0, below 0 or not finite would break every result in millimetres.
        wrong = !usablePixelSize(*x) ? emx : emy;
        message = "Die Pixelgröße muss eine Zahl über 0 sein.";
    }
    if (wrong) {
        // The message box runs a nested event loop: the dialog may be gone after it.
        const QPointer<QLineEdit> field(wrong);
        plat::messageBox(message, "Einstellungen", plat::kMbOk | plat::kMbIconError);
        if (field) {
            field->setFocus();
            field->selectAll();
        }
        // False keeps the dialog open after OK.
        return false;
    }
    con.Us = tbus->value();
    con.Os = tbos->value();
    con.GrauKanteX = *grey;
    con.uProPiX = *x;
    con.uProPiY = *y;
    ZVK_INITYP_PUTCON(&con);
    // The gain goes to source 0 and the offset to source 1.
    KXB_INITISOURCE(con.Os, 0);
    KXB_INITISOURCE(con.Us, 1);
    SCR_INITIALIZE();
    return true;
}

void TKXParDLGF::Button1Click() {
    if (Apply()) accept();
}

// Previews the settings in the library without closing; a later cancel puts the backup back.
void TKXParDLGF::Button3Click() { Apply(); }

void TKXParDLGF::Button2Click() { reject(); }

// Also reached by Escape, because QDialog calls reject for it. The library is reset to the record
// from construction even when nothing was applied.
void TKXParDLGF::reject() {
    ZVK_INITYP_PUTCON(&backup);
    KXB_INITISOURCE(backup.Os, 0);
    KXB_INITISOURCE(backup.Us, 1);
    SCR_INITIALIZE();
    QDialog::reject();
}

// ---- Launchers -------------------------------------------------------------------------

namespace {

// Point to the dialog currently shown; QPointer becomes null once it is deleted.
QPointer<TScreenParSelDlg> g_screenParDlg;
QPointer<TKXParDLGF> g_kxParDlg;

// Frees a launcher's dialog when the showing ends, also by an exception.
// Each showing has its own: a showing started inside another one frees only
// its own dialog.
template <typename Dialog>
struct FreeDialog {
    const QPointer<Dialog>& dialog;
    // Does nothing if the dialog has already been deleted.
    ~FreeDialog() { delete dialog.data(); }
};

}  // namespace

uint8_t ShowScreenParDlg(TParDlg*, ScreenPar_t& par) {
    QPointer<TScreenParSelDlg> dialog = new TScreenParSelDlg;
    g_screenParDlg = dialog;
    FreeDialog<TScreenParSelDlg> free{dialog};
    dialog->par = par;
    dialog->hide();
    // par is assigned before exec, so the first show's FormActivate runs on the caller's record.
    dialog->exec();
    const uint8_t result = 1;
    // par is copied back whether the dialog was accepted or cancelled, and not at all if the
    // dialog was deleted while it ran.
    if (dialog) par = dialog->par;
    return result;
}

int32_t ShowKXParDlg(TKXParDlg*, KXParRecord& record) {
    QPointer<TKXParDLGF> dialog = new TKXParDLGF;
    g_kxParDlg = dialog;
    FreeDialog<TKXParDLGF> free{dialog};
    dialog->pass = record;
    dialog->hide();
    dialog->exec();
    const int32_t result = 1;
    // Copied back on every ending, unless the dialog was deleted during exec.
    if (dialog) record = dialog->pass;
    return result;
}

std::optional<float> DecimalNumber(const QString& text) {
    std::string t = trimmed(text).toStdString();
    // Both "1,5" and "1.5" read as 1.5; "1,5,0" turns into "1.5.0" and fails because not all of
    // the text is used.
    std::replace(t.begin(), t.end(), ',', '.');
    if (t.empty()) return std::nullopt;
    const char* first = t.data();
    if (*first == '+') ++first;
    float value = 0.0f;
    // General format also accepts "1e3", which gives 1000, as well as "inf" and "nan"; Apply then
    // refuses those two as pixel sizes.
    const auto r = std::from_chars(first, t.data() + t.size(), value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return value;
}

void TellNotSaved(const std::string& caption) {
    plat::messageBox("Die Änderung konnte nicht in \"" + plat::settingsDir() + "\" gespeichert werden.", caption,
                     plat::kMbOk | plat::kMbIconError);
}

// Reports each run of failures once: failed, failed, written, failed shows two messages. While
// dragging, the message waits as pending until release is called.
void UnsavedNotice::report(bool written, bool dragging) {
    failed_ = !written;
    if (written) {
        told_ = false;
        pending_ = false;
        return;
    }
    if (told_) return;
    pending_ = true;
    if (!dragging) release();
}

void UnsavedNotice::release() {
    // Nothing is shown unless a failure is waiting.
    if (!pending_) return;
    pending_ = false;
    told_ = true;
    TellNotSaved(caption_);
}

}  // namespace kxocx
