// TVarnel's fitted frame and picking: from the scene's bounds to the window, from a pixel back to
// the world.
#include "Varnel.h"

#include "Exceptions.h"

#include <cmath>

namespace varnel {

void TVarnel::SetFittedFrame(bool value)
{
    if (value == fittedFrame_)
        return;
    fittedFrame_ = value;
    InvalidateScale();
    if (value && hasSceneBounds_)
        FitWindow();
    Invalidate();
}

void TVarnel::SetSceneBounds(const TPoint3D& low, const TPoint3D& high)
{
    // Every coordinate is checked before anything is stored, so a throw leaves the previous bounds
    // whole. Equal low and high pass: a flat scene or a single point is allowed.
    const Extended lows[] = {low.X, low.Y, low.Z}, highs[] = {high.X, high.Y, high.Z};
    for (int k = 0; k < 3; ++k) {
        if (!Math::IsFinite(lows[k]) || !Math::IsFinite(highs[k]))
            throw EInvalidOperation("The scene's bounds must be finite numbers");
        if (!(lows[k] <= highs[k]))
            throw EInvalidOperation("The scene's bounds must not be inverted: low above high");
    }
    sceneLow_ = low;
    sceneHigh_ = high;
    hasSceneBounds_ = true;
    if (fittedFrame_)
        FitWindow();
}

void TVarnel::SetFrameMargin(Extended value)
{
    if (!Math::IsFinite(value) || !(value >= 0))
        throw EInvalidOperation("The frame's margin must be a finite number not below 0");
    // The margin is a fraction of the fitted half-width: 0.1 leaves a tenth more room on each
    // side.
    frameMargin_ = value;
    if (fittedFrame_ && hasSceneBounds_)
        FitWindow();
}

void TVarnel::FitWindow()
{
    if (!hasSceneBounds_)
        throw EInvalidOperation("The frame cannot be fitted without the scene's bounds");
    viewer_.UpdateAxes();
    // In double (correctly rounded, so the same on every platform): the frame needs no more.
    const auto reach = [](Extended a, Extended b) { return std::fmax(std::fabs(double(a)), std::fabs(double(b))); };
    const double cx = reach(sceneLow_.X, sceneHigh_.X), cy = reach(sceneLow_.Y, sceneHigh_.Y),
                 cz = reach(sceneLow_.Z, sceneHigh_.Z);
    const double radius = std::sqrt((cx * cx + cy * cy) + cz * cz);
    const TViewer& w = viewer_;
    const double i = std::sqrt((double(w.Ix()) * double(w.Ix()) + double(w.Iy()) * double(w.Iy())) + double(w.Iz()) * double(w.Iz()));
    // K is as long as J, so this one length serves both directions of the window.
    const double j = std::sqrt(double(w.Jx()) * double(w.Jx()) + double(w.Jy()) * double(w.Jy()));
    // The sphere's point nearest the eye magnifies most; that bound holds from every side.
    const double nearest = double(w.Distance()) - i * radius;
    if (!(nearest > 0))
        throw EInvalidOperation("The frame cannot be fitted with the eye inside the scene's bounds");
    double half = j * radius / nearest * (1 + double(frameMargin_));
    if (!(half > 0))
        half = 1;  // a point: any window shows it in the middle
    if (!std::isfinite(half))
        throw EInvalidOperation("The frame cannot be fitted: the scene's bounds project beyond the number range");
    SetWindow(-Extended(half), Extended(half), -Extended(half), Extended(half));
}

// Keeps a pointer to the buffer, not a copy, with the view it was drawn under, so that PickMesh
// can tell whether the two still match. Null turns picking off.
void TVarnel::KeepMeshForPicking(const TDepthBuffer* depth)
{
    pickSource_.depth = depth;
    if (!depth)
        return;
    pickSource_.generation = viewer_.Generation();
    pickSource_.size = Extent();
    pickSource_.originX = originX_;
    pickSource_.originY = originY_;
    pickSource_.scale = scale_;
}

std::optional<TPoint3D> TVarnel::PointOnPlane(TPoint pixel, const TPlane& plane)
{
    viewer_.UpdateAxes();
    UpdateScale();
    if (!(scale_ > 0))
        return std::nullopt;
    const TViewer& w = viewer_;
    const Extended half = Extended(1) / 2;
    // Through the pixel's centre; rows count downwards while v grows upwards. With originX_ -1,
    // originY_ 1 and scale_ 100, pixel (0, 0) gives u = -0.995 and v = 0.995.
    const Extended u = originX_ + (Extended(pixel.X) + half) / scale_;
    const Extended v = originY_ - (Extended(pixel.Y) + half) / scale_;
    // u (D - I.P) = J.P and v (D - I.P) = K.P, with the plane's equation: three linear equations,
    // solved by Cramer's rule.
    const Extended d = w.Distance();
    // Gathering the terms in P gives (J + u I).P = u D; J has no z component, so that entry is u
    // Iz alone.
    const Extended a[3][3] = {{w.Jx() + u * w.Ix(), w.Jy() + u * w.Iy(), u * w.Iz()},
                              {w.Kx() + v * w.Ix(), w.Ky() + v * w.Iy(), w.Kz() + v * w.Iz()},
                              {plane.Normal.X, plane.Normal.Y, plane.Normal.Z}};
    const Extended b[3] = {u * d, v * d, plane.Offset};
    const auto det = [](const Extended (&m)[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
               + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const Extended whole = det(a);
    // Zero where the line of sight runs parallel to the plane or lies in it: no single point to
    // return.
    if (whole == 0 || !Math::IsFinite(whole))
        return std::nullopt;
    Extended x[3];
    for (int k = 0; k < 3; ++k) {
        Extended m[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                m[row][col] = col == k ? b[row] : a[row][col];
        x[k] = det(m) / whole;
        if (!Math::IsFinite(x[k]))
            return std::nullopt;
    }
    // In front of the eye, where the projection is defined.
    if (!(d - (w.Ix() * x[0] + w.Iy() * x[1] + w.Iz() * x[2]) > 0))
        return std::nullopt;
    return Point3D(x[0], x[1], x[2]);
}

std::optional<TPoint3D> TVarnel::PickMesh(TPoint pixel)
{
    const TPickSource& s = pickSource_;
    if (!s.depth || s.generation != viewer_.Generation() || s.size != Extent())
        return std::nullopt;
    UpdateScale();
    // Compared exactly: after even a small shift the pixel looks along another line than the one
    // its depth was stored for.
    if (s.originX != originX_ || s.originY != originY_ || s.scale != scale_)
        return std::nullopt;
    const TDepthBuffer& depth = *s.depth;
    if (pixel.X < 0 || pixel.Y < 0 || pixel.X >= depth.Width() || pixel.Y >= depth.Height())
        return std::nullopt;
    const double z = depth.Depths()[depth.Index(pixel.X, pixel.Y)];
    if (!std::isfinite(z))
        return std::nullopt;
    const TViewer& w = viewer_;
    return PointOnPlane(pixel, {{w.Ix(), w.Iy(), w.Iz()}, Extended(z)});
}

}  // namespace varnel
