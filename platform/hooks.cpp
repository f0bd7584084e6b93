/*
 * Keeps the installed hooks for message boxes, the DXF chooser, the clipboard and the printer,
 * each behind its own mutex, and keeps the Escape key state in atomics. Each public call copies
 * its hook under the mutex and calls the copy after releasing it, so a hook that runs a nested
 * event loop or installs another hook cannot block on that mutex. Without a hook, each service
 * falls back: message boxes log and take the first button, the chooser answers nullopt, the
 * clipboard keeps the picture in the process, and printing writes a PDF to the data directory
 * through claimPrintFile and writePdfPage.
 */
#include "platform/hooks.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/files.h"
#include "platform/paths.h"

namespace plat {

namespace {
std::mutex g_hookMutex;
MessageBoxHook g_messageBox;
std::atomic<bool> g_escapeDown{false};
// Counts down transitions only, so a press made after a procedure started can be told from a key
// that was already held then.
std::atomic<unsigned> g_escapePresses{0};
}  // namespace

void setMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_messageBox = std::move(hook);
}

int defaultAnswer(int flags) {
    // Only the low four bits choose the buttons; icon bits are masked off. Example: kMbYesNoCancel
    // | kMbIconQuestion = 0x23 masks to 0x3 and answers kIdYes, while kMbOkCancel or any unknown
    // value answers kIdOk.
    switch (flags & kMbButtonMask) {
        case kMbAbortRetryIgnore: return kIdAbort;
        case kMbYesNoCancel:
        case kMbYesNo: return kIdYes;
        case kMbRetryCancel: return kIdRetry;
        default: return kIdOk;
    }
}

int messageBox(const std::string& text, const std::string& caption, int flags) {
    MessageBoxHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        // The hook is copied under the lock and called outside it: a modal hook runs a nested
        // event loop, and code running in that loop may call setMessageBoxHook, which would block
        // on a held mutex.
        hook = g_messageBox;
    }
    if (hook) return hook(text, caption, flags);
    std::fprintf(stderr, "[message] %s: %s\n", caption.c_str(), text.c_str());
    return defaultAnswer(flags);
}

void setEscapeDown(bool down) {
    // exchange reads the old state and stores the new one in one step, so a repeated down report
    // adds nothing; only a change from up to down adds one.
    const bool was = g_escapeDown.exchange(down);
    if (down && !was) g_escapePresses.fetch_add(1);
}
bool escapeDown() { return g_escapeDown.load(); }
unsigned escapePressCount() { return g_escapePresses.load(); }

// ---- DXF file chooser --------------------------------------------------------------

namespace {
std::mutex g_chooserMutex;
DxfChooserHook g_chooserHook;
}  // namespace

void setDxfChooserHook(DxfChooserHook hook) {
    std::lock_guard lock(g_chooserMutex);
    g_chooserHook = std::move(hook);
}

std::optional<std::string> chooseDxfFile(const std::string& startFolder, int left, int top) {
    DxfChooserHook hook;
    {
        std::lock_guard lock(g_chooserMutex);
        hook = g_chooserHook;
    }
    if (!hook) return std::nullopt;
    return hook(startFolder, left, top);
}

// ---- Clipboard -------------------------------------------------------------------

namespace {
std::mutex g_clipboardMutex;
ClipboardHook g_clipboardHook;
std::optional<Image> g_clipboardPicture;
}  // namespace

void setClipboardHook(ClipboardHook hook) {
    std::lock_guard lock(g_clipboardMutex);
    g_clipboardHook = std::move(hook);
}

bool copyPictureToClipboard(const Image& picture) {
    ClipboardHook hook;
    {
        std::lock_guard lock(g_clipboardMutex);
        hook = g_clipboardHook;
        if (!hook) {
            g_clipboardPicture = picture;
            // The headless copy is stored while the lock is held, so clipboardPicture() reads
            // either the old picture or the new one, never one that is half assigned.
            return true;
        }
    }
    return hook(picture);
}

std::optional<Image> clipboardPicture() {
    std::lock_guard lock(g_clipboardMutex);
    return g_clipboardPicture;
}

// ---- Printer ---------------------------------------------------------------------

namespace {

std::mutex g_printerMutex;
PrinterHook g_printerHook;
// Starts as the headless PDF printer rather than nullopt, so printing works with no host setup.
std::optional<PrinterDescription> g_printer = PrinterDescription{};

// Opens the first free "print-NNNN.pdf" of the data directory exclusively.
std::string claimPrintFile() {
    const std::string dir = dataDir();
    // O_EXCL makes the create fail when the file already exists, so two callers never claim the
    // same number; when all 9999 names are taken or none can be created, the empty path is
    // returned.
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/print-%04d.pdf", n);
        const std::string path = dir + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
    }
    return {};
}

// The page as a PDF: paper = printable page plus the offsets on both sides,
// each placement's source part stretched into its target.
bool writePdfPage(const PrintJob& job, const PrinterDescription& printer, const std::string& path) {
    // Rejects a zero or negative resolution before it becomes a divisor below.
    if (job.picture.empty() || printer.dpiX <= 0 || printer.dpiY <= 0) return false;
    const double kx = 72.0 / printer.dpiX, ky = 72.0 / printer.dpiY;  // points per printer pixel
    // With the default printer, kx = 72 / 600 = 0.12, so the paper is (4760 + 200) * 0.12 = 595.2
    // by (6816 + 200) * 0.12 = 841.92 points, which is A4.
    const double paperW = (printer.pageWidth + 2.0 * printer.offsetX) * kx;
    const double paperH = (printer.pageHeight + 2.0 * printer.offsetY) * ky;
    // The claimed file is opened again as any file at a fixed place is.
    int fd = openForWriting(path, WriteMode::Truncate, FilePlace::Fixed);
    if (fd < 0) return false;
    cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
            // A failed write returns CAIRO_STATUS_WRITE_ERROR, which puts the surface into an
            // error status that is checked after finishing.
            return writeAllBytes(*static_cast<int*>(closure), data, length) ? CAIRO_STATUS_SUCCESS
                                                                             : CAIRO_STATUS_WRITE_ERROR;
        },
        &fd, paperW, paperH);
    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(job.picture.pixels.data())),  // read only
        CAIRO_FORMAT_RGB24, job.picture.width, job.picture.height, job.picture.width * 4);
    cairo_t* cr = cairo_create(pdf);
    for (const PrintPlacement& p : job.placements) {
        // The scale uses the whole source size but the clip uses only its part inside the picture,
        // so a source reaching past an edge leaves that strip blank instead of stretching the
        // picture over it. Example: source (-10, 0, 90, 100) on an 80-pixel-wide picture clips to
        // (0, 0, 80, 100), and the clip starts 10 source pixels in.
        const Rect s = p.source.intersected(Rect{0, 0, job.picture.width, job.picture.height});
        if (s.empty() || p.target.empty()) continue;
        cairo_save(cr);
        // The target is in pixels of the printable page; adding the offsets moves it onto the
        // paper.
        cairo_translate(cr, (p.target.left + printer.offsetX) * kx, (p.target.top + printer.offsetY) * ky);
        cairo_scale(cr, p.target.width() * kx / p.source.width(), p.target.height() * ky / p.source.height());
        cairo_rectangle(cr, s.left - p.source.left, s.top - p.source.top, s.width(), s.height());
        cairo_clip(cr);
        // Putting the picture at minus the source corner brings that corner to the translated
        // origin.
        cairo_set_source_surface(cr, picture, -p.source.left, -p.source.top);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_show_page(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Finishing flushes the rest of the PDF through the stream callback, which writes to the local
    // fd, so it must happen before fd is closed.
    cairo_surface_finish(pdf);
    const bool written = ok && cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    cairo_surface_destroy(picture);
    // A failed close also fails the page, since a write error can be reported only at close.
    return ::close(fd) == 0 && written;
}

}  // namespace

std::optional<PrinterDescription> defaultPrinter() {
    std::lock_guard lock(g_printerMutex);
    return g_printer;
}

void setDefaultPrinter(std::optional<PrinterDescription> printer) {
    std::lock_guard lock(g_printerMutex);
    g_printer = std::move(printer);
}

void resetDefaultPrinter() { setDefaultPrinter(PrinterDescription{}); }

void setPrinterHook(PrinterHook hook) {
    std::lock_guard lock(g_printerMutex);
    g_printerHook = std::move(hook);
}

bool printPage(const PrintJob& job) {
    PrinterHook hook;
    std::optional<PrinterDescription> printer;
    {
        std::lock_guard lock(g_printerMutex);
        hook = g_printerHook;
        printer = g_printer;
    }
    // A job is refused before the hook, so the hook never sees a job without a printer or
    // placements.
    if (!printer || job.placements.empty()) return false;
    if (hook) return hook(job);
    return !printPdfFile(job).empty();
}

std::string printPdfFile(const PrintJob& job) {
    const std::optional<PrinterDescription> printer = defaultPrinter();
    if (!printer || job.placements.empty()) return {};
    const std::string path = claimPrintFile();
    if (path.empty() || !writePdfPage(job, *printer, path)) {
        // A claimed file that was not written is removed, so its number is free for the next page.
        if (!path.empty()) ::unlink(path.c_str());
        std::fprintf(stderr, "[printer] page \"%s\" could not be written\n", job.title.c_str());
        return {};
    }
    std::fprintf(stderr, "[printer] page \"%s\" written to %s\n", job.title.c_str(), path.c_str());
    return path;
}

}  // namespace plat
