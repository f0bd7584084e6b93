// The DXF file chooser "DXFView": folders on the left (a combo box of the
// places to start from, the directory list, the file list and the filter),
// a preview of the selected file on the right, OK and EXIT below.
//
// The core opens it through the platform's chooser hook (platform/hooks.h),
// which InstallDxfChooser() sets. The chooser answers the file chosen with
// OK; the core loads that file into the picture overlay. Selecting a file
// loads it into the overlay's preview holder and draws it into the preview
// panel, whose platform window the core draws into.
//
// There are no drives: the combo box offers the home folder and "/" in
// their place. File masks match without regard to case, and "*.*" matches
// every file name, with a dot or without.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "components/ocx_api.h"
#include "components/platformview.h"

namespace kxocx {

// Whether a file name matches a mask ("*.dxf"; several masks separated by
// ';'), without regard to case. "*.*" and "*" match every name.
bool MaskMatches(const QString& mask, const QString& fileName);

// The masks of a filter text "description|mask|description|mask...", as
// (description, mask) pairs in order; a description without its mask is dropped.
QList<QPair<QString, QString>> ParseFilter(const QString& filter);

// A directory list: the folder's ancestors from "/" down, the folder itself,
// then its subfolders, each indented one step further. Double-click or Enter
// on an entry opens that folder. Hidden folders are not listed.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    // Each entry's full path is in this role.
    static constexpr int PathRole = Qt::UserRole + 1;

    explicit DirectoryListBox(QWidget* parent = nullptr);

    // Shows the folder; false, and the list left as it was, when the folder
    // does not exist or cannot be read.
    bool setDirectory(const QString& folder);
    QString directory() const { return directory_; }
    // Row of the entry for this folder; -1 when it is not listed.
    int rowOf(const QString& folder) const;

Q_SIGNALS:
    void directoryChanged(const QString& folder);

private:
    void openEntry(const QModelIndex& index);
    QString directory_;
};

// The files of one folder whose names match the mask, sorted without regard
// to case. Hidden files are not listed.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    void setDirectory(const QString& folder);
    void setMask(const QString& mask);
    QString directory() const { return directory_; }
    QString mask() const { return mask_; }
    // Full path of the selected file; empty when none is selected.
    QString selectedPath() const;
    // Row of the entry for this file name; -1 when it is not listed.
    int rowOf(const QString& fileName) const;

private:
    void reread();
    QString directory_;
    QString mask_ = QStringLiteral("*.*");
};

// The preview panel: a platform window of the panel's size that the core
// draws into; the panel paints a copy of its back image, taken when the
// form asks for it.
class PreviewPanel : public PlatformWindowView {
    Q_OBJECT
public:
    explicit PreviewPanel(QWidget* parent = nullptr);

    // The back image becomes the panel's colour (drawn on the next copy).
    void clear();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class TDXFViewForm : public QDialog {
    Q_OBJECT
public:
    // startFolder: where the directory list opens; one that cannot be read
    // (or "") opens the home folder.
    explicit TDXFViewForm(const QString& startFolder = QString(), QWidget* parent = nullptr);

    // The file chosen with OK; nullopt when the chooser was left without one
    // (EXIT, Escape, the close box, or OK with no file selected).
    std::optional<std::string> chosenPath() const { return chosen_; }
    // The preview load's result of the selected file (2001, or -1).
    int32_t previewResult() const { return loadResult_; }

    // The controls, in tab order.
    QComboBox* DXFDriveComboBox;
    DirectoryListBox* DXFDirectoryListBox;
    FileListBox* DXFFileListBox;
    QPushButton* OKButton;
    QPushButton* EXITButton;
    PreviewPanel* DXFPanel;
    QComboBox* DXFFilterComboBox;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DXFDriveComboBoxChange();
    void DXFDirectoryListBoxChange();
    void DXFFilterComboBoxChange();
    void DXFFileListBoxChange();
    void OKButtonClick();
    void EXITButtonClick();
    void drawPreview();

    int32_t loadResult_ = -1;
    std::string path_;  // the selected file
    std::optional<std::string> chosen_;
};

// Runs the chooser modally at (left, top) and answers the file chosen with
// OK. Only on the GUI thread of a QApplication; elsewhere nullopt, no chooser.
// It opens in startFolder (the library's working folder), or in the folder
// of a DxfChooserFolder that lives.
std::optional<std::string> RunDxfChooser(const std::string& startFolder, int left, int top);

// While it lives, on the GUI thread, the chooser opens in the given folder
// instead of the one the library names: the picture control's file dialog
// folder while the control lets the library choose a drawing. An empty
// folder changes nothing.
class DxfChooserFolder {
public:
    explicit DxfChooserFolder(const QString& folder);
    ~DxfChooserFolder();
    DxfChooserFolder(const DxfChooserFolder&) = delete;
    DxfChooserFolder& operator=(const DxfChooserFolder&) = delete;

private:
    QString previous_;
};

// Makes RunDxfChooser the platform's DXF chooser hook. The picture control
// calls it when it is created; hosts without one may call it themselves.
ZVK_KX_OCX_API void InstallDxfChooser();

}  // namespace kxocx
