// The test bench's main form "TForm1": every feature of the system on one
// window. The picture control fills the left panel; the right panel holds
// the pages "&Setup", "&Messen", "&Objekte", "Kalibrieren", "Zoom" and "DXF",
// the "Ende" button, "AutoLED", the zoom buttons, the picture size group
// "Kamerabild" with "halbton", the overview navigator (always shown) and the
// status lamp, both linked to the picture control. The menu offers the picture, contour and DXF files and
// printing.
//
// Everything runs on the GUI thread. The angle loop ("senkrecht stellen"),
// the continuous measurement ("Dauermessen"), the summed picture ("SUMME")
// and the by-mouse methods keep the form responsive by processing messages;
// "cancel" ends the first three. Closing the window while one of them runs
// ends it first and closes once it has returned; a second click on a button
// whose loop runs starts no second loop.
//
// Number fields are converted without a check: a text that is not a number
// shows the conversion error in an error box and the action does not run.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <functional>

#include "components/campic.h"
#include "components/led.h"
#include "components/pardlg.h"
#include "components/overview.h"

namespace kxtest {

// The application's title, also the caption of its error boxes.
inline constexpr const char* kApplicationTitle = "KX- Testprogramm";

// The picture's side at the start, the margin right of it, and the form's
// height at the start where the screen has room for it.
inline constexpr int kPictureSide = 512;
inline constexpr int kPictureMargin = 16;
inline constexpr int kFormHeight = 940;
// The picture sides of "512 x 512", "786 x 786" and "1024x1024".
inline constexpr int kFixedPictureSides[3] = {kPictureSide, 786, 1024};

class TForm1 : public QMainWindow {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- The controls (tests drive the form through them) ----
    QWidget* picturePanel;  // the rest of the form: the picture control at (8, 16)
    kxocx::TKamPic* pic;
    kxocx::TOverViewPic* ov;  // the overview navigator
    kxocx::TLED* led;         // the status lamp

    QTabWidget* PageControl1;
    QPushButton* EndeButton;
    QCheckBox* AutoLEDBox;
    QPushButton* ZoomButtons[5];  // "x 1", "x 2", "x 4", "x 8", "x 16"
    QGroupBox* KamerabildGroup;
    QRadioButton* SizeButtons[4];  // "512 x 512", "786 x 786", "1024x1024", "autosize"
    QCheckBox* HalbtonBox;

    // Page "&Setup"
    QPushButton* LiveButton;
    QPushButton* StandbildButton;
    QPushButton* BwButton;
    QPushButton* FarbeButton;
    QPushButton* LightLinesButton;  // "Beleuchtungslinien"
    QPushButton* ColoursButton;     // "Farben einstellen"
    QPushButton* DeleteAllButton;   // "alles löschen"
    QLabel* ShutterLabel;
    QSlider* ShutterSlider;
    QLineEdit* ShutterField;
    QLabel* GainLabel;
    QSlider* GainSlider;
    QLineEdit* GainField;
    QLineEdit* CamAddressField;
    QPushButton* SwitchButton;
    QLineEdit* ShiftXField;  // "Fadenkreuz-Mittelpunkt"
    QLineEdit* ShiftYField;
    QPushButton* ShiftButton;  // "Fadenkr-Mi."
    QLineEdit* empx;           // "µ pro Pixel"
    QLineEdit* empy;

    // Page "&Messen"
    QPushButton* WindowButton;  // "Messfenster festlegen"
    QPushButton* UprightButton;  // "senkrecht stellen"
    QPushButton* CancelButton;
    QPushButton* TaskButtons[3];  // edges, corner, all radii
    QGroupBox* MessenGroup;
    QRadioButton* MessenItems[3];  // "einmal", "SUMME", "Dauermessen"
    QButtonGroup* MessenButtons;
    QGroupBox* FrequenzGroup;
    QRadioButton* FrequenzItems[3];  // 0,1 s, 1 s, 10 s
    QLineEdit* ResultXField;
    QLineEdit* ResultYField;
    QPushButton* ZeroButton;   // "\"0\""
    QPushButton* ClearButton;  // "clear"
    QPushButton* AutoMeasureButton;  // "autom. Messen"
    QPlainTextEdit* Log;
    QPushButton* Button27;

    // Page "&Objekte"
    QToolButton* GoniometerButton;    // "manueller Winkelmesser"
    QToolButton* RadiusmeterButton;   // "manueller Radienmesser"
    QToolButton* SizeObjectButton;
    QToolButton* MoveObjectButton;
    QLineEdit* MpxField;  // "MPX"
    QLineEdit* MpyField;  // "MPY"
    QLineEdit* RadField;  // "Rad."
    QLineEdit* W1Field;
    QLineEdit* W2Field;
    QPushButton* PlaceRadiusButton;  // "anlegen"

    // Page "Kalibrieren"
    QLineEdit* CalibXField;
    QLineEdit* CalibYField;
    QPushButton* CalibrateButton;
    QLineEdit* CalibResultField;
    QPushButton* BallButton;  // "Kalibrieren Kugel"
    QLineEdit* DiameterField;
    QPushButton* CancelButton2;

    // Page "Zoom"
    QLineEdit* ZoomCentreXField;  // "Zoom-Zentrum" (mm)
    QLineEdit* ZoomCentreYField;
    QPushButton* ZoomCentreButton;  // "SetZoomCenter"
    QLineEdit* GainPresetField;
    QPushButton* GainButton;  // "Verstärkung"

    // Page "DXF"
    QLineEdit* DxfXField;
    QLineEdit* DxfYField;
    QLineEdit* DxfAngleField;
    QPushButton* DxfMoveButton;  // "DXF-Verschieben"

    // ---- State of the form ----
    kxocx::ScreenObject win;  // the measuring window of "Messfenster festlegen" / "senkrecht stellen"
    float kx = 0.0f, ky = 0.0f, wi1 = 0.0f, wi2 = 0.0f;  // task results
    int32_t resultCode = 0;  // last SetWindowTask result
    kxocx::Txask_t task = kxocx::kx_Winkel;  // task of the measuring modes
    uint8_t stopFlag = 0;
    double offsetX = 0.0, offsetY = 0.0;  // zero offsets
    double lastX = 0.0, lastY = 0.0;      // last results of the continuous measurement
    kxocx::ScreenObject ballWindow;

    // The kinds of loop, one bit each.
    enum LoopKind : unsigned {
        kAngleLoop = 1,        // "senkrecht stellen"
        kContinuousLoop = 2,   // "Dauermessen"
        kSumLoop = 4,          // "SUMME"
        kByMouse = 8,          // a by-mouse method (objects, the ball window)
        kLightLoop = 16,       // the lighting adjustment
        kCalibration = 32,     // "Kalibrieren"
    };

    // Whether a loop or a by-mouse method of the form runs now.
    bool loopRunning() const { return runningLoops_ != 0; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRightPanel();
    QWidget* buildSetupPage();
    QWidget* buildMessenPage();
    QWidget* buildObjektePage();
    QWidget* buildKalibrierenPage();
    QWidget* buildZoomPage();
    QWidget* buildDxfPage();
    void buildMenu();
    void formCreate();

    // Runs an action; a conversion error shows in an error box.
    void guarded(const std::function<void()>& action);
    // Runs a loop or a by-mouse method of the kind given: nothing when one of
    // that kind runs already; a close asked for meanwhile happens afterwards.
    void runLoop(LoopKind kind, const std::function<void()>& loop);
    // Processes messages for ms milliseconds.
    void pumpFor(int ms);
    // Asks every running loop and procedure to end.
    void endLoops();

    // The values in effect into the fields and sliders.
    void showPixelSizes();
    void showCameraSettings();
    // Follows changes of the settings made outside the form's fields.
    void followSettings();
    // The panel big enough for the picture at the chosen size.
    void fitPicture(int side);
    // The panel, the form and the size buttons as the picture's size in
    // effect needs them.
    void showPictureSize();
    // The largest picture side with which the form fits whole on the free
    // area of its screen.
    int largestFittingSide() const;
    // The form as large as the picture side needs (larger or smaller than
    // now), and whole on the free area of its screen.
    void fitForm(int side);

    // Settings of the form.
    static int32_t readShutter();
    static bool writeShutter(int32_t value);
    static int32_t readGain();
    // Writes the gain and, once it is saved, sets the camera to it.
    static bool writeGain(int32_t value);
    static QString readCamAddress();
    static void writeCamAddress(const QString& address);

    // Actions.
    // byOperator: a change the operator made, told once when it is not saved.
    void shutterChanged(int position, bool byOperator = true);
    void gainChanged(int position, bool byOperator = true);
    void setPictureSize();
    void autoMeasure();
    void calibrate();
    void cancel();
    void ballCalibration();
    void diameterLeft();
    void uprightLoop();
    void defineWindow();
    void measuringMode(int item);
    void measureOnce();
    void summedPicture();
    void continuousMeasurement();
    void objectByMouse(kxocx::TxObjectType typ, int32_t colour, int which);
    void placeRadiusmeter();
    void shiftCrossHair();
    void pixelSizeLeft();
    void switchCamera();
    void listPictureBytes();
    void moveDxf();
    void fileAction(int which);

    unsigned runningLoops_ = 0;  // kinds of loop running (bits)
    bool closeWanted_ = false;   // a close waits for the loops to end
    QTimer* exitPulse_ = nullptr;  // repeats the requests to end until the loops have ended
    QTimer* settingsWatch_ = nullptr;
    QWidget* rightPanel_ = nullptr;  // the pages, "Ende", zoom, "Kamerabild", navigator and lamp
    float shownPixX_ = 0.0f, shownPixY_ = 0.0f;  // the pixel sizes the fields show
    int32_t shownShutter_ = -1, shownGain_ = -1;  // the settings the sliders last followed
    kxocx::UnsavedNotice shutterNotice_{kApplicationTitle};
    kxocx::UnsavedNotice gainNotice_{kApplicationTitle};
    kxocx::UnsavedNotice sizeNotice_{kApplicationTitle};
};

}  // namespace kxtest
