// The desktop's services behind the library's hooks: Qt message boxes, the
// Qt clipboard and the printer, with the picture control on the simulated
// camera; Qt's own texts in the desktop's language. The printer outside the process is replaced by a fake print device
// or taken away (the test points CUPS at a server that does not exist).
#include <QApplication>
#include <QClipboard>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWindow>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "components/desktop_services.h"
#include "platform/paths.h"
#include "tests/components/campic_fixture.h"

namespace zvktest {
namespace {

class DesktopServicesTest : public StartedCamPicTest {
protected:
    void TearDown() override {
        kxocx::RemoveDesktopServices();
        // The boxes nobody waited for (printing reports) go with the test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->close();
        StartedCamPicTest::TearDown();
    }
};

// ---- Message boxes ----

QMessageBox* shownMessageBox(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text) return box;
    return nullptr;
}

TEST_F(DesktopServicesTest, AMessageBoxFromAnotherThreadIsShownWithoutWaiting) {
    kxocx::InstallDesktopServices(nullptr);
    auto answer = std::async(std::launch::async, [] {
        return plat::messageBox("Kamera antwortet nicht", "Live", plat::kMbYesNo | plat::kMbIconWarning);
    });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the thread was blocked";
    EXPECT_EQ(answer.get(), plat::kIdYes);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownMessageBox("Kamera antwortet nicht")) != nullptr; }));
    EXPECT_EQ(box->windowTitle(), "Live");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the posted box does not block the GUI";
    box->close();
}

// A window of the host's, shown and active.
void showActive(QWidget& host) {
    host.setWindowTitle(QStringLiteral("host"));
    host.resize(300, 200);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
}

// The box belongs to the host's window and stays in front of it.
void expectInFrontOf(QMessageBox* box, QWidget& host) {
    EXPECT_EQ(box->parentWidget(), &host);
    EXPECT_TRUE(box->isWindow());
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), host.windowHandle()) << "kept in front of it";
}

// A box asked for from another thread (the overlay's drawing thread saying
// that a drawing is only partly shown) belongs to the window the operator
// works in: it stays in front of it, also when the operator clicks that
// window again.
TEST_F(DesktopServicesTest, ABoxFromAnotherThreadStaysInFrontOfTheActiveWindow) {
    kxocx::InstallDesktopServices(nullptr);
    QWidget host;
    ASSERT_NO_FATAL_FAILURE(showActive(host));
    const QString text = QStringLiteral("Die Zeichnung ist nur zum Teil zu sehen.");
    std::thread([&] { plat::messageBox(text.toStdString(), "DXF Display", plat::kMbOk | plat::kMbIconWarning); })
        .join();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownMessageBox(text)) != nullptr; }, 20000));
    expectInFrontOf(box, host);
    host.activateWindow();
    QApplication::processEvents();
    EXPECT_TRUE(box->isVisible());
    box->close();
    host.close();
}

// A box nobody waits for (the live thread's "Kamera antwortet nicht") keeps
// no program open: once the program's own window closes, the application's
// last window is closed, whatever boxes of that kind still show.
TEST_F(DesktopServicesTest, ABoxNobodyWaitsForKeepsNoProgramOpen) {
    kxocx::InstallDesktopServices(nullptr);
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    QWidget program;
    program.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&program));
    auto answer = std::async(std::launch::async, [] {
        return plat::messageBox("Kamera antwortet nicht", "Live", plat::kMbOk | plat::kMbIconWarning);
    });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the thread was blocked";
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownMessageBox("Kamera antwortet nicht")) != nullptr; }, 20000));
    // The program's event loop ends by itself once its window is closed; a
    // box that held the program open would leave it to the fallback.
    QTimer::singleShot(0, &program, [&program] { program.close(); });
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    fallback.start(20000);
    const QPointer<QMessageBox> shown(box);
    EXPECT_EQ(QApplication::exec(), 0) << "the box kept the program open";
    fallback.stop();
    if (shown) shown->close();
}

struct BoxCase {
    int flags;
    QMessageBox::StandardButton pressed;
    int answer;
};

class ModalMessageBox : public DesktopServicesTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ModalMessageBox, AnswersWithThePressedButton) {
    kxocx::InstallDesktopServices(nullptr);
    QString text, caption;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        text = box->text();
        caption = box->windowTitle();
        if (QAbstractButton* b = box->button(GetParam().pressed)) b->click();
    });
    person.start(10);
    EXPECT_EQ(plat::messageBox("Weiter?", "Frage", GetParam().flags), GetParam().answer);
    EXPECT_EQ(text, "Weiter?");
    EXPECT_EQ(caption, "Frage");
}

INSTANTIATE_TEST_SUITE_P(Buttons, ModalMessageBox,
                         ::testing::Values(BoxCase{plat::kMbOk, QMessageBox::Ok, plat::kIdOk},
                                           BoxCase{plat::kMbOkCancel, QMessageBox::Cancel, plat::kIdCancel},
                                           BoxCase{plat::kMbYesNo, QMessageBox::No, plat::kIdNo},
                                           BoxCase{plat::kMbYesNoCancel, QMessageBox::Cancel, plat::kIdCancel},
                                           BoxCase{plat::kMbAbortRetryIgnore, QMessageBox::Ignore, plat::kIdIgnore},
                                           BoxCase{plat::kMbRetryCancel, QMessageBox::Retry, plat::kIdRetry}));

// ---- Clipboard ----

QImage clipboardImage() { return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32); }

QImage viewOf(kxocx::TKamPic& pic) {
    pic.takeBackImage();
    return pic.shownImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(DesktopServicesTest, AClipboardCopyIsTheView) {
    kxocx::InstallDesktopServices(nullptr);
    film(fgsim::Scene::standardScene());
    QGuiApplication::clipboard()->clear();
    SCR_COPYPICTTOCLIPBOARD();
    pic->ReDraw();
    const QImage copied = clipboardImage();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied, viewOf(*pic));
    EXPECT_FALSE(plat::clipboardPicture().has_value()) << "nothing went to the headless clipboard";
}

TEST_F(DesktopServicesTest, AClipboardCopyFromTheLiveThreadArrivesOnTheGuiThread) {
    kxocx::InstallDesktopServices(nullptr);
    QGuiApplication::clipboard()->clear();
    pic->setSource(1);
    ASSERT_TRUE(waitForLivePasses(2));
    SCR_COPYPICTTOCLIPBOARD();
    ASSERT_TRUE(waitForLivePasses(2));
    ASSERT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->image().isNull(); }));
    stopLive();
    // The scene does not change: every live view is the same picture.
    EXPECT_EQ(clipboardImage(), viewOf(*pic));
}

// ---- Printer ----

struct PrintedPage {
    QImage page;
    QString title;
    bool onGuiThread = false;
};

// A print device of 400 x 560 printer pixels at 40 dpi, the printable area 8
// pixels in from the paper's edges, that keeps its pages.
class FakePrinter : public kxocx::PrintDevice {
public:
    explicit FakePrinter(std::vector<PrintedPage>* pages, bool works = true) : pages_(pages), works_(works) {}
    plat::PrinterDescription description() const override {
        plat::PrinterDescription d;
        d.name = "Fake";
        d.pageWidth = 400;
        d.pageHeight = 560;
        d.dpiX = d.dpiY = 40;
        d.offsetX = d.offsetY = 8;
        return d;
    }
    bool printPage(const QString& title, const std::function<void(QPainter&)>& paint) override {
        if (!works_) return false;  // out of paper
        QImage page(400, 560, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        paint(painter);
        painter.end();
        pages_->push_back({page, title, QThread::currentThread() == QCoreApplication::instance()->thread()});
        return true;
    }

private:
    std::vector<PrintedPage>* pages_;
    bool works_;
};

// The part of the page that is not white.
QRect paintedArea(const QImage& page) {
    QRect area;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) area |= QRect(x, y, 1, 1);
    return area;
}

TEST_F(DesktopServicesTest, APrintedPageHoldsTheViewWithinTheMargins) {
    std::vector<PrintedPage> pages;
    kxocx::InstallDesktopServices(std::make_unique<FakePrinter>(&pages));
    ASSERT_TRUE(plat::defaultPrinter().has_value());
    EXPECT_EQ(plat::defaultPrinter()->name, "Fake");
    EXPECT_EQ(plat::defaultPrinter()->pageWidth, 400);
    film(fgsim::Scene::standardScene());
    pic->setSource(1);
    ASSERT_TRUE(waitForLivePasses(2));
    stopLive();
    pic->setSource(0);
    const QImage view = viewOf(*pic);

    ASSERT_EQ(pic->PrintPic(), 0);
    pic->ReDraw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pages.empty(); }));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].onGuiThread);
    // 10 mm margins from the paper's edges (16 pixels at 40 dpi, 8 of them
    // outside the printable area); the picture printed square.
    EXPECT_EQ(paintedArea(pages[0].page), QRect(8, 8, 376, 376));
    const QRect area = paintedArea(pages[0].page);
    pages[0].page.save(QString::fromStdString(artifactDir() + "/desktop_printed_page.png"));
    // Points of the view land where the scaling puts them.
    const double k = area.width() / double(view.width());
    for (QPoint at : {QPoint(60, 60), QPoint(450, 100), QPoint(256, 400)}) {
        const QPoint on(area.left() + int((at.x() + 0.5) * k), area.top() + int((at.y() + 0.5) * k));
        EXPECT_NEAR(qGray(pages[0].page.pixel(on)), qGray(view.pixel(at)), 12) << at.x() << "," << at.y();
    }
}

TEST_F(DesktopServicesTest, WithoutAPrinterOnTheSystemThePageBecomesAPdfFile) {
    qputenv("CUPS_SERVER", QByteArray(plat::dataDir().c_str()) + "/no-cups-here.sock");
    kxocx::InstallDesktopServices();
    ASSERT_TRUE(plat::defaultPrinter().has_value());
    EXPECT_EQ(plat::defaultPrinter()->name, "PDF file");
    ASSERT_EQ(pic->PrintPic(), 0);
    pic->ReDraw();
    const std::string pdf = readFile(plat::dataDir() + "/print-0001.pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
}

// Every printed page says on the screen where it went, in a box that nobody
// waits for: the printer's name, the PDF file's path, or that it failed.
struct PrintReportCase {
    const char* name;
    int printer;  // 0 none, 1 a working printer, 2 a printer that fails
    const char* text;  // "%1": the data directory
    QMessageBox::Icon icon;
};

class PrintReport : public DesktopServicesTest, public ::testing::WithParamInterface<PrintReportCase> {};

TEST_P(PrintReport, SaysWhereThePageWent) {
    std::vector<PrintedPage> pages;
    const PrintReportCase& c = GetParam();
    if (c.printer == 0)
        kxocx::InstallDesktopServices(nullptr);
    else
        kxocx::InstallDesktopServices(std::make_unique<FakePrinter>(&pages, c.printer == 1));
    pic->PrintPic();
    pic->ReDraw();
    const QString text = QString::fromUtf8(c.text).arg(QString::fromStdString(plat::dataDir()));
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownMessageBox(text)) != nullptr; }, 20000)) << c.text;
    EXPECT_EQ(box->windowTitle(), "Drucken");
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nobody waits for the box";
    box->close();
    if (c.printer == 0) {
        EXPECT_EQ(readFile(plat::dataDir() + "/print-0001.pdf").substr(0, 5), "%PDF-");
    }
    EXPECT_EQ(pages.size(), c.printer == 1 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Printers, PrintReport,
    ::testing::Values(PrintReportCase{"Printer", 1, "Die Seite ging an den Drucker \u201EFake\u201C.",
                                      QMessageBox::Information},
                      PrintReportCase{"FailingPrinter", 2,
                                      "Die Seite konnte auf dem Drucker \u201EFake\u201C nicht gedruckt werden.",
                                      QMessageBox::Critical},
                      PrintReportCase{"NoPrinter", 0,
                                      "Kein Drucker vorhanden: die Seite ist als PDF-Datei %1/print-0001.pdf "
                                      "gespeichert.",
                                      QMessageBox::Information}),
    [](const ::testing::TestParamInfo<PrintReportCase>& info) { return std::string(info.param.name); });

// The print box is one at a time: a new page's box takes the place of the
// last one, and it belongs to the window that printed, in front of it.
TEST_F(DesktopServicesTest, ThePrintBoxIsOneAtATimeInFrontOfTheWindowThatPrinted) {
    kxocx::InstallDesktopServices(nullptr);
    QWidget host;
    ASSERT_NO_FATAL_FAILURE(showActive(host));
    const auto printBoxes = [] {
        std::vector<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box && box->isVisible() && box->windowTitle() == QStringLiteral("Drucken"))
                boxes.push_back(box);
        return boxes;
    };
    for (const int page : {1, 2, 3}) {
        SCOPED_TRACE(page);
        ASSERT_EQ(pic->PrintPic(), 0);
        pic->ReDraw();
        const QString file =
            QStringLiteral("%1/print-000%2.pdf").arg(QString::fromStdString(plat::dataDir())).arg(page);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto boxes = printBoxes();
                return boxes.size() == 1 && boxes[0]->text().contains(file);
            },
            20000));
        QApplication::processEvents();
        const auto boxes = printBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        expectInFrontOf(boxes[0], host);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nobody waits for the box";
        // The operator looks at the box: the next page still replaces it.
        if (page == 2) {
            boxes[0]->activateWindow();
            QTest::qWaitForWindowActive(boxes[0]);
        }
    }
    host.close();
}

// ---- Qt's own texts ----

// Qt's own texts as a host's dialogs show them.
struct QtTexts {
    QString cancel;      // a standard button
    QString saveTitle;   // the file dialog saving
    QString lookIn;      // the file dialog's folder field
    QString printTitle;  // the print dialog
};

bool operator==(const QtTexts& a, const QtTexts& b) {
    return a.cancel == b.cancel && a.saveTitle == b.saveTitle && a.lookIn == b.lookIn && a.printTitle == b.printTitle;
}

void PrintTo(const QtTexts& t, std::ostream* os) {
    *os << '{' << t.cancel.toStdString() << ", " << t.saveTitle.toStdString() << ", " << t.lookIn.toStdString()
        << ", " << t.printTitle.toStdString() << '}';
}

QtTexts qtTextsNow() {
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QFileDialog files;
    files.setAcceptMode(QFileDialog::AcceptSave);
    const auto* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QPrinter printer;
    QPrintDialog print(&printer);
    return {buttons.button(QDialogButtonBox::Cancel)->text(), files.windowTitle(),
            lookIn ? lookIn->text() : QStringLiteral("(no folder field)"), print.windowTitle()};
}

const QtTexts kEnglish{"Cancel", "Save As", "Look in:", "Print"};
const QtTexts kGerman{"Abbrechen", "Speichern unter", "Suchen in:", "Drucken"};

// The language of the desktop is the application's default locale here (the
// system's is fixed at the program's start); the printer is nowhere to be
// found, as on a station without one.
class QtTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr);
        cupsServer_ = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", QByteArray(plat::dataDir().c_str()) + "/no-cups-here.sock");
    }
    void TearDown() override {
        kxocx::RemoveDesktopServices();
        QLocale::setDefault(QLocale::system());
        if (cupsServer_.isNull())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", cupsServer_);
    }
    // Skips a German case where Qt's translations are not installed.
    static bool germanInstalled() {
        return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm");
    }

private:
    QByteArray cupsServer_;
};

struct QtTextsCase {
    const char* name;
    QLocale locale;
    QtTexts installed;  // with the services installed
};

void PrintTo(const QtTextsCase& c, std::ostream* os) { *os << c.name; }

class QtTextsInLanguage : public QtTextsTest, public ::testing::WithParamInterface<QtTextsCase> {};

// Installed, the services give Qt's texts the desktop's language; taken
// away, the texts are Qt's English again.
TEST_P(QtTextsInLanguage, FollowTheDesktopWhileTheServicesAreInstalled) {
    const QtTextsCase& c = GetParam();
    if (c.installed == kGerman && !germanInstalled()) GTEST_SKIP() << "Qt's German translation is not installed";
    QLocale::setDefault(c.locale);
    kxocx::InstallDesktopServices(nullptr);
    EXPECT_EQ(qtTextsNow(), c.installed);
    kxocx::RemoveDesktopServices();
    EXPECT_EQ(qtTextsNow(), kEnglish);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, QtTextsInLanguage,
    ::testing::Values(QtTextsCase{"German", QLocale(QLocale::German, QLocale::Germany), kGerman},
                      QtTextsCase{"Swiss_German", QLocale(QLocale::German, QLocale::Switzerland), kGerman},
                      QtTextsCase{"C", QLocale::c(), kEnglish},
                      QtTextsCase{"English", QLocale(QLocale::English, QLocale::UnitedStates), kEnglish}),
    [](const ::testing::TestParamInfo<QtTextsCase>& info) { return std::string(info.param.name); });

// A second installation replaces the first: its language, not both.
TEST_F(QtTextsTest, ASecondInstallationTakesTheLanguageOfItsTime) {
    if (!germanInstalled()) GTEST_SKIP() << "Qt's German translation is not installed";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    kxocx::InstallDesktopServices(nullptr);
    ASSERT_EQ(qtTextsNow(), kGerman);
    QLocale::setDefault(QLocale::c());
    kxocx::InstallDesktopServices(nullptr);
    EXPECT_EQ(qtTextsNow(), kEnglish);
}

}  // namespace
}  // namespace zvktest
