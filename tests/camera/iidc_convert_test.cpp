// The IIDC colour conversions give the bytes they gave before they worked
// in blocks: each coding, filter and byte order, on frames of many widths
// (whole blocks, blocks and a rest, rows narrower than a block) and heights,
// with and without row padding, filled at random and with every chroma
// pair, against the pixel-by-pixel conversion kept here as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "camera/iidcconvert.h"

namespace {

using fgiidc::SourceFrame;

// ---- The reference: the conversion as it was, pixel by pixel -------------------

namespace reference {

uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

void yuvToBgr0(int y, int u, int v, uint8_t* out) {
    const int cu = u - 128, cv = v - 128;
    const int base = (y << 16) + 32768;
    out[0] = clampByte((base + 116130 * cu) >> 16);
    out[1] = clampByte((base - 22554 * cu - 46802 * cv) >> 16);
    out[2] = clampByte((base + 91881 * cv) >> 16);
    out[3] = 0;
}

int bayerColour(dc1394color_filter_t filter, uint32_t row, uint32_t col) {
    static constexpr int kPatterns[4][4] = {{0, 1, 1, 2}, {1, 2, 0, 1}, {1, 0, 2, 1}, {2, 1, 1, 0}};
    return kPatterns[filter - DC1394_COLOR_FILTER_MIN][(row & 1u) * 2 + (col & 1u)];
}

void demosaicPixel(const SourceFrame& s, uint32_t r, uint32_t c, uint8_t* px) {
    int sum[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    const int own = bayerColour(s.filter, r, c);
    const uint32_t r0 = r > 0 ? r - 1 : 0, r1 = std::min(r + 1, s.height - 1);
    const uint32_t c0 = c > 0 ? c - 1 : 0, c1 = std::min(c + 1, s.width - 1);
    for (uint32_t rr = r0; rr <= r1; ++rr)
        for (uint32_t cc = c0; cc <= c1; ++cc) {
            const int k = bayerColour(s.filter, rr, cc);
            if (k == own && (rr != r || cc != c)) continue;
            sum[k] += s.image[static_cast<size_t>(rr) * s.stride + cc];
            ++n[k];
        }
    for (int k = 0; k < 3; ++k) px[2 - k] = static_cast<uint8_t>(n[k] ? (sum[k] + n[k] / 2) / n[k] : 0);
    px[3] = 0;
}

void toBgr0(const SourceFrame& s, uint8_t* out) {
    const bool yuyv = s.yuvOrder == DC1394_BYTE_ORDER_YUYV;
    for (uint32_t r = 0; r < s.height; ++r) {
        const uint8_t* in = s.image + static_cast<size_t>(r) * s.stride;
        uint8_t* px = out + static_cast<size_t>(r) * s.width * 4;
        for (uint32_t c = 0; c < s.width; ++c, px += 4) {
            switch (s.coding) {
                case DC1394_COLOR_CODING_RAW8: demosaicPixel(s, r, c, px); break;
                case DC1394_COLOR_CODING_RGB8:
                    px[0] = in[3 * c + 2];
                    px[1] = in[3 * c + 1];
                    px[2] = in[3 * c];
                    px[3] = 0;
                    break;
                case DC1394_COLOR_CODING_YUV444: yuvToBgr0(in[3 * c + 1], in[3 * c], in[3 * c + 2], px); break;
                case DC1394_COLOR_CODING_YUV422: {
                    const uint8_t* pair = in + (c / 2) * 4;
                    const int y = yuyv ? pair[(c & 1u) * 2] : pair[1 + (c & 1u) * 2];
                    yuvToBgr0(y, yuyv ? pair[1] : pair[0], yuyv ? pair[3] : pair[2], px);
                    break;
                }
                case DC1394_COLOR_CODING_YUV411: {
                    static constexpr int kY[4] = {1, 2, 4, 5};
                    const uint8_t* group = in + (c / 4) * 6;
                    yuvToBgr0(group[kY[c & 3u]], group[0], group[3], px);
                    break;
                }
                default: FAIL() << "coding " << s.coding;
            }
        }
    }
}

}  // namespace reference

// ---- The cases --------------------------------------------------------------------

struct Layout {
    dc1394color_coding_t coding;
    dc1394color_filter_t filter;
    uint32_t yuvOrder;
};

std::vector<Layout> everyLayout() {
    std::vector<Layout> l = {
        {DC1394_COLOR_CODING_RGB8, DC1394_COLOR_FILTER_RGGB, DC1394_BYTE_ORDER_UYVY},
        {DC1394_COLOR_CODING_YUV444, DC1394_COLOR_FILTER_RGGB, DC1394_BYTE_ORDER_UYVY},
        {DC1394_COLOR_CODING_YUV422, DC1394_COLOR_FILTER_RGGB, DC1394_BYTE_ORDER_UYVY},
        {DC1394_COLOR_CODING_YUV422, DC1394_COLOR_FILTER_RGGB, DC1394_BYTE_ORDER_YUYV},
        {DC1394_COLOR_CODING_YUV411, DC1394_COLOR_FILTER_RGGB, DC1394_BYTE_ORDER_UYVY},
    };
    for (int f = DC1394_COLOR_FILTER_MIN; f <= DC1394_COLOR_FILTER_MAX; ++f)
        l.push_back({DC1394_COLOR_CODING_RAW8, static_cast<dc1394color_filter_t>(f), DC1394_BYTE_ORDER_UYVY});
    return l;
}

// Converts a frame of the bytes given both ways and compares every byte.
void expectSameAsReference(const Layout& l, uint32_t width, uint32_t height, uint32_t padding,
                           const std::vector<uint8_t>& bytes) {
    SourceFrame s;
    s.coding = l.coding;
    s.filter = l.filter;
    s.yuvOrder = l.yuvOrder;
    s.width = width;
    s.height = height;
    s.stride = static_cast<uint32_t>(fgiidc::packedRowBytes(l.coding, width)) + padding;
    ASSERT_GE(bytes.size(), size_t{s.stride} * height);
    s.image = bytes.data();
    std::vector<uint8_t> want(size_t{width} * height * 4, 0xA5), got(want.size() + 64, 0x5A);
    reference::toBgr0(s, want.data());
    ASSERT_TRUE(fgiidc::toBgr0(s, got.data()));
    for (size_t k = 0; k < want.size(); ++k)
        ASSERT_EQ(got[k], want[k]) << "pixel " << k / 4 % width << ", " << k / 4 / width << " byte " << k % 4;
    for (size_t k = want.size(); k < got.size(); ++k) ASSERT_EQ(got[k], 0x5A) << "written past the frame";
}

TEST(IidcConvertBlocks, EveryLayoutAndSizeGivesTheBytesOfThePixelByPixelConversion) {
    std::mt19937 random(30);
    const uint32_t widths[] = {1, 2, 3, 4, 5, 8, 12, 15, 16, 17, 18, 20, 31, 32, 33, 34, 36, 48, 64, 68, 100};
    const uint32_t heights[] = {1, 2, 3, 4, 7};
    for (const Layout& l : everyLayout())
        for (uint32_t w : widths) {
            if (fgiidc::packedRowBytes(l.coding, w) == 0) continue;
            for (uint32_t h : heights)
                for (uint32_t padding : {0u, 5u}) {
                    SCOPED_TRACE(testing::Message() << "coding " << l.coding << " filter " << l.filter << " order "
                                                    << l.yuvOrder << " " << w << " x " << h << " padding " << padding);
                    std::vector<uint8_t> bytes((fgiidc::packedRowBytes(l.coding, w) + padding) * h);
                    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
                    ASSERT_NO_FATAL_FAILURE(expectSameAsReference(l, w, h, padding, bytes));
                }
        }
}

// Frames whose rows hold one chroma byte and sweep the others (in YUV444
// that is every (u, v) pair, each with its own y), and frames of bytes at
// the ends of their range, where the sums clamp.
TEST(IidcConvertBlocks, EveryChromaPairAndTheClampedEndsGiveTheReferenceBytes) {
    for (const Layout& l : everyLayout()) {
        SCOPED_TRACE(testing::Message() << "coding " << l.coding << " filter " << l.filter << " order " << l.yuvOrder);
        const uint32_t w = 256, h = 256;
        const size_t row = fgiidc::packedRowBytes(l.coding, w);
        std::vector<uint8_t> bytes(row * h);
        // Byte k of row r: chroma bytes take the row and column's values,
        // the others a sweep over the whole range.
        for (uint32_t r = 0; r < h; ++r)
            for (size_t k = 0; k < row; ++k) bytes[r * row + k] = static_cast<uint8_t>(k % 3 == 0 ? r : k * 37 + r);
        ASSERT_NO_FATAL_FAILURE(expectSameAsReference(l, w, h, 0, bytes));
        std::mt19937 random(7);
        for (uint8_t& b : bytes) b = (random() & 1) ? 255 : 0;
        ASSERT_NO_FATAL_FAILURE(expectSameAsReference(l, w, h, 0, bytes));
    }
}

}  // namespace
