#include "camera/iidcconvert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace fgiidc {

namespace {

uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 full range in 16.16 fixed point, rounded.
void yuvToBgr0(int y, int u, int v, uint8_t* out) {
    const int cu = u - 128, cv = v - 128;
    const int base = (y << 16) + 32768;
    out[0] = clampByte((base + 116130 * cu) >> 16);
    out[1] = clampByte((base - 22554 * cu - 46802 * cv) >> 16);
    out[2] = clampByte((base + 91881 * cv) >> 16);
    out[3] = 0;
}

// Colour of a Bayer site: 0 red, 1 green, 2 blue.
int bayerColour(dc1394color_filter_t filter, uint32_t row, uint32_t col) {
    static constexpr int kPatterns[4][4] = {
        {0, 1, 1, 2},  // RGGB
        {1, 2, 0, 1},  // GBRG
        {1, 0, 2, 1},  // GRBG
        {2, 1, 1, 0},  // BGGR
    };
    return kPatterns[filter - DC1394_COLOR_FILTER_MIN][(row & 1u) * 2 + (col & 1u)];
}

// One pixel from the sites of its 3 x 3 neighbourhood that lie inside the frame.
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

// Inside the frame every site of one parity takes the same neighbours: they
// are listed once per parity, so a pixel costs a few additions.
struct SiteRule {
    int own = 0;
    int count[3] = {0, 0, 0};
    std::ptrdiff_t offset[3][4] = {};
};

void demosaic(const SourceFrame& s, uint8_t* out) {
    SiteRule rules[4];
    for (uint32_t pr = 0; pr < 2; ++pr)
        for (uint32_t pc = 0; pc < 2; ++pc) {
            SiteRule& rule = rules[pr * 2 + pc];
            rule.own = bayerColour(s.filter, pr + 2, pc + 2);
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int k = bayerColour(s.filter, pr + 2 + dr, pc + 2 + dc);
                    if (k == rule.own) continue;
                    rule.offset[k][rule.count[k]++] = static_cast<std::ptrdiff_t>(dr) * s.stride + dc;
                }
        }
    for (uint32_t r = 0; r < s.height; ++r) {
        const bool edgeRow = r == 0 || r + 1 >= s.height;
        for (uint32_t c = 0; c < s.width; ++c) {
            uint8_t* px = out + (static_cast<size_t>(r) * s.width + c) * 4;
            if (edgeRow || c == 0 || c + 1 >= s.width) {
                demosaicPixel(s, r, c, px);
                continue;
            }
            const SiteRule& rule = rules[(r & 1u) * 2 + (c & 1u)];
            const uint8_t* site = s.image + static_cast<size_t>(r) * s.stride + c;
            for (int k = 0; k < 3; ++k) {
                int value = *site;
                if (k != rule.own) {
                    int sum = 0;
                    for (int i = 0; i < rule.count[k]; ++i) sum += site[rule.offset[k][i]];
                    value = (sum + rule.count[k] / 2) / rule.count[k];
                }
                px[2 - k] = static_cast<uint8_t>(value);
            }
            px[3] = 0;
        }
    }
}

}  // namespace

size_t packedRowBytes(dc1394color_coding_t coding, uint32_t width) {
    const size_t w = width;
    switch (coding) {
        case DC1394_COLOR_CODING_MONO8:
        case DC1394_COLOR_CODING_RAW8: return w;
        case DC1394_COLOR_CODING_YUV411: return w % 4 ? 0 : w * 3 / 2;  // whole groups of four
        case DC1394_COLOR_CODING_YUV422: return w % 2 ? 0 : w * 2;      // whole pairs
        case DC1394_COLOR_CODING_YUV444:
        case DC1394_COLOR_CODING_RGB8: return w * 3;
        default: return 0;
    }
}

bool isColourCoding(dc1394color_coding_t coding) {
    switch (coding) {
        case DC1394_COLOR_CODING_YUV411:
        case DC1394_COLOR_CODING_YUV422:
        case DC1394_COLOR_CODING_YUV444:
        case DC1394_COLOR_CODING_RGB8:
        case DC1394_COLOR_CODING_RAW8: return true;
        default: return false;
    }
}

bool deliverable(dc1394color_coding_t coding, dc1394color_filter_t filter) {
    if (coding == DC1394_COLOR_CODING_RAW8)
        return filter >= DC1394_COLOR_FILTER_MIN && filter <= DC1394_COLOR_FILTER_MAX;
    return coding == DC1394_COLOR_CODING_MONO8 || isColourCoding(coding);
}

void copyGrey(const SourceFrame& s, uint8_t* out) {
    for (uint32_t r = 0; r < s.height; ++r)
        std::memcpy(out + static_cast<size_t>(r) * s.width, s.image + static_cast<size_t>(r) * s.stride, s.width);
}

bool toBgr0(const SourceFrame& s, uint8_t* out) {
    if (!deliverable(s.coding, s.filter) || !isColourCoding(s.coding)) return false;
    const size_t rowBytes = packedRowBytes(s.coding, s.width);
    if (rowBytes == 0 || s.stride < rowBytes) return false;
    if (s.coding == DC1394_COLOR_CODING_RAW8) {
        demosaic(s, out);
        return true;
    }
    const bool yuyv = s.yuvOrder == DC1394_BYTE_ORDER_YUYV;
    for (uint32_t r = 0; r < s.height; ++r) {
        const uint8_t* in = s.image + static_cast<size_t>(r) * s.stride;
        uint8_t* px = out + static_cast<size_t>(r) * s.width * 4;
        switch (s.coding) {
            case DC1394_COLOR_CODING_RGB8:
                for (uint32_t c = 0; c < s.width; ++c, in += 3, px += 4) {
                    px[0] = in[2];
                    px[1] = in[1];
                    px[2] = in[0];
                    px[3] = 0;
                }
                break;
            case DC1394_COLOR_CODING_YUV444:  // U Y V
                for (uint32_t c = 0; c < s.width; ++c, in += 3, px += 4) yuvToBgr0(in[1], in[0], in[2], px);
                break;
            case DC1394_COLOR_CODING_YUV422:  // U Y0 V Y1, or Y0 U Y1 V
                for (uint32_t c = 0; c < s.width; ++c, px += 4) {
                    const uint8_t* pair = in + (c / 2) * 4;
                    const int y = yuyv ? pair[(c & 1u) * 2] : pair[1 + (c & 1u) * 2];
                    const int u = yuyv ? pair[1] : pair[0];
                    const int v = yuyv ? pair[3] : pair[2];
                    yuvToBgr0(y, u, v, px);
                }
                break;
            case DC1394_COLOR_CODING_YUV411:  // U Y0 Y1 V Y2 Y3
                for (uint32_t c = 0; c < s.width; ++c, px += 4) {
                    const uint8_t* group = in + (c / 4) * 6;
                    static constexpr int kY[4] = {1, 2, 4, 5};
                    yuvToBgr0(group[kY[c & 3u]], group[0], group[3], px);
                }
                break;
            default: return false;
        }
    }
    return true;
}

}  // namespace fgiidc
