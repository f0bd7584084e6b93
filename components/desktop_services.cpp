#include "components/desktop_services.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>
#include <QTranslator>

#include <mutex>
#include <utility>

#include "components/dxfview.h"
#include "platform/exceptioninfo.h"

namespace kxocx {

PrintDevice::~PrintDevice() = default;

namespace {

// ---- The GUI thread --------------------------------------------------------------

// Lives on the GUI thread as long as the application; work from other
// threads is posted to it. Its end takes the services away.
class ServicesAnchor : public QObject {
public:
    using QObject::QObject;
    ~ServicesAnchor() override;
};

std::mutex g_anchorMutex;
ServicesAnchor* g_anchor = nullptr;  // guarded by g_anchorMutex

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs work on the GUI thread later; dropped once the services have ended.
void postToGuiThread(std::function<void()> work) {
    std::lock_guard lock(g_anchorMutex);
    if (!g_anchor) return;
    QMetaObject::invokeMethod(
        g_anchor,
        [work = std::move(work)] {
            try {
                work();
            } catch (...) {
                exinfo::LogException("DesktopServices");
            }
        },
        Qt::QueuedConnection);
}

// ---- Message boxes ---------------------------------------------------------------

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    int answer;
};
constexpr ButtonAnswer kButtonAnswers[] = {
    {QMessageBox::Ok, plat::kIdOk},         {QMessageBox::Cancel, plat::kIdCancel},
    {QMessageBox::Abort, plat::kIdAbort},   {QMessageBox::Retry, plat::kIdRetry},
    {QMessageBox::Ignore, plat::kIdIgnore}, {QMessageBox::Yes, plat::kIdYes},
    {QMessageBox::No, plat::kIdNo},
};

QMessageBox::StandardButtons buttonsOf(int flags) {
    switch (flags & plat::kMbButtonMask) {
        case plat::kMbOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case plat::kMbAbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case plat::kMbYesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case plat::kMbYesNo: return QMessageBox::Yes | QMessageBox::No;
        case plat::kMbRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
        default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconOf(int flags) {
    switch (flags & 0xF0) {
        case plat::kMbIconError: return QMessageBox::Critical;
        case plat::kMbIconQuestion: return QMessageBox::Question;
        case plat::kMbIconWarning: return QMessageBox::Warning;
        case plat::kMbIconInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The window a box that nobody waits for belongs to, so that it stays in
// front of it and goes with it (GUI thread): the active window (for an
// active box, the window that box belongs to), else the first of the
// program's own windows that shows.
QWidget* boxOwner() {
    QWidget* owner = QApplication::activeWindow();
    while (owner && qobject_cast<QMessageBox*>(owner))
        owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
    if (owner) return owner;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->parentWidget() && !qobject_cast<QMessageBox*>(w)) return w;
    return nullptr;
}

// A box that nobody waits for: it appears on the GUI thread (now, or posted
// there from another thread), in front of the window it belongs to, and
// closes when the operator closes it. It keeps no program open: once the
// program's own windows are closed, the program ends whatever such boxes
// still show.
void showWithoutWaiting(const QString& text, const QString& caption, int flags) {
    auto show = [text, caption, flags] {
        auto* box = new QMessageBox(iconOf(flags), caption, text, buttonsOf(flags), boxOwner());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setAttribute(Qt::WA_QuitOnClose, false);
        box->setWindowModality(Qt::NonModal);
        box->show();
    };
    if (onGuiThread())
        show();
    else
        postToGuiThread(show);
}

int showMessageBox(const std::string& text, const std::string& caption, int flags) {
    const QString qText = fromUtf8(text), qCaption = fromUtf8(caption);
    if (!onGuiThread()) {
        // Never waited for: the box appears on the GUI thread, the caller goes on.
        showWithoutWaiting(qText, qCaption, flags);
        return plat::defaultAnswer(flags);
    }
    QMessageBox box(iconOf(flags), qCaption, qText, buttonsOf(flags), QApplication::activeWindow());
    const int pressed = box.exec();
    for (const ButtonAnswer& a : kButtonAnswers)
        if (pressed == a.button) return a.answer;
    // Closed without a button (Escape, the close box): the escape button's
    // answer when there is one, else the first button's.
    if (QAbstractButton* escape = box.escapeButton())
        for (const ButtonAnswer& a : kButtonAnswers)
            if (box.standardButton(escape) == a.button) return a.answer;
    return plat::defaultAnswer(flags);
}

// ---- Clipboard -------------------------------------------------------------------

// A deep copy: the library's picture is only lent for the call.
QImage toQImage(const plat::Image& picture) {
    if (picture.empty()) return {};
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                  static_cast<qsizetype>(picture.width) * 4, QImage::Format_RGB32)
        .copy();
}

bool copyToClipboard(const plat::Image& picture) {
    QImage image = toQImage(picture);
    if (image.isNull()) return false;
    if (onGuiThread()) {
        QGuiApplication::clipboard()->setImage(image);
        return true;
    }
    postToGuiThread([image = std::move(image)] { QGuiApplication::clipboard()->setImage(image); });
    return true;
}

// ---- Printer ---------------------------------------------------------------------

QRect toQRect(const plat::Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

void paintJob(QPainter& painter, const plat::PrintJob& job, const QImage& picture) {
    for (const plat::PrintPlacement& p : job.placements) {
        if (p.target.empty() || p.source.empty()) continue;
        painter.drawImage(toQRect(p.target), picture, toQRect(p.source));
    }
}

// The box of the last printed page (GUI thread only).
QPointer<QMessageBox> g_printBox;

// Says on the screen where a page went, without waiting for the operator
// (on the GUI thread). One box at a time: a new page's box takes the place
// of the last one. It belongs to the window that printed (the active one),
// so it stays in front of it and goes with it.
void showPrintBox(const QString& text, bool printed) {
    QWidget* owner = boxOwner();
    if (g_printBox) {
        // Hidden at once: the box being replaced is never seen beside the new one.
        g_printBox->hide();
        g_printBox->deleteLater();
    }
    auto* box = new QMessageBox(printed ? QMessageBox::Information : QMessageBox::Critical, QStringLiteral("Drucken"),
                                text, QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    g_printBox = box;
    box->show();
}

void reportPrinted(const QString& text, bool printed) {
    if (onGuiThread())
        showPrintBox(text, printed);
    else
        postToGuiThread([text, printed] { showPrintBox(text, printed); });
}

bool printOn(PrintDevice& printer, const plat::PrintJob& job, const QImage& picture) {
    const bool printed = printer.printPage(QString::fromStdString(job.title),
                                           [&](QPainter& painter) { paintJob(painter, job, picture); });
    const QString name = fromUtf8(printer.description().name);
    reportPrinted(printed ? QStringLiteral("Die Seite ging an den Drucker \u201E%1\u201C.").arg(name)
                          : QStringLiteral("Die Seite konnte auf dem Drucker \u201E%1\u201C nicht gedruckt werden.")
                                .arg(name),
                  printed);
    return printed;
}

// No printer on the system: the page as a PDF file in the data directory.
bool printToPdfFile(const plat::PrintJob& job) {
    const std::string path = plat::printPdfFile(job);
    reportPrinted(path.empty() ? QStringLiteral("Kein Drucker vorhanden, und die Seite konnte nicht als PDF-Datei "
                                                "gespeichert werden.")
                               : QStringLiteral("Kein Drucker vorhanden: die Seite ist als PDF-Datei %1 gespeichert.")
                                     .arg(fromUtf8(path)),
                  !path.empty());
    return !path.empty();
}

// The system's printer through Qt PrintSupport.
class SystemPrinter : public PrintDevice {
public:
    explicit SystemPrinter(QPrinterInfo info) : info_(std::move(info)) {}

    plat::PrinterDescription description() const override {
        QPrinter printer(info_, QPrinter::HighResolution);
        const int dpi = printer.resolution();
        const QPageLayout layout = printer.pageLayout();
        const QRect paper = layout.fullRectPixels(dpi);
        const QRect page = layout.paintRectPixels(dpi);
        plat::PrinterDescription d;
        d.name = info_.printerName().toStdString();
        d.pageWidth = page.width();
        d.pageHeight = page.height();
        d.dpiX = dpi;
        d.dpiY = dpi;
        d.offsetX = page.left() - paper.left();
        d.offsetY = page.top() - paper.top();
        d.canStretchPictures = true;
        return d;
    }

    bool printPage(const QString& title, const std::function<void(QPainter&)>& paint) override {
        QPrinter printer(info_, QPrinter::HighResolution);
        printer.setDocName(title);
        printer.setFullPage(false);
        QPainter painter;
        if (!painter.begin(&printer)) return false;
        paint(painter);
        return painter.end();
    }

private:
    QPrinterInfo info_;
};

// ---- Qt's own texts --------------------------------------------------------------

// Qt's translation of its own texts (standard buttons, the file and print
// dialogs) for the application's locale, the desktop's unless the host set
// another, kept by the anchor: it goes with the services. Without Qt's
// translations on the system the texts stay English.
void installQtTranslation(QObject& anchor) {
    auto* translator = new QTranslator(&anchor);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void takeHooksAway() {
    plat::setMessageBoxHook({});
    plat::setClipboardHook({});
    plat::setPrinterHook({});
    plat::resetDefaultPrinter();
    plat::setDxfChooserHook({});
}

ServicesAnchor::~ServicesAnchor() {
    {
        std::lock_guard lock(g_anchorMutex);
        if (g_anchor == this) g_anchor = nullptr;
        else return;
    }
    takeHooksAway();
}

}  // namespace

std::unique_ptr<PrintDevice> SystemDefaultPrinter() {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        // No default chosen: the first printer the system has, if any.
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (all.isEmpty()) return nullptr;
        info = all.first();
    }
    return std::make_unique<SystemPrinter>(info);
}

void InstallDesktopServices() { InstallDesktopServices(SystemDefaultPrinter()); }

void InstallDesktopServices(std::unique_ptr<PrintDevice> printer) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    RemoveDesktopServices();
    auto* anchor = new ServicesAnchor(app);
    installQtTranslation(*anchor);
    {
        std::lock_guard lock(g_anchorMutex);
        g_anchor = anchor;
    }
    plat::setMessageBoxHook(&showMessageBox);
    plat::setClipboardHook(&copyToClipboard);
    if (printer) {
        plat::setDefaultPrinter(printer->description());
        std::shared_ptr<PrintDevice> device(std::move(printer));
        plat::setPrinterHook([device](const plat::PrintJob& job) {
            QImage picture = toQImage(job.picture);
            if (picture.isNull()) return false;
            if (onGuiThread()) return printOn(*device, job, picture);
            // The job is copied (the picture once, as an image); the page is
            // printed on the GUI thread.
            plat::PrintJob placements{job.title, {}, job.placements};
            postToGuiThread([device, placements = std::move(placements), picture = std::move(picture)] {
                printOn(*device, placements, picture);
            });
            return true;
        });
    } else {
        // No printer: pages go to PDF files in the data directory.
        plat::resetDefaultPrinter();
        plat::setPrinterHook(&printToPdfFile);
    }
    InstallDxfChooser();
}

void RemoveDesktopServices() {
    ServicesAnchor* anchor = nullptr;
    {
        std::lock_guard lock(g_anchorMutex);
        anchor = std::exchange(g_anchor, nullptr);
    }
    delete anchor;  // no longer the installed one: takes nothing away itself
    takeHooksAway();
}

}  // namespace kxocx
