// Guards the dispatch interfaces of the three controls as hosts see them:
// the DISPIDs, names, kinds and slot counts of IZVK_KX, IZVK_LED and
// IZVK_OverView (the contract late-bound hosts are written against), the
// refusals every member gives for wrong calls, and one walk over every
// DISPID that calls it and checks that it reached the wrapped control, with
// every by-reference value copied back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "picture/liblock.h"
#include "platform/paths.h"
#include "tests/components/ocx_fixture.h"
#include "tests/support/acquisition_fixture.h"

namespace {

using disp::DispId;
using disp::Variant;
using namespace kxocx::ocx;

// ---- The contract -------------------------------------------------------------------------------

// M method, G property read, P property read and written.
struct Row {
    DispId id;
    const char* name;
    char kind;
};

// Rows shared by all three interfaces and appended after each control's own members. A
// non-negative id is an offset that withStandardTail adds to the interface's first free DISPID. A
// negative id is fixed and copied unchanged.
constexpr Row kStandardTail[] = {
    {0, "DoubleBuffered", 'P'}, {1, "AlignDisabled", 'G'},           {2, "VisibleDockClientCount", 'G'},
    {3, "DrawTextBiDiModeFlagsReadingOnly", 'M'},                       {-514, "Enabled", 'P'},
    {4, "InitiateAction", 'M'}, {5, "IsRightToLeft", 'M'},           {6, "UseRightToLeftReading", 'M'},
    {7, "UseRightToLeftScrollBar", 'M'},                                {8, "Visible", 'P'},
    {9, "SetSubComponent", 'M'}, {-552, "AboutBox", 'M'},
};

// Takes rows by value and returns the extended copy. For IZVK_KX, first is 0x104, so
// DoubleBuffered becomes 0x104, AlignDisabled 0x105 and SetSubComponent 0x10D, while Enabled stays
// -514 and AboutBox -552. The tail keeps its own order, so its rows follow the control's rows in
// slot order.
std::vector<Row> withStandardTail(std::vector<Row> rows, DispId first) {
    for (Row r : kStandardTail) {
        // The row is a copy from the loop variable, so kStandardTail itself stays unrebased for
        // the next interface.
        if (r.id >= 0) r.id += first;
        rows.push_back(r);
    }
    return rows;
}

// The order here is the expected order of typeInfo()->members, which the first test compares index
// by index. A row moved in this list fails that test even if the interface is otherwise unchanged.
const std::vector<Row> kKxRows = withStandardTail(
    {
        {0xC9, "CreateWND", 'M'},           {0xCA, "DblClick", 'M'},
        {0xCB, "WithDialog", 'M'},          {0xCC, "GetptBits", 'M'},
        {0xCD, "SetHandles", 'M'},          {0xCE, "AutoMeassure", 'P'},
        {0xCF, "MyAddr", 'G'},              {0xD0, "ZoomText", 'P'},
        {0xD1, "PtBits", 'P'},              {0xD2, "Colormode", 'P'},
        {0xD3, "Source", 'P'},              {0xD4, "ZoomFact", 'P'},
        {0xD5, "CursorMode", 'P'},          {0xD6, "CursorArt", 'P'},
        {0xD7, "LightTest", 'P'},           {0xD8, "LEDTested", 'G'},
        {0xD9, "AutoLEDTest", 'P'},         {0xDA, "MoveColor", 'P'},
        {0xDB, "ShiftX", 'P'},              {0xDC, "ShiftY", 'P'},
        {0xDD, "KXMyProPixX", 'G'},         {0xDE, "KXMyProPixY", 'G'},
        {0xDF, "ReadPictureBuffer", 'M'},   {0xE0, "SetKXMyProPix", 'M'},
        {0xE1, "TestLED", 'M'},             {0xE2, "ICreateObject", 'M'},
        {0xE3, "IDeleteObject", 'M'},       {0xE4, "ShowDragPonits", 'M'},
        {0xE5, "IMoveObject", 'M'},         {0xE6, "ISizeObject", 'M'},
        {0xE7, "SelectObjectByNr", 'M'},    {0xE8, "ISelectObject", 'M'},
        {0xE9, "IDeselectObject", 'M'},     {0xEA, "DeleteAllObjects", 'M'},
        {0xEB, "SetWindowTask", 'M'},       {0xEC, "CalibrateHole", 'M'},
        {0xED, "ScreenParamDlg", 'M'},      {0xEE, "KXParamDlg", 'M'},
        {0xEF, "ReDraw", 'M'},              {0xF0, "SendTo", 'M'},
        {0xF1, "ICreateObjectByMouse", 'M'}, {0xF2, "IMoveObjectByMouse", 'M'},
        {0xF3, "ISizeObjectByMouse", 'M'},  {0xF4, "ISelectObjectByMouse", 'M'},
        {0xF5, "IDeselectObjectByMouse", 'M'}, {0xF6, "print", 'M'},
        {0xF7, "SavePicDlg", 'M'},          {0xF8, "SaveBitmapDlg", 'M'},
        {0xF9, "LoadPicDlg", 'M'},          {0xFA, "PrintPic", 'M'},
        {0xFB, "LoadDXF", 'M'},             {0xFC, "SaveObjsAsDXF", 'M'},
        {0xFD, "HideDXF", 'M'},             {0xFE, "Showdxf", 'M'},
        {0xFF, "LoadContour", 'M'},         {0x100, "SaveContour", 'M'},
        {0x101, "SetObjParRealworld", 'M'}, {0x102, "GetObjPar", 'M'},
        {0x103, "GetObjParRealworld", 'M'},
    },
    0x104);
// Two own members, 0xC9 and 0xCA, so the tail starts at 0xCB and DoubleBuffered is 0xCB here.
const std::vector<Row> kLedRows = withStandardTail({{0xC9, "PCamPic", 'P'}, {0xCA, "state", 'P'}}, 0xCB);
// Four own members end at 0xCC, so the shifted tail starts at 0xCD.
const std::vector<Row> kOverViewRows = withStandardTail(
    {{0xC9, "PCamPic", 'P'}, {0xCA, "InvisibleOn1", 'P'}, {0xCB, "PicHandle", 'G'}, {0xCC, "SetZoomCenter", 'M'}},
    0xCD);

// Maps the interface's member kind onto the table's letters. A kind outside the three cases yields
// '?', which matches no row and so fails the comparison.
char kindOf(const disp::MemberDesc& m) {
    switch (m.kind) {
        case disp::MemberKind::Method: return 'M';
        case disp::MemberKind::PropertyGet: return 'G';
        case disp::MemberKind::PropertyGetPut: return 'P';
    }
    return '?';
}

// Casting through unsigned char keeps std::tolower defined for bytes above 127, which a plain
// negative char would not be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One control as a host creates it by ProgID, with its expected member table and slot count.
struct InterfaceCase {
    const char* progId;
    const std::vector<Row>* rows;
    // A method or read-only property counts one slot, and a 'P' row counts two.
    int slots;  // of the dual interface: a property read and written takes two
};
// The slot counts follow from the tables. IZVK_KX has 59 own rows, 13 of them 'P', giving 72
// slots. Its tail has 12 rows, 3 of them 'P', giving 15. The total is 87. IZVK_LED has 2 own 'P'
// rows (4 slots) plus the tail's 15, giving 19. IZVK_OverView has 4 own rows with 2 'P' (6 slots)
// plus 15, giving 21.
const InterfaceCase kInterfaces[] = {
    {"ZVK_KX_OCX.ZVK_KX", &kKxRows, 87},
    {"ZVK_KX_OCX.ZVK_LED", &kLedRows, 19},
    {"ZVK_KX_OCX.ZVK_OverView", &kOverViewRows, 21},
};

class OcxInterfaceTest : public zvktest::OcxHostTest {};

// Checks each member's position, DISPID, name and kind against the table, adds up the
// dual-interface slots, and confirms name lookup ignores letter case.
TEST_F(OcxInterfaceTest, InterfacesListTheirMembersInSlotOrderFoundByNameInAnyCase) {
    for (const InterfaceCase& c : kInterfaces) {
        SCOPED_TRACE(c.progId);
        const std::shared_ptr<disp::Dispatch> o = create(c.progId);
        ASSERT_NE(o, nullptr);
        const disp::InterfaceDesc* iface = o->typeInfo();
        ASSERT_NE(iface, nullptr);
        // Asserted, not expected, because the loop below indexes members by the table's positions
        // and would read past the end if the list were shorter.
        ASSERT_EQ(iface->members.size(), c.rows->size());
        int slots = 0;
        for (size_t i = 0; i < c.rows->size(); ++i) {
            const Row& want = (*c.rows)[i];
            const disp::MemberDesc& m = iface->members[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(m.id, want.id);
            EXPECT_STREQ(m.name, want.name);
            EXPECT_EQ(kindOf(m), want.kind);
            // Slots are counted from the expected table, not the actual members, so this sum
            // checks the table against the fixed count in kInterfaces.
            slots += want.kind == 'P' ? 2 : 1;
            // Each name is looked up all lower case, all upper case and as declared. All three
            // must give the same DISPID.
            for (const std::string& spelled : {lower(want.name), upper(want.name), std::string(want.name)}) {
                DispId id = 0;
                EXPECT_EQ(o->idOfName(spelled, &id), disp::kOk) << spelled;
                EXPECT_EQ(id, want.id) << spelled;
            }
        }
        EXPECT_EQ(slots, c.slots);
        DispId id = 0;
        // An unlisted name must be reported as unknown rather than given some id.
        EXPECT_EQ(o->idOfName("NoSuchMember", &id), disp::kUnknownName);
    }
}

// Each argument as the member declares it: a variable of the declared kind
// for a by-reference parameter, the zero value otherwise.
struct Arguments {
    // Holds one zero value per parameter, in parameter order. By-reference arguments refer to
    // these elements.
    std::vector<Variant> storage;
    // The argument list handed to invoke. Callers may append to it or replace entries without
    // touching storage.
    std::vector<Variant> args;
    explicit Arguments(const disp::MemberDesc& m) {
        // Reserving the full size means storage never reallocates while it is filled. The second
        // loop takes references only after storage has reached its final size.
        storage.reserve(m.params.size());
        // The zero value takes the storage kind of the parameter's declared type, so each argument
        // already has the type the member expects.
        for (const disp::ParamDesc& p : m.params) storage.push_back(Variant::zero(disp::storageKind(p.type.type)));
        for (size_t i = 0; i < m.params.size(); ++i)
            args.push_back(m.params[i].byRef ? Variant::refTo(storage[i]) : storage[i]);
    }
};

// Refused calls: an identifier no member has, a kind of call the member
// does not take, one argument too many or too few, and an argument that
// cannot become its parameter's type (the failing one is named).
TEST_F(OcxInterfaceTest, EveryMemberRefusesWrongCalls) {
    // Runs the same refusals on each of the three controls.
    for (const InterfaceCase& c : kInterfaces) {
        SCOPED_TRACE(c.progId);
        const std::shared_ptr<disp::Dispatch> o = create(c.progId);
        ASSERT_NE(o, nullptr);
        // Ids none of the three controls list. 0 is not used because every tail offset is rebased
        // above 0xC8. 0xC8 lies just below the first own member 0xC9, 0x1FF lies above every
        // listed id, and -1 and -513 are negative ids not in the table. Each must be refused even
        // when both method and property-read flags are set.
        for (DispId unknown : {0, 0xC8, 0x1FF, -1, -513}) {
            Variant r;
            EXPECT_EQ(o->invoke(unknown, disp::kMethod | disp::kPropertyGet, {}, &r), disp::kUnknownMember) << unknown;
        }
        // Checks every member listed by the type information, so a member added to an interface is
        // covered here without editing this test.
        for (const disp::MemberDesc& m : o->typeInfo()->members) {
            SCOPED_TRACE(m.name);
            Variant r;
            // One integer argument, reused as the surplus argument of a property read and as the
            // value of a property write.
            Variant oneValue[] = {Variant(1)};
            disp::CallError error;
            if (m.kind == disp::MemberKind::Method) {
                // A method cannot be written as a property, so the refusal is that no such member
                // exists, not a count error.
                EXPECT_EQ(o->invoke(m.id, disp::kPropertyPut, oneValue, &r), disp::kUnknownMember);
                Arguments a(m);
                // Appends one argument beyond the declared parameters. The rest stay well typed,
                // so the count is the only fault.
                a.args.push_back(Variant(0));
                EXPECT_EQ(o->invoke(m.id, disp::kMethod, a.args, &r), disp::kBadArgCount);
                // For each parameter in turn, one argument is made unconvertible while all the
                // others stay valid. The error must then name exactly that index.
                for (size_t i = 0; i < m.params.size(); ++i) {
                    Arguments wrong(m);
                    // For a text parameter, a by-reference integer is used because any value can
                    // become text. For other parameters, a text that is not a number is used.
                    const bool text = m.params[i].type.type == disp::VarType::String;
                    int32_t notText = 0;
                    // Text takes any value, but a by-reference text needs a text variable.
                    wrong.args[i] = text ? Variant::ref(notText) : Variant("not a number");
                    EXPECT_EQ(o->invoke(m.id, disp::kMethod, wrong.args, &r, &error), disp::kTypeMismatch) << i;
                    EXPECT_EQ(error.argIndex, static_cast<int32_t>(i));
                }
            } else {
                // A property read takes no arguments, so one argument is a count error.
                EXPECT_EQ(o->invoke(m.id, disp::kPropertyGet, oneValue, &r), disp::kBadArgCount);
                if (m.kind == disp::MemberKind::PropertyGet) {
                    // A read-only property refuses a write as an unknown member.
                    EXPECT_EQ(o->invoke(m.id, disp::kPropertyPut, oneValue, &r),
                              disp::kUnknownMember);
                } else {
                    // A write needs its value, so an empty argument list is a count error.
                    EXPECT_EQ(o->invoke(m.id, disp::kPropertyPut, {}, &r), disp::kBadArgCount);
                    // Text properties are skipped because any value converts to text.
                    if (m.type.type != disp::VarType::String) {
                        EXPECT_EQ(o->put(m.id, Variant("not a number"), &error), disp::kTypeMismatch);
                    }
                }
            }
        }
    }
}

// ---- The walk over every DISPID of IZVK_KX --------------------------------------------------------

// The twelve object fields as a host holds them.
struct Fields {
    // Defaults describe a window from 100,100 to 200,180. The walk checks these corners after
    // ICreateObject, and the select and move checks use points on this window's left edge.
    int32_t Typ = kxocx::kx_Window, nr = 0, xs = 100, ys = 100, xe = 200, ye = 180;
    float angle = 0.0f, radius = 0.0f, mpx = 0.0f, mpy = 0.0f;
    int32_t oldrgb = 0x00FF00, newrgb = 0x0000FF;
    // The order here is the parameter order of the object methods that take all twelve fields.
    // Each entry refers to this Fields object, so it must outlive the call and must not be moved
    // meanwhile.
    std::vector<Variant> refs() {
        return {Variant::ref(Typ),   Variant::ref(nr),     Variant::ref(xs),  Variant::ref(ys),
                Variant::ref(xe),    Variant::ref(ye),     Variant::ref(angle), Variant::ref(radius),
                Variant::ref(mpx),   Variant::ref(mpy),    Variant::ref(oldrgb), Variant::ref(newrgb)};
    }
};

// Two corner points compared as a whole. PrintTo lets gtest print both points when an equality
// check fails.
struct Corners {
    int32_t x1, y1, x2, y2;
    bool operator==(const Corners&) const = default;
};
void PrintTo(const Corners& c, std::ostream* os) { *os << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2; }

// Reads the live state by writing 0 and then writing back what the first call returned. This
// relies on KXB_LIVEON returning the state before the call, and it briefly switches live off.
bool liveIsOn() {
    const int32_t previous = KXB_LIVEON(0);
    KXB_LIVEON(previous);
    return previous != 0;
}

// Keeps the low 32 bits through an unsigned cast. For example, 0x123456789 gives 0x23456789. This
// is the form in which the control hands out addresses.
int32_t low32(intptr_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a)); }

// Test files go under the platform data directory, so names passed to the controls are full paths.
std::string dataPath(const std::string& name) { return plat::dataDir() + "/" + name; }

// Uses the error_code overload so a missing or unreadable file gives 0 instead of throwing. A size
// check on a file that was not written therefore fails as a plain comparison.
uintmax_t fileSize(const std::string& path) {
    std::error_code ec;
    const uintmax_t n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}

class OcxWalkTest : public zvktest::OcxHostTest {
protected:
    // A window made through ICreateObject; its number.
    int32_t window(int32_t xs = 100, int32_t ys = 100, int32_t xe = 200, int32_t ye = 180) {
        // Only the corners are set. Typ keeps its window default and nr is filled in by the call
        // through its reference.
        Fields f;
        f.xs = xs, f.ys = ys, f.xe = xe, f.ye = ye;
        std::vector<Variant> args = f.refs();
        // EXPECT rather than ASSERT, because the helper returns a value. On failure the caller
        // still gets whatever nr holds.
        EXPECT_EQ(call(kICreateObject, args), Variant(0));
        return f.nr;
    }
    // Reads the stored corners straight from the control, bypassing the dispatch layer, so the
    // walk can compare what dispatch returned with what the control holds.
    Corners corners(int32_t nr) {
        int32_t col = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        float angle = 0, radius = 0;
        pic->GetObjPar(nr, col, angle, radius, x1, y1, x2, y2);
        return {x1, y1, x2, y2};
    }
    // The range check comes before scro::Slot so numbers outside 1 to kLastSlot are never looked
    // up. The library guard is held while the slot is read.
    static bool inUse(int32_t nr) {
        kxb::LibGuard guard;
        return nr >= 1 && nr <= scro::kLastSlot && scro::Slot(nr)->inUse;
    }
    // Counts occupied slots from 1 to kLastSlot under one guard, so the count is not read while
    // the library changes a slot.
    static int32_t objectsInUse() {
        kxb::LibGuard guard;
        int32_t count = 0;
        for (int32_t n = 1; n <= scro::kLastSlot; ++n) count += scro::Slot(n)->inUse ? 1 : 0;
        return count;
    }

    // A by-mouse method with the operator's gesture on the picture queued
    // into its wait; Escape ends a wait the gesture failed to end within
    // twenty seconds (room for a busy machine). The rescue is armed until
    // the method returns, and no longer.
    Variant byMouse(DispId id, Fields& f, const std::function<void()>& gesture) {
        // A zero-delay timer runs the gesture only once the event loop turns, which happens inside
        // the method's wait. Using pic as the context drops the gesture if the control is gone.
        QTimer::singleShot(0, pic, gesture);
        // The rescue timer lives on this stack frame and is stopped right after call returns. An
        // Escape can therefore never reach a later check.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the gesture did not end the wait";
            QTest::keyPress(pic, Qt::Key_Escape);
            QTest::keyRelease(pic, Qt::Key_Escape);
        });
        rescue.start(20000);
        std::vector<Variant> args = f.refs();
        const Variant result = call(id, args);
        rescue.stop();
        return result;
    }
    // Pointer to the first point, button down, through the others, up at the last.
    void drag(std::initializer_list<QPoint> points) {
        // The first point is both the place the pointer moves to and the place the button is
        // pressed.
        const QPoint first = *points.begin();
        QTest::mouseMove(pic, first);
        QTest::mousePress(pic, Qt::LeftButton, Qt::NoModifier, first);
        // The loop skips the first point by comparing addresses with begin, so it moves only
        // through the remaining points. The release then happens at the last point.
        for (const QPoint& p : points)
            if (&p != points.begin()) QTest::mouseMove(pic, p);
        QTest::mouseRelease(pic, Qt::LeftButton, Qt::NoModifier, *(points.end() - 1));
    }
    void click(QPoint at) {
        QTest::mouseMove(pic, at);
        QTest::mousePress(pic, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(pic, Qt::LeftButton, Qt::NoModifier, at);
    }
};

TEST_F(OcxWalkTest, EveryDispidOfTheKxInterfaceReachesThePictureControl) {
    using namespace kxocx;
    // One check per DISPID. Checks are keyed by id so the loop at the end can compare this set
    // with the interface's members and then run the checks in slot order.
    std::map<DispId, std::function<void()>> walk;

    walk[kCreateWND] = [&] {
        // Handles are cleared first, so a nonzero first handle afterwards would show that
        // CreateWND had set them.
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        call(kCreateWND);  // started already: nothing more
        int32_t h[9] = {};
        FG_GETWNDHANDLES(&h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6], &h[7], &h[8]);
        EXPECT_EQ(h[0], 0);
        // The control must stay usable after the repeated start.
        EXPECT_TRUE(pic->ready());
    };
    walk[kDblClick] = [&] { EXPECT_TRUE(call(kDblClick).isEmpty()); };
    walk[kWithDialog] = [&] {
        // The text after the name is removed, and the trimmed name is copied back through the
        // reference.
        std::string fnam = "messung.raw /nd";
        EXPECT_EQ(call(kWithDialog, {Variant::ref(fnam)}), Variant(false));
        EXPECT_EQ(fnam, "messung.raw");
        // An empty text passed by value gives True.
        EXPECT_EQ(call(kWithDialog, {Variant("")}), Variant(true));
    };
    walk[kSetHandles] = [&] {
        // Cleared as in the CreateWND check, so the first handle can only come from SetHandles.
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        call(kSetHandles);
        int32_t h[9] = {};
        FG_GETWNDHANDLES(&h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6], &h[7], &h[8]);
        EXPECT_EQ(h[0], pic->windowId());
    };
    walk[kAutoMeassure] = [&] {
        // 3 written is kept as -1, and the dispatch read returns that same -1.
        put(kAutoMeassure, 3);
        EXPECT_EQ(pic->AutoMeassure(), -1);
        EXPECT_EQ(get(kAutoMeassure), Variant(-1));
        put(kAutoMeassure, 0);
        EXPECT_EQ(get(kAutoMeassure), Variant(0));
        // Leaves live stopped for the checks that follow.
        zvktest::stopLive();
    };
    walk[kMyAddr] = [&] {
        EXPECT_EQ(get(kMyAddr), Variant(static_cast<int32_t>(pic->MyAddr())));
        // The 32-bit value a host holds is enough to find the same control again.
        EXPECT_EQ(kxocx::TKamPic::liveControl(get(kMyAddr).get<int32_t>()), pic);
    };
    walk[kZoomText] = [&] {
        put(kZoomText, "Lupe");
        EXPECT_EQ(pic->ZoomText(), "Lupe");
        EXPECT_EQ(get(kZoomText), Variant("Lupe"));
    };
    // Addresses cross as their low 32 bits; writing those back restores the
    // frame buffer; any other value is kept but never read through.
    walk[kGetptBits] = [&] {
        // Asserts a buffer exists before comparing its truncated address.
        ASSERT_NE(pic->PtBits(), 0);
        EXPECT_EQ(call(kGetptBits), Variant(low32(pic->PtBits())));
    };
    walk[kPtBits] = [&] {
        const intptr_t buffer = pic->PtBits();
        const Variant handed = get(kPtBits);
        EXPECT_EQ(handed, Variant(low32(buffer)));
        put(kPtBits, 4096);
        EXPECT_EQ(pic->PtBits(), 4096);
        EXPECT_EQ(get(kPtBits), Variant(4096));
        // With the buffer address replaced by 4096, a read through ReadPictureBuffer gives -1.
        EXPECT_EQ(call(kReadPictureBuffer, {Variant(0), Variant(0)}), Variant(-1));
        put(kPtBits, handed);
        EXPECT_EQ(pic->PtBits(), buffer);
        // After the handed value is written back, the same read no longer gives -1.
        EXPECT_NE(call(kReadPictureBuffer, {Variant(0), Variant(0)}), Variant(-1));
    };
    walk[kReadPictureBuffer] = [&] {
        // Live is stopped so no new frame overwrites the byte written below before it is read
        // back.
        zvktest::stopLive();
        {
            kxb::LibGuard guard;
            // Writes one byte under the library guard at row 9, column 5 of a 512-wide picture,
            // offset 9*512+5 = 4613. The call below passes x=5, y=9 and reads that same byte.
            reinterpret_cast<uint8_t*>(pic->PtBits())[9 * 512 + 5] = 77;
        }
        EXPECT_EQ(call(kReadPictureBuffer, {Variant(5), Variant(9)}), Variant(77));
        // x=512 is one past the last column and gives -1.
        EXPECT_EQ(call(kReadPictureBuffer, {Variant(512), Variant(0)}), Variant(-1));
    };
    walk[kColormode] = [&] {
        // kx_col reads back as 1 through dispatch. kx_bw is written last, so the next check starts
        // in that mode.
        put(kColormode, kx_col);
        EXPECT_EQ(pic->Colormode(), kx_col);
        EXPECT_EQ(get(kColormode), Variant(1));
        put(kColormode, kx_bw);
    };
    walk[kSource] = [&] {
        // The check turns live on, waits for two passes of the live loop, and then turns it off
        // again.
        put(kSource, 1);  // live on the simulated camera
        EXPECT_EQ(pic->Source(), 1);
        EXPECT_TRUE(liveIsOn());
        EXPECT_TRUE(zvktest::waitForLivePasses(2));
        EXPECT_EQ(get(kSource), Variant(1));
        put(kSource, 0);
        EXPECT_FALSE(liveIsOn());
    };
    walk[kZoomFact] = [&] {
        // kx_x004 shows a magnification of 4 and the zoom text "x 4", and it reads back as 5.
        // kx_norm then restores "x 1".
        put(kZoomFact, kx_x004);
        EXPECT_EQ(pic->ZoomFact(), kx_x004);
        EXPECT_EQ(pic->magnification(), 4);
        EXPECT_EQ(get(kZoomText), Variant("x 4"));
        EXPECT_EQ(get(kZoomFact), Variant(5));
        put(kZoomFact, kx_norm);
        EXPECT_EQ(get(kZoomText), Variant("x 1"));
    };
    walk[kCursorMode] = [&] {
        // Each cursor property is set to a non-default value, read back, and then restored.
        put(kCursorMode, kx_CurOff);
        EXPECT_EQ(pic->CursorMode(), kx_CurOff);
        EXPECT_EQ(get(kCursorMode), Variant(1));
        put(kCursorMode, kx_CurOn);
    };
    walk[kCursorArt] = [&] {
        put(kCursorArt, kx_CurBig);
        EXPECT_EQ(pic->CursorArt(), kx_CurBig);
        EXPECT_EQ(get(kCursorArt), Variant(1));
        put(kCursorArt, kx_CurSmall);
    };
    // True starts the lighting adjustment, which runs until the host writes False.
    walk[kLightTest] = [&] {
        // Records the most objects seen in use during the adjustment, polled by the timer inside
        // the blocking write.
        int objectsWhileRunning = 0;
        QTimer hostTimer;
        hostTimer.setInterval(20);
        // The timer fires while put(kLightTest, -1) is blocking. Its first tick samples the object
        // count and writes False, which ends the adjustment and lets the write return.
        QObject::connect(&hostTimer, &QTimer::timeout, [&] {
            objectsWhileRunning = std::max(objectsWhileRunning, objectsInUse());
            put(kLightTest, false);
        });
        hostTimer.start();
        IO_OKPROC();
        put(kLightTest, -1);  // a COM True
        hostTimer.stop();
        EXPECT_GT(objectsWhileRunning, 0) << "the adjustment showed its scale and profiles";
        EXPECT_EQ(get(kLightTest), Variant(false));
        IO_ISOK();
    };
    // The dispatch read must agree with the control's own state, whatever that is at this point.
    walk[kLEDTested] = [&] { EXPECT_EQ(get(kLEDTested), Variant(pic->LEDTested())); };
    walk[kTestLED] = [&] {
        // A uniform scene of value 220 is filmed and one frame grabbed, so TestLED judges a known
        // picture.
        zvktest::film(zvktest::uniformScene(220));
        KXB_GETFRAME();
        EXPECT_EQ(call(kTestLED), Variant(true));
        EXPECT_TRUE(pic->LEDTested());
        EXPECT_EQ(get(kLEDTested), Variant(true));
    };
    walk[kAutoLEDTest] = [&] {
        put(kAutoLEDTest, 7);  // any non-zero value counts as True
        // A true value starts the control's LED timer, and False stops it.
        EXPECT_TRUE(pic->ledTimer()->isActive());
        EXPECT_EQ(get(kAutoLEDTest), Variant(true));
        put(kAutoLEDTest, false);
        EXPECT_FALSE(pic->ledTimer()->isActive());
    };
    walk[kMoveColor] = [&] {
        // Each of these properties is written, read back on the control and through dispatch, and
        // then reset, so later checks start from the reset value.
        put(kMoveColor, 0x123456u);
        EXPECT_EQ(pic->MoveColor(), 0x123456u);
        EXPECT_EQ(get(kMoveColor), Variant(0x123456u));
        put(kMoveColor, 0xC0C0C0u);
    };
    walk[kShiftX] = [&] {
        put(kShiftX, 12.5f);
        EXPECT_FLOAT_EQ(pic->ShiftX(), 12.5f);
        EXPECT_EQ(get(kShiftX), Variant(12.5f));
        put(kShiftX, 0.0f);
    };
    walk[kShiftY] = [&] {
        put(kShiftY, -7.25f);
        EXPECT_FLOAT_EQ(pic->ShiftY(), -7.25f);
        EXPECT_EQ(get(kShiftY), Variant(-7.25f));
        put(kShiftY, 0.0f);
    };
    walk[kSetKXMyProPix] = [&] {
        // The Y value is passed as a double, so this also checks its conversion to the float
        // parameter. 17.5 converts exactly.
        EXPECT_EQ(call(kSetKXMyProPix, {Variant(12.5f), Variant(17.5)}), Variant(0));
        EXPECT_EQ(pic->KXMyProPixX(), 12.5f);
        EXPECT_EQ(pic->KXMyProPixY(), 17.5f);
    };
    walk[kKXMyProPixX] = [&] {
        // Set directly on the control, so only the dispatch read is under test.
        pic->SetKXMyProPix(11.0f, 13.0f);
        EXPECT_EQ(get(kKXMyProPixX), Variant(11.0f));
    };
    walk[kKXMyProPixY] = [&] {
        pic->SetKXMyProPix(11.0f, 13.0f);
        EXPECT_EQ(get(kKXMyProPixY), Variant(13.0f));
    };

    // ---- Object operations: the twelve fields come back ----
    walk[kICreateObject] = [&] {
        // Default fields: a window whose number comes back in nr.
        Fields f;
        std::vector<Variant> args = f.refs();
        EXPECT_EQ(call(kICreateObject, args), Variant(0));
        EXPECT_GE(f.nr, 1);
        // 50 is the upper limit this walk accepts for object numbers. The deselect check uses the
        // same range.
        EXPECT_LE(f.nr, 50);
        EXPECT_TRUE(inUse(f.nr));
        EXPECT_EQ(corners(f.nr), (Corners{100, 100, 200, 180}));
    };
    walk[kISelectObject] = [&] {
        const int32_t nr = window();
        pic->setMoveColor(0x123456);
        Fields f;
        // Typ 0, nr -5 and both colours -1 are placeholders that the call must overwrite. The
        // point (xe, ye) = (100, 140) lies on the window's left edge.
        f.Typ = 0, f.nr = -5, f.xe = 100, f.ye = 140, f.oldrgb = -1, f.newrgb = -1;  // on its left edge
        std::vector<Variant> args = f.refs();
        EXPECT_EQ(call(kISelectObject, args), Variant(0));
        EXPECT_EQ(f.nr, nr);
        EXPECT_EQ(f.Typ, kx_Window);
        // newrgb comes back as the move colour set just before the call.
        EXPECT_EQ(f.newrgb, 0x123456);
        pic->setMoveColor(0xC0C0C0);
    };
    walk[kIMoveObject] = [&] {
        const int32_t nr = window();
        Fields f;
        // Selects by the same left-edge point as the select check. A move applies only to a
        // selected object.
        f.nr = nr, f.xe = 100, f.ye = 140;
        std::vector<Variant> select = f.refs();
        ASSERT_EQ(call(kISelectObject, select), Variant(0));
        // -7 is a marker that only the returned corners can overwrite. xe and ye give the point
        // the object is moved to.
        f.xs = f.ys = -7;
        f.xe = 130, f.ye = 160;
        std::vector<Variant> args = f.refs();
        EXPECT_EQ(call(kIMoveObject, args), Variant(0));
        const Corners now = corners(nr);
        EXPECT_EQ((Corners{f.xs, f.ys, f.xe, f.ye}), now) << "the corners came back";
        EXPECT_NE(now, (Corners{100, 100, 200, 180})) << "moved";
    };
    walk[kISizeObject] = [&] {
        const int32_t nr = window();
        Fields f;
        // Only the second corner is given. The first is taken from the stored object, so it stays
        // at 100,100.
        f.nr = nr, f.xe = 240, f.ye = 220;  // the second corner goes there
        const Fields before = f;
        std::vector<Variant> args = f.refs();
        EXPECT_EQ(call(kISizeObject, args), Variant(0));
        // The call leaves all four corner fields as they were passed.
        EXPECT_EQ((Corners{f.xs, f.ys, f.xe, f.ye}), (Corners{before.xs, before.ys, before.xe, before.ye}));
        EXPECT_EQ(corners(nr), (Corners{100, 100, 240, 220})) << "resized";
    };
    walk[kIDeselectObject] = [&] {
        const int32_t nr = window();
        Fields f;
        f.nr = nr, f.oldrgb = 0x00AA00, f.newrgb = 0x0000FF;
        std::vector<Variant> args = f.refs();
        const Variant result = call(kIDeselectObject, args);
        // On deselect, newrgb is replaced by oldrgb.
        EXPECT_EQ(f.newrgb, 0x00AA00) << "newrgb := oldrgb";
        // The expected result depends on the returned nr: 0 for a number from 1 to 50, otherwise
        // 1.
        EXPECT_EQ(result, Variant(f.nr >= 1 && f.nr <= 50 ? 0 : 1));
    };
    walk[kIDeleteObject] = [&] {
        const int32_t nr = window();
        Fields f;
        f.nr = nr;
        std::vector<Variant> args = f.refs();
        EXPECT_EQ(call(kIDeleteObject, args), Variant(0));
        EXPECT_FALSE(inUse(nr));
        EXPECT_EQ(f.nr, nr);
    };
    walk[kSelectObjectByNr] = [&] {
        const int32_t nr = window();
        // Dispatch and a direct call on the same window are compared by result, type and newrgb.
        int32_t typ = 0, oldrgb = -1, newrgb = 0x00FF00;
        const Variant result =
            call(kSelectObjectByNr, {Variant(nr), Variant::ref(typ), Variant::ref(oldrgb), Variant::ref(newrgb)});
        TxObjectType directTyp = kx_dummy;
        int32_t directOld = -1, directNew = 0x00FF00;
        EXPECT_EQ(result, Variant(pic->SelectObjectByNr(nr, directTyp, directOld, directNew)));
        EXPECT_EQ(typ, kx_Window);
        EXPECT_EQ(typ, directTyp);
        EXPECT_EQ(newrgb, directNew);
    };
    walk[kShowDragPonits] = [&] {
        const int32_t nr = window();
        // Both a real window and number 77 must give the same result through dispatch as directly.
        EXPECT_EQ(call(kShowDragPonits, {Variant(nr), Variant(0x00FF00)}), Variant(pic->ShowDragPonits(nr, 0x00FF00)));
        EXPECT_EQ(call(kShowDragPonits, {Variant(77), Variant(0)}), Variant(pic->ShowDragPonits(77, 0)));
    };
    walk[kDeleteAllObjects] = [&] {
        window();
        EXPECT_EQ(call(kDeleteAllObjects), Variant(0));
        EXPECT_EQ(objectsInUse(), 0);
    };
    walk[kSetWindowTask] = [&] {
        zvktest::stopLive();
        // A larger window, 150 to 350, so the task covers a wider area of the frozen picture.
        const int32_t nr = window(150, 150, 350, 350);
        float r[7] = {-1, -1, -1, -1, -1, -1, -1};
        // Three by-value arguments are followed by seven by-reference floats. Each float starts at
        // -1, so an output left unwritten by dispatch would still differ from the direct call.
        std::vector<Variant> args = {Variant(nr), Variant(static_cast<int32_t>(kx_Kanten)), Variant(0)};
        for (float& v : r) args.push_back(Variant::ref(v));
        const Variant result = call(kSetWindowTask, args);
        float d[7] = {-1, -1, -1, -1, -1, -1, -1};
        EXPECT_EQ(result, Variant(pic->SetWindowTask(nr, kx_Kanten, 0, d[0], d[1], d[2], d[3], d[4], d[5], d[6])));
        for (int i = 0; i < 7; ++i) EXPECT_EQ(r[i], d[i]) << i;
    };
    walk[kSetObjParRealworld] = [&] {
        const int32_t nr = window();
        // Real-world corners of -0.5,-0.25 and 0.5,0.25. The read-back allows 0.02 for conversion
        // through pixel units.
        EXPECT_EQ(call(kSetObjParRealworld, {Variant(nr), Variant(0x00FF00), Variant(0.0f), Variant(0.0f),
                                             Variant(-0.5f), Variant(-0.25f), Variant(0.5f), Variant(0.25f)}),
                  Variant(0));
        int32_t col = 0;
        float angle = 0, radius = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        pic->GetObjParRealworld(nr, col, angle, radius, x1, y1, x2, y2);
        EXPECT_NEAR(x1, -0.5f, 0.02f);
        EXPECT_NEAR(x2, 0.5f, 0.02f);
    };
    walk[kGetObjPar] = [&] {
        const int32_t nr = window();
        int32_t col = -1, x1 = -1, y1 = -1, x2 = -1, y2 = -1;
        float angle = -1, radius = -1;
        EXPECT_EQ(call(kGetObjPar, {Variant(nr), Variant::ref(col), Variant::ref(angle), Variant::ref(radius),
                                    Variant::ref(x1), Variant::ref(y1), Variant::ref(x2), Variant::ref(y2)}),
                  Variant(0));
        // The corners read through dispatch are the window's defaults.
        EXPECT_EQ((Corners{x1, y1, x2, y2}), (Corners{100, 100, 200, 180}));
    };
    walk[kGetObjParRealworld] = [&] {
        const int32_t nr = window();
        int32_t col = -1;
        // Starts at -9 so any output left unwritten shows up against the direct call.
        float r[6] = {-9, -9, -9, -9, -9, -9};
        std::vector<Variant> args = {Variant(nr), Variant::ref(col)};
        for (float& v : r) args.push_back(Variant::ref(v));
        const Variant result = call(kGetObjParRealworld, args);
        int32_t dcol = 0;
        float d[6] = {};
        EXPECT_EQ(result, Variant(pic->GetObjParRealworld(nr, dcol, d[0], d[1], d[2], d[3], d[4], d[5])));
        EXPECT_EQ(col, dcol);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(r[i], d[i]) << i;
    };
    walk[kCalibrateHole] = [&] {
        // A uniform scene of value 128 and a small window at 50 to 100.
        zvktest::film(zvktest::uniformScene(128));
        window(50, 50, 100, 100);
        float cx = 2.0f, cy = 2.0f;
        int32_t act = -1;
        std::string actval = "x";
        EXPECT_EQ(call(kCalibrateHole, {Variant::ref(cx), Variant::ref(cy), Variant::ref(act), Variant::ref(actval)}),
                  Variant(-1)) << "a uniform scene: no edge";
        // act changes from -1 to 55, while actval keeps its value.
        EXPECT_EQ(act, 55) << "the progress value came back";
        EXPECT_EQ(actval, "x");
        zvktest::stopLive();
    };

    // ---- Dialogs, requests, redraw ----
    walk[kScreenParamDlg] = [&] {
        QString title;
        // The hook closes the next modal dialog by rejecting it, so the call returns instead of
        // waiting for an operator. The title identifies which dialog was shown.
        onNextModalDialog([&](QDialog& d) {
            title = d.windowTitle();
            d.reject();
        });
        // Rejecting this dialog returns 1, while rejecting the settings dialog below returns 0.
        EXPECT_EQ(call(kScreenParamDlg), Variant(1));
        EXPECT_EQ(title, "Darstellungs-Parameter");
    };
    walk[kKXParamDlg] = [&] {
        QString title;
        onNextModalDialog([&](QDialog& d) {
            title = d.windowTitle();
            d.reject();
        });
        EXPECT_EQ(call(kKXParamDlg), Variant(0));
        EXPECT_EQ(title, "Einstellungen");
    };
    walk[kReDraw] = [&] { EXPECT_TRUE(call(kReDraw).isEmpty()); };
    walk[kSendTo] = [&] {
        // SendTo returns its argument. 5 is seen through IO_ISEXIT and 0 through IO_ISOK.
        EXPECT_EQ(call(kSendTo, {Variant(5)}), Variant(5));
        EXPECT_EQ(IO_ISEXIT(), -1);
        EXPECT_EQ(call(kSendTo, {Variant(0)}), Variant(0));
        EXPECT_EQ(IO_ISOK(), -1);
    };

    // ---- By mouse: the operator's gesture ends the wait ----
    walk[kICreateObjectByMouse] = [&] {
        Fields f;
        // A cross type, with nr -5 as a placeholder the created object's number must replace.
        f.Typ = kx_HCross, f.nr = -5;
        EXPECT_EQ(byMouse(kICreateObjectByMouse, f, [&] { click({100, 100}); }), Variant(0));
        EXPECT_TRUE(inUse(f.nr)) << f.nr;
    };
    walk[kISelectObjectByMouse] = [&] {
        Fields f;
        EXPECT_EQ(byMouse(kISelectObjectByMouse, f, [&] { click({400, 400}); }), Variant(0));
        // A click where no object lies returns 408 in nr.
        EXPECT_EQ(f.nr, 408) << "nothing under the pointer";
    };
    walk[kIDeselectObjectByMouse] = [&] {
        Fields f;
        EXPECT_EQ(byMouse(kIDeselectObjectByMouse, f, [&] { click({400, 400}); }), Variant(0));
    };
    walk[kIMoveObjectByMouse] = [&] {
        const int32_t nr = window();
        Fields f;
        // The drag starts on the window's left edge, the same point the select checks use, so the
        // move finds this window.
        EXPECT_EQ(byMouse(kIMoveObjectByMouse, f, [&] { drag({{100, 140}, {120, 150}, {140, 160}}); }), Variant(0));
        EXPECT_EQ(f.nr, nr);
    };
    walk[kISizeObjectByMouse] = [&] {
        const int32_t nr = window();
        Fields f;
        // Into the bottom-right grip: the first step grabs it.
        EXPECT_EQ(byMouse(kISizeObjectByMouse, f, [&] { drag({{197, 177}, {198, 178}, {240, 220}}); }), Variant(0));
        EXPECT_EQ(f.nr, nr);
        EXPECT_EQ(corners(nr), (Corners{100, 100, 240, 220}));
    };

    // ---- Files and output ----
    walk[kSavePicDlg] = [&] {
        // The trimmed name is copied back. The file size checked afterwards is measured at that
        // trimmed path.
        std::string fnam = dataPath("ocx.raw") + " /nd";
        EXPECT_EQ(call(kSavePicDlg, {Variant::ref(fnam)}), Variant(0));
        EXPECT_EQ(fnam, dataPath("ocx.raw"));
        EXPECT_EQ(fileSize(fnam), 262144u);
    };
    walk[kLoadPicDlg] = [&] {
        zvktest::stopLive();
        // A file filled with the value 99 is written and loaded. Any pixel, here 300,300, must
        // then read 99.
        std::vector<char> picture(262144, 99);
        std::FILE* f = std::fopen(dataPath("load.raw").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(picture.data(), 1, picture.size(), f);
        std::fclose(f);
        std::string fnam = dataPath("load.raw") + " /nd";
        EXPECT_EQ(call(kLoadPicDlg, {Variant::ref(fnam)}), Variant(0));
        EXPECT_EQ(pic->ReadPictureBuffer(300, 300), 99);
    };
    walk[kSaveBitmapDlg] = [&] {
        std::string fnam = dataPath("ocx.bmp") + " /nd";
        EXPECT_EQ(call(kSaveBitmapDlg, {Variant::ref(fnam)}), Variant(0));
        EXPECT_EQ(fnam, dataPath("ocx.bmp"));
    };
    walk[kPrintPic] = [&] { EXPECT_EQ(call(kPrintPic), Variant(0)); };
    walk[kPrint] = [&] {
        EXPECT_EQ(call(kPrint, {Variant(5.0f), Variant(6.0f), Variant(7.5f), Variant(8.0f), Variant(0)}), Variant(0));
    };
    walk[kSaveObjsAsDXF] = [&] {
        window();
        // No suffix on this name. The check is only that a non-empty file was written.
        std::string fnam = dataPath("ocx.dxf");
        EXPECT_EQ(call(kSaveObjsAsDXF, {Variant::ref(fnam)}), Variant(0));
        EXPECT_GT(fileSize(fnam), 0u);
    };
    walk[kLoadDXF] = [&] {
        window();
        std::string saved = dataPath("import.dxf");
        // Saves the one window, deletes it, and imports the file again. Exactly one object must be
        // in use afterwards, and the suffix is removed from the name copied back.
        ASSERT_EQ(call(kSaveObjsAsDXF, {Variant::ref(saved)}), Variant(0));
        call(kDeleteAllObjects);
        std::string fnam = saved + " /obj";
        EXPECT_EQ(call(kLoadDXF, {Variant::ref(fnam)}), Variant(0));
        EXPECT_EQ(fnam, saved);
        EXPECT_EQ(objectsInUse(), 1) << "imported as a screen object";
    };
    walk[kHideDXF] = [&] { EXPECT_EQ(call(kHideDXF), Variant(0)); };
    walk[kShowdxf] = [&] { EXPECT_EQ(call(kShowdxf), Variant(0)); };
    walk[kSaveContour] = [&] {
        zvktest::stopLive();
        std::string fnam = dataPath("ocx.kon");
        EXPECT_EQ(call(kSaveContour, {Variant::ref(fnam)}), Variant(0));
        // Live is stopped first, and the written contour file must have this exact size.
        EXPECT_EQ(fileSize(dataPath("ocx.kon")), 24016u);
    };
    walk[kLoadContour] = [&] {
        zvktest::stopLive();
        std::string saved = dataPath("load.kon");
        // A contour saved just before loads with 0, and a path that does not exist gives -2.
        ASSERT_EQ(call(kSaveContour, {Variant::ref(saved)}), Variant(0));
        std::string fnam = saved;
        EXPECT_EQ(call(kLoadContour, {Variant::ref(fnam)}), Variant(0));
        std::string missing = dataPath("missing.kon");
        EXPECT_EQ(call(kLoadContour, {Variant::ref(missing)}), Variant(-2));
    };

    // ---- The class library's standard members ----
    const auto idOf = [&](const char* name) {
        DispId id = 0;
        EXPECT_EQ(kx->idOfName(name, &id), disp::kOk) << name;
        return id;
    };
    walk[idOf("DoubleBuffered")] = [&] {
        // False by default, and kept as written.
        EXPECT_EQ(get(idOf("DoubleBuffered")), Variant(false));
        put(idOf("DoubleBuffered"), true);
        EXPECT_EQ(get(idOf("DoubleBuffered")), Variant(true)) << "kept as written";
    };
    walk[idOf("AlignDisabled")] = [&] { EXPECT_EQ(get(idOf("AlignDisabled")), Variant(false)); };
    walk[idOf("VisibleDockClientCount")] = [&] { EXPECT_EQ(get(idOf("VisibleDockClientCount")), Variant(0)); };
    // Calls the member in left-to-right layout and again in right-to-left, then restores
    // left-to-right so later checks see the default layout.
    const auto rightToLeft = [&](DispId id, Variant leftToRight, Variant rightToLeftValue) {
        EXPECT_EQ(call(id), leftToRight);
        pic->setLayoutDirection(Qt::RightToLeft);
        EXPECT_EQ(call(id), rightToLeftValue);
        pic->setLayoutDirection(Qt::LeftToRight);
    };
    walk[idOf("DrawTextBiDiModeFlagsReadingOnly")] = [&] {
        rightToLeft(idOf("DrawTextBiDiModeFlagsReadingOnly"), Variant(0), Variant(0x20000));
    };
    walk[idOf("IsRightToLeft")] = [&] { rightToLeft(idOf("IsRightToLeft"), Variant(false), Variant(true)); };
    walk[idOf("UseRightToLeftReading")] = [&] {
        rightToLeft(idOf("UseRightToLeftReading"), Variant(false), Variant(true));
    };
    walk[idOf("UseRightToLeftScrollBar")] = [&] {
        rightToLeft(idOf("UseRightToLeftScrollBar"), Variant(false), Variant(true));
    };
    walk[kEnabled] = [&] {
        // Writing False disables the control, and True is written back afterwards.
        EXPECT_EQ(get(kEnabled), Variant(true));
        put(kEnabled, false);
        EXPECT_FALSE(pic->isEnabled());
        EXPECT_EQ(get(kEnabled), Variant(false));
        put(kEnabled, true);
    };
    walk[idOf("InitiateAction")] = [&] { EXPECT_TRUE(call(idOf("InitiateAction")).isEmpty()); };
    walk[idOf("Visible")] = [&] {
        // Writing False hides the control. Writing True shows it again, so later checks see a
        // visible control.
        EXPECT_EQ(get(idOf("Visible")), Variant(true));
        put(idOf("Visible"), false);
        EXPECT_TRUE(pic->isHidden());
        EXPECT_EQ(get(idOf("Visible")), Variant(false));
        put(idOf("Visible"), true);
        EXPECT_TRUE(pic->isVisible());
    };
    walk[idOf("SetSubComponent")] = [&] { EXPECT_TRUE(call(idOf("SetSubComponent"), {Variant(true)}).isEmpty()); };
    walk[kAboutBox] = [&] {
        QString title, name;
        // The hook reads the box title and its bold label, then presses the button labelled OK.
        // The result check confirms that the button accepted the box.
        setInfoBoxHook([&](QDialog& box) {
            title = box.windowTitle();
            for (const QLabel* label : box.findChildren<QLabel*>())
                if (label->font().bold()) name = label->text();
            for (QPushButton* button : box.findChildren<QPushButton*>())
                if (button->text() == "OK") button->click();
            EXPECT_EQ(box.result(), QDialog::Accepted) << "OK closes the box";
        });
        call(kAboutBox);
        EXPECT_EQ(title, "Info");
        EXPECT_EQ(name, "ZVK_KX");
    };

    // Every member of the interface is walked, each on a fresh object store.
    std::set<DispId> listed;
    // The set of DISPIDs the interface lists.
    for (const disp::MemberDesc& m : kx->typeInfo()->members) listed.insert(m.id);
    std::set<DispId> walked;
    for (const auto& [id, check] : walk) walked.insert(id);
    // Every listed DISPID needs a check and no check may exist for an unlisted one. A member added
    // without a check fails here.
    EXPECT_EQ(walked, listed);
    for (const disp::MemberDesc& m : kx->typeInfo()->members) {
        SCOPED_TRACE(m.name);
        // The object store is cleared before each check, so every check starts with no objects in
        // use and its object numbers do not depend on earlier checks.
        SCR_CLEAR();
        walk[m.id]();
    }
}

}  // namespace
