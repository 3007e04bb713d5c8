#include "DepthRaster.h"

#include <cmath>

namespace {

// Pixel centres x + 0.5 from lo to hi, cut to 0..size - 1; lo > hi when there are none.
void CentresBetween(double lo, double hi, int size, int& first, int& last)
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

// An edge function, positive inside whatever the winding, stepped from pixel to pixel; a centre on
// the edge belongs to one of the two triangles sharing it, the one for which the edge runs down
// (or, level, to the left). Vertices sit on pixel centres, so centres on edges are common, and
// the values are exact while coordinates stay below 2^26.
struct Edge {
    double value, stepX, stepY;
    bool ownsTies;
    Edge(const TDepthVertex& p, const TDepthVertex& q, double sign, double x, double y)
    {
        const double dx = sign * (q.x - p.x), dy = sign * (q.y - p.y);
        value = dx * (y - p.y) - dy * (x - p.x);
        stepX = -dy;
        stepY = dx;
        ownsTies = dy > 0 || (dy == 0 && dx < 0);
    }
    bool Inside(double e) const { return e > 0 || (e == 0 && ownsTies); }
};

}  // namespace

double DepthTriangle(TDepthBuffer& depth, const TPixelTarget* target, const TDepthVertex& a, const TDepthVertex& b,
                     const TDepthVertex& c, std::uint32_t colour, double bias)
{
    for (const TDepthVertex* v : {&a, &b, &c})
        if (!(v->r > 0) || !std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z))
            return 0;
    return DepthTriangleOfValid(depth, target, a, b, c, colour, bias);
}

double DepthTriangleOfValid(TDepthBuffer& depth, const TPixelTarget* target, const TDepthVertex& a,
                            const TDepthVertex& b, const TDepthVertex& c, std::uint32_t colour, double bias)
{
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
    const std::ptrdiff_t perLine = target ? target->perLine : 0;
    for (int y = y0; y <= y1; ++y) {
        const double cy = y + 0.5;
        double w1 = e1.value, w2 = e2.value, w3 = e3.value;
        double* stored = &depth.At(x0, y);
        std::uint32_t* pixel = target ? target->pixels + y * perLine + x0 : nullptr;
        if (affine) {
            double z = a.z + zx * (cx0 - a.x) + zy * (cy - a.y) - offset;
            for (int x = x0; x <= x1; ++x, ++stored, z += zx, w1 += e1.stepX, w2 += e2.stepX, w3 += e3.stepX) {
                if (!e1.Inside(w1) || !e2.Inside(w2) || !e3.Inside(w3) || !(z > *stored))
                    continue;
                *stored = z;
                if (pixel)
                    pixel[x - x0] = colour;
            }
        } else {
            double r = a.r + rx * (cx0 - a.x) + ry * (cy - a.y), q = a.q + qx * (cx0 - a.x) + qy * (cy - a.y);
            for (int x = x0; x <= x1; ++x, ++stored, r += rx, q += qx, w1 += e1.stepX, w2 += e2.stepX, w3 += e3.stepX) {
                if (!e1.Inside(w1) || !e2.Inside(w2) || !e3.Inside(w3))
                    continue;
                if (const double z = q / r - offset; z > *stored) {
                    *stored = z;
                    if (pixel)
                        pixel[x - x0] = colour;
                }
            }
        }
        e1.value += e1.stepY, e2.value += e2.stepY, e3.value += e3.stepY;
    }
    return slope;
}
