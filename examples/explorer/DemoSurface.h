#pragma once
// The explorer's built-in surface: the demo's heights (SurfaceHeight, Scenes.h) on a density x
// density grid over -3..3 both ways, the point of row i and column j at
// x = -3 + 6 i / (density - 1), y = -3 + 6 j / (density - 1), z = 0.4 height.

#include "Point3D.h"

#include <vector>

using namespace varnel;

// The heights worked out in double, each exponential as a factor of x times one of y, the grid in
// extended: the explorer's surface. The tests show that it draws the very pixels of the extended
// one at every density the explorer offers, in every style, in a fraction of the time.
std::vector<TPoint3D> DemoSurface(int density);

// Every step in extended (SurfaceHeight itself): the reference.
std::vector<TPoint3D> DemoSurfaceExtended(int density);
