/*
 * Turns a logical image into device pixels by working out one source index per device column and
 * row, then filling the output through those tables. Rows that share a source are copied from the
 * row just written, so the output must be filled from top to bottom.
 */
#include "NearestScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace varnel {

namespace {

// The logical index under each device index's centre.
std::vector<int> SourceIndices(int device, int logical, double ratio)
{
    std::vector<int> indices(std::size_t(std::max(device, 0)));
    // At ratio 1.5, two logical pixels over three device pixels give indices 0, 1, 1. The clamp
    // needs logical to be at least 1, which the caller's null check ensures.
    for (int k = 0; k < device; ++k)
        indices[std::size_t(k)] = std::clamp(int(std::floor((k + 0.5) / ratio)), 0, logical - 1);
    return indices;
}

}  // namespace

void ScaleNearest(const QImage& logical, QSize device, double ratio, QImage& into)
{
    // A shared image is replaced, since scanLine would detach it by copying pixels about to be
    // overwritten.
    if (into.size() != device || into.format() != QImage::Format_ARGB32_Premultiplied || !into.isDetached())
        into = QImage(device, QImage::Format_ARGB32_Premultiplied);
    QImage& result = into;
    if (result.isNull() || logical.isNull())
        return;
    result.setDevicePixelRatio(ratio);
    const std::vector<int> columns = SourceIndices(device.width(), logical.width(), ratio);
    const std::vector<int> rows = SourceIndices(device.height(), logical.height(), ratio);
    // Locals: the stores below could otherwise be taken to change the images' sizes.
    const int width = device.width(), logicalWidth = logical.width();
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (int y = 0; y < device.height(); ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
        if (y > 0 && rows[std::size_t(y)] == rows[std::size_t(y - 1)]) {
            std::memcpy(out, result.constScanLine(y - 1), rowBytes);  // the same logical row again
            continue;
        }
        const auto* in = reinterpret_cast<const std::uint32_t*>(logical.constScanLine(rows[std::size_t(y)]));
        // The width test keeps the paired writes inside the row.
        if (ratio == 2 && width == 2 * logicalWidth) {  // the usual ratio, without the table
            for (int x = 0; x < logicalWidth; ++x)
                out[2 * x] = out[2 * x + 1] = in[x];
        } else {
            const int* const column = columns.data();
            for (int x = 0; x < width; ++x)
                out[x] = in[column[x]];
        }
    }
}

}  // namespace varnel
