#pragma once
// A picture scaled up by a device pixel ratio, nearest neighbour: device pixel (X, Y) takes the
// logical pixel under its centre, (floor((X + 0.5) / ratio), floor((Y + 0.5) / ratio)), clamped
// to the picture. So a pixel becomes a block of device pixels, r x r at a whole ratio r, and
// every pen width covers its width in logical pixels. Internal to the toolkit.

#include "PaintExport.h"

#include <QImage>
#include <QSize>

namespace varnel {

// logical: premultiplied ARGB32. into gets device's size and the ratio as its own; its pixels are
// reused when it already has that size and shares them with no other image.
VARNEL_PAINT_EXPORT void ScaleNearest(const QImage& logical, QSize device, double ratio, QImage& into);

}  // namespace varnel
