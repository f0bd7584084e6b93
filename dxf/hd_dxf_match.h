// Chain matching: where a host's point sequence lies along the store's point
// chain (display pixels as last drawn), and the mean offset between the two.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/image.h"

namespace hd {

inline constexpr int32_t kMaxDiffVectors = 299;
inline constexpr int32_t kDiffVectorStep = 10;
inline constexpr int32_t kNoChainMatch = 402;

// DiffVectorList: vector m (1, 2, ...) of a sequence P from start s is
// P[s] - P[s + 10 m], taken while s + 10 m <= last - 2 (at most 299), and
// carries the index s + 10 (m - 1).
struct DiffVectorList {
    struct Entry {
        int32_t index = 0;
        float dx = 0.0f;
        float dy = 0.0f;
    };
    std::array<Entry, kMaxDiffVectors> entries{};
    int32_t count = 0;
};
DiffVectorList BuildVectorList(std::span<const plat::Point> points, int32_t start);

// Shapes agree when both lists have 3 vectors or more and the summed
// differences of the first min(count) vectors, divided by that number plus
// one, lie below the tolerance in x and in y. On a match the pair of indexes
// (a's, b's) where the x difference is smallest first.
struct ListMatch {
    int32_t indexA = 0;
    int32_t indexB = 0;
};
bool CompareVectorLists(const DiffVectorList& a, const DiffVectorList& b, double tolerance, ListMatch& match);

// The tolerance of a call: 3 on the first call of a series (counter 1), else
// 2; maxMyDiff div 2 when larger; at zoom above 1, round(0.6 t zoom).
int32_t ChainMatchTolerance(int32_t counter, int32_t maxMyDiff, double zoom);

// HD_SMDD: 0 with the mean offset (host - chain in x, chain - host in y,
// divided by the zoom factor) or 402 with (0, 0). The counter is raised to 1
// when below and advanced after every search.
int32_t SearchMinDxfDist(std::span<const plat::Point> host, float& dx, float& dy, int32_t& counter);
// The same over a host's int32 (x, y) pairs, indexes 0..lastIndex; any null
// argument gives 402 (the offsets that are given set to 0).
int32_t SearchHostPoints(const int32_t* points, int32_t lastIndex, float* dx, float* dy, int32_t* counter);

}  // namespace hd
