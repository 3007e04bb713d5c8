#include "SmoothLine.h"

#include "Portability.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#if VARNEL_X86_SIMD
#include <emmintrin.h>
#endif

namespace varnel {

namespace {

// Bands of at most this many cells: a shape the size of a large layer needs no buffer its size.
// An outline of many edges (CoverEdges) walks them all in each band: its bands are larger.
constexpr std::int64_t MostCells = std::int64_t(1) << 18, MostEdgeCells = std::int64_t(1) << 21;

}  // namespace

bool TCoverage::StrokeCorners(double x1, double y1, double x2, double y2, double width, int layerWidth, int layerHeight,
                              TCoveragePoint* corners)
{
    // Cut to a band wide enough that the cut ends' edges lie off the layer.
    const double margin = width + 2;
    if (!ClipToBand(x1, y1, x2, y2, -margin, layerWidth + margin, -margin, layerHeight + margin))
        return false;
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0))
        return false;
    const double half = width / 2;
    const double nx = -dy / length * half, ny = dx / length * half;
    corners[0] = {x1 + nx, y1 + ny}, corners[1] = {x2 + nx, y2 + ny}, corners[2] = {x2 - nx, y2 - ny};
    corners[3] = {x1 - nx, y1 - ny};
    return true;
}

void TCoverage::Line(const DirectPixels& target, double x1, double y1, double x2, double y2, double width,
                     std::uint32_t colour, const TCoverageFilter& filter)
{
    if (TCoveragePoint corners[4]; StrokeCorners(x1, y1, x2, y2, width, target.width, target.height, corners))
        Fill(target, corners, colour, filter);
}

void TCoverage::GatherLine(const TCoverageBytes& target, double x1, double y1, double x2, double y2, double width)
{
    TCoveragePoint corners[4];
    if (!target.bytes || !StrokeCorners(x1, y1, x2, y2, width, target.width, target.height, corners))
        return;
    Shape(target.width, target.height, corners, [&](int x, int y, std::uint32_t cover) {
        std::uint8_t& byte = target.bytes[std::ptrdiff_t(y) * target.perLine + x];
        byte = Gathered(byte, cover);
    });
}

VARNEL_ALWAYS_INLINE inline const TCoverage::Stamp* TCoverage::TintedStamp(unsigned insideX, unsigned insideY, TPoint from,
                                                                          std::int64_t dx, std::int64_t dy, int width)
{
    // Unsigned, each a range test in one: dx and dy within the reach, from at least the margin
    // inside the layer.
    constexpr int margin = StampReach + 2;
    if (!(std::uint64_t(dx + StampReach) <= 2 * StampReach && std::uint64_t(dy + StampReach) <= 2 * StampReach
          && unsigned(width - 1) < unsigned(StampWidths) && unsigned(from.X) - unsigned(margin) < insideX
          && unsigned(from.Y) - unsigned(margin) < insideY)) [[unlikely]]
        return nullptr;
    constexpr int side = 2 * StampReach + 1;
    const std::size_t slot = std::size_t(((dy + StampReach) * side + dx + StampReach) * StampWidths + width - 1);
    if (slot < stamps_.size())
        if (const Stamp* stamp = stamps_[slot].get(); stamp && stamp->tinted == tint_) [[likely]]
            return stamp;
    return ReadyStamp(int(dx), int(dy), width);
}

VARNEL_NOINLINE const TCoverage::Stamp* TCoverage::ReadyStamp(int dx, int dy, int width)
{
    Stamp& stamp = MadeStamp(dx, dy, width);
    if (stamp.tinted != tint_) {
        const std::size_t count = stamp.pixels.size();
        stamp.groups.resize((count + 3) / 4);
        for (std::size_t k = 0; k < 4 * stamp.groups.size(); ++k) {
            const StampPixel& p = stamp.pixels[std::min(k, count - 1)];
            StampGroup& g = stamp.groups[k / 4];
            g.offsets[k % 4] = std::int32_t(p.dy * tintPerLine_ + p.dx);
            g.sources[k % 4] = ByteMul(tintColour_, p.cover);
            g.keeps[k % 4] = (255 - (g.sources[k % 4] >> 24)) * 0x0001000100010001u;
        }
        stamp.tinted = tint_;
    }
    return &stamp;
}

// Over of each pixel's share of the colour at its place from at. With SSE2, four pixels at a
// step, each byte's product rounded as ByteMul rounds it (in 16-bit lanes, which it never
// overflows): the same bytes. A stamp's pixels are distinct, so no step reads what it writes.
VARNEL_ALWAYS_INLINE inline void TCoverage::Stamped(std::uint32_t* at, const Stamp& stamp)
{
#if VARNEL_X86_SIMD
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80);
    for (const StampGroup& g : stamp.groups) {
        std::uint32_t* const p0 = at + g.offsets[0];
        std::uint32_t* const p1 = at + g.offsets[1];
        std::uint32_t* const p2 = at + g.offsets[2];
        std::uint32_t* const p3 = at + g.offsets[3];
        const __m128i pixels = _mm_set_epi32(int(*p3), int(*p2), int(*p1), int(*p0));
        const __m128i keep01 = _mm_load_si128(reinterpret_cast<const __m128i*>(g.keeps));
        const __m128i keep23 = _mm_load_si128(reinterpret_cast<const __m128i*>(g.keeps + 2));
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), keep01);
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), keep23);
        lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), half), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), half), 8);
        const __m128i out = _mm_add_epi32(_mm_packus_epi16(lo, hi), _mm_load_si128(reinterpret_cast<const __m128i*>(g.sources)));
        *p0 = std::uint32_t(_mm_cvtsi128_si32(out));
        *p1 = std::uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 0x55)));
        *p2 = std::uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 0xAA)));
        *p3 = std::uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 0xFF)));
    }
#else
    for (std::size_t k = 0, count = stamp.pixels.size(); k < count; ++k) {
        const StampGroup& g = stamp.groups[k / 4];
        std::uint32_t& pixel = at[g.offsets[k % 4]];
        pixel = g.sources[k % 4] + ByteMul(pixel, 255 - (g.sources[k % 4] >> 24));
    }
#endif
}

void TCoverage::PixelLine(const DirectPixels& target, TPoint from, TPoint to, int width, std::uint32_t colour,
                          const TCoverageFilter& filter)
{
    const std::int64_t dx = std::int64_t(to.X) - from.X, dy = std::int64_t(to.Y) - from.Y;
    if (dx == 0 && dy == 0)
        return;
    Tint(colour, target.perLine);
    if (const Stamp* stamp = TintedStamp(Inside(target.width), Inside(target.height), from, dx, dy, width)) [[likely]] {
        std::uint32_t* const at = target.pixels + std::ptrdiff_t(from.Y) * target.perLine + from.X;
        if (!filter.shown)
            return Stamped(at, *stamp);
        for (std::size_t k = 0; k < stamp->pixels.size(); ++k) {
            const StampPixel& p = stamp->pixels[k];
            if (!filter.shown(filter.context, from.X + p.dx, from.Y + p.dy))
                continue;
            const StampGroup& g = stamp->groups[k / 4];
            std::uint32_t& pixel = at[g.offsets[k % 4]];
            pixel = g.sources[k % 4] + ByteMul(pixel, 255 - (g.sources[k % 4] >> 24));
        }
        return;
    }
    Line(target, from.X + 0.5, from.Y + 0.5, to.X + 0.5, to.Y + 0.5, width, colour, filter);
}

void TCoverage::PixelPolyline(const DirectPixels& target, const TPoint* points, std::size_t count, std::ptrdiff_t step,
                              int width, std::uint32_t colour)
{
    if (count < 2)
        return;
    Tint(colour, target.perLine);
    // The layer's values kept apart: the pixels' stores might otherwise be taken to change them.
    const DirectPixels layer = target;
    const unsigned insideX = Inside(layer.width), insideY = Inside(layer.height);
    TPoint from = points[0];
    const TPoint* const end = points + std::ptrdiff_t(count - 1) * step;
    // A column's points lie a row of the mesh apart: fetched a few ahead.
    constexpr std::ptrdiff_t ahead = 8;
    for (const TPoint* p = points + step; ; p += step) {
        if (step != 1)  // an address only, which may lie past the points
            portable::Prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p)
                                                             + std::uintptr_t(ahead * step) * sizeof(TPoint)));
        const TPoint to = *p;
        const std::int64_t dx = std::int64_t(to.X) - from.X, dy = std::int64_t(to.Y) - from.Y;
        if (dx != 0 || dy != 0) {
            if (const Stamp* stamp = TintedStamp(insideX, insideY, from, dx, dy, width)) [[likely]]
                Stamped(layer.pixels + std::ptrdiff_t(from.Y) * layer.perLine + from.X, *stamp);
            else
                Line(layer, from.X + 0.5, from.Y + 0.5, to.X + 0.5, to.Y + 0.5, width, colour);
        }
        from = to;
        if (p == end)
            return;
    }
}

TCoverage::Stamp& TCoverage::MadeStamp(int dx, int dy, int width)
{
    constexpr int side = 2 * StampReach + 1;
    if (stamps_.empty())
        stamps_.resize(side * side * StampWidths);
    std::unique_ptr<Stamp>& slot = stamps_[std::size_t(((dy + StampReach) * side + dx + StampReach) * StampWidths + width - 1)];
    if (slot)
        return *slot;
    slot = std::make_unique<Stamp>();
    Stamp& stamp = *slot;
    // Drawn in white on nothing, each pixel's bytes are its coverage; only the stroke's box holds any.
    constexpr int centre = StampSide / 2;
    std::vector<std::uint32_t> scratch(std::size_t(StampSide) * StampSide, 0);
    Line({scratch.data(), StampSide, StampSide, StampSide}, centre + 0.5, centre + 0.5, centre + dx + 0.5, centre + dy + 0.5,
         width, 0xFFFFFFFFu);
    const int reach = width / 2 + 2;
    auto from = [&](int d) { return std::max(centre + std::min(d, 0) - reach, 0); };
    auto to = [&](int d) { return std::min(centre + std::max(d, 0) + reach, StampSide - 1); };
    for (int y = from(dy); y <= to(dy); ++y)
        for (int x = from(dx); x <= to(dx); ++x)
            if (const std::uint32_t cover = scratch[std::size_t(y) * StampSide + std::size_t(x)] & 0xFFu)
                stamp.pixels.push_back({std::int8_t(x - centre), std::int8_t(y - centre), std::uint8_t(cover)});
    // From the first pixel's end to the last's: the next segment's blends wait only on the last
    // group (the pixels are distinct, so their order changes no byte).
    std::stable_sort(stamp.pixels.begin(), stamp.pixels.end(), [&](const StampPixel& a, const StampPixel& b) {
        return a.dx * dx + a.dy * dy < b.dx * dx + b.dy * dy;
    });
    return stamp;
}

void TCoverage::Fill(const DirectPixels& target, std::span<const TCoveragePoint> points, std::uint32_t colour,
                     const TCoverageFilter& filter)
{
    if (!target.pixels)
        return;
    Shape(target.width, target.height, points, [&](int x, int y, std::uint32_t cover) {
        if (!filter.shown || filter.shown(filter.context, x, y)) {
            std::uint32_t& pixel = target.pixels[std::ptrdiff_t(y) * target.perLine + x];
            pixel = Over(colour, cover, pixel);
        }
    });
}

template <class Put>
void TCoverage::Shape(int layerWidth, int layerHeight, std::span<const TCoveragePoint> points, Put put)
{
    if (points.size() < 3)
        return;
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const TCoveragePoint& p : points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    Bands(layerWidth, layerHeight, minX, maxX, minY, maxY, [&] {
        for (std::size_t k = 0; k < points.size(); ++k) {
            const TCoveragePoint& a = points[k];
            const TCoveragePoint& b = points[k + 1 < points.size() ? k + 1 : 0];
            Edge(a.x, a.y, b.x, b.y);
        }
    }, put, MostCells);
}

void TCoverage::CoverEdges(const TCoverageBytes& target, std::span<const TCoverageEdge> edges)
{
    if (edges.empty() || !target.bytes)
        return;
    double minX = edges[0].x1, maxX = minX, minY = edges[0].y1, maxY = minY;
    for (const TCoverageEdge& e : edges) {
        minX = std::min({minX, e.x1, e.x2}), maxX = std::max({maxX, e.x1, e.x2});
        minY = std::min({minY, e.y1, e.y2}), maxY = std::max({maxY, e.y1, e.y2});
    }
    auto put = [&](int x, int y, std::uint32_t cover) {
        target.bytes[std::ptrdiff_t(y) * target.perLine + x] = std::uint8_t(cover);
    };
    // Outlines of many edges over much of a layer: in larger bands, each walking every edge.
    Bands(target.width, target.height, minX, maxX, minY, maxY, [&] {
        for (const TCoverageEdge& e : edges)
            Edge(e.x1, e.y1, e.x2, e.y2);
    }, put, MostEdgeCells);
}

template <class Walk, class Put>
void TCoverage::Bands(int layerWidth, int layerHeight, double minX, double maxX, double minY, double maxY, Walk walk,
                      Put& put, std::int64_t mostCells)
{
    const double width = layerWidth, height = layerHeight;
    // Also false for NaN.
    if (!(maxX > 0 && minX < width && maxY > 0 && minY < height))
        return;
    // Every coordinate taken to an integer here and below is positive and within the layer, where
    // truncation is the floor.
    auto ceiling = [](double v) { return int(v) + (double(int(v)) < v); };
    left_ = minX <= 0 ? 0 : int(minX);
    columns_ = (maxX >= width ? layerWidth : ceiling(maxX)) - left_;
    const int top = minY <= 0 ? 0 : int(minY);
    const int bottom = maxY >= height ? layerHeight : ceiling(maxY);
    const int bandRows = int(std::clamp<std::int64_t>(mostCells / (columns_ + 1), 1, bottom - top));
    for (top_ = top; top_ < bottom; top_ += bandRows) {
        rows_ = std::min(bandRows, bottom - top_);
        const std::size_t cells = std::size_t(rows_) * std::size_t(columns_ + 1);
        if (cells_.size() < cells)
            cells_.resize(cells, 0.0);
        if (touched_.size() < std::size_t(rows_))
            touched_.resize(std::size_t(rows_), Untouched);
        walk();
        Sums(put);
    }
}

// A straight part of an edge within one row, from x = xs to xe, of signed height dy.
VARNEL_ALWAYS_INLINE inline void TCoverage::Span(double xs, double xe, double dy, double perX, int r)
{
    if (xs > xe)
        std::swap(xs, xe);
    const double left = left_, right = double(left_ + columns_);
    Touched& touched = touched_[std::size_t(r)];
    if (xs >= right) {
        // Right of the band: no pixel of it lies to its right, but those from the shape's other
        // edges to the band's end are covered.
        touched.last = columns_;
        return;
    }
    double* const row = cells_.data() + std::size_t(r) * std::size_t(columns_ + 1);
    if (xe <= left) {
        row[0] += dy;  // left of the band: the whole of every pixel of the row to its right
        touched.first = 0;
        touched.last = std::max(touched.last, 1);
        return;
    }
    const int last = (xe >= right ? columns_ - 1 : int(xe) - left_) + 1;
    touched.last = std::max(touched.last, last);
    if (xs == xe) {
        const int c = int(xs) - left_;
        const double cell = double(c + left_);
        touched.first = std::min(touched.first, c);
        const double m = xs - cell;
        row[c] += dy * (1 - m);
        row[c + 1] += dy * m;
        return;
    }
    // The parts' heights from perX, the last one what is left of dy: the row's heights add up to
    // its edges' exactly, whatever the rounding, so that the sums close after the shape.
    double remaining = dy;
    if (xs < left) {
        const double part = perX * (left - xs);
        row[0] += part;
        remaining -= part;
        xs = left;
    }
    if (xe > right) {
        remaining -= perX * (xe - right);
        xe = right;
    }
    double x = xs;
    int c = int(xs) - left_;
    const double first = double(c + left_);
    touched.first = std::min(touched.first, c);
    for (double cellLeft = first;; ++c, cellLeft += 1) {
        const double next = cellLeft + 1;
        const bool end = xe <= next;
        const double to = end ? xe : next;
        const double part = end ? remaining : perX * (to - x);
        const double m = (x + to) * 0.5 - cellLeft;
        row[c] += part * (1 - m);
        row[c + 1] += part * m;
        if (end)
            return;
        remaining -= part;
        x = next;
    }
}

// The edge's signed share of each pixel's area to its right, row by row of the band: a part of
// height dy crossing a pixel at mean offset m from its left side adds dy (1 - m) there and dy m to
// the pixel after, so that the sums along a row give the area the shape covers of each pixel.
void TCoverage::Edge(double xa, double ya, double xb, double yb)
{
    if (ya == yb)
        return;
    double sign = 1;
    if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
        sign = -1;
    }
    const double top = top_, bottom = double(top_ + rows_);
    if (yb <= top || ya >= bottom)
        return;
    const double dxdy = (xb - xa) / (yb - ya);
    const double yEnd = yb > bottom ? bottom : yb;
    const double xEnd = yb > bottom ? xa + (bottom - ya) * dxdy : xb;
    double y = ya < top ? top : ya;
    double x = ya < top ? xa + (top - ya) * dxdy : xa;
    int row = int(y) - top_;
    // The edge's height per unit of width (signed as it runs), the same in every part of it.
    const double perX = dxdy == 0 ? 0 : sign / (dxdy < 0 ? -dxdy : dxdy);
    for (;; ++row) {
        const double rowEnd = double(top_ + row + 1);
        if (yEnd <= rowEnd) {
            Span(x, xEnd, sign * (yEnd - y), perX, row);
            return;
        }
        const double xNext = xa + (rowEnd - ya) * dxdy;
        Span(x, xNext, sign * (rowEnd - y), perX, row);
        x = xNext, y = rowEnd;
    }
}

template <class Put>
void TCoverage::Sums(Put& put)
{
    const std::size_t stride = std::size_t(columns_ + 1);
    for (int r = 0; r < rows_; ++r) {
        // Before the first cell an edge touched the sums are nothing, and after the last they are
        // the outline's whole winding, nothing again.
        Touched& touched = touched_[std::size_t(r)];
        double* cells = cells_.data() + std::size_t(r) * stride;
        double sum = 0;
        const int end = std::min(touched.last, columns_);
        for (int c = touched.first; c < end; ++c) {
            sum += cells[c];
            cells[c] = 0;
            const double area = std::min(sum < 0 ? -sum : sum, 1.0);
            if (const auto cover = std::uint32_t(area * 255 + 0.5))
                put(left_ + c, top_ + r, cover);
        }
        if (touched.last >= touched.first)
            cells[touched.last] = 0;
        touched = Untouched;
    }
}

bool TCoverage::Uncrossed(std::span<const TPoint> points)
{
    const std::size_t n = points.size();
    constexpr std::int64_t limit = std::int64_t(1) << 30;
    for (const TPoint& p : points)
        if (std::abs(std::int64_t(p.X)) > limit || std::abs(std::int64_t(p.Y)) > limit)
            return false;
    if (n < 4)
        return true;
    auto side = [](TPoint o, TPoint a, TPoint b) {
        const std::int64_t cross = (std::int64_t(a.X) - o.X) * (std::int64_t(b.Y) - o.Y)
                                   - (std::int64_t(a.Y) - o.Y) * (std::int64_t(b.X) - o.X);
        return (cross > 0) - (cross < 0);
    };
    for (std::size_t i = 0; i + 2 < n; ++i) {
        const TPoint a = points[i], b = points[i + 1];
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;  // the closing edge meets the first at a corner
            const TPoint c = points[j], d = points[j + 1 < n ? j + 1 : 0];
            if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0)
                return false;
        }
    }
    return true;
}

}  // namespace varnel
