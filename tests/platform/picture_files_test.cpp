// Guards the picture files: bitmap files round trip at every depth and
// refuse hostile headers, the AVI writer's RIFF structure and index, JPEG
// round trip and refusal, PNG output. For a new hostile bitmap, add a row to
// kHostileBitmaps: a name and how to spoil a valid file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/avi.h"
#include "platform/bmpfile.h"
#include "platform/jpegfile.h"
#include "platform/paths.h"
#include "platform/png.h"
#include "tests/support/test_env.h"

namespace {

using namespace plat;
using Bytes = std::vector<uint8_t>;

uint32_t get32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void set32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void set16(Bytes& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
std::string fourcc(const Bytes& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

Image gradient(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.at(x, y) = pixelOf(makeColourRef(x * 255 / w, y * 255 / h, 128));
    return img;
}

// An 8-bit picture of 5 x 3 (rows padded to 8 bytes), bottom-up, index =
// 10 * row-from-top + column, with a table that is not grey.
struct SmallPicture {
    std::vector<uint8_t> bits = std::vector<uint8_t>(8 * 3, 0);
    ColourTable table{};
    SmallPicture() {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) bits[(2 - y) * 8 + x] = static_cast<uint8_t>(10 * y + x);
        for (int i = 0; i < 256; ++i)
            table[i] = RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), 0};
    }
    DibView view() const { return DibView{bits.data(), 5, 3, 8, &table}; }
};

TEST(BmpFiles, EightBitRoundTripKeepsIndicesTableAndRowOrder) {
    SmallPicture pic;
    const std::string path = dataDir() + "/eight.bmp";
    ASSERT_TRUE(writeBmp(path, pic.view()));
    std::string error;
    auto read = readBmp(path, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->width, 5);
    EXPECT_EQ(read->height, 3);
    EXPECT_EQ(read->bitsPerPixel, 8);
    EXPECT_EQ(read->colours, pic.table);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const int index = 10 * y + x;
            EXPECT_EQ(read->indices[y * 5 + x], index);
            EXPECT_EQ(read->image.colourAt(x, y), makeColourRef(index / 2, 255 - index, index));
        }
    EXPECT_EQ(encodeBmp(pic.view()), *readFileBytes(path, 1 << 20));
}

TEST(BmpFiles, ColourRoundTripsAtBothDepthsAndTopDownFilesRead) {
    const Image img = gradient(5, 3);
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        const Bytes file = encodeBmp(img, bits);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(get32(file, 2), file.size());
        auto read = parseBmp(file);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->bitsPerPixel, bits);
        EXPECT_EQ(read->image.pixels, img.pixels);

        // The same picture stored top-down (negative height, rows reversed).
        Bytes topDown = file;
        const size_t stride = bits == 24 ? 16 : 20, offset = get32(file, 10);
        set32(topDown, 22, static_cast<uint32_t>(-3));
        for (size_t r = 0; r < 3; ++r)
            std::memcpy(topDown.data() + offset + r * stride, file.data() + offset + (2 - r) * stride, stride);
        auto flipped = parseBmp(topDown);
        ASSERT_TRUE(flipped);
        EXPECT_EQ(flipped->image.pixels, img.pixels);
    }
    EXPECT_TRUE(encodeBmp(img, 16).empty());
    EXPECT_TRUE(encodeBmp(Image{}, 24).empty());
}

struct HostileBitmap {
    const char* name;
    std::function<void(Bytes&)> spoil;
};

// Offsets in a bitmap file: 10 pixel offset, 14 header size, 18 width,
// 22 height, 26 planes, 28 depth, 30 compression, 46 colours used.
const HostileBitmap kHostileBitmaps[] = {
    {"empty", [](Bytes& b) { b.clear(); }},
    {"shorter_than_the_headers", [](Bytes& b) { b.resize(53); }},
    {"wrong_magic", [](Bytes& b) { b[0] = 'X'; }},
    {"core_header_of_12_bytes", [](Bytes& b) { set32(b, 14, 12); }},
    {"header_size_past_the_end", [](Bytes& b) { set32(b, 14, 0xFFFFFFF0u); }},
    {"two_planes", [](Bytes& b) { set16(b, 26, 2); }},
    {"sixteen_bits", [](Bytes& b) { set16(b, 28, 16); }},
    {"run_length_compressed", [](Bytes& b) { set32(b, 30, 1); }},
    {"zero_width", [](Bytes& b) { set32(b, 18, 0); }},
    {"negative_width", [](Bytes& b) { set32(b, 18, static_cast<uint32_t>(-5)); }},
    {"zero_height", [](Bytes& b) { set32(b, 22, 0); }},
    {"most_negative_height", [](Bytes& b) { set32(b, 22, 0x80000000u); }},
    {"width_beyond_the_limit", [](Bytes& b) { set32(b, 18, 100000); }},
    {"area_beyond_the_limit", [](Bytes& b) { set32(b, 18, 16384); set32(b, 22, 16384); }},
    {"pixel_offset_past_the_end", [](Bytes& b) { set32(b, 10, 0xFFFFFFF0u); }},
    {"pixel_data_cut_short", [](Bytes& b) { b.pop_back(); }},
    {"more_than_256_colours", [](Bytes& b) { set32(b, 46, 257); }},
    {"colour_table_runs_into_the_pixels", [](Bytes& b) { set32(b, 10, 54 + 100); }},
};

TEST(BmpFiles, HostileHeadersAreRefusedWithAReason) {
    const Bytes valid = encodeBmp(SmallPicture().view());
    ASSERT_TRUE(parseBmp(valid));
    for (const HostileBitmap& h : kHostileBitmaps) {
        SCOPED_TRACE(h.name);
        Bytes b = valid;
        h.spoil(b);
        std::string error;
        EXPECT_FALSE(parseBmp(b, &error));
        EXPECT_FALSE(error.empty());
    }
    // Colour pixels starting inside the headers.
    Bytes colour = encodeBmp(gradient(3, 2), 24);
    set32(colour, 10, 20);
    EXPECT_FALSE(parseBmp(colour));
    std::string error;
    EXPECT_FALSE(readBmp(dataDir() + "/missing.bmp", &error));
    EXPECT_NE(error.find("missing.bmp"), std::string::npos);
}

// A table with fewer than 256 colours is valid; indices beyond it are black.
TEST(BmpFiles, ShortColourTableLeavesTheRestBlack) {
    Bytes b = encodeBmp(SmallPicture().view());
    set32(b, 46, 2);
    auto read = parseBmp(b);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->image.colourAt(1, 0), makeColourRef(0, 254, 1));
    EXPECT_EQ(read->image.colourAt(2, 0), 0u);
}

// The file a player reads: RIFF sizes that add up, the frame count in both
// headers, and an index whose entries point at the frame chunks.
TEST(AviFiles, RiffStructureFrameCountAndIndex) {
    const std::string path = dataDir() + "/rec.avi";
    AviWriter avi;
    avi.fileName = path;
    avi.width = 6;
    avi.height = 4;
    avi.stretch = true;
    avi.frameTimeMs = 40;
    EXPECT_FALSE(avi.addFrame(gradient(6, 4)));  // not started
    Image first(12, 8, makeColourRef(255, 0, 0));
    first.at(0, 7) = pixelOf(makeColourRef(0, 0, 255));  // bottom-left, smoothed into the frame's corner
    ASSERT_TRUE(avi.start(first));
    EXPECT_TRUE(avi.addFrame(gradient(6, 4)));
    EXPECT_TRUE(avi.addFrame(gradient(30, 2)));
    EXPECT_EQ(avi.frameCount(), 3);
    ASSERT_TRUE(avi.finish());
    EXPECT_FALSE(avi.recording());

    const Bytes f = *readFileBytes(path, 1 << 20);
    constexpr uint32_t kFrameBytes = 20 * 4;  // 6 pixels of 3 bytes, padded to 20, 4 rows
    EXPECT_EQ(fourcc(f, 0), "RIFF");
    EXPECT_EQ(get32(f, 4), f.size() - 8);
    EXPECT_EQ(fourcc(f, 8), "AVI ");
    EXPECT_EQ(fourcc(f, 12), "LIST");
    EXPECT_EQ(fourcc(f, 20), "hdrl");
    EXPECT_EQ(fourcc(f, 24), "avih");
    EXPECT_EQ(get32(f, 32), 40000u);  // microseconds a frame
    EXPECT_EQ(get32(f, 48), 3u);      // total frames
    EXPECT_EQ(get32(f, 64), 6u);
    EXPECT_EQ(get32(f, 68), 4u);
    EXPECT_EQ(fourcc(f, 100), "strh");
    EXPECT_EQ(fourcc(f, 108), "vids");
    EXPECT_EQ(get32(f, 128) / static_cast<double>(get32(f, 132)), 0.040);  // scale / rate = seconds a frame
    EXPECT_EQ(get32(f, 140), 3u);                                          // stream length
    EXPECT_EQ(fourcc(f, 164), "strf");
    EXPECT_EQ(get32(f, 176), 6u);
    EXPECT_EQ(get32(f, 180), 4u);
    EXPECT_EQ(fourcc(f, 212), "LIST");
    EXPECT_EQ(fourcc(f, 220), "movi");
    const size_t moviEnd = 220 + get32(f, 216);
    ASSERT_EQ(moviEnd, 224 + 3 * (8 + kFrameBytes));
    ASSERT_EQ(fourcc(f, moviEnd), "idx1");
    ASSERT_EQ(get32(f, moviEnd + 4), 3u * 16);
    ASSERT_EQ(moviEnd + 8 + 48, f.size());
    for (size_t i = 0; i < 3; ++i) {
        const size_t e = moviEnd + 8 + 16 * i;
        EXPECT_EQ(fourcc(f, e), "00db");
        EXPECT_EQ(get32(f, e + 4), 0x10u);  // key frame
        const size_t chunk = 220 + get32(f, e + 8);
        EXPECT_EQ(fourcc(f, chunk), "00db");
        EXPECT_EQ(get32(f, chunk + 4), kFrameBytes);
        EXPECT_EQ(get32(f, e + 12), kFrameBytes);
    }
    // First frame, first stored row = bottom row of the picture: its first
    // pixel is the blue corner mixed in, the rest red (blue, green, red bytes).
    const size_t pixels = 220 + get32(f, moviEnd + 8 + 8) + 8;
    EXPECT_GT(f[pixels], 0);
    EXPECT_EQ(f[pixels + 3 * 5 + 2], 255);
    EXPECT_EQ(f[pixels + 3 * 5], 0);
}

TEST(AviFiles, BadSettingsAreRefusedAndNothingIsWritten) {
    const std::string path = dataDir() + "/bad.avi";
    struct Row {
        const char* name;
        std::function<void(AviWriter&)> set;
    } rows[] = {
        {"no_file_name", [](AviWriter& a) { a.fileName.clear(); }},
        {"zero_width", [](AviWriter& a) { a.width = 0; }},
        {"huge_height", [](AviWriter& a) { a.height = 100000; }},
        {"zero_frame_time", [](AviWriter& a) { a.frameTimeMs = 0; }},
        {"folder_missing", [](AviWriter& a) { a.fileName = "/nonexistent-folder/x.avi"; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AviWriter avi;
        avi.fileName = path;
        r.set(avi);
        EXPECT_FALSE(avi.start(gradient(4, 4)));
        EXPECT_FALSE(avi.recording());
        EXPECT_FALSE(readFileBytes(path, 1 << 20));
    }
    AviWriter avi;
    avi.fileName = path;
    EXPECT_FALSE(avi.start(Image{}));
}

// The recording ends itself when its writer goes away: the file is complete.
TEST(AviFiles, WriterFinishesWhenDestroyed) {
    const std::string path = dataDir() + "/dropped.avi";
    {
        AviWriter avi;
        avi.fileName = path;
        avi.width = avi.height = 2;
        ASSERT_TRUE(avi.start(gradient(2, 2)));
    }
    const Bytes f = *readFileBytes(path, 1 << 20);
    EXPECT_EQ(get32(f, 4), f.size() - 8);
    EXPECT_EQ(get32(f, 48), 1u);
}

TEST(JpegFiles, RoundTripKeepsSizeAndColoursClose) {
    const Image img = gradient(64, 48);
    const std::string path = dataDir() + "/pic.jpg";
    ASSERT_TRUE(writeJpeg(path, img, 95));
    std::string error;
    auto read = readJpeg(path, &error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->width, 64);
    ASSERT_EQ(read->height, 48);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const ColourRef a = img.colourAt(x, y), b = read->colourAt(x, y);
            worst = std::max({worst, std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)),
                              std::abs(blueOf(a) - blueOf(b))});
            EXPECT_EQ(read->at(x, y) >> 24, 0xFFu);
        }
    EXPECT_LE(worst, 12);
}

TEST(JpegFiles, DamagedAndOversizedStreamsAreRefused) {
    const Bytes good = encodeJpeg(gradient(32, 32), 80);
    ASSERT_GT(good.size(), 100u);
    size_t sof = 0;
    for (size_t i = 2; i + 9 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_NE(sof, 0u);
    Bytes oversized = good;  // frame header: length, precision, height, width (big-endian)
    oversized[sof + 5] = oversized[sof + 6] = oversized[sof + 7] = oversized[sof + 8] = 0xFF;
    Bytes noFrame(good.begin(), good.begin() + static_cast<long>(sof));
    Bytes garbage = {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0x9A};
    for (const Bytes* b : {&oversized, &noFrame, &garbage}) {
        std::string error;
        EXPECT_FALSE(parseJpeg(*b, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(parseJpeg(Bytes{}));
    EXPECT_FALSE(parseJpeg(encodeBmp(gradient(2, 2), 24)));
    // A stream cut in the middle of its pixels decodes (what is missing is
    // grey) or is refused, never read past its end.
    Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    auto partial = parseJpeg(cut);
    if (partial) {
        EXPECT_EQ(partial->width, 32);
    }
}

TEST(PngFiles, WritesAPngFile) {
    const std::string path = dataDir() + "/pic.png";
    ASSERT_TRUE(writePng(path, gradient(8, 8)));
    const Bytes f = *readFileBytes(path, 1 << 20);
    ASSERT_GT(f.size(), 8u);
    EXPECT_EQ(std::string(f.begin() + 1, f.begin() + 4), "PNG");
    EXPECT_FALSE(writePng(path, Image{}));
}

}  // namespace
