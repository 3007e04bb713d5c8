#pragma once
// Depth-tested drawing straight into a layer's pixels: triangles that write depth (and colour,
// if asked) and lines whose every pixel is kept only where it is not behind what the depth
// buffer holds. Pixels: the layer's; depth as in TDepthBuffer.
//
// A vertex carries its screen position and r = 1 / (Distance - I.P) with q = r I.P:
// across a flat face seen in perspective both are affine in screen coordinates, so q / r
// interpolated is the true depth at a pixel (perspective-correct). In a parallel view r is the
// same at every point and depth itself is affine: no division per pixel.

#include "DepthBuffer.h"
#include "DirectLine.h"
#include "PixelTarget.h"
#include "Types.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

struct TDepthVertex {
    double x, y;  // pixels
    double r, q;  // 1 / (Distance - I.P) and I.P times it
    double z;     // I.P
    double Depth() const { return z; }
};

// The depth of a line from a to b at a pixel: that of the segment's point nearest the pixel's
// centre. The faces are sampled at the centres, so a line is compared with them where they are.
class TLineDepth {
public:
    TLineDepth(const TDepthVertex& a, const TDepthVertex& b)
        : ax_(a.x), ay_(a.y), dx_(b.x - a.x), dy_(b.y - a.y), r_(a.r), dr_(b.r - a.r), q_(a.q), dq_(b.q - a.q),
          z_(a.z), dz_(b.z - a.z), affine_(a.r == b.r)
    {
        const double length2 = dx_ * dx_ + dy_ * dy_;
        inverse_ = length2 > 0 ? 1 / length2 : 0;
    }
    double At(int x, int y) const
    {
        const double t = std::clamp(((x + 0.5 - ax_) * dx_ + (y + 0.5 - ay_) * dy_) * inverse_, 0.0, 1.0);
        return affine_ ? z_ + dz_ * t : (q_ + dq_ * t) / (r_ + dr_ * t);
    }

private:
    double ax_, ay_, dx_, dy_, r_, dr_, q_, dq_, z_, dz_, inverse_;
    bool affine_;
};

// Fills the triangle's pixels (centres inside, or on an edge it owns) that are nearer than the
// buffer: writes their depth, pushed back by bias plus the triangle's own depth change across a
// pixel (a line along the face has its pixels within half a pixel of it, so it stays in front),
// and their colour where target is given. Gives that change, its slope (depth per pixel along
// the steeper axis); 0 for a triangle left out: a vertex behind the eye or not finite, or no area.
double DepthTriangle(TDepthBuffer& depth, const TPixelTarget* target, const TDepthVertex& a, const TDepthVertex& b,
                     const TDepthVertex& c, std::uint32_t colour, double bias);
// The same for vertices known to lie in front of the eye with finite positions and depths.
double DepthTriangleOfValid(TDepthBuffer& depth, const TPixelTarget* target, const TDepthVertex& a,
                            const TDepthVertex& b, const TDepthVertex& c, std::uint32_t colour, double bias);

// The pixels of the canvas's direct line from `from` to `to` (the same pixels, see DirectLine.h),
// each with t, its place along the line from 0 at `from` to 1 at `to`, in screen terms, where
// plot takes it.
template <class Plot>
void ForLinePixels(int width, int height, TPoint from, TPoint to, Plot plot)
{
    const std::int64_t dx = std::int64_t(to.X) - from.X, dy = std::int64_t(to.Y) - from.Y;
    constexpr bool withPlace = std::is_invocable_v<Plot&, int, int, double>;
    auto put = [&](int x, int y, double t) {
        if (unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height)) {
            if constexpr (withPlace)
                plot(x, y, t);
            else
                plot(x, y);
        }
    };
    if (std::uint64_t(dx + 1) <= 2u && std::uint64_t(dy + 1) <= 2u) {
        const bool fromIsLower = dx > 0 || (dx == 0 && dy >= 0);
        return put(fromIsLower ? from.X : to.X, fromIsLower ? from.Y : to.Y, fromIsLower ? 0.0 : 1.0);
    }
    auto inBand = [](int v, int size) { return v >= -1 && v <= size + 1; };
    if (!(inBand(from.X, width) && inBand(to.X, width) && inBand(from.Y, height) && inBand(to.Y, height)))
        return;  // far lines: hidden-line drawing keeps to the band (its meshes lie in view)
    LineWalk walk;
    if (!walk.Start(from.X * 64, from.Y * 64, to.X * 64, to.Y * 64))
        return;
    const bool alongY = walk.alongY, swapped = walk.swapped;
    const int major1 = walk.major1, run = walk.run, end = walk.end, slope = walk.slope;
    int step = walk.step, minor = walk.minor;
    for (; step < end; ++step, minor += slope) {
        double t = 0;
        if constexpr (withPlace) {
            const double along = std::clamp(double((step << 6) - major1) / run, 0.0, 1.0);
            t = swapped ? 1 - along : along;
        }
        if (alongY)
            put(minor >> 16, step, t);
        else
            put(step, minor >> 16, t);
    }
}
