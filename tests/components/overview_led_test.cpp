// Guards the overview navigator and the status lamp beside a started picture
// control: dragging on the navigator's panel moves the library's zoom centre
// (Shift: the upper left quarter; the right button moves nothing) and the
// release reports it in millimetres; SetZoomCenter; linking hands the panel
// to the library as overview window and zooming shows and hides it; the
// lamp's colours and its poll of the LED test; and what happens when one of
// the linked widgets goes while the other stays.
#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "components/led.h"
#include "components/overview.h"
#include "tests/components/campic_timers_fixture.h"

namespace {

using kxocx::LEDState;
using kxocx::TKamPic;
using kxocx::TLED;
using kxocx::TOverViewPic;

struct Centre {
    int32_t x, y;
    bool operator==(const Centre&) const = default;
};
void PrintTo(const Centre& c, std::ostream* os) { *os << "(" << c.x << ", " << c.y << ")"; }

// The zoom centre the library was asked for, as a picture point (the
// library keeps it relative to the picture centre, y upwards).
Centre requestedCentre() {
    kxb::LibGuard guard;
    const fgio::DisplayState& d = fgio::displayState();
    return {d.requestedZoomCentreX + 256, 256 - d.requestedZoomCentreY};
}

int32_t handedOverviewWindow() {
    int32_t h[9] = {};
    FG_GETWNDHANDLES(&h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6], &h[7], &h[8]);
    return h[5];
}

struct UpReport {
    int32_t x, y;
    float xr, yr;
};

class OverviewTest : public zvktest::StartedCamPicTimersTest {
protected:
    void SetUp() override {
        StartedCamPicTimersTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(pic->SetKXMyProPix(15.0f, 15.0f), 0);
        nav = new TOverViewPic(host.get());
        nav->move(520, 0);
        nav->show();
        QObject::connect(nav, &TOverViewPic::OnMouseDown, [this](TOverViewPic* sender, int32_t, int32_t, int32_t, int32_t) {
            EXPECT_EQ(sender, nav);
            order.push_back("down");
        });
        QObject::connect(nav, &TOverViewPic::OnMouseUp, [this](TOverViewPic* sender, int32_t, int32_t, int32_t, int32_t) {
            EXPECT_EQ(sender, nav);
            order.push_back("up");
        });
        QObject::connect(nav, &TOverViewPic::OnMUp, [this](int32_t&, int32_t& x, float& xr, int32_t& y, float& yr) {
            order.push_back("OnMUp");
            ups.push_back({x, y, xr, yr});
        });
    }

    void drag(QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* panel = nav->panel();
        QTest::mouseMove(panel, from);
        QTest::mousePress(panel, button, modifiers, from);
        QTest::mouseMove(panel, (from + to) / 2);
        QTest::mouseMove(panel, to);
        QTest::mouseRelease(panel, button, modifiers, to);
    }

    TOverViewPic* nav = nullptr;  // owned by the host form
    std::vector<std::string> order;
    std::vector<UpReport> ups;
};

TEST_F(OverviewTest, ConstructionMakesAHiddenNavigatorWithItsPanel) {
    TOverViewPic fresh;
    EXPECT_EQ(fresh.size(), QSize(130, 130));
    EXPECT_TRUE(fresh.isHidden());
    EXPECT_TRUE(fresh.InvisibleOn1());
    EXPECT_EQ(fresh.panel()->geometry(), QRect(1, 1, 128, 128));
    EXPECT_FALSE(fresh.panel()->isHidden());
    EXPECT_NE(fresh.PicHandle(), 0u);
    EXPECT_EQ(fresh.CamPic(), nullptr);
    // Unlinked, SetZoomCenter has nothing to work on (magnified, a request would show).
    pic->setZoomFact(kxocx::kx_x004);
    const Centre before = requestedCentre();
    EXPECT_EQ(fresh.SetZoomCenter(1.0f, 1.0f), 0);
    EXPECT_EQ(requestedCentre(), before);
}

// The 128-pixel panel covers the 512-pixel picture; Shift held at the press
// covers only its upper left quarter; the right button moves nothing. The
// release reports the last pointer position and the centre in mm, y upwards.
TEST_F(OverviewTest, DraggingMovesTheZoomCentreAndTheReleaseReportsItInMillimetres) {
    nav->setCamPic(pic);
    pic->setZoomFact(kxocx::kx_x008);  // the library keeps every centre of the cases
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        Centre centre;
        float xr, yr;
    };
    const Case cases[] = {
        {"left", Qt::LeftButton, Qt::NoModifier, {256, 128}, 0.0f, 1.92f},
        {"shift", Qt::LeftButton, Qt::ShiftModifier, {128, 64}, -1.92f, 2.88f},
        {"right", Qt::RightButton, Qt::NoModifier, {356, 306}, 1.5f, -0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(nav->SetZoomCenter(1.5f, -0.75f), 0);  // (356, 306) before each drag
        order.clear();
        ups.clear();
        drag({10, 10}, {64, 32}, c.button, c.modifiers);
        EXPECT_EQ(requestedCentre(), c.centre);
        EXPECT_EQ((Centre{pic->overviewCentreX(), pic->overviewCentreY()}), c.centre);
        EXPECT_EQ(order, (std::vector<std::string>{"down", "up", "OnMUp"}));
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_EQ(ups[0].x, 64);
        EXPECT_EQ(ups[0].y, 32);
        EXPECT_NEAR(ups[0].xr, c.xr, 1e-5);
        EXPECT_NEAR(ups[0].yr, c.yr, 1e-5);
        EXPECT_EQ(pic->overviewButton(), 2) << "none after the release";
    }
}

TEST_F(OverviewTest, SetZoomCenterRequestsTheCentreInPicturePoints) {
    nav->setCamPic(pic);
    pic->setZoomFact(kxocx::kx_x004);
    struct Case {
        float x, y;
        Centre centre;
    };
    // 15 um per pixel: 1.5 mm is 100 pixels; y counts upwards.
    for (const Case& c : {Case{1.5f, -0.75f, {356, 306}}, Case{0.0f, 0.0f, {256, 256}},
                          Case{-1.5f, 1.5f, {156, 156}}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(nav->SetZoomCenter(c.x, c.y), 0);
        EXPECT_EQ(requestedCentre(), c.centre);
        EXPECT_EQ((Centre{pic->overviewLastX(), pic->overviewLastY()}), c.centre);
    }
}

// Linking hands the panel as overview window; a magnified view shows a
// navigator whose InvisibleOn1 is set, normal zoom hides it again.
TEST_F(OverviewTest, LinkingHandsThePanelAndZoomShowsAndHidesTheNavigator) {
    nav->hide();
    nav->setPCamPic(pic->MyAddr());
    EXPECT_EQ(nav->CamPic(), pic);
    EXPECT_EQ(nav->PCamPic(), pic->MyAddr());
    EXPECT_EQ(handedOverviewWindow(), static_cast<int32_t>(nav->PicHandle()));
    pic->setZoomFact(kxocx::kx_x004);
    EXPECT_TRUE(nav->isVisible());
    EXPECT_EQ(handedOverviewWindow(), static_cast<int32_t>(nav->PicHandle()));
    pic->setZoomFact(kxocx::kx_norm);
    EXPECT_TRUE(nav->isHidden());

    nav->setInvisibleOn1(false);
    pic->setZoomFact(kxocx::kx_x004);
    EXPECT_TRUE(nav->isHidden()) << "left to the host";
    pic->setZoomFact(kxocx::kx_norm);

    // 0 changes nothing; a number of no live control links nothing.
    nav->setPCamPic(0);
    EXPECT_EQ(nav->CamPic(), pic);
    nav->setPCamPic(pic->MyAddr() + 1000);
    EXPECT_EQ(nav->CamPic(), nullptr);
    EXPECT_EQ(handedOverviewWindow(), pic->windowId()) << "the control draws its overview itself again";
    pic->setZoomFact(kxocx::kx_x004);
    const Centre before = requestedCentre();
    drag({10, 10}, {64, 32}, Qt::LeftButton);
    EXPECT_EQ(requestedCentre(), before);
    EXPECT_EQ(order, (std::vector<std::string>{"down", "up"}));
}

// Numbers are never given twice; a navigator whose control is gone reacts
// as unlinked, and a navigator that goes gives the control its own window back.
TEST_F(OverviewTest, WhicheverGoesFirstTheOtherStaysUnlinked) {
    nav->setCamPic(pic);
    auto* second = new TKamPic(host.get());
    const intptr_t secondNumber = second->MyAddr();
    EXPECT_NE(secondNumber, pic->MyAddr());
    EXPECT_EQ(TKamPic::liveControl(secondNumber), second);
    delete second;
    EXPECT_EQ(TKamPic::liveControl(secondNumber), nullptr);
    TKamPic third(host.get());
    EXPECT_GT(third.MyAddr(), secondNumber);

    delete nav;
    EXPECT_EQ(handedOverviewWindow(), pic->windowId());
    EXPECT_EQ(pic->overview(), nullptr);

    nav = new TOverViewPic(host.get());
    nav->show();
    nav->setCamPic(pic);
    pic->setZoomFact(kxocx::kx_x004);
    const Centre before = requestedCentre();
    delete pic;
    pic = nullptr;
    EXPECT_EQ(nav->CamPic(), nullptr);
    QTest::mousePress(nav->panel(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(nav->panel(), QPoint(64, 32));
    QTest::mouseRelease(nav->panel(), Qt::LeftButton, Qt::NoModifier, QPoint(64, 32));
    EXPECT_EQ(nav->SetZoomCenter(1.0f, 1.0f), 0);
    EXPECT_EQ(requestedCentre(), before);
    EXPECT_TRUE(ups.empty());
}

// ---- Status lamp -----------------------------------------------------------------------------

QColor shownColour(TLED& lamp) { return lamp.grab().toImage().pixelColor(13, 13); }

class LedTest : public zvktest::StartedCamPicTimersTest {
protected:
    void SetUp() override {
        StartedCamPicTimersTest::SetUp();
        if (HasFatalFailure()) return;
        lamp = new TLED(host.get());
        lamp->move(520, 200);
        lamp->show();
    }
    TLED* lamp = nullptr;  // owned by the host form
};

TEST_F(LedTest, StatesShowTheirColours) {
    TLED fresh;
    EXPECT_EQ(fresh.size(), QSize(26, 26));
    EXPECT_EQ(fresh.State(), kxocx::LEDundefined);
    EXPECT_EQ(fresh.lampColour(), 0x8000FFu) << "the construction colour until the first change";
    EXPECT_EQ(shownColour(fresh), QColor(0xFF, 0x00, 0x80));
    EXPECT_FALSE(fresh.pollTimer()->isActive());
    EXPECT_EQ(fresh.pollTimer()->interval(), 500);
    EXPECT_EQ(fresh.CamPic(), nullptr);

    struct Case {
        int state;
        uint32_t colour;
    };
    for (const Case& c : {Case{kxocx::LEDOK, 0x00FF00}, Case{kxocx::LEDNotOK, 0x0000FF},
                          Case{kxocx::LEDundefined, 0x00FFFF}, Case{kxocx::LEDON, 0x00FF00},
                          Case{kxocx::LEDOFF, 0x708F84}, Case{7, 0x708F84}}) {
        SCOPED_TRACE(c.state);
        fresh.setState(static_cast<LEDState>(c.state));
        EXPECT_EQ(fresh.State(), c.state);
        EXPECT_EQ(fresh.lampColour(), c.colour);
        EXPECT_EQ(shownColour(fresh), QColor(c.colour & 0xFF, (c.colour >> 8) & 0xFF, c.colour >> 16));
    }
    // The highlight: a white dot at (4, 4).
    EXPECT_EQ(fresh.grab().toImage().pixelColor(5, 5), QColor(Qt::white));
}

// Linked, the lamp polls: red before the LED test succeeds, green after.
TEST_F(LedTest, LinkedLampTurnsRedThenGreenAfterTheFirstSuccessfulLedTest) {
    lamp->setPCamPic(pic->MyAddr());
    EXPECT_EQ(lamp->CamPic(), pic);
    EXPECT_TRUE(lamp->pollTimer()->isActive());
    EXPECT_TRUE(processUntil([&] { return lamp->State() == kxocx::LEDNotOK; }, 20000));
    EXPECT_EQ(lamp->lampColour(), 0x0000FFu);

    zvktest::film(zvktest::uniformScene(220));
    KXB_GETFRAME();
    ASSERT_TRUE(pic->TestLED());
    EXPECT_TRUE(processUntil([&] { return lamp->State() == kxocx::LEDOK; }, 20000));
    EXPECT_EQ(shownColour(*lamp), QColor(0, 0xFF, 0));
}

TEST_F(LedTest, LinkingByObjectAndByNumber) {
    lamp->setCamPic(pic);
    EXPECT_EQ(lamp->PCamPic(), pic->MyAddr());
    EXPECT_EQ(lamp->CamPic(), pic);
    lamp->setPCamPic(0);
    EXPECT_EQ(lamp->CamPic(), pic) << "0 changes nothing";
    lamp->setCamPic(nullptr);
    EXPECT_EQ(lamp->CamPic(), nullptr);
    EXPECT_TRUE(lamp->pollTimer()->isActive()) << "polls, and finds nothing";

    TLED other;
    other.setPCamPic(pic->MyAddr() + 1000);
    EXPECT_EQ(other.CamPic(), nullptr);
    other.setState(kxocx::LEDON);
    QTest::qWait(700);
    EXPECT_EQ(other.State(), kxocx::LEDON) << "a number of no live control links nothing";
}

// The colour update processes the pending messages: the host may destroy the
// picture control there, and the lamp then polls as unlinked.
TEST_F(LedTest, ControlDestroyedInsideTheColourUpdateLeavesTheLampUnlinked) {
    lamp->setCamPic(pic);
    QPointer<TKamPic> guard(pic);
    QTimer::singleShot(0, host.get(), [this] { delete pic; });
    lamp->setState(kxocx::LEDON);
    ASSERT_TRUE(guard.isNull());
    pic = nullptr;
    EXPECT_EQ(lamp->CamPic(), nullptr);
    QTest::qWait(700);
    EXPECT_EQ(lamp->State(), kxocx::LEDON);
}

}  // namespace
