#include "measure/KXSeg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "zvk_kxbd/gr.h"
#include "measure/mov_circle.h"
#include "picture/fgio.h"
#include "picture/led.h"
#include "picture/liblock.h"
#include "picture/mat.h"
#include "platform/exceptioninfo.h"
#include "platform/files.h"
#include "platform/numeric.h"
#include "platform/out_param.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace seg {

// ---- Help memory ------------------------------------------------------------------

int32_t fillHelpMemory(HelpMemory& help, const uint8_t* picture, const uint8_t* reference) {
    int32_t dark = 0;
    for (int y = fgio::kMinCoord; y <= fgio::kMaxCoord; ++y) {
        for (int x = fgio::kMinCoord; x <= fgio::kMaxCoord; ++x) {
            const int at = fgio::pixelAddress(x, y);
            int grey = picture[at];
            if (reference != nullptr) {
                int r = reference[at];
                if (r < led::kDimReference) r = 1;
                grey = std::min(255, grey * 255 / r);
            }
            const bool isDark = grey < kDarkBelow;
            help.set(x, y, isDark ? kDark : kBright);
            dark += isDark;
        }
    }
    return dark;
}

// ---- Chain codes --------------------------------------------------------------------

int chainCount(const ChainCodeBlock& block) { return std::clamp<int32_t>(block.count, 0, SEG_CHAIN_CAPACITY); }

namespace {

bool insideFollowRange(int x, int y) {
    return x >= kFollowMin && x <= kFollowMax && y >= kFollowMin && y <= kFollowMax;
}

// One step of the follower from (x, y): the neighbours from `code` on,
// turning on after each refusal. A neighbour is taken when it is dark, or
// traced and not the first one tried. When all eight are refused, the last
// one tried is marked traced.
bool followStep(HelpMemory& help, int& x, int& y, int& code, ChainCodeBlock& block, int& count) {
    int nx = x, ny = y;
    for (int tried = 0; tried < 8; ++tried) {
        const ChainStep& s = kChainSteps[code];
        nx = x + s.dx;
        ny = y + s.dy;
        const uint8_t v = insideFollowRange(nx, ny) ? help.at(nx, ny) : kBright;
        if (v == kDark || (v == kTraced && tried != 0)) {
            ChainCodePoint& p = block.points[count++];
            p.x = nx;
            p.y = ny;
            p.code = static_cast<uint8_t>(code);
            help.set(nx, ny, kTraced);
            x = nx;
            y = ny;
            code = turnedBack(code);
            return true;
        }
        code = s.next;
    }
    // The follow range lies one pixel inside the picture, the help memory a
    // hundred pixels outside it: the last neighbour is always in memory.
    help.set(nx, ny, kTraced);
    return false;
}

}  // namespace

int followBoundary(HelpMemory& help, PixelPoint start, ChainCodeBlock& block) {
    block.points[0] = ChainCodePoint{};
    block.points[0].x = start.x;
    block.points[0].y = start.y;
    int count = 1;
    int x = start.x, y = start.y, code = kStartCode;
    // Each pass appends one point; the count check keeps the chain inside the block.
    while (count <= kMaxChainSteps) {
        if (!followStep(help, x, y, code, block, count)) break;
        if (count == 2) block.points[0].code = static_cast<uint8_t>(code);
        const ChainCodePoint& last = block.points[count - 1];
        if (count > 3 && last.x == start.x && last.y == start.y) break;
    }
    block.count = count;
    return count;
}

float chainArea(const ChainCodeBlock& block) {
    // Term and height change of each code: the strip between the chain
    // and the height of point 0, taken at the height after the step.
    static constexpr int kTerm[8][2] = {{-1, 0}, {-1, -1}, {0, 0}, {1, 1}, {1, 0}, {1, -1}, {0, 0}, {-1, 1}};
    static constexpr int kHeightChange[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    const int n = chainCount(block);
    int64_t sum = 0;
    int64_t h = 0;
    for (int i = 0; i < n; ++i) {
        const int code = block.points[i].code & 7;
        sum += kTerm[code][0] * h + kTerm[code][1];
        h += kHeightChange[code];
    }
    return static_cast<float>(sum);
}

float chainLength(const ChainCodeBlock& block) {
    const int n = chainCount(block);
    int even = 0, odd = 0;
    for (int i = 0; i < n; ++i) ((block.points[i].code & 1) == 0 ? even : odd)++;
    return static_cast<float>(even + std::sqrt(2.0) * odd);
}

ChainMeasures measureChain(const ChainCodeBlock& block) {
    // The factor the system has always used, not 4 pi to full precision.
    constexpr double kFourPi = 12.566;
    ChainMeasures m;
    m.area = chainArea(block);
    m.length = chainLength(block);
    const double l = m.length;
    m.formFactor = l > 0.0 ? static_cast<float>(kFourPi * m.area / (l * l)) : 0.0f;
    return m;
}

// ---- Search -----------------------------------------------------------------------

std::optional<SearchRect> orderedRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    for (int64_t v : {x1, y1, x2, y2})
        if (v < kSearchMin || v > kSearchMax) return std::nullopt;
    SearchRect r;
    r.left = static_cast<int>(std::min(x1, x2));
    r.right = static_cast<int>(std::max(x1, x2));
    r.top = static_cast<int>(std::max(y1, y2));
    r.bottom = static_cast<int>(std::min(y1, y2));
    return r;
}

std::optional<PixelPoint> findStart(const HelpMemory& help, const SearchRect& r) {
    // The previous value carries over from the end of one row to the start of the next.
    int previous = help.at(r.left, r.top);
    for (int y = r.top; y >= r.bottom; --y) {
        for (int x = r.left; x <= r.right; ++x) {
            const int v = help.at(x, y);
            if (v != 0 && previous != 0 && v != previous) {
                const int c = previous < v ? x - 1 : x;
                if (help.at(c - 1, y) == kBright && help.at(c, y) == kDark && help.at(c + 1, y) == kDark)
                    return PixelPoint{c, y};
            }
            previous = v;
        }
    }
    return std::nullopt;
}

SearchResult searchObjects(HelpMemory& help, int64_t x1, int64_t y1, int64_t x2, int64_t y2, ChainCodeBlock& block,
                           const SearchHooks& hooks) {
    SearchResult result;
    const auto rect = orderedRect(x1, y1, x2, y2);
    if (!rect) {
        result.outcome = SearchOutcome::RectOutside;
        return result;
    }
    int count = 0;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const auto start = findStart(help, *rect);
        if (!start) {
            hooks.trace("first: none");
            result.outcome = SearchOutcome::NoObject;
            return result;
        }
        hooks.trace("first: " + std::to_string(start->x) + " " + std::to_string(start->y));
        if (hooks.mark) hooks.mark(start->x, start->y);
        // A traced outline is marked and cannot start again, so small
        // objects are passed over one attempt each.
        count = followBoundary(help, *start, block);
        if (count > kSmallObjectPoints) break;
    }
    hooks.trace("last: " + std::to_string(count));
    result.outcome = count > kMaxChainSteps ? SearchOutcome::ChainTooLong : SearchOutcome::Found;
    result.measures = measureChain(block);
    hooks.trace("A: " + shortestText(result.measures.area));
    hooks.trace("L: " + shortestText(result.measures.length));
    hooks.trace("ff: " + shortestText(result.measures.formFactor));
    return result;
}

// ---- Farthest point -------------------------------------------------------------------

FarthestPoint farthestPoint(const ChainCodeBlock& block, int32_t px, int32_t py,
                            const std::function<void(int x, int y)>& mark) {
    FarthestPoint best;
    const int n = chainCount(block);
    for (int i = 0; i < n; ++i) {
        const ChainCodePoint& p = block.points[i];
        const int32_t d = mat::pointDistance(p.x, p.y, px, py);
        if (d > best.distance) {
            best = FarthestPoint{p.x, p.y, d, true};
            if (mark) mark(p.x, p.y);
        }
    }
    return best;
}

int fitPointCount(int count) { return count > kMaxFitCopied ? kLongChainFitPoints : count - 1; }

std::string shortestText(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace seg

// ---- The library's segmentation state (library lock held) ------------------------

namespace {

using seg::HelpMemory;

// Outstanding blocks a host may hold at once; each is 240 KiB, so a host
// that never frees its blocks stops at 60 MiB with "no memory" (-3).
constexpr size_t kMaxLiveBlocks = 256;

// Colour indices of the debug marks: the start point, the farthest points.
constexpr int kStartMarkColour = 1;     // red
constexpr int kFarthestMarkColour = 2;  // green
constexpr int kMarkRadius = 3;

HelpMemory& helpMemory() {
    static HelpMemory* memory = new HelpMemory();  // lives as long as the library
    return *memory;
}

// The circle-fit list SEG_BERRADI fills.
SubpixelPoint* fitList() {
    static SubpixelPoint* list = new SubpixelPoint[seg::kFitListCapacity]();
    return list;
}

struct LiveBlock {
    intptr_t handle;
    std::unique_ptr<ChainCodeBlock> block;
};

// Blocks handed out and not yet freed; handles count up from 1 and are
// never used twice.
struct BlockRegistry {
    std::vector<LiveBlock> live;
    intptr_t nextHandle = 1;
};

BlockRegistry& registry() {
    static BlockRegistry* r = new BlockRegistry();
    return *r;
}

// A new zeroed block, registered; null without memory or at the limit.
LiveBlock* newBlock() {
    BlockRegistry& reg = registry();
    if (reg.live.size() >= kMaxLiveBlocks) return nullptr;
    std::unique_ptr<ChainCodeBlock> block(new (std::nothrow) ChainCodeBlock());
    if (!block) return nullptr;
    reg.live.push_back({reg.nextHandle++, std::move(block)});
    return &reg.live.back();
}

// The block behind a pointer a host gives back; null when it is not one of ours.
ChainCodeBlock* liveBlock(ChainCodeBlock* const* pointer) {
    if (pointer == nullptr || *pointer == nullptr) return nullptr;
    for (const LiveBlock& b : registry().live)
        if (b.block.get() == *pointer) return b.block.get();
    return nullptr;
}

void freeBlock(intptr_t handle) {
    auto& live = registry().live;
    live.erase(std::remove_if(live.begin(), live.end(), [&](const LiveBlock& b) { return b.handle == handle; }),
               live.end());
}

// Appends one line to the trace file, made when missing (never through a
// link), and closes it again, so every line is on disk when the call ends.
void WriteSegTrace(const std::string& text) {
    plat::appendToLog(plat::fixedPath("C:\\seglog.txt"), text + "\n");
}

int debugLevel() { return plat::profileInt("SYSTEM", "KD11", 0); }

std::function<void(int, int)> marker(int level, int colour) {
    if (level <= 0) return nullptr;
    return [colour](int x, int y) { GR_DRAWDEBUGCIRCLE(x, y, kMarkRadius, colour, 0.0, 0.0); };
}

}  // namespace

using plat::put;

extern "C" {

// SEG_FILLHSP ("fill help memory"): binarises the active calculation buffer.
ZVK_KXBD_API int32_t SEG_FILLHSP(int32_t flag) {
    return exinfo::guardedExport("SEG_FILLHSP", int32_t{0}, [&] {
        kxb::LibGuard lock;
        WriteSegTrace("FillhspA");
        // The live thread writes buffer 1 between passes: work on a copy.
        std::vector<uint8_t> picture(fgio::kPictureBytes, 0);
        if (const uint8_t* active = fgio::activeBuffer()) std::memcpy(picture.data(), active, fgio::kPictureBytes);
        std::vector<uint8_t> reference;
        if (flag == 0) {
            if (const uint8_t* ref = led::referencePicture()) reference.assign(ref, ref + fgio::kPictureBytes);
        }
        const int32_t dark =
            seg::fillHelpMemory(helpMemory(), picture.data(), reference.empty() ? nullptr : reference.data());
        WriteSegTrace("FillhspE");
        return dark;
    });
}

// SEG_SEARCHOBJECTS ("search objects"): the first large dark object in a
// rectangle as a chain code.
ZVK_KXBD_API int32_t SEG_SEARCHOBJECTS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ChainCodeBlock** block,
                                       intptr_t* handle, float* area, float* length, float* formFactor) {
    return exinfo::guardedExport("SEG_SEARCHOBJECTS", int32_t{-1}, [&]() -> int32_t {
        kxb::LibGuard lock;
        const int level = debugLevel();
        WriteSegTrace("SEG_SearchObjects ");
        // A block the host cannot be told about could never be freed.
        if (block == nullptr || handle == nullptr) return -1;
        LiveBlock* made = newBlock();
        if (made == nullptr) return -3;
        *block = made->block.get();
        *handle = made->handle;
        WriteSegTrace("mem: " + std::to_string(reinterpret_cast<uintptr_t>(made->block.get())) + " " +
                      std::to_string(made->handle));
        seg::SearchHooks hooks;
        hooks.trace = WriteSegTrace;
        hooks.mark = marker(level, kStartMarkColour);
        const seg::SearchResult r = seg::searchObjects(helpMemory(), x1, y1, x2, y2, *made->block, hooks);
        if (r.outcome == seg::SearchOutcome::NoObject || r.outcome == seg::SearchOutcome::RectOutside) return -1;
        put(area, r.measures.area);
        put(length, r.measures.length);
        put(formFactor, r.measures.formFactor);
        return r.outcome == seg::SearchOutcome::Found ? 0 : -1;
    });
}

// SEG_BERRADI ("compute radius"): circle fit over a chain.
ZVK_KXBD_API int32_t SEG_BERRADI(ChainCodeBlock* const* block, float* radius, float* centreX, float* centreY,
                                 float* largestDeviation) {
    put(radius, 0.0f);
    put(centreX, 0.0f);
    put(centreY, 0.0f);
    put(largestDeviation, 0.0f);
    return exinfo::guardedExport("SEG_BERRADI", int32_t{-1}, [&]() -> int32_t {
        kxb::LibGuard lock;
        const int level = debugLevel();
        WriteSegTrace("SEG_BerRadiA");
        int32_t result = -1;
        if (const ChainCodeBlock* chain = liveBlock(block)) {
            const int count = seg::chainCount(*chain);
            SubpixelPoint* list = fitList();
            const int copied = std::min(count, seg::kMaxFitCopied);
            for (int i = 0; i < copied; ++i)
                list[i] = {static_cast<float>(chain->points[i].x), static_cast<float>(chain->points[i].y)};
            mov::CircleFit fit;
            if (mov::fitCircle(list, seg::fitPointCount(count), level, fit) == mov::Outcome::Found) {
                put(radius, fit.r);
                put(centreX, fit.cx);
                put(centreY, fit.cy);
                put(largestDeviation, fit.largestDeviation);
                result = 0;
            }
        }
        WriteSegTrace("SEG_BerRadiE");
        return result;
    });
}

// SEG_MAXDIST ("maximal distance"): the chain point farthest from a point.
ZVK_KXBD_API int32_t SEG_MAXDIST(ChainCodeBlock* const* block, float x, float y, float* outX, float* outY,
                                 float* distance) {
    put(outX, 0.0f);
    put(outY, 0.0f);
    put(distance, 0.0f);
    return exinfo::guardedExport("SEG_MAXDIST", int32_t{-1}, [&]() -> int32_t {
        kxb::LibGuard lock;
        const int level = debugLevel();
        WriteSegTrace("SEG_MaxdistA");
        int32_t result = -1;
        const ChainCodeBlock* chain = liveBlock(block);
        if (chain != nullptr && std::isfinite(x) && std::isfinite(y)) {
            const seg::FarthestPoint p = seg::farthestPoint(*chain, plat::roundToInt(x), plat::roundToInt(y),
                                                            marker(level, kFarthestMarkColour));
            if (p.found) {
                put(outX, static_cast<float>(p.x));
                put(outY, static_cast<float>(p.y));
                put(distance, static_cast<float>(p.distance));
            }
            result = 0;
        }
        WriteSegTrace("SEG_MaxdistE");
        return result;
    });
}

// SEG_FREEKC ("free chain code"): frees a block this library handed out.
ZVK_KXBD_API void SEG_FREEKC(ChainCodeBlock* const* /*block: not read*/, const intptr_t* handle) {
    exinfo::guardedExportVoid("SEG_FREEKC", [&] {
        kxb::LibGuard lock;
        WriteSegTrace("SEG_FreeKCA");
        if (handle != nullptr) freeBlock(*handle);
        WriteSegTrace("SEG_FreeKCE");
    });
}

}  // extern "C"
