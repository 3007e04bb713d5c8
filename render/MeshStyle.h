#pragma once
// How TVarnel::Mesh3D draws a mesh.

#include <cstdint>

namespace varnel {

// The styles of a mesh, from plain lines to lit faces with lines on top.
enum class TMeshStyle : std::uint8_t {
    // The lines of constant row, then of constant column, every part visible: exactly the pixels
    // (and the faults) of drawing them with MoveTo3D and LineTo3D.
    Wireframe,
    // The same lines, only where no cell of the mesh lies nearer the eye.
    HiddenLine,
    // The same lines, their hidden parts dashed.
    HiddenDashed,
    // Each cell as two triangles coloured by height from the control's colour map, lit from the
    // eye; a cell with a non-finite point is left out.
    Filled,
    // Filled, with the visible lines on top.
    FilledWireframe,
};

// How the filled styles colour their cells.
enum class TMeshShading : std::uint8_t {
    // Each cell in one colour: the map at the mean height of its corners, lit by the normal of
    // its diagonals.
    Flat,
    // The height and the light worked out at each point (the light by the sum of the normals of
    // the cells around it) and blended linearly on screen across each triangle, pixel by pixel,
    // before the map colours them, where the canvas lends its pixels; elsewhere (cells as
    // polygons) each cell in one colour: the map at the mean height of its corners, lit by the
    // mean of their lights.
    Smooth,
};

}  // namespace varnel
