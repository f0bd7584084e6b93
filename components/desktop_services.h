// The desktop's own services behind the library's person-facing hooks
// (platform/hooks.h), for a Qt host that calls InstallDesktopServices() once
// its QApplication exists:
//
// - message boxes are QMessageBox: modal on the GUI thread (answered with the
//   button the operator pressed); asked from another thread (the live
//   thread), the box is posted to the GUI thread, shown without blocking,
//   and the caller gets the default answer at once;
// - the clipboard is QClipboard, the picture put on it as an image (a copy
//   made on the calling thread, set on the GUI thread);
// - the printer is the system's default printer (Qt PrintSupport over
//   CUPS): its printable page, resolution and offsets become the library's
//   default printer, and pages are painted on it on the GUI thread. When the
//   system has no printer, pages keep going to PDF files in the data
//   directory. A box that nobody waits for says where each page went (the
//   printer's name, or the PDF file's path) or that it could not be printed;
//   there is one such box at a time (a new page's box replaces it), and it
//   belongs to the window that printed, in front of it;
// - the DXF file chooser is the components' chooser (InstallDxfChooser);
//   the picture control's file dialogs are Qt's file dialogs already;
// - Qt's own texts (standard buttons, the file and print dialogs) follow the
//   desktop's language: Qt's translations for the application's locale
//   (QLocale(), the system's unless the host set another default) from Qt's
//   translations folder. Where the system has none for it, they stay English.
//
// A host that does not call it keeps the headless behaviour: messages on
// standard error, the clipboard in the process, pages as PDF files.
#pragma once

#include <QPainter>
#include <QString>

#include <functional>
#include <memory>

#include "components/ocx_api.h"
#include "platform/hooks.h"

namespace kxocx {

// A printer as the services print on it.
class ZVK_KX_OCX_API PrintDevice {
public:
    virtual ~PrintDevice();
    // The printable page in printer pixels, the resolution and the offsets
    // of the printable area from the paper's edge.
    virtual plat::PrinterDescription description() const = 0;
    // Prints one page: paint gets a painter whose coordinates are printer
    // pixels of the printable page. False when the page could not be printed.
    virtual bool printPage(const QString& title, const std::function<void(QPainter&)>& paint) = 0;
};

// The system's default printer; null when the system has none.
ZVK_KX_OCX_API std::unique_ptr<PrintDevice> SystemDefaultPrinter();

// Installs the services with the system's default printer. Call it on the
// GUI thread after the QApplication is made; a second call replaces the
// first. The services end with the application (or RemoveDesktopServices).
ZVK_KX_OCX_API void InstallDesktopServices();
// The same with the given printer; null: no printer, pages go to PDF files.
ZVK_KX_OCX_API void InstallDesktopServices(std::unique_ptr<PrintDevice> printer);
// Returns the hooks to the headless behaviour.
ZVK_KX_OCX_API void RemoveDesktopServices();

}  // namespace kxocx
