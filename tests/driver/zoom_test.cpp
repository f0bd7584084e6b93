// Guards the zoom read: which source rows and columns the zoomed picture
// shows, the doubling with its smoothing floor, the full picture beside it,
// the colour zoom, and the limits that keep every zoom factor and centre
// inside the frame. Add a factor or a centre as a table row.
#include <algorithm>
#include <climits>
#include <cstring>
#include <random>

#include "driver/zvk_fgcard.h"
#include "tests/driver/driver_fixture.h"

namespace {

using drivertest::DriverTest;

class Zoom : public DriverTest {
protected:
    struct Result {
        std::vector<uint8_t> zoomed, full;
        int32_t count = 0;
    };
    static Result zoomRead(int32_t z, int32_t cx, int32_t cy, uint8_t fill = 0) {
        Result r;
        r.zoomed.assign(512 * 512, fill);
        r.full.assign(512 * 512, fill);
        r.count = ZVK_FG_ZOOMPICT(r.zoomed.data(), 0, z, cx, cy, r.full.data());
        return r;
    }
    static fgsim::Scene square(int from, int to) {
        fgsim::Scene s;
        s.background = fgsim::Level::grey(50);
        s.shapes = {fgsim::Shape::rectangle({double(from), double(from)}, {double(to), double(to)},
                                            fgsim::Level::grey(200))};
        return s;
    }
};

// The grey enlargement as it was: every doubling smooths the whole picture.
void enlargeGreyWholePicture(uint8_t* zoomed, const uint8_t* window, int32_t zoom, uint8_t* scratch) {
    int k = zvkfg::card::zoomFactor(zoom) / 2;
    if (window) std::memcpy(zoomed, window, 512 * 512);
    while (k > 1) {
        k /= 2;
        std::memcpy(scratch, zoomed, 512 * 512);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* src = scratch + static_cast<size_t>(i) * 512;
            uint8_t* top = zoomed + static_cast<size_t>(2 * i) * 512;
            for (int j = 0; j < 256; ++j) top[2 * j] = top[2 * j + 1] = src[j];
            std::memcpy(top + 512, top, 512);
        }
        zvkfg::card::smoothInPlace(zoomed, 512, 512, 8);
    }
}

// Every factor, with a window and from the picture's own content, on
// pictures of noise, of steps, of black (the floor) and of white: the bytes
// of whole-picture passes.
TEST(ZoomEnlargement, OnlyThePartsLaterDoublingsReadGiveTheBytesOfWholePicturePasses) {
    std::mt19937 random(128);
    const auto make = [&](int kind) {
        std::vector<uint8_t> p(512 * 512);
        for (size_t k = 0; k < p.size(); ++k) {
            const size_t r = k / 512, c = k % 512;
            switch (kind) {
                case 0: p[k] = static_cast<uint8_t>(random()); break;
                case 1: p[k] = ((r / 3 + c / 5) & 1) ? 250 : 3; break;
                case 2: p[k] = 0; break;
                default: p[k] = 255; break;
            }
        }
        return p;
    };
    const std::vector<uint8_t> pictures[] = {make(0), make(1), make(2), make(3)};
    const int32_t factors[] = {INT_MIN, 2, 3, 4, 8, 16, 32, 64, 100, 128, INT_MAX};
    for (int kind = 0; kind < 4; ++kind)
        for (bool withWindow : {true, false})
            for (int32_t z : factors) {
                SCOPED_TRACE(testing::Message() << "picture " << kind << (withWindow ? " window" : " own content")
                                                << " factor " << z);
                const std::vector<uint8_t>& window = pictures[kind];
                const std::vector<uint8_t>& before = pictures[(kind + 1) % 4];
                std::vector<uint8_t> want = before, got = before, scratch(512 * 512, 77);
                enlargeGreyWholePicture(want.data(), withWindow ? window.data() : nullptr, z, scratch.data());
                zvkfg::enlargeGrey(got.data(), withWindow ? window.data() : nullptr, z, scratch.data());
                ASSERT_EQ(got, want);
            }
}

TEST_F(Zoom, RegionFollowsFactorAndCentre) {
    struct Row {
        int32_t z, cx, cy;
        int d, r0, c0;
    } rows[] = {
        {2, 0, 0, 256, 256, 256},   {4, 0, 0, 128, 384, 384},    {8, 10, -20, 64, 408, 468},
        {128, 0, 0, 4, 508, 508},   {3, 0, 0, 256, 256, 256},   {100, 0, 0, 8, 504, 504},    {1, 0, 0, 256, 256, 256},
        {-4, 0, 0, 256, 256, 256},  {1000, 0, 0, 4, 508, 508},   {2, 200, -300, 256, 0, 509},
        {4, INT_MAX, INT_MIN, 128, 0, 765},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "z " << r.z << " centre " << r.cx << "," << r.cy);
        const auto z = zvkfg::card::ZoomRegion::of(r.z, r.cx, r.cy);
        EXPECT_EQ(z.d, r.d);
        EXPECT_EQ(z.r0, r.r0);
        EXPECT_EQ(z.c0, r.c0);
    }
}

TEST_F(Zoom, FactorTwoShowsSourceRowsAndColumns258To769Unchanged) {
    film(pictureScene(1024, 1024, patternPixels(1024)));
    loadLut(identityLut());
    const auto r = zoomRead(2, 0, 0);
    int wrong = 0;
    for (int i = 0; i < 512; ++i)
        for (int j = 0; j < 512; ++j) wrong += r.zoomed[static_cast<size_t>(i) * 512 + j] != pattern(258 + i, 258 + j);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Zoom, FactorFourShowsSourceRowsAndColumns386To641) {
    // A bright square on exactly those rows and columns fills the zoomed
    // picture; one pixel off either way lets the dark field in.
    struct Row {
        int from, to;
        bool uniform;
    } rows[] = {{386, 642, true}, {387, 643, false}, {385, 641, false}};
    loadLut(identityLut());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.from);
        film(square(row.from, row.to));
        const auto r = zoomRead(4, 0, 0);
        const auto [lo, hi] = std::minmax_element(r.zoomed.begin(), r.zoomed.end());
        EXPECT_EQ(*lo == 200 && *hi == 200, row.uniform) << int(*lo) << ".." << int(*hi);
    }
}

TEST_F(Zoom, SmoothedPixelsNeverFallBelowEight) {
    ZVK_FG_ISSUMMPICT();  // no table: a black picture
    for (int32_t z : {4, 16, 128}) {
        SCOPED_TRACE(z);
        const auto r = zoomRead(z, 0, 0);
        int low = 0;
        for (int i = 1; i < 511; ++i)
            for (int j = 1; j < 511; ++j) low += r.zoomed[static_cast<size_t>(i) * 512 + j] < 8;
        EXPECT_EQ(low, 0);
        EXPECT_EQ(r.zoomed[0], 0) << "the border is not smoothed";
        EXPECT_EQ(r.count, 3025);
    }
}

TEST_F(Zoom, FullPictureEqualsANormalReadOfTheSameFrame) {
    loadLut(identityLut());
    std::vector<uint8_t> normal(512 * 512);
    const int32_t count = ZVK_FG_READPICT(normal.data(), 0);
    const auto r = zoomRead(8, 30, -40);
    EXPECT_EQ(r.full, normal);
    EXPECT_EQ(r.count, count);
    EXPECT_GT(count, 0);
}

TEST_F(Zoom, WithoutAFrameTheZoomedPictureIsEnlargedFromItself) {
    fgsim::CameraSettings s;
    s.present = false;
    camera(s);
    std::vector<uint8_t> zoomed(512 * 512), full(512 * 512, 9);
    for (size_t k = 0; k < zoomed.size(); ++k) zoomed[k] = static_cast<uint8_t>(k % 251);
    const auto before = zoomed;
    ZVK_FG_ZOOMPICT(zoomed.data(), 0, 2, 0, 0, full.data());
    EXPECT_EQ(zoomed, before) << "factor 2 has no doubling";
    ZVK_FG_ZOOMPICT(zoomed.data(), 0, 4, 0, 0, full.data());
    EXPECT_EQ(zoomed[0], before[0]);
    EXPECT_EQ(zoomed[1], before[0]);
    EXPECT_EQ(zoomed[2], before[1]);
    EXPECT_EQ(full, std::vector<uint8_t>(512 * 512, 0)) << "the previous (empty) card picture";
}

TEST_F(Zoom, EveryFactorAndCentreStaysInsideTheFrame) {
    const int32_t centres[] = {INT_MIN, -10000, -300, -129, 0, 127, 300, 10000, INT_MAX};
    const int32_t factors[] = {INT_MIN, -4, 0, 1, 2, 3, 4, 6, 64, 128, 256, INT_MAX};
    // The grey window for every pair: inside the frame with its two extra
    // rows and columns.
    for (int32_t z : factors)
        for (int32_t cx : centres)
            for (int32_t cy : centres) {
                const auto r = zvkfg::card::ZoomRegion::of(z, cx, cy);
                ASSERT_TRUE(r.r0 >= 0 && r.c0 >= 0 && r.r0 + 2 * r.d + 2 <= 1023 && r.c0 + 2 * r.d + 2 <= 1023)
                    << z << " " << cx << " " << cy;
            }
    // The colour zoom for every centre at the factors that copy the most and
    // the least; the sanitizer watches the buffers.
    std::vector<uint8_t> source(512 * 512 * 4, 90), out(512 * 512 * 4), scratch(512 * 512 * 4);
    for (int32_t z : {4, 128})
        for (int32_t cx : {INT_MIN, 0, INT_MAX})
            for (int32_t cy : {INT_MIN, INT_MAX}) zvkfg::enlargeColour(out.data(), source.data(), z, cx, cy, scratch.data());
    // And the whole read at the extremes, grey and colour.
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "grey");
        zvkfg::shutdownLibrary();
        settings({colour ? "colcam=1" : "colcam=0"});
        camera(drivertest::kF145B2, colour);
        film(pictureScene(1024, 1024, patternPixels(1024)));
        loadLut(identityLut());
        for (int32_t z : {INT_MIN, 3, INT_MAX})
            for (int32_t c : {INT_MIN, INT_MAX}) zoomRead(z, c, -(c + 1));
        if (!colour) {
            // Far off-centre the region stops at the frame's edge.
            EXPECT_EQ(zoomRead(2, INT_MAX, INT_MAX).zoomed[0], pattern(509 + 2, 509 + 2));
            EXPECT_EQ(zoomRead(2, INT_MIN, INT_MIN).zoomed[0], pattern(2, 2));
        }
    }
}

TEST_F(Zoom, ColourZoomEnlargesTheColourPictureAroundTheCentre) {
    settings({"colcam=1"});
    camera(drivertest::kF145B2, true);
    // Colour picture pixel (i, j) is camera pixel (2i, 2j): blue tells the
    // row, green the column.
    fgsim::Scene scene;
    scene.pictureWidth = scene.pictureHeight = 1024;
    scene.pictureColour = true;
    for (int r = 0; r < 1024; ++r)
        for (int c = 0; c < 1024; ++c) {
            scene.picture.push_back(static_cast<uint8_t>(r / 2));
            scene.picture.push_back(static_cast<uint8_t>(c / 2));
            scene.picture.push_back(0);
        }
    film(scene);
    loadLut(identityLut());
    intptr_t colourAddress = 0;
    ZVK_FG_GETPARAMS(nullptr, &colourAddress, nullptr, nullptr, nullptr);
    const auto* handOut = reinterpret_cast<const uint8_t*>(colourAddress);
    const auto pixel = [handOut](int row, int col) {
        const uint8_t* p = handOut + (static_cast<size_t>(row) * 512 + col) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    std::vector<uint8_t> normal(512 * 512);
    ZVK_FG_READPICT(normal.data(), 0);

    zoomRead(2, 0, 0);
    EXPECT_EQ(std::count(handOut, handOut + 512 * 512 * 4, 127), 512 * 512 * 4) << "factor 2: uniformly 127";

    zoomRead(4, 50, 0);  // twice the colour picture from row 128, column 178
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{128, 178, 0, 0}));
    EXPECT_EQ(pixel(0, 1), (std::vector<int>{128, 178, 0, 0})) << "(178 + 179) / 2";
    EXPECT_EQ(pixel(2, 2), (std::vector<int>{129, 179, 0, 0}));
    EXPECT_EQ(pixel(510, 510), (std::vector<int>{(128 + 255) & 255, (178 + 255) & 255, 0, 0}));

    zoomRead(8, 0, 0);  // four times, from row and column 192
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{192, 192, 0, 0}));
    EXPECT_EQ(pixel(4, 8), (std::vector<int>{193, 194, 0, 0}));
}

}  // namespace
