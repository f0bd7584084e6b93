// Guards the three controls as a host uses them beyond single members:
// registration into the class registry and creation by ProgID, unloading
// only once no control lives, the type library's text, the events and what
// a sink may write into them, linking a lamp and a navigator to a picture
// control by MyAddr, the apartment rule, failures of members whose widget
// is gone, the information box, and a picture of the three controls side
// by side for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "ZVK_KXBd.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/paths.h"
#include "tests/components/ocx_fixture.h"
#include "tests/support/acquisition_fixture.h"

namespace {

using disp::DispId;
using disp::Variant;
using namespace kxocx::ocx;

// Derives locally so the tests in this file report under the suite name OcxHostTest while reusing
// the shared fixture's setup and teardown.
class OcxHostTest : public zvktest::OcxHostTest {};

// Lowers each byte with std::tolower, casting to unsigned char first so bytes above 127 are not
// passed as negative values; "ZVK_KX_OCX.ZVK_LED" becomes "zvk_kx_ocx.zvk_led".
std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Resolves a member name to its DISPID through the object's own name lookup; on failure it records
// a test failure and returns 0.
DispId idOf(const disp::Dispatch& o, const char* name) {
    DispId id = 0;
    EXPECT_EQ(o.idOfName(name, &id), disp::kOk) << name;
    return id;
}

// ---- Registration, creation, unloading -------------------------------------------------------

// A settings directory of its own for the test, given back afterwards.
class OwnSettingsDir {
public:
    // Keeps the current ZVK_SETTINGS_DIR (empty if unset) so the destructor can set it back, and
    // points the variable at a "registry-test" subdirectory of it.
    OwnSettingsDir() : before_(std::getenv("ZVK_SETTINGS_DIR") ? std::getenv("ZVK_SETTINGS_DIR") : "") {
        dir_ = before_ + "/registry-test";
        // Wiped before being recreated, so no class registry from an earlier run can make a ProgID
        // resolve before DllRegisterServer writes it.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ::setenv("ZVK_SETTINGS_DIR", dir_.c_str(), 1);
    }
    ~OwnSettingsDir() { ::setenv("ZVK_SETTINGS_DIR", before_.c_str(), 1); }
    const std::string& dir() const { return dir_; }

private:
    std::string before_, dir_;
};

TEST_F(OcxHostTest, RegistrationWritesTheThreeClassesAndCreationGoesThroughIt) {
    // The fixture's control is released first so the unload checks below start with no live
    // control; the widget goes with it, so the raw pointer is cleared too.
    kx.reset();
    pic = nullptr;
    // Declared only after the release above, so every creation from here on reads the empty
    // registry in the fresh directory.
    const OwnSettingsDir settings;
    std::shared_ptr<disp::Dispatch> made;
    EXPECT_EQ(disp::createObject("ZVK_KX_OCX.ZVK_KX", &made), disp::kClassNotRegistered);

    ASSERT_EQ(DllRegisterServer(), disp::kOk);
    // The registry file is read back as text; each class is expected to appear in it as
    // "ProgID=classId".
    const std::string registry = zvktest::readFile(settings.dir() + "/" + disp::kClassRegistryFile);
    struct Case {
        const char* progId;
        const disp::ClassDesc* cls;
    };
    for (const Case& c : {Case{"ZVK_KX_OCX.ZVK_KX", &kZVK_KX}, Case{"ZVK_KX_OCX.ZVK_LED", &kZVK_LED},
                          Case{"ZVK_KX_OCX.ZVK_OverView", &kZVK_OverView}}) {
        SCOPED_TRACE(c.progId);
        EXPECT_NE(registry.find(std::string(c.progId) + "=" + c.cls->classId), std::string::npos) << registry;
        EXPECT_EQ(disp::classIdOfProgId(c.progId), c.cls->classId);
        // ProgID lookup must ignore case, so the lowered form resolves to the same class id.
        EXPECT_EQ(disp::classIdOfProgId(lowerCase(c.progId)), c.cls->classId) << "any case";
        disp::ClassFactory* factory = nullptr;
        ASSERT_EQ(DllGetClassObject(c.cls->classId, &factory), disp::kOk);
        EXPECT_EQ(&factory->classInfo(), c.cls);

        // With no object alive the library must report that it may be unloaded; this holds again
        // at the end of each loop pass.
        EXPECT_EQ(DllCanUnloadNow(), disp::kOk);
        ASSERT_EQ(disp::createObject(c.progId, &made), disp::kOk);
        const auto* object = dynamic_cast<disp::Object*>(made.get());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->classInfo(), c.cls);
        EXPECT_NE(controlWidget(made.get()), nullptr);
        EXPECT_EQ(DllCanUnloadNow(), disp::kFalse) << "a control lives";
        // A second reference keeps the object alive after the first is reset, showing that
        // unloading follows the last reference, not the number of creations.
        std::shared_ptr<disp::Dispatch> second = made;
        made.reset();
        EXPECT_EQ(DllCanUnloadNow(), disp::kFalse) << "the host still holds it";
        const QPointer<QWidget> widget = controlWidget(second.get());
        second.reset();
        EXPECT_EQ(DllCanUnloadNow(), disp::kOk);
        // QPointer becomes null when its QWidget is deleted, so this checks that dropping the last
        // reference destroyed the control's widget.
        EXPECT_TRUE(widget.isNull()) << "the widget goes with the control";
    }
    disp::ClassFactory* factory = nullptr;
    EXPECT_EQ(DllGetClassObject("{00000000-0000-0000-0000-000000000000}", &factory), disp::kClassNotAvailable);

    ASSERT_EQ(DllUnregisterServer(), disp::kOk);
    // After unregistering, the ProgID no longer resolves (an empty class id), and creation by it
    // fails as it did before registration.
    EXPECT_EQ(disp::classIdOfProgId("ZVK_KX_OCX.ZVK_LED"), "");
    EXPECT_EQ(disp::createObject("ZVK_KX_OCX.ZVK_LED", &made), disp::kClassNotRegistered);
}

TEST_F(OcxHostTest, TypeLibraryTextListsTheSeventeenEntriesInOrder) {
    const std::string text = typeLibText();
    std::istringstream lines(text);
    std::string line;
    // The first line is the library header; it carries the name, version, locale id and help
    // string checked next.
    std::getline(lines, line);
    EXPECT_NE(line.find("library ZVK_KX_OCX "), std::string::npos) << line;
    EXPECT_NE(line.find("version 1.0 lcid 0x409 \"ZVK_KX_OCX Bibliothek\""), std::string::npos) << line;
    std::vector<std::string> entries;
    // Unindented lines are the top-level entries; indented lines are their members. Everything up
    // to the first space is dropped, so each entry starts at its kind word, e.g. "interface
    // IZVK_KX".
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != ' ') entries.push_back(line.substr(line.find(' ') + 1));
    const std::vector<std::string> names = {
        "interface IZVK_KX",   "interface IZVK_KXEvents", "class ZVK_KX",           "enum TxMouseButton",
        "enum Txcolmode",      "enum TxZoom_t",           "enum Txcurmode",         "enum Txcurart",
        "enum TxObjectType",   "enum Txask_t",            "interface IZVK_LED",     "interface IZVK_LEDEvents",
        "class ZVK_LED",       "enum TxLEDState",         "interface IZVK_OverView", "interface IZVK_OverViewEvents",
        "class ZVK_OverView",
    };
    ASSERT_EQ(entries.size(), names.size()) << text;
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(entries[i] == names[i] || entries[i].rfind(names[i] + " ", 0) == 0) << entries[i];
    for (const char* expected : {
             "\"Dispatch-Schnittstelle für ZVK_KX-Element\"",
             "  0xCF MyAddr property get : int32\n",
             "  0xD4 ZoomFact property get put : TxZoom_t\n",
             "  0xE7 SelectObjectByNr method (nr int32, Typ TxObjectType ref, oldrgb int32 ref, newrgb int32 ref) : int32\n",
             "  -552 AboutBox method : void\n",
             "  0xCE OnClick method : void\n",
             "  kx_d16 = 11\n",
             "  kx_1Winkel = 16\n",
             "  LEDOFF = 4\n",
             "creatable control \"ZVK_OverView Element\" default IZVK_OverView source IZVK_OverViewEvents\n",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The tables a host reads through an object are the same.
    EXPECT_EQ(kx->typeInfo(), &kIZVK_KX);
    EXPECT_EQ(kx->eventInfo(), &kIZVK_KXEvents);
    EXPECT_EQ(&typeLib(), &server().typeLib);
}

// ---- Events ----------------------------------------------------------------------------------

// The picture control's pointer events reach the sink in the control's order
// (press, click, release); a sink writing into OnMMove's values moves no cursor.
TEST_F(OcxHostTest, PictureControlEventsReachTheSinkAndItsWritesMoveNothing) {
    // Where the cursor cross goes for the pointer at (100, 120), without a sink.
    QTest::mouseMove(pic, {100, 120});
    // The cursor position reached with no sink connected is the reference that the run with a
    // writing sink must reproduce exactly.
    float alone[2] = {};
    SCR_WHEREIS(0, &alone[0], &alone[1]);
    // Moving away first makes the later move back to (100, 120) a real move, so the control raises
    // OnMMove for it.
    QTest::mouseMove(pic, {300, 300});

    std::vector<zvktest::Received> events;
    // recordingSink copies the arguments before running this reaction, so the recorded values are
    // the ones the control sent, not the ones written back.
    ASSERT_EQ(kx->setEventSink(recordingSink(events, [](DispId id, std::span<Variant> args) {
                  if (id == kOnMMove) {
                      args[1].store(Variant(5));
                      args[2].store(Variant(99.0f));
                      args[3].store(Variant(7));
                      args[4].store(Variant(-99.0f));
                  }
              })),
              disp::kOk);
    QTest::mouseMove(pic, {300, 300});
    QTest::mouseMove(pic, {100, 120});
    float x = 0, y = 0;
    SCR_WHEREIS(0, &x, &y);
    ASSERT_FALSE(events.empty());
    const zvktest::Received& move = events.back();
    ASSERT_EQ(move.id, kOnMMove);
    // Values 1 and 3 of OnMMove carry the pointer's pixel position, here (100, 120); value 2 is a
    // float, and it must not read back as the 99.0 the sink wrote.
    EXPECT_EQ(move.values[1], Variant(100));
    EXPECT_EQ(move.values[3], Variant(120));
    EXPECT_NE(move.values[2], Variant(99.0f));
    // Matching the sink-free position shows that the control ignores what the sink wrote into the
    // by-reference arguments.
    EXPECT_EQ(x, alone[0]) << "the cursor stays where the pointer put it";
    EXPECT_EQ(y, alone[1]);
    EXPECT_EQ(pic->cursorXmm(), alone[0]);
    QTest::mouseMove(pic, {100, 120});
    // The writes do not carry over into the next report either.
    EXPECT_EQ(events.back().values[1], Variant(100)) << "the next report is the pointer's again";

    events.clear();
    QTest::mousePress(pic, Qt::LeftButton, Qt::ShiftModifier, {100, 120});
    QTest::mouseRelease(pic, Qt::LeftButton, Qt::ShiftModifier, {100, 120});
    // Move events raised around the press and release are dropped, so only the button events are
    // compared in order.
    std::erase_if(events, [](const zvktest::Received& e) { return e.id == kOnMMove; });
    std::vector<DispId> ids;
    for (const zvktest::Received& e : events) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<DispId>{kOnMDown, kOnClick, kOnMUp}));
    ASSERT_EQ(events.size(), 3u);
    // The press event carries five values, the last two being the pointer's pixel position (100,
    // 120); OnClick carries none.
    EXPECT_EQ(events[0].values, (std::vector<Variant>{Variant(0), Variant(0), Variant(1), Variant(100), Variant(120)}));
    EXPECT_TRUE(events[1].values.empty());

    events.clear();
    // A uniform bright scene at level 220 is filmed and one frame fetched, giving TestLED the
    // bright field it needs to succeed.
    zvktest::film(zvktest::uniformScene(220));
    KXB_GETFRAME();
    ASSERT_TRUE(pic->TestLED());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, kOnLEDTestResult);
    EXPECT_EQ(events[0].values[1], Variant(0));

    // A result the control reports goes out with its five values.
    events.clear();
    int32_t dummy = 1, typ = 2, state = 0;
    float xr = 1.5f, yr = -2.5f;
    // Emitting the control's Qt signal directly drives the event path without a real measurement,
    // so the five values can be chosen.
    Q_EMIT pic->OnMeassureResult(dummy, typ, state, xr, yr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, kOnMeassureResult);
    EXPECT_EQ(events[0].values,
              (std::vector<Variant>{Variant(1), Variant(2), Variant(0), Variant(1.5f), Variant(-2.5f)}));

    // Disconnected, nothing is called.
    ASSERT_EQ(kx->setEventSink(nullptr), disp::kOk);
    events.clear();
    QTest::mouseMove(pic, {200, 200});
    EXPECT_TRUE(events.empty());
}

// Writing MyAddr of a ZVK_KX into PCamPic links a lamp (red by the next poll,
// green after the LED test succeeds; no events even with a sink) and a
// navigator (its panel becomes the overview window; dragging raises OnMUp).
TEST_F(OcxHostTest, LampAndNavigatorLinkToThePictureControlByMyAddr) {
    // A link property takes MyAddr's value exactly as read, so the lamp and navigator both receive
    // this Variant unchanged.
    const Variant addr = get(kMyAddr);
    const std::shared_ptr<disp::Dispatch> led = create("ZVK_KX_OCX.ZVK_LED");
    ASSERT_NE(led, nullptr);
    auto* lamp = qobject_cast<kxocx::TLED*>(controlWidget(led.get()));
    ASSERT_NE(lamp, nullptr);
    std::vector<zvktest::Received> ledEvents;
    EXPECT_EQ(led->setEventSink(recordingSink(ledEvents)), disp::kOk);
    put(*led, kLedPCamPic, addr);
    EXPECT_EQ(get(*led, kLedPCamPic), addr);
    EXPECT_EQ(lamp->CamPic(), pic);
    // The lamp polls the linked picture control every 500 ms, so its state changes only on a later
    // poll; hence the waits below.
    EXPECT_EQ(lamp->pollTimer()->interval(), 500);
    // Before any LED test has succeeded, the first poll must turn the lamp to LEDNotOK.
    EXPECT_TRUE(QTest::qWaitFor([&] { return get(*led, kLedState) == Variant(static_cast<int32_t>(kxocx::LEDNotOK)); }));
    zvktest::film(zvktest::uniformScene(220));
    KXB_GETFRAME();
    ASSERT_EQ(call(kTestLED), Variant(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return get(*led, kLedState) == Variant(static_cast<int32_t>(kxocx::LEDOK)); }));
    // Writing the state directly overrides the poll's result; the colour is then the one the lamp
    // uses for LEDOFF.
    put(*led, kLedState, static_cast<int32_t>(kxocx::LEDOFF));
    EXPECT_EQ(lamp->lampColour(), 0x708F84u);
    EXPECT_TRUE(ledEvents.empty()) << "ZVK_LED raises no events";

    const std::shared_ptr<disp::Dispatch> ov = create("ZVK_KX_OCX.ZVK_OverView");
    ASSERT_NE(ov, nullptr);
    auto* nav = qobject_cast<kxocx::TOverViewPic*>(controlWidget(ov.get()));
    ASSERT_NE(nav, nullptr);
    nav->setParent(host.get());
    // Placed to the right of the picture control on the host form.
    nav->move(520, 0);
    std::vector<zvktest::Received> ovEvents;
    ASSERT_EQ(ov->setEventSink(recordingSink(ovEvents)), disp::kOk);
    // InvisibleOn1 is true, so the navigator stays hidden until the view is magnified, as it is
    // two steps further on.
    EXPECT_EQ(get(*ov, kOvInvisibleOn1), Variant(true));
    put(*ov, kOvPCamPic, addr);
    EXPECT_EQ(nav->CamPic(), pic);
    int32_t h[9] = {};
    // FG_GETWNDHANDLES fills nine window handles; the sixth must equal the navigator's PicHandle,
    // read as an unsigned 32-bit value.
    FG_GETWNDHANDLES(&h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6], &h[7], &h[8]);
    EXPECT_EQ(Variant(static_cast<uint32_t>(h[5])), get(*ov, kOvPicHandle));
    put(kZoomFact, kxocx::kx_x004);
    EXPECT_TRUE(nav->isVisible());
    EXPECT_EQ(get(*ov, idOf(*ov, "Visible")), Variant(true));

    // The pixel scale is set before the zoom centre is given in millimetres, so the resulting
    // overview centre is computed from this scale.
    call(kSetKXMyProPix, {Variant(15.0f), Variant(15.0f)});
    EXPECT_EQ(call(*ov, kOvSetZoomCenter, {Variant(1.5f), Variant(-0.75f)}), Variant(0));
    EXPECT_EQ(pic->overviewCentreX(), 356);
    EXPECT_EQ(pic->overviewCentreY(), 306);
    QWidget* panel = nav->panel();
    // A drag on the panel from (10, 10) to (64, 32) raises exactly one event, OnMUp, with the
    // release point's pixels in values 1 and 3.
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, {10, 10});
    QTest::mouseMove(panel, {64, 32});
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, {64, 32});
    ASSERT_EQ(ovEvents.size(), 1u);
    EXPECT_EQ(ovEvents[0].id, kOvOnMUp);
    ASSERT_EQ(ovEvents[0].values.size(), 5u);
    EXPECT_EQ(ovEvents[0].values[1], Variant(64));
    EXPECT_EQ(ovEvents[0].values[3], Variant(32));
    EXPECT_NEAR(*ovEvents[0].values[2].as<float>(), 0.0f, 1e-6);
    EXPECT_NEAR(*ovEvents[0].values[4].as<float>(), 1.92f, 1e-5);
    // Restores the normal zoom on the picture control, which the test had magnified.
    put(kZoomFact, kxocx::kx_norm);
}

// ---- Threads and failures ---------------------------------------------------------------------

TEST_F(OcxHostTest, CallsFromAnotherThreadAreRefusedAndDoNothing) {
    // Preset to kOk so each result shows only what the other thread's call returned.
    disp::Result put = disp::kOk, sink = disp::kOk;
    disp::Result read = disp::kOk;
    std::thread other([&] {
        put = kx->put(kColormode, Variant(1));
        Variant v;
        read = kx->get(kSource, &v);
        sink = kx->setEventSink(nullptr);
    });
    other.join();
    EXPECT_EQ(put, disp::kWrongThread);
    EXPECT_EQ(read, disp::kWrongThread);
    EXPECT_EQ(sink, disp::kWrongThread);
    // The colour mode is unchanged, showing that the refused put had no effect.
    EXPECT_EQ(pic->Colormode(), kxocx::kx_bw);
}

// A host that destroyed the widget (with its form) keeps an object whose
// members fail with the exception failure, naming the member.
TEST_F(OcxHostTest, MembersOfAControlWhoseWidgetIsGoneFailWithTheException) {
    // Deleting the widget directly leaves the dispatch object held by kx with no widget behind it.
    delete pic;
    pic = nullptr;
    EXPECT_EQ(controlWidget(kx.get()), nullptr);
    struct Case {
        DispId id;
        uint16_t kind;
        const char* member;
    };
    for (const Case& c : {Case{kSource, disp::kPropertyGet, "Source"}, Case{kTestLED, disp::kMethod, "TestLED"},
                          Case{kAboutBox, disp::kMethod, "AboutBox"}}) {
        SCOPED_TRACE(c.member);
        Variant r;
        disp::CallError error;
        // Each kind of member is invoked by DISPID and kind flag; the error must name the member
        // in its source and mention "gone" in its description.
        EXPECT_EQ(kx->invoke(c.id, c.kind, {}, &r, &error), disp::kException);
        EXPECT_EQ(error.source, c.member);
        EXPECT_NE(error.description.find("gone"), std::string::npos) << error.description;
    }
}

// ---- Information box ------------------------------------------------------------------------------

// Modal, through exec() unless a hook takes the person's part; OK closes it.
TEST_F(OcxHostTest, AboutBoxShowsTheInfoDialogOfEachClass) {
    struct Seen {
        QString title, name, description;
        QSize size;
        QRect ok;
        bool modal = false;
    };
    // Reads the box's visible parts: the name from the bold label, the description from the label
    // at (80, 34), and the OK button's geometry.
    const auto look = [](QDialog& box) {
        Seen s;
        s.title = box.windowTitle();
        s.size = box.size();
        s.modal = box.isModal();
        for (const QLabel* label : box.findChildren<QLabel*>()) {
            if (label->font().bold()) s.name = label->text();
            if (label->pos() == QPoint(80, 34)) s.description = label->text();
        }
        for (QPushButton* button : box.findChildren<QPushButton*>())
            if (button->text() == "OK") s.ok = button->geometry();
        return s;
    };
    for (const char* progId : {"ZVK_KX_OCX.ZVK_LED", "ZVK_KX_OCX.ZVK_OverView"}) {
        SCOPED_TRACE(progId);
        const std::shared_ptr<disp::Dispatch> o = create(progId);
        Seen seen;
        // With a hook set, the box is handed to the hook instead of running exec(), so the hook
        // must close it itself; here it accepts.
        setInfoBoxHook([&](QDialog& box) {
            seen = look(box);
            box.accept();
        });
        call(*o, kAboutBox);
        EXPECT_EQ(seen.title, "Info");
        // The shown name is the ProgID's part after the dot, e.g. "ZVK_KX_OCX.ZVK_LED" gives
        // "ZVK_LED".
        EXPECT_EQ(seen.name, QString(progId).section('.', 1));
        EXPECT_EQ(seen.description, "Beschreibung");
        EXPECT_EQ(seen.size, QSize(267, 127));
        EXPECT_EQ(seen.ok, QRect(96, 96, 75, 25));
        EXPECT_TRUE(seen.modal);
    }
    // Without a hook the box runs its own loop until the person presses OK.
    setInfoBoxHook({});
    Seen seen;
    // With the hook cleared, exec() runs its own loop; the timer from onNextModalDialog fires
    // inside that loop, and clicking OK ends it so the call returns.
    onNextModalDialog([&](QDialog& box) {
        seen = look(box);
        for (QPushButton* button : box.findChildren<QPushButton*>())
            if (button->text() == "OK") button->click();
    });
    call(kAboutBox);
    EXPECT_EQ(seen.title, "Info");
    EXPECT_EQ(seen.name, "ZVK_KX");
}

// ---- A picture for a person ---------------------------------------------------------------------

// The picture control live on the tool tip, the navigator beside it while
// the view is magnified four times, the lamp green after the LED test.
TEST_F(OcxHostTest, ThreeControlsSideBySide) {
    // Enlarged so that the navigator and the lamp fit to the right of the picture control.
    host->resize(720, 530);
    const std::shared_ptr<disp::Dispatch> ov = create("ZVK_KX_OCX.ZVK_OverView");
    const std::shared_ptr<disp::Dispatch> led = create("ZVK_KX_OCX.ZVK_LED");
    QWidget* nav = controlWidget(ov.get());
    QWidget* lamp = controlWidget(led.get());
    nav->setParent(host.get());
    nav->move(530, 10);
    lamp->setParent(host.get());
    lamp->move(580, 160);
    // The lamp is shown explicitly; the navigator becomes visible by itself once the view is
    // magnified.
    lamp->show();

    // The LED test is passed on a bright field before the lamp is linked, so the lamp's first
    // polls can report LEDOK.
    zvktest::film(zvktest::uniformScene(220));
    KXB_GETFRAME();
    ASSERT_EQ(call(kTestLED), Variant(true));
    put(*led, kLedPCamPic, get(kMyAddr));
    put(*ov, kOvPCamPic, get(kMyAddr));

    // The standard scene then replaces the bright field for the live picture.
    fgsim::Scene scene = fgsim::Scene::standardScene();
    zvktest::film(scene);
    call(kSetKXMyProPix, {Variant(15.0f), Variant(15.0f)});
    // Source 1 starts live acquisition; Source 0 at the end stops it again.
    put(kSource, 1);
    put(kZoomFact, kxocx::kx_x004);
    EXPECT_EQ(call(*ov, kOvSetZoomCenter, {Variant(0.15f), Variant(-0.45f)}), Variant(0));  // the tip
    // Waits for four live passes so that both the picture and the navigator have painted current
    // frames.
    ASSERT_TRUE(zvktest::waitForLivePasses(4));
    auto* panel = static_cast<kxocx::TOverViewPanel*>(static_cast<kxocx::TOverViewPic*>(nav)->panel());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return get(*led, kLedState) == Variant(static_cast<int32_t>(kxocx::LEDOK)) && !panel->shownImage().isNull() &&
               !pic->shownImage().isNull();
    }));
    EXPECT_TRUE(nav->isVisible());
    // A short extra wait lets the last repaints land before the grab.
    QTest::qWait(200);

    const QImage shot = host->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(zvktest::artifactDir() + "/ocx_three_controls.png")));
    // The lamp's centre pixel must be pure green, matching the LEDOK state waited for above.
    EXPECT_EQ(shot.pixelColor(lamp->geometry().center()), QColor(0, 255, 0));
    // Restores normal zoom and stops the live source so the station is left as the test found it.
    put(kZoomFact, kxocx::kx_norm);
    put(kSource, 0);
}

}  // namespace
