#pragma once
// What the SVG and PDF writers share: coordinates in hundredths of a unit, a pen's or brush's
// colour with the painter's opacity, and the metrics of a device whose pixels are the page's units.

#include <QPaintDevice>
#include <QColor>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace varnel {

// Past this a coordinate means nothing on any page.
inline constexpr double LargestCoordinate = 1e12;

// A coordinate in hundredths, or false for one that is not finite or beyond LargestCoordinate.
inline bool Hundredths(double v, std::int64_t& h)
{
    if (!(std::fabs(v) <= LargestCoordinate))
        return false;
    h = std::llround(v * 100);
    return true;
}

// The colour with its alpha scaled by opacity (clamped to [0, 1]); 0 when nothing would show.
inline QRgb WithOpacity(const QColor& colour, double opacity)
{
    const int alpha = int(std::lround(colour.alpha() * std::clamp(opacity, 0.0, 1.0)));
    return alpha == 0 ? 0 : (QRgb(alpha) << 24 | (colour.rgb() & 0xFFFFFFu));
}

// A metric of a device of size pixels at dpi, or none for one QPaintDevice answers itself.
std::optional<int> VectorDeviceMetric(QSize size, double dpi, double ratioScale, QPaintDevice::PaintDeviceMetric metric);

}  // namespace varnel
