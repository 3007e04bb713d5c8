#pragma once
// Points and planes of world space, and the angle of a screen direction.

#include "VarnelExport.h"

#include "Extended.h"

namespace varnel {

// A point in world space.
struct VARNEL_EXPORT TPoint3D {
    // Its coordinates, in world units.
    Extended X;
    Extended Y;
    Extended Z;
};

// The plane of the points P with Normal.P = Offset (world units); Normal need not be of unit length.
struct VARNEL_EXPORT TPlane {
    // The direction across the plane.
    TPoint3D Normal;
    // Normal.P for every point P of the plane.
    Extended Offset;
};

// The point (X, Y, Z).
constexpr TPoint3D Point3D(Extended X, Extended Y, Extended Z) { return {X, Y, Z}; }

// The angle of the direction (DX, DY) in radians, in [0, 2*pi), counter-clockwise from +X with DY
// pointing up. The zero direction gives 0.
VARNEL_EXPORT Extended DirectionAngle(Extended DX, Extended DY);

}  // namespace varnel
