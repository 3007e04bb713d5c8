// TVarnel's depth: the setting, the buffer, depth-tested lines, and the mesh styles that hide.
#include "Varnel.h"
#include "ProjectionFilterInline.h"

#include "Canvas.h"
#include "Exceptions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varnel {

void TVarnel::SetDepthTest(bool value)
{
    depthTest_ = value;
    depthCurrent_ = false;
}

TDepthBuffer& TVarnel::DepthFor(const TPixelTarget& target)
{
    // A resized layer starts empty, and so does its depth.
    if (!depthCurrent_ || depth_.Width() != target.width || depth_.Height() != target.height) {
        depth_.Reset(target.width, target.height);
        depthCurrent_ = true;
    }
    return depth_;
}

// In double: depth needs no more, and the pixels themselves come from the exact projection. The
// vertex sits at the centre of its pixel, where the lines through it are drawn, so that faces and
// lines are compared on the same geometry (the drawn one) and a line's pixels lie within half a
// pixel of the edge of the faces it bounds.
TDepthVertex TVarnel::DepthVertex(const TPoint3D& P, TPoint pixel) const
{
    const TViewer& w = viewer_;
    const double x = double(P.X), y = double(P.Y), z = double(P.Z);
    const double ip = (double(w.Ix()) * x + double(w.Iy()) * y) + double(w.Iz()) * z;
    const double r = 1 / (double(w.Distance()) - ip);
    return {pixel.X + 0.5, pixel.Y + 0.5, r, ip * r, ip};
}

// The line's pixels not behind the depth buffer, in Pen's colour; false (nothing drawn) where the
// canvas cannot lend its pixels or the pen is not a solid one-pixel one. On a smoothed layer the
// antialiased line's pixels where its depth there is not behind the buffer, and the buffer then
// holds the depth of the plain line's pixels, as if it had been drawn.
bool TVarnel::DepthLine(TPoint from, TPoint to, const TDepthVertex& a, const TDepthVertex& b)
{
    TCanvas& canvas = Canvas();
    if (pen_.Style() != psSolid || pen_.Width() > 1 || canvas.Observed())
        return false;
    if (const std::optional<TPixelTarget> target = canvas.DirectTarget()) {
        DepthTestedLine(*target, DepthFor(*target), 0xFF000000u | (pen_.Color() & 0xFFFFFFu), from, to, a, b);
        return true;
    }
    const std::optional<TPixelTarget> smooth = canvas.SmoothTarget();
    if (!smooth)
        return false;
    struct Test {
        TLineDepth line;
        TDepthBuffer& depth;
    } test{TLineDepth(a, b), DepthFor(*smooth)};
    canvas.SmoothLine(from, to, [](void* context, int x, int y) {
        const Test& t = *static_cast<const Test*>(context);
        return !(t.line.At(x, y) < t.depth.At(x, y));
    }, &test);
    ForDepthLinePixels(smooth->width, smooth->height, from, to, a, b, [&](int x, int y, double z) {
        if (double& stored = test.depth.At(x, y); !(z < stored))
            stored = z;
    });
    return true;
}

// The antialiased fill's pixels where the face's depth there (its plane through its first three
// corners that make a triangle) is not behind the buffer. The buffer is left as it was: the
// caller writes the face's depth once its outline is tested.
void TVarnel::SmoothDepthPolygon(const TPixelTarget& target)
{
    TDepthBuffer& depth = DepthFor(target);
    if (brush_.Style() != bsSolid || vertices_.size() < 3)
        return;
    // On screen, 1 / (Distance - I.P) and I.P times it change linearly: r = r0 + rx x + ry y, and
    // so q; the depth is q / r.
    struct Plane {
        double x0, y0, r0, rx, ry, q0, qx, qy;
        TDepthBuffer* depth;
    } plane{};
    const TDepthVertex& a = vertices_[0];
    bool found = false;
    for (std::size_t k = 2; k < vertices_.size() && !found; ++k) {
        const TDepthVertex &b = vertices_[k - 1], &c = vertices_[k];
        const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
        const double det = bx * cy - by * cx;
        if (!(std::fabs(det) > 0) || !(a.r > 0 && b.r > 0 && c.r > 0))
            continue;
        const double dr1 = b.r - a.r, dr2 = c.r - a.r, dq1 = b.q - a.q, dq2 = c.q - a.q;
        plane = {a.x, a.y, a.r, (dr1 * cy - dr2 * by) / det, (dr2 * bx - dr1 * cx) / det,
                 a.q, (dq1 * cy - dq2 * by) / det, (dq2 * bx - dq1 * cx) / det, &depth};
        found = true;
    }
    if (!found)
        return;
    Canvas().SmoothFill(polygon_, [](void* context, int x, int y) {
        const Plane& p = *static_cast<const Plane*>(context);
        const double dx = x + 0.5 - p.x0, dy = y + 0.5 - p.y0;
        const double r = p.r0 + p.rx * dx + p.ry * dy, q = p.q0 + p.qx * dx + p.qy * dy;
        return r > 0 && !(q / r < p.depth->At(x, y));
    }, &plane);
}

namespace {

// A cell's light, from 0.35 of 256 (seen edge-on) to 256 (facing the eye), by the normal of its
// diagonals; its corners a, b (along the row), d (down the column) and e (diagonally across) as
// x, y, z.
class TCellLight {
public:
    TCellLight(double ix, double iy, double iz)
        : ix_(ix), iy_(iy), iz_(iz), eyeLength_(std::sqrt(ix * ix + iy * iy + iz * iz))
    {
    }
    std::uint16_t operator()(const double* A, const double* B, const double* D, const double* E) const
    {
        const double ux = E[0] - A[0], uy = E[1] - A[1], uz = E[2] - A[2];
        const double vx = D[0] - B[0], vy = D[1] - B[1], vz = D[2] - B[2];
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz) * eyeLength_;
        const double facing = length > 0 ? std::fabs(nx * ix_ + ny * iy_ + nz * iz_) / length : 1;
        return std::uint16_t(89.6 + 166.4 * std::min(facing, 1.0) + 0.5);
    }
    static double Height(const double* A, const double* B, const double* D, const double* E)
    {
        return ((A[2] + B[2]) + (D[2] + E[2])) * 0.25;
    }

private:
    double ix_, iy_, iz_, eyeLength_;
};

// The colours of a filled mesh: the map at 256 heights from low to high, each channel scaled by
// the cell's light.
class TCellColours {
public:
    TCellColours(TColourMap map, double low, double high)
        : low_(low), scale_(high > low ? 255 / (high - low) : 0)
    {
        for (int k = 0; k < 256; ++k)
            base_[k] = MapColour(map, k / 255.0);
    }
    std::uint32_t operator()(double height, std::uint32_t light) const
    {
        const double level = std::clamp((height - low_) * scale_, 0.0, 255.0);
        const TColor base = base_[int(level + 0.5)];
        auto channel = [&](int shift) { return ((base >> shift & 0xFFu) * light + 128) >> 8 << shift; };
        return 0xFF000000u | channel(16) | channel(8) | channel(0);
    }

private:
    double low_, scale_;
    TColor base_[256];
};

// x rounded to double; the projection filter's conversion (towards zero, no x87) where it can.
[[gnu::always_inline]] inline double ToDouble(const Extended& x)
{
    bool ok = true;
    const double d = ProjectionDetail::FilterInput(x, ok);
    return ok ? d : double(x);
}

#if defined(__x86_64__)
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

// Of the cells first .. first + count - 1 between two rows of a mesh (their points and flags from
// top and bottom), those Row may find something to draw in, into kept, in order; gives how many.
// Left out only what Row would leave out: a point left out, a cell within one pixel or beyond
// width x height, one with corners within +-2^28 whose triangles have no area, known exactly
// where its extent is below 2^15 (the cross products then fit 32 bits). Four cells at a time.
[[gnu::target("avx2")]] std::size_t CellsToDraw(const TPoint* top, const TPoint* bottom, const std::uint8_t* validTop,
                                               const std::uint8_t* validBottom, std::size_t first,
                                               std::size_t count, int width, int height, std::uint32_t* kept)
{
    constexpr int Near = 1 << 28;
    const __m256i zero = _mm256_setzero_si256(), limit = _mm256_set_epi32(height - 1, width - 1, height - 1, width - 1,
                                                                        height - 1, width - 1, height - 1, width - 1);
    const __m256i nearLow = _mm256_set1_epi32(-Near), nearHigh = _mm256_set1_epi32(Near);
    const __m256i small = _mm256_set1_epi32(1 << 15);
    std::size_t kept_ = 0, c = first;
    for (const std::size_t last = first + count; c + 4 <= last; c += 4) {
        const __m256i A = load(top + c), B = load(top + c + 1), D = load(bottom + c), E = load(bottom + c + 1);
        const __m256i low = _mm256_min_epi32(_mm256_min_epi32(A, B), _mm256_min_epi32(D, E));
        const __m256i high = _mm256_max_epi32(_mm256_max_epi32(A, B), _mm256_max_epi32(D, E));
        const __m256i one = _mm256_cmpeq_epi64(low, high);
        const __m256i beyond = either(_mm256_or_si256(_mm256_cmpgt_epi32(zero, high), _mm256_cmpgt_epi32(low, limit)));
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
        const __m256i skip = _mm256_or_si256(_mm256_or_si256(left, one),
                                             _mm256_or_si256(beyond, _mm256_and_si256(_mm256_and_si256(near, narrow), flat)));
        const unsigned drawn = ~unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(skip)));
        for (unsigned k = 0; k < 4; ++k) {
            kept[kept_] = std::uint32_t(c + k);
            kept_ += drawn >> k & 1u;
        }
    }
    for (const std::size_t last = first + count; c < last; ++c)
        kept[kept_++] = std::uint32_t(c);
    return kept_;
}
#endif

// r = 1 / (Distance - I.P) as DepthVertex has it, without the division in a parallel view, where
// I.P is lost in Distance (d is then Distance itself, and 1 / Distance the same number).
class TReciprocal {
public:
    explicit TReciprocal(double distance) : distance_(distance), rDistance_(1 / distance) {}
    double operator()(double ip) const
    {
        const double d = distance_ - ip;
        return d == distance_ ? rDistance_ : 1 / d;
    }
    // DepthVertex's vertex of a point with this I.P, at this pixel.
    TDepthVertex Vertex(TPoint pixel, double ip) const
    {
        const double r = (*this)(ip);
        return {pixel.X + 0.5, pixel.Y + 0.5, r, ip * r, ip};
    }

private:
    double distance_, rDistance_;
};

// The cells of a mesh, their two triangles into the depth buffer, a row of cells at a time; a
// filled mesh's cell leaves its height and light at the pixels it wins.
struct TMeshCells {
    TDepthBuffer* depth;
    const std::uint8_t* valid;
    const TPoint* points;
    const double* z;  // I.P
    std::size_t columns;
    TReciprocal rOf;
    double* shadeHeight;         // filled only
    std::uint16_t* shadeLight;   // filled only
    const TCellLight* cellLight;
    bool avx2;  // the CPU has it

    // The cells between row - 1 and row, whose points (x y z, in double) above and below hold
    // where Fill. Most of a dense mesh's have no area, mixed unpredictably with those that do:
    // with AVX2 those are left out first, without branches, a block at a time.
    template <bool Fill>
    void Row(std::size_t row, const double* above, const double* below) const
    {
        const std::size_t n = columns;
        const std::uint8_t* const valid = this->valid;
        const TPoint* const points = this->points;
        const int width = depth->Width(), height = depth->Height();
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
            if ((x1 < 0) | (y1 < 0) | (x0 >= width) | (y0 >= height))
                return;
            constexpr int Near = 1 << 28;
            if ((x0 > -Near) & (x1 < Near) & (y0 > -Near) & (y1 < Near))
                Cell<Fill>(a, c, A, B, D, E, (x1 - x0 <= 1) & (y1 - y0 <= 1), above, below);
            else
                FarCell<Fill>(a, c, above, below);
        };
#if defined(__x86_64__)
        if (avx2) {
            constexpr std::size_t Block = 256;
            std::uint32_t kept[Block];
            for (std::size_t start = 0; start + 1 < n; start += Block) {
                const std::size_t count = CellsToDraw(points + begin, points + begin + n, valid + begin, valid + begin + n,
                                                      start, std::min(Block, n - 1 - start), width, height, kept);
                for (std::size_t k = 0; k < count; ++k)
                    cell(kept[k]);
            }
            return;
        }
#endif
        for (std::size_t c = 0; c + 1 < n; ++c)
            cell(c);
    }

    // Centres in integers. Most triangles of a dense mesh lie within 2 x 2 pixels, often on a pixel
    // or a line of pixels, with no area and nothing to draw.
    template <bool Fill>
    [[gnu::always_inline]] void Cell(std::size_t a, std::size_t c, TPoint A, TPoint B, TPoint D, TPoint E,
                                     bool within2x2, const double* above, const double* below) const
    {
        const std::size_t n = columns;
        const std::int64_t ex = E.X - A.X, ey = E.Y - A.Y;
        const std::int64_t first = (B.X - A.X) * ey - (B.Y - A.Y) * ex, second = ex * (D.Y - A.Y) - ey * (D.X - A.X);
        if ((first | second) == 0)
            return;
        TShade<Fill> shade{this, c, above, below};
        auto write = [&shade](std::size_t k, int, int) { shade(k); };
        if (within2x2) {
            // The whole cell within 2 x 2 pixels: both triangles cover at most their corners.
            const TCentreVertex Av{A.X, A.Y, z[a], 0}, Ev{E.X, E.Y, z[a + n + 1], 0};
            if (first)
                SmallTriangle(*depth, Av, TCentreVertex{B.X, B.Y, z[a + 1], 0}, Ev, int(first), write);
            if (second)
                SmallTriangle(*depth, Av, Ev, TCentreVertex{D.X, D.Y, z[a + n], 0}, int(second), write);
            return;
        }
        Larger(a, A, B, D, E, first, second, write);
    }

    // A cell reaching beyond 2 x 2 pixels, its corners' pixels within +-2^28: a triangle within
    // 2 x 2 pixels as there, the others by CentreTriangle.
    template <class Write>
    [[gnu::noinline]] void Larger(std::size_t a, TPoint A, TPoint B, TPoint D, TPoint E, std::int64_t first,
                                  std::int64_t second, const Write& write) const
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
                CentreTriangle(*depth, Av, Bv, Ev, first, write);
        }
        if (second) {
            const TCentreVertex Dv{D.X, D.Y, z[a + n], R(a + n)};
            if (aeNear && within2(A, E, D))
                SmallTriangle(*depth, Av, Ev, Dv, int(second), write);
            else
                CentreTriangle(*depth, Av, Ev, Dv, second, write);
        }
    }

    // A cell with a corner beyond +-2^28 pixels, in floating point.
    template <bool Fill>
    [[gnu::noinline]] void FarCell(std::size_t a, std::size_t c, const double* above, const double* below) const
    {
        const std::size_t n = columns;
        TShade<Fill> shade{this, c, above, below};
        auto write = [&shade](std::size_t k, int, int) { shade(k); };
        const TDepthVertex Av = Vertex(a), Bv = Vertex(a + 1), Dv = Vertex(a + n), Ev = Vertex(a + n + 1);
        const double ex = Ev.x - Av.x, ey = Ev.y - Av.y;
        if ((Bv.x - Av.x) * ey - (Bv.y - Av.y) * ex != 0)
            RasterTriangle(*depth, Av, Bv, Ev, 0, write);
        if (ex * (Dv.y - Av.y) - ey * (Dv.x - Av.x) != 0)
            RasterTriangle(*depth, Av, Ev, Dv, 0, write);
    }

    // The triangles' write: nothing for depth alone; for a filled mesh the cell's shade, worked out
    // the first time it wins a pixel.
    template <bool Fill>
    struct TShade {
        const TMeshCells* cells;
        std::size_t c;
        const double *above, *below;
        double height = 0;
        std::uint16_t light = 0;
        void operator()(std::size_t k)
        {
            if constexpr (Fill) {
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

    template <bool Dashed>
    void Draw(int* dashes) const
    {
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
                return Long<Dashed>(from, to, row, column, alongRow, dash);
            const int toIsLower = (2 * dx + dy) >> 31;  // dx < 0, or dx = 0 and dy < 0
            const unsigned x = unsigned(p.X + (dx & toIsLower)), y = unsigned(p.Y + (dy & toIsLower));
            const std::int64_t same = -std::int64_t((dx | dy) == 0);
            const double zEnd = z[from + ((to - from) & std::size_t(std::int64_t(toIsLower)))];
            const double zDepth = std::bit_cast<double>((std::bit_cast<std::int64_t>(std::max(z[from], z[to])) & same) |
                                                         (std::bit_cast<std::int64_t>(zEnd) & ~same));
            if (x >= width || y >= height)
                return;
            const std::size_t k = std::size_t(y) * width + x;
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
            for (std::size_t c = 0; c + 1 < columns; ++c)
                segment(first + c, first + c + 1, row, c, true, dash);
            if (first > 0)
                for (std::size_t c = 0; c < columns; ++c)
                    segment(first - columns + c, first + c, row - 1, c, false, dashes[c]);
        }
    }

    // A segment of several pixels, from the point at row, column along its row or down its column.
    template <bool Dashed>
    [[gnu::noinline]] void Long(std::size_t from, std::size_t to, std::size_t row, std::size_t column, bool alongRow,
                                int& dash) const
    {
        const TPoint p = points[from], q = points[to];
        const TDepthVertex a = Vertex(from), b = Vertex(to);
        const TLineDepth line(a, b);
        TFaceRise faces(a.x, a.y, a.z, b.x, b.y, b.z);
        AddMeshSegmentFaces(faces, from, row, column, alongRow, rows, columns, valid,
                            [this](std::size_t k, double& x, double& y, double& d) {
                                x = points[k].X + 0.5, y = points[k].Y + 0.5, d = z[k];
                            });
        const double lift = faces.Lift();
        const double dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
        ForLinePixels(width, height, p, q, [&](int x, int y) __attribute__((always_inline)) {
            ++dash;
            const double t = line.Place(x, y), at = line.AtPlace(t);
            const std::size_t k = Index(x, y);
            const double stored = depths[k];
            double raised = at + lift;
            if (raised < stored)
                raised = at + std::max(lift, faces.Rise(line, x, y, t, at));
            std::uint32_t& pixel = layer[y * perLine + x];
            if (!(raised < stored)) {
                depths[k] = std::max(stored, at);
                pixel = colour;
            } else if (SeenAcrossBorder(x, y, p, dx, dy, raised) || (Dashed && dash / 4 % 2 == 0)) {
                pixel = colour;
            }
        });
    }

    // Whether a line pixel hidden at its centre shows: that centre may lie half a pixel from the
    // line's point (p + t (dx, dy), the point nearest the centre), and a face ending between
    // the two (a silhouette) covers one and not the other. A centre across the pixel's border, as
    // near the point (within 0.55 of a pixel), that does not find depth nearer than z shows it. No
    // diagonal centre lies so near. Out of line: most pixels are decided without it.
    [[gnu::noinline]] bool SeenAcrossBorder(int x, int y, TPoint p, double dx, double dy, double z) const
    {
        const double t = std::clamp(((x - p.X) * dx + (y - p.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double ox = p.X + t * dx - x, oy = p.Y + t * dy - y;
        const int sx = ox < 0 ? -1 : 1, sy = oy < 0 ? -1 : 1;
        auto near = [](double ex, double ey) { return ex * ex + ey * ey <= 0.55 * 0.55; };
        auto sees = [&](int nx, int ny) {
            return unsigned(nx) < unsigned(width) && unsigned(ny) < unsigned(height) && !(z < depths[Index(nx, ny)]);
        };
        return (near(sx - ox, oy) && sees(x + sx, y)) || (near(ox, sy - oy) && sees(x, y + sy));
    }

    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(width) + std::size_t(x); }
    TDepthVertex Vertex(std::size_t k) const { return rOf.Vertex(points[k], z[k]); }
};

}  // namespace

void TVarnel::PrepareMeshRow(const TMeshView& mesh, int row, double* points, double& low, double& high)
{
    const std::size_t columns = std::size_t(mesh.columns), first = std::size_t(row) * columns;
    const TPoint3D* P = &mesh(row, 0);
    TPoint* const pixels = &pixels_[first];
    std::uint8_t* const refused = &refused_[first];
    if (FastReady())
        fast_.ProjectBlock(P, columns, 1, pixels, refused);
    else
        std::fill(refused, refused + columns, std::uint8_t(1));
    const double ix = double(viewer_.Ix()), iy = double(viewer_.Iy()), iz = double(viewer_.Iz());
    const double distance = double(viewer_.Distance());
    std::uint8_t* const valid = &valid_[first];
    double* const depths = &depthZ_[first];
    auto point = [&](std::size_t c) __attribute__((always_inline)) {
        valid[c] = 0;
        if (refused[c])
            try {
                pixels[c] = ProjectChecked(P[c]);
            } catch (const EMathError&) {
                return;
            }
        const double x = ToDouble(P[c].X), y = ToDouble(P[c].Y), z = ToDouble(P[c].Z);
        const double ip = (ix * x + iy * y) + iz * z;
        depths[c] = ip;
        // In or behind the eye's plane (or so near it that 1 / (Distance - I.P) overflows): left out.
        if (!(distance - ip > 0x1p-1000) || !std::isfinite(ip))
            return;
        valid[c] = 1;
        if (points) {
            points[3 * c] = x, points[3 * c + 1] = y, points[3 * c + 2] = z;
            low = std::min(low, z);
            high = std::max(high, z);
        }
    };
    std::size_t c = 0;
#if defined(__x86_64__)
    // Without points to keep (no fill), two at a time where both are projected and their
    // coordinates convert as ToDouble's (the same doubles, the same I.P): the conversions are
    // most of the work.
    const __m128d ixs = _mm_set1_pd(ix), iys = _mm_set1_pd(iy), izs = _mm_set1_pd(iz);
    for (; !points && c + 2 <= columns; c += 2) {
        if (refused[c] | refused[c + 1]) {
            point(c), point(c + 1);
            continue;
        }
        __m128i bad = _mm_setzero_si128();
        auto inputs = [&bad](const Extended& u, const Extended& v) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&u));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v));
            return ProjectionDetail::FilterInputs(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), bad);
        };
        const __m128d x = inputs(P[c].X, P[c + 1].X), y = inputs(P[c].Y, P[c + 1].Y), z = inputs(P[c].Z, P[c + 1].Z);
        if (_mm_movemask_epi8(bad)) {
            point(c), point(c + 1);
            continue;
        }
        const __m128d ip = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ixs, x), _mm_mul_pd(iys, y)), _mm_mul_pd(izs, z));
        _mm_storeu_pd(depths + c, ip);
        double ips[2];
        _mm_storeu_pd(ips, ip);
        for (std::size_t k = 0; k < 2; ++k)
            valid[c + k] = (distance - ips[k] > 0x1p-1000) & std::isfinite(ips[k]);
    }
#endif
    for (; c < columns; ++c)
        point(c);
}

void TVarnel::DrawMeshDepth(const TMeshView& mesh, TMeshStyle style)
{
    viewer_.UpdateAxes();  // a viewer that cannot be used is a fault, not a mesh to leave out
    UpdateScale();
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    pixels_.resize(count);
    refused_.resize(count);
    valid_.resize(count);
    depthZ_.resize(count);
    if (!FastReady())
        try {
            Project(mesh(0, 0));
        } catch (const EMathError&) {
        }
    const double ix = double(viewer_.Ix()), iy = double(viewer_.Iy()), iz = double(viewer_.Iz());
    const TReciprocal rOf(double(viewer_.Distance()));
    // As DepthVertex, from what PrepareMeshRow kept.
    auto meshVertex = [&](std::size_t k) { return rOf.Vertex(pixels_[k], depthZ_[k]); };
    TCanvas& canvas = Canvas();
    const bool filled = style == TMeshStyle::Filled || style == TMeshStyle::FilledWireframe;
    const bool lines = style != TMeshStyle::Filled;
    const bool dashed = style == TMeshStyle::HiddenDashed;
    const TCellLight cellLight(ix, iy, iz);
    double low = INFINITY, high = -INFINITY;
    const std::optional<TPixelTarget> target =
        canvas.Observed() ? std::nullopt : canvas.DirectTarget();
    if (!target) {
        // A vector or scaled target: the cells as polygons from far to near, then the lines' visible
        // runs as lines (what shows decided first: it may be refused).
        rowPoints_.resize(3 * columns);
        for (int row = 0; row < mesh.rows; ++row)
            PrepareMeshRow(mesh, row, rowPoints_.data(), low, high);
        vertices_.resize(count);
        for (std::size_t k = 0; k < count; ++k)
            if (valid_[k])
                vertices_[k] = meshVertex(k);
        if (lines)
            PrepareMeshLinesVector(mesh);
        if (depthTest_)
            KeepCellsDepthVector(mesh);
        if (filled) {
            const TCellColours cellColour(colourMap_, low, high);
            auto colourOf = [&](std::size_t a) {
                const TPoint3D* A = &mesh(int(a / columns), int(a % columns));
                double corners[4][3];
                for (int k = 0; k < 4; ++k) {
                    const TPoint3D& Q = A[k < 2 ? k : mesh.rowStride + (k - 2)];
                    corners[k][0] = double(Q.X), corners[k][1] = double(Q.Y), corners[k][2] = double(Q.Z);
                }
                return cellColour(TCellLight::Height(corners[0], corners[1], corners[2], corners[3]),
                                  cellLight(corners[0], corners[1], corners[2], corners[3]));
            };
            DrawMeshCellsVector(mesh, colourOf);
        }
        canvas.Pen() = pen_;
        if (lines)
            DrawMeshLinesVector(mesh, dashed);
        return;
    }
    TDepthBuffer* depth = &scratchDepth_;
    if (depthTest_)
        depth = &DepthFor(*target);
    else
        scratchDepth_.Reset(target->width, target->height);
    KeepMeshForPicking(depth);
    const int width = target->width, height = target->height;
    if (filled) {
        // As large as the depth, which was capped above.
        try {
            shadeHeight_.resize(std::size_t(width) * std::size_t(height));
            shadeLight_.assign(shadeHeight_.size(), 0);
        } catch (const std::bad_alloc&) {
            shadeHeight_ = {};
            shadeLight_ = {};
            throw EOutOfResources("Not enough memory for the shading of a picture of " + std::to_string(width) + " x "
                                  + std::to_string(height) + " pixels");
        }
        rowPoints_.resize(6 * columns);
    }

    // A row at a time, while its points are in the cache: projected, then the cells between it
    // and the row before. A filled cell leaves its height and light at the pixels it wins; their
    // colours wait for the mesh's range of heights.
    const TMeshCells cells{depth, valid_.data(), pixels_.data(), depthZ_.data(), columns, rOf,
                           filled ? shadeHeight_.data() : nullptr, filled ? shadeLight_.data() : nullptr, &cellLight,
                           TProjectionFilter::BestKernel() == TProjectionFilter::Kernel::Avx2};
    for (int row = 0; row < mesh.rows; ++row) {
        double* const points = filled ? rowPoints_.data() + 3 * columns * std::size_t(row % 2) : nullptr;
        PrepareMeshRow(mesh, row, points, low, high);
        if (row == 0)
            continue;
        if (filled)
            cells.Row<true>(std::size_t(row), rowPoints_.data() + 3 * columns * std::size_t((row - 1) % 2), points);
        else
            cells.Row<false>(std::size_t(row), nullptr, nullptr);
    }
    if (filled) {
        const TCellColours cellColour(colourMap_, low, high);
        for (int y = 0; y < height; ++y) {
            const std::size_t row = depth->Index(0, y);
            std::uint32_t* const line = target->pixels + y * target->perLine;
            for (int x = 0; x < width; ++x)
                if (const std::uint16_t light = shadeLight_[row + std::size_t(x)])
                    line[x] = cellColour(shadeHeight_[row + std::size_t(x)], light);
        }
    }
    if (!lines)
        return;
    canvas.Pen() = pen_;
    const TMeshLines pass{valid_.data(), pixels_.data(), depthZ_.data(), depth->Depths(), depth->Slopes(),
                          target->pixels, target->perLine, width, height, std::size_t(mesh.rows), columns,
                          0xFF000000u | (pen_.Color() & 0xFFFFFFu), rOf};
    dashes_.assign(columns, 0);
    if (dashed)
        pass.Draw<true>(dashes_.data());
    else
        pass.Draw<false>(dashes_.data());
}

}  // namespace varnel
