#pragma once
// A mesh drawn in a style whatever its holes. A hole is a point with a coordinate that is not
// finite, as the readers give for a missing value. Mesh3D's filled and hidden styles leave holes
// out with their cells, but its Wireframe raises at the first point it cannot project; here a
// wireframe with holes is drawn as the runs of each line between its holes, each one Polyline3D,
// rows first and then columns, which is what Mesh3D draws where there is no hole. A segment with a
// hole at either end is left out.

#include "MeshStyle.h"
#include "MeshView.h"
#include "Point3D.h"

#include <cmath>

namespace varnel {
class TVarnel;
}

inline bool IsHole(const varnel::TPoint3D& p)
{
    using varnel::Math::IsFinite;
    return !(IsFinite(p.X) && IsFinite(p.Y) && IsFinite(p.Z));
}

// holes: whether the mesh may have any, known ahead so that a large mesh is not looked through at
// every drawing.
void DrawMesh(varnel::TVarnel& target, const varnel::TMeshView& mesh, varnel::TMeshStyle style, bool holes);
