#pragma once
// TPixelTarget: a layer's pixels for writing directly, premultiplied ARGB32 (0xAARRGGBB), one
// device pixel per logical pixel, row by row from the top. Borrowed from the canvas: valid until
// its drawing context ends (the next return to the event loop, a repaint or a resize).

#include "PaintExport.h"

#include <cstddef>
#include <cstdint>

namespace varnel {

struct VARNEL_PAINT_EXPORT TPixelTarget {
    std::uint32_t* pixels;   // the top-left pixel
    std::ptrdiff_t perLine;  // pixels from one row to the next
    int width, height;       // pixels
};

}  // namespace varnel
