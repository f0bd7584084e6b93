// The zoom read: one camera frame gives the full picture and the enlarged
// region, grey from the frame at full resolution, colour from the colour
// picture of the last normal read.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/zvk_fg.h"
#include "driver/zvk_fgcard.h"
#include "platform/numeric.h"

namespace zvkfg {

namespace {

constexpr int kSide = card::kPicture;
constexpr uint8_t kZoomFloor = 8;     // smoothed zoom pixels are never darker
constexpr uint8_t kColourFill = 127;  // the colour picture around the zoomed region

// Doubling step of the colour zoom: scratch pixels (r, c), r and c in
// 256 - h .. 256 + h - 1, become 2 x 2 blocks at (2 (r - 128), 2 (c - 128))
// whose right and lower pixels are means with the right and lower
// neighbours.
void doubleColour(const uint8_t* scratch, uint8_t* out, int h) {
    auto px = [scratch](int r, int c) { return scratch + (static_cast<size_t>(r) * kSide + c) * 4; };
    for (int r = 256 - h; r < 256 + h; ++r) {
        for (int c = 256 - h; c < 256 + h; ++c) {
            const uint8_t* p = px(r, c);
            const uint8_t* right = px(r, c + 1);
            const uint8_t* below = px(r + 1, c);
            const uint8_t* diagonal = px(r + 1, c + 1);
            uint8_t* o = out + (static_cast<size_t>(2 * (r - 128)) * kSide + 2 * (c - 128)) * 4;
            uint8_t* ob = o + static_cast<size_t>(kSide) * 4;
            for (int k = 0; k < 3; ++k) {
                o[k] = p[k];
                o[4 + k] = static_cast<uint8_t>((p[k] + right[k]) / 2);
                ob[k] = static_cast<uint8_t>((p[k] + below[k]) / 2);
                ob[4 + k] = static_cast<uint8_t>((p[k] + diagonal[k]) / 2);
            }
            o[3] = o[7] = ob[3] = ob[7] = 0;
        }
    }
}

// ---- Grey enlargement -----------------------------------------------------------
//
// Each doubling writes the top-left quarter of the picture as 2 x 2 blocks
// and smooths the whole picture in place; the next doubling reads only the
// quarter again. A smoothed pixel depends on its right and lower neighbours
// as written and on its left and upper neighbours as smoothed, so the part
// of a doubling that a later one reads is the quarter plus, in every row
// above its last, one column more per row, up to the right edge. Every
// doubling but the last forms only that part, row by row; the last forms
// the whole picture. The bytes are those of whole-picture passes.

// Per row of one doubling: the last column written by the doubling and the
// last column smoothed (-1 for none).
struct DoublingPlan {
    int16_t written[kSide];
    int16_t smoothed[kSide];
};

constexpr int kLastIndex = kSide - 1;
constexpr int kMaxDoublings = 6;  // factor 128

// The plan of a doubling whose result is read in row r up to column need[r]
// (-1: row not read). Smoothing covers rows and columns 1 .. 510.
void planDoubling(const int16_t* need, DoublingPlan& plan) {
    int16_t* sm = plan.smoothed;
    std::copy(need, need + kSide, sm);
    // A smoothed pixel needs its upper-right neighbour smoothed.
    for (int r = kLastIndex - 1; r >= 1; --r)
        if (sm[r] >= 1) sm[r - 1] = static_cast<int16_t>(std::max<int>(sm[r - 1], std::min(sm[r] + 1, kLastIndex)));
    for (int r = 0; r < kSide; ++r) {
        // Smoothing row r reads rows r - 1 .. r + 1 one column past its own end.
        int w = sm[r];
        for (int k = r - 1; k <= r + 1; ++k)
            if (k >= 1 && k < kLastIndex && sm[k] >= 1) w = std::max(w, std::min(sm[k] + 1, kLastIndex));
        plan.written[r] = static_cast<int16_t>(w);
    }
    for (int r = 0; r < kSide; ++r)
        if (r == 0 || r == kLastIndex) plan.smoothed[r] = -1;  // edges keep the doubled values
        else plan.smoothed[r] = static_cast<int16_t>(std::min<int>(plan.smoothed[r], kLastIndex - 1));
}

// What the doubling before a plan must leave: row i up to column c where
// the plan writes rows 2i and 2i + 1 up to 2c + 1.
void needBefore(const DoublingPlan& plan, int16_t* need) {
    for (int i = 0; i < kSide; ++i) {
        const int last = i < kSide / 2 ? std::max(plan.written[2 * i], plan.written[2 * i + 1]) : -1;
        need[i] = static_cast<int16_t>(last < 0 ? -1 : last / 2);
    }
}

// Rows of `picture` as 2 x 2 blocks of `from` (rows kSide bytes apart), at
// least to the planned columns (whole blocks of 32 beyond them do no harm:
// nothing reads them before they are written again).
void doubleRows(const uint8_t* from, const DoublingPlan& plan, uint8_t* picture) {
    for (int r = 0; r < kSide; ++r) {
        const int last = plan.written[r];
        if (last < 0) continue;
        const uint8_t* src = from + static_cast<size_t>(r / 2) * kSide;
        uint8_t* dst = picture + static_cast<size_t>(r) * kSide;
        int c = 0;
#if defined(__SSE2__)
        for (; c <= last; c += 32) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + c / 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + c), _mm_unpacklo_epi8(x, x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + c + 16), _mm_unpackhi_epi8(x, x));
        }
#endif
        for (; c <= last; ++c) dst[c] = src[c / 2];
    }
}

// The 3 x 3 means of one row below a smoothed one, left to right, with the
// column sums of the three rows: the sum of the column to the left then
// holds the smoothed centre. begin(), then step(1), step(2), ...
struct RowRun {
    unsigned left = 0, mid = 0;

    static unsigned columnSum(const uint8_t* cur, int c) { return cur[c - kSide] + cur[c] + cur[c + kSide]; }
    void begin(const uint8_t* cur) {
        left = columnSum(cur, 0);
        mid = columnSum(cur, 1);
    }
    void step(uint8_t* cur, int c) {
        const unsigned right = columnSum(cur, c + 1);
        unsigned v = (left + mid + right) / 9;
        if (v < kZoomFloor) v = kZoomFloor;
        left = mid - cur[c] + v;
        cur[c] = static_cast<uint8_t>(v);
        mid = right;
    }
};

#if defined(__SSE2__)
// Eight rows r .. r + 7 smoothed at once, row r + j in
// lane j of 16-bit vectors, two columns behind the row above: at step t
// lane j takes column t - 2 j, for which it needs the row above smoothed one
// column further right, done by lane j - 1 at step t - 1. The raw values
// come from a copy of the rows taken before (the order in which a pass
// row by row reads them raw); row r - 1 must be smoothed and row r + 8 raw.
// Columns outside 1 .. 510 pass their raw value on, which starts every
// lane's sums at its column 0. Row r is smoothed to lastColumn at least, the
// rows below to as far (a plan's last column falls from row to row); more
// columns than a plan asks for do no harm: the planned ones never depend on
// them.
class Band {
public:
    static constexpr int kLanes = 8, kLag = 2;

    void smooth(uint8_t* p, int r, int lastColumn) {
        uint8_t* const first = p + static_cast<size_t>(r) * kSide;
        const int lastStep = std::min(lastColumn, kLastIndex - 1) + kLag * (kLanes - 1);
        const int lastLoaded = lastStep + kBlock + kAhead;
        std::memset(in_, 0, sizeof in_);
        for (int j = 0; j < kLanes; ++j) std::memcpy(in_[j] + kPad, first + static_cast<size_t>(j) * kSide, kSide);
        for (int t0 = kFirstStep; t0 <= lastLoaded; t0 += kBlock) loadBlock(t0);
        const uint8_t* above = first - kSide;
        const uint8_t* below = first + static_cast<size_t>(kLanes) * kSide;
        Sums sums;
        int t0 = kFirstStep;
        for (; t0 <= lastStep; t0 += kBlock) {
            // Every lane inside columns 1 .. 510 for the whole block, or not.
            if (t0 >= 1 + kLag * (kLanes - 1) && t0 + kBlock - 1 <= kLastIndex - 1)
                runBlock<true>(t0, above, below, sums);
            else
                runBlock<false>(t0, above, below, sums);
            storeBlock(t0);
        }
        // Lane j has taken columns up to the last step's, t0 - 1 - 2 j.
        for (int j = 0; j < kLanes; ++j) {
            const int last = std::min(t0 - 1 - kLag * j, kLastIndex - 1);
            std::memcpy(first + static_cast<size_t>(j) * kSide + 1, out_[j] + kPad + 1, static_cast<size_t>(last));
        }
    }

private:
    // The column sums left of and at each lane's column, and the lanes'
    // results of the last step.
    struct Sums {
        __m128i left = _mm_setzero_si128(), mid = _mm_setzero_si128(), v = _mm_setzero_si128();
    };

    // Steps t0 .. t0 + 7 into done_; kInside: every lane's column lies in
    // 1 .. 510 at every step (no raw value passes, no row read outside).
    template <bool kInside>
    void runBlock(int t0, const uint8_t* above, const uint8_t* below, Sums& s) {
        const auto at = [](const uint8_t* row, int c) { return kInside || (c >= 0 && c < kSide) ? row[c] : 0; };
        const __m128i laneColumn = _mm_setr_epi16(0, -2, -4, -6, -8, -10, -12, -14);  // column of lane j at t = 0
        const __m128i nine = _mm_set1_epi16(7282);  // (s x 7282) >> 16 is s div 9 for every sum of nine bytes
        const __m128i floor = _mm_set1_epi16(kZoomFloor);
        __m128i left = s.left, mid = s.mid, v = s.v;
        for (int t = t0; t < t0 + kBlock; ++t) {
            const __m128i cur = step(t), curNext = step(t + 1);
            // Lane j + 1 of step t + kAhead is row r + j + 1 at column t + 1 - 2 j.
            const __m128i down =
                _mm_insert_epi16(_mm_srli_si128(step(t + kAhead), 2), at(below, t + 1 - kLag * (kLanes - 1)), 7);
            const __m128i up = _mm_insert_epi16(_mm_slli_si128(v, 2), at(above, t + 1), 0);
            const __m128i right = _mm_add_epi16(_mm_add_epi16(up, curNext), down);
            v = _mm_max_epi16(_mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(left, mid), right), nine), floor);
            if constexpr (!kInside) {
                const __m128i column = _mm_add_epi16(laneColumn, _mm_set1_epi16(static_cast<int16_t>(t)));
                const __m128i inside = _mm_and_si128(_mm_cmpgt_epi16(column, _mm_setzero_si128()),
                                                     _mm_cmplt_epi16(column, _mm_set1_epi16(kLastIndex)));
                v = _mm_or_si128(_mm_and_si128(inside, v), _mm_andnot_si128(inside, cur));
            }
            left = _mm_add_epi16(_mm_sub_epi16(mid, cur), v);
            mid = right;
            done_[t - t0] = v;
        }
        s = {left, mid, v};
    }

    // Steps t = -1 .. at most 510 + kLag (kLanes - 1) in blocks of eight;
    // step t reads the raw values of step t + kAhead.
    static constexpr int kBlock = 8, kFirstStep = -1, kAhead = kLag + 1;
    static constexpr int kLastLoaded = kLastIndex - 1 + kLag * (kLanes - 1) + 2 * kBlock + kAhead;
    static constexpr int kPad = 32, kRowBytes = kPad + kSide + 48;
    static constexpr int kStepIndex = 2;  // step t at raw_[t + kStepIndex]

    __m128i step(int t) const { return raw_[t + kStepIndex]; }

    // Steps t0 .. t0 + 7 from the rows: lane j of step t is row r + j at
    // column t - 2 j, eight bytes of each row turned into eight lanes.
    void loadBlock(int t0) {
        __m128i a[kLanes];
        for (int j = 0; j < kLanes; ++j)
            a[j] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in_[j] + kPad + t0 - kLag * j));
        const __m128i zero = _mm_setzero_si128();
        const __m128i p01 = _mm_unpacklo_epi8(a[0], a[1]), p23 = _mm_unpacklo_epi8(a[2], a[3]);
        const __m128i p45 = _mm_unpacklo_epi8(a[4], a[5]), p67 = _mm_unpacklo_epi8(a[6], a[7]);
        const __m128i q0 = _mm_unpacklo_epi16(p01, p23), q1 = _mm_unpackhi_epi16(p01, p23);
        const __m128i q2 = _mm_unpacklo_epi16(p45, p67), q3 = _mm_unpackhi_epi16(p45, p67);
        const __m128i w[4] = {_mm_unpacklo_epi32(q0, q2), _mm_unpackhi_epi32(q0, q2), _mm_unpacklo_epi32(q1, q3),
                              _mm_unpackhi_epi32(q1, q3)};
        for (int k = 0; k < 4; ++k) {
            raw_[t0 + kStepIndex + 2 * k] = _mm_unpacklo_epi8(w[k], zero);
            raw_[t0 + kStepIndex + 2 * k + 1] = _mm_unpackhi_epi8(w[k], zero);
        }
    }

    // The results of steps t0 .. t0 + 7 into the rows' copies: lane j's
    // eight values are row r + j at columns t0 - 2 j .. t0 - 2 j + 7.
    void storeBlock(int t0) {
        const __m128i* b = done_;
        const __m128i t01 = _mm_unpacklo_epi16(b[0], b[1]), t01h = _mm_unpackhi_epi16(b[0], b[1]);
        const __m128i t23 = _mm_unpacklo_epi16(b[2], b[3]), t23h = _mm_unpackhi_epi16(b[2], b[3]);
        const __m128i t45 = _mm_unpacklo_epi16(b[4], b[5]), t45h = _mm_unpackhi_epi16(b[4], b[5]);
        const __m128i t67 = _mm_unpacklo_epi16(b[6], b[7]), t67h = _mm_unpackhi_epi16(b[6], b[7]);
        const __m128i s0 = _mm_unpacklo_epi32(t01, t23), s1 = _mm_unpackhi_epi32(t01, t23);
        const __m128i s2 = _mm_unpacklo_epi32(t01h, t23h), s3 = _mm_unpackhi_epi32(t01h, t23h);
        const __m128i s4 = _mm_unpacklo_epi32(t45, t67), s5 = _mm_unpackhi_epi32(t45, t67);
        const __m128i s6 = _mm_unpacklo_epi32(t45h, t67h), s7 = _mm_unpackhi_epi32(t45h, t67h);
        // Lanes 2k and 2k + 1 as bytes.
        const __m128i lanes[4] = {
            _mm_packus_epi16(_mm_unpacklo_epi64(s0, s4), _mm_unpackhi_epi64(s0, s4)),
            _mm_packus_epi16(_mm_unpacklo_epi64(s1, s5), _mm_unpackhi_epi64(s1, s5)),
            _mm_packus_epi16(_mm_unpacklo_epi64(s2, s6), _mm_unpackhi_epi64(s2, s6)),
            _mm_packus_epi16(_mm_unpacklo_epi64(s3, s7), _mm_unpackhi_epi64(s3, s7)),
        };
        for (int k = 0; k < 4; ++k) {
            const int j = 2 * k;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out_[j] + kPad + t0 - kLag * j), lanes[k]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out_[j + 1] + kPad + t0 - kLag * (j + 1)),
                             _mm_srli_si128(lanes[k], 8));
        }
    }

    uint8_t in_[kLanes][kRowBytes];   // the rows, raw, kPad zeros before column 0
    uint8_t out_[kLanes][kRowBytes];  // the smoothed rows, column c at kPad + c
    __m128i raw_[kLastLoaded + kStepIndex + 1];
    __m128i done_[kBlock];
};
#endif

// Smooths the planned columns 1 .. smoothed[r] of rows 1 .. 510, raised to
// kZoomFloor, with the results of a pass row by row: eight rows at a time
// where the processor has the vectors, the rest row by row.
void smoothPlanned(uint8_t* p, const DoublingPlan& plan) {
    const int16_t* last = plan.smoothed;
    int r = 1;
#if defined(__SSE2__)
    Band band;
    for (; r + Band::kLanes <= kLastIndex && last[r] >= 1; r += Band::kLanes) band.smooth(p, r, last[r]);
#endif
    for (; r < kLastIndex; ++r) {
        uint8_t* const row = p + static_cast<size_t>(r) * kSide;
        RowRun run;
        run.begin(row);
        for (int c = 1; c <= last[r]; ++c) run.step(row, c);
    }
}

}  // namespace

void enlargeGrey(uint8_t* zoomed, const uint8_t* window, int32_t zoom, uint8_t* scratch) {
    const int doublings = std::countr_zero(static_cast<uint32_t>(card::zoomFactor(zoom))) - 1;
    if (doublings <= 0) {
        if (window) std::memcpy(zoomed, window, card::kGreyBytes);
        return;
    }
    // Plans from the last doubling, which forms the whole picture, back to the first.
    DoublingPlan plans[kMaxDoublings];
    int16_t need[kSide];
    std::fill(need, need + kSide, static_cast<int16_t>(kLastIndex));
    for (int k = doublings - 1; k >= 0; --k) {
        planDoubling(need, plans[k]);
        needBefore(plans[k], need);
    }
    for (int k = 0; k < doublings; ++k) {
        const uint8_t* from = window;
        if (k > 0 || !window) {
            // The quarter this doubling reads, out of the picture it overwrites.
            needBefore(plans[k], need);
            for (int i = 0; i < kSide / 2; ++i)
                if (need[i] >= 0)
                    std::memcpy(scratch + static_cast<size_t>(i) * kSide, zoomed + static_cast<size_t>(i) * kSide,
                                static_cast<size_t>(need[i]) + 1);
            from = scratch;
        }
        doubleRows(from, plans[k], zoomed);
        smoothPlanned(zoomed, plans[k]);
    }
}

void enlargeColour(uint8_t* handOut, const uint8_t* source, int32_t zoom, int32_t cx, int32_t cy,
                   uint8_t* scratch) {
    std::memset(handOut, kColourFill, card::kColourBytes);
    int k = card::zoomFactor(zoom) / 2;
    if (k <= 1) return;
    int n = plat::roundToInt(512.0 / k);
    int h = n / 2;
    // The (n + 1) x (n + 1) region around the centre, kept inside the picture.
    auto corner = [n, h](int32_t centre) {
        return static_cast<int>(std::clamp<int64_t>(int64_t{centre} - h + 256, 0, kSide - 1 - n));
    };
    const int top = corner(cy), left = corner(cx);
    for (int r = 0; r <= n; ++r)
        std::memcpy(scratch + (static_cast<size_t>(256 - h + r) * kSide + (256 - h)) * 4,
                    source + (static_cast<size_t>(top + r) * kSide + left) * 4, static_cast<size_t>(n + 1) * 4);
    doubleColour(scratch, handOut, h);
    while (k > 2) {
        k /= 2;
        n = 512 / k;
        h = n / 2;
        std::memcpy(scratch, handOut, card::kColourBytes);
        doubleColour(scratch, handOut, h);
    }
}

}  // namespace zvkfg

using namespace zvkfg;

extern "C" {

// ZVK_FG_ZOOMPICT ("zoom picture"): the full picture into fullPicture and the
// region of 512 / zoom pixels around (cx, cy) enlarged into zoomedPicture;
// zoom is limited to 2..128 and taken down to a power of two. The
// BlackPixelCount of the full picture.
int32_t ZVK_FG_ZOOMPICT(uint8_t* zoomedPicture, int32_t /*onlyFullPicture*/, int32_t zoom, int32_t cx, int32_t cy,
                        uint8_t* fullPicture) {
    if (!zoomedPicture || !fullPicture) return -1;
    try {
        if (!ensureStarted()) return 0;
        card::waitLastFrameDelay();
        std::lock_guard lock(driverMutex());
        if (!activeLocked()) return 0;
        GrabberPictures& p = pictures();
        card::CardState& c = card::state();
        const uint8_t* window = nullptr;
        card::zoomReadLocked(p.card.data(), zoom, cx, cy, &window);
        copyRowsReversed(p.card.data(), fullPicture);
        std::memcpy(c.colourZoomSource.data(), c.colourPicture.data(), card::kColourBytes);
        const int32_t count = countDarkPixels(fullPicture);
        g_blackPixelCount = count;
        enlargeGrey(zoomedPicture, window, zoom, p.zoomScratch.data());
        if (c.colourCamera != 0)
            enlargeColour(c.handOutColour.data(), c.colourZoomSource.data(), zoom, cx, cy,
                          p.colourZoomScratch.data());
        return count;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
