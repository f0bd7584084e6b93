// Chain matching (dxf/hd_dxf_match.h).
#include "dxf/hd_dxf_match.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zvk_kxbd/dxf.h"
#include "zvk_kxbd/gr.h"
#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/numeric.h"
#include "platform/profile.h"

namespace hd {

namespace {

// Draws a debug circle for a point, with x moved left by 256 and y mirrored about 256.
void debugMark(const plat::Point& p, int32_t colourIndex) {
    GR_DRAWDEBUGCIRCLE(p.x - 256, 256 - p.y, 3, colourIndex, 0.0, 0.0);
}

// Non-owning views of the host and chain points, so that slide can choose which one moves; chain
// views the local copy in SearchMinDxfDist and is valid only during that call.
struct Sequences {
    std::span<const plat::Point> host;
    std::span<const plat::Point> chain;
};

// Slides `slid` (host when slidIsHost) from start 0 to its last index against
// the other sequence's list from start 0.
bool slide(const Sequences& seq, bool slidIsHost, double tolerance, int32_t dbg, ListMatch& match) {
    const std::span<const plat::Point> slid = slidIsHost ? seq.host : seq.chain;
    const std::span<const plat::Point> fixed = slidIsHost ? seq.chain : seq.host;
    // Debug level above 300 marks the fixed sequence's start, and then each start tried on the
    // sliding one.
    if (dbg > 300 && !fixed.empty()) debugMark(fixed[0], 3);
    const DiffVectorList fixedList = BuildVectorList(fixed, 0);
    // The fixed list is built once from index 0, and the sliding list is rebuilt for each start s;
    // the first start whose lists agree ends the search.
    for (size_t s = 0; s < slid.size(); ++s) {
        if (dbg > 300) debugMark(slid[s], 3);
        const DiffVectorList slidList = BuildVectorList(slid, static_cast<int32_t>(s));
        // The host's list is always passed as a, so match.indexA indexes host and indexB indexes
        // chain whichever sequence slides; the averaging in SearchMinDxfDist depends on this.
        if (slidIsHost ? CompareVectorLists(slidList, fixedList, tolerance, match)
                       : CompareVectorLists(fixedList, slidList, tolerance, match))
            return true;
    }
    return false;
}

}  // namespace

DiffVectorList BuildVectorList(std::span<const plat::Point> points, int32_t start) {
    DiffVectorList list;
    const int64_t last = static_cast<int64_t>(points.size()) - 1;
    // A start outside the points yields count 0, which CompareVectorLists rejects.
    if (start < 0 || start > last) return list;
    const plat::Point& p0 = points[static_cast<size_t>(start)];
    for (int64_t m = 1; list.count < kMaxDiffVectors; ++m) {
        const int64_t at = start + kDiffVectorStep * m;
        // Example: 25 points (last 24) from start 0 give indexes 10 and 20, then stop at 30 > 22,
        // so only 2 vectors, too few to match.
        if (at > last - 2) break;
        const plat::Point& p = points[static_cast<size_t>(at)];
        DiffVectorList::Entry& e = list.entries[static_cast<size_t>(list.count++)];
        // The stored index is the vector's earlier end: start itself for m = 1.
        e.index = static_cast<int32_t>(at - kDiffVectorStep);
        e.dx = static_cast<float>(static_cast<double>(p0.x) - p.x);
        e.dy = static_cast<float>(static_cast<double>(p0.y) - p.y);
    }
    return list;
}

bool CompareVectorLists(const DiffVectorList& a, const DiffVectorList& b, double tolerance, ListMatch& match) {
    // Lists too short leave match untouched.
    if (a.count < 3 || b.count < 3) return false;
    const int32_t n = std::min(a.count, b.count);
    double sumX = 0.0, sumY = 0.0;
    double smallest = 0.0;
    ListMatch candidate;
    for (int32_t i = 0; i < n; ++i) {
        const auto& ea = a.entries[static_cast<size_t>(i)];
        const auto& eb = b.entries[static_cast<size_t>(i)];
        const double ex = std::fabs(static_cast<double>(ea.dx) - eb.dx);
        const double ey = std::fabs(static_cast<double>(ea.dy) - eb.dy);
        sumX += ex;
        sumY += ey;
        // Only a strictly smaller x difference replaces the candidate, so ties keep the earlier
        // pair.
        if (i == 0 || ex < smallest) {
            smallest = ex;
            candidate = {ea.index, eb.index};
        }
    }
    // The sums are divided by one more than the number of pairs compared.
    if (sumX / (n + 1) < tolerance && sumY / (n + 1) < tolerance) {
        match = candidate;
        return true;
    }
    return false;
}

int32_t ChainMatchTolerance(int32_t counter, int32_t maxMyDiff, double zoom) {
    // Example: counter 1 and maxMyDiff 10 give 5; at zoom 2 that becomes round(0.6 * 5 * 2) = 6.
    int32_t t = counter == 1 ? 3 : 2;
    if (maxMyDiff / 2 > t) t = maxMyDiff / 2;
    if (zoom > 1.0) t = plat::roundToInt(0.6 * t * zoom);
    return t;
}

int32_t SearchMinDxfDist(std::span<const plat::Point> host, float& dx, float& dy, int32_t& counter) {
    dx = 0.0f;
    dy = 0.0f;
    if (counter < 1) counter = 1;
    std::vector<plat::Point> chain;
    double zoom = 1.0;
    {
        kxb::LibGuard guard;
        scro::EnsureStarted();
        const scro::ScreenObjectStore& st = scro::Store();
        const int32_t count = std::min(st.chainCount, scro::kMaxPoints);
        // Without a chain the offsets stay 0 and counter is not advanced.
        if (count <= 0) return kNoChainMatch;
        // The chain is copied under the library lock, so the matching below works on a snapshot.
        chain.assign(st.chainPixels.begin(), st.chainPixels.begin() + count);
        zoom = scro::zoomDivisor();
    }
    const int32_t dbg = plat::profileInt("DXF", "dbgDXF", 0);
    // maxMyDiff is floored at 2, so it never lowers the tolerance below its base of 2 or 3.
    const int32_t maxMyDiff = std::max(plat::profileInt("DXF", "maxMyDiff", 10), 2);
    const double tolerance = ChainMatchTolerance(counter, maxMyDiff, zoom);

    const Sequences seq{host, chain};
    const bool hostLonger = host.size() >= chain.size();
    ListMatch match;
    // The longer sequence slides first against the shorter; only if that fails does the other one
    // slide.
    const bool found = slide(seq, hostLonger, tolerance, dbg, match) ||
                       slide(seq, !hostLonger, tolerance, dbg, match);
    // Advanced on success and on failure, saturating at INT32_MAX.
    if (counter < INT32_MAX) ++counter;
    if (!found) return kNoChainMatch;

    double sumX = 0.0, sumY = 0.0;
    int64_t pairs = 0;
    // Points are paired one-to-one from the matched indexes until either sequence ends.
    for (size_t i = static_cast<size_t>(match.indexA), j = static_cast<size_t>(match.indexB);
         i < host.size() && j < chain.size(); ++i, ++j, ++pairs) {
        sumX += static_cast<double>(host[i].x) - chain[j].x;
        sumY += static_cast<double>(host[i].y) - chain[j].y;
        if (dbg > 200) {
            debugMark(host[i], 1);
            debugMark(chain[j], 2);
        }
    }
    if (pairs == 0) return kNoChainMatch;  // unreachable: the matched indexes lie inside both
    dx = static_cast<float>(sumX / static_cast<double>(pairs) / zoom);
    // y is negated, and both means are divided by the zoom divisor.
    dy = static_cast<float>(-(sumY / static_cast<double>(pairs)) / zoom);
    return 0;
}

}  // namespace hd

// ---- Export ----------------------------------------------------------------------------

namespace hd {

int32_t SearchHostPoints(const int32_t* points, int32_t lastIndex, float* dx, float* dy, int32_t* counter) {
    if (dx) *dx = 0.0f;
    if (dy) *dy = 0.0f;
    if (!points || !dx || !dy || !counter) return kNoChainMatch;
    static_assert(sizeof(plat::Point) == 2 * sizeof(int32_t), "host points are int32 pairs");
    // A negative lastIndex gives an empty host, which cannot match and returns 402.
    const size_t count = lastIndex >= 0 ? static_cast<size_t>(lastIndex) + 1 : 0;
    // Relies on the static_assert: the int32 array is read as consecutive (x, y) points.
    const std::span<const plat::Point> host(reinterpret_cast<const plat::Point*>(points), count);
    return SearchMinDxfDist(host, *dx, *dy, *counter);
}

}  // namespace hd

extern "C" {

// HD_SMDD ("search the minimal DXF distance").
ZVK_KXBD_API int32_t HD_SMDD(const int32_t* points, int32_t lastIndex, float* dx, float* dy, int32_t* counter) {
    return exinfo::guardedExport("HD_SMDD", hd::kNoChainMatch,
                                 [&] { return hd::SearchHostPoints(points, lastIndex, dx, dy, counter); });
}

}  // extern "C"
