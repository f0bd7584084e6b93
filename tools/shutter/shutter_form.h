// The camera settings tool's window "Settings for FireWire-Cam": the live
// picture in the picture control ZVK_KX at the left, created by its ProgID
// and driven late-bound by DISPID only (Source, LightTest, SetKXMyProPix,
// ICreateObject); beside it the shutter slider, the lighting-adjustment
// button, the corner mask and the calibration over two lines 400 display
// pixels apart. Settings are SYSTEM "AVMShutter" and "ECKE" of "zvk_kx.ini".
//
// The lighting adjustment runs inside the click that starts it; Escape
// wherever the focus is in the window ends it (the picture control watches
// the window), and so does the window closing. The button's caption follows.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "components/pardlg.h"
#include "platform/dispatch.h"

namespace shutter {

// The slider's range: the test bench's shutter range, in steps of 1.
constexpr int kShutterMin = 0;
constexpr int kShutterMax = 3000;
// The two calibration crosses stand this many display pixels apart.
constexpr double kLineDistancePixels = 400.0;

class TShutterForm : public QWidget {
    Q_OBJECT
public:
    // Creates the picture control by ProgID; without it the window shows
    // its controls but has no picture (control() is null).
    explicit TShutterForm(QWidget* parent = nullptr);
    ~TShutterForm() override;

    disp::Dispatch* control() const { return kx_.get(); }
    QWidget* pictureWidget() const { return picture_; }
    int16_t shutterValue() const { return shutter_; }
    bool adjusting() const { return adjusting_; }

    QSlider* TrackBar1 = nullptr;    // shutter
    QLabel* Label1 = nullptr;        // shutter value
    QPushButton* Button1 = nullptr;  // "Beleuchtungslinien einschalten"
    QLineEdit* Text2 = nullptr;      // "Ecke:"
    QPushButton* Start = nullptr;    // the two crosses
    QLineEdit* Text1 = nullptr;      // distance of the two lines in mm
    QPushButton* OK = nullptr;       // pixel size from the distance

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void load();
    void shutterChanged(int value);
    void shutterReleased();
    void showShutterInEffect();
    void cornerChanged(const QString& text);
    void toggleLighting();
    void makeCrosses();
    void calibrate();

    std::shared_ptr<disp::Dispatch> kx_;
    QWidget* picture_ = nullptr;
    int16_t shutter_ = 512;
    kxocx::UnsavedNotice shutterNotice_{"Settings for FireWire-Cam"};
    bool loaded_ = false;
    bool adjusting_ = false;     // the lighting adjustment runs inside the property write
    bool closePending_ = false;  // closing waits for the adjustment to end
};

}  // namespace shutter
