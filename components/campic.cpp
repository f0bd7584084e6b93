#include "components/campic.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <iterator>
#include <string>

#include "ZVK_KXBd.h"
#include "platform/exceptioninfo.h"
#include "platform/profile.h"

namespace kxocx {

namespace {

constexpr int32_t kDefaultPictureSize = 512;
constexpr int32_t kOverviewScaleCode = 2;
constexpr int32_t kPictureSide = 512;  // frame buffer rows and columns
constexpr int kLedInterval = 1000;     // ms
constexpr int kMeasureInterval = 100;  // ms

// The host's message pump for the library's long procedures.
void pumpHostMessages() { QCoreApplication::processEvents(); }

bool usablePixelSize(float umPerPixel) { return std::isfinite(umPerPixel) && umPerPixel > 0.0f; }

// The smallest side the library displays a picture at (the 1/16 view).
constexpr int32_t kSmallestPictureSize = 32;

// The largest square a screen shows whole; 0 without a screen.
int32_t largestSideOn(const QScreen* screen) {
    if (!screen) return 0;
    const QSize size = screen->size();
    return std::min(size.width(), size.height());
}

// A side the screen given shows whole, or (with none given) one of the
// screens of the desktop.
bool pictureSizeShown(int32_t side, const QScreen* screen = nullptr) {
    if (side < kSmallestPictureSize) return false;
    if (screen) return side <= largestSideOn(screen);
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [side](const QScreen* s) { return side <= largestSideOn(s); });
}

// A stored side no screen shows whole is no size a picture can have here (a
// control laid out at width 0 wrote it, a hand edit, another desktop): the
// default stands for it, so a start never opens a window larger than any
// screen.
int32_t storedPictureSize() {
    const int32_t stored = plat::profileInt("SYSTEM", "PicSize", kDefaultPictureSize);
    return pictureSizeShown(stored) ? stored : kDefaultPictureSize;
}

// The shortest decimal text that reads back as the same single.
std::string shortestText(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

struct ZoomRow {
    const char* text;
    int32_t divisor;  // side of the control: picture size div this
};
constexpr ZoomRow kZoomRows[] = {
    {"x 128", 1}, {"x 64", 1}, {"x 32", 1},    {"x 16", 1},    {"x 8", 1},     {"x 4", 1},
    {"x 2", 1},   {"x 1", 1},  {"x 1/2", 2},   {"x 1/4", 4},   {"x 1/8", 8},   {"x 1/16", 16},
};
static_assert(std::size(kZoomRows) == kx_d16 + 1, "one row per zoom");

}  // namespace

TKamPic::TKamPic(QWidget* parent, bool designing) : PlatformWindowView(parent), designing_(designing) {
    ready_ = 0;
    enrolLive();
    ZoomFact_ = kx_norm;
    pictureSize_ = storedPictureSize();
    resize(pictureSize_, pictureSize_);
    scaleCode_ = 0;
    CursorMode_ = kx_CurOn;
    CursorArt_ = kx_CurSmall;
    Colormode_ = kx_bw;
    LEDTested_ = false;
    AutoLEDTest_ = false;
    MoveColor_ = 0xC0C0C0;

    ledTimer_ = new QTimer(this);
    ledTimer_->setInterval(kLedInterval);

    PtBits_ = 0;
    interactionState_ = -1;
    Screenpar_ = ScreenPar_t{};
    overviewButton_ = 2;
    overviewShift_ = 0;

    measureTimer_ = new QTimer(this);
    measureTimer_->setInterval(kMeasureInterval);
    measureTimer_->start();
    connect(measureTimer_, &QTimer::timeout, this, &TKamPic::measureTick);

    // The window exists from now on, so that the handles can be handed at any time.
    followChanges();
    initMouseInteraction();
}

TKamPic::~TKamPic() {
    // Linked lamps and navigators find no control from here on.
    withdrawLive();
    // A lighting adjustment that runs on the stack below ends at once: the
    // control that ran it closes.
    if (lightAdjusting_) IO_CLOSEPROC();
    if (ready_ == 1) SCR_SELECTSOURCE(0);
}

void TKamPic::CreateWnd() {
    // A summed picture pumps the host's messages while it is selected: a
    // resize or show event then must not start the library a second time.
    if (ready_ == 1 || creating_) return;
    creating_ = true;
    if (!designing_) {
        KXB_FGINI();
        SCR_INITIALIZE();
    }
    if (windowId() != 0) handHandles();
    IO_SETMESSAGEHANDLER(&pumpHostMessages);
    // A summed picture pumps the host's messages until it ends; the control
    // may be gone by then.
    const QPointer<TKamPic> self(this);
    {
        const PumpingScope pumping(this);
        SCR_SELECTSOURCE(Source_);
    }
    if (!self) return;
    ready_ = 1;
    creating_ = false;
    debugBlock_ = KXB_GETDEBUGPTR();
    PtBits_ = debugBlock_ ? reinterpret_cast<intptr_t>(debugBlock_->frameBuffer1) : 0;
    // The label background is always transparent here, whatever TextMode holds.
    SCR_SETFONTPARAM(Screenpar_.FontName.c_str(), Screenpar_.FontSize, 1);
    // The move and size cursors are the standard arrow: nothing to load.
}

void TKamPic::handHandles() {
    const int32_t window = windowId();
    FG_SETWNDHANDLES(window, 0, 0, scaleCode_, window, overviewWindow(), kOverviewScaleCode, 0, 0);
}

void TKamPic::composeView() {
    if (Source_ == 0 || Source_ == 2) KXB_DISPLAY();
}

void TKamPic::setSource(int32_t value) {
    Source_ = value;
    if (ready_ == 0) return;
    handHandles();
    // A summed picture pumps the host's messages until it ends; the control
    // may be gone by then.
    const QPointer<TKamPic> self(this);
    {
        const PumpingScope pumping(this);
        SCR_SELECTSOURCE(value);
    }
    if (!self) return;
    if (plat::profileInt("SYSTEM", "liveNewIni", -1) != 0) KXB_FGINI();
    composeView();
}

void TKamPic::setColormode(colmode value) {
    Colormode_ = value;
    if (ready_ == 0) return;
    KXB_CVCCOLPALINI(value == kx_bw ? 2 : 3);
}

void TKamPic::setScreenpar(const ScreenPar_t& value) {
    try {
        Screenpar_ = value;
        SCR_SETSCREENPARAM(Screenpar_.GripSize, Screenpar_.Size2, Screenpar_.Size3, Screenpar_.Size4);
        SCR_SETFONTPARAM(Screenpar_.FontName.c_str(), Screenpar_.FontSize, Screenpar_.TextMode);
        plat::profileWrite("SYSTEM", "KMT", std::to_string(Screenpar_.KMT));
        plat::profileWrite("SYSTEM", "OBOT", std::to_string(Screenpar_.OBOT));
    } catch (...) {
        exinfo::LogException("SetScreenPar");
    }
}

void TKamPic::setZoomFact(Zoom_t value) {
    if (value > kx_d16) return;
    ZoomFact_ = value;
    scaleCode_ = (value & 127) - 7;
    if (scaleCode_ > 0) {
        handHandles();
        magnification_ = 1;
        followMagnification();
    } else {
        magnification_ = 1 << (7 - value);
        scaleCode_ = 0;
        followMagnification();
        handHandles();
        SCR_ZOOMWINDOW(magnification_);
    }
    pictureSize_ = storedPictureSize();
    const ZoomRow& row = kZoomRows[value];
    ZoomText_ = QString::fromLatin1(row.text);
    const int side = pictureSize_ / row.divisor;
    // This size change is the zoom's own: it must not run the resize
    // reaction, which would store a reduced side as the picture size for
    // every later start and return the view to normal zoom. (A hidden
    // control gets the event when it is shown.)
    zoomSide_ = side;
    resize(side, side);
}

float TKamPic::ShiftX() const {
    float x = 0.0f, y = 0.0f;
    SCR_GETKOORDZ(&x, &y);
    return x - 256.0f;
}

float TKamPic::ShiftY() const {
    float x = 0.0f, y = 0.0f;
    SCR_GETKOORDZ(&x, &y);
    return y - 256.0f;
}

void TKamPic::setShiftX(float value) {
    float x = 0.0f, y = 0.0f;
    SCR_GETKOORDZ(&x, &y);
    SCR_SETKOORDZ(value + 256.0f, y);
    exinfo::LogTrace("WriteShiftX: " + shortestText(value));
}

void TKamPic::setShiftY(float value) {
    float x = 0.0f, y = 0.0f;
    SCR_GETKOORDZ(&x, &y);
    SCR_SETKOORDZ(x, value + 256.0f);
    exinfo::LogTrace("WriteShiftY: " + shortestText(value));
}

float TKamPic::KXMyProPixX() const {
    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    return con.uProPiX;
}

float TKamPic::KXMyProPixY() const {
    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    return con.uProPiY;
}

int32_t TKamPic::ReadPictureBuffer(int32_t x, int32_t y) const {
    if (x < 0 || x >= kPictureSide || y < 0 || y >= kPictureSide || PtBits_ == 0) return -1;
    if (!debugBlock_ || PtBits_ != reinterpret_cast<intptr_t>(debugBlock_->frameBuffer1)) return -1;
    const auto* bits = reinterpret_cast<const uint8_t*>(PtBits_);
    return bits[static_cast<ptrdiff_t>(y) * kPictureSide + x];
}

intptr_t TKamPic::GetptBits() const {
    try {
        return PtBits_;
    } catch (...) {
        exinfo::LogException("GetptBits");
        return 0;
    }
}

void TKamPic::SetHandles() {
    try {
        handHandles();
    } catch (...) {
        exinfo::LogException("sethandles");
    }
}

void TKamPic::ReDraw() {
    try {
        SCR_REPAINT();
    } catch (...) {
        exinfo::LogException("redraw");
    }
}

int32_t TKamPic::SendTo(int32_t msg) {
    try {
        if (msg != 0)
            IO_EXITPROC();
        else
            IO_OKPROC();
        return msg;
    } catch (...) {
        exinfo::LogException("SendTo");
        return -2;
    }
}

int32_t TKamPic::SetKXMyProPix(float MyProPixX, float MyProPixY) {
    try {
        // A size of 0, below 0 or not finite would break every result in millimetres.
        if (!usablePixelSize(MyProPixX) || !usablePixelSize(MyProPixY))
            throw std::invalid_argument("pixel size " + shortestText(MyProPixX) + " x " + shortestText(MyProPixY) +
                                        " um is not a finite size above 0");
        TConRecord con{};
        ZVK_INITYP_GETCON(&con);
        con.uProPiX = MyProPixX;
        con.uProPiY = MyProPixY;
        // Not written (a settings folder that cannot be written): the sizes
        // in effect stay, and the host hears of it.
        if (ZVK_INITYP_PUTCON(&con) != 0) return -1;
    } catch (...) {
        exinfo::LogException("SetKXMyProPix");
        return -2;
    }
    setSource(Source_);
    return 0;
}

// The control stays square; a size chosen by the host becomes the stored
// picture size, and any change of size returns the view to normal zoom. No
// exception leaves the event loop: one is logged.
void TKamPic::resizeEvent(QResizeEvent* event) {
    PlatformWindowView::resizeEvent(event);
    try {
        const QPointer<TKamPic> self(this);
        CreateWnd();
        if (!self) return;
        const bool zoomsOwn = zoomSide_ != 0 && event->size() == QSize(zoomSide_, zoomSide_);
        zoomSide_ = 0;
        if (zoomsOwn) {
            composeView();
            return;
        }
        if (width() != height()) resize(height(), height());
        // The side stands once it is stored. One that its screen cannot show
        // whole, or one below the smallest display size, is never stored for
        // later starts; like a side the settings folder does not take, it
        // gives way to the stored size (the zoom below reads it).
        if (pictureSizeShown(width(), screen())) plat::profileWrite("SYSTEM", "PicSize", std::to_string(width()));
        setZoomFact(kx_norm);
        composeView();
    } catch (...) {
        exinfo::LogException("Resize");
    }
}

void TKamPic::showEvent(QShowEvent* event) {
    PlatformWindowView::showEvent(event);
    try {
        const QPointer<TKamPic> self(this);
        CreateWnd();
        if (self) composeView();
    } catch (...) {
        exinfo::LogException("CreateWnd");
    }
}

}  // namespace kxocx
