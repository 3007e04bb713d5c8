#pragma once
// TFinePoint: a position finer than a pixel, for targets that take one (vector pictures). In the
// control's pixels, y growing downwards: pixel (x, y) covers x..x+1 by y..y+1, so its centre,
// where the layer draws through it, is (x + 0.5, y + 0.5).

#include "PaintExport.h"

namespace varnel {

struct VARNEL_PAINT_EXPORT TFinePoint {
    double X = 0;  // pixels, rightwards
    double Y = 0;  // pixels, downwards
    // Equal when both coordinates are.
    friend bool operator==(const TFinePoint&, const TFinePoint&) = default;
};

}  // namespace varnel
