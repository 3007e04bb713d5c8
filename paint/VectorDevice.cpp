/*
 * Answers a paint device's metric queries from the size, resolution and ratio scale passed in, so
 * no state is kept here.
 */
#include "VectorDevice.h"

#include <climits>
#include <cmath>

namespace varnel {

std::optional<int> VectorDeviceMetric(QSize size, double dpi, double ratioScale, QPaintDevice::PaintDeviceMetric metric)
{
    switch (metric) {
    case QPaintDevice::PdmWidth: return size.width();
    case QPaintDevice::PdmHeight: return size.height();
    // Pixels over dpi are inches, at 25.4 mm each: 960 pixels at 96 dpi give 254.
    case QPaintDevice::PdmWidthMM: return int(std::lround(size.width() * 25.4 / dpi));
    case QPaintDevice::PdmHeightMM: return int(std::lround(size.height() * 25.4 / dpi));
    case QPaintDevice::PdmNumColors: return INT_MAX;
    case QPaintDevice::PdmDepth: return 32;
    case QPaintDevice::PdmDpiX:
    case QPaintDevice::PdmDpiY:
    case QPaintDevice::PdmPhysicalDpiX:
    case QPaintDevice::PdmPhysicalDpiY: return int(dpi);
    case QPaintDevice::PdmDevicePixelRatio: return 1;
    // The fixed ratio of 1 times the scale, so it must agree with PdmDevicePixelRatio.
    case QPaintDevice::PdmDevicePixelRatioScaled: return int(ratioScale);
    default: return std::nullopt;
    }
}

}  // namespace varnel
