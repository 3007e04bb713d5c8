/*
 * Draws one triangle against the depth buffer, with or without colour, by giving RasterTriangle a
 * different action for the pixels it keeps. DepthTriangle first leaves out vertices that cannot be
 * drawn.
 */
#include "DepthRaster.h"

#include <cmath>

namespace varnel {

double DepthTriangle(TDepthBuffer& depth, const TPixelTarget* target, const TDepthVertex& a, const TDepthVertex& b,
                     const TDepthVertex& c, std::uint32_t colour, double bias)
{
    // Written as a negated test so that a NaN r is left out too.
    for (const TDepthVertex* v : {&a, &b, &c})
        if (!(v->r > 0) || !std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z))
            return 0;
    return DepthTriangleOfValid(depth, target, a, b, c, colour, bias);
}

double DepthTriangleOfValid(TDepthBuffer& depth, const TPixelTarget* target, const TDepthVertex& a,
                            const TDepthVertex& b, const TDepthVertex& c, std::uint32_t colour, double bias)
{
    if (!target)
        return RasterTriangle(depth, a, b, c, bias, [](std::size_t, int, int) {});
    std::uint32_t* const pixels = target->pixels;
    const std::ptrdiff_t perLine = target->perLine;
    // Colour is placed by the target's own line length, not by the depth buffer's index.
    return RasterTriangle(depth, a, b, c, bias,
                          [&](std::size_t, int x, int y) { pixels[y * perLine + x] = colour; });
}

}  // namespace varnel
