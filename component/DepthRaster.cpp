#include "DepthRaster.h"

#include <cmath>

double DepthTriangle(TDepthBuffer& depth, const TPixelTarget* target, const TDepthVertex& a, const TDepthVertex& b,
                     const TDepthVertex& c, std::uint32_t colour, double bias)
{
    for (const TDepthVertex* v : {&a, &b, &c})
        if (!(v->r > 0) || !std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->q / v->r))
            return 0;
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(std::fabs(area) > 1e-12))
        return 0;
    // Screen gradients of r and q, and of the depth (the plane through the three vertex depths)
    // for the slope term of the offset.
    const double inverse = 1 / area;
    auto gradient = [&](double fa, double fb, double fc, double& gx, double& gy) {
        gx = ((fb - fa) * (c.y - a.y) - (fc - fa) * (b.y - a.y)) * inverse;
        gy = ((fc - fa) * (b.x - a.x) - (fb - fa) * (c.x - a.x)) * inverse;
    };
    double rx, ry, qx, qy, dx, dy;
    gradient(a.r, b.r, c.r, rx, ry);
    gradient(a.q, b.q, c.q, qx, qy);
    gradient(a.Depth(), b.Depth(), c.Depth(), dx, dy);
    const double slope = std::max(std::fabs(dx), std::fabs(dy)), offset = bias + slope;
    const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    // Pixel centres x + 0.5 in [minX, maxX].
    const int x0 = int(std::max(std::ceil(minX - 0.5), 0.0));
    const int x1 = int(std::min(std::floor(maxX - 0.5), double(depth.Width() - 1)));
    const int y0 = int(std::max(std::ceil(minY - 0.5), 0.0));
    const int y1 = int(std::min(std::floor(maxY - 0.5), double(depth.Height() - 1)));
    if (x0 > x1 || y0 > y1)
        return slope;
    // Edge functions, positive inside whatever the winding. A centre on an edge belongs to one of
    // the two triangles sharing it, the one for which the edge runs down (or, level, to the left):
    // vertices sit on pixel centres, so centres on edges are common.
    const double sign = area > 0 ? 1 : -1;
    auto inside = [sign](const TDepthVertex& p, const TDepthVertex& q, double x, double y) {
        const double dx = sign * (q.x - p.x), dy = sign * (q.y - p.y);
        const double e = dx * (y - p.y) - dy * (x - p.x);
        return e > 0 || (e == 0 && (dy > 0 || (dy == 0 && dx < 0)));
    };
    for (int y = y0; y <= y1; ++y) {
        const double cy = y + 0.5;
        for (int x = x0; x <= x1; ++x) {
            const double cx = x + 0.5;
            if (!inside(a, b, cx, cy) || !inside(b, c, cx, cy) || !inside(c, a, cx, cy))
                continue;
            const double r = a.r + rx * (cx - a.x) + ry * (cy - a.y);
            const double q = a.q + qx * (cx - a.x) + qy * (cy - a.y);
            const double z = q / r - offset;
            double& stored = depth.At(x, y);
            if (z > stored) {
                stored = z;
                if (target)
                    target->pixels[y * target->perLine + x] = colour;
            }
        }
    }
    return slope;
}
