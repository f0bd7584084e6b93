// The picture control's files and output: raw pictures of frame buffer 1,
// contour files, the shown picture to a bitmap or AVI file and to the
// printer, and the screen objects and DXF drawings.
//
// Names are UTF-8 paths. The file dialogs are Qt's, reached through a
// replaceable hook; the name a dialog holds afterwards goes back to the host.
// A file that cannot be opened, read or written, or a raw picture or
// contour file of another size, is logged under the method's name and gives
// -2; a file of another size never touches the frame buffer or the point
// chain.
#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "components/campic.h"
#include "components/dxfview.h"
#include "platform/exceptioninfo.h"
#include "platform/files.h"

namespace kxocx {

namespace {

constexpr qint64 kRawPictureBytes = 262144;  // 512 x 512 eight-bit pixels
constexpr qint64 kContourBytes = 24016;      // a contour block
constexpr int32_t kMaxContourCount = 2001;   // points a contour block can hold
constexpr int32_t kContourReach = 240;       // the edge is looked for within this many pixels of the centre
constexpr int32_t kChainBlue = 0xFF0000;     // blue in the library's colour order
constexpr float kPrintMarginMm = 10.0f;
constexpr size_t kDxfNameChars = 1000;  // the library's DXF name buffers, without the terminating zero

const QString kNoDialog = QStringLiteral(" /nd");
const QString kAsObjects = QStringLiteral(" /obj");
const QString kStop = QStringLiteral("stop");

// Filters in Qt's form. On Linux "all files" is "*": "*.*" would hide names without a dot.
const QString kPictureFilter = QStringLiteral("Bilder (*.dat)");
const QString kPictureOpenFilter = QStringLiteral("Bilder (*.dat);;Alle Dateien (*)");
const QString kBitmapFilter = QStringLiteral("Bitmaps (*.bmp *.avi);;*.avi (*.avi)");
const QString kDxfFilter = QStringLiteral("DXF (*.dxf)");

TKamPic::FileDialogHook& fileDialogHook() {
    static TKamPic::FileDialogHook hook;
    return hook;
}

// Qt's file dialog, owned by the control while it runs: the chosen name,
// nothing after a Cancel. It opens in the folder its preset names (a
// relative one from the working folder), else in the request's folder, else
// where Qt's dialog opens by itself (the working folder at first).
std::optional<QString> runQtFileDialog(TKamPic& owner, const TKamPic::FileDialogRequest& request) {
    QFileDialog dialog(&owner);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filter.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
    if (request.preset.contains(u'/'))
        dialog.selectFile(QFileInfo(request.preset).absoluteFilePath());
    else if (!request.preset.isEmpty())
        dialog.selectFile(request.preset);
    if (dialog.exec() == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty()) return chosen.first();
    }
    return std::nullopt;
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// A name as the library's DXF functions take it: at most 1000 bytes and the
// terminating zero. A longer name is refused rather than cut, so that no
// other file is written or read.
std::array<char, kDxfNameChars + 1> dxfNameBuffer(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    if (static_cast<size_t>(bytes.size()) > kDxfNameChars)
        throw std::length_error("DXF file name longer than " + std::to_string(kDxfNameChars) + " bytes");
    if (bytes.contains('\0')) throw std::invalid_argument("DXF file name holds a zero character");
    std::array<char, kDxfNameChars + 1> buffer{};
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return buffer;
}

// The whole file, which must hold exactly size bytes.
std::vector<char> readExactly(const QString& name, qint64 size) {
    QFile file;
    const int fd = plat::openForReading(QFile::encodeName(name).toStdString());
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot open " + utf8(name));
    }
    // One byte more than wanted tells a longer file from a fitting one.
    std::vector<char> bytes(static_cast<size_t>(size) + 1);
    qint64 got = 0;
    while (got < size + 1) {
        const qint64 n = file.read(bytes.data() + got, size + 1 - got);
        if (n < 0) throw std::runtime_error("cannot read " + utf8(name));
        if (n == 0) break;
        got += n;
    }
    if (got != size)
        throw std::runtime_error(utf8(name) + " does not hold " + std::to_string(size) + " bytes");
    bytes.resize(static_cast<size_t>(size));
    return bytes;
}

void writeAll(QFile& file, const char* data, qint64 size) {
    if (file.write(data, size) != size || !file.flush()) throw std::runtime_error("cannot write the file");
}

// The named file, emptied, as the one place of its name; refused unless it is
// a regular file of one link.
void openForWriting(QFile& file, const QString& name) {
    const int fd = plat::openForWriting(QFile::encodeName(name).toStdString(), plat::WriteMode::Truncate,
                                        plat::FilePlace::Named);
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot create " + utf8(name));
    }
}

}  // namespace

void TKamPic::setFileDialogHook(FileDialogHook hook) { fileDialogHook() = std::move(hook); }

bool TKamPic::WithDialog(QString& fnam) {
    if (fnam.isEmpty()) return true;
    const qsizetype at = fnam.indexOf(kNoDialog);
    if (at < 0) return true;
    fnam = fnam.left(at);
    return false;
}

// Runs the file dialog; name becomes the chosen file, or empty after a
// Cancel, so that a refused dialog writes and reads nothing (a preset name
// included). False when the control went away while the dialog ran.
static bool askFileName(TKamPic& owner, const TKamPic::FileDialogRequest& request, QString& name) {
    const QPointer<TKamPic> alive(&owner);
    const TKamPic::FileDialogHook hook = fileDialogHook();
    const std::optional<QString> chosen = hook ? hook(owner, request) : runQtFileDialog(owner, request);
    name = chosen.value_or(QString());
    return !alive.isNull();
}

// Live off, with the live pass under way finished (the library's still
// source waits for it), so that frame buffer 1 is the file methods' alone;
// the control's Source says so too, so that nothing later takes the live
// picture up again behind the host's back.
void TKamPic::stillPicture() {
    SCR_SELECTSOURCE(0);
    Source_ = 0;
}

int32_t TKamPic::SavePicDlg(QString& fnam) {
    try {
        if (WithDialog(fnam) &&
            !askFileName(*this, {true, kPictureFilter, QStringLiteral("dat"), fnam, fileDialogFolder_}, fnam))
            return -2;
        stillPicture();
        if (!fnam.isEmpty()) {
            if (PtBits_ == 0) throw std::logic_error("frame buffer 1 is not there: the control has not started");
            QFile file;
            openForWriting(file, fnam);
            writeAll(file, reinterpret_cast<const char*>(PtBits_), kRawPictureBytes);
        }
        SCR_REPAINT();
        return 0;
    } catch (...) {
        exinfo::LogException("SavePicDlg");
        return -2;
    }
}

int32_t TKamPic::LoadPicDlg(QString& fnam) {
    try {
        if (WithDialog(fnam) &&
            !askFileName(*this, {false, kPictureOpenFilter, QStringLiteral("dat"), {}, fileDialogFolder_}, fnam))
            return -2;
        stillPicture();
        if (!fnam.isEmpty()) {
            if (PtBits_ == 0) throw std::logic_error("frame buffer 1 is not there: the control has not started");
            const std::vector<char> picture = readExactly(fnam, kRawPictureBytes);
            std::copy(picture.begin(), picture.end(), reinterpret_cast<char*>(PtBits_));
        }
        SCR_REPAINT();
        return 0;
    } catch (...) {
        exinfo::LogException("LoadPicDlg");
        return -2;
    }
}

int32_t TKamPic::SaveBitmapDlg(QString& fnam) {
    try {
        if (fnam == kStop) return SCR_COPYPICTTOFILE("stop");
        if (WithDialog(fnam) &&
            !askFileName(*this, {true, kBitmapFilter, QStringLiteral("bmp"), {}, fileDialogFolder_}, fnam))
            return -2;
        if (fnam.isEmpty()) return 0;
        return SCR_COPYPICTTOFILE(utf8(fnam).c_str());
    } catch (...) {
        exinfo::LogException("SaveBitmapDlg");
        return -2;
    }
}

int32_t TKamPic::SaveContour(QString& fnam) {
    try {
        QFile file;
        openForWriting(file, fnam);
        std::vector<char> block(static_cast<size_t>(kContourBytes), 0);
        // When no edge is found the block stays zero: a contour of no points.
        (void)SCR_GETKNTPIX(-kContourReach, kContourReach, kContourReach, -kContourReach, block.data(),
                            static_cast<int32_t>(kContourBytes));
        writeAll(file, block.data(), kContourBytes);
        return 0;
    } catch (...) {
        exinfo::LogException("SaveContour");
        return -2;
    }
}

int32_t TKamPic::LoadContour(QString& fnam) {
    try {
        const std::vector<char> block = readExactly(fnam, kContourBytes);
        int32_t count = 0;
        std::memcpy(&count, block.data(), sizeof count);
        if (count < 0 || count > kMaxContourCount)
            throw std::runtime_error(utf8(fnam) + " holds a point count of " + std::to_string(count));
        SCR_RECALL(block.data(), static_cast<int32_t>(kContourBytes), kChainBlue);
        return 0;
    } catch (...) {
        exinfo::LogException("LoadContour");
        return -2;
    }
}

int32_t TKamPic::SaveObjsAsDXF(QString& fnam) {
    try {
        if (fnam.isEmpty() &&
            !askFileName(*this, {true, kDxfFilter, QStringLiteral("dxf"), {}, fileDialogFolder_}, fnam))
            return -2;
        const auto name = dxfNameBuffer(fnam);
        DXF_SCROBJECTINDXFFILE(name.data());
        return 0;
    } catch (...) {
        exinfo::LogException("SaveObjsAsDXF");
        return -2;
    }
}

int32_t TKamPic::LoadDXF(QString& fnam) {
    try {
        QString name = fnam;
        int32_t result = 0;
        std::array<char, kDxfNameChars + 1> buffer{};
        const qsizetype at = fnam.indexOf(kAsObjects);
        if (at >= 0) {
            name = fnam.left(at);
            if (name.isEmpty() &&
                !askFileName(*this, {false, kDxfFilter, QStringLiteral("dxf"), {}, fileDialogFolder_}, name))
                return -2;
            buffer = dxfNameBuffer(name);
            DXF_DXFFILEINSCROBJECT(buffer.data());
        } else {
            buffer = dxfNameBuffer(name);
            // The library's chooser, for a name that is no drawing, opens in the file dialog folder.
            const DxfChooserFolder chooserFolder(fileDialogFolder_);
            result = DXF_SELECT(buffer.data(), 0, 0);
        }
        // A drawing picked in the library's chooser comes back to the host.
        buffer.back() = '\0';
        fnam = QString::fromUtf8(buffer.data());
        return result;
    } catch (...) {
        exinfo::LogException("LoadDXF");
        return -2;
    }
}

int32_t TKamPic::HideDXF() {
    try {
        DXF_HIDE();
        return 0;
    } catch (...) {
        exinfo::LogException("HideDXF");
        return -2;
    }
}

int32_t TKamPic::Showdxf() {
    try {
        DXF_SHOW();
        return 0;
    } catch (...) {
        exinfo::LogException("Showdxf");
        return -2;
    }
}

int32_t TKamPic::PrintPic() {
    try {
        return SCR_PRINT(kPrintMarginMm, kPrintMarginMm, kPrintMarginMm, kPrintMarginMm, -1);
    } catch (...) {
        exinfo::LogException("PrintPic");
        return -2;
    }
}

int32_t TKamPic::print(float leftBorder, float rightBorder, float topBorder, float bottomBorder,
                       int32_t squarePicture) {
    try {
        return SCR_PRINT(leftBorder, rightBorder, topBorder, bottomBorder, squarePicture);
    } catch (...) {
        exinfo::LogException("print");
        return -2;
    }
}

}  // namespace kxocx
