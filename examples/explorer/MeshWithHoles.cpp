/*
 * Passes a mesh on to Mesh3D, except a wireframe that may have holes: DrawMesh feeds its rows,
 * then its columns, to DrawRuns, which draws the stretches between holes.
 */
#include "MeshWithHoles.h"

#include "Varnel.h"

#include <span>
#include <vector>

using namespace varnel;

namespace {

// Each run of two or more points between the holes of a line, as one Polyline3D.
void DrawRuns(TVarnel& target, std::span<const TPoint3D> line)
{
    std::size_t begin = 0;
    // Goes one past the end so that the last run is closed too. Five points with a hole at 2 give
    // runs 0 to 1 and 3 to 4.
    for (std::size_t k = 0; k <= line.size(); ++k)
        if (k == line.size() || IsHole(line[k])) {
            if (k - begin >= 2)
                target.Polyline3D(line.subspan(begin, k - begin));
            begin = k + 1;
        }
}

}  // namespace

void DrawMesh(TVarnel& target, const TMeshView& mesh, TMeshStyle style, bool holes)
{
    if (!holes || style != TMeshStyle::Wireframe || mesh.Empty()) {
        target.Mesh3D(mesh, style);
        return;
    }
    const auto columns = static_cast<std::size_t>(mesh.columns);
    for (int r = 0; r < mesh.rows; ++r)
        DrawRuns(target, std::span<const TPoint3D>(&mesh(r, 0), columns));
    // A row is used where it lies in memory; a column's points are apart, so they are gathered
    // here, in one buffer reused for each column.
    std::vector<TPoint3D> column(static_cast<std::size_t>(mesh.rows));
    for (int c = 0; c < mesh.columns; ++c) {
        for (int r = 0; r < mesh.rows; ++r)
            column[static_cast<std::size_t>(r)] = mesh(r, c);
        DrawRuns(target, column);
    }
}
