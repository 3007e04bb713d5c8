#pragma once
// The demo's two pictures: the block scene (an L-shaped prism 60 deep with a line of 3D text
// beside it) and the wireframe mesh of a surface over a 31 x 31 grid. Each drawing starts with
// the target's Clear, so it replaces whatever the control showed.

#include "UVarnel.h"

#include <array>

using namespace varnel;

// The surface: 3(1-x)^2 e^(-x^2-(y+1)^2) - 10(x/5 - x^3 - y^5) e^(-x^2-y^2) - e^(-(x+1)^2-y^2)/3.
Extended SurfaceHeight(Extended x, Extended y);

// The mesh's points, both indices from -15 to 15 (i along X, j along Y): X and Y run from -3 to 3
// in steps of 0.2, Z is 0.4 times the surface's height.
class TSurfaceGrid {
public:
    static constexpr int Low = -15;
    static constexpr int High = 15;

    TSurfaceGrid();  // filled once, here
    const TPoint3D& operator()(int i, int j) const { return points_[Index(i, j)]; }

private:
    static constexpr int Side = High - Low + 1;
    static constexpr std::size_t Index(int i, int j) { return std::size_t((i - Low) * Side + (j - Low)); }
    std::array<TPoint3D, Side * Side> points_;
};

// The block scene: the six edges joining the faces, both faces as outlines, then the text
// "Varnel Demo" from (70, 10, -10) towards (70, 100, -10). Leaves Target's brush clear.
void DrawProjectionDemo(TVarnel& Target);

// The mesh: 31 lines of constant X, then 31 of constant Y, with Target's pen.
void DrawGraph(TVarnel& Target, const TSurfaceGrid& Grid);

// The lines of any mesh whose points are points(i, j) for i and j from low to high: the lines of
// constant i, then those of constant j, each one MoveTo3D and then LineTo3D along it.
template <class Points>
void DrawMeshLines(TVarnel& Target, const Points& points, int low, int high)
{
    for (int i = low; i <= high; ++i) {
        Target.MoveTo3D(points(i, low));
        for (int j = low + 1; j <= high; ++j)
            Target.LineTo3D(points(i, j));
    }
    for (int j = low; j <= high; ++j) {
        Target.MoveTo3D(points(low, j));
        for (int i = low + 1; i <= high; ++i)
            Target.LineTo3D(points(i, j));
    }
}
