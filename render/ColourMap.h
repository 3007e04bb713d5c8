#pragma once
// Colour maps for filled meshes: a value from 0 to 1 (clamped; NaN counts as 0) to a colour.
// Each follows its published table (ColourTables.cpp names the sources), linearly interpolated
// between the table's entries, so the value k / (N - 1) gives entry k of an N-entry table exactly,
// each channel rounded to the nearest of 0..255:
//   Viridis   dark blue through teal and green to yellow, perceptually uniform (256 entries);
//   Grey      black to white;
//   Cividis   dark blue through grey to yellow, uniform also for red-green colour blindness (256);
//   Magma     black through purple and orange to pale yellow (256);
//   CoolWarm  diverging: blue through a light grey at 0.5 to red (33 entries).

#include "RenderExport.h"

#include "Types.h"

namespace varnel {

// The colour maps; ColourMap.h says what each shows.
enum class TColourMap { Viridis, Grey, Cividis, Magma, CoolWarm };

// The colour of value (0 to 1, clamped; NaN counts as 0) in map.
VARNEL_RENDER_EXPORT TColor MapColour(TColourMap map, double value);

}  // namespace varnel
