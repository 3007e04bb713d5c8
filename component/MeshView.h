#pragma once
// TMeshView: rows x columns of world points that the caller owns, seen without a copy. Point
// (row, column) lies at points[row * rowStride + column]; the points must outlive every use of
// the view. A mesh with no rows or no columns has no points.

#include "VarnelExport.h"

#include "Point3D.h"

#include <cstddef>

namespace varnel {

struct VARNEL_EXPORT TMeshView {
    const TPoint3D* points = nullptr;  // point (0, 0); not owned
    int rows = 0, columns = 0;         // the mesh's size in points
    std::ptrdiff_t rowStride = 0;  // points from one row to the next: columns for a packed array

    // A packed array of rows x columns points.
    static TMeshView Packed(const TPoint3D* points, int rows, int columns)
    {
        return {points, rows, columns, columns};
    }
    // Point (row, column), which must lie in the mesh.
    const TPoint3D& operator()(int row, int column) const { return points[row * rowStride + column]; }
    // Whether the mesh has no points.
    bool Empty() const { return rows <= 0 || columns <= 0; }
};

}  // namespace varnel
