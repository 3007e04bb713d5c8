#pragma once
// The light and colours of a filled mesh's cells, the same on a layer and in a vector picture.
// Internal to the renderer.

#include "ColourMap.h"
#include "Types.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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
    // Smooth shading's light at a point: that of the sum of the normals (Normal, so weighted by
    // area) of the cells it is a corner of whose four corners are valid, as (above-left +
    // below-left) + (above-right + below-right); a point of no such cell faces the eye. Worked
    // out a row at a time:
    // CellNormals: the normals of the row of cells between two rows of points (x y z, three a
    // point, where valid), 0 for a cell with a corner left out; normal c at 3 c.
    static void CellNormals(const double* top, const double* bottom, const std::uint8_t* validTop,
                            const std::uint8_t* validBottom, std::size_t columns, double* normals)
    {
        for (std::size_t c = 0; c + 1 < columns; ++c) {
            double* const n = normals + 3 * c;
            if (validTop[c] & validTop[c + 1] & validBottom[c] & validBottom[c + 1])
                Normal(top + 3 * c, top + 3 * c + 3, bottom + 3 * c, bottom + 3 * c + 3, n);
            else
                n[0] = n[1] = n[2] = 0;
        }
    }
    // PointLights: the lights of a row of points from the normals of the cells above it (null for
    // the first row) and below it (null for the last): each column of cells' two added, then the
    // two columns beside the point, left and right.
    void PointLights(const double* above, const double* below, std::size_t columns, std::uint16_t* lights) const
    {
        // column(k): component k of a column of cells' normals, the branches on the rows' being
        // there taken once.
        auto run = [&](auto column) {
            double left[3] = {0, 0, 0};
            for (std::size_t c = 0; c + 1 < columns; ++c) {
                const double right[3] = {column(3 * c), column(3 * c + 1), column(3 * c + 2)};
                const double sum[3] = {left[0] + right[0], left[1] + right[1], left[2] + right[2]};
                lights[c] = Of(sum);
                left[0] = right[0], left[1] = right[1], left[2] = right[2];
            }
            if (columns > 0)
                lights[columns - 1] = Of(left);
        };
        if (above && below)
            run([&](std::size_t k) { return above[k] + below[k]; });
        else if (above)
            run([&](std::size_t k) { return above[k]; });
        else if (below)
            run([&](std::size_t k) { return below[k]; });
        else
            run([](std::size_t) { return 0.0; });
    }
    // Every point's light in rows first .. end - 1 of a mesh of rows x columns points, at
    // lights[row * columns + column]; rowPoints(r, xyz) fills in row r's valid points.
    template <class RowPoints>
    void LightRows(std::size_t first, std::size_t end, std::size_t rows, std::size_t columns,
                   const std::uint8_t* valid, RowPoints rowPoints, std::uint16_t* lights) const
    {
        if (first >= end)
            return;
        std::vector<double> points(6 * columns), normals(6 * columns);
        double* const point[2] = {points.data(), points.data() + 3 * columns};
        double* const normal[2] = {normals.data(), normals.data() + 3 * columns};
        // Row r's points in point[r % 2], and the cells between rows r and r + 1 in normal[r % 2].
        auto cellsBelow = [&](std::size_t r) {
            rowPoints(r + 1, point[(r + 1) % 2]);
            CellNormals(point[r % 2], point[(r + 1) % 2], valid + r * columns, valid + (r + 1) * columns, columns,
                        normal[r % 2]);
        };
        const std::size_t from = first > 0 ? first - 1 : 0;
        rowPoints(from, point[from % 2]);
        if (from < first)
            cellsBelow(from);
        for (std::size_t r = first; r < end; ++r) {
            const bool last = r + 1 == rows;
            if (!last)
                cellsBelow(r);
            PointLights(r > 0 ? normal[(r - 1) % 2] : nullptr, last ? nullptr : normal[r % 2], columns,
                        lights + r * columns);
        }
    }
    static double Height(const double* A, const double* B, const double* D, const double* E)
    {
        return ((A[2] + B[2]) + (D[2] + E[2])) * 0.25;
    }

private:
    double ix_, iy_, iz_, eyeLength_;
};

// Smooth shading's corner of a drawn triangle: its pixel, height and light (TCellLight::PointLights).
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
