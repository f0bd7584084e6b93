#include "tools/config/config_form.h"

#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "tools/config/config_logic.h"

namespace config {

namespace {

// The font dialog shows its sample at the start size; a size far beyond any
// label (the field takes any integer) would only make it render a huge
// sample, so such a size leaves the dialog's own start size.
constexpr int kMaxStartPointSize = 999;

constexpr const char* kErrorCaption = "config";

}  // namespace

std::optional<QFont> ChooseFontWithDialog(const QFont& start, QWidget* parent) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, parent);
    if (!ok) return std::nullopt;
    return chosen;
}

TWollabSetup::TWollabSetup(const QStringList& arguments, QWidget* parent)
    : QDialog(parent), fontChooser_(&ChooseFontWithDialog) {
    buildControls();
    load(arguments);
    modelText_ = IdentificationText();
    Edit1->setText(QString::fromStdString(modelText_));
}

void TWollabSetup::buildControls() {
    setWindowTitle(QStringLiteral("Einstellungen:"));

    Edit1 = new QLineEdit(this);

    auto* lensGroup = new QGroupBox(QStringLiteral("Objektiv:"), this);
    cbo = new QComboBox(lensGroup);
    cbo->addItems({kLens30, kLens8, kLens45});
    auto* lensLayout = new QVBoxLayout(lensGroup);
    lensLayout->addWidget(cbo);

    auto* colourGroup = new QGroupBox(QStringLiteral("Farben:"), this);
    cbcol = new QComboBox(colourGroup);
    cbcol->addItems({QStringLiteral("rot"), QStringLiteral("grün"), QStringLiteral("hellgrün"),
                     QStringLiteral("gelb"), QStringLiteral("blau"), QStringLiteral("weiß"),
                     QStringLiteral("schwarz"), QStringLiteral("$FF8800")});
    auto* colourLayout = new QVBoxLayout(colourGroup);
    colourLayout->addWidget(cbcol);

    // The lens is one of the three offered: a typed text that names none of
    // them would write the station's edge thresholds empty. The colour list
    // takes typed texts as well; what is typed is written as it stands.
    cbo->setEditable(false);
    cbcol->setEditable(true);
    cbcol->setInsertPolicy(QComboBox::NoInsert);
    cbo->setCurrentText(kLens30);
    cbcol->setCurrentText(QStringLiteral("rot"));

    auto* fontGroup = new QGroupBox(QStringLiteral("Winkel- u. Radienbeschriftung:"), this);
    efn = new QLineEdit(QStringLiteral("Arial"), fontGroup);
    efs = new QLineEdit(QStringLiteral("16"), fontGroup);
    efs->setMaximumWidth(60);
    btncol = new QPushButton(QStringLiteral("..."), fontGroup);
    btncol->setAutoDefault(false);
    auto* fontLayout = new QHBoxLayout(fontGroup);
    fontLayout->addWidget(efn, 1);
    fontLayout->addWidget(efs);
    fontLayout->addWidget(btncol);

    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("abbrechen"), this);
    Button1->setAutoDefault(false);

    auto* choices = new QHBoxLayout;
    choices->addWidget(lensGroup);
    choices->addWidget(colourGroup);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Edit1);
    layout->addLayout(choices);
    layout->addWidget(fontGroup);
    layout->addLayout(buttons);
    // Wide enough for the identification text with the camera model.
    setMinimumWidth(480);

    connect(btncol, &QPushButton::clicked, this, &TWollabSetup::chooseFont);
    connect(Button2, &QPushButton::clicked, this, &TWollabSetup::save);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

void TWollabSetup::load(const QStringList& arguments) {
    edit_ = arguments.size() > 1 && arguments.at(1) == QStringLiteral("-e");
    for (QWidget* w : std::initializer_list<QWidget*>{cbo, cbcol, efn, efs, btncol}) w->setEnabled(edit_);

    // The 8-mm text of a stored pixel size has one leading blank, the item two.
    const QString lens = QString::fromStdString(LoadLensText());
    const int item = cbo->findText(lens.trimmed(), Qt::MatchEndsWith);
    if (item >= 0) cbo->setCurrentIndex(item);

    const LabelSettings label = LoadLabelSettings();
    efn->setText(QString::fromStdString(label.fontName));
    efs->setText(QString::fromStdString(label.fontSize));
    cbcol->setCurrentText(QString::fromStdString(label.colour));
}

void TWollabSetup::chooseFont() {
    // No exception crosses the event loop.
    exinfo::guardedExportVoid("TWollabSetup.btncolClick", [&] {
        const std::string sizeText = efs->text().toStdString();
        const std::optional<int32_t> size = ParseFontSize(sizeText);
        if (!size) {
            plat::messageBox("\"" + sizeText + "\" ist keine ganze Zahl.", kErrorCaption,
                             plat::kMbOk | plat::kMbIconError);
            return;
        }
        QFont start(efn->text());
        if (*size > 0 && *size <= kMaxStartPointSize) start.setPointSize(*size);
        if (!fontChooser_) return;
        // The font dialog runs a nested event loop; the form may be gone after it.
        const QPointer<TWollabSetup> alive(this);
        const std::optional<QFont> chosen = fontChooser_(start, this);
        if (!alive || !chosen) return;
        efn->setText(chosen->family());
        efs->setText(QString::number(chosen->pointSize()));
    });
}

void TWollabSetup::save() {
    bool done = false;
    exinfo::guardedExportVoid("TWollabSetup.Button2Click", [&] {
        // The label size is the operator's only where the operator can
        // change it: with "-e" a size the host could not use is refused
        // before anything is written and the dialog stays open on the field.
        // Without "-e" the stored size goes back as it is and OK always
        // saves the derived settings.
        const std::string sizeText = efs->text().trimmed().toStdString();
        if (edit_ && !UsableFontSize(sizeText)) {
            const QPointer<QLineEdit> field(efs);
            plat::messageBox("Die Schriftgröße \"" + efs->text().toStdString() + "\" ist keine ganze Zahl über 0.",
                             kErrorCaption, plat::kMbOk | plat::kMbIconError);
            if (field) {
                field->setFocus();
                field->selectAll();
            }
            return;
        }
        bool written = SaveCameraSettings(cbo->currentText().toStdString(), modelText_);
        written &= SaveLabelSettings({efn->text().toStdString(), sizeText, cbcol->currentText().toStdString()});
        if (!written) {
            // Nothing the operator chose may look saved when it is not: the
            // dialog stays for another try or "abbrechen".
            plat::messageBox("Die Einstellungen konnten nicht in \"" + plat::settingsDir() +
                                 "\" gespeichert werden.",
                             kErrorCaption, plat::kMbOk | plat::kMbIconError);
            return;
        }
        done = true;
    });
    if (done) accept();
}

}  // namespace config
