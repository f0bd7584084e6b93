// The bench form's actions: what its buttons, fields, sliders and menu
// entries do with the picture control and the libraries.
#include <QCoreApplication>
#include <QEventLoop>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QPointer>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "ZVK_KXBd.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "testprog/testu.h"
#include "testprog/testu_numbers.h"

namespace kxtest {

namespace {

using kxocx::ScreenObject;

constexpr int32_t kRed = 0x0000FF;  // COLORREF
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kCameraAddressChars = 99;
constexpr int kSwitchPauseMs = 1000;
constexpr int kSwitchRepeats = 4;
constexpr int kMeasurePauseMs = 100;
constexpr int kListedBytes = 514;
// The picture is never made smaller than this to fit a screen.
constexpr int kSmallestFittingSide = 32;

void showMessage(const QString& text, int flags = plat::kMbOk) {
    plat::messageBox(text.toStdString(), kApplicationTitle, flags);
}

// A fixed file of the bench, in the data directory.
QString fixedFile(const char* name) { return QString::fromStdString(plat::fixedPath(name)); }

// "hh:nn:ss,z": the time with its milliseconds.
QString clockText() {
    const QTime now = QTime::currentTime();
    return now.toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(',') + QString::number(now.msec());
}

}  // namespace

// ---- Settings ----

int32_t TForm1::readShutter() { return plat::profileInt("SYSTEM", "AVMShutter", 512); }

bool TForm1::writeShutter(int32_t value) { return plat::profileWrite("SYSTEM", "AVMShutter", std::to_string(value)); }

// The CON record's gain, with the record's own default for a missing key.
int32_t TForm1::readGain() {
    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    return con.Os;
}

bool TForm1::writeGain(int32_t value) {
    // A gain that is not saved is not set either: the slider goes back to
    // the stored gain, and the camera keeps it.
    if (!plat::profileWrite("CON", "OS", std::to_string(value))) return false;
    KXB_INITISOURCE(value, 0);
    return true;
}

QString TForm1::readCamAddress() {
    const std::string address = plat::profileString("SYSTEM", "CAMIP", "");
    return QString::fromStdString(address.substr(0, kCameraAddressChars));
}

void TForm1::writeCamAddress(const QString& address) {
    plat::profileWrite("SYSTEM", "CAMIP", address.toStdString());
}

// ---- Running actions ----

void TForm1::guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        // The application's standard error box.
        showMessage(QString::fromUtf8(e.what()), plat::kMbOk | plat::kMbIconError);
    } catch (...) {
        showMessage(QStringLiteral("Unbekannter Fehler"), plat::kMbOk | plat::kMbIconError);
    }
}

void TForm1::pumpFor(int ms) {
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

// ---- Setup ----

// A value that is not saved stays on the slider until the settings are
// followed again (followSettings), which puts the stored value back.
void TForm1::shutterChanged(int position, bool byOperator) {
    const bool written = writeShutter(position);
    shownShutter_ = position;
    ShutterField->setText(QString::number(position));
    if (byOperator) shutterNotice_.report(written, ShutterSlider->isSliderDown());
}

void TForm1::gainChanged(int position, bool byOperator) {
    const bool written = writeGain(position);
    shownGain_ = position;
    GainField->setText(QString::number(position));
    if (byOperator) gainNotice_.report(written, GainSlider->isSliderDown());
}

// The picture control lies at (8, 16) on the panel: "autosize" takes the
// largest square that fits there whole; the fixed sizes make the panel, and
// with it the form, as big as the whole picture needs, and a smaller size
// makes it smaller again. No size makes the form larger than the free area
// of its screen: the picture is then as large as fits. The control takes a
// size once it is stored: where the settings folder does not take it, the
// operator is told once and the picture, the panel and the form keep the
// size in effect.
void TForm1::setPictureSize() {
    const bool autosize = SizeButtons[3]->isChecked();
    HalbtonBox->setVisible(autosize);
    int side = kPictureSide;
    if (autosize) {
        fitPicture(std::min(kPictureSide, largestFittingSide()));
        side = std::min(picturePanel->width() - pic->x(), picturePanel->height() - pic->y());
    } else {
        for (int i = 0; i < 3; ++i)
            if (SizeButtons[i]->isChecked()) side = std::min(kFixedPictureSides[i], largestFittingSide());
    }
    const int before = pic->height();
    pic->resize(pic->width(), side);
    if (side != before) sizeNotice_.report(pic->height() == side, false);
    // The panel a picture of the size in effect needs; autosize leaves it
    // as the operator made it.
    if (!autosize) showPictureSize();
}

void TForm1::fitPicture(int side) {
    picturePanel->setMinimumSize(pic->x() + side, pic->y() + side);
}

void TForm1::showPictureSize() {
    const int side = pic->height();
    fitPicture(side);
    fitForm(side);
    for (int i = 0; i < 3; ++i)
        if (side == kFixedPictureSides[i]) SizeButtons[i]->setChecked(true);
}

int TForm1::largestFittingSide() const {
    const QScreen* where = screen();
    if (!where) return std::numeric_limits<int>::max();
    const QRect free = where->availableGeometry();
    // What the form needs beside the picture: its frame, the menu, the
    // right panel and the picture's margins.
    const QRect frame = frameGeometry();
    const int besideX = frame.width() - geometry().width() + rightPanel_->width() + pic->x() + kPictureMargin;
    const int besideY = frame.height() - geometry().height() + menuBar()->sizeHint().height() + pic->y();
    const int fits = std::min(free.width() - besideX, free.height() - besideY);
    return std::max(kSmallestFittingSide, fits);
}

void TForm1::fitForm(int side) {
    QSize wanted(pic->x() + side + kPictureMargin + rightPanel_->width(),
                 std::max(kFormHeight, menuBar()->sizeHint().height() + pic->y() + side));
    const QScreen* where = screen();
    if (!where) {
        resize(wanted);
        return;
    }
    const QRect free = where->availableGeometry();
    const QRect frame = frameGeometry();
    const QSize frameExtra = frame.size() - geometry().size();
    wanted = wanted.boundedTo(free.size() - frameExtra);
    // The form's least size follows the panel's new one now, not at the
    // next layout pass: a smaller picture lets the form shrink at once.
    centralWidget()->updateGeometry();
    if (layout()) layout()->activate();
    resize(wanted);
    // Whole on the free area: a form that grew past its edge moves back.
    const QRect now = frameGeometry();
    QPoint at = now.topLeft();
    if (now.right() > free.right()) at.rx() -= now.right() - free.right();
    if (now.bottom() > free.bottom()) at.ry() -= now.bottom() - free.bottom();
    at.rx() = std::max(at.x(), free.left());
    at.ry() = std::max(at.y(), free.top());
    if (at != now.topLeft()) move(at);
}

void TForm1::shiftCrossHair() {
    const double x = toReal(ShiftXField->text());
    const double y = toReal(ShiftYField->text());
    pic->setShiftX(static_cast<float>(x));
    pic->setShiftY(static_cast<float>(y));
}

// A field whose text is the one shown for the value in effect stands for
// that value, not for its rounded text; with both unchanged nothing is
// written. Afterwards both show what is in effect: the new sizes, or the old
// ones when the control refused the entry.
//
// A text that is refused (no number, no size above 0, or sizes that could
// not be saved) shows its message once; then both fields show the sizes in
// effect again, so the next change of focus finds nothing to refuse.
void TForm1::pixelSizeLeft() {
    const QString shownX = fixedText(shownPixX_, 4, 3), shownY = fixedText(shownPixY_, 4, 3);
    if (empx->text() == shownX && empy->text() == shownY) return;
    const QPointer<TForm1> self(this);
    try {
        const float x = empx->text() == shownX ? shownPixX_ : static_cast<float>(toReal(empx->text()));
        const float y = empy->text() == shownY ? shownPixY_ : static_cast<float>(toReal(empy->text()));
        const int32_t result = pic->SetKXMyProPix(x, y);
        if (result == -2)
            showMessage(QStringLiteral("Die Pixelgröße muss eine Zahl über 0 sein."),
                        plat::kMbOk | plat::kMbIconError);
        else if (result != 0)
            kxocx::TellNotSaved(kApplicationTitle);
    } catch (const ConversionError& e) {
        showMessage(QString::fromUtf8(e.what()), plat::kMbOk | plat::kMbIconError);
    }
    if (self) showPixelSizes();
}

void TForm1::showPixelSizes() {
    shownPixX_ = pic->KXMyProPixX();
    shownPixY_ = pic->KXMyProPixY();
    empx->setText(fixedText(shownPixX_, 4, 3));
    empy->setText(fixedText(shownPixY_, 4, 3));
}

// The sliders show the settings without writing them back.
void TForm1::showCameraSettings() {
    shownShutter_ = readShutter();
    shownGain_ = readGain();
    const QSignalBlocker blockShutter(ShutterSlider), blockGain(GainSlider);
    ShutterSlider->setValue(shownShutter_);
    ShutterField->setText(QString::number(ShutterSlider->value()));
    GainSlider->setValue(shownGain_);
    GainField->setText(QString::number(GainSlider->value()));
}

void TForm1::followSettings() {
    const auto editing = [](QLineEdit* f) { return f->hasFocus() && f->isModified(); };
    if (!editing(empx) && !editing(empy) &&
        (pic->KXMyProPixX() != shownPixX_ || pic->KXMyProPixY() != shownPixY_))
        showPixelSizes();
    const bool sliding = ShutterSlider->isSliderDown() || GainSlider->isSliderDown();
    if (!sliding && (readShutter() != shownShutter_ || readGain() != shownGain_)) showCameraSettings();
}

void TForm1::switchCamera() {
    pic->setSource(0);
    writeCamAddress(CamAddressField->text());
    const QPointer<TForm1> self(this);
    for (int i = 0; i < kSwitchRepeats; ++i) {
        QThread::msleep(kSwitchPauseMs);
        pic->setSource(1);
        if (!self) return;
    }
}

// ---- Measuring ----

void TForm1::cancel() {
    stopFlag = 1;
    pic->SendTo(-1);  // the library's exit request
}

void TForm1::defineWindow() {
    win.Typ = kxocx::kx_Window;
    win.xs = 20;
    win.ys = 20;
    win.xe = 500;
    win.ye = 500;
    win.newrgb = kRed;
    runLoop(kByMouse, [this] {
        pic->ICreateObjectByMouse(win.Typ, win.nr, win.xs, win.ys, win.xe, win.ye, win.angle, win.radius, win.mpx,
                                  win.mpy, win.oldrgb, win.newrgb);
    });
}

void TForm1::uprightLoop() {
    const int32_t e = plat::profileInt("SYSTEM", "Ecke", 0);
    stopFlag = 0;
    win.Typ = kxocx::kx_Window;
    win.xs = e + 20;
    win.ys = e + 20;
    win.xe = 500 - e;
    win.ye = 500 - e;
    win.newrgb = kRed;
    pic->ICreateObject(win.Typ, win.nr, win.xs, win.ys, win.xe, win.ye, win.angle, win.radius, win.mpx, win.mpy,
                       win.oldrgb, win.newrgb);
    const QPointer<TForm1> self(this);
    do {
        resultCode = pic->SetWindowTask(win.nr, kxocx::kx_Winkel, -1, win.radius, win.mpx, win.mpy, kx, ky, wi1, wi2);
        QCoreApplication::processEvents();
        if (!self) return;
    } while (stopFlag != 1);
}

void TForm1::autoMeasure() {
    resultCode = pic->SetWindowTask(win.nr, kxocx::kx_Kanten, -1, win.radius, win.mpx, win.mpy, kx, ky, wi1, wi2);
    pic->setAutoMeassure(~pic->AutoMeassure());
}

void TForm1::measuringMode(int item) {
    switch (item) {
        case 0: measureOnce(); break;
        case 1: runLoop(kSumLoop, [this] { summedPicture(); }); break;
        case 2: runLoop(kContinuousLoop, [this] { continuousMeasurement(); }); break;
        default: break;
    }
}

namespace {
void clearSelection(QButtonGroup* group) {
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
}
}  // namespace

void TForm1::measureOnce() {
    resultCode = pic->SetWindowTask(win.nr, task, -1, win.radius, win.mpx, win.mpy, kx, ky, wi1, wi2);
    clearSelection(MessenButtons);
}

void TForm1::summedPicture() {
    LiveButton->setEnabled(false);
    StandbildButton->setEnabled(false);
    clearSelection(MessenButtons);
    const QPointer<TForm1> self(this);
    pic->setSource(0);
    pic->setSource(2);  // returns when the library's exit request ends the summation
    if (!self) return;
    LiveButton->setEnabled(true);
    StandbildButton->setEnabled(true);
}

void TForm1::continuousMeasurement() {
    const QPointer<TForm1> self(this);
    do {
        resultCode = pic->SetWindowTask(win.nr, task, -1, win.radius, win.mpx, win.mpy, kx, ky, wi1, wi2);
        const int pauses = FrequenzItems[0]->isChecked() ? 1 : FrequenzItems[2]->isChecked() ? 100 : 10;
        for (int i = 0; i < pauses && !closeWanted_; ++i) {
            pumpFor(kMeasurePauseMs);
            if (!self) return;
        }
        double x = 0.0, y = 0.0;
        if (task == kxocx::kx_RadienAlle) {
            x = win.mpx;
            y = win.mpy;
            const QString xText = fixedText(x + offsetX, 7, 2), yText = fixedText(y + offsetY, 7, 2);
            ResultXField->setText(xText);
            ResultYField->setText(yText);
            Log->appendPlainText(clockText() + QStringLiteral(" : ") + xText + QStringLiteral("   ") + yText);
        } else {
            x = kx;
            y = ky;
            ResultXField->setText(fixedText(x + offsetX, 7, 3));
            ResultYField->setText(fixedText(y + offsetY, 7, 3));
        }
        lastX = x;
        lastY = y;
    } while (stopFlag != 1);
    clearSelection(MessenButtons);
    stopFlag = 0;
}

void TForm1::listPictureBytes() {
    const auto* bits = reinterpret_cast<const uint8_t*>(pic->PtBits());
    if (!bits) return;  // the control has not started: no picture to list
    for (int i = 0; i < kListedBytes; ++i)
        Log->appendPlainText(QString::number(i) + QStringLiteral("   ") + QString::number(bits[i]));
}

// ---- Calibration ----

void TForm1::calibrate() {
    float x = static_cast<float>(toReal(CalibXField->text()));
    float y = static_cast<float>(toReal(CalibYField->text()));
    int32_t progress = 0;
    QString text;
    const QPointer<TForm1> self(this);
    const int32_t result = pic->CalibrateHole(x, y, progress, text);
    if (!self) return;
    CalibResultField->setText(QString::number(result));
    // The calibration changed the pixel sizes and, by its gain search, the gain.
    showPixelSizes();
    showCameraSettings();
}

void TForm1::ballCalibration() {
    pic->DeleteAllObjects();
    pic->setZoomFact(kxocx::kx_norm);
    ballWindow = ScreenObject{};
    ballWindow.Typ = kxocx::kx_Window;
    ballWindow.newrgb = kGreen;
    showMessage(QStringLiteral("Messfenster um Kugel ziehen, Durchmesser eingeben und TAB drücken"));
    pic->CreateObjectByMouse(ballWindow);
}

void TForm1::diameterLeft() {
    const QString text = DiameterField->text();
    if (!isReal(text)) {
        showMessage(text + QStringLiteral(" ist kein gültiger Zahlenwert"));
        return;
    }
    const double r = toReal(text) / 2.0;  // mm
    BallButton->setFocus();
    float R = 0.0f, mpx = 0.0f, mpy = 0.0f, x = 0.0f, y = 0.0f, a1 = 0.0f, a2 = 0.0f;
    if (pic->SetWindowTask(ballWindow.nr, kxocx::kx_RadienAlle, -1, R, mpx, mpy, x, y, a1, a2) != 0) return;
    const double p = pic->KXMyProPixX();
    // A radius or pixel size that is no positive number gives no pixel size.
    if (!(R > 0.0f) || !(p > 0.0) || !(r > 0.0)) return;
    const double m = R * 1000.0 / p;  // measured radius in pixels
    const double v = r * 1000.0 / m;  // micrometres per pixel
    pic->SetKXMyProPix(static_cast<float>(v), static_cast<float>(v));
    showPixelSizes();
    pic->setZoomFact(kxocx::kx_norm);
    pic->SetWindowTask(ballWindow.nr, kxocx::kx_RadienAlle, -1, R, mpx, mpy, x, y, a1, a2);
}

// ---- Objects ----

void TForm1::objectByMouse(kxocx::TxObjectType typ, int32_t colour, int which) {
    runLoop(kByMouse, [this, typ, colour, which] {
        ScreenObject obj;
        obj.Typ = typ;
        obj.newrgb = colour;
        switch (which) {
            case 0: pic->CreateObjectByMouse(obj); break;
            case 1: pic->SizeObjectByMouse(obj); break;
            default: pic->MoveObjectByMouse(obj); break;
        }
    });
}

void TForm1::placeRadiusmeter() {
    ScreenObject obj;
    obj.Typ = kxocx::kx_Radiusmeter;
    obj.newrgb = kGreen;
    obj.xs = toInteger(MpxField->text());
    obj.ys = toInteger(MpyField->text());
    obj.radius = static_cast<float>(toReal(RadField->text()));
    obj.mpx = static_cast<float>(toReal(W1Field->text()));
    obj.mpy = static_cast<float>(toReal(W2Field->text()));
    pic->CreateObject(obj);
    pic->SetObjParRealworld(obj.nr, kGreen, 0.0f, obj.radius, static_cast<float>(obj.xs), static_cast<float>(obj.ys),
                            0.0f, 0.0f);
}

// ---- DXF and files ----

void TForm1::moveDxf() {
    const int32_t x = toInteger(DxfXField->text());
    const int32_t y = toInteger(DxfYField->text());
    const int32_t angle = toInteger(DxfAngleField->text());
    DXF_NEWPICTUREANGLEBORDER(0.0f, 0.0f, static_cast<float>(angle));
    DXF_MOVEDXFPICTURECENTERABS(static_cast<float>(x), static_cast<float>(y));
}

void TForm1::fileAction(int which) {
    const QString noDialog = QStringLiteral(" /nd");
    QString name;
    switch (which) {
        case 0: pic->SaveBitmapDlg(name); break;
        case 1:
            name = fixedFile("c:\\x.bmp") + noDialog;
            pic->SaveBitmapDlg(name);
            break;
        case 2: pic->SavePicDlg(name); break;
        case 3:
            name = fixedFile("c:\\x.dat") + noDialog;
            pic->SavePicDlg(name);
            break;
        case 4:
        case 5:
            pic->setSource(0);
            pic->setAutoLEDTest(false);
            if (which == 5) name = fixedFile("c:\\x.dat") + noDialog;
            pic->LoadPicDlg(name);
            break;
        case 6: pic->PrintPic(); break;
        case 7: pic->LoadDXF(name); break;
        case 8:
            name = fixedFile("c:\\x.dxf");
            pic->LoadDXF(name);
            break;
        case 9:
            name = fixedFile("c:\\x.dxf");
            pic->SaveObjsAsDXF(name);
            break;
        default: break;
    }
}

}  // namespace kxtest
