#pragma once
// The light and colours of a filled mesh's cells, the same on a layer and in a vector picture.
// Internal to the renderer.

#include "ColourMap.h"
#include "Types.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace varnel {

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
        double n[3];
        Normal(A, B, D, E, n);
        return Of(n);
    }
    // The cell's normal as operator() lights it: the cross product of its diagonals, as long as
    // twice the cell's area.
    static void Normal(const double* A, const double* B, const double* D, const double* E, double* n)
    {
        const double ux = E[0] - A[0], uy = E[1] - A[1], uz = E[2] - A[2];
        const double vx = D[0] - B[0], vy = D[1] - B[1], vz = D[2] - B[2];
        n[0] = uy * vz - uz * vy, n[1] = uz * vx - ux * vz, n[2] = ux * vy - uy * vx;
    }
    // The light of a surface with normal n, of any length (none faces the eye).
    std::uint16_t Of(const double* n) const
    {
        const double nx = n[0], ny = n[1], nz = n[2];
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz) * eyeLength_;
        const double facing = length > 0 ? std::fabs(nx * ix_ + ny * iy_ + nz * iz_) / length : 1;
        return std::uint16_t(89.6 + 166.4 * std::min(facing, 1.0) + 0.5);
    }
    // Smooth shading's light at point (row, column) of a mesh of rows x columns points: that of the
    // sum of the normals (Normal, so weighted by area) of the cells it is a corner of whose four
    // corners are valid, added above-left, above-right, below-left, below-right. point(k, xyz)
    // gives valid point k's x, y, z. A point of no such cell is lit as facing the eye.
    template <class Point>
    std::uint16_t AtPoint(std::size_t row, std::size_t column, std::size_t rows, std::size_t columns,
                          const std::uint8_t* valid, Point point) const
    {
        // The 3 x 3 points around it, those outside the mesh or left out marked so.
        double p[3][3][3];
        bool in[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const std::size_t r = row + std::size_t(i) - 1, c = column + std::size_t(j) - 1;
                const std::size_t k = r * columns + c;
                in[i][j] = r < rows && c < columns && valid[k];
                if (in[i][j])
                    point(k, p[i][j]);
            }
        double sum[3] = {0, 0, 0};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if (in[i][j] && in[i][j + 1] && in[i + 1][j] && in[i + 1][j + 1]) {
                    double n[3];
                    Normal(p[i][j], p[i][j + 1], p[i + 1][j], p[i + 1][j + 1], n);
                    sum[0] += n[0], sum[1] += n[1], sum[2] += n[2];
                }
        return Of(sum);
    }
    static double Height(const double* A, const double* B, const double* D, const double* E)
    {
        return ((A[2] + B[2]) + (D[2] + E[2])) * 0.25;
    }

private:
    double ix_, iy_, iz_, eyeLength_;
};

// Smooth shading's corner of a drawn triangle: its pixel, height and light (TCellLight::AtPoint).
struct TShadeCorner {
    TPoint pixel;
    double height;
    std::uint16_t light;
};

// Smooth shading at the centre of pixel (x, y) of the triangle u v w: its corners' heights and
// lights, linear across it on screen (not corrected for perspective: a dense mesh's triangles
// span a few pixels), each kept within its corners' range. Plain double arithmetic, exact in the
// weights for pixels below 2^26, so that every platform rounds it alike; a triangle of no area
// takes u's.
inline void ShadeBetween(const TShadeCorner& u, const TShadeCorner& v, const TShadeCorner& w, int x, int y,
                         double& height, std::uint16_t& light)
{
    const double ax = double(u.pixel.X), ay = double(u.pixel.Y);
    const double vx = double(v.pixel.X) - ax, vy = double(v.pixel.Y) - ay;
    const double wx = double(w.pixel.X) - ax, wy = double(w.pixel.Y) - ay;
    const double px = double(x) - ax, py = double(y) - ay;
    const double area = vx * wy - vy * wx;
    if (area == 0) {
        height = u.height, light = u.light;
        return;
    }
    // The pixel's weights of v and w, times the area.
    const double sv = px * wy - py * wx, sw = vx * py - vy * px;
    auto between = [&](double a, double b, double c) {
        const double value = a + ((b - a) * sv + (c - a) * sw) / area;
        return std::clamp(value, std::min({a, b, c}), std::max({a, b, c}));
    };
    height = between(u.height, v.height, w.height);
    light = std::uint16_t(between(u.light, v.light, w.light) + 0.5);
}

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

}  // namespace varnel
