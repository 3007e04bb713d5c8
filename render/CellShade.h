#pragma once
// The light and colours of a filled mesh's cells, the same on a layer and in a vector picture.
// Internal to the renderer.

#include "ColourMap.h"
#include "Types.h"

#include <algorithm>
#include <cmath>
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
        const double ux = E[0] - A[0], uy = E[1] - A[1], uz = E[2] - A[2];
        const double vx = D[0] - B[0], vy = D[1] - B[1], vz = D[2] - B[2];
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz) * eyeLength_;
        const double facing = length > 0 ? std::fabs(nx * ix_ + ny * iy_ + nz * iz_) / length : 1;
        return std::uint16_t(89.6 + 166.4 * std::min(facing, 1.0) + 0.5);
    }
    static double Height(const double* A, const double* B, const double* D, const double* E)
    {
        return ((A[2] + B[2]) + (D[2] + E[2])) * 0.25;
    }

private:
    double ix_, iy_, iz_, eyeLength_;
};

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
