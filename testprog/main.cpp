// KXTest: the test bench. Starts the desktop's services behind the
// libraries, shows the bench form and runs until it is closed.
//
// "--screenshot <file.png>": once the form shows live pictures, runs
// "senkrecht stellen" (a measuring window measuring the angle), saves a
// picture of the window to the file, says where, and closes the form.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "components/desktop_services.h"
#include "testprog/testu.h"

namespace {

constexpr int kPollMs = 100;
constexpr int kMeasuringMs = 1500;  // the window measures this long before the picture is taken
constexpr int kGiveUpMs = 30000;

// Saves the form's window as it is on the screen (what the form paints if
// the screen cannot be read).
bool saveWindow(kxtest::TForm1& form, const QString& path) {
    QPixmap shot;
    if (QScreen* screen = form.screen()) shot = screen->grabWindow(form.winId());
    if (shot.isNull()) shot = form.grab();
    return shot.save(path, "PNG");
}

// Waits for the first live pictures, starts the angle loop, and takes the
// picture while it runs; closing the form then ends the loop.
void takeScreenshot(kxtest::TForm1& form, const QString& path, int& result) {
    auto* poll = new QTimer(&form);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, &form, [&form, poll, waited, path, &result] {
        *waited += kPollMs;
        const bool live = !form.pic->shownImage().isNull() && form.pic->ready();
        if (!live && *waited < kGiveUpMs) return;
        poll->stop();
        QTimer::singleShot(kMeasuringMs, &form, [&form, path, &result] {
            if (saveWindow(form, path)) {
                std::printf("KXTest: screenshot of the bench window saved to %s\n", path.toLocal8Bit().constData());
            } else {
                std::fprintf(stderr, "KXTest: the screenshot could not be saved to %s\n",
                             path.toLocal8Bit().constData());
                result = 1;
            }
            std::fflush(stdout);
            form.close();
        });
        form.UprightButton->click();  // returns when the close has ended the loop
    });
    poll->start(kPollMs);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kxtest::kApplicationTitle));
    kxocx::InstallDesktopServices();

    QString screenshot;
    const QStringList arguments = QApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot"));
    if (at >= 0 && at + 1 < arguments.size()) screenshot = arguments.at(at + 1);

    int result = 0;
    {
        kxtest::TForm1 form;
        form.show();
        if (!screenshot.isEmpty()) takeScreenshot(form, screenshot, result);
        const int code = app.exec();
        if (result == 0) result = code;
    }
    kxocx::RemoveDesktopServices();
    return result;
}
