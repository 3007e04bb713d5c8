#pragma once
// TGrid: a loaded grid of rows x columns world points, owned by the grid, row-major. Every reader
// returns one whole or raises: a grid is never half-loaded. A hole (a missing or NaN value in the
// file) is a point with a NaN coordinate, which the mesh leaves out with its cells; it is never a
// zero. Coordinates are the file's own units; where a format gives heights alone, x is the column
// index and y the row index (0, 1, 2, ...), row 0 being the first row the file holds.

#include "ReadersExport.h"

#include "MeshView.h"
#include "Point3D.h"

#include <cstddef>
#include <vector>

namespace varnel {

// The most points a reader builds unless told otherwise: 2^28, a 16384 x 16384 grid (12 GiB of
// points); a file that claims more is refused before anything is allocated.
inline constexpr std::size_t DefaultMaxPoints = std::size_t{1} << 28;

struct VARNEL_READERS_EXPORT TGrid {
    int rows = 0, columns = 0;     // its size in points
    std::vector<TPoint3D> points;  // (row, column) at row * columns + column

    // The points as a mesh, without a copy: valid while the grid lives and its points stay put.
    TMeshView View() const { return TMeshView::Packed(points.data(), rows, columns); }
    // Point (row, column), which must lie in the grid.
    const TPoint3D& operator()(int row, int column) const
    {
        return points[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)];
    }
};

}  // namespace varnel
