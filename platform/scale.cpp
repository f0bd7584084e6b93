#include "platform/scale.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace plat::detail {

namespace {

// Source column of target column i (0-based inside the target rectangle):
// the source pixel under the target pixel's centre.
inline int64_t nearestIndex(int64_t i, int64_t srcSize, int64_t dstSize) {
    return ((2 * i + 1) * srcSize) / (2 * dstSize);
}

// Target pixels whose centre maps into the source range [a, b) of a source
// rectangle starting at s0 of size sn, drawn over a target rectangle starting
// at d0 of size dn: the half-open range of target coordinates.
void coveredRange(int a, int b, int s0, int sn, int d0, int dn, int& lo, int& hi) {
    const double scale = static_cast<double>(dn) / sn;
    lo = static_cast<int>(std::ceil(d0 + (a - s0) * scale - 0.5));
    hi = static_cast<int>(std::ceil(d0 + (b - s0) * scale - 0.5));
}

template <class FetchRow>
Rect nearestScale(FetchRow fetchRow, int srcW, int srcH, const Rect& src, uint32_t* target, int stride,
                  const Rect& dst, const Rect& clip) {
    Rect area = dst.intersected(clip);
    if (area.empty()) return {};
    // Source columns grow with target columns, so the target columns whose
    // source lies inside the source form one run.
    std::vector<int> xmap;
    xmap.reserve(static_cast<size_t>(area.width()));
    int firstX = area.right;
    for (int x = area.left; x < area.right; ++x) {
        const int64_t sx = src.left + nearestIndex(x - dst.left, src.width(), dst.width());
        if (sx < 0 || sx >= srcW) continue;
        if (xmap.empty()) firstX = x;
        xmap.push_back(static_cast<int>(sx));
    }
    if (xmap.empty()) return {};
    area.left = firstX;
    area.right = firstX + static_cast<int>(xmap.size());
    Rect written;
    for (int y = area.top; y < area.bottom; ++y) {
        const int64_t sy = src.top + nearestIndex(y - dst.top, src.height(), dst.height());
        if (sy < 0 || sy >= srcH) continue;
        fetchRow(static_cast<int>(sy), xmap.data(), target + static_cast<size_t>(y) * stride + area.left, area.width());
        written = written.united(Rect{area.left, y, area.right, y + 1});
    }
    return written;
}

Rect smoothScale(const ScaleSource& from, const Rect& src, uint32_t* target, int stride, const Rect& dst,
                 const Rect& clip) {
    const Rect s = src.intersected(Rect{0, 0, from.width, from.height});
    if (s.empty()) return {};
    Rect covered;
    coveredRange(s.left, s.right, src.left, src.width(), dst.left, dst.width(), covered.left, covered.right);
    coveredRange(s.top, s.bottom, src.top, src.height(), dst.top, dst.height(), covered.top, covered.bottom);
    const Rect area = covered.intersected(dst).intersected(clip);
    if (area.empty()) return {};

    // cairo only reads the source surface; it takes a non-const pointer.
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(from.pixels)), CAIRO_FORMAT_RGB24, from.width,
        from.height, from.strideWords * 4);
    cairo_surface_t* out = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target + static_cast<size_t>(area.top) * stride + area.left),
        CAIRO_FORMAT_RGB24, area.width(), area.height(), stride * 4);
    cairo_t* cr = cairo_create(out);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    const double kx = static_cast<double>(src.width()) / dst.width();
    const double ky = static_cast<double>(src.height()) / dst.height();
    cairo_matrix_t m;
    cairo_matrix_init(&m, kx, 0, 0, ky, src.left + (area.left - dst.left) * kx, src.top + (area.top - dst.top) * ky);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    cairo_surface_destroy(out);
    cairo_surface_destroy(source);
    return area;
}

bool usableRects(const Rect& src, const Rect& dst) {
    return src.width() > 0 && src.height() > 0 && dst.width() > 0 && dst.height() > 0;
}

}  // namespace

namespace {

// Equal source and target sizes: every target pixel takes the source pixel
// at the same offset (what nearestScale would pick), so whole rows are copied.
Rect copyUnscaled(const ScaleSource& from, const Rect& src, uint32_t* target, int stride, const Rect& dst,
                  const Rect& clip) {
    const int64_t offX = int64_t{src.left} - dst.left, offY = int64_t{src.top} - dst.top;
    const Rect inSource{static_cast<int>(std::clamp<int64_t>(-offX, INT32_MIN, INT32_MAX)),
                        static_cast<int>(std::clamp<int64_t>(-offY, INT32_MIN, INT32_MAX)),
                        static_cast<int>(std::clamp<int64_t>(from.width - offX, INT32_MIN, INT32_MAX)),
                        static_cast<int>(std::clamp<int64_t>(from.height - offY, INT32_MIN, INT32_MAX))};
    const Rect area = dst.intersected(clip).intersected(inSource);
    if (area.empty()) return {};
    for (int y = area.top; y < area.bottom; ++y) {
        const uint32_t* in = from.pixels + static_cast<size_t>(y + offY) * from.strideWords + (area.left + offX);
        uint32_t* out = target + static_cast<size_t>(y) * stride + area.left;
        // The high byte of these pixels is undefined; it travels as it is.
        std::memcpy(out, in, static_cast<size_t>(area.width()) * 4);
    }
    return area;
}

}  // namespace

Rect scaleInto(const ScaleSource& from, const Rect& src, uint32_t* target, int stride, const Rect& dst,
               const Rect& clip, StretchMode mode) {
    if (!usableRects(src, dst) || !from.pixels) return {};
    if (mode == StretchMode::Smooth) return smoothScale(from, src, target, stride, dst, clip);
    if (src.width() == dst.width() && src.height() == dst.height())
        return copyUnscaled(from, src, target, stride, dst, clip);
    auto fetch = [&](int sy, const int* xmap, uint32_t* out, int n) {
        const uint32_t* row = from.pixels + static_cast<size_t>(sy) * from.strideWords;
        for (int i = 0; i < n; ++i) out[i] = row[xmap[i]] | 0xFF000000u;
    };
    return nearestScale(fetch, from.width, from.height, src, target, stride, dst, clip);
}

Rect scaleInto(const IndexedSource& from, const Rect& src, uint32_t* target, int stride, const Rect& dst,
               const Rect& clip, StretchMode mode) {
    if (!usableRects(src, dst) || !from.dib || !from.lut) return {};
    const DibView& dib = *from.dib;
    if (mode == StretchMode::Smooth) {
        // Through the colour table first, then smoothed like a 32-bit picture.
        const Rect s = src.intersected(Rect{0, 0, dib.width, dib.rows()});
        if (s.empty()) return {};
        std::vector<uint32_t> expanded(static_cast<size_t>(s.width()) * static_cast<size_t>(s.height()));
        for (int y = s.top; y < s.bottom; ++y) {
            const uint8_t* row = dib.row(y);
            uint32_t* out = expanded.data() + static_cast<size_t>(y - s.top) * s.width();
            for (int x = s.left; x < s.right; ++x) out[x - s.left] = from.lut[row[x]];
        }
        ScaleSource part{expanded.data(), s.width(), s.height(), s.width()};
        const Rect shifted{src.left - s.left, src.top - s.top, src.right - s.left, src.bottom - s.top};
        return smoothScale(part, shifted, target, stride, dst, clip);
    }
    auto fetch = [&](int sy, const int* xmap, uint32_t* out, int n) {
        const uint8_t* row = dib.row(sy);
        const uint32_t* lut = from.lut;
        for (int i = 0; i < n; ++i) out[i] = lut[row[xmap[i]]];
    };
    return nearestScale(fetch, dib.width, dib.rows(), src, target, stride, dst, clip);
}

}  // namespace plat::detail
