// Chain-code segmentation (exports in include/zvk_kxbd/seg.h): the help
// memory, the start search, the boundary follower, the chain's area, length
// and form factor, the farthest chain point, and the registry of the chain
// blocks handed to hosts.
//
// The routines work on the help memory and the block they are given; only
// the exports touch the library's own help memory, under the library lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zvk_kxbd/seg.h"

namespace seg {

static_assert(sizeof(ChainCodePoint) == 12, "chain point layout");
static_assert(sizeof(ChainCodeBlock) == 245776, "chain block layout");
static_assert(offsetof(ChainCodeBlock, points) == 122884, "chain points start after the reserved range");

// ---- Help memory ------------------------------------------------------------------

constexpr int kHelpSide = 712;   // the picture and a margin of 100 on every side
constexpr int kHelpOrigin = 356;  // centred (x, y) is column x + 356, row y + 356
constexpr int kHelpMin = -kHelpOrigin;
constexpr int kHelpMax = kHelpSide - kHelpOrigin - 1;  // 355

constexpr uint8_t kDark = 8;      // dark, not yet traced
constexpr uint8_t kBright = 247;
constexpr uint8_t kTraced = 0;    // traced, or the margin, or never filled
constexpr int kDarkBelow = 128;   // grey values below this are dark

// The start search reads two pixels left and one right of a scanned pixel,
// so a search rectangle must keep that far inside the help memory.
constexpr int kSearchMin = kHelpMin + 2;  // -354
constexpr int kSearchMax = kHelpMax - 1;  // 354

class HelpMemory {
public:
    HelpMemory() { cells_.fill(kTraced); }
    static constexpr bool inside(int x, int y) {
        return x >= kHelpMin && x <= kHelpMax && y >= kHelpMin && y <= kHelpMax;
    }
    // Callers keep (x, y) inside().
    uint8_t at(int x, int y) const { return cells_[index(x, y)]; }
    void set(int x, int y, uint8_t v) { cells_[index(x, y)] = v; }
    void clear() { cells_.fill(kTraced); }

private:
    static constexpr size_t index(int x, int y) {
        return static_cast<size_t>(y + kHelpOrigin) * kHelpSide + static_cast<size_t>(x + kHelpOrigin);
    }
    std::array<uint8_t, kHelpSide * kHelpSide> cells_;
};

// Fills the picture part of the help memory from a 512 x 512 bottom-up
// picture: dark below 128, bright otherwise. With a reference picture (same
// layout; null for none) each grey value g is corrected first:
// min(255, g * 255 / r), a reference byte below 10 counting as 1. The
// margin is not touched. Returns the number of dark pixels.
int32_t fillHelpMemory(HelpMemory& help, const uint8_t* picture, const uint8_t* reference);

// ---- Chain codes --------------------------------------------------------------------

struct ChainStep {
    int dx, dy;
    int next;  // the code tried after this one is refused
};
constexpr std::array<ChainStep, 8> kChainSteps = {{
    {1, 0, 1}, {1, 1, 2}, {0, 1, 3}, {-1, 1, 4}, {-1, 0, 5}, {-1, -1, 6}, {0, -1, 7}, {1, -1, 0},
}};
// After a successful step the follower turns back by one.
constexpr int turnedBack(int code) { return (code + 7) % 8; }

constexpr int kStartCode = 2;  // the follower first looks north
// Neighbours outside this range count as bright.
constexpr int kFollowMin = -255;
constexpr int kFollowMax = 255;

// The chain never runs past the block: at most this many steps after point 0.
constexpr int kMaxChainSteps = SEG_CHAIN_CAPACITY - 1;  // 10240
// Objects with at most this many chain points are skipped.
constexpr int kSmallObjectPoints = 150;
// Objects traced in one search at most; the last one is taken.
constexpr int kMaxAttempts = 100;

// The count of a block as the routines read it: limited to 0..10241 (a host
// may have written anything there).
int chainCount(const ChainCodeBlock& block);

// ---- Search -----------------------------------------------------------------------

struct PixelPoint {
    int x = 0, y = 0;
};

// A search rectangle, ordered: x from left to right, y from top to bottom.
struct SearchRect {
    int left = 0, right = 0, top = 0, bottom = 0;
};
// The ordered rectangle, or empty when a corner lies beyond -354..354.
std::optional<SearchRect> orderedRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2);

// The first left edge of a dark object in the rectangle: a dark pixel with a
// bright pixel on its left and a dark one on its right, rows scanned from
// the top, each from the left.
std::optional<PixelPoint> findStart(const HelpMemory& help, const SearchRect& r);

// Follows the boundary from start into block (count and points), marking the
// traced pixels. Ends when a step finds no neighbour, the chain closes on
// point 0, or it holds 10241 points. Returns the count.
int followBoundary(HelpMemory& help, PixelPoint start, ChainCodeBlock& block);

// Area (signed, the running-height sum of the codes), length (even codes 1,
// odd codes sqrt(2)) and form factor of the block's chain as singles.
struct ChainMeasures {
    float area = 0.0f;
    float length = 0.0f;
    float formFactor = 0.0f;
};
float chainArea(const ChainCodeBlock& block);
float chainLength(const ChainCodeBlock& block);
ChainMeasures measureChain(const ChainCodeBlock& block);

// What a search reports while it runs.
struct SearchHooks {
    std::function<void(const std::string&)> trace;  // one trace line
    std::function<void(int x, int y)> mark;         // null: no debug marks
};

enum class SearchOutcome {
    Found,          // a chain within the block's capacity
    ChainTooLong,   // the chain filled the block; the measures are still computed
    NoObject,       // no start pixel left
    RectOutside,    // a corner beyond -354..354
};

struct SearchResult {
    SearchOutcome outcome = SearchOutcome::NoObject;
    ChainMeasures measures;  // for Found and ChainTooLong
};

// The search of SEG_SEARCHOBJECTS after the block is made: up to 100
// attempts, each a start search and a boundary follow, until a chain of
// more than 150 points; then the measures.
SearchResult searchObjects(HelpMemory& help, int64_t x1, int64_t y1, int64_t x2, int64_t y2, ChainCodeBlock& block,
                           const SearchHooks& hooks);

// ---- Farthest point -------------------------------------------------------------------

struct FarthestPoint {
    int32_t x = 0, y = 0;
    int32_t distance = 0;
    bool found = false;
};
// The chain point farthest from (px, py) by rounded distance; the first of
// equal ones. mark (may be null) sees each new farthest point.
FarthestPoint farthestPoint(const ChainCodeBlock& block, int32_t px, int32_t py,
                            const std::function<void(int x, int y)>& mark);

// ---- Circle-fit input ------------------------------------------------------------------

constexpr int kFitListCapacity = 2001;
constexpr int kMaxFitCopied = 2000;      // points copied from the chain at most
constexpr int kLongChainFitPoints = 1998;  // points fitted of a chain of more than 2000

// Points of the chain the circle fit runs on: count - 1, or 1998 for a
// chain of more than 2000 points (may be below 3: the fit refuses it).
int fitPointCount(int count);

// ---- Trace text -----------------------------------------------------------------------

// Shortest decimal text that reads back as the same single.
std::string shortestText(float v);

}  // namespace seg
