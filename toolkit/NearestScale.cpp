/*
 * Scales a 32-bit image to a device size by repeating or dropping pixels, without blending. The
 * source column and row of each device pixel are worked out once, then the output is filled row by
 * row.
 */
#include "NearestScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The logical index under each device index's centre.
std::vector<int> SourceIndices(int device, int logical, double ratio)
{
    std::vector<int> indices(std::size_t(std::max(device, 0)));
    // At ratio 1.5 the device pixels 0 to 3 have their centres at 0.33, 1, 1.67 and 2.33, so they
    // take the logical pixels 0, 1, 1 and 2. The clamp keeps a centre beyond the last logical
    // pixel inside the image.
    for (int k = 0; k < device; ++k)
        indices[std::size_t(k)] = std::clamp(int(std::floor((k + 0.5) / ratio)), 0, logical - 1);
    return indices;
}

}  // namespace

QImage ScaledNearest(const QImage& logical, QSize device, double ratio)
{
    QImage result(device, QImage::Format_ARGB32_Premultiplied);
    // A null source must stop here, since its size of 0 would give the clamp an upper bound below
    // its lower one.
    if (result.isNull() || logical.isNull())
        return result;
    result.setDevicePixelRatio(ratio);
    const std::vector<int> columns = SourceIndices(device.width(), logical.width(), ratio);
    const std::vector<int> rows = SourceIndices(device.height(), logical.height(), ratio);
    const std::size_t rowBytes = std::size_t(device.width()) * 4;
    for (int y = 0; y < device.height(); ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
        if (y > 0 && rows[std::size_t(y)] == rows[std::size_t(y - 1)]) {
            std::memcpy(out, result.constScanLine(y - 1), rowBytes);  // the same logical row again
            continue;
        }
        // Pixels are copied as 32-bit words without conversion, so logical must already have the
        // result's format.
        const auto* in = reinterpret_cast<const std::uint32_t*>(logical.constScanLine(rows[std::size_t(y)]));
        for (int x = 0; x < device.width(); ++x)
            out[x] = in[columns[std::size_t(x)]];
    }
    return result;
}
