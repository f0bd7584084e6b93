#include "tools/shutter/shutter_form.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "components/ocx_controls.h"
#include "components/pardlg.h"
#include "components/ocx_typelib.h"
#include "platform/dispatch_registry.h"
#include "platform/hooks.h"
#include "platform/profile.h"

namespace shutter {
namespace {

namespace ocx = kxocx::ocx;
using kxocx::DecimalNumber;

constexpr const char* kProgId = "ZVK_KX_OCX.ZVK_KX";
// The components library, registered on first use when the station's
// set-up has not done it.
constexpr const char* kServerLibrary = "libZVK_KX_OCX.so";
constexpr const char* kSettingsFile = "zvk_kx.ini";
constexpr const char* kCaption = "Settings for FireWire-Cam";
constexpr const char* kLightOn = "Beleuchtungslinien einschalten";
constexpr const char* kLightOff = "Beleuchtungslinien ausschalten";
// Object type of a fixed cross with lines across the whole picture.
constexpr int32_t kHFixedCross = 4;
constexpr int32_t kCrossColour = 255;
constexpr int32_t kCrossRow = 256;
constexpr int32_t kCrossColumns[] = {56, 456};

std::shared_ptr<disp::Dispatch> createControl() {
    std::shared_ptr<disp::Dispatch> made;
    disp::CallError error;
    disp::Result result = disp::createObject(kProgId, &made, &error);
    if (result == disp::kClassNotRegistered) {
        disp::CallError registering;
        if (disp::registerLibrary(kServerLibrary, &registering) == disp::kOk) {
            result = disp::createObject(kProgId, &made, &error);
        } else {
            // A class registry that cannot be written (a settings folder
            // that is not writable) costs the registration, not the picture:
            // the components library is part of this program, and its class
            // is made here by ProgID without the registry.
            std::fprintf(stderr,
                         "shutter: %s could not be registered (%s); the picture control is made in this process\n",
                         kServerLibrary, registering.description.c_str());
            result = disp::createLocalObject(ocx::server(), kProgId, &made, &error);
        }
    }
    if (result != disp::kOk) {
        plat::messageBox(std::string(kProgId) + ": " + error.description, kCaption, plat::kMbOk | plat::kMbIconError);
        return nullptr;
    }
    return made;
}

// A late-bound call whose failure the operator sees, as the form run time
// reports an error.
bool succeeded(disp::Result result, const disp::CallError& error) {
    if (result == disp::kOk) return true;
    plat::messageBox(error.description.empty() ? std::string("call failed") : error.description, kCaption,
                     plat::kMbOk | plat::kMbIconError);
    return false;
}

}  // namespace

TShutterForm::TShutterForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8(kCaption));
    kx_ = createControl();
    if (kx_) picture_ = ocx::controlWidget(kx_.get());
    buildControls();
}

TShutterForm::~TShutterForm() {
    // The control's widget is a child of this form; the object outlives it
    // only while this destructor runs.
    if (picture_) picture_->setParent(nullptr);
    picture_ = nullptr;
    kx_.reset();
}

void TShutterForm::buildControls() {
    auto* layout = new QHBoxLayout(this);
    if (picture_) {
        picture_->setParent(this);
        // The control is square at the stored picture size and offers the
        // layout no size of its own: the layout keeps it at that size, and a
        // resize of the window never resizes the picture.
        picture_->setFixedSize(picture_->size());
        layout->addWidget(picture_, 0, Qt::AlignTop);
    }
    auto* side = new QVBoxLayout;
    layout->addLayout(side);

    auto* shutterBox = new QGroupBox(QStringLiteral("Shutter"), this);
    auto* shutterLayout = new QVBoxLayout(shutterBox);
    TrackBar1 = new QSlider(Qt::Vertical, shutterBox);
    TrackBar1->setRange(kShutterMin, kShutterMax);
    TrackBar1->setSingleStep(1);
    TrackBar1->setMinimumHeight(200);
    Label1 = new QLabel(QStringLiteral("Label1"), shutterBox);
    shutterLayout->addWidget(TrackBar1, 1, Qt::AlignHCenter);
    shutterLayout->addWidget(Label1, 0, Qt::AlignHCenter);
    side->addWidget(shutterBox, 1);

    Button1 = new QPushButton(QString::fromUtf8(kLightOn), this);
    side->addWidget(Button1);

    auto* cornerBox = new QGroupBox(QStringLiteral("Ecken abdecken"), this);
    auto* cornerLayout = new QHBoxLayout(cornerBox);
    cornerLayout->addWidget(new QLabel(QStringLiteral("Ecke:"), cornerBox));
    Text2 = new QLineEdit(QStringLiteral("Text2"), cornerBox);
    cornerLayout->addWidget(Text2);
    side->addWidget(cornerBox);

    auto* calibrationBox = new QGroupBox(QString::fromUtf8("Kalibrieren über 2 Linien"), this);
    auto* calibrationLayout = new QHBoxLayout(calibrationBox);
    Start = new QPushButton(QStringLiteral("Start"), calibrationBox);
    Text1 = new QLineEdit(QStringLiteral("2,5"), calibrationBox);
    OK = new QPushButton(QStringLiteral("OK"), calibrationBox);
    calibrationLayout->addWidget(Start);
    calibrationLayout->addWidget(Text1);
    calibrationLayout->addWidget(OK);
    side->addWidget(calibrationBox);

    connect(TrackBar1, &QSlider::valueChanged, this, &TShutterForm::shutterChanged);
    connect(TrackBar1, &QSlider::sliderReleased, this, &TShutterForm::shutterReleased);
    connect(Text2, &QLineEdit::textChanged, this, &TShutterForm::cornerChanged);
    connect(Button1, &QPushButton::clicked, this, &TShutterForm::toggleLighting);
    connect(Start, &QPushButton::clicked, this, &TShutterForm::makeCrosses);
    connect(OK, &QPushButton::clicked, this, &TShutterForm::calibrate);
}

void TShutterForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The picture control has made its window (and started the library)
    // by now: its children are shown before the form.
    if (!loaded_) {
        loaded_ = true;
        load();
    }
}

void TShutterForm::load() {
    shutter_ = static_cast<int16_t>(plat::profileInt("SYSTEM", "AVMShutter", 512, kSettingsFile));
    Label1->setText(QString::number(shutter_));
    {
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setValue(shutter_);
    }
    if (kx_) {
        disp::CallError error;
        succeeded(kx_->put(ocx::kSource, disp::Variant(int32_t{1}), &error), error);
    }
    // Setting the field writes the value back through its change handler.
    Text2->setText(QString::number(plat::profileInt("SYSTEM", "ECKE", 0, kSettingsFile)));
}

void TShutterForm::shutterChanged(int value) {
    shutter_ = static_cast<int16_t>(value);
    const bool written = plat::profileWrite("SYSTEM", "AVMShutter", std::to_string(shutter_), kSettingsFile);
    Label1->setText(QString::number(shutter_));
    const bool dragging = TrackBar1->isSliderDown();
    shutterNotice_.report(written, dragging);
    if (!written && !dragging) showShutterInEffect();
}

void TShutterForm::shutterReleased() {
    shutterNotice_.release();
    if (shutterNotice_.failed()) showShutterInEffect();
}

// The camera takes the stored shutter: slider and label show it again.
void TShutterForm::showShutterInEffect() {
    shutter_ = static_cast<int16_t>(plat::profileInt("SYSTEM", "AVMShutter", 512, kSettingsFile));
    const QSignalBlocker quiet(TrackBar1);
    TrackBar1->setValue(shutter_);
    Label1->setText(QString::number(shutter_));
}

void TShutterForm::cornerChanged(const QString& text) {
    plat::profileWrite("SYSTEM", "ECKE", text.toStdString(), kSettingsFile);  // errors are ignored
}

void TShutterForm::toggleLighting() {
    if (!kx_) return;
    disp::CallError error;
    disp::Variant on;
    if (!succeeded(kx_->get(ocx::kLightTest, &on, &error), error)) return;
    const bool wasOn = on.as<bool>().value_or(false);
    Button1->setText(QString::fromUtf8(wasOn ? kLightOn : kLightOff));
    if (wasOn) {
        // Ends the adjustment that runs inside the earlier click's write.
        succeeded(kx_->put(ocx::kLightTest, disp::Variant(false), &error), error);
        return;
    }
    // The adjustment runs inside this write until it ends; the operator's
    // messages are pumped meanwhile, this form may be closed or destroyed.
    const QPointer<TShutterForm> self(this);
    const std::shared_ptr<disp::Dispatch> kx = kx_;
    adjusting_ = true;
    const disp::Result result = kx->put(ocx::kLightTest, disp::Variant(true), &error);
    if (!self) return;
    adjusting_ = false;
    if (succeeded(result, error)) {
        // The adjustment has ended, however it ended (a second click,
        // Escape, the window closing): the caption follows the control.
        disp::Variant after;
        if (kx->get(ocx::kLightTest, &after, &error) == disp::kOk && !after.as<bool>().value_or(false))
            Button1->setText(QString::fromUtf8(kLightOn));
    }
    if (closePending_) QTimer::singleShot(0, this, &QWidget::close);
}

void TShutterForm::closeEvent(QCloseEvent* event) {
    // A running adjustment has been ended by the picture control as the
    // window closes (the program's close request, which spares the
    // automatic source setting an OK runs: the process ends at once, and the
    // source settings stay as stored).
    if (kx_) {
        disp::CallError error;
        kx_->put(ocx::kLightTest, disp::Variant(false), &error);
    }
    if (adjusting_) {
        // The write above ends the adjustment; the window closes once it has.
        closePending_ = true;
        event->ignore();
        return;
    }
    closePending_ = false;
    event->accept();
}

void TShutterForm::makeCrosses() {
    if (!kx_) return;
    for (int32_t xs : kCrossColumns) {
        int32_t typ = kHFixedCross, nr = 0, ys = kCrossRow, xe = 0, ye = 0, oldrgb = 0, newrgb = kCrossColour;
        float angle = 0, radius = 0, mpx = 0, mpy = 0;
        std::vector<disp::Variant> fields = {
            disp::Variant::ref(typ),   disp::Variant::ref(nr),    disp::Variant::ref(xs),     disp::Variant::ref(ys),
            disp::Variant::ref(xe),    disp::Variant::ref(ye),    disp::Variant::ref(angle),  disp::Variant::ref(radius),
            disp::Variant::ref(mpx),   disp::Variant::ref(mpy),   disp::Variant::ref(oldrgb), disp::Variant::ref(newrgb)};
        disp::Variant result;
        disp::CallError error;
        if (!succeeded(kx_->call(ocx::kICreateObject, fields, &result, &error), error)) return;
    }
}

void TShutterForm::calibrate() {
    const std::optional<float> distance = DecimalNumber(Text1->text());
    if (!distance) {
        plat::messageBox(Text1->text().toStdString() + " ist kein gültiger Zahlenwert", kCaption,
                         plat::kMbOk | plat::kMbIconError);
        return;
    }
    // Micrometres per display pixel; a size that is not above 0 would
    // break every later measurement.
    const double perPixel = *distance / kLineDistancePixels * 1000.0;
    const float size = static_cast<float>(perPixel);
    if (!std::isfinite(size) || !(size > 0.0f)) {
        plat::messageBox(Text1->text().toStdString() + " mm ergibt keine gültige Pixelgröße", kCaption,
                         plat::kMbOk | plat::kMbIconError);
        return;
    }
    if (!kx_) return;
    std::vector<disp::Variant> sizes = {disp::Variant(size), disp::Variant(size)};
    disp::Variant result;
    disp::CallError error;
    if (!succeeded(kx_->call(ocx::kSetKXMyProPix, sizes, &result, &error), error)) return;
    // -1: the record could not be written, the pixel size in effect stays.
    if (result.as<int32_t>().value_or(0) == -1) kxocx::TellNotSaved(kCaption);
}

}  // namespace shutter
