#pragma once
// The exact area of a polygon over a pixel, by clipping it to the pixel's square: what the
// antialiasing tests weigh each pixel's coverage against.

#include <cmath>
#include <cstddef>
#include <vector>

namespace exact {

struct Pt {
    double x, y;
};

// The part of polygon (convex or not) inside x >= lo (keep > 0 for the side kept).
inline std::vector<Pt> ClipHalf(const std::vector<Pt>& polygon, double (*side)(Pt, double), double at)
{
    std::vector<Pt> out;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const Pt a = polygon[k], b = polygon[(k + 1) % polygon.size()];
        const double sa = side(a, at), sb = side(b, at);
        if (sa >= 0)
            out.push_back(a);
        if ((sa >= 0) != (sb >= 0)) {
            const double t = sa / (sa - sb);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

inline double Area(const std::vector<Pt>& polygon)
{
    double twice = 0;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const Pt a = polygon[k], b = polygon[(k + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

// The area of polygon over pixel (x, y), by clipping it to the pixel's four sides.
inline double AreaOverPixel(const std::vector<Pt>& polygon, int x, int y)
{
    std::vector<Pt> p = ClipHalf(polygon, [](Pt q, double at) { return q.x - at; }, x);
    p = ClipHalf(p, [](Pt q, double at) { return at - q.x; }, x + 1);
    p = ClipHalf(p, [](Pt q, double at) { return q.y - at; }, y);
    p = ClipHalf(p, [](Pt q, double at) { return at - q.y; }, y + 1);
    return p.size() < 3 ? 0 : Area(p);
}

}  // namespace exact
