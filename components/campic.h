// The picture control "TKamPic": the window through which a host shows the
// library's picture. It holds no pixels. It owns a platform window of its
// own size (PlatformWindowView) and hands that window and its display scale
// to the core (FG_SETWNDHANDLES); the core composes the shown frame buffer,
// the coordinate grid, the screen objects and the DXF overlay into it, on the
// live thread while the picture is live and on the host's thread otherwise,
// and the control paints a copy of what the core drew.
//
// The first time its window is made (the first resize or show event that
// brings it on screen, or CreateWnd) the control starts the library, hands
// the window over and selects the picture source; every later time does
// nothing more. A control made for a form designer (designing = true) never
// starts the library but still hands its window over and selects the source.
//
// The control is always square: any change of its size makes it height x
// height, stores that side as SYSTEM "PicSize" and returns the view to normal
// zoom. A side stands once it is stored, whatever its size up to the largest
// square the control's screen shows whole; a side below 32 (the smallest
// display size) or above that is never stored, and neither is one the
// settings folder does not take: the control then goes back to the stored
// size. A stored side below 32 or larger than any screen shows whole is read
// as 512. With a still or summed
// picture (Source 0 or 2) the control has the core compose a view when it is
// shown, resized or the source changes; while live the live thread draws
// every frame.
//
// Addresses (MyAddr, PtBits, GetptBits) are pointer-sized. MyAddr is the
// control's number among the live picture controls of the process (never
// reused while the process runs): the overview navigator and the status
// lamp take it to link to the control, and a number of no live control
// links nothing.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ZVK_KXBd.h"
#include "components/ocx_api.h"
#include "components/platformview.h"

namespace kxocx {

class TOverViewPic;

// Colour mode of the picture: grey or false colours.
enum colmode : uint8_t { kx_bw = 0, kx_col = 1 };
// Cursor cross shown or not.
enum curmode : uint8_t { kx_CurOn = 0, kx_CurOff = 1 };
// The cursor-cross mode handed to SCR_DRAWCROSSATXY: small cross or full-length lines.
enum curart : uint8_t { kx_CurSmall = 0, kx_CurBig = 1 };
// Zoom of the view: magnified 128 .. 2, normal, reduced 1/2 .. 1/16.
enum Zoom_t : uint8_t {
    kx_x128 = 0,
    kx_x064 = 1,
    kx_x032 = 2,
    kx_x016 = 3,
    kx_x008 = 4,
    kx_x004 = 5,
    kx_x002 = 6,
    kx_norm = 7,
    kx_d02 = 8,
    kx_d04 = 9,
    kx_d08 = 10,
    kx_d16 = 11,
};

// The display parameters: label font and drawing sizes.
struct ScreenPar_t {
    std::string FontName = "Arial";  // label font
    int32_t FontSize = 20;           // label font height
    int32_t TextMode = 0;            // label background: 1 transparent, 2 opaque
    int32_t GripSize = 5;            // "Pixelabmessung der Ziehquadrate"
    int32_t Size2 = 4;               // "Pixelabmessung der Kreise um Fadenkreuze"
    int32_t Size3 = 4;               // "Pixelabmessung der Fadenkreuze beim Winkelmesserstart"
    int32_t Size4 = 4;               // "Pixelabmessung der Fadenkreuze beim Winkelmesserstop"
    int32_t KMT = 1;                 // 1: label the cross-hairs
    int32_t OBOT = 1;                // 1: draw the cross-hair over the objects
};

// Kind of a host's screen object, and what CreateObject makes for it.
enum TxObjectType : uint8_t {
    kx_dummy = 0,             // nothing
    kx_Cross = 1,             // fixed cross
    kx_fixedCross = 2,        // fixed cross
    kx_HCross = 3,            // fixed cross with full-length lines
    kx_HFixedCross = 4,       // fixed cross with full-length lines
    kx_Window = 5,            // measuring window
    kx_Goniometer = 6,        // goniometer
    kx_Radiusmeter = 7,       // radius meter, with arc angles
    kx_FixedGoniometer = 8,   // goniometer
    kx_FixedRadiusmeter = 9,  // radius meter, never with arc angles
    kx_diffpointsX = 10,      // difference points in x
    kx_diffpointsY = 11,      // difference points in y
    kx_diffpointsDiag = 12,   // difference points on the diagonal
};

// The measuring tasks SetWindowTask hands to the library unchanged: the
// library's own task numbers.
using Txask_t = ::Txask_t;
using enum ::Txask_t;

// The host's description of one screen object. Points are display points of
// the 512 x 512 picture field; colours are COLORREF values (0x00BBGGRR).
struct ScreenObject {
    TxObjectType Typ = kx_dummy;
    int32_t nr = 0;              // 1..50; 0 the cursor cross, 2000 the point chain, 2001 the DXF picture
    int32_t xs = 0, ys = 0;      // first point
    int32_t xe = 0, ye = 0;      // second point; where a selection, move or size works
    float angle = 0.0f;          // goniometers: degrees
    float radius = 0.0f;         // radius meters: millimetres
    float mpx = 0.0f, mpy = 0.0f;  // radius meters: start and end angle of the drawn arc
    int32_t oldrgb = 0;          // colour to return to
    int32_t newrgb = 0;          // colour to draw with
};

class ZVK_KX_OCX_API TKamPic : public PlatformWindowView {
    Q_OBJECT
public:
    // designing: the control sits in a form designer and never starts the library.
    explicit TKamPic(QWidget* parent = nullptr, bool designing = false);
    ~TKamPic() override;

    bool designing() const { return designing_; }
    // Whether the first window creation has started the library.
    bool ready() const { return ready_ != 0; }

    // The window-creation step: the first call starts the library (unless
    // designing), hands the window over, registers the host's message pump,
    // selects Source and takes PtBits; later calls do nothing.
    void CreateWnd();

    // The live picture control whose MyAddr is `number`, or null.
    static TKamPic* liveControl(intptr_t number);

    // ---- Properties ----
    int32_t AutoMeassure() const { return AutoMeassure_; }
    // Non-zero switches the auto-measure on (read back as -1), 0 off.
    void setAutoMeassure(int32_t value);
    intptr_t MyAddr() const { return MyAddr_; }
    QString ZoomText() const { return ZoomText_; }
    void setZoomText(const QString& text) { ZoomText_ = text; }
    intptr_t PtBits() const { return PtBits_; }
    void setPtBits(intptr_t address) { PtBits_ = address; }
    const ScreenPar_t& Screenpar() const { return Screenpar_; }
    void setScreenpar(const ScreenPar_t& value);
    colmode Colormode() const { return Colormode_; }
    void setColormode(colmode value);
    int32_t Source() const { return Source_; }
    // For a summed picture (2, 3) this returns only when the library's exit
    // request ends the summation.
    void setSource(int32_t value);
    Zoom_t ZoomFact() const { return ZoomFact_; }
    // Values above kx_d16 are ignored.
    void setZoomFact(Zoom_t value);
    curmode CursorMode() const { return CursorMode_; }
    void setCursorMode(curmode value) { CursorMode_ = value; }
    curart CursorArt() const { return CursorArt_; }
    void setCursorArt(curart value) { CursorArt_ = value; }
    // True while the lighting adjustment runs; False again once it has
    // ended, however it ended. Before start-up: the value last written.
    bool LightTest() const { return LightTest_; }
    // True runs the lighting adjustment (returns when it ends), False ends a
    // running one. While it runs, Escape wherever the focus is in the host's
    // window ends it, and the host's window closing (or the control being
    // destroyed) ends it through the program's close request (IO_CLOSEPROC).
    void setLightTest(bool value);
    bool LEDTested() const { return LEDTested_; }
    bool AutoLEDTest() const { return AutoLEDTest_; }
    // Switches the LED-test timer.
    void setAutoLEDTest(bool value);
    uint32_t MoveColor() const { return MoveColor_; }
    void setMoveColor(uint32_t colour) { MoveColor_ = colour; }
    // The millimetre coordinate centre relative to the picture centre, in picture pixels.
    float ShiftX() const;
    void setShiftX(float value);
    float ShiftY() const;
    void setShiftY(float value);
    // Micrometres per pixel of the CON record.
    float KXMyProPixX() const;
    float KXMyProPixY() const;

    // The magnification last handed to SCR_ZOOMWINDOW, and the scale code of the window.
    int32_t magnification() const { return magnification_; }
    int32_t scaleCode() const { return scaleCode_; }
    // SYSTEM "PicSize" as last read.
    int32_t pictureSize() const { return pictureSize_; }
    QTimer* measureTimer() const { return measureTimer_; }
    QTimer* ledTimer() const { return ledTimer_; }

    // ---- Methods ----
    // Byte (x, y) of frame buffer 1 at PtBits, rows from the bottom row of
    // the picture; -1 outside 0..511, or while PtBits is not the address the
    // library handed out for frame buffer 1 (a host may write PtBits; nothing
    // is read through an address it wrote).
    int32_t ReadPictureBuffer(int32_t x, int32_t y) const;
    intptr_t GetptBits() const;
    // Hands the window to the library again.
    void SetHandles();
    // SCR_REPAINT.
    void ReDraw();
    // msg non-zero: the library's exit request; 0: its OK request. Returns msg.
    int32_t SendTo(int32_t msg);
    // Writes the pixel sizes into the CON record and has the library re-read
    // it. 0; -2 after a log entry "SetKXMyProPix" for a size that is not
    // finite or not above 0 (the record is then left as it is); -1 when the
    // record could not be written (the sizes in effect stay).
    int32_t SetKXMyProPix(float MyProPixX, float MyProPixY);

    // ---- Object operations (components/campic_objects.cpp) ----
    // Record methods. CreateObject makes the object of obj.Typ at (xs, ys)
    // (a window to (xe, ye)), puts its number (or the library's code) into
    // obj.nr, sets angle, radius and arc angles unless a mouse interaction
    // runs, and remembers for the new number the colour the object is left
    // in (its newrgb when made by call). 0.
    int32_t CreateObject(ScreenObject& obj);
    // Selects the object under (xe, ye), highlighted in the colour remembered
    // for it: nr, Typ; oldrgb := that colour, newrgb := MoveColor. 0 when a
    // valid object was selected, 1 otherwise (newrgb := oldrgb); -2 on an exception.
    int32_t SelectObject(ScreenObject& obj);
    // Deselects object nr: newrgb := oldrgb, nr := the library's answer;
    // 0 when that is a valid number, 1 otherwise; -2 on an exception.
    int32_t DeselectObject(ScreenObject& obj);
    // One step of a drag: object nr follows (xe, ye); its corners come back
    // into xs, ys, xe, ye. The first step after a press starts the drag. 0.
    int32_t MoveObject(ScreenObject& obj);
    // One step of a resize of object nr to (xe, ye); obj is not changed. 0.
    int32_t SizeObject(ScreenObject& obj);
    // SCR_DELETE(nr): 0 or 403.
    int32_t DeleteObject(ScreenObject& obj);

    // The twins with the record's twelve fields by reference: each calls its
    // record method and hands every field back.
    int32_t ICreateObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                          float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb);
    int32_t ISelectObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                          float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb);
    int32_t IDeselectObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                            float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb);
    int32_t IMoveObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                        float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb);
    int32_t ISizeObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                        float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb);
    int32_t IDeleteObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                          float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb);

    // Selects object nr in colour newrgb; Typ follows the reported class
    // (oldrgb is not used). The library's result; -2 on an exception.
    int32_t SelectObjectByNr(int32_t nr, TxObjectType& Typ, int32_t& oldrgb, int32_t& newrgb);
    // Shows a window's grips in colour col (SCR_STARTSIZEOBJECT).
    int32_t ShowDragPonits(int32_t nr, int32_t col);
    // SCR_CLEAR. 0; -2 on an exception.
    int32_t DeleteAllObjects();
    // Gives window nr the task and runs it (SCR_SETWINDOWTASK, arguments one
    // to one). The library's result; -2 on an exception.
    int32_t SetWindowTask(int32_t nr, Txask_t task, int32_t snl, float& R, float& mpx, float& mpy, float& kx,
                          float& ky, float& wi1, float& wi2);
    // Object parameters: picture coordinates (SCR_GETOBJECTPARAMS), millimetres
    // (SCR_GETOBJECTPARAMSREALWORLD, SCR_SETOBJECTPARAMSREALWORLD).
    int32_t GetObjPar(int32_t nr, int32_t& col, float& angle, float& radius, int32_t& x1, int32_t& y1, int32_t& x2,
                      int32_t& y2);
    int32_t GetObjParRealworld(int32_t nr, int32_t& col, float& angle, float& radius, float& x1, float& y1, float& x2,
                               float& y2);
    int32_t SetObjParRealworld(int32_t nr, int32_t col, float angle, float radius, float x1, float y1, float x2,
                               float y2);

    // ---- Files and output (components/campic_files.cpp) ----
    // Every file method takes the file name by reference and hands back the
    // name it used. A name holding " /nd" shows no dialog (the text before it
    // is the name); LoadDXF imports a name followed by " /obj" as screen
    // objects. Failures (a file that cannot be opened, read or written, a
    // raw picture or contour file of another size, a name too long for the
    // library's name buffer) are logged under the method's name and give -2.

    // A file dialog as a file method asks for it: open or save, the filter in
    // Qt's form ("Text (*.a *.b);;Other (*)"), the default suffix, the name it
    // starts with and the folder it opens in (the control's file dialog
    // folder; empty: where Qt's dialog opens by itself, the working folder at
    // first). A preset that names a folder opens in that folder.
    struct FileDialogRequest {
        bool save = false;
        QString filter;
        QString defaultSuffix;
        QString preset;
        QString folder;
    };
    // Shows a file dialog owned by the control and answers the chosen file,
    // or nothing when the operator cancelled it (the method then writes and
    // reads nothing, and the host gets an empty name back).
    using FileDialogHook = std::function<std::optional<QString>(TKamPic& owner, const FileDialogRequest& request)>;
    // Replaces the file dialog of every control; an empty hook brings back
    // Qt's QFileDialog.
    static void setFileDialogHook(FileDialogHook hook);
    // The folder this control's file dialogs open in when their name names
    // none, and the library's DXF chooser that LoadDXF opens; empty (the
    // default): where Qt's dialog opens by itself, and the chooser in the
    // library's folder.
    void setFileDialogFolder(const QString& folder) { fileDialogFolder_ = folder; }
    const QString& fileDialogFolder() const { return fileDialogFolder_; }

    // Whether a dialog is wanted: true for an empty name or one without
    // " /nd"; a name holding " /nd" becomes the text before it (false).
    bool WithDialog(QString& fnam);
    // Freezes the picture (Source 0, once the live pass under way has
    // finished) and writes frame buffer 1 as a raw picture file (262144
    // bytes, bottom row first). 0.
    int32_t SavePicDlg(QString& fnam);
    // Freezes the picture likewise and reads a raw picture file into frame buffer 1. 0.
    int32_t LoadPicDlg(QString& fnam);
    // The next shown picture goes to the bitmap or AVI file; "stop" is handed
    // on at once. SCR_COPYPICTTOFILE's result, or 0 without a name.
    int32_t SaveBitmapDlg(QString& fnam);
    // Finds the workpiece's edge within 240 pixels of the centre and writes
    // it as a contour file of 24016 bytes (count 0 when there is none). 0.
    int32_t SaveContour(QString& fnam);
    // Reads a contour file and shows its points as the point chain in blue. 0;
    // -2 for a file whose point count lies outside 0..2001.
    int32_t LoadContour(QString& fnam);
    // Writes the screen objects as DXF (a dialog for an empty name). 0.
    int32_t SaveObjsAsDXF(QString& fnam);
    // Loads a drawing as overlay (DXF_SELECT's result) or, with " /obj",
    // imports it as screen objects (0); fnam becomes the name the library
    // ended with.
    int32_t LoadDXF(QString& fnam);
    // Hide / show the DXF overlay. 0.
    int32_t HideDXF();
    int32_t Showdxf();
    // The next shown picture goes to the default printer: PrintPic with
    // 10 mm margins as a square picture, print with the margins (mm) and the
    // square choice (not 0: square) given. SCR_PRINT's result.
    int32_t PrintPic();
    int32_t print(float leftBorder, float rightBorder, float topBorder, float bottomBorder, int32_t squarePicture);

    // ---- Dialogs (components/campic_dialogs.cpp) ----
    // Opens the display-parameter dialog on a copy of Screenpar and answers
    // its result (1). The dialog applies its settings to the library itself;
    // Screenpar keeps its value. -2 after a log entry "ScreenParamDlg".
    int32_t ScreenParamDlg();
    // Opens the CON-record dialog. 0; -2 after a log entry "KXParamDlg".
    int32_t KXParamDlg();

    // ---- Mouse interaction (components/campic_mouse.cpp) ----
    // The by-mouse methods arm the control, then wait, processing the
    // application's messages, until the operator ends the interaction with a
    // button release (or a click for select and deselect) or with Escape, and
    // hand the pending object back in obj. 0 when it ended normally, -1 when
    // Escape ended it (one press wherever the focus is in the host's window;
    // a drag under way puts its object back where the drag started) or the
    // host's window closed or went hidden (or the control was destroyed while
    // waiting: obj is then left as it was).
    // CreateObjectByMouse arms the kind obj.Typ: crosses are made on the
    // click, two-point objects dragged out between press and release; the
    // object is drawn in obj.oldrgb and finally in obj.newrgb (0: blue), the
    // drag in obj.newrgb. -2 after a log entry "ICreateObjectByMouse".
    int32_t CreateObjectByMouse(ScreenObject& obj);
    // Select or deselect the object clicked on; move or resize the object
    // under the press while the button is held. The drag colour is MoveColor.
    int32_t SelectObjectByMouse(ScreenObject& obj);
    int32_t DeselectObjectByMouse(ScreenObject& obj);
    int32_t MoveObjectByMouse(ScreenObject& obj);
    int32_t SizeObjectByMouse(ScreenObject& obj);
    // The twins with the record's twelve fields by reference.
    int32_t ICreateObjectByMouse(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                                 float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb,
                                 int32_t& newrgb);
    int32_t ISelectObjectByMouse(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                                 float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb,
                                 int32_t& newrgb);
    int32_t IDeselectObjectByMouse(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe,
                                   int32_t& ye, float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb,
                                   int32_t& newrgb);
    int32_t IMoveObjectByMouse(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                               float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb);
    int32_t ISizeObjectByMouse(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                               float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb);

    // The cursor cross in millimetres, as the last movement left it.
    float cursorXmm() const { return cursorX_; }
    float cursorYmm() const { return cursorY_; }

protected:
    // Pointer movements, presses and releases (a left release over the
    // control is also a click); Escape key events feed the platform's Escape
    // flag. None lets an exception into the event loop.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

public:

    // ---- Timers and procedures (components/campic_timers.cpp) ----
    // One LED test: False before start-up or with more than 32 dark pixels
    // in the last picture read; otherwise KX_LEDTEST, True on its success
    // (LEDTested then stays True). Raises OnLEDTestResult once started.
    bool TestLED();
    // The pixel-size calibration against the nominal distances cx, cy (mm);
    // act receives its progress value; actval is not used. Its result
    // (0, -1, 8, 9); -2 after a log entry "CalibrateHole".
    int32_t CalibrateHole(float& cx, float& cy, int32_t& act, QString& actval);
    // The measure timer's tick: while the auto-measure is on, runs the six
    // edge and distance tasks on the measuring window and reports the one
    // whose result point lies nearest the coordinate centre (OnMeassureResult).
    void measureTick();
    // The LED timer's tick: TestLED; after its first success every 10 s.
    void ledTick();

    // ---- Overview navigator (components/overview.cpp) ----
    // The linked navigator, or null.
    TOverViewPic* overview() const;
    // The navigator's pointer state kept in the control: the last pointer
    // position on its panel, the pressed button (0 left, 1 right, 2 middle;
    // 2 also none), the shift state of the press and the requested zoom centre.
    int32_t overviewLastX() const { return overviewLastX_; }
    int32_t overviewLastY() const { return overviewLastY_; }
    uint8_t overviewButton() const { return overviewButton_; }
    uint8_t overviewShift() const { return overviewShift_; }
    int32_t overviewCentreX() const { return overviewCentreX_; }
    int32_t overviewCentreY() const { return overviewCentreY_; }

Q_SIGNALS:
    // A left button released over the control, raised before the release reaction.
    void OnClick();
    // dummy carries no meaning for the receiver.
    void OnLEDTestResult(int32_t& dummy, int32_t& state);
    void OnMeassureResult(int32_t& dummy, int32_t& Typ, int32_t& state, float& xr, float& yr);
    void OnMMove(int32_t& dummy, int32_t& x, float& xr, int32_t& y, float& yr);
    void OnMDown(int32_t& dummy, int32_t& btn, int32_t& shift, int32_t& x, int32_t& y);
    void OnMUp(int32_t& dummy, int32_t& btn, int32_t& shift, int32_t& x, int32_t& y);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void handHandles();
    // Has the library compose a view when nothing live draws one (Source 0 or 2).
    void composeView();

    const bool designing_;
    QTimer* measureTimer_ = nullptr;
    float cursorX_ = 0.0f, cursorY_ = 0.0f;  // cursor cross in millimetres
    QTimer* ledTimer_ = nullptr;
    intptr_t MyAddr_ = 0;
    uint8_t ready_ = 0;
    bool creating_ = false;  // the first window creation is running
    int32_t Source_ = 0;
    colmode Colormode_ = kx_bw;
    curmode CursorMode_ = kx_CurOn;
    curart CursorArt_ = kx_CurSmall;
    int32_t scaleCode_ = 0;
    int32_t magnification_ = 1;
    Zoom_t ZoomFact_ = kx_norm;
    int zoomSide_ = 0;  // side the zoom setter resized to, until its resize event arrives
    bool LightTest_ = false;
    bool lightAdjusting_ = false;  // the lighting adjustment runs (one at a time)
    bool LEDTested_ = false;
    bool AutoLEDTest_ = false;
    int32_t interactionState_ = -1;  // idle
    std::array<int32_t, 1001> colourMemory_{};  // colour remembered per object number
    uint32_t MoveColor_ = 0xC0C0C0;
    ScreenPar_t Screenpar_;
    int32_t AutoMeassure_ = 0;
    int32_t pictureSize_ = 512;
    QString ZoomText_;
    QString fileDialogFolder_;
    intptr_t PtBits_ = 0;
    TDebugBlock* debugBlock_ = nullptr;
    uint8_t overviewButton_ = 2;  // none
    uint8_t overviewShift_ = 0;
    int32_t overviewLastX_ = 0, overviewLastY_ = 0;
    int32_t overviewCentreX_ = 0, overviewCentreY_ = 0;
    QPointer<TOverViewPic> overview_;
    friend class TOverViewPic;  // links itself and keeps its pointer state here
    // The window handed as overview window: the navigator's panel, or the control's own.
    int32_t overviewWindow() const;
    // Shows or hides a navigator whose InvisibleOn1 is set, by the magnification.
    void followMagnification();
    // Takes a number among the live controls (constructor), gives it back (destructor).
    void enrolLive();
    void withdrawLive();

    // ---- State of the object operations ----
    // Of the mouse interaction, read and advanced by the object operations:
    uint8_t interactionFlag_ = 0;  // 1 while a by-mouse method waits
    int32_t moveCounter_ = 0;      // steps of the current drag; 0 after a press
    int32_t dragColour_ = 0;       // colour of objects being dragged
    friend struct TKamPicObjectsProbe;  // test access to the interaction state

    // ---- State of the files and output ----
    void stillPicture();  // the still picture the raw picture files work on (Source 0)

    // ---- State of the mouse interaction ----
    // Called once by the constructor: pointer movements without a button
    // pressed and the Escape key reach the control.
    void initMouseInteraction();
    // The movement, press, click and release reactions.
    void movementReaction(int32_t X, int32_t Y);
    void pressReaction(int32_t btn, int32_t shift, int32_t X, int32_t Y);
    void clickReaction();
    void releaseReaction(int32_t btn, int32_t shift, int32_t X, int32_t Y);
    // Waits while the interaction flag is 1; then hands the pending object
    // back. 0; -1 on Escape, when the host's window closes or goes hidden, or
    // when the control was destroyed meanwhile.
    int32_t waitForInteraction(ScreenObject& obj);
    // Puts the object of a drag under way back where the drag started and ends the drag.
    void abandonDrag();
    // Arms a select, deselect, move or size interaction, waits, restores the cursor.
    int32_t byMouseWithMoveColour(ScreenObject& obj, int32_t state, Qt::CursorShape shape);
    ScreenObject pending_;     // the object being worked on
    uint8_t mouseDown_ = 0;    // 1 between a press and its release
    // Where the drag under way started, in picture points: the press and the
    // object's corners then (known: the library gave them).
    struct DragStart {
        bool known = false;
        int32_t pressX = 0, pressY = 0;
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    DragStart dragStart_;
    friend struct TKamPicMouseProbe;  // test access to the interaction state

    // ---- State of the timers and procedures ----
    // Marks a procedure of the control that pumps the host's messages (or a
    // tick running): a timer tick that falls inside is skipped rather than
    // run inside it. Safe when the control is destroyed meanwhile.
    class PumpingScope {
    public:
        explicit PumpingScope(TKamPic* control);
        ~PumpingScope();
        PumpingScope(const PumpingScope&) = delete;
        PumpingScope& operator=(const PumpingScope&) = delete;

    private:
        QPointer<TKamPic> control_;
    };
    int32_t pumping_ = 0;  // procedures and ticks under way
    int32_t measuringWindow_ = 0;            // number of the auto-measure window
    float finalKx_ = 0.0f, finalKy_ = 0.0f;  // the chosen task's re-run results
    float taskR_ = 0.0f, taskWi1_ = 0.0f, taskWi2_ = 0.0f, taskMpx_ = 0.0f, taskMpy_ = 0.0f;  // scratch
    std::array<float, 16> taskKx_{};  // each task's last result point in mm
    std::array<float, 16> taskKy_{};
    ScreenObject autoMeasureWindow_;  // the record the measuring window is made from
};

}  // namespace kxocx
