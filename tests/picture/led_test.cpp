// Guards the reference picture and the shading correction: the field check
// and capture on synthetic fields written into frame buffer 1 (bright, too
// dark, too dim, limits at both ends, zoomed, corners cut), and the
// corrections by coordinates and by linear address with their answers
// outside the picture and for small references. Add a field or a correction
// as a row of its table.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ZVK_KXBd.h"
#include "picture/fgio.h"
#include "picture/led.h"
#include "picture/liblock.h"
#include "tests/support/test_env.h"

namespace {

using Field = std::function<uint8_t(int x, int y)>;

uint8_t* buffer(int number) {
    kxb::LibGuard guard;
    return fgio::bufferAddress(number);
}

void fill(int number, const Field& f) {
    uint8_t* b = buffer(number);
    for (int y = -256; y <= 255; ++y)
        for (int x = -256; x <= 255; ++x) b[fgio::pixelAddress(x, y)] = f(x, y);
}

void setZoom(int32_t zoom) {
    kxb::LibGuard guard;
    fgio::displayState().zoomFactor = zoom;
}

std::vector<uint8_t> reference() {
    kxb::LibGuard guard;
    const uint8_t* r = led::referencePicture();
    return r ? std::vector<uint8_t>(r, r + fgio::kPictureBytes) : std::vector<uint8_t>{};
}

bool captured() {
    kxb::LibGuard guard;
    return led::referenceCaptured();
}

// Grid rows of the field check run y = -246, -237, ..., 240; with no corner
// cut every row tests x = -256, -247, ..., 248. Row -3 is one of them, row
// -2 is not.
constexpr int kGridRow = -3;
bool onGridRow(int y) { return (y + 246) % 9 == 0 && y >= -246 && y < 246; }
// The first n test points of row -3.
bool firstPointsOfRow(int n, int x, int y) { return y == kGridRow && (x + 256) % 9 == 0 && (x + 256) / 9 < n; }

class Reference : public ::testing::Test {
protected:
    void SetUp() override {
        zvktest::clearSettingsAndData();
        ASSERT_EQ(FG_INIBS(), 0);
        KXB_SETACTIVECALCFRAMEBUFFER(1);
        setZoom(1);
        LED_DEINILED();
        ASSERT_EQ(LED_INILED(), 0);
    }
    void TearDown() override {
        setZoom(1);
        KXB_SETACTIVECALCFRAMEBUFFER(1);
    }
};

TEST(FieldLimits, LargerLowByteOfTheThresholdsWithTheMarginKeptWithinGreyValues) {
    struct Case {
        const char* name;
        int32_t gx, gy, margin;
        int hi, lo;
    };
    const Case cases[] = {
        {"plain", 110, 120, 20, 140, 100},
        {"low_byte", 0x100 + 130, 90, 20, 150, 110},
        // Wrapping would give hi 14: a field at 240 would pass as lit.
        {"high_end", 250, 250, 20, 255, 230},
        // Wrapping would give lo 246: every lit field would count as dark.
        {"low_end", 10, 5, 20, 30, 0},
        {"huge_margin", 110, 110, INT_MAX, 255, 0},
        {"negative_margin", 110, 110, INT_MIN, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const led::FieldLimits l = led::fieldLimits(c.gx, c.gy, c.margin);
        EXPECT_EQ(l.hi, c.hi);
        EXPECT_EQ(l.lo, c.lo);
    }
}

TEST(FieldLimits, CornerCutShortensTheOuterRowsAtFortyFiveDegrees) {
    struct Case {
        int32_t ecke;
        int y;
        int64_t from, to;
    };
    const Case cases[] = {
        {0, -246, -256, 256},   {0, 240, -256, 256},
        // ECKE 20: cut 28, rows beyond |y| = 228 are shortened by |y| - 228.
        {20, -246, -238, 238},  {20, -237, -247, 247}, {20, -228, -256, 256}, {20, 240, -244, 244},
        {20, 222, -256, 256},
        // ECKE 14: 1.4 * 14 = 19.6 rounds to 20.
        {14, -246, -246, 246},
        // A cut past the centre leaves rows without points; a negative one cuts nothing.
        {400, 0, 48, -48},      {-50, -246, -256, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ECKE " << c.ecke << " row " << c.y);
        const led::RowRange r = led::testRowRange(c.y, c.ecke);
        EXPECT_EQ(r.from, c.from);
        EXPECT_EQ(r.to, c.to);
    }
    const led::RowRange none = led::testRowRange(0, INT_MAX);
    EXPECT_GT(none.from, none.to);
}

struct FieldCase {
    const char* name;
    std::vector<std::string> settings;
    Field field;
    int32_t expected;
};

TEST_F(Reference, FieldCheckOnSyntheticFields) {
    // CON thresholds 110 and 120 with "Sicherh" 20: hi 140, lo 100.
    const std::vector<std::string> con = {"[CON]", "GrauKanteX=110", "GrauKanteY=120"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> lines = con;
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    const FieldCase cases[] = {
        {"bright", con, [](int, int) -> uint8_t { return 200; }, 0},
        {"just_above_hi", con, [](int, int) -> uint8_t { return 141; }, 0},
        {"dim_everywhere", con, [](int, int) -> uint8_t { return 140; }, 114},
        {"black", con, [](int, int) -> uint8_t { return 0; }, 114},
        // Dark (<= lo): ten points are too many, nine are accepted.
        {"ten_dark_points", con, [](int x, int y) -> uint8_t { return firstPointsOfRow(10, x, y) ? 100 : 200; }, 114},
        {"nine_dark_points", con, [](int x, int y) -> uint8_t { return firstPointsOfRow(9, x, y) ? 100 : 200; }, 0},
        {"ten_points_just_above_lo", con,
         [](int x, int y) -> uint8_t { return firstPointsOfRow(10, x, y) ? 101 : 200; }, 0},
        // Dim (<= hi): more than 20 are too many.
        {"twenty_one_dim_points", con,
         [](int x, int y) -> uint8_t { return firstPointsOfRow(21, x, y) ? 140 : 200; }, 114},
        {"twenty_dim_points", con, [](int x, int y) -> uint8_t { return firstPointsOfRow(20, x, y) ? 140 : 200; }, 0},
        // Only the grid is tested: a black row between grid rows passes.
        {"black_row_off_the_grid", con, [](int, int y) -> uint8_t { return onGridRow(y) ? 200 : 0; }, 0},
        // The limits come from the settings.
        {"dunkel_raised", with({"[BEL]", "dunkel=11"}),
         [](int x, int y) -> uint8_t { return firstPointsOfRow(10, x, y) ? 100 : 200; }, 0},
        {"duster_lowered", with({"[BEL]", "duster=19"}),
         [](int x, int y) -> uint8_t { return firstPointsOfRow(20, x, y) ? 140 : 200; }, 114},
        {"sicherh_widened", with({"[LED]", "Sicherh=30"}), [](int, int) -> uint8_t { return 141; }, 114},
        // A high threshold: 240 is dim, not lit (hi stays 255 instead of wrapping to 14).
        {"high_threshold_dim_field", {"[CON]", "GrauKanteX=250", "GrauKanteY=250"},
         [](int, int) -> uint8_t { return 240; }, 114},
        // A low threshold: lo stays 0 instead of wrapping to 246, so a lit field passes.
        {"low_threshold_lit_field", {"[CON]", "GrauKanteX=10", "GrauKanteY=5"},
         [](int, int) -> uint8_t { return 200; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zvktest::writeSettings(c.settings);
        LED_DEINILED();
        ASSERT_EQ(LED_INILED(), 0);
        fill(1, c.field);
        EXPECT_EQ(LED_STREUINIT(), c.expected);
        EXPECT_EQ(captured(), c.expected == 0);
    }
}

TEST_F(Reference, CornersCutByEcke) {
    // Dark corners outside the 45-degree cut of ECKE 40 (56 pixels: rows
    // beyond |y| = 200 shortened by |y| - 200 at each end). The full grid and
    // a smaller cut still test points in them; the cut of ECKE 40 does not.
    const Field darkCorners = [](int x, int y) -> uint8_t {
        const int d = std::abs(y) - 200;
        return d > 0 && (x < d - 256 || x >= 256 - d) ? 0 : 200;
    };
    fill(1, darkCorners);
    const std::pair<const char*, int32_t> cases[] = {{"ECKE=0", 114}, {"ECKE=30", 114}, {"ECKE=40", 0}};
    for (const auto& [ecke, expected] : cases) {
        SCOPED_TRACE(ecke);
        zvktest::writeSettings({"[SYSTEM]", ecke});
        EXPECT_EQ(LED_STREUINIT(), expected);
    }
}

TEST_F(Reference, CaptureTakesFrameBufferOneAndAFailureKeepsThePreviousReference) {
    const Field lit = [](int x, int y) -> uint8_t { return static_cast<uint8_t>(180 + (x + 2 * y) % 50 + 25); };
    fill(1, lit);
    ASSERT_EQ(LED_STREUINIT(), 0);
    const std::vector<uint8_t> first = reference();
    ASSERT_EQ(first.size(), static_cast<size_t>(fgio::kPictureBytes));
    EXPECT_EQ(std::memcmp(first.data(), buffer(1), fgio::kPictureBytes), 0);

    // Too dark, zoomed: 114, the reference and its state stay.
    fill(1, [](int, int) -> uint8_t { return 0; });
    EXPECT_EQ(LED_STREUINIT(), 114);
    EXPECT_EQ(reference(), first);
    EXPECT_TRUE(captured());
    fill(1, [](int, int) -> uint8_t { return 230; });
    setZoom(2);
    EXPECT_EQ(LED_STREUINIT(), 114);
    EXPECT_EQ(reference(), first);
    setZoom(1);
    EXPECT_EQ(LED_STREUINIT(), 0);
    EXPECT_EQ(LED_GETLEDPIXLIN(12345), 230);

    // The field is checked on frame buffer 1, the picture captured, whatever
    // buffer is active: a dark buffer 1 fails even when the active one is lit.
    fill(2, [](int, int) -> uint8_t { return 230; });
    fill(1, [](int, int) -> uint8_t { return 0; });
    KXB_SETACTIVECALCFRAMEBUFFER(2);
    EXPECT_EQ(LED_STREUINIT(), 114);
    fill(2, [](int, int) -> uint8_t { return 0; });
    fill(1, [](int, int) -> uint8_t { return 210; });
    EXPECT_EQ(LED_STREUINIT(), 0);
    EXPECT_EQ(LED_GETLEDPIXLIN(777), 210);
}

TEST_F(Reference, LifeCycleAndTheCapturedFlag) {
    fill(1, [](int, int) -> uint8_t { return 200; });
    // A fresh reference divides by 255 everywhere and is not captured.
    EXPECT_EQ(LED_GETLEDPIX(3, 4), 255);
    EXPECT_FALSE(captured());
    // Loading copies buffer 1 unchecked, but initialises nothing.
    EXPECT_EQ(LED_LOADLED(), 0);
    EXPECT_EQ(LED_GETLEDPIX(3, 4), 200);
    EXPECT_FALSE(captured());
    EXPECT_EQ(LED_STREUINIT(), 0);
    EXPECT_TRUE(captured());
    // A second LED_INILED keeps the picture.
    EXPECT_EQ(LED_INILED(), 0);
    EXPECT_TRUE(captured());
    EXPECT_EQ(LED_GETLEDPIX(3, 4), 200);
    EXPECT_EQ(LED_DEINILED(), 0);
    EXPECT_FALSE(captured());
    // Without a reference picture the capture fails and loading does nothing.
    EXPECT_EQ(LED_STREUINIT(), 114);
    EXPECT_EQ(LED_LOADLED(), 0);
    EXPECT_EQ(LED_GETLEDPIX(3, 4), 0);
    EXPECT_EQ(LED_INILED(), 0);
    EXPECT_EQ(LED_GETLEDPIX(3, 4), 255);
    EXPECT_FALSE(captured());
}

// ---- Corrections ------------------------------------------------------------------------

struct KoordCase {
    const char* name;
    int32_t x, y;
    int grey;       // written at (x, y) of the active buffer when inside
    int reference;  // written at (x, y) of the reference, clamped like the export
    int32_t expected;
    int referenceAfter;  // what the reference holds there afterwards
};

TEST_F(Reference, CorrectionByCoordinates) {
    const KoordCase cases[] = {
        {"flat", 10, 20, 100, 255, 100, 255},
        {"half_lit", 10, 20, 100, 200, 127, 200},  // 100 * 255 / 200, truncated
        {"brighter_than_reference", -5, 7, 200, 100, 255, 100},
        {"reference_zero_counts_as_one", 3, -4, 2, 0, 255, 1},
        {"reference_five_becomes_one", 3, -4, 1, 5, 255, 1},
        {"reference_ten", 3, -4, 2, 10, 51, 10},
        {"grey_zero", 3, -4, 0, 5, 0, 1},
        {"bottom_row", 7, -256, 50, 100, 127, 100},
        {"top_right", 255, 255, 60, 120, 127, 120},
        // Outside the picture the grey value is 0; the reference is read at the clamped place.
        {"right_of_picture", 256, 0, -1, 77, 0, 77},
        {"below_picture", 0, -257, -1, 3, 0, 1},
        {"far_away", INT_MIN, INT_MAX, -1, 90, 0, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.grey >= 0) FG_SETBSPIX(c.x, c.y, c.grey);
        LED_SETLEDPIX(c.x, c.y, c.reference);
        // The reference is addressed like the picture: the value captured at
        // (x, -y) must not matter.
        if (c.y > -255 && c.y < 256 && c.y != 0) LED_SETLEDPIX(c.x, -c.y, 1);
        EXPECT_EQ(LED_STREUKORRKOORD(c.x, c.y), c.expected);
        EXPECT_EQ(LED_GETLEDPIX(c.x, c.y), c.referenceAfter);
    }
    // LED_SETLEDPIX and LED_GETLEDPIXLIN address the same byte as the frame buffers.
    LED_SETLEDPIX(-256, -256, 42);
    LED_SETLEDPIX(255, 255, 43);
    LED_SETLEDPIX(-253, -255, 44);
    EXPECT_EQ(LED_GETLEDPIXLIN(0), 42);
    EXPECT_EQ(LED_GETLEDPIXLIN(262143), 43);
    EXPECT_EQ(LED_GETLEDPIXLIN(515), 44);
    LED_SETLEDPIX(0, 0, 0x1234);  // only the low byte lands
    EXPECT_EQ(LED_GETLEDPIXLIN(fgio::pixelAddress(0, 0)), 0x34);
    // The active calculation buffer supplies the grey value.
    KXB_SETACTIVECALCFRAMEBUFFER(2);
    FG_SETBSPIX(1, 1, 30);
    LED_SETLEDPIX(1, 1, 60);
    EXPECT_EQ(LED_STREUKORRKOORD(1, 1), 127);
}

TEST_F(Reference, CorrectionByLinearAddress) {
    struct Case {
        const char* name;
        int32_t address;
        int grey, reference;  // -1: not written
        int32_t expected;
    };
    const Case cases[] = {
        {"minus_one", -1, -1, -1, 255},
        {"minus_two", -2, -1, -1, 0},
        {"other_negative", -3, -1, -1, 255},
        {"past_the_end", 262144, -1, -1, 255},
        {"int_min", INT_MIN, -1, -1, 255},
        {"int_max", INT_MAX, -1, -1, 255},
        {"flat", 0, 100, 255, 100},
        {"half_lit", 262143, 100, 200, 127},
        {"reference_zero_counts_as_one", 5000, 100, 0, 255},
        {"reference_zero_grey_zero", 5001, 0, 0, 0},
        {"reference_five_as_it_is", 5002, 1, 5, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.grey >= 0) FG_SETBSPIXLIN(c.address, c.grey);
        if (c.reference >= 0) LED_SETLEDPIXLIN(c.address, c.reference);
        EXPECT_EQ(LED_STREUKORRPIX(c.address), c.expected);
    }
    // The linear read changes nothing; below 10 stays as it is.
    EXPECT_EQ(LED_GETLEDPIXLIN(5002), 5);
    EXPECT_EQ(LED_GETLEDPIXLIN(-1), 0);
    EXPECT_EQ(LED_GETLEDPIXLIN(262144), 0);
    LED_SETLEDPIXLIN(262144, 9);  // ignored
    LED_SETLEDPIXLIN(-1, 9);

    struct ValueCase {
        int32_t address, value, reference;
        int32_t expected;
    };
    const ValueCase values[] = {
        {100, 100, 200, 127}, {101, 1, 0, 255},      {102, 0, 0, 0},       {103, 1000, 255, 255},
        {104, -5, 200, 0},    {105, INT_MAX, 1, 255}, {106, INT_MIN, 1, 0},
        // Outside the picture there is no reference: the value, limited to 0..255.
        {-1, 100, -1, 100},   {262144, 300, -1, 255}, {INT_MIN, -7, -1, 0},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(testing::Message() << v.address << " " << v.value);
        if (v.reference >= 0) LED_SETLEDPIXLIN(v.address, v.reference);
        EXPECT_EQ(LED_STREUKORRWERTPIX(v.address, v.value), v.expected);
    }
}

TEST_F(Reference, WithoutAReferencePictureReadsGiveZeroAndCorrectionsTheGreyValue) {
    LED_DEINILED();
    FG_SETBSPIX(10, 20, 123);
    EXPECT_EQ(LED_GETLEDPIX(10, 20), 0);
    EXPECT_EQ(LED_GETLEDPIXLIN(fgio::pixelAddress(10, 20)), 0);
    EXPECT_EQ(LED_STREUKORRKOORD(10, 20), 123);
    EXPECT_EQ(LED_STREUKORRKOORD(300, 20), 0);
    EXPECT_EQ(LED_STREUKORRPIX(fgio::pixelAddress(10, 20)), 123);
    EXPECT_EQ(LED_STREUKORRPIX(-1), 255);
    EXPECT_EQ(LED_STREUKORRWERTPIX(0, 77), 77);
    EXPECT_EQ(LED_STREUKORRWERTPIX(0, 700), 255);
    LED_SETLEDPIX(10, 20, 5);
    LED_SETLEDPIXLIN(0, 5);
    EXPECT_EQ(LED_GETLEDPIX(10, 20), 0);
    ASSERT_EQ(LED_INILED(), 0);
    EXPECT_EQ(LED_GETLEDPIX(10, 20), 255);
}

}  // namespace
