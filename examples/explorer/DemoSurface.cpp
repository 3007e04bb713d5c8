#include "DemoSurface.h"

#include "Scenes.h"

#include <cmath>
#include <cstddef>

namespace {

// SurfaceHeight's formula, step for step, in double.
double Height(double x, double y)
{
    return 3 * ((1 - x) * (1 - x)) * std::exp(-(x * x) - (y + 1) * (y + 1))
           - 10 * (x * 0.2 - std::pow(x, 3) - std::pow(y, 5)) * std::exp(-(x * x) - y * y)
           - 1 / 3.0 * std::exp(-((x + 1) * (x + 1)) - y * y);
}

template <class Heights>
std::vector<TPoint3D> Grid(int density, Heights heights)
{
    std::vector<TPoint3D> points;
    points.reserve(std::size_t(density) * std::size_t(density));
    for (int i = 0; i < density; ++i)
        for (int j = 0; j < density; ++j) {
            const Extended x = -3 + 6 * Extended(i) / (density - 1), y = -3 + 6 * Extended(j) / (density - 1);
            points.push_back(Point3D(x, y, 0.4L * heights(x, y)));
        }
    return points;
}

}  // namespace

std::vector<TPoint3D> DemoSurface(int density)
{
    return Grid(density, [](Extended x, Extended y) { return Extended(Height(double(x), double(y))); });
}

std::vector<TPoint3D> DemoSurfaceExtended(int density)
{
    return Grid(density, [](Extended x, Extended y) { return SurfaceHeight(x, y); });
}
