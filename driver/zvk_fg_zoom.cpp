// The zoom read: one camera frame gives the full picture and the enlarged
// region, grey from the frame at full resolution, colour from the colour
// picture of the last normal read.
#include <algorithm>
#include <cstring>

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

}  // namespace

void enlargeGrey(uint8_t* zoomed, const uint8_t* window, int32_t zoom, uint8_t* scratch) {
    int k = card::zoomFactor(zoom) / 2;
    if (window) std::memcpy(zoomed, window, card::kGreyBytes);
    while (k > 1) {
        k /= 2;
        std::memcpy(scratch, zoomed, card::kGreyBytes);
        for (int i = 0; i < kSide / 2; ++i) {
            const uint8_t* src = scratch + static_cast<size_t>(i) * kSide;
            uint8_t* top = zoomed + static_cast<size_t>(2 * i) * kSide;
            for (int j = 0; j < kSide / 2; ++j) top[2 * j] = top[2 * j + 1] = src[j];
            std::memcpy(top + kSide, top, kSide);
        }
        card::smoothInPlace(zoomed, kSide, kSide, kZoomFloor);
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
