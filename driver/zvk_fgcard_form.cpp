// Frame forming of the card unit: the source picture S, the 512 x 512 grey
// and colour pictures and the zoom window. Plain loops over fixed buffers;
// nothing here allocates.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/zvk_fgcard.h"
#include "platform/numeric.h"

namespace zvkfg::card {

Mirror Mirror::of(int32_t swapH, int32_t swapV) {
    Mirror m;
    if (swapH == 1 && swapV == 0) m.columns = true;
    else if (swapH == 0 && swapV == 1) m.rows = true;
    else if (swapH == 1 && swapV == 1) m.columns = m.rows = true;
    return m;
}

void smoothInPlace(uint8_t* p, int side, int stride, uint8_t floor) {
    // Column sums of three rows; the left column's sum already holds its
    // smoothed centre, as the running order requires.
    for (int r = 1; r < side - 1; ++r) {
        const uint8_t* up = p + static_cast<size_t>(r - 1) * stride;
        uint8_t* cur = p + static_cast<size_t>(r) * stride;
        const uint8_t* dn = cur + stride;
        unsigned left = up[0] + cur[0] + dn[0];
        unsigned mid = up[1] + cur[1] + dn[1];
        for (int c = 1; c < side - 1; ++c) {
            const unsigned right = up[c + 1] + cur[c + 1] + dn[c + 1];
            // At most 9 x 255 = 2295, so the sum fits easily and the division truncates.
            unsigned v = (left + mid + right) / 9;
            if (v < floor) v = floor;
            // The next pixel's left column sum swaps the original centre cur[c] for its smoothed
            // value v, so each mean sees already smoothed left and upper neighbours; the row above
            // is read through `up` after it was smoothed. Example: eight 90s around a 180 sum to
            // 900, giving 100.
            left = mid - cur[c] + v;
            cur[c] = static_cast<uint8_t>(v);
            mid = right;
        }
    }
}

void doubleAndSmooth(const uint8_t* frame, uint8_t* s) {
    for (int i = 0; i < kPicture; ++i) {
        // S rows 2i and 2i + 1 both come from frame row 511 - i, so S is upside down against F.
        const uint8_t* f = frame + static_cast<size_t>(kPicture - 1 - i) * kPicture;
        uint8_t* r0 = s + static_cast<size_t>(2 * i) * kSource;
        uint8_t* r1 = r0 + kSource;
        for (int j = 0; j < kPicture; ++j) r0[2 * j] = r0[2 * j + 1] = f[j];
        std::memcpy(r1, r0, kSource);
    }
    // A floor of 0 never raises a value.
    smoothInPlace(s, kSource, kSource, 0);
}

LutForm LutForm::of(const Lut& lut) {
    // lo and hi come from the table's ends; the default all-zero table gives lo = hi = 0 and
    // counts as a clamp, so both paths write zeros.
    LutForm f{false, lut[0], lut[255]};
    if (f.lo > f.hi) return f;
    for (int i = 0; i < 256; ++i)
        if (lut[i] != std::clamp<int>(i, f.lo, f.hi)) return f;
    f.clamp = true;
    return f;
}

#if defined(__SSE2__)
namespace {

__m128i reverseBytes(__m128i v) {
    // Swaps the bytes of each 16-bit lane, then reverses the four words of each half and swaps the
    // halves, so byte 0 ends up as byte 15.
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflelo_epi16(v, 0x1B);
    v = _mm_shufflehi_epi16(v, 0x1B);
    return _mm_shuffle_epi32(v, 0x4E);
}

}  // namespace
#endif

void mapRow(const uint8_t* first, int step, bool reversed, int n, const Lut& lut, const LutForm& form,
            uint8_t* dst) {
    int k = 0;
#if defined(__SSE2__)
    if (form.clamp) {
        // Sixteen values at a time; each 16 x 2 block read lies within the
        // values the row asks for.
        const __m128i lo = _mm_set1_epi8(static_cast<char>(form.lo));
        const __m128i hi = _mm_set1_epi8(static_cast<char>(form.hi));
        const __m128i low = _mm_set1_epi16(0x00FF);
        auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        for (; k + 16 <= n; k += 16) {
            __m128i v;
            if (step == 2 && !reversed) {
                const uint8_t* p = first + 2 * k;  // values p[0], p[2], ..., p[30]
                // Masking keeps the low byte of each lane (even offsets); no value exceeds 255, so
                // the saturating pack changes nothing.
                v = _mm_packus_epi16(_mm_and_si128(load(p), low), _mm_and_si128(load(p + 16), low));
            } else if (step == 2) {
                // The high bytes hold the odd offsets p[1] .. p[31], and p[31] is first[-2k];
                // after packing and reversing, lane 0 holds first[-2k] as the scalar loop would.
                const uint8_t* p = first - 2 * k - 31;  // values p[31], p[29], ..., p[1]
                v = reverseBytes(_mm_packus_epi16(_mm_srli_epi16(load(p), 8), _mm_srli_epi16(load(p + 16), 8)));
            } else if (!reversed) {
                v = load(first + k);
            } else {
                v = reverseBytes(load(first - k - 15));
            }
            // For a clamp table, max then min gives exactly lut[v].
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_min_epu8(_mm_max_epu8(v, lo), hi));
        }
    }
#endif
    // Takes the tail under 16 values, or the whole row when the table is not a clamp or SSE2 is
    // absent.
    const ptrdiff_t stride = reversed ? -step : step;
    for (; k < n; ++k) dst[k] = lut[first[k * stride]];
}

void formGrey(const SourceView& s, const Lut& lut, uint8_t* card) {
    const LutForm form = LutForm::of(lut);
    for (int i = 0; i < kPicture; ++i) {
        // i = 0 reads S row 1022 and i = 511 reads row 0; a row mirror turns these into 1 and
        // 1023.
        const uint8_t* src = s.row(kSource - 2 - 2 * i);
        uint8_t* dst = card + static_cast<size_t>(i) * kPicture;
        // Mirrored columns start at 1023 and step back by 2, giving columns 1023 - 2j.
        if (s.mirror.columns) mapRow(src + kSource - 1, 2, true, kPicture, lut, form, dst);
        else mapRow(src, 2, false, kPicture, lut, form, dst);
    }
}

void formColour(const uint8_t* frame, const Lut& lut, uint8_t* colour, uint8_t* card) {
    for (int i = 0; i < kPicture; ++i) {
        const uint8_t* src = frame + static_cast<size_t>(2 * i) * kSource * 4;
        uint8_t* col = colour + static_cast<size_t>(i) * kPicture * 4;
        uint8_t* grey = card + static_cast<size_t>(kPicture - 1 - i) * kPicture;
        for (int j = 0; j < kPicture; ++j) {
            const uint8_t* p = src + 8 * j;
            const unsigned blue = p[0], green = p[1], red = p[2];
            col[4 * j] = lut[blue];
            col[4 * j + 1] = lut[green];
            col[4 * j + 2] = lut[red];
            col[4 * j + 3] = 0;
            // The weights add to 256, so white (255, 255, 255) maps to 255 and the index never
            // exceeds 255.
            grey[j] = lut[(77 * red + 151 * green + 28 * blue) >> 8];
        }
    }
}

void formZoomWindow(const SourceView& s, const Lut& lut, int r0, int c0, int d, uint8_t* window) {
    const LutForm form = LutForm::of(lut);
    // At zoom 2, d = 256 gives 513 wanted columns, cut to the 512 a window row holds; other
    // factors keep all 2d + 1.
    const int columns = std::min(2 * d, kPicture - 1) + 1;
    for (int rr = 0; rr <= 2 * d; ++rr) {
        const uint8_t* src = s.row(r0 + rr + 2);
        uint8_t* dst = window + static_cast<size_t>(rr) * kPicture;
        mapRow(src + s.column(c0 + 2), 1, s.mirror.columns, columns, lut, form, dst);
    }
}

int32_t zoomFactor(int32_t zoom) {
    // Examples: 1 gives 2, 100 gives 64, 200 gives 128.
    return static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(std::clamp<int32_t>(zoom, 2, 128))));
}

ZoomRegion ZoomRegion::of(int32_t zoom, int32_t cx, int32_t cy) {
    ZoomRegion z;
    const int32_t factor = zoomFactor(zoom);
    // Factor 2 gives d = 256, 128 gives 4.
    z.d = plat::roundToInt(512.0 / factor);
    const int64_t limit = kSource - 3 - 2 * z.d;  // keeps S[r0 + 2d + 2] inside the frame
    auto corner = [&](int32_t centre) {
        // Worked in int64 so extreme centres cannot overflow; zoom 4 (d = 128) with centre 0 gives
        // 2 (0 - 64 + 256) = 384, within 0..765.
        return static_cast<int>(std::clamp<int64_t>(2 * (int64_t{centre} - z.d / 2 + 256), 0, limit));
    };
    z.r0 = corner(cy);
    z.c0 = corner(cx);
    return z;
}

}  // namespace zvkfg::card
