/*
 * A chooser dialog for DXF files with fixed pixel layout: a list of start places (home and root),
 * a directory list showing the current folder's ancestors and subfolders, a file list filtered by
 * the mask chosen from a "description|mask" filter string, and a preview panel drawn through the
 * platform device context. Picking a place or opening a folder sets the directory list, which
 * rereads the file list. Selecting a file loads it with HD_RD and redraws the preview, and OK
 * keeps its path. RunDxfChooser runs the dialog modally, only on a Qt application's GUI thread.
 * InstallDxfChooser makes it the library's chooser hook, and a live DxfChooserFolder overrides its
 * start folder.
 */
#include "components/dxfview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFont>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QThread>

#include <cstdio>

#include "ZVK_KXBd.h"
#include "platform/dc.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
#include "platform/window.h"

namespace kxocx {

namespace {

// Where each control sits in the form's client area, in tab order.
struct ControlPlace {
    const char* name;
    int x, y, width, height;
};
// Index i belongs to controls[i] in the form's constructor, and the tab order follows this order,
// so entries must not be reordered apart from that array.
constexpr ControlPlace kPlaces[] = {
    {"DXFDriveComboBox", 0, 0, 225, 19},     {"DXFDirectoryListBox", 0, 24, 225, 137},
    {"DXFFileListBox", 0, 168, 225, 97},     {"OKButton", 331, 275, 75, 21},
    {"EXITButton", 427, 275, 75, 21},        {"DXFPanel", 229, 0, 273, 273},
    {"DXFFilterComboBox", 0, 272, 225, 21},
};

// The form sizes itself to its controls.
constexpr int clientExtent(bool width) {
    // The largest right or bottom edge of any control. Width: EXITButton 427+75 and DXFPanel
    // 229+273 both give 502. Height: OKButton 275+21 gives 296, beating the filter box's
    // 272+21=293.
    int extent = 0;
    for (const ControlPlace& p : kPlaces) {
        const int end = width ? p.x + p.width : p.y + p.height;
        if (end > extent) extent = end;
    }
    return extent;
}
constexpr int kClientWidth = clientExtent(true);
constexpr int kClientHeight = clientExtent(false);
// Moving or adding a control so that it widens the area fails the build until these numbers are
// changed with it.
static_assert(kClientWidth == 502 && kClientHeight == 296, "the controls span the client area");

constexpr int kDirectoryItemHeight = 16;
constexpr int kFileItemHeight = 13;
constexpr int kIndentStep = 8;  // pixels per level of the directory list
// Stored on each item beside PathRole; the delegate reads it as the row's indent level.
constexpr int kLevelRole = Qt::UserRole + 2;

// Descriptions and masks alternate, split at '|'. ParseFilter makes two entries: "*.dxf" files,
// then all files with "*.*".
const char* const kFilter = "DXF-Dateien(*.dxf)|*.dxf|Alle Dateien (*.*)|*.*";

// Rows of a fixed height, indented by their level.
class ListItemDelegate : public QStyledItemDelegate {
public:
    ListItemDelegate(int itemHeight, QObject* parent) : QStyledItemDelegate(parent), itemHeight_(itemHeight) {}

    // Keeps the base class's width but forces every row to the list's fixed height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(itemHeight_);
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Moves the row's rectangle right by 8 pixels per level, so icon and text both shift;
        // level 3 starts 24 pixels in.
        option->rect.adjust(kIndentStep * index.data(kLevelRole).toInt(), 0, 0, 0);
    }

private:
    int itemHeight_;
};

// Relative folders resolve against the working directory, and "..", "." and doubled slashes go.
// From /home/x, "a/../b/" becomes "/home/x/b".
QString cleanFolder(const QString& folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }

bool isReadableFolder(const QString& folder) {
    const QDir dir(folder);
    // The empty check comes first because QDir("") stands for the current directory, which would
    // otherwise pass.
    return !folder.isEmpty() && dir.exists() && dir.isReadable();
}

// Qt's event loop must not see an exception: a failing handler is dropped.
template <typename F>
void dropExceptions(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

// ---- Masks -------------------------------------------------------------------------

bool MaskMatches(const QString& mask, const QString& fileName) {
    // Masks are separated by ';' and trimmed. "*" and "*.*" match every name, including names with
    // no dot, which the wildcard "*.*" would miss. Matching is whole-name and case-insensitive, so
    // "*.dxf" matches "Plan.DXF". An empty mask matches nothing.
    for (const QString& one : mask.split(u';', Qt::SkipEmptyParts)) {
        const QString m = one.trimmed();
        if (m == u"*" || m == u"*.*") return true;
        if (QRegularExpression::fromWildcard(m, Qt::CaseInsensitive).match(fileName).hasMatch())
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> ParseFilter(const QString& filter) {
    QList<QPair<QString, QString>> pairs;
    const QStringList parts = filter.split(u'|');
    // A trailing description without a mask is dropped: "A|*.a|B" gives one pair.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) pairs.append({parts[i], parts[i + 1]});
    return pairs;
}

// ---- Directory list ------------------------------------------------------------------

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new ListItemDelegate(kDirectoryItemHeight, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Activating a row, by double-click or Enter, opens that folder.
    connect(this, &QListWidget::activated, this, &DirectoryListBox::openEntry);
}

bool DirectoryListBox::setDirectory(const QString& folder) {
    const QString path = cleanFolder(folder);
    if (!isReadableFolder(path)) return false;

    // The rows are built before the list is cleared, so an unreadable folder returns false and
    // leaves the list and directory_ unchanged. For /home/ann the rows are "/" (level 0), "home"
    // (1) and "ann" (2), then its subfolders at level 3.
    QList<QListWidgetItem*> items;
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [&](const QString& text, const QString& full, int level, const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, text);
        item->setData(PathRole, full);
        item->setData(kLevelRole, level);
        items.append(item);
    };
    // Ancestors from the root down to the folder itself.
    add(QStringLiteral("/"), QStringLiteral("/"), 0, open);
    const QStringList names = path.split(u'/', Qt::SkipEmptyParts);
    QString walked;
    for (qsizetype i = 0; i < names.size(); ++i) {
        walked += u'/' + names[i];
        add(names[i], walked, static_cast<int>(i) + 1, open);
    }
    // The row of the folder itself, the last ancestor; for the root it is row 0.
    const int currentRow = static_cast<int>(items.size()) - 1;
    const QDir dir(path);
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        add(sub, dir.filePath(sub), static_cast<int>(names.size()) + 1, closed);

    clear();
    for (QListWidgetItem* item : items) addItem(item);
    setCurrentRow(currentRow);
    directory_ = path;
    return true;
}

int DirectoryListBox::rowOf(const QString& folder) const {
    // Cleaning the argument lets "/home/ann/" find the row stored as "/home/ann".
    const QString path = cleanFolder(folder);
    for (int row = 0; row < count(); ++row)
        if (item(row)->data(PathRole).toString() == path) return row;
    return -1;
}

void DirectoryListBox::openEntry(const QModelIndex& index) {
    const QString path = index.data(PathRole).toString();
    // Rows without a path and the folder already shown are ignored. The signal goes out only when
    // setDirectory succeeded, so an unreadable subfolder changes nothing.
    if (path.isEmpty() || path == directory_) return;
    if (setDirectory(path)) Q_EMIT directoryChanged(directory_);
}

// ---- File list -----------------------------------------------------------------------

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new ListItemDelegate(kFileItemHeight, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void FileListBox::setDirectory(const QString& folder) {
    directory_ = cleanFolder(folder);
    reread();
}

void FileListBox::setMask(const QString& mask) {
    mask_ = mask;
    reread();
}

QString FileListBox::selectedPath() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    // Empty when no row is selected or no directory is set; otherwise the selected name joined to
    // the directory.
    if (selected.isEmpty() || directory_.isEmpty()) return {};
    return QDir(directory_).filePath(selected.first()->text());
}

int FileListBox::rowOf(const QString& fileName) const {
    for (int row = 0; row < count(); ++row)
        if (item(row)->text() == fileName) return row;
    return -1;
}

void FileListBox::reread() {
    // With no directory the list stays empty. Otherwise only plain files are listed, sorted
    // case-insensitively and kept when the mask matches.
    clear();
    if (directory_.isEmpty()) return;
    const QDir dir(directory_);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (MaskMatches(mask_, name)) addItem(name);
}

// ---- Preview panel -------------------------------------------------------------------

PreviewPanel::PreviewPanel(QWidget* parent) : PlatformWindowView(parent) { setFocusPolicy(Qt::NoFocus); }

void PreviewPanel::resizeEvent(QResizeEvent* event) {
    PlatformWindowView::resizeEvent(event);
    // Until the panel has a native window there is nothing to draw on.
    if (windowId() == 0) return;
    clear();
    takeBackImage();
}

void PreviewPanel::clear() {
    // The button face colour, so the empty panel matches the form's background.
    const QColor face = palette().color(QPalette::Button);
    plat::Dc dc = plat::Dc::forWindow(windowId());
    const plat::Size size = dc.size();
    dc.setPen({0, 1, plat::PenStyle::Null});
    dc.setBrush({plat::BrushStyle::Solid, plat::makeColourRef(face.red(), face.green(), face.blue())});
    // With the null pen the filled area ends one pixel short of right and bottom.
    dc.rectangle(0, 0, size.width + 1, size.height + 1);
}

// ---- The form --------------------------------------------------------------------------

TDXFViewForm::TDXFViewForm(const QString& startFolder, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("DXFView"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    setBackgroundRole(QPalette::Button);

    DXFDriveComboBox = new QComboBox(this);
    DXFDirectoryListBox = new DirectoryListBox(this);
    DXFFileListBox = new FileListBox(this);
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    EXITButton = new QPushButton(QStringLiteral("EXIT"), this);
    DXFPanel = new PreviewPanel(this);
    DXFFilterComboBox = new QComboBox(this);

    // Must be in kPlaces order; the assertion below checks only the count, not the order.
    QWidget* const controls[] = {DXFDriveComboBox, DXFDirectoryListBox, DXFFileListBox, OKButton,
                                 EXITButton,       DXFPanel,            DXFFilterComboBox};
    static_assert(std::size(controls) == std::size(kPlaces), "one place per control");
    for (size_t i = 0; i < std::size(kPlaces); ++i) {
        const ControlPlace& p = kPlaces[i];
        controls[i]->setObjectName(QString::fromLatin1(p.name));
        controls[i]->setGeometry(p.x, p.y, p.width, p.height);
        if (i > 0) setTabOrder(controls[i - 1], controls[i]);
    }
    setFixedSize(kClientWidth, kClientHeight);

    // Enter anywhere presses OK, except in the directory list, where the event filter takes the
    // default away.
    OKButton->setDefault(true);
    // Enter in the directory list opens a folder instead of pressing OK.
    DXFDirectoryListBox->installEventFilter(this);

    // The places to start from, in place of drives.
    const QString home = cleanFolder(QDir::homePath());
    DXFDriveComboBox->addItem(home, home);
    // With home at the root the combo box has only one entry.
    if (home != u"/") DXFDriveComboBox->addItem(QStringLiteral("/"), QStringLiteral("/"));
    for (const auto& [description, mask] : ParseFilter(QString::fromUtf8(kFilter)))
        DXFFilterComboBox->addItem(description, mask);

    // FormCreate
    DXFFileListBox->setMask(DXFFilterComboBox->currentData().toString());

    QString start = QStringLiteral("/");
    if (isReadableFolder(startFolder))
        start = cleanFolder(startFolder);
    else if (isReadableFolder(home))
        start = home;
    // The added '/' keeps "/home/annex" from counting as under "/home/ann". Outside home, the root
    // entry, which is last, is chosen.
    const bool underHome = start == home || start.startsWith(home + u'/');
    DXFDriveComboBox->setCurrentIndex(underHome ? 0 : DXFDriveComboBox->count() - 1);
    if (DXFDirectoryListBox->setDirectory(start)) DXFFileListBox->setDirectory(DXFDirectoryListBox->directory());

    // Connected only after the initial filling, so setting the current index and directories above
    // runs no handlers.
    connect(DXFDriveComboBox, &QComboBox::currentIndexChanged, this, &TDXFViewForm::DXFDriveComboBoxChange);
    connect(DXFDirectoryListBox, &DirectoryListBox::directoryChanged, this, &TDXFViewForm::DXFDirectoryListBoxChange);
    connect(DXFFilterComboBox, &QComboBox::currentIndexChanged, this, &TDXFViewForm::DXFFilterComboBoxChange);
    connect(DXFFileListBox, &QListWidget::itemSelectionChanged, this, &TDXFViewForm::DXFFileListBoxChange);
    connect(OKButton, &QPushButton::clicked, this, &TDXFViewForm::OKButtonClick);
    connect(EXITButton, &QPushButton::clicked, this, &TDXFViewForm::EXITButtonClick);
}

void TDXFViewForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow. The preview is composed here and after each selection,
    // never inside a paint.
    DXFFileListBox->setFocus(Qt::OtherFocusReason);
    drawPreview();
}

bool TDXFViewForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DXFDirectoryListBox) {
        if (event->type() == QEvent::FocusIn) OKButton->setDefault(false);
        if (event->type() == QEvent::FocusOut) OKButton->setDefault(true);
    }
    // The event is passed on, not consumed; the filter only moves the default button.
    return QDialog::eventFilter(watched, event);
}

void TDXFViewForm::DXFDriveComboBoxChange() {
    // A place that cannot be read leaves the directory list as it was.
    dropExceptions([&] {
        // setDirectory emits no signal itself, so on success the file list is updated here
        // directly.
        if (DXFDirectoryListBox->setDirectory(DXFDriveComboBox->currentData().toString())) DXFDirectoryListBoxChange();
    });
}

void TDXFViewForm::DXFDirectoryListBoxChange() {
    dropExceptions([&] { DXFFileListBox->setDirectory(DXFDirectoryListBox->directory()); });
}

void TDXFViewForm::DXFFilterComboBoxChange() {
    dropExceptions([&] { DXFFileListBox->setMask(DXFFilterComboBox->currentData().toString()); });
}

void TDXFViewForm::DXFFileListBoxChange() {
    dropExceptions([&] {
        const QString selected = DXFFileListBox->selectedPath();
        if (selected.isEmpty()) return;
        // encodeName gives the file-system encoding of the name for the C string passed to HD_RD.
        path_ = QFile::encodeName(selected).toStdString();
        // Reset first: if HD_RD throws, the result stays -1 and later previews stay empty rather
        // than showing the previous file.
        loadResult_ = -1;
        loadResult_ = HD_RD(path_.c_str());
        drawPreview();
    });
}

void TDXFViewForm::OKButtonClick() {
    dropExceptions([&] {
        const QString selected = DXFFileListBox->selectedPath();
        if (selected.isEmpty()) return;
        path_ = QFile::encodeName(selected).toStdString();
        chosen_ = path_;
    });
    // accept() runs even with no file selected; chosen_ then keeps whatever it held.
    accept();
}

void TDXFViewForm::EXITButtonClick() { reject(); }

// The panel shows the selected file's preview; a preview that did not load
// leaves it empty.
void TDXFViewForm::drawPreview() {
    DXFPanel->clear();
    // Only a positive load result is drawn; otherwise the panel stays cleared.
    if (loadResult_ > 0) HD_DDIW(DXFPanel->windowId());
    DXFPanel->takeBackImage();
}

// ---- The hook --------------------------------------------------------------------------

namespace {
// Empty when no DxfChooserFolder overrides the start folder.
QString g_chooserFolder;  // GUI thread only: the DxfChooserFolder that lives
}  // namespace

DxfChooserFolder::DxfChooserFolder(const QString& folder) : previous_(g_chooserFolder) {
    // An empty folder keeps the current override. The destructor restores the previous one, so
    // nested overrides unwind in reverse order.
    if (!folder.isEmpty()) g_chooserFolder = folder;
}

DxfChooserFolder::~DxfChooserFolder() { g_chooserFolder = previous_; }

std::optional<std::string> RunDxfChooser(const std::string& startFolder, int left, int top) {
    QCoreApplication* app = QCoreApplication::instance();
    // A plain QCoreApplication is not enough: the dialog needs a QApplication and its thread.
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) {
        std::fprintf(stderr, "[DXFView] no chooser outside the GUI thread of a Qt application\n");
        return std::nullopt;
    }
    try {
        // A live override wins over the caller's start folder.
        const QString start =
            g_chooserFolder.isEmpty() ? QFile::decodeName(QByteArray::fromStdString(startFolder)) : g_chooserFolder;
        QPointer<TDXFViewForm> form = new TDXFViewForm(start);
        // Deletes the form on every way out, exceptions included. QPointer turns null if the form
        // was already destroyed, and deleting null does nothing.
        struct FreeForm {
            QPointer<TDXFViewForm>& form;
            ~FreeForm() { delete form.data(); }
        } freeForm{form};
        // The form's top-left corner goes to the caller's screen position before the modal loop
        // starts.
        form->move(left, top);
        form->exec();
        // The form may have gone with its loop (the application ending).
        return form ? form->chosenPath() : std::nullopt;
    } catch (...) {
        exinfo::LogException("TDXFViewForm");
        return std::nullopt;
    }
}

void InstallDxfChooser() { plat::setDxfChooserHook(&RunDxfChooser); }

}  // namespace kxocx
