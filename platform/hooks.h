// Person-facing services as hooks. A GUI host installs its own implementations;
// without one, the library logs what it would have shown and takes the default
// answer. Tests install fakes that record what was asked.
//
// A modal hook (a message box, the DXF file chooser) runs a nested event
// loop: callers release the library lock around it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/image.h"

namespace plat {

// Buttons and answers, numbered as the system's callers expect them.
enum MessageBoxFlags : int {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbAbortRetryIgnore = 0x2,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbRetryCancel = 0x5,
    kMbButtonMask = 0xF,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
};
enum MessageBoxAnswer : int {
    kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7,
};

using MessageBoxHook = std::function<int(const std::string& text, const std::string& caption, int flags)>;

// Installs a hook (an empty function restores the headless default).
ZVK_PLATFORM_API void setMessageBoxHook(MessageBoxHook hook);

// Shows a message box and returns the answer. Headless: writes
// "caption: text" to standard error and answers with the first button.
ZVK_PLATFORM_API int messageBox(const std::string& text, const std::string& caption, int flags);

// The first button's answer for a set of flags (the headless answer).
ZVK_PLATFORM_API int defaultAnswer(int flags);

// The Escape key, as a host feeds it: the picture control sets it from key
// events; procedures ask whether it was pressed since they started.
ZVK_PLATFORM_API void setEscapeDown(bool down);
ZVK_PLATFORM_API bool escapeDown();
// Counts Escape presses (down transitions), so "pressed since" can be asked.
ZVK_PLATFORM_API unsigned escapePressCount();

// ---- DXF file chooser --------------------------------------------------------------
// Lets the operator pick a DXF file. startFolder is the folder the chooser
// opens in (empty, or one that cannot be read: the home folder); its top-left
// corner goes to (left, top) on the screen. Answers the chosen file's path,
// or nullopt when the operator left without one. Modal (a nested event loop):
// callers release the library lock around it. Headless (no hook): no
// chooser, nullopt.
using DxfChooserHook =
    std::function<std::optional<std::string>(const std::string& startFolder, int left, int top)>;
ZVK_PLATFORM_API void setDxfChooserHook(DxfChooserHook hook);
ZVK_PLATFORM_API std::optional<std::string> chooseDxfFile(const std::string& startFolder, int left, int top);

// ---- Clipboard -------------------------------------------------------------------
// Puts a picture on the clipboard as a bitmap. The hook is called on the
// drawing thread with a picture it must copy before it returns (the Qt host
// posts the copy to the GUI thread); it answers false when the clipboard
// could not be opened. Headless: the picture is kept in the process, where
// clipboardPicture() reads it.
using ClipboardHook = std::function<bool(const Image& picture)>;
ZVK_PLATFORM_API void setClipboardHook(ClipboardHook hook);
ZVK_PLATFORM_API bool copyPictureToClipboard(const Image& picture);
// The last picture the headless clipboard kept; empty before the first.
ZVK_PLATFORM_API std::optional<Image> clipboardPicture();

// ---- Printer ---------------------------------------------------------------------
// The default printer as the picture output asks for it: printable page in
// printer pixels, resolution, the physical offsets of the printable area
// from the paper's edge, and whether it can stretch device-independent
// pictures. Headless default: a PDF "printer" of A4 paper at 600 dpi with
// 100-pixel offsets (4760 x 6816 printable pixels).
struct PrinterDescription {
    std::string name = "PDF file";
    int pageWidth = 4760;
    int pageHeight = 6816;
    int dpiX = 600;
    int dpiY = 600;
    int offsetX = 100;
    int offsetY = 100;
    bool canStretchPictures = true;
};

// One page: the picture and where its parts go. target is in printer pixels
// of the printable page, source in picture pixels (top-down).
struct PrintPlacement {
    Rect target;
    Rect source;
};
struct PrintJob {
    std::string title;
    Image picture;
    std::vector<PrintPlacement> placements;
};

// The default printer; nullopt means there is none. A host (or a test) sets
// it with setDefaultPrinter; nullopt removes it, resetDefaultPrinter brings
// back the headless one.
ZVK_PLATFORM_API std::optional<PrinterDescription> defaultPrinter();
ZVK_PLATFORM_API void setDefaultPrinter(std::optional<PrinterDescription> printer);
ZVK_PLATFORM_API void resetDefaultPrinter();

// Prints one page. The hook is called on the drawing thread and copies the
// job before it returns; it answers whether the page was printed. Headless
// (no hook): the page is written as a PDF of the default printer's paper to
// the data directory as "print-NNNN.pdf" (first free number) and the path is
// logged to standard error. False without a default printer, for a job
// without placements, or when the page could not be written.
using PrinterHook = std::function<bool(const PrintJob& job)>;
ZVK_PLATFORM_API void setPrinterHook(PrinterHook hook);
ZVK_PLATFORM_API bool printPage(const PrintJob& job);
// What printPage does without a hook: the page as "print-NNNN.pdf" in the
// data directory; its path, or an empty text when it could not be written.
ZVK_PLATFORM_API std::string printPdfFile(const PrintJob& job);

}  // namespace plat
