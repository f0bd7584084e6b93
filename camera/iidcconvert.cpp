#include "camera/iidcconvert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#define FGIIDC_SIMD 1
#include <immintrin.h>
#endif

namespace fgiidc {

namespace {

// BT.601 full range in 16.16 fixed point, rounded: each colour is
// clamp(((y << 16) + 32768 + chroma term) >> 16). As y << 16 is a whole
// multiple of 65536, that is y plus the chroma term's own share, so the
// shares are taken once per chroma sample from tables and every pixel adds
// its y and clamps through a table.
struct ChromaTables {
    int16_t blue[256], red[256];
    int32_t greenU[256], greenV[256];  // summed, then shifted
    uint8_t clamp[768];                // value v at clamp[v + kClampOffset]
};
constexpr int kClampOffset = 256;

const ChromaTables& chromaTables() {
    static const ChromaTables t = [] {
        ChromaTables k{};
        for (int i = 0; i < 256; ++i) {
            const int c = i - 128;
            k.blue[i] = static_cast<int16_t>((32768 + 116130 * c) >> 16);
            k.red[i] = static_cast<int16_t>((32768 + 91881 * c) >> 16);
            k.greenU[i] = 32768 - 22554 * c;
            k.greenV[i] = -46802 * c;
        }
        for (int v = 0; v < 768; ++v) k.clamp[v] = static_cast<uint8_t>(std::clamp(v - kClampOffset, 0, 255));
        return k;
    }();
    return t;
}

// The shares of one chroma sample (u, v) for blue, green and red.
struct Chroma {
    int b, g, r;
};

inline Chroma chromaOf(const ChromaTables& t, int u, int v) {
    return {t.blue[u], (t.greenU[u] + t.greenV[v]) >> 16, t.red[v]};
}

inline void putPixel(uint8_t* px, uint8_t b, uint8_t g, uint8_t r) {
    px[0] = b;
    px[1] = g;
    px[2] = r;
    px[3] = 0;
}

inline void yuvPixel(const ChromaTables& t, int y, Chroma c, uint8_t* px) {
    const uint8_t* clamp = t.clamp + kClampOffset;
    putPixel(px, clamp[y + c.b], clamp[y + c.g], clamp[y + c.r]);
}

void rgb8Row(const uint8_t* in, uint32_t width, uint8_t* px) {
    for (uint32_t c = 0; c < width; ++c, in += 3, px += 4) putPixel(px, in[2], in[1], in[0]);
}

void yuv444Row(const ChromaTables& t, const uint8_t* in, uint32_t width, uint8_t* px) {  // U Y V
    for (uint32_t c = 0; c < width; ++c, in += 3, px += 4) yuvPixel(t, in[1], chromaOf(t, in[0], in[2]), px);
}

// U Y0 V Y1 (UYVY), or Y0 U Y1 V (YUYV).
void yuv422Row(const ChromaTables& t, const uint8_t* in, uint32_t width, bool yuyv, uint8_t* px) {
    const int y0 = yuyv ? 0 : 1, u = yuyv ? 1 : 0, y1 = yuyv ? 2 : 3, v = yuyv ? 3 : 2;
    for (uint32_t c = 0; c < width; c += 2, in += 4, px += 8) {
        const Chroma k = chromaOf(t, in[u], in[v]);
        yuvPixel(t, in[y0], k, px);
        yuvPixel(t, in[y1], k, px + 4);
    }
}

void yuv411Row(const ChromaTables& t, const uint8_t* in, uint32_t width, uint8_t* px) {  // U Y0 Y1 V Y2 Y3
    for (uint32_t c = 0; c < width; c += 4, in += 6, px += 16) {
        const Chroma k = chromaOf(t, in[0], in[3]);
        yuvPixel(t, in[1], k, px);
        yuvPixel(t, in[2], k, px + 4);
        yuvPixel(t, in[4], k, px + 8);
        yuvPixel(t, in[5], k, px + 12);
    }
}

#if defined(FGIIDC_SIMD)
// Blocks of 16 pixels with 128-bit vectors (SSSE3, chosen at run time); the
// scalar rows finish what is left of a row. The same sums in the same
// integers as the scalar code, so the same bytes.
#define FGIIDC_VECTOR __attribute__((target("ssse3")))

bool haveVectors() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

FGIIDC_VECTOR inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
FGIIDC_VECTOR inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Sixteen pixels from their blue, green and red bytes.
FGIIDC_VECTOR inline void storeBgr0(__m128i b, __m128i g, __m128i r, uint8_t* px) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i r0Lo = _mm_unpacklo_epi8(r, zero), r0Hi = _mm_unpackhi_epi8(r, zero);
    store(px, _mm_unpacklo_epi16(bgLo, r0Lo));
    store(px + 16, _mm_unpackhi_epi16(bgLo, r0Lo));
    store(px + 32, _mm_unpacklo_epi16(bgHi, r0Hi));
    store(px + 48, _mm_unpackhi_epi16(bgHi, r0Hi));
}

// The blue, green and red shares of eight chroma samples, given as eight u
// and eight v in 16-bit lanes, in 16-bit lanes. Blue is
// (116130 (u - 128) + 32768) >> 16, which is exactly the high half of the
// unsigned product (2 u + 32512) x 58065, less 29032 (as 58065 x 32512 +
// 116130 x 128 - 32768 = 29032 x 65536); red likewise
// ((3 v + 32384) x 30627) >> 16, less 15313. Green,
// (32768 - 22554 (u - 128) - 46802 (v - 128)) >> 16, sums 32-bit pairs:
// u x -22554 + (2 v) x -23401, plus 32768 + 22554 x 128 + 46802 x 128.
struct Shares {
    __m128i b, g, r;
};

FGIIDC_VECTOR inline Shares sharesOf8(__m128i u, __m128i v) {
    const __m128i kGreen = _mm_setr_epi16(-22554, -23401, -22554, -23401, -22554, -23401, -22554, -23401);
    const __m128i greenBase = _mm_set1_epi32(32768 + (22554 + 46802) * 128);
    const __m128i v2 = _mm_add_epi16(v, v);
    const auto green = [&](__m128i pairs) {
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, kGreen), greenBase), 16);
    };
    const __m128i blue = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(u, u), _mm_set1_epi16(32512)),
                                         _mm_set1_epi16(static_cast<int16_t>(58065)));
    const __m128i red = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(v2, v), _mm_set1_epi16(32384)),
                                        _mm_set1_epi16(30627));
    return {_mm_sub_epi16(blue, _mm_set1_epi16(29032)),
            _mm_packs_epi32(green(_mm_unpacklo_epi16(u, v2)), green(_mm_unpackhi_epi16(u, v2))),
            _mm_sub_epi16(red, _mm_set1_epi16(15313))};
}

// Sixteen pixels from their y (16-bit lanes, pixels 0-7 and 8-15) and the
// shares of each pixel (the same layout): sums clamped by the unsigned pack.
FGIIDC_VECTOR inline void storeYuv(__m128i yLo, __m128i yHi, const Shares& lo, const Shares& hi, uint8_t* px) {
    storeBgr0(_mm_packus_epi16(_mm_add_epi16(yLo, lo.b), _mm_add_epi16(yHi, hi.b)),
              _mm_packus_epi16(_mm_add_epi16(yLo, lo.g), _mm_add_epi16(yHi, hi.g)),
              _mm_packus_epi16(_mm_add_epi16(yLo, lo.r), _mm_add_epi16(yHi, hi.r)), px);
}

constexpr char Z = -128;  // a shuffle lane that becomes 0

// The whole blocks of a row; the pixels done.
FGIIDC_VECTOR uint32_t yuv422Blocks(const uint8_t* in, uint32_t width, bool yuyv, uint8_t* px) {
    // Of 16 bytes (four pairs): u in lanes 0-3 and v in lanes 4-7; the four y.
    const __m128i uvOfUyvy = _mm_setr_epi8(0, Z, 4, Z, 8, Z, 12, Z, 2, Z, 6, Z, 10, Z, 14, Z);
    const __m128i uvOfYuyv = _mm_setr_epi8(1, Z, 5, Z, 9, Z, 13, Z, 3, Z, 7, Z, 11, Z, 15, Z);
    const __m128i uv = yuyv ? uvOfYuyv : uvOfUyvy;
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    uint32_t c = 0;
    for (; c + 16 <= width; c += 16, in += 32, px += 64) {
        const __m128i a = load(in), b = load(in + 16);
        const __m128i uvA = _mm_shuffle_epi8(a, uv), uvB = _mm_shuffle_epi8(b, uv);
        const Shares s = sharesOf8(_mm_unpacklo_epi64(uvA, uvB), _mm_unpackhi_epi64(uvA, uvB));
        // Each pair's shares for both its pixels.
        const Shares lo{_mm_unpacklo_epi16(s.b, s.b), _mm_unpacklo_epi16(s.g, s.g), _mm_unpacklo_epi16(s.r, s.r)};
        const Shares hi{_mm_unpackhi_epi16(s.b, s.b), _mm_unpackhi_epi16(s.g, s.g), _mm_unpackhi_epi16(s.r, s.r)};
        storeYuv(yuyv ? _mm_and_si128(a, lowBytes) : _mm_srli_epi16(a, 8),
                 yuyv ? _mm_and_si128(b, lowBytes) : _mm_srli_epi16(b, 8), lo, hi, px);
    }
    return c;
}

FGIIDC_VECTOR uint32_t yuv411Blocks(const uint8_t* in, uint32_t width, uint8_t* px) {
    // 24 bytes, four groups U Y0 Y1 V Y2 Y3: bytes 0-15 and 8-23.
    const __m128i yFromLo = _mm_setr_epi8(1, Z, 2, Z, 4, Z, 5, Z, 7, Z, 8, Z, 10, Z, 11, Z);
    const __m128i yFromHi = _mm_setr_epi8(5, Z, 6, Z, 8, Z, 9, Z, 11, Z, 12, Z, 14, Z, 15, Z);
    // u in lanes 0-3, v in lanes 4-7.
    const __m128i uvFromLo = _mm_setr_epi8(0, Z, 6, Z, 12, Z, Z, Z, 3, Z, 9, Z, 15, Z, Z, Z);
    const __m128i uvFromHi = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, 10, Z, Z, Z, Z, Z, Z, Z, 13, Z);
    uint32_t c = 0;
    for (; c + 16 <= width; c += 16, in += 24, px += 64) {
        const __m128i lo = load(in), hi = load(in + 8);
        const __m128i uv = _mm_or_si128(_mm_shuffle_epi8(lo, uvFromLo), _mm_shuffle_epi8(hi, uvFromHi));
        const Shares s = sharesOf8(uv, _mm_unpackhi_epi64(uv, uv));  // lanes 0-3 hold the four groups
        // Each group's shares for its four pixels.
        const auto fourTimes = [](__m128i v, __m128i& first, __m128i& second) {
            const __m128i twice = _mm_unpacklo_epi16(v, v);
            first = _mm_unpacklo_epi32(twice, twice);
            second = _mm_unpackhi_epi32(twice, twice);
        };
        Shares sLo, sHi;
        fourTimes(s.b, sLo.b, sHi.b);
        fourTimes(s.g, sLo.g, sHi.g);
        fourTimes(s.r, sLo.r, sHi.r);
        storeYuv(_mm_shuffle_epi8(lo, yFromLo), _mm_shuffle_epi8(hi, yFromHi), sLo, sHi, px);
    }
    return c;
}

// 48 bytes of three-byte pixels as four windows of 12 bytes (four pixels
// each), every window at the start of a vector.
struct ThreeByteWindows {
    __m128i w[4];
};

FGIIDC_VECTOR inline ThreeByteWindows windowsOf(const uint8_t* in) {
    const __m128i a = load(in), b = load(in + 16), c = load(in + 32);
    return {{a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8), _mm_srli_si128(c, 4)}};
}

FGIIDC_VECTOR uint32_t rgb8Blocks(const uint8_t* in, uint32_t width, uint8_t* px) {
    const __m128i toBgr0 = _mm_setr_epi8(2, 1, 0, Z, 5, 4, 3, Z, 8, 7, 6, Z, 11, 10, 9, Z);
    uint32_t c = 0;
    for (; c + 16 <= width; c += 16, in += 48, px += 64) {
        const ThreeByteWindows w = windowsOf(in);
        for (int k = 0; k < 4; ++k) store(px + 16 * k, _mm_shuffle_epi8(w.w[k], toBgr0));
    }
    return c;
}

FGIIDC_VECTOR uint32_t yuv444Blocks(const uint8_t* in, uint32_t width, uint8_t* px) {  // U Y V
    // Of a window's four pixels: u in lanes 0-3, v in lanes 4-7; y in lanes 0-3.
    const __m128i uv = _mm_setr_epi8(0, Z, 3, Z, 6, Z, 9, Z, 2, Z, 5, Z, 8, Z, 11, Z);
    const __m128i y = _mm_setr_epi8(1, Z, 4, Z, 7, Z, 10, Z, Z, Z, Z, Z, Z, Z, Z, Z);
    uint32_t c = 0;
    for (; c + 16 <= width; c += 16, in += 48, px += 64) {
        const ThreeByteWindows w = windowsOf(in);
        const __m128i uv0 = _mm_shuffle_epi8(w.w[0], uv), uv1 = _mm_shuffle_epi8(w.w[1], uv);
        const __m128i uv2 = _mm_shuffle_epi8(w.w[2], uv), uv3 = _mm_shuffle_epi8(w.w[3], uv);
        const Shares lo = sharesOf8(_mm_unpacklo_epi64(uv0, uv1), _mm_unpackhi_epi64(uv0, uv1));
        const Shares hi = sharesOf8(_mm_unpacklo_epi64(uv2, uv3), _mm_unpackhi_epi64(uv2, uv3));
        storeYuv(_mm_unpacklo_epi64(_mm_shuffle_epi8(w.w[0], y), _mm_shuffle_epi8(w.w[1], y)),
                 _mm_unpacklo_epi64(_mm_shuffle_epi8(w.w[2], y), _mm_shuffle_epi8(w.w[3], y)), lo, hi, px);
    }
    return c;
}
#endif

// One row of a colour coding other than RAW8: whole blocks with vectors
// where the processor has them, the rest pixel by pixel.
void colourRow(const ChromaTables& t, const SourceFrame& s, const uint8_t* in, uint8_t* px) {
    const bool yuyv = s.yuvOrder == DC1394_BYTE_ORDER_YUYV;
    uint32_t done = 0;
#if defined(FGIIDC_SIMD)
    if (haveVectors()) {
        switch (s.coding) {
            case DC1394_COLOR_CODING_RGB8: done = rgb8Blocks(in, s.width, px); break;
            case DC1394_COLOR_CODING_YUV444: done = yuv444Blocks(in, s.width, px); break;
            case DC1394_COLOR_CODING_YUV422: done = yuv422Blocks(in, s.width, yuyv, px); break;
            case DC1394_COLOR_CODING_YUV411: done = yuv411Blocks(in, s.width, px); break;
            default: break;
        }
    }
#endif
    const uint32_t rest = s.width - done;
    in += packedRowBytes(s.coding, done);
    px += static_cast<size_t>(done) * 4;
    switch (s.coding) {
        case DC1394_COLOR_CODING_RGB8: rgb8Row(in, rest, px); break;
        case DC1394_COLOR_CODING_YUV444: yuv444Row(t, in, rest, px); break;
        case DC1394_COLOR_CODING_YUV422: yuv422Row(t, in, rest, yuyv, px); break;
        case DC1394_COLOR_CODING_YUV411: yuv411Row(t, in, rest, px); break;
        default: break;
    }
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

// Inside the frame a site takes its missing colours from the four sites
// beside it (a red or blue site's green), the four diagonal ones (its blue
// or red), or a pair left and right or above and below (a green site's red
// and blue), each mean rounded half up.
enum class Site { Red, Blue, GreenRedBeside, GreenBlueBeside };

Site siteOf(dc1394color_filter_t filter, uint32_t row, uint32_t col) {
    switch (bayerColour(filter, row, col)) {
        case 0: return Site::Red;
        case 2: return Site::Blue;
        default: return bayerColour(filter, row, col + 1) == 0 ? Site::GreenRedBeside : Site::GreenBlueBeside;
    }
}

template <Site kSite>
inline void interiorPixel(const uint8_t* p, std::ptrdiff_t stride, uint8_t* px) {
    const int centre = p[0];
    if constexpr (kSite == Site::Red || kSite == Site::Blue) {
        const auto beside = static_cast<uint8_t>((p[-1] + p[1] + p[-stride] + p[stride] + 2) >> 2);
        const auto diagonal =
            static_cast<uint8_t>((p[-stride - 1] + p[-stride + 1] + p[stride - 1] + p[stride + 1] + 2) >> 2);
        if constexpr (kSite == Site::Red) putPixel(px, diagonal, beside, static_cast<uint8_t>(centre));
        else putPixel(px, static_cast<uint8_t>(centre), beside, diagonal);
    } else {
        const auto across = static_cast<uint8_t>((p[-1] + p[1] + 1) >> 1);
        const auto upDown = static_cast<uint8_t>((p[-stride] + p[stride] + 1) >> 1);
        if constexpr (kSite == Site::GreenRedBeside) putPixel(px, upDown, static_cast<uint8_t>(centre), across);
        else putPixel(px, across, static_cast<uint8_t>(centre), upDown);
    }
}

#if defined(FGIIDC_SIMD)
// floor((a + b + c + d + 2) / 4) of bytes without widening: with the floor
// means h1 = (a + b) >> 1, h2 = (c + d) >> 1 and their lost low bits e1, e2,
// it is (h1 + h2 + (e1 & e2) + 1) >> 1. abMean and cdMean are the rounded
// means (a + b + 1) >> 1 and (c + d + 1) >> 1.
FGIIDC_VECTOR inline __m128i meanOf4(__m128i a, __m128i b, __m128i abMean, __m128i c, __m128i d, __m128i cdMean) {
    const __m128i one = _mm_set1_epi8(1);
    const __m128i e1 = _mm_and_si128(_mm_xor_si128(a, b), one);
    const __m128i e2 = _mm_and_si128(_mm_xor_si128(c, d), one);
    const __m128i h1 = _mm_sub_epi8(abMean, e1), h2 = _mm_sub_epi8(cdMean, e2);
    return _mm_avg_epu8(h1, _mm_add_epi8(h2, _mm_and_si128(e1, e2)));
}

// What a site's pixel takes from the means around it.
struct BayerMeans {
    __m128i centre, beside, diagonal, across, upDown;
};

template <Site kSite>
FGIIDC_VECTOR inline void channelsOf(const BayerMeans& m, __m128i& b, __m128i& g, __m128i& r) {
    switch (kSite) {
        case Site::Red: b = m.diagonal, g = m.beside, r = m.centre; break;
        case Site::Blue: b = m.centre, g = m.beside, r = m.diagonal; break;
        case Site::GreenRedBeside: b = m.upDown, g = m.centre, r = m.across; break;
        case Site::GreenBlueBeside: b = m.across, g = m.centre, r = m.upDown; break;
    }
}

// Columns from 2 in blocks of 16 while the block's right neighbours lie in
// the row; the column after the last block.
template <Site kEven, Site kOdd>
FGIIDC_VECTOR uint32_t demosaicBlocks(const uint8_t* row, std::ptrdiff_t stride, uint32_t width, uint8_t* out) {
    const __m128i even = _mm_set1_epi16(0x00FF);  // the bytes of even columns
    const auto pick = [even](__m128i e, __m128i o) { return _mm_or_si128(_mm_and_si128(even, e), _mm_andnot_si128(even, o)); };
    uint32_t c = 2;
    for (; c + 16 < width; c += 16) {
        const uint8_t* p = row + c;
        const uint8_t* up = p - stride;
        const uint8_t* down = p + stride;
        const __m128i left = load(p - 1), right = load(p + 1), above = load(up), below = load(down);
        const __m128i ul = load(up - 1), ur = load(up + 1), dl = load(down - 1), dr = load(down + 1);
        BayerMeans m;
        m.centre = load(p);
        m.across = _mm_avg_epu8(left, right);
        m.upDown = _mm_avg_epu8(above, below);
        m.beside = meanOf4(left, right, m.across, above, below, m.upDown);
        m.diagonal = meanOf4(ul, ur, _mm_avg_epu8(ul, ur), dl, dr, _mm_avg_epu8(dl, dr));
        __m128i be, ge, re, bo, go, ro;
        channelsOf<kEven>(m, be, ge, re);
        channelsOf<kOdd>(m, bo, go, ro);
        storeBgr0(pick(be, bo), pick(ge, go), pick(re, ro), out + static_cast<size_t>(c) * 4);
    }
    return c;
}
#endif

// Columns 1 .. width - 2 of an interior row whose even columns are sites of
// kEven and odd columns sites of kOdd.
template <Site kEven, Site kOdd>
void interiorRow(const uint8_t* row, std::ptrdiff_t stride, uint32_t width, uint8_t* out) {
    interiorPixel<kOdd>(row + 1, stride, out + 4);
    uint32_t c = 2;
#if defined(FGIIDC_SIMD)
    if (haveVectors()) c = demosaicBlocks<kEven, kOdd>(row, stride, width, out);
#endif
    for (; c + 2 < width; c += 2) {
        interiorPixel<kEven>(row + c, stride, out + c * 4);
        interiorPixel<kOdd>(row + c + 1, stride, out + (c + 1) * 4);
    }
    if (c + 1 < width) interiorPixel<kEven>(row + c, stride, out + c * 4);
}

using InteriorRow = void (*)(const uint8_t*, std::ptrdiff_t, uint32_t, uint8_t*);

template <Site kEven>
InteriorRow rowWithEven(Site odd) {
    switch (odd) {
        case Site::Red: return interiorRow<kEven, Site::Red>;
        case Site::Blue: return interiorRow<kEven, Site::Blue>;
        case Site::GreenRedBeside: return interiorRow<kEven, Site::GreenRedBeside>;
        default: return interiorRow<kEven, Site::GreenBlueBeside>;
    }
}

InteriorRow interiorRowFor(Site even, Site odd) {
    switch (even) {
        case Site::Red: return rowWithEven<Site::Red>(odd);
        case Site::Blue: return rowWithEven<Site::Blue>(odd);
        case Site::GreenRedBeside: return rowWithEven<Site::GreenRedBeside>(odd);
        default: return rowWithEven<Site::GreenBlueBeside>(odd);
    }
}

void demosaic(const SourceFrame& s, uint8_t* out) {
    const InteriorRow rows[2] = {interiorRowFor(siteOf(s.filter, 0, 0), siteOf(s.filter, 0, 1)),
                                 interiorRowFor(siteOf(s.filter, 1, 0), siteOf(s.filter, 1, 1))};
    const auto stride = static_cast<std::ptrdiff_t>(s.stride);
    for (uint32_t r = 0; r < s.height; ++r) {
        uint8_t* line = out + static_cast<size_t>(r) * s.width * 4;
        if (r == 0 || r + 1 >= s.height || s.width < 3) {
            for (uint32_t c = 0; c < s.width; ++c) demosaicPixel(s, r, c, line + c * 4);
            continue;
        }
        demosaicPixel(s, r, 0, line);
        rows[r & 1u](s.image + static_cast<size_t>(r) * s.stride, stride, s.width, line);
        demosaicPixel(s, r, s.width - 1, line + static_cast<size_t>(s.width - 1) * 4);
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
    const ChromaTables& t = chromaTables();
    for (uint32_t r = 0; r < s.height; ++r)
        colourRow(t, s, s.image + static_cast<size_t>(r) * s.stride, out + static_cast<size_t>(r) * s.width * 4);
    return true;
}

}  // namespace fgiidc
