#pragma once
// Colour maps for filled meshes: a value from 0 to 1 (clamped; NaN counts as 0) to a colour.
// Viridis-like: dark blue through teal and green to yellow, perceptually uniform in lightness,
// interpolated from a small table; Grey: black to white.

#include "VarnelExport.h"

#include "Types.h"

namespace varnel {

enum class TColourMap { Viridis, Grey };

VARNEL_EXPORT TColor MapColour(TColourMap map, double value);

}  // namespace varnel
