#pragma once
// Where a graphic control's drawing goes: its layers, and what a target replaces them with.
// Internal to the toolkit.

#include "PaintExport.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <optional>

class QPainter;

namespace varnel {

// The most pixels a layer or a picture may have: past 2^28 (1 GiB) the memory would only seem to
// be there, overcommitted, until the fill touched it.
inline constexpr qint64 LargestLayerPixels = qint64(1) << 28;

// The pictures a control draws into. base holds lines and fills (and text at ratio 1 or in
// HighResolution); text holds text at the device's resolution where base does not; shown is
// what the screen gets, composed from them when base alone is not it.
struct VARNEL_PAINT_EXPORT TLayers {
    QImage base;
    QImage text;
    bool textUsed = false;  // text was drawn since the last erase
    QImage shown;
};

struct VARNEL_PAINT_EXPORT TDrawingTarget {
    QSize size;      // logical pixels
    double ratio = 1;
    QPainter* painter = nullptr;       // a painter target; layers otherwise
    std::optional<QColor> background;  // what erasing a painter target fills it with
    TLayers layers;
};

}  // namespace varnel
