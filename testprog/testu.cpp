// The bench form: its controls, their places and the start of the form.
// The actions behind the controls are in testu_actions.cpp.
#include "testprog/testu.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "ZVK_FGd.h"
#include "ZVK_KXBd.h"
#include "components/pardlg.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "testprog/testu_numbers.h"

namespace kxtest {

namespace {

// Lower bound for the right panel's width; the constructor uses the larger of this and the panel's
// minimum size hint, so a hint of 300 gives 300 and a hint of 250 gives 273.
constexpr int kRightPanelWidth = 273;  // at least; wider where its texts need it
// Side of the square overview navigator, in pixels; it is fixed so the navigator never grows with
// the layout.
constexpr int kNavigatorSide = 129;
// Side of the square status lamp, in pixels.
constexpr int kLampSide = 25;
// Offset of the picture control inside the picture panel; the panel's minimum size adds it to the
// picture side, so at the start the panel is at least 8 + 512 = 520 pixels wide.
constexpr int kPictureLeft = 8;
// Vertical offset of the picture control; with kPictureSide the panel is at least 16 + 512 = 528
// pixels high.
constexpr int kPictureTop = 16;
// Size of the buffer the library writes its identification text into, counted in chars including
// the terminating zero.
constexpr int kIdentificationChars = 1001;
// Period at which endLoops is called again while loops still run, so repeated end requests reach
// procedures that only look for them later.
constexpr int kExitPulseMs = 50;
// Period at which followSettings compares the stored settings with what the form shows.
constexpr int kSettingsWatchMs = 500;

// Text of the "Kalibrieren" page listing the order of steps for a new setup; it is shown
// word-wrapped.
const char* const kCalibrationInstructions =
    "Reihenfolge bei einem neuen Aufbau:\n"
    "1. Beleuchtung einstellen\n"
    "2. Mittelpunkt durch Drehen um 0 messen\n"
    "   (Guppy: der Sensor hat 780 x 582 Pixel)\n"
    "3. Beleuchtung nochmals einstellen\n"
    "4. Vorkalibrieren\n"
    "5. Mittelpunkt nochmals messen\n"
    "6. \"senkrecht stellen\"\n"
    "7. \"Kalibrieren\"\n"
    "FERTIG";

// Asks the library who it is: the buffer is zero-filled before the call and decoded as UTF-8 up to
// the first zero. formCreate uses the result as the window title and to decide which camera
// controls to show.
QString identification() {
    char text[kIdentificationChars] = {};
    ZVK_FGCARD_WHOAREYOU(text);
    return QString::fromUtf8(text);
}

// Small factories for the controls of the pages; each new control is owned by the given parent, so
// Qt deletes it with the form.
QPushButton* button(const QString& caption, QWidget* parent) { return new QPushButton(caption, parent); }

QLineEdit* field(const QString& preset, QWidget* parent) { return new QLineEdit(preset, parent); }

QRadioButton* radio(const QString& caption, QWidget* parent) { return new QRadioButton(caption, parent); }

// A row: a label and its field.
void addLabelled(QGridLayout* grid, int row, const QString& label, QWidget* widget, int column = 0) {
    // The label is created without a parent and is reparented to the grid's widget when it is
    // added; the labelled control goes in the next column, so column 0 gives label in 0 and field
    // in 1.
    grid->addWidget(new QLabel(label), row, column);
    grid->addWidget(widget, row, column + 1);
}

}  // namespace

// Builds the central row, with the picture panel on the left and the right panel holding the
// pages, the bottom box and the menu. It then creates both timers, sizes the form for the start
// picture and only then calls formCreate, which needs every control to exist.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    picturePanel = new QWidget(central);
    // The panel is never smaller than the picture at its start size plus its offset, 520 x 528
    // pixels.
    picturePanel->setMinimumSize(kPictureLeft + kPictureSide, kPictureTop + kPictureSide);
    // The picture control is a child of the panel and is placed by position, not by a layout, so
    // it keeps its own size.
    pic = new kxocx::TKamPic(picturePanel);
    pic->move(kPictureLeft, kPictureTop);
    // Lets eventFilter see the panel's resizes, which resize the picture while "autosize" is
    // chosen.
    picturePanel->installEventFilter(this);
    // Stretch factor 1 gives all extra width to the picture panel; the right panel gets a fixed
    // width further down.
    row->addWidget(picturePanel, 1);

    auto* right = new QWidget(central);
    row->addWidget(right);
    setCentralWidget(central);

    // The six pages hold the form's actions; each build function returns a page without a parent
    // and addTab takes ownership of it.
    PageControl1 = new QTabWidget(right);
    // Every page's caption is shown whole: no scroll arrows, no elided texts.
    PageControl1->setUsesScrollButtons(false);
    PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    rightLayout->addWidget(PageControl1, 1);
    // The ampersand marks the caption's mnemonic letter, so the page can be chosen from the
    // keyboard with Alt and that letter.
    PageControl1->addTab(buildSetupPage(), QStringLiteral("&Setup"));
    PageControl1->addTab(buildMessenPage(), QStringLiteral("&Messen"));
    PageControl1->addTab(buildObjektePage(), QStringLiteral("&Objekte"));
    PageControl1->addTab(buildKalibrierenPage(), QStringLiteral("Kalibrieren"));
    PageControl1->addTab(buildZoomPage(), QStringLiteral("Zoom"));
    PageControl1->addTab(buildDxfPage(), QStringLiteral("DXF"));
    // buildRightPanel creates its box without a parent, so the box belongs to nothing until the
    // next line adds it.
    buildRightPanel();
    // EndeButton's parent is that box, so this puts the whole bottom box, with Ende, AutoLED,
    // zoom, Kamerabild, navigator and lamp, under the pages and reparents it into the right panel.
    rightLayout->addWidget(EndeButton->parentWidget());
    buildMenu();
    // The panel keeps its width; where the texts of the desktop's font need
    // more than the 273 pixels, it is as wide as they need.
    right->setFixedWidth(std::max(kRightPanelWidth, right->minimumSizeHint().width()));
    // Kept so that other methods of the form can reach the right panel.
    rightPanel_ = right;

    // Started by endLoops and stopped by runLoop once the last loop has returned; each timeout
    // asks the running loops to end again.
    exitPulse_ = new QTimer(this);
    exitPulse_->setInterval(kExitPulseMs);
    connect(exitPulse_, &QTimer::timeout, this, [this] { endLoops(); });
    // Started at the end of formCreate and stopped in closeEvent only when the form really closes.
    settingsWatch_ = new QTimer(this);
    settingsWatch_->setInterval(kSettingsWatchMs);
    connect(settingsWatch_, &QTimer::timeout, this, [this] { followSettings(); });

    // Makes the form big enough for the start picture side before formCreate sets the picture up.
    fitForm(kPictureSide);
    // Must come last: it reads and writes the controls and the picture control created above.
    formCreate();
}

TForm1::~TForm1() = default;

// Builds the box below the pages: Ende and AutoLED, the zoom row, the picture size group and the
// navigator with the lamp. It returns nothing; the constructor finds the box through EndeButton.
void TForm1::buildRightPanel() {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);

    EndeButton = button(QStringLiteral("Ende"), box);
    AutoLEDBox = new QCheckBox(QStringLiteral("AutoLED"), box);
    grid->addWidget(EndeButton, 0, 0);
    grid->addWidget(AutoLEDBox, 0, 1);

    auto* zoomRow = new QHBoxLayout;
    // Captions and zoom factors pair up by index and both hold five entries, matching
    // ZoomButtons[5].
    const char* zoomCaptions[] = {"x 1", "x 2", "x 4", "x 8", "x 16"};
    const kxocx::Zoom_t zooms[] = {kxocx::kx_norm, kxocx::kx_x002, kxocx::kx_x004, kxocx::kx_x008,
                                   kxocx::kx_x016};
    for (int i = 0; i < 5; ++i) {
        ZoomButtons[i] = button(QString::fromLatin1(zoomCaptions[i]), box);
        ZoomButtons[i]->setMinimumWidth(40);
        zoomRow->addWidget(ZoomButtons[i]);
        // Copied for each pass so that each button's lambda holds its own zoom factor, not the
        // loop variable.
        const kxocx::Zoom_t zoom = zooms[i];
        connect(ZoomButtons[i], &QPushButton::clicked, this, [this, zoom] { pic->setZoomFact(zoom); });
    }
    grid->addLayout(zoomRow, 1, 0, 1, 2);

    KamerabildGroup = new QGroupBox(QStringLiteral("Kamerabild"), box);
    auto* sizes = new QGridLayout(KamerabildGroup);
    const char* sizeCaptions[] = {"512 x 512", "786 x 786", "1024x1024", "autosize"};
    // Places the four radios two per row: index 0 goes to (0,0), 1 to (0,1), 2 to (1,0) and 3 to
    // (1,1). They share one parent, so Qt makes them mutually exclusive.
    for (int i = 0; i < 4; ++i) {
        SizeButtons[i] = radio(QString::fromLatin1(sizeCaptions[i]), KamerabildGroup);
        sizes->addWidget(SizeButtons[i], i / 2, i % 2);
        // All four radios use the same handler, setPictureSize.
        connect(SizeButtons[i], &QRadioButton::clicked, this, [this] { setPictureSize(); });
    }
    // "512 x 512" is checked at the start, matching kPictureSide.
    SizeButtons[0]->setChecked(true);
    HalbtonBox = new QCheckBox(QStringLiteral("halbton"), KamerabildGroup);
    // The halftone box stays hidden, but its handler is still connected.
    HalbtonBox->setVisible(false);
    // Row 2 lies below the two rows of size radios.
    sizes->addWidget(HalbtonBox, 2, 0);
    grid->addWidget(KamerabildGroup, 2, 0, 1, 2);

    // The navigator appears only while the picture is magnified (the picture
    // control shows and hides it); its place stays free meanwhile.
    auto* places = new QHBoxLayout;
    // The navigator is a child of the box with a fixed square size.
    ov = new kxocx::TOverViewPic(box);
    ov->setFixedSize(kNavigatorSide, kNavigatorSide);
    QSizePolicy keepPlace = ov->sizePolicy();
    // While hidden the navigator still holds its space, so the lamp does not move when the
    // navigator is shown or hidden.
    keepPlace.setRetainSizeWhenHidden(true);
    ov->setSizePolicy(keepPlace);
    led = new kxocx::TLED(box);
    led->setFixedSize(kLampSide, kLampSide);
    places->addWidget(ov);
    places->addStretch(1);
    // The stretch between the two pushes the lamp to the right edge, and it sits at the bottom of
    // the row.
    places->addWidget(led, 0, Qt::AlignBottom);
    grid->addLayout(places, 3, 0, 1, 2);

    // The lighting test is switched off before close(); closeEvent then either closes at once or
    // waits for the running loops.
    connect(EndeButton, &QPushButton::clicked, this, [this] {
        pic->setLightTest(false);
        close();
    });
    // The LED test follows the box; setting the box in code also runs this, as formCreate relies
    // on.
    connect(AutoLEDBox, &QCheckBox::toggled, this, [this](bool on) { pic->setAutoLEDTest(on); });
    connect(HalbtonBox, &QCheckBox::toggled, this, [](bool on) {
        // Stores the halftone choice as "1" or "0" under SYSTEM/colmode and reports through
        // TellNotSaved when the write fails.
        if (!plat::profileWrite("SYSTEM", "colmode", on ? "1" : "0")) kxocx::TellNotSaved(kApplicationTitle);
    });
}

// Builds the Setup page: source and colour mode, lighting lines, colours, deleting objects, the
// shutter and gain sliders, the camera address, the cross-hair shift and the pixel sizes.
QWidget* TForm1::buildSetupPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    LiveButton = button(QStringLiteral("Li&ve"), page);
    StandbildButton = button(QStringLiteral("Stand&bild"), page);
    BwButton = button(QStringLiteral("s/&w"), page);
    FarbeButton = button(QStringLiteral("&Farbe"), page);
    LightLinesButton = button(QStringLiteral("Beleuchtungslinien"), page);
    ColoursButton = button(QStringLiteral("Farben einstellen"), page);
    DeleteAllButton = button(QStringLiteral("alles löschen"), page);
    grid->addWidget(LiveButton, 0, 0);
    grid->addWidget(StandbildButton, 0, 1);
    grid->addWidget(BwButton, 1, 0);
    grid->addWidget(FarbeButton, 1, 1);
    grid->addWidget(LightLinesButton, 2, 0, 1, 2);
    grid->addWidget(ColoursButton, 3, 0, 1, 2);
    grid->addWidget(DeleteAllButton, 4, 0, 1, 2);

    ShutterLabel = new QLabel(QStringLiteral("Shutter"), page);
    ShutterSlider = new QSlider(Qt::Horizontal, page);
    // The slider range is the range of positions handed to shutterChanged; the gain slider below
    // takes 0 to 63.
    ShutterSlider->setRange(0, 3000);
    ShutterField = field(QString(), page);
    // Read-only: the operator changes the value only through the slider next to it.
    ShutterField->setReadOnly(true);
    GainLabel = new QLabel(QStringLiteral("Gain"), page);
    GainSlider = new QSlider(Qt::Horizontal, page);
    GainSlider->setRange(0, 63);
    GainField = field(QString(), page);
    GainField->setReadOnly(true);
    grid->addWidget(ShutterLabel, 5, 0, 1, 2);
    grid->addWidget(ShutterSlider, 6, 0);
    grid->addWidget(ShutterField, 6, 1);
    grid->addWidget(GainLabel, 7, 0, 1, 2);
    grid->addWidget(GainSlider, 8, 0);
    grid->addWidget(GainField, 8, 1);

    // Hidden by formCreate unless the identification contains "GiGE"; in that case it is filled
    // from readCamAddress.
    CamAddressField = field(QStringLiteral("192.168.1.100"), page);
    SwitchButton = button(QStringLiteral("switch"), page);
    grid->addWidget(CamAddressField, 9, 0);
    grid->addWidget(SwitchButton, 9, 1);

    auto* shift = new QGroupBox(QStringLiteral("Fadenkreuz-Mittelpunkt"), page);
    auto* shiftGrid = new QGridLayout(shift);
    ShiftXField = field(QString(), shift);
    ShiftYField = field(QString(), shift);
    ShiftButton = button(QStringLiteral("Fadenkr-Mi."), shift);
    addLabelled(shiftGrid, 0, QStringLiteral("x"), ShiftXField);
    addLabelled(shiftGrid, 1, QStringLiteral("y"), ShiftYField);
    shiftGrid->addWidget(ShiftButton, 2, 0, 1, 2);
    grid->addWidget(shift, 10, 0, 1, 2);

    auto* pixel = new QGroupBox(QStringLiteral("µ pro Pixel"), page);
    auto* pixelGrid = new QGridLayout(pixel);
    empx = field(QString(), pixel);
    empy = field(QString(), pixel);
    addLabelled(pixelGrid, 0, QStringLiteral("x"), empx);
    addLabelled(pixelGrid, 1, QStringLiteral("y"), empy);
    // The filter reports when focus leaves either pixel-size field, and pixelSizeLeft then takes
    // the new values.
    empx->installEventFilter(this);
    empy->installEventFilter(this);
    grid->addWidget(pixel, 11, 0, 1, 2);
    // The empty row 12 takes all spare height, keeping the controls together at the top.
    grid->setRowStretch(12, 1);

    connect(LiveButton, &QPushButton::clicked, this, [this] { pic->setSource(1); });
    connect(StandbildButton, &QPushButton::clicked, this, [this] { pic->setSource(0); });
    connect(BwButton, &QPushButton::clicked, this, [this] { pic->setColormode(kxocx::kx_bw); });
    connect(FarbeButton, &QPushButton::clicked, this, [this] { pic->setColormode(kxocx::kx_col); });
    // A single button for both directions: while the lighting test runs, a click ends it.
    // Otherwise the test starts as a kLightLoop, so closing the form in the meantime waits for it.
    connect(LightLinesButton, &QPushButton::clicked, this, [this] {
        if (pic->LightTest())
            pic->setLightTest(false);  // ends the running adjustment
        else
            runLoop(kLightLoop, [this] { pic->setLightTest(true); });
    });
    connect(ColoursButton, &QPushButton::clicked, this, [this] { pic->ScreenParamDlg(); });
    connect(DeleteAllButton, &QPushButton::clicked, this, [this] { pic->DeleteAllObjects(); });
    // valueChanged also fires when code sets the slider; formCreate blocks it while setting the
    // stored values.
    connect(ShutterSlider, &QSlider::valueChanged, this, [this](int v) { shutterChanged(v); });
    connect(GainSlider, &QSlider::valueChanged, this, [this](int v) { gainChanged(v); });
    // A change that could not be saved met while dragging is told once the drag ends.
    connect(ShutterSlider, &QSlider::sliderReleased, this, [this] { shutterNotice_.release(); });
    connect(GainSlider, &QSlider::sliderReleased, this, [this] { gainNotice_.release(); });
    // guarded turns a conversion error in the camera switch into an error box instead of letting
    // it escape the click.
    connect(SwitchButton, &QPushButton::clicked, this, [this] { guarded([this] { switchCamera(); }); });
    connect(ShiftButton, &QPushButton::clicked, this, [this] { guarded([this] { shiftCrossHair(); }); });
    return page;
}

// Builds the Messen page: measuring window, upright loop, cancel, the task choice, the measuring
// modes and frequencies, the results with zero and clear, automatic measuring and the log.
QWidget* TForm1::buildMessenPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    WindowButton = button(QStringLiteral("Messfenster festlegen"), page);
    UprightButton = button(QStringLiteral("senkrecht stellen"), page);
    CancelButton = button(QStringLiteral("cancel"), page);
    // The page uses three columns; wide controls span all three.
    grid->addWidget(WindowButton, 0, 0, 1, 3);
    grid->addWidget(UprightButton, 1, 0, 1, 2);
    grid->addWidget(CancelButton, 1, 2);

    const char* taskCaptions[] = {"Kanten", "Schnittpunkt", "Radien"};
    const kxocx::Txask_t tasks[] = {kxocx::kx_Kanten, kxocx::kx_Schnittpunkt, kxocx::kx_RadienAlle};
    for (int i = 0; i < 3; ++i) {
        TaskButtons[i] = button(QString::fromLatin1(taskCaptions[i]), page);
        grid->addWidget(TaskButtons[i], 2, i);
        const kxocx::Txask_t chosen = tasks[i];
        // These buttons only choose the task the measuring modes use; they start nothing.
        connect(TaskButtons[i], &QPushButton::clicked, this, [this, chosen] { task = chosen; });
    }

    MessenGroup = new QGroupBox(QStringLiteral("messen"), page);
    auto* messen = new QVBoxLayout(MessenGroup);
    // Group ids equal the item index, 0 to 2, so measuringMode receives 0 for "einmal", 1 for
    // "SUMME" and 2 for "Dauermessen".
    MessenButtons = new QButtonGroup(this);
    const char* messenCaptions[] = {"einmal", "SUMME", "Dauermessen"};
    for (int i = 0; i < 3; ++i) {
        MessenItems[i] = radio(QString::fromLatin1(messenCaptions[i]), MessenGroup);
        messen->addWidget(MessenItems[i]);
        MessenButtons->addButton(MessenItems[i], i);
    }
    // The frequency radios have their own group box, so they are exclusive only among themselves;
    // no handler is connected here.
    FrequenzGroup = new QGroupBox(QStringLiteral("Frequenz"), page);
    auto* frequenz = new QHBoxLayout(FrequenzGroup);
    const char* frequenzCaptions[] = {"0,1   Sek.", "1      Sek.", "10    Sek."};
    for (int i = 0; i < 3; ++i) {
        FrequenzItems[i] = radio(QString::fromLatin1(frequenzCaptions[i]), FrequenzGroup);
        frequenz->addWidget(FrequenzItems[i]);
    }
    // "1 Sek." is the preset frequency.
    FrequenzItems[1]->setChecked(true);
    grid->addWidget(MessenGroup, 3, 0, 1, 3);
    grid->addWidget(FrequenzGroup, 4, 0, 1, 3);

    ResultXField = field(QString(), page);
    ResultYField = field(QString(), page);
    ZeroButton = button(QStringLiteral("\"0\""), page);
    ClearButton = button(QStringLiteral("clear"), page);
    grid->addWidget(ResultXField, 5, 0, 1, 2);
    grid->addWidget(ZeroButton, 5, 2);
    grid->addWidget(ResultYField, 6, 0, 1, 2);
    grid->addWidget(ClearButton, 6, 2);

    AutoMeasureButton = button(QStringLiteral("autom. Messen"), page);
    Button27 = button(QStringLiteral("Button27"), page);
    grid->addWidget(AutoMeasureButton, 7, 0, 1, 2);
    grid->addWidget(Button27, 7, 2);
    // Read-only, so the log is written only by the form's actions.
    Log = new QPlainTextEdit(page);
    Log->setReadOnly(true);
    grid->addWidget(Log, 8, 0, 1, 3);
    grid->setRowStretch(8, 1);

    connect(WindowButton, &QPushButton::clicked, this, [this] { defineWindow(); });
    connect(UprightButton, &QPushButton::clicked, this, [this] { runLoop(kAngleLoop, [this] { uprightLoop(); }); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(MessenButtons, &QButtonGroup::idClicked, this, [this](int item) { measuringMode(item); });
    connect(ZeroButton, &QPushButton::clicked, this, [this] {
        // Zero sets the offset to the negated last result: with lastX = 2.5 the offset becomes
        // -2.5, so the same position then reads as 0.
        offsetX = -lastX;
        offsetY = -lastY;
    });
    connect(ClearButton, &QPushButton::clicked, this, [this] {
        // Clear goes back to the raw results.
        offsetX = 0.0;
        offsetY = 0.0;
    });
    connect(AutoMeasureButton, &QPushButton::clicked, this, [this] { autoMeasure(); });
    // Button27 keeps its default caption and lists the picture bytes.
    connect(Button27, &QPushButton::clicked, this, [this] { listPictureBytes(); });
    return page;
}

// Builds the Objekte page: four tool buttons for placing or handling objects by mouse, and the
// fields and button that place a radius meter from numbers.
QWidget* TForm1::buildObjektePage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    // Builds a tool button showing one letter, with its full meaning in the tooltip.
    auto speed = [page](const QString& text, const QString& hint) {
        auto* b = new QToolButton(page);
        b->setText(text);
        b->setToolTip(hint);
        return b;
    };
    GoniometerButton = speed(QStringLiteral("W"), QStringLiteral("manueller Winkelmesser"));
    RadiusmeterButton = speed(QStringLiteral("R"), QStringLiteral("manueller Radienmesser"));
    SizeObjectButton = speed(QStringLiteral("G"), QStringLiteral("Objektgröße ändern"));
    MoveObjectButton = speed(QStringLiteral("V"), QStringLiteral("Objekt verschieben"));
    auto* speeds = new QHBoxLayout;
    for (QToolButton* b : {GoniometerButton, RadiusmeterButton, SizeObjectButton, MoveObjectButton})
        speeds->addWidget(b);
    speeds->addStretch(1);
    grid->addLayout(speeds, 0, 0, 1, 2);

    MpxField = field(QStringLiteral("0"), page);
    MpyField = field(QStringLiteral("0"), page);
    RadField = field(QStringLiteral("2"), page);
    W1Field = field(QStringLiteral("10"), page);
    W2Field = field(QStringLiteral("45"), page);
    addLabelled(grid, 1, QStringLiteral("MPX"), MpxField);
    addLabelled(grid, 2, QStringLiteral("MPY"), MpyField);
    addLabelled(grid, 3, QStringLiteral("Rad."), RadField);
    addLabelled(grid, 4, QStringLiteral("W1"), W1Field);
    addLabelled(grid, 5, QStringLiteral("W2"), W2Field);
    PlaceRadiusButton = button(QStringLiteral("anlegen"), page);
    grid->addWidget(PlaceRadiusButton, 6, 0, 1, 2);
    grid->setRowStretch(7, 1);

    // Colour values handed to objectByMouse together with the object type.
    constexpr int32_t kNavy = 0x800000, kGreen = 0x00FF00;
    connect(GoniometerButton, &QToolButton::clicked, this,
            [this] { objectByMouse(kxocx::kx_Goniometer, kNavy, 0); });
    connect(RadiusmeterButton, &QToolButton::clicked, this,
            [this] { objectByMouse(kxocx::kx_Radiusmeter, kGreen, 0); });
    // The size and move buttons pass kx_dummy as the type; the last argument, 1 or 2, selects the
    // action instead of the 0 used by the two meter buttons.
    connect(SizeObjectButton, &QToolButton::clicked, this, [this] { objectByMouse(kxocx::kx_dummy, kGreen, 1); });
    connect(MoveObjectButton, &QToolButton::clicked, this, [this] { objectByMouse(kxocx::kx_dummy, kGreen, 2); });
    // A text in the five fields that is not a number ends in an error box, and nothing is placed.
    connect(PlaceRadiusButton, &QPushButton::clicked, this, [this] { guarded([this] { placeRadiusmeter(); }); });
    return page;
}

// Builds the Kalibrieren page: the instructions, the calibration with its x and y sizes in mm, and
// the ball calibration with its diameter.
QWidget* TForm1::buildKalibrierenPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* instructions = new QLabel(QString::fromUtf8(kCalibrationInstructions), page);
    instructions->setWordWrap(true);
    grid->addWidget(instructions, 0, 0, 1, 2);

    auto* group = new QGroupBox(QStringLiteral("Kalibrieren"), page);
    auto* g = new QGridLayout(group);
    CalibXField = field(QStringLiteral("3"), group);
    CalibYField = field(QStringLiteral("3"), group);
    addLabelled(g, 0, QStringLiteral("x (mm)"), CalibXField);
    addLabelled(g, 1, QStringLiteral("y (mm)"), CalibYField);
    CalibrateButton = button(QStringLiteral("Kalibrieren"), group);
    g->addWidget(CalibrateButton, 2, 0, 1, 2);
    CalibResultField = field(QString(), group);
    // Read-only, so it only shows the result of the calibration.
    CalibResultField->setReadOnly(true);
    g->addWidget(CalibResultField, 3, 0, 1, 2);
    grid->addWidget(group, 1, 0, 1, 2);

    BallButton = button(QStringLiteral("Kalibrieren Kugel"), page);
    DiameterField = field(QStringLiteral("11"), page);
    // Focus leaving the diameter field runs diameterLeft through eventFilter.
    DiameterField->installEventFilter(this);
    CancelButton2 = button(QStringLiteral("cancel"), page);
    grid->addWidget(BallButton, 2, 0);
    grid->addWidget(DiameterField, 2, 1);
    grid->addWidget(CancelButton2, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);

    // Run as kCalibration, so endLoops sends the exit request to it; a second click while it runs
    // does nothing.
    connect(CalibrateButton, &QPushButton::clicked, this, [this] { runLoop(kCalibration, [this] { calibrate(); }); });
    // The ball calibration waits for the mouse, so it runs as kByMouse and a close ends it with
    // the Escape key.
    connect(BallButton, &QPushButton::clicked, this, [this] { runLoop(kByMouse, [this] { ballCalibration(); }); });
    // The same cancel as on the Messen page.
    connect(CancelButton2, &QPushButton::clicked, this, [this] { cancel(); });
    return page;
}

// Builds the Zoom page: the zoom centre in mm for the navigator and a gain value to try on the
// camera.
QWidget* TForm1::buildZoomPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* centre = new QGroupBox(QStringLiteral("Zoom-Zentrum"), page);
    auto* c = new QGridLayout(centre);
    ZoomCentreXField = field(QStringLiteral("0"), centre);
    ZoomCentreYField = field(QStringLiteral("0"), centre);
    addLabelled(c, 0, QStringLiteral("x (mm)"), ZoomCentreXField);
    addLabelled(c, 1, QStringLiteral("y (mm)"), ZoomCentreYField);
    ZoomCentreButton = button(QStringLiteral("SetZoomCenter"), centre);
    c->addWidget(ZoomCentreButton, 2, 0, 1, 2);
    grid->addWidget(centre, 0, 0, 1, 2);

    GainPresetField = field(QStringLiteral("64"), page);
    GainButton = button(QStringLiteral("Verstärkung"), page);
    grid->addWidget(GainButton, 1, 0);
    grid->addWidget(GainPresetField, 1, 1);
    grid->setRowStretch(2, 1);

    connect(ZoomCentreButton, &QPushButton::clicked, this, [this] {
        guarded([this] {
            // Both texts are converted before anything else happens; a bad x or y shows the error
            // and leaves the zoom centre unchanged.
            const double x = toReal(ZoomCentreXField->text());
            const double y = toReal(ZoomCentreYField->text());
            // The navigator takes single precision, so the converted doubles are narrowed.
            ov->SetZoomCenter(static_cast<float>(x), static_cast<float>(y));
        });
    });
    // The camera takes the gain for trying; the gain slider stays at the
    // gain in effect, the stored one that every start of the library and
    // every change of the picture source gives the camera again.
    connect(GainButton, &QPushButton::clicked, this,
            [this] { guarded([this] { KXB_INITISOURCE(toInteger(GainPresetField->text()), 0); }); });
    return page;
}

// Builds the DXF page: shift x, shift y and angle, applied by moveDxf.
QWidget* TForm1::buildDxfPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    DxfXField = field(QStringLiteral("0"), page);
    DxfYField = field(QStringLiteral("0"), page);
    DxfAngleField = field(QStringLiteral("0"), page);
    addLabelled(grid, 0, QStringLiteral("x"), DxfXField);
    addLabelled(grid, 1, QStringLiteral("y"), DxfYField);
    addLabelled(grid, 2, QStringLiteral("Winkel"), DxfAngleField);
    DxfMoveButton = button(QStringLiteral("DXF-Verschieben"), page);
    grid->addWidget(DxfMoveButton, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    // A bad number in any of the three fields ends in an error box, and the DXF is not moved.
    connect(DxfMoveButton, &QPushButton::clicked, this, [this] { guarded([this] { moveDxf(); }); });
    return page;
}

// Builds the menus; the picture and DXF entries all go to fileAction, told apart only by their
// index.
void TForm1::buildMenu() {
    QMenu* pictures = menuBar()->addMenu(QStringLiteral("Bildspeicher"));
    const char* pictureEntries[] = {
        "Als BMP speichern mit Dateidialog",
        "Als BMP in c:\\x.bmp (ohne Dialog)",
        "Bildspeicher in Datei speichern (mit Dialog)",
        "Bildspeicher in Datei c:\\x.dat speichern (ohne Dialog)",
        ".dat-Datei in Bildspeicher laden (mit Dialog)",
        ".dat-Datei in Bildspeicher laden aus c:\\x.dat (ohne Dialog)",
        "Bild ausdrucken",
    };
    // The picture entries get the indices 0 to 6 in the order listed.
    for (int i = 0; i < 7; ++i)
        connect(pictures->addAction(QString::fromUtf8(pictureEntries[i])), &QAction::triggered, this,
                [this, i] { fileAction(i); });

    // Contour points: the entries are there and do nothing.
    QMenu* contour = menuBar()->addMenu(QStringLiteral("Konturpunkte"));
    // These actions have no handler connected.
    contour->addAction(QStringLiteral("speichern"));
    contour->addAction(QStringLiteral("laden"));

    QMenu* dxf = menuBar()->addMenu(QStringLiteral("DXF"));
    const char* dxfEntries[] = {"DXF laden", "DXF laden aus c:\\x.dxf (ohne Dialog)", "Objekte als DXF speichern"};
    // The DXF entries continue the numbering at 7, so "Objekte als DXF speichern" (i = 2) calls
    // fileAction(9).
    for (int i = 0; i < 3; ++i)
        connect(dxf->addAction(QString::fromUtf8(dxfEntries[i])), &QAction::triggered, this,
                [this, i] { fileAction(7 + i); });
}

// Puts the form and the picture control into their start state: offsets, source, links of lamp and
// navigator, stored values in the fields, camera controls as the identification allows, picture
// size and camera address. It ends by starting the settings watch.
void TForm1::formCreate() {
    offsetX = offsetY = 0.0;
    lastX = lastY = 0.0;

    pic->setSource(99);
    // The source ends at 1, the same one the Live button sets.
    pic->setSource(1);
    pic->setLightTest(false);
    // The lamp and the navigator are linked to the picture control through the address it reports.
    led->setPCamPic(pic->MyAddr());
    ov->setPCamPic(pic->MyAddr());
    pic->setZoomFact(kxocx::kx_norm);
    // The file dialogs open where the bench's fixed files lie.
    pic->setFileDialogFolder(QString::fromStdString(plat::dataDir()));

    // The cross-hair fields show the shift currently in effect in the picture control.
    ShiftXField->setText(generalText(pic->ShiftX()));
    ShiftYField->setText(generalText(pic->ShiftY()));
    showPixelSizes();

    pic->setAutoLEDTest(pic->AutoLEDTest());
    // The box starts unchecked, so this emits toggled(true), and its handler calls
    // setAutoLEDTest(true).
    AutoLEDBox->setChecked(true);  // its handler switches the LED test on

    QString who = identification();
    setWindowTitle(who);
    // Shutter and gain controls are shown only when the identification text contains "FireWire" or
    // "GiGE".
    const bool cameraSettings = who.contains(QStringLiteral("FireWire")) || who.contains(QStringLiteral("GiGE"));
    for (QWidget* w : std::initializer_list<QWidget*>{ShutterLabel, ShutterSlider, ShutterField, GainLabel,
                                                      GainSlider, GainField})
        w->setVisible(cameraSettings);

    // Setting a slider runs its change handler, which writes the value back
    // (the operator changed nothing yet: a write that fails says nothing).
    const QSignalBlocker blockShutter(ShutterSlider), blockGain(GainSlider);
    ShutterSlider->setValue(readShutter());
    // Each handler is called directly with byOperator false, after the slider has clamped the
    // stored value into its range.
    shutterChanged(ShutterSlider->value(), false);
    GainSlider->setValue(readGain());
    gainChanged(GainSlider->value(), false);

    // Only the height is set here; the width stays as it is.
    pic->resize(pic->width(), kPictureSide);
    // Where the settings folder does not take the size, the picture keeps
    // the stored one (nothing to tell: the operator changed nothing yet).
    if (pic->height() != kPictureSide) showPictureSize();
    // Shown again below only when the identification contains "GiGE".
    CamAddressField->setVisible(false);

    who = identification();
    setWindowTitle(who);
    if (who.contains(QStringLiteral("GiGE"))) {
        CamAddressField->setText(readCamAddress());
        CamAddressField->setVisible(true);
    }
    // Started last, so the first comparison finds the fields already showing the stored values.
    settingsWatch_->start();
}

// ---- Loops and closing ----

void TForm1::runLoop(LoopKind kind, const std::function<void()>& loop) {
    // One bit per kind: with runningLoops_ = 5 (angle and sum), kAngleLoop = 1 returns here at
    // once, while kContinuousLoop = 2 starts.
    if (runningLoops_ & kind) return;  // no second loop of the same kind
    runningLoops_ |= kind;
    // The loop processes messages, so the form may be deleted before it returns; the guard then
    // keeps the code from touching members.
    const QPointer<TForm1> self(this);
    // Runs through guarded, so a conversion error in the loop shows as an error box and still
    // reaches the cleanup below.
    guarded(loop);
    if (!self) return;
    runningLoops_ &= ~kind;
    // Other loops still run: the pulse stays active and a waiting close stays pending.
    if (runningLoops_ != 0) return;
    exitPulse_->stop();
    // The close is queued so that it happens from the event loop after this handler has unwound;
    // closeEvent then finds no loop running and closes.
    if (closeWanted_) QTimer::singleShot(0, this, [this] { close(); });
}

void TForm1::endLoops() {
    stopFlag = 1;
    // The library's procedures clear the requests made before they look, and
    // a by-mouse wait may begin only after a message has been answered, so
    // the requests are repeated until the loops have returned.
    // The lighting adjustment needs nothing here: the picture control ends
    // it on the program's close request as the window closes, which spares
    // the automatic source setting and the gain search that follow an OK, so
    // the form ends at once with the settings as they were.
    if (runningLoops_ & (kSumLoop | kCalibration)) pic->SendTo(-1);  // the exit request
    if (runningLoops_ & kByMouse) {
        // Escape pressed once in the form's window, as the operator ends it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(pic, &press);
        QCoreApplication::sendEvent(pic, &release);
    }
    // Started once; later timeouts call endLoops again until runLoop stops the timer.
    if (!exitPulse_->isActive()) exitPulse_->start();
}

// With no loop running the form closes normally and the settings watch stops. Otherwise the close
// is ignored, marked as wanted and turned into end requests, and runLoop closes the form after the
// last loop returns.
void TForm1::closeEvent(QCloseEvent* event) {
    if (runningLoops_ == 0) {
        closeWanted_ = false;
        settingsWatch_->stop();
        QMainWindow::closeEvent(event);
        return;
    }
    // The loops end first; the form closes when the last has returned.
    event->ignore();
    closeWanted_ = true;
    endLoops();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the picture panel matter, and only while "autosize" is checked.
    if (event->type() == QEvent::Resize && watched == picturePanel) {
        if (SizeButtons[3]->isChecked()) setPictureSize();
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving a field for another control of the form; not a switch of windows.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window or to a popup menu is skipped, so the field's value is
        // taken only when the operator moves to another control.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == DiameterField) guarded([this] { diameterLeft(); });
            // Either pixel-size field leads to the same handler.
            if (watched == empx || watched == empy) guarded([this] { pixelSizeLeft(); });
        }
    }
    // Events are passed on to the base class, so the watched controls still handle them
    // themselves.
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace kxtest
