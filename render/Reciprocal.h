#pragma once
// TReciprocal: r = 1 / (Distance - I.P) of a mesh's points, and their depth vertices. Internal to
// the renderer.

#include "DepthRaster.h"
#include "Types.h"

namespace varnel {

// r = 1 / (Distance - I.P) as a control's depth vertex has it, without the division in a parallel
// view, where I.P is lost in Distance (d is then Distance itself, and 1 / Distance the same number).
class TReciprocal {
public:
    explicit TReciprocal(double distance) : distance_(distance), rDistance_(1 / distance) {}
    double operator()(double ip) const
    {
        const double d = distance_ - ip;
        return d == distance_ ? rDistance_ : 1 / d;
    }
    // The depth vertex of a point with this I.P, at this pixel.
    TDepthVertex Vertex(TPoint pixel, double ip) const
    {
        const double r = (*this)(ip);
        return {pixel.X + 0.5, pixel.Y + 0.5, r, ip * r, ip};
    }

private:
    double distance_, rDistance_;
};

}  // namespace varnel
