#include "Varnel.h"

#include "Canvas.h"
#include "Dialogs.h"

#include <limits>

using Math::Checked;

TVarnel::TVarnel(TComponent* owner) : TGraphicControl(owner)
{
    Canvas().Brush().SetStyle(bsClear);
    minX_ = -100;
    maxX_ = 100;
    minY_ = -100;
    maxY_ = 100;
    UpdateScale();
    // Zoom first: any other change to a viewer whose Zoom is 0 divides by zero.
    viewer_.SetZoom(1e-20L);
    viewer_.SetLongitude(30);
    viewer_.SetLatitude(30);
    viewer_.SetDistance(1e20L);
    viewer_.SetSize(1);
    viewer_.SetZoom(1e-20L);
    viewer_.UpdateAxes();
    SetBounds(Left(), Top(), 100, 100);
}

TVarnel::~TVarnel() = default;

void TVarnel::SetViewer(const TViewer& value)
{
    viewer_.CopyFrom(value);
    viewer_.UpdateAxes();
    Invalidate();
}

void TVarnel::SetMinX(Extended value)
{
    Math::Operand(value);
    if (value == minX_)
        return;
    if (!(value < maxX_))
        return ShowMessage("MinX should be smaller than MaxX");
    minX_ = value;
    InvalidateScale();
    UpdateScale();
}

void TVarnel::SetMaxX(Extended value)
{
    Math::Operand(value);
    if (value == maxX_)
        return;
    if (!(value > minX_))
        return ShowMessage("MaxX should be greater than MinX");
    maxX_ = value;
    InvalidateScale();
    UpdateScale();
}

void TVarnel::SetMinY(Extended value)
{
    Math::Operand(value);
    if (value == minY_)
        return;
    if (!(value < maxY_))
        return ShowMessage("MinY should be smaller than MaxY");
    minY_ = value;
    InvalidateScale();
    UpdateScale();
}

void TVarnel::SetMaxY(Extended value)
{
    Math::Operand(value);
    if (value == maxY_)
        return;
    if (!(value > minY_))
        return ShowMessage("MaxY should be greater than MinY");
    maxY_ = value;
    InvalidateScale();
    UpdateScale();
}

void TVarnel::InvalidateScale()
{
    scaleCurrent_ = false;
    constantsCurrent_ = false;
}

void TVarnel::UpdateScale()
{
    const TPoint size = Extent();
    if (scaleCurrent_ && size == scaleSize_)
        return;
    InvalidateScale();
    const Extended sx = Math::Divide(Extended(size.X), Checked(maxX_ - minX_));
    const Extended sy = Math::Divide(Extended(size.Y), Checked(maxY_ - minY_));
    scale_ = sy >= sx ? sx : sy;
    scaleSize_ = size;
    scaleCurrent_ = true;
}

namespace {

// trunc(x) for |x| < 2^63, and for every other x (infinite and NaN included) a value outside the
// 32-bit range, so that one integer test stands for Trunc's range check. With SSE3 the x87 has a
// truncating store (fisttp), which spares the two control-word switches a cast costs; beyond 64
// bits and for NaN it stores the integer indefinite, INT64_MIN (the masked invalid-operation flag
// this raises is read nowhere).
[[gnu::always_inline]] inline std::int64_t TruncWide(Extended x, bool truncatingStore)
{
    std::int64_t result;
    if (truncatingStore) {
        asm("fisttpll %0" : "=m"(result) : "t"(x) : "st");
        return result;
    }
    if (!(x > -9223372036854775808.0L && x < 9223372036854775808.0L))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// Whether a TruncWide result is a 32-bit integer, i.e. Trunc would accept the real it came from.
inline bool FitsInt32(std::int64_t n) { return std::uint64_t(n) + 0x80000000u < 0x100000000u; }

}  // namespace

// The checked projection's formulas on the same values, in the same order, with its checks folded
// into fewer tests: a non-finite input or product makes the denominator non-finite, and a
// non-finite r, u or v makes its scaled coordinate non-finite, which FitsInt32 refuses. False
// sends the point through the checked path, which then raises the fault where it belongs.
[[gnu::always_inline]] inline bool TVarnel::ProjectFast(const TPoint3D& P, TPoint& pixel)
{
    Constants& c = constants_;
    const Extended x = P.X, y = P.Y, z = P.Z;
    const Extended d = c.distance - (c.ix * x + c.iy * y + c.iz * z);
    // With a distant eye most points share one denominator; the division is the costliest step.
    // The remembered one is finite and not zero, so a match needs no further test.
    if (d != c.denominator) {
        if (!(d - d == 0 && d != 0))  // not finite, or zero
            return false;
        c.denominator = d;
        c.reciprocal = 1 / d;
    }
    const Extended r = c.reciprocal;
    const bool sse3 = __builtin_cpu_supports("sse3");
    // Each coordinate is finished before the next starts, so the x87 stack holds it all.
    const std::int64_t pixelX = TruncWide((r * (c.jx * x + c.jy * y) - c.minX) * c.scale, sse3);
    const std::int64_t pixelY = TruncWide((c.maxY - r * (c.kx * x + c.ky * y + c.kz * z)) * c.scale, sse3);
    if (!FitsInt32(pixelX) || !FitsInt32(pixelY))
        return false;
    pixel = {std::int32_t(pixelX), std::int32_t(pixelY)};
    return true;
}

TPoint TVarnel::Project(const TPoint3D& P)
{
    viewer_.UpdateAxes();
    TPoint pixel;
    if (constantsCurrent_ && constantsGeneration_ == viewer_.Generation() && Extent() == scaleSize_
        && ProjectFast(P, pixel))
        return pixel;
    return ProjectChecked(P);
}

TPoint TVarnel::ProjectChecked(const TPoint3D& P)
{
    viewer_.UpdateAxes();
    const TViewer& w = viewer_;
    const Extended x = Math::Operand(P.X);
    const Extended y = Math::Operand(P.Y);
    const Extended z = Math::Operand(P.Z);
    const Extended d = Checked(w.Distance() - (w.Ix() * x + w.Iy() * y + w.Iz() * z));
    const Extended r = Math::Divide(1, d);
    const Extended u = Checked(r * (w.Jx() * x + w.Jy() * y));
    const Extended v = Checked(r * (w.Kx() * x + w.Ky() * y + w.Kz() * z));
    UpdateScale();
    constants_ = {w.Distance(), w.Ix(), w.Iy(), w.Iz(), w.Jx(), w.Jy(), w.Kx(), w.Ky(), w.Kz(), minX_, maxY_, scale_, d, r};
    constantsGeneration_ = w.Generation();
    constantsCurrent_ = true;
    return {Math::Trunc(Checked((u - minX_) * scale_)), Math::Trunc(Checked((maxY_ - v) * scale_))};
}

void TVarnel::Clear()
{
    Canvas().Brush().SetStyle(bsClear);
    Repaint();
}

void TVarnel::Paint()
{
    if (!Designing())
        return;
    TCanvas& canvas = Canvas();
    canvas.Pen().SetStyle(psDash);
    canvas.Brush().SetStyle(bsClear);
    canvas.Rectangle(0, 0, Width(), Height());
}

void TVarnel::MoveTo3D(const TPoint3D& P)
{
    const TPoint p = Project(P);
    Canvas().MoveTo(p.X, p.Y);
}

void TVarnel::LineTo3D(const TPoint3D& P)
{
    const TPoint p = Project(P);
    TCanvas& canvas = Canvas();
    canvas.Pen() = pen_;
    canvas.LineTo(p.X, p.Y);
}

void TVarnel::Polygon3D(std::span<const TPoint3D> points)
{
    polygon_.clear();
    for (const TPoint3D& point : points)
        polygon_.push_back(Project(point));
    TCanvas& canvas = Canvas();
    canvas.Pen() = pen_;
    canvas.Brush() = brush_;
    canvas.Polygon(polygon_);
}

void TVarnel::TextOut3D(const TPoint3D& P1, const TPoint3D& P2, std::string_view text)
{
    const TPoint p1 = Project(P1);
    const TPoint p2 = Project(P2);
    const Extended dx = Extended(p2.X) - Extended(p1.X);
    const Extended dy = Extended(p1.Y) - Extended(p2.Y);  // pixel y grows downwards
    const Extended degrees = DirectionAngle(dx, dy) * Math::RadToDeg;

    TCanvas& canvas = Canvas();
    canvas.Font() = font_;
    canvas.Font().SetEscapement(Math::Trunc(degrees * 10));
    try {
        canvas.TextOut(p1.X, p1.Y, text);
    } catch (...) {
        canvas.Font() = font_;
        throw;
    }
    canvas.Font() = font_;
}
