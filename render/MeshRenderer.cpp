// TMeshRenderer on a layer it is lent: the hiding styles' cells into the depth buffer (filled
// ones with their shade), then their colours, then the lines not behind the cells; the plain
// wireframe; the kept depth.
#include "MeshRenderer.h"

#include "BandPool.h"
#include "CellShade.h"
#include "Reciprocal.h"

#include "Canvas.h"
#include "DirectLine.h"
#include "Exceptions.h"
#include "Portability.h"
#include "SmoothLine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#if VARNEL_X86_SIMD
#include <immintrin.h>
#endif

namespace varnel {

namespace {

#if VARNEL_X86_SIMD
// Shorthands, AVX2 like their caller: a 64-bit lane (one cell, x and y) all ones where either or
// both of its halves are; four points; four flags.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i either(__m256i m)
{
    return _mm256_or_si256(m, _mm256_shuffle_epi32(m, 0xB1));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i both(__m256i m)
{
    return _mm256_and_si256(m, _mm256_shuffle_epi32(m, 0xB1));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load(const TPoint* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline std::uint32_t flags(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// What CellsToDraw knows of a kept cell: nothing more (Row checks it all again), or that its
// corners lie within +-2^28 and its extent below 2^15, with the cross products of its two
// triangles (TMeshCells::Cell's first and second, exact), and whether it lies within 2 x 2 pixels.
enum class TKeptCell : std::uint8_t { Unknown, Narrow, Within2x2 };

// Of the cells first .. first + count - 1 between two rows of a mesh (their points and flags from
// top and bottom), those Row may find something to draw in, into kept, in order, with what is known
// of them in kinds and (for those not Unknown) their two cross products in crosses; gives how many.
// Left out only what Row would leave out: a point left out, a cell within one pixel or beyond
// width x rows firstRow .. endRow - 1, one with corners within +-2^28 whose triangles have no area, known exactly
// where its extent is below 2^15 (the cross products then fit 32 bits). Four cells at a time.
[[gnu::target("avx2")]] std::size_t CellsToDraw(const TPoint* top, const TPoint* bottom, const std::uint8_t* validTop,
                                               const std::uint8_t* validBottom, std::size_t first,
                                               std::size_t count, int width, int firstRow, int endRow,
                                               std::uint32_t* kept, TKeptCell* kinds, std::int32_t (*crosses)[2])
{
    constexpr int Near = 1 << 28;
    const __m256i zero = _mm256_setzero_si256(), limit = _mm256_set_epi32(endRow - 1, width - 1, endRow - 1, width - 1,
                                                                        endRow - 1, width - 1, endRow - 1, width - 1);
    const __m256i lowest = _mm256_set_epi32(firstRow, 0, firstRow, 0, firstRow, 0, firstRow, 0);
    const __m256i nearLow = _mm256_set1_epi32(-Near), nearHigh = _mm256_set1_epi32(Near);
    const __m256i small = _mm256_set1_epi32(1 << 15);
    std::size_t kept_ = 0, c = first;
    for (const std::size_t last = first + count; c + 4 <= last; c += 4) {
        const __m256i A = load(top + c), B = load(top + c + 1), D = load(bottom + c), E = load(bottom + c + 1);
        const __m256i low = _mm256_min_epi32(_mm256_min_epi32(A, B), _mm256_min_epi32(D, E));
        const __m256i high = _mm256_max_epi32(_mm256_max_epi32(A, B), _mm256_max_epi32(D, E));
        const __m256i one = _mm256_cmpeq_epi64(low, high);
        const __m256i beyond = either(_mm256_or_si256(_mm256_cmpgt_epi32(lowest, high), _mm256_cmpgt_epi32(low, limit)));
        const __m256i near = both(_mm256_and_si256(_mm256_cmpgt_epi32(low, nearLow), _mm256_cmpgt_epi32(nearHigh, high)));
        const __m256i narrow = both(_mm256_cmpgt_epi32(small, _mm256_sub_epi32(high, low)));
        const __m256i ab = _mm256_sub_epi32(B, A), ae = _mm256_sub_epi32(E, A), ad = _mm256_sub_epi32(D, A);
        const __m256i p1 = _mm256_mullo_epi32(ab, _mm256_shuffle_epi32(ae, 0xB1));
        const __m256i p2 = _mm256_mullo_epi32(ae, _mm256_shuffle_epi32(ad, 0xB1));
        const __m256i areas = _mm256_or_si256(_mm256_sub_epi32(p1, _mm256_srli_epi64(p1, 32)),
                                              _mm256_sub_epi32(p2, _mm256_srli_epi64(p2, 32)));
        const __m256i flat = _mm256_shuffle_epi32(_mm256_cmpeq_epi32(areas, zero), 0xA0);
        const std::uint32_t valid = flags(validTop + c) & flags(validTop + c + 1) & flags(validBottom + c) &
                                    flags(validBottom + c + 1);
        const __m256i left = _mm256_cmpeq_epi64(_mm256_cvtepu8_epi64(_mm_cvtsi32_si128(int(valid))), zero);
        const __m256i known = _mm256_and_si256(near, narrow);
        const __m256i skip = _mm256_or_si256(_mm256_or_si256(left, one),
                                             _mm256_or_si256(beyond, _mm256_and_si256(known, flat)));
        const unsigned drawn = ~unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(skip)));
        // Each cell's first product in the low half of its lane, its second in the high half.
        alignas(32) std::int32_t products[4][2];
        _mm256_store_si256(reinterpret_cast<__m256i*>(products),
                           _mm256_blend_epi32(_mm256_sub_epi32(p1, _mm256_srli_epi64(p1, 32)),
                                              _mm256_shuffle_epi32(_mm256_sub_epi32(p2, _mm256_srli_epi64(p2, 32)), 0xA0),
                                              0xAA));
        // Each cell's TKeptCell in its lane: all ones (-1) once for known, once more within 2 x 2.
        const __m256i two = _mm256_set1_epi32(2);
        const __m256i within = _mm256_and_si256(near, both(_mm256_cmpgt_epi32(two, _mm256_sub_epi32(high, low))));
        alignas(32) std::uint64_t kindOf[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(kindOf), _mm256_sub_epi64(_mm256_sub_epi64(zero, known), within));
        for (unsigned k = 0; k < 4; ++k) {
            kept[kept_] = std::uint32_t(c + k);
            kinds[kept_] = TKeptCell(kindOf[k]);
            std::memcpy(crosses[kept_], products[k], sizeof products[k]);
            kept_ += drawn >> k & 1u;
        }
    }
    for (const std::size_t last = first + count; c < last; ++c) {
        kinds[kept_] = TKeptCell::Unknown;
        kept[kept_++] = std::uint32_t(c);
    }
    return kept_;
}
#endif

// Where a mesh's pieces lie on the picture, for a band to pass over those that cannot reach it:
// for each row and chunk of Chunk columns (columns k Chunk .. (k + 1) Chunk, both ends), the
// lowest and highest pixel row of its valid points. The cells and segments of a row's chunk (and
// those from the row before) have their pixels between those of their corners.
constexpr std::size_t Chunk = 16;
struct TReach {
    const int* low;
    const int* high;
    std::size_t chunks;  // a row's

    // Whether chunk k of row `row` (with the row before) may reach pixel rows top .. bottom - 1,
    // or margin rows more either way.
    bool Reaches(std::size_t row, std::size_t k, int top, int bottom, int margin) const
    {
        const std::size_t at = row * chunks + k;
        int lo = low[at], hi = high[at];
        if (row > 0)
            lo = std::min(lo, low[at - chunks]), hi = std::max(hi, high[at - chunks]);
        return lo < bottom + margin && hi >= top - margin;
    }
};

// The cells of a mesh, their two triangles into the depth buffer, a row of cells at a time; a
// filled mesh's cell leaves its height and light at the pixels it wins.
template <class Depth>
struct TMeshCells {
    Depth* depth;  // a TDepthBuffer, or the rows of it a band draws (TDepthRows)
    const std::uint8_t* valid;
    const TPoint* points;
    const double* z;  // I.P
    std::size_t columns;
    TReciprocal rOf;
    double* shadeHeight;         // filled only
    std::uint16_t* shadeLight;   // filled only
    const TCellLight* cellLight;
    bool avx2;  // the CPU has it
    // Where not null (in bands), a filled cell leaves at the pixels it wins not its shade but
    // which it is (ShadeOf), for the colours to work out from the corners here: most cells that
    // win a pixel lose it later.
    const TMeshProjection* corners = nullptr;
    // Smooth shading (Row<true, true>): every point's light (TCellLight::PointLights).
    const std::uint16_t* pointLights = nullptr;

    // The cells between row - 1 and row, whose points (x y z, in double) above and below hold
    // where Fill. Most of a dense mesh's have no area, mixed unpredictably with those that do:
    // with AVX2 those are left out first, without branches, a block at a time.
    template <bool Fill, bool Smooth = false>
    void Row(std::size_t row, const double* above, const double* below) const
    {
        Row<Fill, Smooth>(row, above, below, 0, columns - 1);
    }
    // Its cells from .. to - 1 alone.
    template <bool Fill, bool Smooth = false>
    void Row(std::size_t row, const double* above, const double* below, std::size_t from, std::size_t to) const
    {
        const std::size_t n = columns;
        const std::uint8_t* const valid = this->valid;
        const TPoint* const points = this->points;
        const int width = depth->Width(), top = depth->Top(), bottom = depth->Bottom();
        // By value, so that they compile to conditional moves: a dense mesh's corners are
        // ordered any way.
        auto min = [](int u, int v) { return v < u ? v : u; };
        auto max = [](int u, int v) { return u < v ? v : u; };
        const std::size_t begin = (row - 1) * n;
        auto cell = [&](std::size_t c) __attribute__((always_inline)) {
            const std::size_t a = begin + c;
            if (!(valid[a] & valid[a + 1] & valid[a + n] & valid[a + n + 1]))
                return;
            const TPoint A = points[a], B = points[a + 1], D = points[a + n], E = points[a + n + 1];
            const int x0 = min(min(A.X, B.X), min(D.X, E.X)), x1 = max(max(A.X, B.X), max(D.X, E.X));
            const int y0 = min(min(A.Y, B.Y), min(D.Y, E.Y)), y1 = max(max(A.Y, B.Y), max(D.Y, E.Y));
            if (((x0 ^ x1) | (y0 ^ y1)) == 0)
                return;  // a cell within one pixel, the commonest of a dense mesh
            if ((x1 < 0) | (y1 < top) | (x0 >= width) | (y0 >= bottom))
                return;
            constexpr int Near = 1 << 28;
            if ((x0 > -Near) & (x1 < Near) & (y0 > -Near) & (y1 < Near))
                Cell<Fill, Smooth>(a, c, A, B, D, E, (x1 - x0 <= 1) & (y1 - y0 <= 1), above, below);
            else
                FarCell<Fill, Smooth>(a, c, above, below);
        };
#if VARNEL_X86_SIMD
        if (avx2) {
            constexpr std::size_t Block = 256;
            std::uint32_t kept[Block];
            TKeptCell kinds[Block];
            std::int32_t areas[Block][2];
            for (std::size_t start = from; start < to; start += Block) {
                const std::size_t count = CellsToDraw(points + begin, points + begin + n, valid + begin, valid + begin + n,
                                                      start, std::min(Block, to - start), width, top, bottom, kept,
                                                      kinds, areas);
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t c = kept[k];
                    if (kinds[k] == TKeptCell::Unknown) {
                        cell(c);
                        continue;
                    }
                    // What cell would find again: drawn, near, narrow, its cross products.
                    const std::size_t a = begin + c;
                    CellOfAreas<Fill, Smooth>(a, c, points[a], points[a + 1], points[a + n], points[a + n + 1],
                                              kinds[k] == TKeptCell::Within2x2, areas[k][0], areas[k][1], above, below);
                }
            }
            return;
        }
#endif
        for (std::size_t c = from; c < to; ++c)
            cell(c);
    }

    // Centres in integers. Most triangles of a dense mesh lie within 2 x 2 pixels, often on a pixel
    // or a line of pixels, with no area and nothing to draw.
    template <bool Fill, bool Smooth>
    [[gnu::always_inline]] void Cell(std::size_t a, std::size_t c, TPoint A, TPoint B, TPoint D, TPoint E,
                                     bool within2x2, const double* above, const double* below) const
    {
        const std::int64_t ex = E.X - A.X, ey = E.Y - A.Y;
        const std::int64_t first = (B.X - A.X) * ey - (B.Y - A.Y) * ex, second = ex * (D.Y - A.Y) - ey * (D.X - A.X);
        CellOfAreas<Fill, Smooth>(a, c, A, B, D, E, within2x2, first, second, above, below);
    }
    // Cell, its triangles' cross products (b - a) x (e - a) and (e - a) x (d - a) known.
    template <bool Fill, bool Smooth>
    [[gnu::always_inline]] void CellOfAreas(std::size_t a, std::size_t c, TPoint A, TPoint B, TPoint D, TPoint E,
                                            bool within2x2, std::int64_t first, std::int64_t second,
                                            const double* above, const double* below) const
    {
        const std::size_t n = columns;
        if ((first | second) == 0)
            return;
        using Shade = std::conditional_t<Smooth, TSmoothShade, TShade<Fill>>;
        Shade shade{this, a, c, above, below};
        const TWrite<Shade, false> write{&shade};
        const TWrite<Shade, Smooth> writeSecond{&shade};
        if (within2x2) {
            // The whole cell within 2 x 2 pixels: both triangles cover at most their corners.
            const TCentreVertex Av{A.X, A.Y, z[a], 0}, Ev{E.X, E.Y, z[a + n + 1], 0};
            if (first)
                SmallTriangle(*depth, Av, TCentreVertex{B.X, B.Y, z[a + 1], 0}, Ev, int(first), write);
            if (second)
                SmallTriangle(*depth, Av, Ev, TCentreVertex{D.X, D.Y, z[a + n], 0}, int(second), writeSecond);
            return;
        }
        Larger(a, A, B, D, E, first, second, write, writeSecond);
    }

    // A cell reaching beyond 2 x 2 pixels, its corners' pixels within +-2^28: a triangle within
    // 2 x 2 pixels as there, the others by CentreTriangle; the second's pixels to writeSecond.
    template <class Write, class WriteSecond>
    [[gnu::noinline]] void Larger(std::size_t a, TPoint A, TPoint B, TPoint D, TPoint E, std::int64_t first,
                                  std::int64_t second, const Write& write, const WriteSecond& writeSecond) const
    {
        const std::size_t n = columns;
        auto within2 = [](TPoint P, TPoint Q, TPoint R) {
            auto near = [](int u, int v) { return unsigned(u - v + 1) <= 2u; };
            return near(P.X, Q.X) && near(P.X, R.X) && near(Q.X, R.X) && near(P.Y, Q.Y) && near(P.Y, R.Y) &&
                   near(Q.Y, R.Y);
        };
        const bool aeNear = unsigned(E.X - A.X + 1) <= 2u && unsigned(E.Y - A.Y + 1) <= 2u;
        const TCentreVertex Av{A.X, A.Y, z[a], R(a)}, Ev{E.X, E.Y, z[a + n + 1], R(a + n + 1)};
        if (first) {
            const TCentreVertex Bv{B.X, B.Y, z[a + 1], R(a + 1)};
            if (aeNear && within2(A, B, E))
                SmallTriangle(*depth, Av, Bv, Ev, int(first), write);
            else
                CentreTriangleIfCovering(*depth, Av, Bv, Ev, first, write);
        }
        if (second) {
            const TCentreVertex Dv{D.X, D.Y, z[a + n], R(a + n)};
            if (aeNear && within2(A, E, D))
                SmallTriangle(*depth, Av, Ev, Dv, int(second), writeSecond);
            else
                CentreTriangleIfCovering(*depth, Av, Ev, Dv, second, writeSecond);
        }
    }

    // A cell with a corner beyond +-2^28 pixels, in floating point.
    template <bool Fill, bool Smooth>
    [[gnu::noinline]] void FarCell(std::size_t a, std::size_t c, const double* above, const double* below) const
    {
        const std::size_t n = columns;
        using Shade = std::conditional_t<Smooth, TSmoothShade, TShade<Fill>>;
        Shade shade{this, a, c, above, below};
        const TWrite<Shade, false> write{&shade};
        const TWrite<Shade, Smooth> writeSecond{&shade};
        const TDepthVertex Av = Vertex(a), Bv = Vertex(a + 1), Dv = Vertex(a + n), Ev = Vertex(a + n + 1);
        const double ex = Ev.x - Av.x, ey = Ev.y - Av.y;
        if ((Bv.x - Av.x) * ey - (Bv.y - Av.y) * ex != 0)
            RasterTriangle(*depth, Av, Bv, Ev, 0, write);
        if (ex * (Dv.y - Av.y) - ey * (Dv.x - Av.x) != 0)
            RasterTriangle(*depth, Av, Ev, Dv, 0, writeSecond);
    }

    // The triangles' write: nothing for depth alone; for a filled mesh the cell's shade, worked out
    // the first time it wins a pixel.
    template <bool Fill>
    struct TShade {
        const TMeshCells* cells;
        std::size_t a, c;  // the cell's first corner in the mesh, and in its row
        const double *above, *below;
        double height = 0;
        std::uint16_t light = 0;
        void operator()(std::size_t k)
        {
            if constexpr (Fill) {
                if (cells->corners) {
                    Defer(cells, k, a, false);
                    return;
                }
                if (light == 0) {
                    const double *Ap = above + 3 * c, *Bp = Ap + 3, *Dp = below + 3 * c, *Ep = Dp + 3;
                    light = (*cells->cellLight)(Ap, Bp, Dp, Ep);
                    height = TCellLight::Height(Ap, Bp, Dp, Ep);
                }
                cells->shadeHeight[k] = height;
                cells->shadeLight[k] = light;
            }
        }
    };

    // A triangle's write into shade: smooth shading's is told the pixel and whether the triangle
    // is the cell's second; the flat one's is the same for both triangles (one rasteriser for
    // both, as the flat cells have always had).
    template <class Shade, bool Second>
    struct TWrite {
        Shade* shade;
        void operator()(std::size_t k, int x, int y) const
        {
            if constexpr (std::is_same_v<Shade, TSmoothShade>)
                (*shade)(k, x, y, Second);
            else
                (*shade)(k);
        }
    };

    // Smooth shading's write: at the first pixel the cell wins, its corners' heights and lights;
    // at each, their blend across the triangle (a b e, or the second, a e d) at the pixel.
    struct TSmoothShade {
        const TMeshCells* cells;
        std::size_t a, c;
        const double *above, *below;
        bool ready = false;
        TShadeCorner corners[4] = {};  // a, b, d, e
        void operator()(std::size_t k, int x, int y, bool second)
        {
            if (cells->corners) {
                Defer(cells, k, a, second);
                return;
            }
            if (!ready) {
                const std::size_t n = cells->columns, at[4] = {a, a + 1, a + n, a + n + 1};
                const double heights[4] = {above[3 * c + 2], above[3 * c + 5], below[3 * c + 2], below[3 * c + 5]};
                for (int j = 0; j < 4; ++j)
                    corners[j] = {cells->points[at[j]], heights[j], cells->pointLights[at[j]]};
                ready = true;
            }
            double height;
            std::uint16_t light;
            if (second)
                ShadeBetween(corners[0], corners[3], corners[2], x, y, height, light);
            else
                ShadeBetween(corners[0], corners[1], corners[3], x, y, height, light);
            cells->shadeHeight[k] = height;
            cells->shadeLight[k] = light;
        }
    };

    // Pixel k won by the cell whose first corner is a (its second triangle where second): kept
    // in the pixel's height, with a light that marks it shaded.
    static void Defer(const TMeshCells* cells, std::size_t k, std::size_t a, bool second)
    {
        cells->shadeHeight[k] = std::bit_cast<double>(std::uint64_t(a) << 1 | std::uint64_t(second));
        cells->shadeLight[k] = 1;
    }
    // What Defer left at a pixel: the cell's first corner, and whether its second triangle.
    static std::size_t DeferredCell(double kept) { return std::size_t(std::bit_cast<std::uint64_t>(kept) >> 1); }
    static bool DeferredSecond(double kept) { return std::bit_cast<std::uint64_t>(kept) & 1u; }

    // The colour of the pixel (x, y) that Defer left kept at, as Row's shade would have made it;
    // the last cell's corners stay in memo for the next pixel, which is most often the same cell's.
    struct TDeferredMemo {
        std::size_t cell = std::numeric_limits<std::size_t>::max();
        double height = 0;
        std::uint16_t light = 0;
        TShadeCorner corners[4] = {};
    };
    template <bool Smooth>
    std::uint32_t DeferredColour(double kept, int x, int y, const TCellColours& colours, TDeferredMemo& memo) const
    {
        const std::size_t a = DeferredCell(kept), n = columns;
        if (a != memo.cell) {
            memo.cell = a;
            const std::size_t at[4] = {a, a + 1, a + n, a + n + 1};
            double xyz[4][3];
            for (int j = 0; j < 4; ++j)
                corners->PointOf(at[j], xyz[j]);
            if constexpr (Smooth) {
                for (int j = 0; j < 4; ++j)
                    memo.corners[j] = {points[at[j]], xyz[j][2], pointLights[at[j]]};
            } else {
                memo.light = (*cellLight)(xyz[0], xyz[1], xyz[2], xyz[3]);
                memo.height = TCellLight::Height(xyz[0], xyz[1], xyz[2], xyz[3]);
            }
        }
        if constexpr (Smooth) {
            double height;
            std::uint16_t light;
            if (DeferredSecond(kept))
                ShadeBetween(memo.corners[0], memo.corners[3], memo.corners[2], x, y, height, light);
            else
                ShadeBetween(memo.corners[0], memo.corners[1], memo.corners[3], x, y, height, light);
            return colours(height, light);
        } else {
            return colours(memo.height, memo.light);
        }
    }

    double R(std::size_t k) const { return rOf(z[k]); }
    TDepthVertex Vertex(std::size_t k) const { return rOf.Vertex(points[k], z[k]); }
};

// The lines of a mesh whose cells are in the depth buffer, their pixels not behind it, a row at a
// time: its segments, then the column segments that end on it, so that the points are read in
// order once. Each line keeps its own count of pixels, for the dashes (hidden pixels drawn in
// runs of four, every other run).
//
// A line's pixels are lifted a little against the faces, pushed back once already by their own
// slopes. A segment of several pixels: by half the gentler slope of the two triangles along it,
// or by how far they climb from it to a pixel's centre (TFaceRise) where that is more. Its points
// lie up to half a pixel each way from where the surface is, and near its ends its pixels may
// sample faces beyond the ones it bounds, creased against them; the gentler slope, since a steep
// (edge-on) face would lift it through whatever lies in front. A face left out does not count. A
// segment of one pixel (most of a dense mesh's, whose faces are smaller than a pixel), on an end's
// centre: by the slope of the face sampled there, which the rasteriser keeps beside the depth.
struct TMeshLines {
    const std::uint8_t* valid;
    const TPoint* points;
    const double* z;  // I.P
    double* depths;
    const float* slopes;
    std::uint32_t* layer;
    std::ptrdiff_t perLine;
    int width, height;
    std::size_t rows, columns;
    std::uint32_t colour;
    TReciprocal rOf;
    // Banded: only rows top .. bottom - 1 of the layer and the depth are written. The depth of the
    // rows just above and below (haloAbove, haloBelow: null at the picture's edge) is followed in
    // copies, as the lines change it, for the pixels of the band that look across their border;
    // a pixel's depth depends on nothing but the segments through it. Where reach is given, the
    // pieces of the mesh that cannot reach the band are passed over (not with dashes, whose counts
    // run along whole lines).
    int top = 0, bottom = 0;
    double* haloAbove = nullptr;
    double* haloBelow = nullptr;
    const TReach* reach = nullptr;

    // The depth at pixel (x, y) of the layer as a band sees it: null outside it and its halo.
    double* DepthAt(int x, int y) const
    {
        if (unsigned(y - top) < unsigned(bottom - top))
            return depths + Index(x, y);
        if (y == top - 1 && haloAbove)
            return haloAbove + x;
        if (y == bottom && haloBelow)
            return haloBelow + x;
        return nullptr;
    }
    template <bool Dashed, bool Banded = false>
    void Draw(int* dashes) const
    {
#if VARNEL_X86_SIMD
        if constexpr (!Banded)
            if (perLine >= 0 && perLine <= std::ptrdiff_t(std::numeric_limits<std::uint32_t>::max()) &&
                portable::CpuHasAvx2())
                return DrawAvx2<Dashed>(dashes);
#endif
        // Locals, so that the stores into the layer cannot be taken to change them.
        const std::uint8_t* const valid = this->valid;
        const TPoint* const points = this->points;
        const double* const z = this->z;
        double* const depths = this->depths;
        const float* const slopes = this->slopes;
        std::uint32_t* const layer = this->layer;
        const std::ptrdiff_t perLine = this->perLine;
        const unsigned width = unsigned(this->width), height = unsigned(this->height);
        const std::uint32_t colour = this->colour;
        const std::size_t columns = this->columns, count = rows * columns;
        // Most segments of a dense mesh make one pixel: both ends in it (at the nearer point's
        // depth; its points lie anywhere in the pixel, half a pixel each way from where their
        // faces are drawn: twice a step's lift), or a step to a neighbour (the direct line's one
        // pixel, that of the end lower along the longer axis, x on a tie, at its own depth). In
        // arithmetic, not branches: the two kinds are as common as each other, and a pixel is as
        // often hidden as shown.
        auto segment = [&](std::size_t from, std::size_t to, std::size_t row, std::size_t column, bool alongRow,
                           int& dash) __attribute__((always_inline)) {
            if (!(valid[from] & valid[to]))
                return;
            const TPoint p = points[from], q = points[to];
            const int dx = q.X - p.X, dy = q.Y - p.Y;
            if (unsigned(dx + 1) > 2u || unsigned(dy + 1) > 2u)
                return Long<Dashed, Banded>(from, to, row, column, alongRow, dash);
            const int toIsLower = (2 * dx + dy) >> 31;  // dx < 0, or dx = 0 and dy < 0
            const unsigned x = unsigned(p.X + (dx & toIsLower)), y = unsigned(p.Y + (dy & toIsLower));
            const std::int64_t same = -std::int64_t((dx | dy) == 0);
            const double zEnd = z[from + ((to - from) & std::size_t(std::int64_t(toIsLower)))];
            const double zDepth = std::bit_cast<double>((std::bit_cast<std::int64_t>(std::max(z[from], z[to])) & same) |
                                                         (std::bit_cast<std::int64_t>(zEnd) & ~same));
            if (x >= width || y >= height)
                return;
            const std::size_t k = std::size_t(y) * width + x;
            if constexpr (Banded) {
                if (unsigned(int(y) - top) >= unsigned(bottom - top)) [[unlikely]] {
                    if constexpr (Dashed)
                        ++dash;
                    if (double* const halo = DepthAt(int(x), int(y)))
                        *halo = std::max(*halo, zDepth);
                    return;
                }
            }
            const double raise = (0.5 + 0.5 * double(same & 1)) * double(slopes[k]);
            const double stored = depths[k];
            // Hidden, z is behind what is there: the larger of the two is what stays.
            std::uint32_t show = std::uint32_t(!(zDepth + raise < stored));
            depths[k] = std::max(stored, zDepth);
            if constexpr (Dashed)
                show |= (std::uint32_t(++dash) >> 2 & 1u) ^ 1u;
            std::uint32_t& pixel = layer[std::ptrdiff_t(y) * perLine + std::ptrdiff_t(x)];
            const std::uint32_t keep = -show;
            pixel = (colour & keep) | (pixel & ~keep);
        };
        for (std::size_t first = 0, row = 0; first < count; first += columns, ++row) {
            int dash = 0;
            if constexpr (Banded && !Dashed) {
                if (reach) {
                    // A pixel of a line lies between its ends' rows, one more for the cut of a far end.
                    for (std::size_t k = 0, c0 = 0; c0 + 1 < columns; ++k, c0 += Chunk)
                        if (reach->Reaches(row, k, top - 1, bottom + 1, 1))
                            for (std::size_t c = c0, last = std::min(c0 + Chunk, columns - 1); c < last; ++c)
                                segment(first + c, first + c + 1, row, c, true, dash);
                    if (first > 0)
                        for (std::size_t k = 0, c0 = 0; c0 < columns; ++k, c0 += Chunk)
                            if (reach->Reaches(row, k, top - 1, bottom + 1, 1))
                                for (std::size_t c = c0, last = std::min(c0 + Chunk, columns); c < last; ++c)
                                    segment(first - columns + c, first + c, row - 1, c, false, dashes[c]);
                    continue;
                }
            }
            for (std::size_t c = 0; c + 1 < columns; ++c)
                segment(first + c, first + c + 1, row, c, true, dash);
            if (first > 0)
                for (std::size_t c = 0; c < columns; ++c)
                    segment(first - columns + c, first + c, row - 1, c, false, dashes[c]);
        }
    }

#if VARNEL_X86_SIMD
    // Draw on one thread, the same pixels: what each segment's one pixel and depth are (or that it
    // is left out, or takes several pixels) depends on its ends alone, and is worked out four
    // segments at a time beforehand; the depth tests then go in order.
    template <bool Dashed>
    [[gnu::target("avx2")]] void DrawAvx2(int* dashes) const
    {
        const std::uint8_t* const valid = this->valid;
        const TPoint* const points = this->points;
        const double* const z = this->z;
        double* const depths = this->depths;
        const float* const slopes = this->slopes;
        std::uint32_t* const layer = this->layer;
        const std::ptrdiff_t perLine = this->perLine;
        const std::size_t width = std::size_t(this->width);
        const std::uint32_t colour = this->colour;
        const std::size_t columns = this->columns, count = rows * columns;
        const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
        // Unsigned comparisons as signed ones, their operands' sign bits flipped.
        const __m256i flip = _mm256_set1_epi32(std::numeric_limits<int>::min());
        const __m256i two = _mm256_xor_si256(_mm256_set1_epi32(2), flip);
        const __m256i size = _mm256_xor_si256(_mm256_set_epi32(this->height, this->width, this->height, this->width,
                                                               this->height, this->width, this->height, this->width),
                                              flip);
        const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF), widths = _mm256_set1_epi64x(std::int64_t(width)),
                      lines = _mm256_set1_epi64x(perLine);
        // A segment of one pixel: the pixel (x, y) and depth z the scalar Draw works out.
        // Its depth test lifts it by half its pixel's slope, or all of it for both ends in the pixel.
        // k is its index in the depth, at its index in the layer.
        auto onePixel = [&](std::size_t k, std::size_t at, double zDepth, double half, int& dash)
                            __attribute__((always_inline)) {
            const double raise = half * double(slopes[k]);
            const double stored = depths[k];
            std::uint32_t show = std::uint32_t(!(zDepth + raise < stored));
            depths[k] = std::max(stored, zDepth);
            if constexpr (Dashed)
                show |= (std::uint32_t(++dash) >> 2 & 1u) ^ 1u;
            std::uint32_t& pixel = layer[at];
            const std::uint32_t old = pixel;
            pixel = show ? colour : old;
        };
        // The segments from points from + c to to + c, c = 0 .. n - 1, the first at (row, 0);
        // segment c counts its dashes in dash[c * dashStep].
        auto segments = [&](std::size_t from, std::size_t to, std::size_t n, std::size_t row, bool alongRow, int* dash,
                            std::size_t dashStep) __attribute__((always_inline, target("avx2"))) {
            std::size_t c = 0;
            alignas(32) std::uint64_t depthAt[4], layerAt[4];
            alignas(32) double depthsOf[4], halves[4];
            const __m256d half = _mm256_set1_pd(0.5), whole = _mm256_set1_pd(1);
            for (; c + 4 <= n; c += 4) {
                const __m256i P = load(points + from + c), Q = load(points + to + c);
                const __m256i d = _mm256_sub_epi32(Q, P);
                const __m256i far = either(_mm256_cmpgt_epi32(_mm256_xor_si256(_mm256_add_epi32(d, one), flip), two));
                // The sign of 2 dx + dy (to is the lower end), in both halves of a segment's lane.
                const __m256i lower = _mm256_shuffle_epi32(
                    _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(d, d), _mm256_shuffle_epi32(d, 0xB1)), 31), 0xA0);
                const __m256i pixel = _mm256_add_epi32(P, _mm256_and_si256(d, lower));
                const __m256i same = _mm256_cmpeq_epi64(d, zero);
                const __m256i inside = both(_mm256_cmpgt_epi32(size, _mm256_xor_si256(pixel, flip)));
                const std::uint32_t v = flags(valid + from + c) & flags(valid + to + c);
                const __m256i left = _mm256_cmpeq_epi64(_mm256_cvtepu8_epi64(_mm_cvtsi32_si128(int(v))), zero);
                const __m256i drawn = _mm256_andnot_si256(left, _mm256_or_si256(far, inside));
                const __m256d zFrom = _mm256_loadu_pd(z + from + c), zTo = _mm256_loadu_pd(z + to + c);
                // std::max(z[from], z[to]) is max_pd(z[to], z[from]), NaNs and signed zeros alike.
                const __m256d zDepth = _mm256_blendv_pd(_mm256_blendv_pd(zFrom, zTo, _mm256_castsi256_pd(lower)),
                                                        _mm256_max_pd(zTo, zFrom), _mm256_castsi256_pd(same));
                // A pixel inside has 0 <= x, y < 2^31, and the layer's rows fewer than 2^32 pixels.
                const __m256i ys = _mm256_srli_epi64(pixel, 32), xs = _mm256_and_si256(pixel, low32);
                _mm256_store_si256(reinterpret_cast<__m256i*>(depthAt), _mm256_add_epi64(_mm256_mul_epu32(ys, widths), xs));
                _mm256_store_si256(reinterpret_cast<__m256i*>(layerAt), _mm256_add_epi64(_mm256_mul_epu32(ys, lines), xs));
                _mm256_store_pd(depthsOf, zDepth);
                _mm256_store_pd(halves, _mm256_blendv_pd(half, whole, _mm256_castsi256_pd(same)));
                unsigned todo = unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(drawn)));
                const unsigned several = unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(far)));
                for (; todo; todo &= todo - 1) {
                    const unsigned j = unsigned(std::countr_zero(todo));
                    int& tally = dash[(c + j) * dashStep];
                    if (several >> j & 1u)
                        Long<Dashed, false>(from + c + j, to + c + j, row, c + j, alongRow, tally);
                    else
                        onePixel(depthAt[j], layerAt[j], depthsOf[j], halves[j], tally);
                }
            }
            for (; c < n; ++c) {
                const std::size_t a = from + c, b = to + c;
                if (!(valid[a] & valid[b]))
                    continue;
                const TPoint p = points[a], q = points[b];
                const int dx = q.X - p.X, dy = q.Y - p.Y;
                int& tally = dash[c * dashStep];
                if (unsigned(dx + 1) > 2u || unsigned(dy + 1) > 2u) {
                    Long<Dashed, false>(a, b, row, c, alongRow, tally);
                    continue;
                }
                const bool toIsLower = 2 * dx + dy < 0;
                const int x = toIsLower ? q.X : p.X, y = toIsLower ? q.Y : p.Y;
                if (unsigned(x) >= unsigned(this->width) || unsigned(y) >= unsigned(this->height))
                    continue;
                const bool same = (dx | dy) == 0;
                onePixel(std::size_t(y) * width + std::size_t(x), std::size_t(y) * std::size_t(perLine) + std::size_t(x),
                         same ? std::max(z[a], z[b]) : z[toIsLower ? b : a], same ? 1.0 : 0.5, tally);
            }
        };
        for (std::size_t first = 0, row = 0; first < count; first += columns, ++row) {
            int dash = 0;
            segments(first, first + 1, columns - 1, row, true, &dash, 0);
            if (first > 0)
                segments(first - columns, first, columns, row - 1, false, dashes, 1);
        }
    }
#endif

    // A segment of several pixels, from the point at row, column along its row or down its column.
    template <bool Dashed, bool Banded>
    [[gnu::noinline]] void Long(std::size_t from, std::size_t to, std::size_t row, std::size_t column, bool alongRow,
                                int& dash) const
    {
        const TPoint p = points[from], q = points[to];
        const TDepthVertex a = Vertex(from), b = Vertex(to);
        const TLineDepth line(a, b);
        // The faces only for a pixel behind the depth: one not behind it stays so however far it
        // is lifted (the lift is not negative), and most of a segment's pixels are such.
        TFaceRise faces(a.x, a.y, a.z, b.x, b.y, b.z);
        bool ready = false;
        double lift = 0;
        const double dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
        ForLinePixels(width, height, p, q, [&](int x, int y) __attribute__((always_inline)) {
            ++dash;
            double* const depth = Banded ? DepthAt(x, y) : depths + Index(x, y);
            if (Banded && !depth)
                return;
            const bool inBand = !Banded || unsigned(y - top) < unsigned(bottom - top);
            const double t = line.Place(x, y), at = line.AtPlace(t);
            const double stored = *depth;
            std::uint32_t& pixel = layer[y * perLine + x];
            if (at >= stored) {
                *depth = std::max(stored, at);
                if (inBand)
                    pixel = colour;
                return;
            }
            if (!ready) {
                AddMeshSegmentFaces(faces, from, row, column, alongRow, rows, columns, valid,
                                    [this](std::size_t k, double& fx, double& fy, double& d) {
                                        fx = points[k].X + 0.5, fy = points[k].Y + 0.5, d = z[k];
                                    });
                lift = faces.Lift();
                ready = true;
            }
            double raised = at + lift;
            if (raised < stored)
                raised = at + std::max(lift, faces.Rise(line, x, y, t, at));
            if (!(raised < stored)) {
                *depth = std::max(stored, at);
                if (inBand)
                    pixel = colour;
            } else if (inBand && (SeenAcrossBorder<Banded>(x, y, p, dx, dy, raised) || (Dashed && dash / 4 % 2 == 0))) {
                pixel = colour;
            }
        });
    }

    // Whether a line pixel hidden at its centre shows: that centre may lie half a pixel from the
    // line's point (p + t (dx, dy), the point nearest the centre), and a face ending between
    // the two (a silhouette) covers one and not the other. A centre across the pixel's border, as
    // near the point (within 0.55 of a pixel), that does not find depth nearer than z shows it. No
    // diagonal centre lies so near. Out of line: most pixels are decided without it.
    template <bool Banded>
    [[gnu::noinline]] bool SeenAcrossBorder(int x, int y, TPoint p, double dx, double dy, double z) const
    {
        const double t = std::clamp(((x - p.X) * dx + (y - p.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double ox = p.X + t * dx - x, oy = p.Y + t * dy - y;
        const int sx = ox < 0 ? -1 : 1, sy = oy < 0 ? -1 : 1;
        auto near = [](double ex, double ey) { return ex * ex + ey * ey <= 0.55 * 0.55; };
        auto sees = [&](int nx, int ny) {
            if (!(unsigned(nx) < unsigned(width) && unsigned(ny) < unsigned(height)))
                return false;
            return !(z < (Banded ? *DepthAt(nx, ny) : depths[Index(nx, ny)]));
        };
        return (near(sx - ox, oy) && sees(x + sx, y)) || (near(ox, sy - oy) && sees(x, y + sy));
    }

    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(width) + std::size_t(x); }
    TDepthVertex Vertex(std::size_t k) const { return rOf.Vertex(points[k], z[k]); }
};

}  // namespace

TDepthBuffer& TMeshRenderer::DepthFor(const TPixelTarget& target) { return DepthOfSize(target.width, target.height); }

TDepthBuffer& TMeshRenderer::DepthOfSize(int width, int height)
{
    // A resized picture starts empty, and so does its depth.
    if (!depthCurrent_ || depth_.Width() != width || depth_.Height() != height) {
        depth_.Reset(width, height);
        depthCurrent_ = true;
    }
    return depth_;
}

void TMeshRenderer::DrawWireframeRow(const TPixelTarget& target, const TPoint* row, const TPoint* above,
                                     std::size_t columns, TColor colour)
{
    const DirectPixels direct{target.pixels, target.perLine, target.width, target.height};
    const std::uint32_t argb = 0xFF000000u | (colour & 0xFFFFFFu);
    for (std::size_t c = 1; c < columns; ++c)
        DirectLine(direct, row[c - 1], row[c], argb);
    if (above)
        for (std::size_t c = 0; c < columns; ++c)
            DirectLine(direct, above[c], row[c], argb);
}

TMeshRenderer::TMeshRenderer() : threads_(Cores()) {}

int TMeshRenderer::Cores() { return std::min(TBandPool::Cores(), MostThreads); }

TMeshRenderer::~TMeshRenderer() = default;

void TMeshRenderer::SetThreads(int threads)
{
    if (threads < 1 || threads > MostThreads)
        throw EInvalidOperation("A mesh is drawn by 1 to " + std::to_string(MostThreads) + " threads, not "
                                + std::to_string(threads));
    threads_ = threads;
}

int TMeshRenderer::BandsFor(std::size_t points, int height) const
{
    // Below this many points a frame takes well under a millisecond: threads would cost more
    // than they save. A band has at least half as many points and a few rows of pixels.
    constexpr std::size_t FewestPoints = 1 << 16;
    if (threads_ <= 1 || points < FewestPoints)
        return 1;
    const int most = int(std::min(points / (FewestPoints / 2), std::size_t(MostThreads)));
    return std::max(1, std::min({threads_, most, height / FewestRows}));
}

void TMeshRenderer::StartReach(const TProjectedMesh& mesh, int bands, TPoint size)
{
    const std::size_t chunks = (std::size_t(mesh.columns) + Chunk - 1) / Chunk;
    reachLow_.resize(std::size_t(mesh.rows) * chunks);
    reachHigh_.resize(reachLow_.size());
    work_.resize(std::size_t(bands) * (std::size_t(size.Y) + 1));
}

void TMeshRenderer::ReachRows(const TProjectedMesh& mesh, int band, int first, int end, TPoint size)
{
    const std::size_t columns = std::size_t(mesh.columns), chunks = (columns + Chunk - 1) / Chunk;
    const int height = size.Y;
    const std::size_t line = std::size_t(height) + 1;
    // The work of the cells and segments of each chunk, spread evenly over its rows of pixels, as
    // the steps of a running sum: where work is thick, bands are to be thin.
    std::int64_t* const steps = work_.data() + std::size_t(band) * line;
    std::fill_n(steps, line, 0);
    for (int r = first; r < end; ++r) {
        const std::size_t start = std::size_t(r) * columns;
        for (std::size_t k = 0; k < chunks; ++k) {
            int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
            for (std::size_t c = k * Chunk, last = std::min((k + 1) * Chunk, columns - 1); c <= last; ++c)
                if (!mesh.valid || mesh.valid[start + c]) {
                    low = std::min(low, mesh.pixels[start + c].Y);
                    high = std::max(high, mesh.pixels[start + c].Y);
                }
            reachLow_[std::size_t(r) * chunks + k] = low;
            reachHigh_[std::size_t(r) * chunks + k] = high;
            const int top = std::max(low, 0), bottom = std::min(high, height - 1);
            if (top <= bottom) {
                const std::int64_t each = (std::int64_t(Chunk) << 16) / (bottom - top + 1);
                steps[top] += each;
                steps[bottom + 1] -= each;
            }
        }
    }
}

void TMeshRenderer::SplitBands(int bands, TPoint size)
{
    // Each band as much work as the others: the chunks' and, for the pixels each band empties,
    // colours and looks across, a cell's worth for every 16 pixels of a row.
    const int height = size.Y;
    const std::size_t line = std::size_t(height) + 1;
    const std::int64_t base = (std::int64_t(size.X) << 16) / 16;
    std::int64_t total = 0, rate = 0;
    rowWork_.resize(std::size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int band = 0; band < bands; ++band)
            rate += work_[std::size_t(band) * line + std::size_t(y)];
        total += rate + base;
        rowWork_[std::size_t(y)] = total;
    }
    // At least FewestRows rows a band (BandsFor leaves room for them).
    bandTops_.resize(std::size_t(bands) + 1);
    bandTops_[0] = 0;
    bandTops_[std::size_t(bands)] = height;
    int y = 0;
    for (int band = 1; band < bands; ++band) {
        const std::int64_t share = total / bands * band + total % bands * band / bands;
        while (y < height && rowWork_[std::size_t(y)] <= share)
            ++y;
        const int top = std::clamp(y, bandTops_[std::size_t(band) - 1] + FewestRows, height - (bands - band) * FewestRows);
        bandTops_[std::size_t(band)] = top;
        y = std::max(y, top);
    }
}

void TMeshRenderer::SmoothRowLights(const TProjectedMesh& mesh, const TCellLight& light, std::size_t row)
{
    // The ring holds the points of rows row - 1 .. row + 1, and the normals of the cells above
    // row: those below it come next, where there is a row below.
    const std::size_t columns = std::size_t(mesh.columns);
    auto points = [&](std::size_t r) { return smoothRows_.data() + r % 4 * 3 * columns; };
    auto normals = [&](std::size_t r) { return smoothNormals_.data() + r % 2 * 3 * columns; };
    const bool last = row + 1 == std::size_t(mesh.rows);
    if (!last)
        TCellLight::CellNormals(points(row), points(row + 1), mesh.valid + row * columns,
                                mesh.valid + (row + 1) * columns, columns, normals(row));
    light.PointLights(row > 0 ? normals(row - 1) : nullptr, last ? nullptr : normals(row), columns,
                      pointLights_.data() + row * columns);
}

TBandPool& TMeshRenderer::Pool()
{
    if (!pool_)
        pool_ = std::make_unique<TBandPool>();
    return *pool_;
}

void TMeshRenderer::DrawWireframe(const TPixelTarget& target, const TPoint* pixels, int rows, int columns, TColor colour)
{
    // One pass on the calling thread whatever the thread count: a plain wireframe's pixels cost
    // less than the bands' reach and their test of each pixel's row (BM_Mesh3DThreads/301/0).
    const std::size_t n = std::size_t(columns);
    const TPoint* row = pixels;
    for (int r = 0; r < rows; ++r, row += n)
        DrawWireframeRow(target, row, r > 0 ? row - n : nullptr, n, colour);
}

void TMeshRenderer::Draw(TCanvas& canvas, TPoint extent, const TMeshLook& look, const TMeshEye& eye,
                         const TProjectedMesh& mesh, TMeshProjection& projection)
{
    meshDepth_ = nullptr;
    if (const std::optional<TPixelTarget> target = canvas.Observed() ? std::nullopt : canvas.DirectTarget())
        return DrawOnLayer(canvas, *target, look, eye, mesh, projection);
    if (!canvas.Observed() && DrawSmooth(canvas, look, eye, mesh, projection))
        return;
    DrawVector(canvas, extent, look, eye, mesh, projection);
}

void TMeshRenderer::DrawOnLayer(TCanvas& canvas, const TPixelTarget& target, const TMeshLook& look, const TMeshEye& eye,
                                const TProjectedMesh& mesh, TMeshProjection& projection, const TPixelTarget* lineTarget)
{
    const std::size_t columns = std::size_t(mesh.columns);
    const TReciprocal rOf(eye.distance);
    const bool filled = look.style == TMeshStyle::Filled || look.style == TMeshStyle::FilledWireframe;
    const bool lines = look.style != TMeshStyle::Filled;
    const bool dashed = look.style == TMeshStyle::HiddenDashed;
    const bool smooth = filled && look.shading == TMeshShading::Smooth;
    const TCellLight cellLight(eye.ix, eye.iy, eye.iz);
    double low = INFINITY, high = -INFINITY;
    const int width = target.width, height = target.height;
    const int bands = BandsFor(std::size_t(mesh.rows) * columns, height);
    // In bands each band empties its own rows of the depth and the shading.
    TDepthBuffer* depth = &scratchDepth_;
    bool empty = bands > 1;
    if (look.depthTest) {
        empty = empty && (!depthCurrent_ || depth_.Width() != width || depth_.Height() != height);
        if (empty) {
            depth_.Resize(width, height);
            depthCurrent_ = true;
        }
        depth = &DepthFor(target);
    } else if (empty) {
        scratchDepth_.Resize(width, height);
    } else {
        scratchDepth_.Reset(width, height);
    }
    meshDepth_ = depth;
    if (filled) {
        // As large as the depth, which was capped above.
        try {
            shadeHeight_.resize(std::size_t(width) * std::size_t(height));
            if (bands > 1)
                shadeLight_.resize(shadeHeight_.size());
            else
                shadeLight_.assign(shadeHeight_.size(), 0);
        } catch (const std::bad_alloc&) {
            shadeHeight_ = {};
            shadeLight_ = {};
            throw EOutOfResources("Not enough memory for the shading of a picture of " + std::to_string(width) + " x "
                                  + std::to_string(height) + " pixels");
        }
        rowPoints_.resize(6 * columns);
        if (smooth) {
            pointLights_.resize(std::size_t(mesh.rows) * columns);
            smoothRows_.resize(12 * columns);
            smoothNormals_.resize(6 * columns);
        }
    }
    bool avx2 = false;
#if VARNEL_X86_SIMD
    avx2 = portable::CpuHasAvx2();
#endif
    const TMeshCells<TDepthBuffer> cells{depth, mesh.valid, mesh.pixels, mesh.depths, columns, rOf,
                           filled ? shadeHeight_.data() : nullptr, filled ? shadeLight_.data() : nullptr, &cellLight,
                           avx2};
    // Smooth cells are drawn into rows of the depth (the whole of it on one thread), as bands draw
    // theirs: one copy of their code.
    TDepthRows wholeDepth(*depth);
    TMeshCells<TDepthRows> smoothCells{&wholeDepth, cells.valid, cells.points, cells.z, cells.columns, cells.rOf,
                                       cells.shadeHeight, cells.shadeLight, cells.cellLight, cells.avx2};
    smoothCells.pointLights = pointLights_.data();
    auto smoothRow = [&](std::size_t r) { return smoothRows_.data() + 3 * columns * (r % 4); };
    // The colours of the filled cells in rows top .. bottom - 1, once the mesh's range of heights
    // is known.
    auto colour = [&](const TCellColours& cellColour, int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const std::size_t row = depth->Index(0, y);
            std::uint32_t* const line = target.pixels + y * target.perLine;
            for (int x = 0; x < width; ++x)
                if (const std::uint16_t light = shadeLight_[row + std::size_t(x)])
                    line[x] = cellColour(shadeHeight_[row + std::size_t(x)], light);
        }
    };
    const TPixelTarget& lineLayer = lineTarget ? *lineTarget : target;
    TMeshLines pass{mesh.valid, mesh.pixels, mesh.depths, depth->Depths(), depth->Slopes(),
                    lineLayer.pixels, lineLayer.perLine, width, height, std::size_t(mesh.rows), columns,
                    0xFF000000u | (look.pen.Color() & 0xFFFFFFu), rOf};
    if (bands <= 1) {
        // A row at a time, while its points are in the cache: projected, then the cells between
        // it and the row before. A filled cell leaves its height and light at the pixels it wins;
        // their colours wait for the mesh's range of heights.
        // Smooth cells wait a row more, for the points below theirs, which light their corners.
        for (int row = 0; row < mesh.rows; ++row) {
            double* const points = smooth   ? smoothRow(std::size_t(row))
                                   : filled ? rowPoints_.data() + 3 * columns * std::size_t(row % 2)
                                            : nullptr;
            projection.ProjectRow(row, points, low, high);
            if (smooth) {
                if (row >= 1)
                    SmoothRowLights(mesh, cellLight, std::size_t(row - 1));
                if (row >= 2)
                    smoothCells.Row<true, true>(std::size_t(row - 1), smoothRow(std::size_t(row - 2)),
                                                smoothRow(std::size_t(row - 1)));
                continue;
            }
            if (row == 0)
                continue;
            if (filled)
                cells.Row<true>(std::size_t(row), rowPoints_.data() + 3 * columns * std::size_t((row - 1) % 2), points);
            else
                cells.Row<false>(std::size_t(row), nullptr, nullptr);
        }
        if (smooth && mesh.rows >= 1)
            SmoothRowLights(mesh, cellLight, std::size_t(mesh.rows - 1));
        if (smooth && mesh.rows >= 2)
            smoothCells.Row<true, true>(std::size_t(mesh.rows - 1), smoothRow(std::size_t(mesh.rows - 2)),
                                        smoothRow(std::size_t(mesh.rows - 1)));
        if (filled)
            colour(TCellColours(look.colours, low, high), 0, height);
        if (!lines)
            return;
        canvas.Pen() = look.pen;
        dashes_.assign(columns, 0);
        if (dashed)
            pass.Draw<true>(dashes_.data());
        else
            pass.Draw<false>(dashes_.data());
        return;
    }

    // In bands of rows, each drawn by one thread into its own pixels and depth, with the same
    // numbers as one thread: every point projected first (by bands of mesh rows, what the fast
    // path refuses then on this thread, which the projection belongs to), then where each row's
    // pieces reach and smooth shading's lights, then each band's cells and their colours, then
    // each band's lines. The bands share the cells' work alike, not the picture's rows.
    bandLows_.resize(std::size_t(bands));
    bandHighs_.resize(std::size_t(bands));
    auto meshRow = [&](int band) { return int(std::int64_t(mesh.rows) * band / bands); };
    const TPoint size{width, height};
    StartReach(mesh, bands, size);
    Pool().Run(bands, threads_, [&](int band) {
        // Gathered in locals: the bands' slots share cache lines.
        double bandLow = INFINITY, bandHigh = -INFINITY;
        projection.ProjectRows(meshRow(band), meshRow(band + 1), filled, bandLow, bandHigh);
        bandLows_[std::size_t(band)] = bandLow;
        bandHighs_[std::size_t(band)] = bandHigh;
        // While the rows are in the cache; again below where FinishRows makes points valid.
        ReachRows(mesh, band, meshRow(band), meshRow(band + 1), size);
    });
    const bool made = projection.FinishRows(filled, low, high);
    // The lowest and the highest are the same numbers whichever way they are gathered.
    for (int band = 0; band < bands; ++band)
        low = std::min(low, bandLows_[std::size_t(band)]), high = std::max(high, bandHighs_[std::size_t(band)]);
    if (made || smooth)
        Pool().Run(bands, threads_, [&](int band) {
            if (made)
                ReachRows(mesh, band, meshRow(band), meshRow(band + 1), size);
            if (smooth)
                // Every point's light: the same numbers whoever works them out.
                cellLight.LightRows(std::size_t(meshRow(band)), std::size_t(meshRow(band + 1)), std::size_t(mesh.rows),
                                    columns, mesh.valid,
                                    [&](std::size_t r, double* xyz) {
                                        for (std::size_t c = 0, k = r * columns; c < columns; ++c, ++k)
                                            if (mesh.valid[k])
                                                projection.PointOf(k, xyz + 3 * c);
                                    },
                                    pointLights_.data());
        });
    SplitBands(bands, size);
    const TReach reach{reachLow_.data(), reachHigh_.data(), (columns + Chunk - 1) / Chunk};
    auto bandTop = [&](int band) { return bandTops_[std::size_t(band)]; };
    const TCellColours cellColour(look.colours, low, high);
    // Each band leaves its first and last rows as its cells left them to the bands beside it,
    // before any band's lines change them.
    const std::size_t w = std::size_t(width);
    halos_.resize(2 * std::size_t(bands) * w);
    Pool().Run(bands, threads_, [&](int band) {
        const int top = bandTop(band), bottom = bandTop(band + 1);
        if (empty)
            depth->ClearRows(top, bottom);
        if (filled && bands > 1)
            std::fill(shadeLight_.begin() + std::ptrdiff_t(depth->Index(0, top)),
                      shadeLight_.begin() + std::ptrdiff_t(depth->Index(0, bottom)), std::uint16_t(0));
        TDepthRows rows(*depth, top, bottom);
        TMeshCells<TDepthRows> mine{&rows, cells.valid, cells.points, cells.z, cells.columns, cells.rOf,
                                    cells.shadeHeight, cells.shadeLight, cells.cellLight, cells.avx2, &projection};
        mine.pointLights = smoothCells.pointLights;
        for (std::size_t r = 1; r < std::size_t(mesh.rows); ++r)
            for (std::size_t k = 0, c0 = 0; c0 + 1 < columns; ++k, c0 += Chunk)
                if (reach.Reaches(r, k, top, bottom, 0)) {
                    const std::size_t last = std::min(c0 + Chunk, columns - 1);
                    if (smooth)
                        mine.Row<true, true>(r, nullptr, nullptr, c0, last);
                    else if (filled)
                        mine.Row<true>(r, nullptr, nullptr, c0, last);
                    else
                        mine.Row<false>(r, nullptr, nullptr, c0, last);
                }
        if (filled) {
            TMeshCells<TDepthRows>::TDeferredMemo memo;
            for (int y = top; y < bottom; ++y) {
                const std::size_t row = depth->Index(0, y);
                std::uint32_t* const line = target.pixels + y * target.perLine;
                for (int x = 0; x < width; ++x)
                    if (shadeLight_[row + std::size_t(x)]) {
                        const double kept = shadeHeight_[row + std::size_t(x)];
                        line[x] = smooth ? mine.DeferredColour<true>(kept, x, y, cellColour, memo)
                                         : mine.DeferredColour<false>(kept, x, y, cellColour, memo);
                    }
            }
        }
        if (!lines)
            return;
        if (band > 0)
            std::copy_n(depth->Depths() + depth->Index(0, top), w, halos_.data() + (2 * std::size_t(band) - 1) * w);
        if (band + 1 < bands)
            std::copy_n(depth->Depths() + depth->Index(0, bottom - 1), w, halos_.data() + 2 * std::size_t(band + 1) * w);
    });
    if (!lines)
        return;
    canvas.Pen() = look.pen;
    bandDashes_.assign(std::size_t(bands) * columns, 0);
    Pool().Run(bands, threads_, [&](int band) {
        TMeshLines mine = pass;
        mine.top = bandTop(band);
        mine.bottom = bandTop(band + 1);
        mine.haloAbove = band > 0 ? halos_.data() + 2 * std::size_t(band) * w : nullptr;
        mine.haloBelow = band + 1 < bands ? halos_.data() + (2 * std::size_t(band) + 1) * w : nullptr;
        mine.reach = &reach;
        int* const dashes = bandDashes_.data() + std::size_t(band) * columns;
        if (dashed)
            mine.Draw<true, true>(dashes);
        else
            mine.Draw<false, true>(dashes);
    });
}

}  // namespace varnel
