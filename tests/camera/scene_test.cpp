// Guards the simulated camera's scenes: exact pixel coverage of every shape,
// edge positions recovered from rendered frames, exposure and saturation,
// noise, and the picture files it films. Add a phase or a shape to a table;
// add a hostile file to kBadFiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>

#include "camera/coverage.h"
#include "camera/fgsim.h"
#include "camera/scene.h"
#include "platform/paths.h"
#include "tests/support/planted.h"
#include "tests/support/test_env.h"

namespace {

using fgsim::Level;
using fgsim::Point;
using fgsim::Scene;
using fgsim::Shape;

constexpr double kPi = 3.14159265358979323846;

// Adds shapeCoverage over every pixel of a rows x columns grid; the sum equals the shape's true
// area only when the whole shape lies inside the grid, so every shape in the area table stays
// within 64 x 64 or, like the tool, is measured as clipped by it.
double totalCoverage(const Shape& s, int rows, int columns) {
    double sum = 0.0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) sum += fgsim::shapeCoverage(s, i, j);
    return sum;
}

TEST(Coverage, HalfPlaneEdgeCoversItsExactFraction) {
    // Column 100 spans [100, 101), so its covered fraction is x0 - 100; for example, 100.8 gives
    // 0.8, and 100.0 gives an empty pixel.
    for (double x0 : {100.0, 100.25, 100.5, 100.8, 100.999}) {
        SCOPED_TRACE(x0);
        const Shape s = Shape::halfPlane({x0, 0.0}, {-1.0, 0.0}, Level::grey(1));  // covers x <= x0
        EXPECT_NEAR(fgsim::shapeCoverage(s, 7, 100), x0 - 100.0, 1e-12);
        // Exact comparisons: fully covered and fully uncovered pixels must come out as exactly 1
        // and 0, not merely close to them.
        EXPECT_EQ(fgsim::shapeCoverage(s, 7, 99), 1.0);
        EXPECT_EQ(fgsim::shapeCoverage(s, 7, 101), 0.0);
    }
    // A diagonal through a pixel's corners halves it.
    const Shape diagonal = Shape::halfPlane({10.0, 10.0}, {1.0, -1.0}, Level::grey(1));
    // Pixel (10, 10) spans [10, 11] in both axes; the edge through (10, 10) with normal (1, -1)
    // runs along y = x through the corners (10, 10) and (11, 11).
    EXPECT_NEAR(fgsim::shapeCoverage(diagonal, 10, 10), 0.5, 1e-12);
}

TEST(Coverage, ShapeAreasSumToTheirTrueArea) {
    // A right-angled tip opening to +x from x = 40.3, clipped by the box at
    // x = 64: the triangle of that length, less (1 - pi / 4) R^2 lost to the
    // rounding of radius R.
    const double toolLength = 64.0 - 40.3;
    struct Row {
        const char* name;
        Shape shape;
        double area;
    } rows[] = {
        {"disc", Shape::disc({31.37, 29.81}, 11.3, Level::grey(1)), kPi * 11.3 * 11.3},
        {"small disc", Shape::disc({20.5, 20.5}, 0.4, Level::grey(1)), kPi * 0.16},
        {"rectangle", Shape::rectangle({10.25, 5.5}, {40.75, 17.125}, Level::grey(1)), 30.5 * 11.625},
        {"concave polygon",
         Shape::polygon({{5.2, 5.1}, {40.6, 5.1}, {40.6, 15.3}, {20.1, 15.3}, {20.1, 44.9}, {5.2, 44.9}},
                        Level::grey(1)),
         35.4 * 10.2 + 14.9 * 29.6},
        {"tool", Shape::tool({40.3, 31.7}, 0.0, 90.0, 6.0, Level::grey(1)),
         toolLength * toolLength - (1.0 - kPi / 4.0) * 36.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The tolerance is relative for large areas and 1e-9 absolute below area 1, as for the
        // small disc of area about 0.503.
        EXPECT_NEAR(totalCoverage(r.shape, 64, 64), r.area, 1e-9 * std::max(1.0, r.area));
    }
}

TEST(Coverage, ToolDistanceAgreesWithItsOutline) {
    const auto g = fgsim::coverage::ToolGeometry::of(Shape::tool({100.0, 100.0}, 30.0, 60.0, 10.0, Level::grey(1)));
    // The arc centre lies R / sin(half angle) from the apex along the axis,
    // and the tip of the outline R in front of it.
    const double toCentre = 10.0 / std::sin(kPi / 6.0);
    EXPECT_NEAR(g.centre.x, 100.0 + toCentre * std::cos(kPi / 6.0), 1e-9);
    EXPECT_NEAR(g.centre.y, 100.0 + toCentre * std::sin(kPi / 6.0), 1e-9);
    const Point tip{g.centre.x - 10.0 * std::cos(kPi / 6.0), g.centre.y - 10.0 * std::sin(kPi / 6.0)};
    EXPECT_NEAR(g.signedDistance(tip), 0.0, 1e-9);
    // Distances are negative inside the outline: the arc centre lies a full radius inside.
    EXPECT_NEAR(g.signedDistance(g.centre), -10.0 - 0.0, 1e-9);
    // The apex (100, 100) lies 20 - 10 = 10 outside, just as the tip lies 10 along the axis from
    // the apex.
    EXPECT_NEAR(g.signedDistance({100.0, 100.0}), toCentre - 10.0, 1e-9);  // the sharp apex is cut away
    EXPECT_NEAR(g.signedDistance(g.tangent1), 0.0, 1e-9);
}

// Edge positions read back from rendered frames: the grey values of a row
// across a vertical edge sum to the covered length.
TEST(Rendering, EdgeAndDiscPositionsComeBackFromTheFrame) {
    for (double x0 : {300.0, 300.125, 300.5, 300.875}) {
        SCOPED_TRACE(x0);
        Scene scene;
        scene.background = Level::grey(20);
        scene.shapes = {Shape::halfPlane({x0, 0.0}, {-1.0, 0.0}, Level::grey(220))};
        const auto f = fgsim::renderFrame(scene, 1024, 16, false);
        double covered = 0.0;
        // Each pixel renders as 20 + 200 * coverage, so (value - 20) / 200 recovers the coverage,
        // and the sum over columns 290..309 is the covered length. Rounding to whole grey levels
        // costs at most 1/200 per pixel, which the 0.01 tolerance allows.
        for (int j = 290; j < 310; ++j) covered += (f[8 * 1024 + j] - 20.0) / 200.0;
        EXPECT_NEAR(290.0 + covered, x0, 0.01);
    }
    // Weights (value - 10) / 240 sum to the disc's area, giving the radius as sqrt(area / pi);
    // weighting the pixel centres (j + 0.5, i + 0.5) gives the centroid. The window 400..559 by
    // 420..579 holds the whole disc.
    for (Point c : {Point{500.0, 480.0}, Point{500.3, 480.7}}) {
        SCOPED_TRACE(c.x);
        Scene scene;
        scene.background = Level::grey(10);
        scene.shapes = {Shape::disc(c, 40.25, Level::grey(250))};
        const auto f = fgsim::renderFrame(scene, 1024, 1024, false);
        double sum = 0.0, sx = 0.0, sy = 0.0;
        for (int i = 400; i < 560; ++i)
            for (int j = 420; j < 580; ++j) {
                const double w = (f[static_cast<size_t>(i) * 1024 + j] - 10.0) / 240.0;
                sum += w, sx += w * (j + 0.5), sy += w * (i + 0.5);
            }
        EXPECT_NEAR(std::sqrt(sum / kPi), 40.25, 0.01);
        EXPECT_NEAR(sx / sum, c.x, 0.01);
        EXPECT_NEAR(sy / sum, c.y, 0.01);
    }
}

TEST(Rendering, ExposureScalesAndSaturates) {
    Scene scene;
    scene.background = Level::grey(100);
    // Shutter 512 with no gain or brightness leaves grey 100 unchanged. Shutter scales linearly
    // (256 gives 50, 1024 gives 200), and 2048 would give 400, which clips at 255. Gain 168
    // doubles the value, brightness 40 adds 10, and shutter 1 gives about 0.2, which rounds to 0.
    struct Row {
        fgsim::Exposure e;
        int expected;
    } rows[] = {
        {{512, 0, 0}, 100}, {{256, 0, 0}, 50},  {{1024, 0, 0}, 200}, {{2048, 0, 0}, 255},
        {{512, 168, 0}, 200}, {{512, 0, 40}, 110}, {{1, 0, 0}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.e.shutter << " " << r.e.gain << " " << r.e.brightness);
        // 10^(168 / 560) is 1.995: within one grey step of double.
        EXPECT_NEAR(fgsim::renderFrame(scene, 4, 4, false, r.e)[5], r.expected, 1);
    }
}

TEST(Rendering, ColourFramesCarryBlueGreenRedAndAZero) {
    Scene scene;
    scene.background = Level{10, 20, 30};
    scene.shapes = {Shape::rectangle({0, 0}, {2, 4}, Level{255, 0, 0})};
    const auto f = fgsim::renderFrame(scene, 4, 4, true);
    // Four bytes per pixel: 4 x 4 pixels give 64 bytes. Pixel 0 is inside the rectangle, which
    // covers columns 0 and 1; pixel 2 starts at byte 8 and shows the background.
    ASSERT_EQ(f.size(), 64u);
    EXPECT_EQ((std::vector<int>{f[0], f[1], f[2], f[3]}), (std::vector<int>{255, 0, 0, 0}));
    EXPECT_EQ((std::vector<int>{f[8], f[9], f[10], f[11]}), (std::vector<int>{10, 20, 30, 0}));
    // A grey camera sees the luminance.
    EXPECT_EQ(fgsim::renderFrame(scene, 4, 4, false)[0], 28);
}

TEST(Rendering, NoiseFollowsSeedAndFrameOnly) {
    auto radiance = fgsim::compose([] {
        Scene s;
        s.background = Level::grey(128);
        return s;
    }(), 256, 256, false);
    std::vector<uint8_t> a(65536), b(65536), c(65536);
    // The same arguments, including frame 100, must give identical noise; changing only the frame
    // to 101 must change it.
    fgsim::expose(*radiance, {}, 5.0, 7, 100, a.data());
    fgsim::expose(*radiance, {}, 5.0, 7, 100, b.data());
    fgsim::expose(*radiance, {}, 5.0, 7, 101, c.data());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    const double mean = std::accumulate(a.begin(), a.end(), 0.0) / a.size();
    double var = 0.0;
    for (uint8_t v : a) var += (v - mean) * (v - mean);
    EXPECT_NEAR(mean, 128.0, 0.1);
    // The 5.0 passed to expose shows up as the standard deviation of the noise about the scene's
    // grey 128.
    EXPECT_NEAR(std::sqrt(var / a.size()), 5.0, 0.2);
}

TEST(Rendering, StandardSceneIsADarkToolOnABrightField) {
    const auto f = fgsim::renderFrame(Scene::standardScene(), 1024, 1024, false);
    const auto at = [&](int row, int col) { return f[static_cast<size_t>(row) * 1024 + col]; };
    EXPECT_EQ(at(20, 20), 110);    // bright field, top left
    EXPECT_EQ(at(1000, 1000), 110);
    EXPECT_EQ(at(60, 1000), 12);   // the tool body runs off to the upper right
    EXPECT_EQ(at(560, 520), 12);   // just inside the rounded tip
    EXPECT_EQ(at(573, 471), 110);  // in front of the tip
}

// ---- Picture files ---------------------------------------------------------

std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Returns the full path, so loadPicture reads exactly the bytes given.
    const std::string path = zvktest::artifactDir() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Little-endian: 0x12345678 is stored as 78 56 34 12.
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// An uncompressed BMP: width x height, 8 bits with a grey palette or 24 bits.
std::vector<uint8_t> bmp(int w, int h, int bits, bool topDown, uint8_t (*pixel)(int row, int col)) {
    // Rows are padded to whole 32-bit words: 4 pixels of 24 bits take 96 bits, or 12 bytes, while
    // 4 pixels of 8 bits take 4 bytes.
    const size_t stride = static_cast<size_t>((w * bits + 31) / 32 * 4);
    const size_t palette = bits == 8 ? 1024 : 0;
    // 54 bytes are the 14-byte file header plus the 40-byte info header; an 8-bit image adds 256
    // palette entries of 4 bytes each.
    std::vector<uint8_t> b(54 + palette + stride * h, 0);
    b[0] = 'B', b[1] = 'M';
    put32(b, 10, static_cast<uint32_t>(54 + palette));
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(w));
    // A negative height marks rows stored top row first; a positive height stores the bottom row
    // first.
    put32(b, 22, static_cast<uint32_t>(topDown ? -h : h));
    b[26] = 1, b[28] = static_cast<uint8_t>(bits);
    // Entry e has blue, green and red all equal to e, so each index stands for its own grey level.
    for (size_t e = 0; e < palette / 4; ++e) b[54 + 4 * e] = b[55 + 4 * e] = b[56 + 4 * e] = static_cast<uint8_t>(e);
    for (int row = 0; row < h; ++row) {
        uint8_t* dst = b.data() + 54 + palette + stride * (topDown ? row : h - 1 - row);
        // For 24 bits, all three bytes of a pixel take the same value, so the picture is grey.
        for (int col = 0; col < w; ++col)
            for (int k = 0; k < bits / 8; ++k) dst[col * (bits / 8) + k] = pixel(row, col);
    }
    return b;
}

// Row 2, column 3 gives 35; each of the 4 x 3 pixels gets a different value.
uint8_t diagonalPattern(int row, int col) { return static_cast<uint8_t>(row * 16 + col); }

TEST(PictureFile, EachFormatIsFilmedTopRowFirst) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"pattern8.bmp", bmp(4, 3, 8, false, diagonalPattern)},
        {"pattern24.bmp", bmp(4, 3, 24, true, diagonalPattern)},
        {"pattern.pgm", [] {
             // A binary PGM whose header carries a comment line, followed by the 12 samples top
             // row first.
             auto b = bytesOf("P5\n# a comment\n4 3\n255\n");
             for (int row = 0; row < 3; ++row)
                 for (int col = 0; col < 4; ++col) b.push_back(diagonalPattern(row, col));
             return b;
         }()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Scene scene;
        std::string error;
        ASSERT_TRUE(scene.loadPicture(writeFile(r.name, r.bytes), &error)) << error;
        EXPECT_EQ(scene.pictureWidth, 4);
        EXPECT_EQ(scene.pictureHeight, 3);
        const auto f = fgsim::renderFrame(scene, 4, 3, false);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) EXPECT_EQ(f[row * 4 + col], diagonalPattern(row, col)) << row << "," << col;
    }
}

TEST(PictureFile, RawDumpIsFilmedInStoredRowOrderAndScaledToTheFrame) {
    std::vector<uint8_t> dump(512 * 512);
    // The dump is row XOR column; the 1024 frame doubles it, so frame (1023, 700) shows dump (511,
    // 350).
    for (size_t k = 0; k < dump.size(); ++k) dump[k] = static_cast<uint8_t>((k / 512) ^ (k % 512));
    Scene scene;
    std::string error;
    ASSERT_TRUE(scene.loadPicture(writeFile("dump.raw", dump), &error)) << error;
    const auto f = fgsim::renderFrame(scene, 1024, 1024, false);
    for (int row : {0, 1, 511, 1023})
        for (int col : {0, 3, 700, 1023})
            EXPECT_EQ(f[static_cast<size_t>(row) * 1024 + col], dump[(row / 2) * 512 + col / 2]) << row << "," << col;
}

TEST(PictureFile, HostileFilesAreRefusedWithAReason) {
    auto truncatedBmp = bmp(4, 3, 24, false, diagonalPattern);
    // Cuts the last 5 bytes of pixel data.
    truncatedBmp.erase(truncatedBmp.end() - 5, truncatedBmp.end());
    auto rleBmp = bmp(4, 3, 8, false, diagonalPattern);
    // Offset 30 is the compression field.
    put32(rleBmp, 30, 1);
    auto hugeBmp = bmp(4, 3, 8, false, diagonalPattern);
    put32(hugeBmp, 18, 0x7FFFFFFF);
    auto paletteBmp = bmp(4, 3, 8, false, diagonalPattern);
    // Offset 46 is the count of palette colours used.
    put32(paletteBmp, 46, 100000);
    auto offsetBmp = bmp(4, 3, 24, false, diagonalPattern);
    put32(offsetBmp, 10, 0xFFFFFFF0u);
    auto infoBmp = bmp(4, 3, 24, false, diagonalPattern);
    put32(infoBmp, 14, 0xFFFFFFF0u);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"empty", {}},
        {"unknown_bytes", bytesOf("hello")},
        {"bmp_truncated", truncatedBmp},
        {"bmp_compressed", rleBmp},
        {"bmp_huge_width", hugeBmp},
        {"bmp_palette_count_beyond_file", paletteBmp},
        {"bmp_pixel_offset_beyond_file", offsetBmp},
        {"bmp_info_size_beyond_file", infoBmp},
        {"pgm_header_only", bytesOf("P5\n4 3\n255")},
        {"pgm_short_samples", bytesOf("P5\n4 3\n255\nabc")},
        {"pgm_zero_size", bytesOf("P5\n0 3\n255\n")},
        {"pgm_letter_in_size", bytesOf("P5\n4 x\n255\n")},
        {"pgm_maxval_zero", bytesOf("P5\n1 1\n0\nA")},
        {"pgm_size_overflow", bytesOf("P5\n99999999999999999999 99999999999999999 255\n")},
    };
    // Every refusal must come with a reason and leave the scene as it was: no picture width, and
    // the background still 77.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Scene scene;
        scene.background = Level::grey(77);
        std::string error;
        EXPECT_FALSE(fgsim::decodePicture(r.bytes, scene, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(scene.pictureWidth, 0);
        EXPECT_EQ(scene.background, Level::grey(77));
    }
    Scene scene;
    std::string error;
    // The reason names the missing file.
    EXPECT_FALSE(scene.loadPicture(zvktest::artifactDir() + "/no-such-picture.bmp", &error));
    EXPECT_NE(error.find("no-such-picture.bmp"), std::string::npos);
}

// A FIFO, a folder or a link named as the scene picture: refused at once
// (no wait for a writer of the FIFO), the scene kept, the linked file left alone.
TEST(ScenePicture, PlantedPlacesAreRefusedAtOnce) {
    for (zvktest::Planted kind : zvktest::allPlanted()) {
        SCOPED_TRACE(zvktest::plantedName(kind));
        const zvktest::Plant p = zvktest::plant(kind, plat::dataDir() + "/scene.raw");
        Scene scene;
        scene.background = Level::grey(77);
        std::string error;
        // Starts true, so only a false that loadPicture actually returned passes.
        bool loaded = true;
        // returnsSoon fails the test if the load blocks, for example on opening a FIFO that has no
        // writer.
        ASSERT_TRUE(zvktest::returnsSoon([&] { loaded = scene.loadPicture(p.place, &error); }, p.place));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(scene.pictureWidth, 0);
        EXPECT_EQ(scene.background, Level::grey(77));
        EXPECT_TRUE(zvktest::victimUntouched(p));
    }
}

}  // namespace
