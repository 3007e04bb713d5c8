#pragma once
// Depth-tested drawing straight into a layer's pixels: triangles that write depth (and colour,
// if asked) and lines whose every pixel is kept only where it is not behind what the depth
// buffer holds. Pixels: the layer's; depth as in TDepthBuffer.
//
// A vertex carries its screen position and r = 1 / (Distance - I.P) with q = r I.P:
// across a flat face seen in perspective both are affine in screen coordinates, so q / r
// interpolated is the true depth at a pixel (perspective-correct). In a parallel view r is the
// same at every point and depth itself is affine: no division per pixel.

#include "RenderExport.h"

#include "DepthBuffer.h"
#include "DirectLine.h"
#include "PixelTarget.h"
#include "Types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace varnel {

// A projected point as the depth raster takes it.
struct VARNEL_RENDER_EXPORT TDepthVertex {
    double x, y;  // pixels
    double r, q;  // 1 / (Distance - I.P) and I.P times it
    double z;     // I.P
    // Its depth: larger is nearer the eye.
    double Depth() const { return z; }
};

// The depth of a line from a to b at a pixel: that of the segment's point level with the pixel's
// centre along the segment's longer axis (x on a tie), where the faces are sampled. The direct
// line puts a pixel's centre up to a whole pixel to one side of the line along the other axis
// (its coordinate there is floored, not rounded), so a face through the line, sampled at the
// centre and pushed back by its own slope (depth per pixel along either axis), stays behind this
// point; the point nearest the centre may lie off both axes, where the face can change by more.
class VARNEL_RENDER_EXPORT TLineDepth {
public:
    // The line from a to b.
    TLineDepth(const TDepthVertex& a, const TDepthVertex& b)
        : ax_(a.x), ay_(a.y), dx_(b.x - a.x), dy_(b.y - a.y), r_(a.r), dr_(b.r - a.r), q_(a.q), dq_(b.q - a.q),
          z_(a.z), dz_(b.z - a.z), alongY_(std::fabs(dy_) > std::fabs(dx_)), affine_(a.r == b.r)
    {
        const double run = alongY_ ? dy_ : dx_;
        perRun_ = run != 0 ? 1 / run : 0;
    }
    // The place (0 at a, 1 at b, on screen) of the point At takes at pixel (x, y).
    double Place(int x, int y) const
    {
        return std::clamp((alongY_ ? y + 0.5 - ay_ : x + 0.5 - ax_) * perRun_, 0.0, 1.0);
    }
    // The depth at a place.
    double AtPlace(double t) const { return affine_ ? z_ + dz_ * t : (q_ + dq_ * t) / (r_ + dr_ * t); }
    double At(int x, int y) const { return AtPlace(Place(x, y)); }
    // The screen point at a place.
    double X(double t) const { return ax_ + dx_ * t; }
    double Y(double t) const { return ay_ + dy_ * t; }
    // At at the pixel of a (t = 0) or of b (t = 1), the same number, without the set-up: at an
    // end's own centre the place works out to exactly 0 or 1.
    static double AtEnd(const TDepthVertex& a, const TDepthVertex& b, double t)
    {
        return a.r == b.r ? a.z + (b.z - a.z) * t : (a.q + (b.q - a.q) * t) / (a.r + (b.r - a.r) * t);
    }

private:
    double ax_, ay_, dx_, dy_, r_, dr_, q_, dq_, z_, dz_, perRun_;
    bool alongY_, affine_;
};

// The faces along a mesh line's segment a b (one or two, each a b w), for raising the line's
// pixels against the depth buffer (see TMeshLines): Lift, half the gentler slope of those with
// area; and Rise, how far they climb towards the eye from the segment's point at a pixel
// (TLineDepth's) to the pixel's centre, up to a pixel away along the shorter axis, where whatever
// covers the centre was sampled. The face on the centre's side climbs by its plane (the
// rasteriser's), no higher than its nearest corner, since beyond the face the surface goes on from
// its edge; a face of no area on screen (its corners in a line, seen edge-on) stands along the
// segment as a wall as high there as its other edges. A face met beyond, within that pixel of the
// point and pushed back by its own slope, is behind the line so raised unless it lies in front of
// the line's own surface: neither a face nor its neighbour hides the lines of a surface that turns
// steeply between a line and the centres of its pixels (nearly edge-on cells, twisted ones at
// their corners).
class TFaceRise {
public:
    // The segment from a to b, apart on screen: their pixels (centres) and depths.
    TFaceRise(double ax, double ay, double az, double bx, double by, double bz)
        : ax_(ax), ay_(ay), az_(az), abx_(bx - ax), aby_(by - ay), dz_(bz - az),
          alongY_(std::fabs(by - ay) > std::fabs(bx - ax))
    {
    }
    // The face a b w; two at most.
    [[gnu::always_inline]] void Add(double wx, double wy, double wz)
    {
        const double awx = wx - ax_, awy = wy - ay_, side = abx_ * awy - aby_ * awx;
        if (!(std::fabs(side) > 1e-12)) {
            // How far w stands out towards the eye from the line at its place along it; the edges
            // to it come down to the line at a and b.
            const double place = (awx * abx_ + awy * aby_) / (abx_ * abx_ + aby_ * aby_);
            if (const double height = wz - (az_ + dz_ * place); height > 0)
                walls_[walls_count_++] = {place, height};
            return;
        }
        const double inverse = 1 / side, dzw = wz - az_;
        const double zx = (dz_ * awy - dzw * aby_) * inverse, zy = (dzw * abx_ - dz_ * awx) * inverse;
        slopes_[slopes_count_++] = std::max(std::fabs(zx), std::fabs(zy));
        // The centre lies on the face's side where its offset from the line along the shorter axis
        // has the sign toward; a face that does not climb that way adds nothing.
        const double minor = alongY_ ? zx : zy, toward = (side > 0) == (alongY_ ? aby_ < 0 : abx_ > 0) ? 1 : -1;
        if (minor * toward > 0)
            faces_[count_++] = {minor, toward, std::max({az_, az_ + dz_, wz})};
    }
    // The rasteriser's slopes: half the gentler, those of no area not counting.
    double Lift() const
    {
        const double s1 = slopes_count_ > 0 ? slopes_[0] : 0, s2 = slopes_count_ > 1 ? slopes_[1] : 0;
        return 0.5 * (s1 > 0 && s2 > 0 ? std::min(s1, s2) : std::max(s1, s2));
    }
    // At pixel (x, y), where the segment's point has place t and depth z.
    double Rise(const TLineDepth& line, int x, int y, double t, double z) const
    {
        double rise = 0;
        if (count_) {
            const double offset = alongY_ ? x + 0.5 - line.X(t) : y + 0.5 - line.Y(t);
            for (int k = 0; k < count_; ++k)
                if (const Face& f = faces_[k]; offset * f.toward > 0)
                    rise = std::max(rise, std::min(f.minor * offset, f.top - z));
        }
        // A wall's edges from a to w and from w to b, over the point.
        for (int k = 0; k < walls_count_; ++k) {
            const double s = walls_[k].place;
            rise = std::max(rise, walls_[k].height * (t <= s && s > 0 ? t / s : s < 1 ? (1 - t) / (1 - s) : 0.0));
        }
        return rise;
    }

private:
    // A face that climbs towards its side: its depth per pixel along the shorter axis, the sign of
    // the offsets on its side, its nearest corner's depth.
    struct Face {
        double minor, toward, top;
    };
    // A face of no area standing out: its third corner's place along a b and depth above the line.
    struct Wall {
        double place, height;
    };
    double ax_, ay_, az_, abx_, aby_, dz_;
    bool alongY_;
    double slopes_[2] = {0, 0};
    Face faces_[2];
    Wall walls_[2];
    int slopes_count_ = 0, count_ = 0, walls_count_ = 0;
};

// Adds to faces, made for the segment of a mesh of rows x columns points from point `from` (row,
// column) to the next along its row or down its column, the faces along it as TMeshCells'
// triangles have them: the third corners of the cells on either side whose four corners are
// valid, at(k, x, y, z) giving point k's pixel centre and depth.
template <class At>
[[gnu::always_inline]] inline void AddMeshSegmentFaces(TFaceRise& faces, std::size_t from, std::size_t row,
                                                       std::size_t column, bool alongRow, std::size_t rows,
                                                       std::size_t columns, const std::uint8_t* valid, At at)
{
    auto cellValid = [&](std::size_t k) {
        return valid[k] & valid[k + 1] & valid[k + columns] & valid[k + columns + 1];
    };
    double x, y, z;
    // The cell below or to the right: its triangle a b e (along a row) or a e d (down a column).
    if ((alongRow ? row + 1 < rows : column + 1 < columns) && cellValid(from)) {
        at(from + columns + 1, x, y, z);
        faces.Add(x, y, z);
    }
    // The one above (its a e d, the segment being d e) or to the left (its a b e, the segment b e).
    if (alongRow ? row > 0 && cellValid(from - columns) : column > 0 && cellValid(from - 1)) {
        at(alongRow ? from - columns : from - 1, x, y, z);
        faces.Add(x, y, z);
    }
}

// The cells of a mesh of rows x columns points, row by row, whose four corners are all valid:
// visit(a, b, d, e) with a the cell's first corner, b the next along its row, d the one below a and
// e diagonally across (the cell's triangles are a b e and a e d).
template <class Visit>
void ForValidCells(int rows, int columns, const std::uint8_t* valid, Visit visit)
{
    const std::size_t n = std::size_t(columns);
    for (int r = 0; r + 1 < rows; ++r)
        for (std::size_t a = std::size_t(r) * n, last = a + n - 1; a < last; ++a)
            if (valid[a] & valid[a + 1] & valid[a + n] & valid[a + n + 1])
                visit(a, a + 1, a + n, a + n + 1);
}

// Fills the triangle's pixels (centres inside, or on an edge it owns) that are nearer than the
// buffer: writes their depth, pushed back by bias plus the triangle's own depth change across a
// pixel (a line along the face has its pixels' centres within a pixel of it along an axis, where
// TLineDepth takes its depth, so it stays in front),
// that change as their slope, and their colour where target is given. Gives that change, its
// slope (depth per pixel along the steeper axis); 0 for a triangle left out: a vertex behind the
// eye or not finite, or no area.
VARNEL_RENDER_EXPORT double DepthTriangle(TDepthBuffer& depth, const TPixelTarget* target, const TDepthVertex& a, const TDepthVertex& b,
                     const TDepthVertex& c, std::uint32_t colour, double bias);
// The same for vertices known to lie in front of the eye with finite positions and depths.
VARNEL_RENDER_EXPORT double DepthTriangleOfValid(TDepthBuffer& depth, const TPixelTarget* target, const TDepthVertex& a,
                            const TDepthVertex& b, const TDepthVertex& c, std::uint32_t colour, double bias);

namespace DepthDetail {

// Pixel centres x + 0.5 from lo to hi, cut to 0..size - 1; lo > hi when there are none.
inline void CentresBetween(double lo, double hi, int size, int& first, int& last)
{
    // Clamped before the conversions, which then truncate non-negative values (floor) exactly.
    const double from = std::max(lo - 0.5, 0.0), to = std::min(hi - 0.5, double(size - 1));
    if (!(from <= to)) {
        first = 1, last = 0;
        return;
    }
    first = int(from);
    first += double(first) < from;
    last = int(to);
}

// Whether the centres on an edge running (dx, dy), its triangle's winding already applied, belong
// to it: of the two triangles sharing an edge, the one for which it runs down (or, level, to the
// left) owns them. In doubles or in integers, as the rasteriser steps its edges.
template <class T>
bool OwnsTies(T dx, T dy)
{
    return dy > 0 || (dy == 0 && dx < 0);
}

// An edge function, positive inside whatever the winding, stepped from pixel to pixel. Vertices
// sit on pixel centres, so centres on edges are common, and the values are exact while
// coordinates stay below 2^26.
struct VARNEL_RENDER_EXPORT Edge {
    // The function's value at the present centre (the caller steps it), and its change from one
    // centre to the next rightwards and downwards.
    double value, stepX, stepY;
    // Whether the centres on the edge (value 0) are inside: OwnsTies.
    bool ownsTies;
    // The edge from p to q of a triangle whose winding is sign (1 or -1), at the centre (x, y).
    Edge(const TDepthVertex& p, const TDepthVertex& q, double sign, double x, double y)
    {
        const double dx = sign * (q.x - p.x), dy = sign * (q.y - p.y);
        value = dx * (y - p.y) - dy * (x - p.x);
        stepX = -dy;
        stepY = dx;
        ownsTies = OwnsTies(dx, dy);
    }
    // Whether a centre where the function is e lies inside.
    bool Inside(double e) const { return e > 0 || (e == 0 && ownsTies); }
};

}  // namespace DepthDetail

// DepthTriangleOfValid's depth and slope, with write(index, x, y) called for each pixel kept
// (index into the buffer) instead of a colour.
template <class Depth, class Write>
double RasterTriangle(Depth& depth, const TDepthVertex& a, const TDepthVertex& b, const TDepthVertex& c,
                      double bias, Write write)
{
    using namespace DepthDetail;
    const double abx = b.x - a.x, aby = b.y - a.y, acx = c.x - a.x, acy = c.y - a.y;
    const double area = abx * acy - aby * acx;
    if (!(std::fabs(area) > 1e-12))
        return 0;
    // Screen gradient of the depth (the plane through the three vertex depths).
    const double inverse = 1 / area;
    const double dzb = b.z - a.z, dzc = c.z - a.z;
    const double zx = (dzb * acy - dzc * aby) * inverse, zy = (dzc * abx - dzb * acx) * inverse;
    const double slope = std::max(std::fabs(zx), std::fabs(zy));
    int x0, x1, y0, y1;
    CentresBetween(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), depth.Width(), x0, x1);
    if (x0 > x1)
        return slope;
    CentresBetween(std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), depth.Height(), y0, y1);
    if (y0 > y1)
        return slope;
    const double offset = bias + slope;
    const float storedSlope = float(slope);
    const double sign = area > 0 ? 1 : -1;
    const double cx0 = x0 + 0.5, cy0 = y0 + 0.5;
    Edge e1(a, b, sign, cx0, cy0), e2(b, c, sign, cx0, cy0), e3(c, a, sign, cx0, cy0);
    const bool affine = a.r == b.r && a.r == c.r;
    // r and q, affine in screen coordinates, where the view has perspective.
    double rx = 0, ry = 0, qx = 0, qy = 0;
    if (!affine) {
        const double drb = b.r - a.r, drc = c.r - a.r, dqb = b.q - a.q, dqc = c.q - a.q;
        rx = (drb * acy - drc * aby) * inverse, ry = (drc * abx - drb * acx) * inverse;
        qx = (dqb * acy - dqc * aby) * inverse, qy = (dqc * abx - dqb * acx) * inverse;
    }
    double* const depths = depth.Depths();
    float* const slopes = depth.Slopes();
    // Rows above the buffer's band are stepped over, not started at: the edge functions then hold
    // the very values they hold on the whole buffer.
    const int top = depth.Top(), bottom = depth.Bottom();
    for (int y = y0; y <= y1 && y < bottom; ++y) {
        if (y < top) {
            e1.value += e1.stepY, e2.value += e2.stepY, e3.value += e3.stepY;
            continue;
        }
        const double cy = y + 0.5;
        double w1 = e1.value, w2 = e2.value, w3 = e3.value;
        const std::size_t row = depth.Index(0, y);
        if (affine) {
            double z = a.z + zx * (cx0 - a.x) + zy * (cy - a.y) - offset;
            for (int x = x0; x <= x1; ++x, z += zx, w1 += e1.stepX, w2 += e2.stepX, w3 += e3.stepX) {
                const std::size_t k = row + std::size_t(x);
                if (!e1.Inside(w1) || !e2.Inside(w2) || !e3.Inside(w3) || !(z > depths[k]))
                    continue;
                depths[k] = z;
                slopes[k] = storedSlope;
                write(k, x, y);
            }
        } else {
            double r = a.r + rx * (cx0 - a.x) + ry * (cy - a.y), q = a.q + qx * (cx0 - a.x) + qy * (cy - a.y);
            for (int x = x0; x <= x1; ++x, r += rx, q += qx, w1 += e1.stepX, w2 += e2.stepX, w3 += e3.stepX) {
                if (!e1.Inside(w1) || !e2.Inside(w2) || !e3.Inside(w3))
                    continue;
                const std::size_t k = row + std::size_t(x);
                if (const double z = q / r - offset; z > depths[k]) {
                    depths[k] = z;
                    slopes[k] = storedSlope;
                    write(k, x, y);
                }
            }
        }
        e1.value += e1.stepY, e2.value += e2.stepY, e3.value += e3.stepY;
    }
    return slope;
}

// A vertex of a mesh on its pixel's centre: the pixel, its depth I.P and r as in TDepthVertex.
struct VARNEL_RENDER_EXPORT TCentreVertex {
    // Its pixel.
    int x, y;
    // Its depth I.P, and 1 / (Distance - I.P).
    double z, r;
};

// RasterTriangle (bias 0) for a triangle whose vertices lie on three corners of a square of 2 x 2
// pixels, area = (b - a) x (c - a) being +1 or -1: the only centres it can cover are its
// vertices', each owned where both its edges own their ties, at the vertex's own depth. Most
// triangles of a dense mesh are of this kind, and need neither a division nor edge stepping.
template <class Depth, class Write>
[[gnu::always_inline]] inline void SmallTriangle(Depth& depth, const TCentreVertex& a, const TCentreVertex& b,
                                                 const TCentreVertex& c, int area, Write write)
{
    const int abx = b.x - a.x, aby = b.y - a.y, acx = c.x - a.x, acy = c.y - a.y;
    auto owns = [area](int dx, int dy) { return DepthDetail::OwnsTies(dx * area, dy * area); };
    const bool ab = owns(abx, aby), bc = owns(c.x - b.x, c.y - b.y), ca = owns(-acx, -acy);
    // Of a triangle's edges one or two own their ties: with one, it owns no vertex, and has nothing to draw.
    if (!((ab && ca) || (ab && bc) || (bc && ca)))
        return;
    const double dzb = b.z - a.z, dzc = c.z - a.z;
    const double zx = (dzb * acy - dzc * aby) * area, zy = (dzc * abx - dzb * acx) * area;
    const double slope = std::max(std::fabs(zx), std::fabs(zy));
    double* const depths = depth.Depths();
    float* const slopes = depth.Slopes();
    const int width = depth.Width(), top = depth.Top(), rows = depth.Bottom() - top;
    auto put = [&](const TCentreVertex& v) {
        if (unsigned(v.x) >= unsigned(width) || unsigned(v.y - top) >= unsigned(rows))
            return;
        const std::size_t k = std::size_t(v.y) * std::size_t(width) + std::size_t(v.x);
        if (const double z = v.z - slope; z > depths[k]) {
            depths[k] = z;
            slopes[k] = float(slope);
            write(k, v.x, v.y);
        }
    };
    if (ab && ca)
        put(a);
    if (ab && bc)
        put(b);
    if (bc && ca)
        put(c);
}

// RasterTriangle (bias 0) for vertices on pixel centres, their coordinates within +-2^28 and
// area = (b - a) x (c - a) not 0: the edge functions in integers, exact, and the depth's gradient
// (a division) only once a centre is covered; the covered centres of a small triangle are few.
// By Pick's theorem a triangle of area +-1 has no centres but its vertices, and one of +-2 just
// one more, the middle of its edge whose both steps are even: those are tested alone, each where
// the edges through it own it, as the scan would find them.
template <class Depth, class Write>
void CentreTriangle(Depth& depth, const TCentreVertex& a, const TCentreVertex& b, const TCentreVertex& c,
                    std::int64_t area, Write write)
{
    const int width = depth.Width(), top = depth.Top(), bottom = depth.Bottom();
    const std::int64_t sign = area > 0 ? 1 : -1;
    bool ready = false;
    double zx = 0, zy = 0, rx = 0, ry = 0, qx = 0, qy = 0, slope = 0;
    const bool affine = a.r == b.r && a.r == c.r;
    auto setUp = [&] {
        const double inverse = 1 / double(area);
        const double abx = b.x - a.x, aby = b.y - a.y, acx = c.x - a.x, acy = c.y - a.y;
        const double dzb = b.z - a.z, dzc = c.z - a.z;
        zx = (dzb * acy - dzc * aby) * inverse, zy = (dzc * abx - dzb * acx) * inverse;
        slope = std::max(std::fabs(zx), std::fabs(zy));
        if (!affine) {
            const double drb = b.r - a.r, drc = c.r - a.r, dqb = b.z * b.r - a.z * a.r, dqc = c.z * c.r - a.z * a.r;
            rx = (drb * acy - drc * aby) * inverse, ry = (drc * abx - drb * acx) * inverse;
            qx = (dqb * acy - dqc * aby) * inverse, qy = (dqc * abx - dqb * acx) * inverse;
        }
        ready = true;
    };
    double* const depths = depth.Depths();
    float* const slopes = depth.Slopes();
    // A covered centre: its depth on the face, kept where nearer.
    auto put = [&](int x, int y) {
        if (!ready)
            setUp();
        const double px = x - a.x, py = y - a.y;
        const double z = affine ? a.z + zx * px + zy * py - slope
                                : (a.z * a.r + qx * px + qy * py) / (a.r + rx * px + ry * py) - slope;
        const std::size_t k = depth.Index(x, y);
        if (z > depths[k]) {
            depths[k] = z;
            slopes[k] = float(slope);
            write(k, x, y);
        }
    };
    // Whether the edge from p to q owns the centres on it.
    auto owns = [sign](const TCentreVertex& p, const TCentreVertex& q) {
        return DepthDetail::OwnsTies(sign * (q.x - p.x), sign * (q.y - p.y));
    };
    if (area == 1 || area == -1 || area == 2 || area == -2) {
        const bool ab = owns(a, b), bc = owns(b, c), ca = owns(c, a);
        auto vertex = [&](const TCentreVertex& v, bool owned) {
            if (owned && unsigned(v.x) < unsigned(width) && unsigned(v.y - top) < unsigned(bottom - top))
                put(v.x, v.y);
        };
        // Each centre's outcome is its own, in whatever order they come.
        vertex(a, ab && ca);
        vertex(b, ab && bc);
        vertex(c, bc && ca);
        if (area == 2 || area == -2) {
            auto middle = [&](const TCentreVertex& p, const TCentreVertex& q, bool owned) {
                if (((q.x - p.x) | (q.y - p.y)) & 1)
                    return false;
                const int x = p.x + (q.x - p.x) / 2, y = p.y + (q.y - p.y) / 2;
                if (owned && unsigned(x) < unsigned(width) && unsigned(y - top) < unsigned(bottom - top))
                    put(x, y);
                return true;
            };
            middle(a, b, ab) || middle(b, c, bc) || middle(c, a, ca);
        }
        return;
    }
    // Pairwise, into conditional moves.
    const int x0 = std::max(std::min(std::min(a.x, b.x), c.x), 0), x1 = std::min(std::max(std::max(a.x, b.x), c.x), width - 1);
    // The edge functions are exact integers: starting at the band's first row gives the same ones.
    const int y0 = std::max(std::min(std::min(a.y, b.y), c.y), top), y1 = std::min(std::max(std::max(a.y, b.y), c.y), bottom - 1);
    if (x0 > x1 || y0 > y1)
        return;
    struct Edge {
        std::int64_t value, stepX, stepY, tie;  // inside where value + tie > 0
    };
    auto edge = [&](const TCentreVertex& p, const TCentreVertex& q) {
        const std::int64_t dx = sign * (q.x - p.x), dy = sign * (q.y - p.y);
        return Edge{dx * (y0 - p.y) - dy * (x0 - p.x), -dy, dx, owns(p, q)};
    };
    Edge e1 = edge(a, b), e2 = edge(b, c), e3 = edge(c, a);
    for (int y = y0; y <= y1; ++y, e1.value += e1.stepY, e2.value += e2.stepY, e3.value += e3.stepY) {
        std::int64_t w1 = e1.value + e1.tie, w2 = e2.value + e2.tie, w3 = e3.value + e3.tie;
        for (int x = x0; x <= x1; ++x, w1 += e1.stepX, w2 += e2.stepX, w3 += e3.stepX)
            if (!((w1 <= 0) | (w2 <= 0) | (w3 <= 0)))
                put(x, y);
    }
}

// CentreTriangle, with what a triangle of area +-1 whose edges own none of its vertices (it
// then covers no centre) is left out before the call.
template <class Depth, class Write>
[[gnu::always_inline]] inline void CentreTriangleIfCovering(Depth& depth, const TCentreVertex& a, const TCentreVertex& b,
                                                            const TCentreVertex& c, std::int64_t area, Write write)
{
    if (area == 1 || area == -1) {
        const int sign = int(area);
        auto owns = [sign](const TCentreVertex& p, const TCentreVertex& q) {
            return DepthDetail::OwnsTies(sign * (q.x - p.x), sign * (q.y - p.y));
        };
        const bool ab = owns(a, b), bc = owns(b, c), ca = owns(c, a);
        if (!((ab && ca) || (ab && bc) || (bc && ca)))
            return;
    }
    CentreTriangle(depth, a, b, c, area, write);
}

namespace DepthDetail {

// ForLinePixels' plot of pixel (x, y) at place t, where it lies inside width x height. Inline,
// so that a large plot is not left out of the walk.
template <class Plot>
[[gnu::always_inline]] inline void PlotLinePixel(Plot& plot, int width, int height, int x, int y, double t)
{
    if (unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height)) {
        if constexpr (std::is_invocable_v<Plot&, int, int, double>)
            plot(x, y, t);
        else
            plot(x, y);
    }
}

}  // namespace DepthDetail

// The pixels of the canvas's direct line from `from` to `to` inside width x height (the same
// pixels, see DirectLine.h: a line with an end far beyond the layer is cut to the band around it
// as the direct line cuts it), where plot takes them: plot(x, y), or plot(x, y, t) with t the
// pixel's place along the whole line, from 0 at `from` to 1 at `to`, in screen terms. Gives
// whether the walk ran from `to` towards `from`.
template <class Plot>
bool ForLinePixels(int width, int height, TPoint from, TPoint to, Plot plot)
{
    constexpr bool withPlace = std::is_invocable_v<Plot&, int, int, double>;
    if (TPoint pixel; OnePixelLine(from, to, pixel)) {
        const bool fromIsLower = pixel == from;
        DepthDetail::PlotLinePixel(plot, width, height, pixel.X, pixel.Y, fromIsLower ? 0.0 : 1.0);
        return !fromIsLower;
    }
    int fx1, fy1, fx2, fy2;
    if (!BandEnds(from, to, width, height, fx1, fy1, fx2, fy2))
        return false;
    LineWalk walk;
    if (!walk.Start(fx1, fy1, fx2, fy2))
        return false;
    // The place along the whole line from its lower end along the walk's axis, in 26.6.
    const double fromMajor = 64.0 * (walk.alongY ? from.Y : from.X), toMajor = 64.0 * (walk.alongY ? to.Y : to.X);
    const double major1 = walk.swapped ? toMajor : fromMajor, run = std::fabs(toMajor - fromMajor);
    for (int step = walk.step, minor = walk.minor; step < walk.end; ++step, minor += walk.slope) {
        double t = 0;
        if constexpr (withPlace) {
            const double along = std::clamp((double(step) * 64 - major1) / run, 0.0, 1.0);
            t = walk.swapped ? 1 - along : along;
        }
        if (walk.alongY)
            DepthDetail::PlotLinePixel(plot, width, height, minor >> 16, step, t);
        else
            DepthDetail::PlotLinePixel(plot, width, height, step, minor >> 16, t);
    }
    return walk.swapped;
}

namespace DepthDetail {

// ForDepthLinePixels beyond one pixel's neighbourhood; out of line, keep by reference.
template <class Keep>
[[gnu::noinline]] void DepthLineWalk(int width, int height, TPoint from, TPoint to, const TDepthVertex& a,
                                     const TDepthVertex& b, Keep& keep)
{
    const TLineDepth line(a, b);
    ForLinePixels(width, height, from, to, [&](int x, int y) { keep(x, y, line.At(x, y)); });
}

}  // namespace DepthDetail

// A depth-tested line's pixels, as ForLinePixels gives them, with keep(x, y, z) called for each
// one inside width x height and its depth z (TLineDepth's). A segment within one pixel's
// neighbourhood (most of a dense mesh's) has one pixel, at an end: it needs no set-up, and is
// taken inline.
template <class Keep>
[[gnu::always_inline]] inline void ForDepthLinePixels(int width, int height, TPoint from, TPoint to,
                                                      const TDepthVertex& a, const TDepthVertex& b, Keep keep)
{
    // OnePixelLine's choice, as a branch: the end it picks also picks the depth, and along a mesh's
    // lines the direction changes seldom enough to predict (a few per cent faster than arithmetic).
    const std::int64_t dx = std::int64_t(to.X) - from.X, dy = std::int64_t(to.Y) - from.Y;
    if (std::uint64_t(dx + 1) <= 2u && std::uint64_t(dy + 1) <= 2u) {
        const bool fromIsLower = dx > 0 || (dx == 0 && dy >= 0);
        const TPoint at = fromIsLower ? from : to;
        if (unsigned(at.X) < unsigned(width) && unsigned(at.Y) < unsigned(height))
            keep(at.X, at.Y, TLineDepth::AtEnd(a, b, fromIsLower ? 0.0 : 1.0));
        return;
    }
    DepthDetail::DepthLineWalk(width, height, from, to, a, b, keep);
}

// One depth-tested line on a layer: its pixels not behind the depth buffer, in colour, which then
// holds their depth. A pixel shown keeps its depth, so that a face drawn later does not cover it
// wrongly.
[[gnu::always_inline]] inline void DepthTestedLine(const TPixelTarget& target, TDepthBuffer& depth, std::uint32_t colour,
                                                   TPoint from, TPoint to, const TDepthVertex& a, const TDepthVertex& b)
{
    ForDepthLinePixels(target.width, target.height, from, to, a, b, [&](int x, int y, double z) {
        if (double& stored = depth.At(x, y); !(z < stored)) {
            stored = z;
            target.pixels[y * target.perLine + x] = colour;
        }
    });
}

}  // namespace varnel
