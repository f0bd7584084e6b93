// Guards the dispatch stand-in that hosts drive the picture components
// through: coercion of variants, late-bound calls by DISPID and by name with
// their failure codes, by-reference values, events, and creation by ProgID
// through the class registry. A small fake control ("Gauge") is described by
// constant tables below; add a member there, or a row to a table of cases.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/support/test_env.h"

namespace {

using disp::Result;
using disp::Variant;
using Kind = Variant::Kind;

// ---- The fake control -------------------------------------------------------

enum GaugeId : disp::DispId {
    // These DISPIDs key both the member table below and the switch in Gauge::invokeMember, so a
    // new member needs a row there and a case there. An id with no row, such as 0x99, is refused
    // with kUnknownMember before any case runs.
    kLevel = 0xC9,    // property int32
    kCaption = 0xCA,  // property text
    kReady = 0xCB,    // property boolean, read only
    kScale = 0xCC,    // method (factor single, x single (ref), n int32 (ref), mode TxMode, name text (ref)) : int32
    kFail = 0xCD,     // method (n int32 (ref)) : int32, throws after writing n
    kRaise = 0xCE,    // method (value int32, fired int32 (ref)) : int32, raises OnChange
    kColour = -501,   // property OLE colour
};
// The event ids reuse 0xC9 and 0xCA. They belong to the event interface's own table, so they are
// looked up apart from kLevel and kCaption.
enum GaugeEventId : disp::DispId { kOnChange = 0xC9, kOnClick = 0xCA };

// Enumeration names are matched without regard to case: findEnumValue finds "MDCOARSE" as
// mdCoarse, with value 1.
constexpr disp::EnumValue kModeValues[] = {{"mdFine", 0}, {"mdCoarse", 1}};
constexpr disp::EnumDesc kMode{"TxMode", kModeValues};

// A third field of true marks a by-reference parameter. After Scale succeeds, x, n and name are
// copied back into the caller's variables, while factor and mode are taken by value.
constexpr disp::ParamDesc kScaleParams[] = {
    {"factor", disp::kSingle},      {"x", disp::kSingle, true}, {"n", disp::kInt32, true},
    {"mode", disp::enumType(kMode)}, {"name", disp::kString, true},
};
constexpr disp::ParamDesc kFailParams[] = {{"n", disp::kInt32, true}};
constexpr disp::ParamDesc kRaiseParams[] = {{"value", disp::kInt32}, {"fired", disp::kInt32, true}};

constexpr disp::MemberDesc kGaugeMembers[] = {
    {kLevel, "Level", disp::MemberKind::PropertyGetPut, disp::kInt32},
    {kCaption, "Caption", disp::MemberKind::PropertyGetPut, disp::kString},
    {kReady, "Ready", disp::MemberKind::PropertyGet, disp::kBool},
    {kScale, "Scale", disp::MemberKind::Method, disp::kInt32, kScaleParams},
    {kFail, "Fail", disp::MemberKind::Method, disp::kInt32, kFailParams},
    {kRaise, "Raise", disp::MemberKind::Method, disp::kInt32, kRaiseParams},
    {kColour, "Colour", disp::MemberKind::PropertyGetPut, disp::kColor},
};
// Every OnChange parameter is by reference, and value sits at index 1 behind dummy. Both sinks in
// the event tests address index 1, so moving a parameter here changes what they write.
constexpr disp::ParamDesc kOnChangeParams[] = {
    {"dummy", disp::kInt32, true}, {"value", disp::kInt32, true}, {"xr", disp::kSingle, true}};
constexpr disp::MemberDesc kGaugeEvents[] = {
    {kOnChange, "OnChange", disp::MemberKind::Method, disp::kVoid, kOnChangeParams},
    {kOnClick, "OnClick", disp::MemberKind::Method, disp::kVoid},
};

// Interface, class and library ids must be braced GUID texts; interfaceProblem reports a malformed
// one, as the bad_guid row shows.
constexpr disp::InterfaceDesc kIGauge{"IGauge", "Gauge interface", "{0C3E5B7A-1D2F-4A6B-8C9D-0E1F2A3B4C01}",
                                      disp::kDualInterface, kGaugeMembers};
constexpr disp::InterfaceDesc kIGaugeEvents{"IGaugeEvents", "Gauge events", "{0C3E5B7A-1D2F-4A6B-8C9D-0E1F2A3B4C02}",
                                            disp::kEventInterface, kGaugeEvents};
constexpr disp::ClassDesc kGaugeClass{"Gauge", "Gauge Element", "{0C3E5B7A-1D2F-4A6B-8C9D-0E1F2A3B4C03}",
                                      disp::kCreatable | disp::kControl, &kIGauge, &kIGaugeEvents};
// Described but not creatable: never registered.
constexpr disp::ClassDesc kHiddenClass{"Hidden", "Hidden Element", "{0C3E5B7A-1D2F-4A6B-8C9D-0E1F2A3B4C04}",
                                       disp::kControl, &kIGauge, nullptr};
// Creatable, but its factory throws.
constexpr disp::ClassDesc kBrokenClass{"Broken", "Broken Element", "{0C3E5B7A-1D2F-4A6B-8C9D-0E1F2A3B4C05}",
                                       disp::kCreatable, &kIGauge, nullptr};
// Each interface that a class names has to appear among these entries; otherwise typeLibProblem
// reports the class, as the kMissingInterface check further down shows.
constexpr disp::TypeEntry kEntries[] = {kIGauge, kIGaugeEvents, kGaugeClass, kMode, kHiddenClass, kBrokenClass};
constexpr disp::TypeLibDesc kLib{"ZVK_Fake", "Fake library", "{0C3E5B7A-1D2F-4A6B-8C9D-0E1F2A3B4C06}", 1, 0, 0x409,
                                 kEntries};
// Checks the Gauge descriptions during compilation, so a fault in them breaks the build of this
// test.
static_assert(!disp::typeLibProblem(kLib));

// The Object base checks the access kind, the argument count and the argument types, and coerces
// each argument, before invokeMember runs. The public fields let tests observe each member's
// effect directly.
class Gauge : public disp::Object {
public:
    Gauge() : Object(kGaugeClass) {}
    // Every refused call must leave this at zero. Tests use it to prove that a refusal happened
    // before the member ran.
    int calls = 0;  // members run, whatever their outcome
    int32_t level = 0;
    uint32_t colour = 0;
    std::string caption = "Gauge";
    int32_t eventDummy = 0, eventValue = 0;
    float eventXr = 0.5f;

    // Raises events on behalf of a test, as a control's handler would.
    Result raise(disp::DispId id, std::span<Variant> args) { return fireEvent(id, args); }

protected:
    // args.at<T>(i) gives argument i as its declared type, and args.result<T>() gives the result
    // slot. Asking for another type throws, which the third Fail case exercises.
    void invokeMember(const disp::MemberDesc& m, disp::Access access, disp::CallArgs& args) override {
        ++calls;
        const bool get = access == disp::Access::Get;
        switch (m.id) {
            case kLevel:
                if (get) args.result<int32_t>() = level;
                else level = args.at<int32_t>(0);
                break;
            case kCaption:
                if (get) args.result<std::string>() = caption;
                else caption = args.at<std::string>(0);
                break;
            // Ready is read only, so only a Get arrives here; a put is refused by the base with
            // kUnknownMember.
            case kReady: args.result<bool>() = true; break;
            case kColour:
                if (get) args.result<uint32_t>() = colour;
                else colour = args.at<uint32_t>(0);
                break;
            case kScale:
                // With factor 2.0, x 1.5, n 4, mode 1 and name "cam", the outputs are x 3.0, n 5,
                // name "cam!" and result 1 * 10 + 5 = 15. n is raised before the result reads it,
                // so reordering these lines changes the result.
                args.at<float>(1) *= args.at<float>(0);
                args.at<int32_t>(2) += 1;
                args.at<std::string>(4) += "!";
                args.result<int32_t>() = args.at<int32_t>(3) * 10 + args.at<int32_t>(2);
                break;
            case kFail: {
                const int32_t how = args.at<int32_t>(0);
                // The write before the throw shows that by-reference values are not copied back
                // after an exception: the caller's n keeps its old value.
                args.at<int32_t>(0) = 99;  // never reaches the caller
                // how 0 throws a std::exception whose text becomes the error description; how 1
                // throws a plain int, which is reported as "unknown exception".
                if (how == 0) throw std::runtime_error("sensor 3 not answering");
                if (how == 1) throw 7;
                // For how 2, reading the int32 slot as float throws. The caller gets kException
                // with the text "variant holds Int32, not Single".
                args.at<float>(0) = 1.0f;  // wrong type for an int32 parameter
                break;
            }
            case kRaise: {
                eventValue = args.at<int32_t>(0);
                // These arguments refer to this object's own fields, so whatever a sink stores
                // lands in eventDummy, eventValue and eventXr. fireEvent's code goes to the
                // caller's fired: kOk with a sink, kFalse without one, kException if the sink
                // throws.
                Variant ev[] = {Variant::ref(eventDummy), Variant::ref(eventValue), Variant::ref(eventXr)};
                args.at<int32_t>(1) = fireEvent(kOnChange, ev);
                // Read after the event so that a sink's change shows: a value of 5 comes back as
                // 42 from the function sink, or as 10 from HostSink, which doubles it.
                args.result<int32_t>() = eventValue;
                break;
            }
        }
    }
};

std::unique_ptr<disp::Dispatch> makeGauge() { return std::make_unique<Gauge>(); }
// The Hidden class lacks kCreatable, so getClassObject refuses it with kClassNotAvailable.
std::unique_ptr<disp::Dispatch> makeHidden() { return std::make_unique<Gauge>(); }
// Creation through this factory fails: createObject reports kException, uses this text as the
// error description and leaves the output pointer empty.
std::unique_ptr<disp::Dispatch> makeBroken() { throw std::runtime_error("no camera for the broken gauge"); }

// Order matters here. The registry tests expect g_factories[0] to be the Gauge factory, both when
// they count live objects and when they look up a factory by class id.
disp::ClassFactory g_factories[] = {{kGaugeClass, &makeGauge}, {kHiddenClass, &makeHidden}, {kBrokenClass, &makeBroken}};
const disp::ServerDesc kServer{kLib, g_factories};

// ---- Variants -----------------------------------------------------------------

TEST(DispatchVariant, CoercionFollowsTheDocumentedRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row gives a case name, the input, the target kind, the expected code and the expected
    // output. Every failing row expects an empty Variant.
    struct Row {
        const char* name;
        Variant in;
        Kind to;
        Result code;
        Variant out;
    } rows[] = {
        {"half_down_to_even", Variant(2.5), Kind::Int32, disp::kOk, Variant(int32_t{2})},
        {"half_up_to_even", Variant(3.5), Kind::Int32, disp::kOk, Variant(int32_t{4})},
        {"negative_half", Variant(-2.5f), Kind::Int32, disp::kOk, Variant(int32_t{-2})},
        {"int32_top_inside", Variant(2147483647.4), Kind::Int32, disp::kOk, Variant(int32_t{2147483647})},
        {"int32_top_outside", Variant(2147483647.5), Kind::Int32, disp::kOverflow, Variant()},
        {"int32_bottom_inside", Variant(-2147483648.0), Kind::Int32, disp::kOk, Variant(int32_t{-2147483647 - 1})},
        {"nan_to_int", Variant(nan), Kind::Int32, disp::kOverflow, Variant()},
        {"uint_above_int32", Variant(uint32_t{4000000000u}), Kind::Int32, disp::kOverflow, Variant()},
        {"negative_to_uint", Variant(int32_t{-1}), Kind::UInt32, disp::kOverflow, Variant()},
        {"true_to_uint", Variant(true), Kind::UInt32, disp::kOverflow, Variant()},
        {"large_uint", Variant(4294967295.0), Kind::UInt32, disp::kOk, Variant(uint32_t{4294967295u})},
        {"true_is_minus_one", Variant(true), Kind::Int32, disp::kOk, Variant(int32_t{-1})},
        {"true_as_single", Variant(true), Kind::Single, disp::kOk, Variant(-1.0f)},
        {"double_to_single", Variant(0.1), Kind::Single, disp::kOk, Variant(0.1f)},
        {"beyond_single", Variant(1e39), Kind::Single, disp::kOverflow, Variant()},
        {"single_to_double_exact", Variant(0.1f), Kind::Double, disp::kOk, Variant(static_cast<double>(0.1f))},
        {"zero_is_false", Variant(0.0), Kind::Bool, disp::kOk, Variant(false)},
        {"nonzero_is_true", Variant(int32_t{7}), Kind::Bool, disp::kOk, Variant(true)},
        {"nan_is_true", Variant(nan), Kind::Bool, disp::kOk, Variant(true)},
        {"text_false", Variant(" FALSE "), Kind::Bool, disp::kOk, Variant(false)},
        {"text_number_bool", Variant("0"), Kind::Bool, disp::kOk, Variant(false)},
        {"text_yes", Variant("yes"), Kind::Bool, disp::kTypeMismatch, Variant()},
        {"text_number", Variant(" 12 "), Kind::Int32, disp::kOk, Variant(int32_t{12})},
        {"text_point", Variant("2.5"), Kind::Single, disp::kOk, Variant(2.5f)},
        {"text_comma_refused", Variant("2,5"), Kind::Single, disp::kTypeMismatch, Variant()},
        {"text_not_number", Variant("abc"), Kind::Double, disp::kTypeMismatch, Variant()},
        {"single_text_shortest", Variant(0.1f), Kind::String, disp::kOk, Variant("0.1")},
        {"double_text", Variant(-2.5), Kind::String, disp::kOk, Variant("-2.5")},
        {"int_text", Variant(int32_t{-7}), Kind::String, disp::kOk, Variant("-7")},
        {"bool_text", Variant(true), Kind::String, disp::kOk, Variant("True")},
        {"empty_is_zero", Variant(), Kind::Int32, disp::kOk, Variant(int32_t{0})},
        {"empty_is_blank", Variant(), Kind::String, disp::kOk, Variant("")},
        {"nothing_becomes_empty", Variant(int32_t{1}), Kind::Empty, disp::kTypeMismatch, Variant()},
    };
    // out starts at 12345 so that a failing row proves coerce empties the output. Rounding is half
    // to even: 2.5 gives 2 and 3.5 gives 4. 2147483647.5 rounds to 2147483648, which is beyond
    // int32, hence kOverflow. True counts as -1, so it overflows UInt32 and becomes -1.0 as a
    // single.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Variant out(int32_t{12345});
        EXPECT_EQ(r.in.coerce(r.to, &out), r.code);
        EXPECT_EQ(out, r.out);
    }
    // A null output pointer is refused with kNullPointer instead of converting.
    EXPECT_EQ(Variant(1.0).coerce(Kind::Int32, nullptr), disp::kNullPointer);
}

TEST(DispatchVariant, CopiesOwnTheirStringsAndReferencesReadAndWriteThrough) {
    // Copying a text Variant copies its string, so changing a afterwards leaves b at "live".
    Variant a("live");
    Variant b = a;
    a.get<std::string>() += " picture";
    EXPECT_EQ(b, Variant("live"));
    EXPECT_EQ(a, Variant("live picture"));

    float shift = 1.25f;
    // ref wraps the variable itself: kind() reports the variable's type, reads see its current
    // value, and store converts before writing into it.
    Variant r = Variant::ref(shift);
    EXPECT_TRUE(r.isRef());
    EXPECT_EQ(r.kind(), Kind::Single);
    // Reading 1.25 as int32 rounds to the nearest whole number, giving 1.
    EXPECT_EQ(r.as<int32_t>(), 1);
    EXPECT_EQ(r.store(Variant(int32_t{3})), disp::kOk);  // converted to the variable's type
    EXPECT_EQ(shift, 3.0f);
    // A store that cannot convert returns kTypeMismatch and leaves the variable untouched.
    EXPECT_EQ(r.store(Variant("x")), disp::kTypeMismatch);
    EXPECT_EQ(shift, 3.0f);
    // value() gives a plain copy of what the reference points to.
    EXPECT_FALSE(r.value().isRef());
    // get<T> does not convert. The reference holds a Single, so asking for int32 throws
    // std::logic_error.
    EXPECT_THROW(r.get<int32_t>(), std::logic_error);
}

// ---- Calls ------------------------------------------------------------------------

class DispatchCall : public ::testing::Test {
protected:
    // Each test gets a new Gauge, built on the test's own thread. The thread test shows that a
    // call from a second thread is refused.
    std::shared_ptr<Gauge> gauge = std::make_shared<Gauge>();
};

TEST_F(DispatchCall, PropertiesByDispIdAndByName) {
    Variant v;
    ASSERT_EQ(gauge->put(kLevel, Variant(int32_t{7})), disp::kOk);
    // Names are matched without regard to case: "LEVEL" finds Level here, and "scale" finds Scale
    // below.
    ASSERT_EQ(gauge->invokeByName("LEVEL", disp::kPropertyGet, {}, &v), disp::kOk);
    EXPECT_EQ(v, Variant(int32_t{7}));

    ASSERT_EQ(gauge->put(kCaption, Variant("x 4")), disp::kOk);
    ASSERT_EQ(gauge->get(kCaption, &v), disp::kOk);
    EXPECT_EQ(v, Variant("x 4"));

    // Hosts read a property with a call that may also be a method call.
    ASSERT_EQ(gauge->invoke(kReady, disp::kMethod | disp::kPropertyGet, {}, &v), disp::kOk);
    EXPECT_EQ(v, Variant(true));
    // Boolean true reads as -1 when coerced to int32.
    EXPECT_EQ(v.as<int32_t>(), -1);

    // A colour given as a plain integer, as hosts write one.
    ASSERT_EQ(gauge->put(kColour, Variant(int32_t{255})), disp::kOk);
    // The int32 value 255 is coerced to the colour's unsigned type.
    EXPECT_EQ(gauge->colour, 255u);

    disp::DispId id = 0;
    ASSERT_EQ(gauge->idOfName("scale", &id), disp::kOk);
    EXPECT_EQ(id, kScale);
}

TEST_F(DispatchCall, ArgumentsAreCoercedToTheDeclaredType) {
    double wide = 6.5;
    struct Row {
        const char* name;
        Variant value;
        int32_t level;
    } rows[] = {
        {"double_half_to_even", Variant(2.5), 2},
        {"single", Variant(-3.75f), -4},
        {"text", Variant("12"), 12},
        {"bool_true", Variant(true), -1},
        {"reference_read_through", Variant::ref(wide), 6},
        {"empty", Variant(), 0},
    };
    // level is set to 1000 before each put, so a put that wrote nothing would show. In the rows,
    // 2.5 rounds to the even 2, -3.75 rounds to -4, "12" is parsed, true becomes -1, the reference
    // to 6.5 is read through and gives 6, and empty gives 0.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gauge->level = 1000;
        EXPECT_EQ(gauge->put(kLevel, r.value), disp::kOk);
        EXPECT_EQ(gauge->level, r.level);
    }
}

TEST_F(DispatchCall, ByReferenceValuesAreWrittenBackWithTheResult) {
    float x = 1.5f;
    int32_t n = 4;
    std::string name = "cam";
    // The argument order follows kScaleParams. x, n and name are references, so Scale's writes
    // reach them: 1.5 * 2 = 3, 4 + 1 = 5, "cam" becomes "cam!", and the result is 1 * 10 + 5 = 15.
    Variant args[] = {Variant(2.0), Variant::ref(x), Variant::ref(n), Variant(int32_t{1}), Variant::ref(name)};
    Variant result;
    ASSERT_EQ(gauge->call(kScale, args, &result), disp::kOk);
    EXPECT_EQ(result, Variant(int32_t{15}));
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(name, "cam!");
    // After the write-back the argument is still a reference, not a value.
    EXPECT_TRUE(args[1].isRef());

    // Plain values for by-reference parameters: the member works on copies.
    Variant values[] = {Variant(2.0f), Variant(1.5f), Variant(int32_t{4}), Variant(int32_t{0}), Variant("cam")};
    ASSERT_EQ(gauge->call(kScale, values, &result), disp::kOk);
    EXPECT_EQ(result, Variant(int32_t{5}));
    EXPECT_EQ(values[1], Variant(1.5f));
    EXPECT_EQ(values[4], Variant("cam"));

    // A method's result may be dropped.
    EXPECT_EQ(gauge->call(kScale, args, nullptr), disp::kOk);
    // n was 5 after the first call, so this third Scale raises it to 6 even though the result is
    // dropped.
    EXPECT_EQ(n, 6);
}

// Each row gives the expected code and argIndex, the position of the blamed argument or -1 when
// none is blamed. Afterwards nothing may have run or been written, so every check has to come
// before invokeMember and before any write-back.
TEST_F(DispatchCall, RefusedCallsRunNothingAndChangeNothing) {
    float x = 1.5f;
    double xWide = 1.5;
    int32_t n = 4, notText = 0;
    std::string name = "cam";
    struct Row {
        const char* name;
        disp::DispId id;
        uint16_t kind;
        std::vector<Variant> args;
        bool wantResult;
        Result code;
        int32_t argIndex;
    } rows[] = {
        {"unknown_dispid", 0x99, disp::kMethod, {}, true, disp::kUnknownMember, -1},
        {"too_few_arguments", kScale, disp::kMethod,
         {Variant(2.0f), Variant::ref(x), Variant::ref(n), Variant(int32_t{1})}, true, disp::kBadArgCount, -1},
        {"too_many_for_put", kLevel, disp::kPropertyPut, {Variant(int32_t{1}), Variant(int32_t{2})}, false,
         disp::kBadArgCount, -1},
        {"argument_to_get", kLevel, disp::kPropertyGet, {Variant(int32_t{1})}, true, disp::kBadArgCount, -1},
        {"put_on_read_only", kReady, disp::kPropertyPut, {Variant(false)}, false, disp::kUnknownMember, -1},
        {"method_read_as_property", kScale, disp::kPropertyGet, {}, true, disp::kUnknownMember, -1},
        {"property_called_as_method", kLevel, disp::kMethod, {}, true, disp::kUnknownMember, -1},
        {"no_kind", kLevel, 0, {}, true, disp::kInvalidArg, -1},
        {"put_and_get_at_once", kLevel, disp::kPropertyPut | disp::kPropertyGet, {Variant(int32_t{1})}, false,
         disp::kInvalidArg, -1},
        {"get_without_place", kLevel, disp::kPropertyGet, {}, false, disp::kNullPointer, -1},
        {"text_not_a_number", kLevel, disp::kPropertyPut, {Variant("abc")}, false, disp::kTypeMismatch, 0},
        {"out_of_range", kLevel, disp::kPropertyPut, {Variant(3e9)}, false, disp::kOverflow, 0},
        {"reference_of_other_type", kScale, disp::kMethod,
         {Variant(2.0f), Variant::ref(xWide), Variant::ref(n), Variant(int32_t{1}), Variant::ref(name)}, true,
         disp::kTypeMismatch, 1},
        {"reference_to_int_for_text", kScale, disp::kMethod,
         {Variant(2.0f), Variant::ref(x), Variant::ref(n), Variant(int32_t{1}), Variant::ref(notText)}, true,
         disp::kTypeMismatch, 4},
    };
    // A reference must hold the declared type exactly. A reference to a double is refused for the
    // single x at index 1, and a reference to an int32 for the text name at index 4, although a
    // plain double is coerced. A put on a read-only property, or a member used as the wrong kind,
    // is reported as kUnknownMember.
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        // result starts at -5, so rows that pass a result slot prove that it is emptied on
        // refusal.
        Variant result(int32_t{-5});
        disp::CallError error;
        EXPECT_EQ(gauge->invoke(r.id, r.kind, r.args, r.wantResult ? &result : nullptr, &error), r.code);
        EXPECT_EQ(error.argIndex, r.argIndex);
        // Every refusal carries a description, even when no argument is blamed.
        EXPECT_FALSE(error.description.empty());
        if (r.wantResult) {
            EXPECT_TRUE(result.isEmpty());
        }
    }
    EXPECT_EQ(gauge->calls, 0);
    EXPECT_EQ(gauge->level, 0);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(name, "cam");

    Variant v;
    // An unknown name gives kUnknownName, a code separate from kUnknownMember for an unknown
    // DISPID.
    EXPECT_EQ(gauge->invokeByName("Nope", disp::kPropertyGet, {}, &v), disp::kUnknownName);
    EXPECT_EQ(gauge->idOfName("Level", nullptr), disp::kNullPointer);
    Variant self[] = {Variant(int32_t{1})};
    // A result slot that is also one of the arguments is refused with kInvalidArg, and the member
    // does not run.
    EXPECT_EQ(gauge->invoke(kLevel, disp::kPropertyPut, self, &self[0]), disp::kInvalidArg);
    EXPECT_EQ(gauge->calls, 0);
}

TEST_F(DispatchCall, ExceptionInMemberComesBackAsFailureWithItsText) {
    struct Row {
        const char* name;
        int32_t how;
        const char* text;
    } rows[] = {
        {"std_exception", 0, "sensor 3 not answering"},
        {"anything_else", 1, "unknown exception"},
        {"member_uses_wrong_type", 2, "variant holds Int32, not Single"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Fail writes 99 into n before throwing, yet n keeps how. The result slot is emptied, and
        // error.source names the member.
        int32_t n = r.how;
        Variant args[] = {Variant::ref(n)};
        Variant result(int32_t{1});
        disp::CallError error;
        EXPECT_EQ(gauge->call(kFail, args, &result, &error), disp::kException);
        EXPECT_EQ(error.source, "Fail");
        EXPECT_EQ(error.description, r.text);
        EXPECT_EQ(n, r.how);  // the member's write is not copied back
        EXPECT_TRUE(result.isEmpty());
    }
    // The object still answers.
    EXPECT_EQ(gauge->put(kLevel, Variant(int32_t{3})), disp::kOk);
}

TEST_F(DispatchCall, CallsFromAnotherThreadAreRefused) {
    Result fromOther = disp::kOk;
    // The put runs on a new thread while the Gauge lives on the test thread. It is refused with
    // kWrongThread, and the member never runs.
    std::thread other([&] { fromOther = gauge->put(kLevel, Variant(int32_t{9})); });
    other.join();
    EXPECT_EQ(fromOther, disp::kWrongThread);
    EXPECT_EQ(gauge->calls, 0);
}

// ---- Events -----------------------------------------------------------------------

// A host's sink described by the event interface, as a form run time makes one.
class HostSink : public disp::Object {
public:
    // Built from the event interface rather than from a class, so the object raises no events of
    // its own and refuses setEventSink with kNoInterface.
    HostSink() : Object(kIGaugeEvents) {}
    int changes = 0;

protected:
    void invokeMember(const disp::MemberDesc& m, disp::Access, disp::CallArgs& args) override {
        // OnClick is ignored. OnChange doubles value, at index 1, through its reference.
        if (m.id != kOnChange) return;
        ++changes;
        args.at<int32_t>(1) *= 2;
    }
};

TEST_F(DispatchCall, EventReachesSinkByReferenceAndChangesAreCopiedBack) {
    std::vector<disp::DispId> seen;
    bool allRefs = true;
    // Raise(5, fired) sets eventValue to 5 and fires OnChange with three references. This sink
    // sees 5, stores 42 and sets xr to 1.5. fireEvent's kOk lands in fired, and Raise returns
    // eventValue, which is now 42.
    auto sink = std::make_shared<disp::FunctionSink>([&](disp::DispId id, std::span<Variant> args) {
        seen.push_back(id);
        for (const Variant& a : args) allRefs = allRefs && a.isRef();
        if (args.size() == 3) {
            EXPECT_EQ(args[1], Variant(int32_t{5}));
            // store converts the value through the reference, while get<float> writes straight
            // into eventXr, because that argument's kind is Single.
            args[1].store(Variant(int32_t{42}));
            args[2].get<float>() = 1.5f;
        }
    });
    ASSERT_EQ(gauge->setEventSink(sink), disp::kOk);
    EXPECT_TRUE(gauge->hasEventSink());

    int32_t fired = -1;
    Variant args[] = {Variant(int32_t{5}), Variant::ref(fired)};
    Variant result;
    ASSERT_EQ(gauge->call(kRaise, args, &result), disp::kOk);
    EXPECT_EQ(seen, std::vector<disp::DispId>{kOnChange});
    EXPECT_TRUE(allRefs);
    EXPECT_EQ(fired, disp::kOk);
    EXPECT_EQ(result, Variant(int32_t{42}));
    EXPECT_EQ(gauge->eventValue, 42);
    EXPECT_EQ(gauge->eventXr, 1.5f);

    // An event without arguments.
    ASSERT_EQ(gauge->raise(kOnClick, {}), disp::kOk);
    EXPECT_EQ(seen.back(), kOnClick);

    // Events that the table does not allow never reach the sink.
    Variant one[] = {Variant(int32_t{1})};
    // An unknown event id gives kUnknownMember, and OnChange with one argument instead of three
    // gives kBadArgCount. The sink is not called, so seen stays at two.
    EXPECT_EQ(gauge->raise(0x77, {}), disp::kUnknownMember);
    EXPECT_EQ(gauge->raise(kOnChange, one), disp::kBadArgCount);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(DispatchCall, WithoutSinkNothingIsCalled) {
    int sinkCalls = 0;
    auto sink = std::make_shared<disp::FunctionSink>([&](disp::DispId, std::span<Variant>) { ++sinkCalls; });
    int32_t fired = -1;
    Variant args[] = {Variant(int32_t{5}), Variant::ref(fired)};
    Variant result;

    // With no sink connected, fireEvent returns kFalse and Raise returns the value 5 unchanged.
    ASSERT_EQ(gauge->call(kRaise, args, &result), disp::kOk);
    EXPECT_EQ(fired, disp::kFalse);
    EXPECT_EQ(result, Variant(int32_t{5}));

    ASSERT_EQ(gauge->setEventSink(sink), disp::kOk);
    ASSERT_EQ(gauge->setEventSink(nullptr), disp::kOk);  // the host disconnects
    ASSERT_EQ(gauge->call(kRaise, args, &result), disp::kOk);
    EXPECT_EQ(fired, disp::kFalse);
    // After the host disconnects, the sink is not called again.
    EXPECT_EQ(sinkCalls, 0);
}

TEST_F(DispatchCall, SinkDescribedByTheEventInterfaceAndFailingSinks) {
    auto host = std::make_shared<HostSink>();
    ASSERT_EQ(gauge->setEventSink(host), disp::kOk);
    int32_t fired = -1;
    Variant args[] = {Variant(int32_t{5}), Variant::ref(fired)};
    Variant result;
    ASSERT_EQ(gauge->call(kRaise, args, &result), disp::kOk);
    EXPECT_EQ(host->changes, 1);
    // HostSink doubles 5 through its reference, so Raise returns 10.
    EXPECT_EQ(result, Variant(int32_t{10}));

    // A sink that throws: the event reports the failure, the call goes on.
    auto throwing = std::make_shared<disp::FunctionSink>(
        [](disp::DispId, std::span<Variant>) { throw std::runtime_error("host handler failed"); });
    // The throwing sink changes nothing, so fired receives kException and Raise still returns 5.
    ASSERT_EQ(gauge->setEventSink(throwing), disp::kOk);
    ASSERT_EQ(gauge->call(kRaise, args, &result), disp::kOk);
    EXPECT_EQ(fired, disp::kException);
    EXPECT_EQ(result, Variant(int32_t{5}));

    // Objects that raise no events take no sink.
    EXPECT_EQ(host->setEventSink(gauge), disp::kNoInterface);
    EXPECT_EQ(throwing->setEventSink(gauge), disp::kNoInterface);
}

// ---- Type tables ----------------------------------------------------------------

constexpr disp::MemberDesc kSameIdMembers[] = {{1, "A", disp::MemberKind::Method, disp::kVoid},
                                               {1, "B", disp::MemberKind::Method, disp::kVoid}};
// Names clash without regard to case, so "Level" and "LEVEL" count as one name.
constexpr disp::MemberDesc kSameNameMembers[] = {{1, "Level", disp::MemberKind::Method, disp::kVoid},
                                                 {2, "LEVEL", disp::MemberKind::Method, disp::kVoid}};
// An enumeration parameter whose table pointer is null.
constexpr disp::ParamDesc kEnumWithoutTable[] = {{"mode", {disp::VarType::Enum, nullptr}}};
constexpr disp::MemberDesc kEnumWithoutTableMembers[] = {
    {1, "A", disp::MemberKind::Method, disp::kVoid, kEnumWithoutTable}};
// A property given parameters, here borrowed from Fail.
constexpr disp::MemberDesc kPropertyWithParams[] = {
    {1, "A", disp::MemberKind::PropertyGetPut, disp::kInt32, kFailParams}};
constexpr disp::MemberDesc kVoidProperty[] = {{1, "A", disp::MemberKind::PropertyGet, disp::kVoid}};
// Used under kEventInterface in the rows below, where any result type other than void is a fault.
constexpr disp::MemberDesc kEventWithResult[] = {{1, "A", disp::MemberKind::Method, disp::kInt32}};
// A well-formed id for the rows below; the bad_guid row drops its last hex digit.
constexpr const char* kGoodId = "{0C3E5B7A-1D2F-4A6B-8C9D-0E1F2A3B4C09}";

TEST(DispatchTables, FaultsInTablesAreFound) {
    struct Row {
        const char* name;
        disp::InterfaceDesc iface;
        const char* what;
    } rows[] = {
        {"shared_dispid", {"I", "h", kGoodId, disp::kDualInterface, kSameIdMembers}, "two members share a DISPID"},
        {"shared_name", {"I", "h", kGoodId, disp::kDualInterface, kSameNameMembers}, "two members share a name"},
        {"enum_without_table", {"I", "h", kGoodId, disp::kDualInterface, kEnumWithoutTableMembers},
         "an enumeration type without its table"},
        {"property_with_params", {"I", "h", kGoodId, disp::kDualInterface, kPropertyWithParams},
         "a property with parameters"},
        {"property_without_type", {"I", "h", kGoodId, disp::kDualInterface, kVoidProperty},
         "a property without a type"},
        {"event_with_result", {"I", "h", kGoodId, disp::kEventInterface, kEventWithResult}, "an event with a result"},
        {"bad_guid", {"I", "h", "{0C3E5B7A-1D2F-4A6B-8C9D-0E1F2A3B4C0}", disp::kDualInterface, {}},
         "interface id is not a GUID text"},
        {"name_with_blank", {"I x", "h", kGoodId, disp::kDualInterface, {}}, "interface name is not a plain name"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // interfaceProblem returns a TableProblem that tests true when a fault is found and
        // carries the fault's text in what.
        const disp::TableProblem p = disp::interfaceProblem(r.iface);
        ASSERT_TRUE(p);
        EXPECT_STREQ(p.what, r.what);
    }

    // A class whose interface the library does not list.
    static constexpr disp::TypeEntry kMissingInterface[] = {kIGauge, kGaugeClass};
    // kGaugeClass names kIGaugeEvents, which this list leaves out. Because typeLibProblem is
    // constexpr, the fault shows both in static_assert and at run time, and where names the class.
    static constexpr disp::TypeLibDesc lib{"L", "h", kGoodId, 1, 0, 0x409, kMissingInterface};
    static_assert(disp::typeLibProblem(lib));
    EXPECT_STREQ(disp::typeLibProblem(lib).where, "Gauge");

    // findMember matches names without regard to case and returns a pointer into the table itself:
    // "raise" is entry 5.
    EXPECT_EQ(disp::findMember(kIGauge, "raise"), &kGaugeMembers[5]);
    EXPECT_EQ(disp::findEnumValue(kMode, "MDCOARSE")->value, 1);
}

// ---- Class registry -------------------------------------------------------------

class DispatchRegistry : public ::testing::Test {
protected:
    // Clears settings and data before each test, so every registry test starts from the same empty
    // state.
    void SetUp() override { zvktest::clearSettingsAndData(); }
};

TEST_F(DispatchRegistry, RegisteredClassIsCreatedByProgIdUntilUnregistered) {
    // registerFactories alone does not make the class creatable by ProgID. createObject answers
    // kClassNotRegistered until registerServer records the class.
    disp::registerFactories(kServer);
    std::shared_ptr<disp::Dispatch> obj;
    EXPECT_EQ(disp::createObject("ZVK_Fake.Gauge", &obj), disp::kClassNotRegistered);

    ASSERT_EQ(disp::registerServer(kServer), disp::kOk);
    // The ProgID is the library name, a dot and the class name. Lookups ignore case, and a class
    // without kCreatable gets no ProgID.
    EXPECT_EQ(disp::progIdOf(kLib, kGaugeClass), "ZVK_Fake.Gauge");
    EXPECT_EQ(disp::classIdOfProgId("zvk_fake.gauge"), kGaugeClass.classId);
    EXPECT_EQ(disp::classIdOfProgId("ZVK_Fake.Hidden"), "");  // not creatable

    ASSERT_EQ(disp::createObject("zvk_fake.GAUGE", &obj), disp::kOk);
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->typeInfo(), &kIGauge);
    EXPECT_EQ(obj->eventInfo(), &kIGaugeEvents);
    EXPECT_EQ(obj->put(kLevel, Variant(int32_t{4})), disp::kOk);
    // liveObjects counts the objects this factory made that are still alive. canUnloadNow answers
    // kFalse while the gauge lives, and kOk once it is released.
    EXPECT_EQ(g_factories[0].liveObjects(), 1);
    EXPECT_EQ(disp::canUnloadNow(kServer), disp::kFalse);
    obj.reset();
    EXPECT_EQ(g_factories[0].liveObjects(), 0);
    EXPECT_EQ(disp::canUnloadNow(kServer), disp::kOk);

    disp::CallError error;
    // The factory's exception comes back as kException with its text, and obj is left empty.
    EXPECT_EQ(disp::createObject("ZVK_Fake.Broken", &obj, &error), disp::kException);
    EXPECT_EQ(error.description, "no camera for the broken gauge");
    EXPECT_FALSE(obj);

    ASSERT_EQ(disp::unregisterServer(kServer), disp::kOk);
    EXPECT_EQ(disp::createObject("ZVK_Fake.Gauge", &obj), disp::kClassNotRegistered);
    EXPECT_FALSE(obj);
    // After unregistering, no ProgID keys remain in the class registry file, and unregistering a
    // second time still gives kOk.
    EXPECT_EQ(plat::profileKeys("ProgID", disp::kClassRegistryFile).size(), 0u);
    EXPECT_EQ(disp::unregisterServer(kServer), disp::kOk);  // twice is harmless

    EXPECT_EQ(disp::createObject("ZVK_Fake.Gauge", nullptr), disp::kNullPointer);
    // A ProgID containing a blank and a bracket is refused with kInvalidArg instead of being
    // looked up.
    EXPECT_EQ(disp::createObject("ZVK Fake]Gauge", &obj), disp::kInvalidArg);
}

TEST_F(DispatchRegistry, FactoryLookupChecksItsArguments) {
    disp::ClassFactory* factory = nullptr;
    // Class ids are matched without regard to case, so the lower-case text still finds the Gauge
    // factory.
    EXPECT_EQ(disp::getClassObject(kServer, "{0c3e5b7a-1d2f-4a6b-8c9d-0e1f2a3b4c03}", &factory), disp::kOk);
    EXPECT_EQ(factory, &g_factories[0]);
    // Hidden lacks kCreatable, so getClassObject refuses it and resets factory to null.
    EXPECT_EQ(disp::getClassObject(kServer, kHiddenClass.classId, &factory), disp::kClassNotAvailable);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(disp::getClassObject(kServer, nullptr, &factory), disp::kNullPointer);
    EXPECT_EQ(disp::getClassObject(kServer, kGaugeClass.classId, nullptr), disp::kNullPointer);
    // createInstance refuses a null output pointer with kNullPointer.
    EXPECT_EQ(g_factories[0].createInstance(nullptr), disp::kNullPointer);
}

TEST_F(DispatchRegistry, ServerLibraryIsLoadedOnDemandFromTheDeliverablesDirectory) {
    const char* kLibrary = "libzvk_fake_lamp.so";
    // registerLibrary takes a bare file name, loads the library from the deliverables directory
    // and runs its DllRegisterServer. The class id's section then records the library name, which
    // createObject uses to load the library on demand.
    ASSERT_EQ(disp::registerLibrary(kLibrary), disp::kOk);
    ASSERT_NE(disp::classIdOfProgId("ZVK_FakeModule.Lamp"), "");
    EXPECT_EQ(plat::profileString("CLSID " + disp::classIdOfProgId("ZVK_FakeModule.Lamp"), "Library", "",
                                  disp::kClassRegistryFile),
              kLibrary);

    std::shared_ptr<disp::Dispatch> lamp;
    // Creation loads the library, and the new lamp reads 2, Lamp's starting state.
    ASSERT_EQ(disp::createObject("ZVK_FakeModule.Lamp", &lamp), disp::kOk);
    Variant state;
    ASSERT_EQ(lamp->get(0xC9, &state), disp::kOk);
    EXPECT_EQ(state, Variant(int32_t{2}));
    // A FunctionSink with no function is still accepted as an event sink.
    EXPECT_EQ(lamp->setEventSink(std::make_shared<disp::FunctionSink>(nullptr)), disp::kOk);

    // RTLD_NOLOAD returns a handle only if the library is already loaded, which proves that
    // createObject loaded it. The handle adds a reference, hence the dlclose below.
    void* handle = ::dlopen((disp::deliverablesDir() + "/" + kLibrary).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto canUnload = reinterpret_cast<disp::DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // The library answers kFalse while the lamp lives and kOk once it is released.
    EXPECT_EQ(canUnload(), disp::kFalse);
    lamp.reset();
    EXPECT_EQ(canUnload(), disp::kOk);
    ::dlclose(handle);  // drops only this test's extra reference

    ASSERT_EQ(disp::unregisterLibrary(kLibrary), disp::kOk);
    // After unregisterLibrary, the ProgID no longer resolves.
    EXPECT_EQ(disp::createObject("ZVK_FakeModule.Lamp", &lamp), disp::kClassNotRegistered);
}

TEST_F(DispatchRegistry, LibraryIsNamedByBareFileNameOnly) {
    // Entries as an earlier session or another hand may have left them. The
    // class ids are known to no library in this process.
    struct Row {
        const char* name;
        const char* classId;
        const char* library;
        Result code;
    } rows[] = {
        {"relative_path", "{7D000000-0000-0000-0000-000000000001}", "../bin/libzvk_fake_lamp.so",
         disp::kClassNotRegistered},
        {"absolute_path", "{7D000000-0000-0000-0000-000000000002}", "/tmp/libzvk_fake_lamp.so",
         disp::kClassNotRegistered},
        {"no_library", "{7D000000-0000-0000-0000-000000000003}", "", disp::kClassNotRegistered},
        {"missing_file", "{7D000000-0000-0000-0000-000000000004}", "libzvk_not_there.so", disp::kModuleNotFound},
        {"no_entry_point", "{7D000000-0000-0000-0000-000000000005}", "libzvk_platform.so",
         disp::kEntryPointMissing},
        {"class_not_in_library", "{7D000000-0000-0000-0000-000000000006}", "libzvk_fake_lamp.so",
         disp::kClassNotAvailable},
    };
    // Each row writes a ProgID entry and a CLSID section that names a library. A library given
    // with a path, or left empty, yields kClassNotRegistered. A file that is not there yields
    // kModuleNotFound, a library without the entry points kEntryPointMissing, and a library that
    // does not serve the class id kClassNotAvailable.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string progId = std::string("ZVK_Stale.") + r.name;
        ASSERT_TRUE(plat::profileWrite("ProgID", progId, r.classId, disp::kClassRegistryFile));
        ASSERT_TRUE(plat::profileWrite(std::string("CLSID ") + r.classId, "Library", r.library,
                                       disp::kClassRegistryFile));
        std::shared_ptr<disp::Dispatch> obj;
        disp::CallError error;
        EXPECT_EQ(disp::createObject(progId, &obj, &error), r.code);
        EXPECT_FALSE(obj);
        EXPECT_EQ(error.source, progId);
    }

    // A copy of a server library elsewhere cannot register itself.
    const std::string copy = plat::privateTempDir() + "libzvk_fake_lamp_copy.so";
    // Copies the lamp library into a private temp directory and loads it under its own handle. The
    // copy's DllRegisterServer answers kRegistrationFailed and registers nothing.
    std::filesystem::copy_file(disp::deliverablesDir() + "/libzvk_fake_lamp.so", copy,
                               std::filesystem::copy_options::overwrite_existing);
    void* handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto registerCopy = reinterpret_cast<disp::DllRegisterServerFn>(::dlsym(handle, "DllRegisterServer"));
    ASSERT_NE(registerCopy, nullptr);
    EXPECT_EQ(registerCopy(), disp::kRegistrationFailed);
    EXPECT_EQ(disp::classIdOfProgId("ZVK_FakeModule.Lamp"), "");
    ::dlclose(handle);

    // registerLibrary applies the same rules to its own argument: a path or an empty name gives
    // kInvalidArg, an absent file gives kModuleNotFound, and a library without the entry points
    // gives kEntryPointMissing.
    EXPECT_EQ(disp::registerLibrary("../bin/libzvk_fake_lamp.so"), disp::kInvalidArg);
    EXPECT_EQ(disp::registerLibrary(""), disp::kInvalidArg);
    EXPECT_EQ(disp::registerLibrary("libzvk_not_there.so"), disp::kModuleNotFound);
    EXPECT_EQ(disp::registerLibrary("libzvk_platform.so"), disp::kEntryPointMissing);
}

}  // namespace
