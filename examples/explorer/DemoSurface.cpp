#include "DemoSurface.h"

#include "Scenes.h"

#include <cmath>
#include <cstddef>

namespace {

// The coordinates of the grid's lines, in extended as SurfaceHeight's callers compute them.
Extended At(int k, int density) { return -3 + 6 * Extended(k) / (density - 1); }

}  // namespace

std::vector<TPoint3D> DemoSurface(int density)
{
    // SurfaceHeight's terms in double, each exponential split into a factor of x and one of y
    // (e^(a+b) = e^a e^b), so that a grid of n x n points takes 6 n exponentials, not 3 n^2.
    const std::size_t n = std::size_t(density);
    struct Line {
        double v, e1, e2, e3, power;  // the coordinate, its three exponential factors, x^3 or y^5
    };
    std::vector<Line> xs(n), ys(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double v = double(At(int(k), density));
        xs[k] = {v, std::exp(-(v * v)), std::exp(-(v * v)), std::exp(-((v + 1) * (v + 1))), std::pow(v, 3)};
        ys[k] = {v, std::exp(-((v + 1) * (v + 1))), std::exp(-(v * v)), std::exp(-(v * v)), std::pow(v, 5)};
    }
    std::vector<TPoint3D> points;
    points.reserve(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Line& X = xs[i];
        const Extended x = At(int(i), density);
        for (std::size_t j = 0; j < n; ++j) {
            const Line& Y = ys[j];
            const double height = 3 * ((1 - X.v) * (1 - X.v)) * (X.e1 * Y.e1) - 10 * (X.v * 0.2 - X.power - Y.power) * (X.e2 * Y.e2)
                                  - 1 / 3.0 * (X.e3 * Y.e3);
            points.push_back(Point3D(x, At(int(j), density), Extended(4) / 10 * Extended(height)));
        }
    }
    return points;
}

std::vector<TPoint3D> DemoSurfaceExtended(int density)
{
    std::vector<TPoint3D> points;
    points.reserve(std::size_t(density) * std::size_t(density));
    for (int i = 0; i < density; ++i)
        for (int j = 0; j < density; ++j) {
            const Extended x = At(i, density), y = At(j, density);
            points.push_back(Point3D(x, y, Extended(4) / 10 * SurfaceHeight(x, y)));
        }
    return points;
}
