/*
 * Finds a direction's angle by the signs of its parts: the half-axes come first, so no quadrant's
 * quotient divides by zero.
 */
#include "Point3D.h"

#include <cmath>

namespace varnel {

Extended DirectionAngle(Extended DX, Extended DY)
{
    using Math::ArcTan;
    using Math::Pi;
    Math::Operand(DX);
    Math::Operand(DY);
    if (DX == 0 && DY > 0)
        return Pi / 2;
    if (DX == 0 && DY < 0)
        return 3 * Pi / 2;
    if (DX > 0 && DY == 0)
        return 0;
    if (DX < 0 && DY == 0)
        return Pi;
    if (DX > 0 && DY > 0)
        return ArcTan(DY / DX);
    // ArcTan gets the slope without its sign, and the quadrant places the angle: (-1, 1) gives pi
    // - pi/4 = 3*pi/4.
    if (DX < 0 && DY > 0)
        return Pi - ArcTan(Math::Abs(DY / DX));
    if (DX < 0 && DY < 0)
        return Pi + ArcTan(Math::Abs(DY / DX));
    if (DX > 0 && DY < 0)
        return 2 * Pi - ArcTan(Math::Abs(DY / DX));
    return 0;
}

}  // namespace varnel
