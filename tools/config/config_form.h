// The configuration tool's dialog "Einstellungen:": the driver's
// identification text across the top, lens, object colour and label font
// below it, "OK" (save, then close) and "abbrechen" (close).
//
// "-e" as the first command-line argument enables the lens, colour and font
// controls; without it they are disabled, and OK still writes the settings
// derived from the lens shown and the camera model, whatever label size is
// stored. With "-e" OK refuses a label size that is no whole number above 0;
// the size is saved without blanks around it. Settings that could not be
// written (a settings folder that is not writable) are reported and the
// dialog stays open.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace config {

class TWollabSetup : public QDialog {
    Q_OBJECT
public:
    // arguments: the command line with the program name first.
    explicit TWollabSetup(const QStringList& arguments, QWidget* parent = nullptr);

    // The font dialog: starts from a font, answers the font confirmed or
    // nullopt when the operator left it. Replaceable so tests can answer it.
    using FontChooser = std::function<std::optional<QFont>(const QFont& start, QWidget* parent)>;
    void setFontChooser(FontChooser chooser) { fontChooser_ = std::move(chooser); }

    bool editEnabled() const { return edit_; }
    const std::string& modelText() const { return modelText_; }

    QLineEdit* Edit1 = nullptr;     // identification text
    QComboBox* cbo = nullptr;       // lens
    QComboBox* cbcol = nullptr;     // object colour
    QLineEdit* efn = nullptr;       // label font name
    QLineEdit* efs = nullptr;       // label font size
    QPushButton* btncol = nullptr;  // font dialog
    QPushButton* Button2 = nullptr; // OK
    QPushButton* Button1 = nullptr; // abbrechen

private:
    void buildControls();
    void load(const QStringList& arguments);
    void chooseFont();
    void save();

    bool edit_ = false;
    std::string modelText_;
    FontChooser fontChooser_;
};

// The font dialog as the tool opens it (QFontDialog).
std::optional<QFont> ChooseFontWithDialog(const QFont& start, QWidget* parent);

}  // namespace config
