// Guards frame forming: where each camera pixel lands in the 512 x 512
// picture for every model and mirror setting (checked on a coordinate
// pattern), the input look-up table, the colour path, and frames that do not
// fit or do not come. Add a mirror pair or a model as a table row.
#include <algorithm>
#include <cstring>

#include "driver/zvk_fgcard.h"
#include "tests/driver/driver_fixture.h"

namespace {

using drivertest::DriverTest;

class Forming : public DriverTest {
protected:
    static std::vector<uint8_t> read(int32_t* count = nullptr) {
        std::vector<uint8_t> p(512 * 512, 77);
        const int32_t n = ZVK_FG_READPICT(p.data(), 0);
        if (count) *count = n;
        return p;
    }
    // Pixels where a picture differs from what `expected(row, col)` says;
    // the first few are named.
    template <typename F>
    static std::string mismatches(const std::vector<uint8_t>& pic, F expected) {
        int n = 0;
        std::string first;
        for (int r = 0; r < 512; ++r)
            for (int c = 0; c < 512; ++c) {
                const int want = expected(r, c), got = pic[static_cast<size_t>(r) * 512 + c];
                if (want != got && n++ < 3)
                    first += "(" + std::to_string(r) + "," + std::to_string(c) + ") " + std::to_string(got) +
                             " not " + std::to_string(want) + "; ";
            }
        return n ? std::to_string(n) + " pixels differ: " + first : "";
    }
};

struct MirrorRow {
    const char* swapH;
    const char* swapV;
    bool columns, rows;
};
// Only (1, 0), (0, 1) and (1, 1) mirror; a negative value means no mirroring.
const MirrorRow kMirrors[] = {
    {"0", "0", false, false}, {"1", "0", true, false},  {"0", "1", false, true},  {"1", "1", true, true},
    {"2", "0", false, false}, {"1", "2", false, false}, {"-1", "0", false, false}, {"-1", "-1", false, false},
};

TEST_F(Forming, FullSizeModelsTakeEverySecondPixelBottomRowOfStoredPictureIsCameraTop) {
    struct Case {
        const char* model;
        MirrorRow m;
    };
    std::vector<Case> cases;
    for (const auto& m : kMirrors) cases.push_back({drivertest::kF145B2, m});
    cases.push_back({drivertest::kF146B, kMirrors[3]});  // the same forming as the other full-size model
    for (const Case& cs : cases) {
        const char* model = cs.model;
        const MirrorRow& m = cs.m;
        {
            SCOPED_TRACE(testing::Message() << model << " SWAPH=" << m.swapH << " SWAPV=" << m.swapV);
            zvkfg::shutdownLibrary();
            settings({std::string("SWAPH=") + m.swapH, std::string("SWAPV=") + m.swapV});
            camera(model);
            film(pictureScene(1024, 1024, patternPixels(1024)));
            loadLut(identityLut());
            // Stored row r is source row 2r (row 0 of a frame buffer is the
            // bottom of the picture, so the camera's top row ends at the bottom).
            const auto source = [&](int r, int c) {
                return pattern(m.rows ? 1023 - r : r, m.columns ? 1023 - c : c);
            };
            EXPECT_EQ(mismatches(read(), [&](int r, int c) { return source(2 * r, 2 * c); }), "");
        }
    }
}

// The model F046B delivers 512 x 512; its frame is doubled with the rows
// taken bottom first and smoothed in place. A plain reference of that rule:
std::vector<uint8_t> doubledAndSmoothedReference(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> s(1024 * 1024);
    for (int i = 0; i < 512; ++i)
        for (int j = 0; j < 512; ++j)
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) s[(2 * i + a) * 1024 + 2 * j + b] = frame[(511 - i) * 512 + j];
    for (int r = 1; r < 1023; ++r)
        for (int c = 1; c < 1023; ++c) {
            int sum = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) sum += s[(r + dr) * 1024 + c + dc];
            s[r * 1024 + c] = static_cast<uint8_t>(sum / 9);
        }
    return s;
}

TEST_F(Forming, HalfSizeModelIsDoubledSmoothedAndStoredTheOtherWayUp) {
    const auto frame = patternPixels(512);
    const auto s = doubledAndSmoothedReference(frame);
    for (const auto& m : {kMirrors[0], kMirrors[3], kMirrors[1]}) {
        SCOPED_TRACE(testing::Message() << "SWAPH=" << m.swapH << " SWAPV=" << m.swapV);
        zvkfg::shutdownLibrary();
        settings({std::string("SWAPH=") + m.swapH, std::string("SWAPV=") + m.swapV});
        camera(drivertest::kF046B);
        film(pictureScene(512, 512, frame));
        loadLut(identityLut());
        const auto source = [&](int r, int c) { return s[(m.rows ? 1023 - r : r) * 1024 + (m.columns ? 1023 - c : c)]; };
        const auto pic = read();
        EXPECT_EQ(mismatches(pic, [&](int r, int c) { return source(2 * r, 2 * c); }), "");
        if (!m.rows && !m.columns) {
            // The frame's top row is at the top of the stored picture here.
            EXPECT_NEAR(pic[511 * 512 + 100], frame[0 * 512 + 100], 12);
            EXPECT_NEAR(pic[0 * 512 + 100], frame[511 * 512 + 100], 12);
        }
    }
}

// Rows through a clamp-form table go sixteen values at a time; they must
// equal the value-by-value rule for every step, direction and row length.
TEST(FormingRows, FastRowsEqualThePlainRule) {
    std::vector<uint8_t> src(1024);
    for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<uint8_t>(k * 37 + (k >> 3));
    zvkfg::card::Lut clampTable{}, other{};
    for (int i = 0; i < 256; ++i) {
        clampTable[i] = static_cast<uint8_t>(std::clamp(i, 8, 247));
        other[i] = static_cast<uint8_t>(255 - i);
    }
    EXPECT_TRUE(zvkfg::card::LutForm::of(clampTable).clamp);
    EXPECT_FALSE(zvkfg::card::LutForm::of(other).clamp);
    struct Row {
        int step;
        bool reversed;
        int n;
    } rows[] = {{2, false, 512}, {2, true, 512}, {1, false, 257}, {1, true, 257}, {1, false, 512}, {1, true, 15}};
    for (const auto* lut : {&clampTable, &other})
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << "step " << r.step << (r.reversed ? " reversed" : "") << " n " << r.n);
            const uint8_t* first = r.reversed ? src.data() + 1023 : src.data();
            std::vector<uint8_t> got(512, 1);
            zvkfg::card::mapRow(first, r.step, r.reversed, r.n, *lut, zvkfg::card::LutForm::of(*lut), got.data());
            for (int k = 0; k < r.n; ++k)
                ASSERT_EQ(got[k], (*lut)[first[(r.reversed ? -k : k) * r.step]]) << k;
            EXPECT_EQ(got[r.n < 512 ? r.n : 511], r.n < 512 ? 1 : got[511]) << "nothing written beyond n";
        }
}

TEST_F(Forming, EveryValuePassesTheInputTable) {
    film(pictureScene(1024, 1024, patternPixels(1024)));
    ZVK_FG_ISSUMMPICT();
    EXPECT_EQ(mismatches(read(), [](int, int) { return 0; }), "") << "a table never loaded maps all to 0";
    std::vector<int32_t> inverse(256);
    for (int i = 0; i < 256; ++i) inverse[i] = 0x7700 + (255 - i);  // only the low byte counts
    loadLut(inverse);
    EXPECT_EQ(mismatches(read(), [](int r, int c) { return 255 - pattern(2 * r, 2 * c); }), "");
    // A table too short for 256 entries is refused and changes nothing.
    EXPECT_EQ(ZVK_FG_ADCLUTINI(identityLut().data(), 200), -1);
    EXPECT_EQ(ZVK_FGCARD_SETINPUTLUT(identityLut().data(), 10), -1);
    EXPECT_EQ(read()[0], 255 - pattern(0, 0));
}

TEST_F(Forming, ColourCameraGivesColourPictureAndWeightedGrey) {
    settings({"colcam=1"});
    camera(drivertest::kF145B2, true);
    fgsim::Scene scene;
    scene.background = fgsim::Level{255, 255, 255};                                           // white
    scene.shapes = {fgsim::Shape::rectangle({0, 0}, {512, 1024}, fgsim::Level{255, 0, 0}),    // blue, left
                    fgsim::Shape::rectangle({0, 0}, {1024, 64}, fgsim::Level{10, 20, 30})};   // top band
    film(scene);
    std::vector<int32_t> lut(256);
    for (int i = 0; i < 256; ++i) lut[i] = (i * 3) & 0xFF;
    loadLut(lut);
    const auto L = [](int v) { return (v * 3) & 0xFF; };
    const auto pic = read();
    // Grey row r is camera row 2r: (77 red + 151 green + 28 blue) >> 8, then the table.
    EXPECT_EQ(pic[100 * 512 + 10], L(27));
    EXPECT_EQ(pic[100 * 512 + 400], L(255));
    EXPECT_EQ(pic[10 * 512 + 10], L((77 * 30 + 151 * 20 + 28 * 10) >> 8));
    // The handed-out colour picture: row 0 is the camera's top row, bytes
    // blue, green, red through the table and a 0.
    intptr_t p1 = -1, colour = 0, size = 0, p4 = -1, p5 = -1;
    ZVK_FG_GETPARAMS(&p1, &colour, &size, &p4, &p5);
    EXPECT_EQ(size, 0x40000);
    EXPECT_EQ(p1 | p4 | p5, 0);
    ASSERT_NE(colour, 0);
    const auto* c = reinterpret_cast<const uint8_t*>(colour);
    const auto pixel = [c](int row, int col) {
        const uint8_t* p = c + (static_cast<size_t>(row) * 512 + col) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(10, 10), (std::vector<int>{L(10), L(20), L(30), 0}));
    EXPECT_EQ(pixel(100, 10), (std::vector<int>{L(255), L(0), L(0), 0}));
    EXPECT_EQ(pixel(100, 400), (std::vector<int>{L(255), L(255), L(255), 0}));
}

TEST_F(Forming, FramesThatDoNotFitAreHandedBackAndRefused) {
    struct Row {
        const char* name;
        std::string model;
        bool colourCamera, colcam, wrongSize;
    } rows[] = {
        {"half the bytes", drivertest::kF145B2, false, false, true},
        {"grey frames, colcam set", drivertest::kF145B2, false, true, false},
        {"colour frames, colcam clear", drivertest::kF145B2, true, false, false},
        {"colour on the half-size model", drivertest::kF046B, true, true, false},
        {"model unknown to the start-up", "Other Camera 1", false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zvkfg::shutdownLibrary();
        settings({std::string("colcam=") + (r.colcam ? "1" : "0")});
        fgsim::CameraSettings s;
        s.model = r.model;
        s.colour = r.colourCamera;
        s.wrongFrameSize = r.wrongSize;
        camera(s);
        loadLut(identityLut());
        const auto before = fgsim::counters();
        std::vector<uint8_t> card(512 * 512, 33);
        EXPECT_EQ(ZVK_FGCARD_READPICT(card.data(), 0), -1);
        EXPECT_EQ(card[1000], 33);
        // The grabber delivers the previous picture (here the empty one).
        int32_t count = 0;
        EXPECT_EQ(mismatches(read(&count), [](int, int) { return 0; }), "");
        EXPECT_EQ(count, 3025);
        const auto after = fgsim::counters();
        EXPECT_EQ(after.delivered - before.delivered, 2u);
        EXPECT_EQ(after.returned - before.returned, 2u);
        EXPECT_EQ(after.held, 0);
    }
}

TEST_F(Forming, AFrameThatDoesNotComeRepeatsThePreviousPicture) {
    fgsim::CameraSettings s;
    s.model = drivertest::kF145B2;
    s.timeoutEvery = 2;
    camera(s);
    loadLut(identityLut());
    int32_t first = 0, second = 0;
    const auto a = read(&first);
    const auto b = read(&second);  // the camera's second frame times out
    EXPECT_EQ(a, b);
    EXPECT_EQ(first, second);
    EXPECT_GT(first, 0) << "the standard scene's tool is dark";
    std::vector<uint8_t> card(512 * 512);
    EXPECT_EQ(ZVK_FGCARD_READPICT(card.data(), 0), 0);
    EXPECT_EQ(ZVK_FGCARD_READPICT(card.data(), 0), -1);
}

}  // namespace
