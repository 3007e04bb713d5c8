#include "Varnel.h"

#include "Canvas.h"
#include "Dialogs.h"
#include "ProjectionFilterInline.h"

#include <optional>
#include <stdexcept>

namespace varnel {

using Math::Checked;

namespace {

// The same value with the same sign of zero: a window is kept bit for bit as given.
bool Identical(Extended a, Extended b) { return a == b && Math::SignBit(a) == Math::SignBit(b); }

}  // namespace

TVarnel::TVarnel(TComponent* owner) : TGraphicControl(owner)
{
    Canvas().Brush().SetStyle(bsClear);
    minX_ = -100;
    maxX_ = 100;
    minY_ = -100;
    maxY_ = 100;
    UpdateScale();
    // Zoom first: any other change to a viewer whose Zoom is 0 divides by zero.
    viewer_.SetZoom(1 / Extended(1e20));  // the literal 1e-20L: one rounding
    viewer_.SetLongitude(30);
    viewer_.SetLatitude(30);
    viewer_.SetDistance(1e20);
    viewer_.SetSize(1);
    viewer_.SetZoom(1 / Extended(1e20));  // the literal 1e-20L: one rounding
    viewer_.UpdateAxes();
    SetBounds(Left(), Top(), 100, 100);
}

TVarnel::~TVarnel() = default;

void TVarnel::SetViewer(const TViewer& value)
{
    TAliveGuard alive(*this);  // the viewer's OnChange may destroy this control
    viewer_.CopyFrom(value);
    if (!alive)
        return;
    viewer_.UpdateAxes();
    Invalidate();
}

void TVarnel::Refuse(const char* message)
{
    if (raiseOnRefusal_)
        throw std::invalid_argument(message);
    ShowMessage(message);
}

void TVarnel::SetMinX(Extended value)
{
    Math::Operand(value);
    if (Identical(value, minX_))
        return;
    if (!(value < maxX_))
        return Refuse("MinX should be smaller than MaxX");
    minX_ = value;
    InvalidateScale();
    UpdateScale();
    windowFollowers_.Notify();
}

void TVarnel::SetMaxX(Extended value)
{
    Math::Operand(value);
    if (Identical(value, maxX_))
        return;
    if (!(value > minX_))
        return Refuse("MaxX should be greater than MinX");
    maxX_ = value;
    InvalidateScale();
    UpdateScale();
    windowFollowers_.Notify();
}

void TVarnel::SetMinY(Extended value)
{
    Math::Operand(value);
    if (Identical(value, minY_))
        return;
    if (!(value < maxY_))
        return Refuse("MinY should be smaller than MaxY");
    minY_ = value;
    InvalidateScale();
    UpdateScale();
    windowFollowers_.Notify();
}

void TVarnel::SetMaxY(Extended value)
{
    Math::Operand(value);
    if (Identical(value, maxY_))
        return;
    if (!(value > minY_))
        return Refuse("MaxY should be greater than MinY");
    maxY_ = value;
    InvalidateScale();
    UpdateScale();
    windowFollowers_.Notify();
}

void TVarnel::SetWindow(Extended minX, Extended maxX, Extended minY, Extended maxY)
{
    for (const Extended bound : {minX, maxX, minY, maxY})
        Math::Operand(bound);
    if (!(minX < maxX))
        return Refuse("MinX should be smaller than MaxX");
    if (!(minY < maxY))
        return Refuse("MinY should be smaller than MaxY");
    if (Identical(minX, minX_) && Identical(maxX, maxX_) && Identical(minY, minY_) && Identical(maxY, maxY_))
        return;
    minX_ = minX;
    maxX_ = maxX;
    minY_ = minY;
    maxY_ = maxY;
    InvalidateScale();
    UpdateScale();
    windowFollowers_.Notify();
}

Extended TVarnel::ScaleFor(Extended minX, Extended maxX, Extended minY, Extended maxY) const
{
    const TPoint size = Extent();
    const Extended sx = Math::Divide(Extended(size.X), Checked(Math::Operand(maxX) - Math::Operand(minX)));
    const Extended sy = Math::Divide(Extended(size.Y), Checked(Math::Operand(maxY) - Math::Operand(minY)));
    return sy >= sx ? sx : sy;
}

void TVarnel::InvalidateScale()
{
    scaleCurrent_ = false;
    constantsGeneration_ = NoGeneration;
}

void TVarnel::UpdateScale()
{
    const TPoint size = Extent();
    if (scaleCurrent_ && size == scaleSize_)
        return;
    InvalidateScale();
    scale_ = ScaleFor(minX_, maxX_, minY_, maxY_);
    originX_ = minX_;
    originY_ = maxY_;
    if (fittedFrame_ && scale_ > 0) {
        // Half the spare projected width (or height) on either side of the window.
        originX_ = Checked(minX_ - Checked(Checked(Extended(size.X) / scale_) - Checked(maxX_ - minX_)) / 2);
        originY_ = Checked(maxY_ + Checked(Checked(Extended(size.Y) / scale_) - Checked(maxY_ - minY_)) / 2);
    }
    scaleSize_ = size;
    scaleCurrent_ = true;
}

// Point to pixel in one pass, each tier tried once: while the cached constants are the present
// ones, the double filter in its box (inline), then the filter's own set-up and second try and the
// extended computation; else, or where they leave P undecided, the checked projection, which also
// raises P's fault. The inline part's only call is its last step, so it needs no stack frame.
VARNEL_ALWAYS_INLINE inline TPoint TVarnel::ProjectPoint(const TPoint3D& P)
{
    if (PlainFastReady())
        if (const TPoint pixel = fast_.ProjectInBox(P); pixel.X != TProjectionFilter::Undecided) [[likely]]
            return pixel;
    return ProjectBeyondBox(P);
}

#if VARNEL_X86_SIMD
VARNEL_AVX2 VARNEL_ALWAYS_INLINE inline TPoint TVarnel::ProjectPointAvx2(const TPoint3D& P)
{
    if (PlainFastReady())
        if (const TPoint pixel = fast_.BoxFilterPointAvx2(P); pixel.X != TProjectionFilter::Undecided) [[likely]]
            return pixel;
    return ProjectBeyondBox(P);
}
#endif

// What the inline part left: the box's filter again where FastReady had to ask the surface (a
// target's or device pixels), or for a point it left undecided, which is rare.
TPoint TVarnel::ProjectBeyondBox(const TPoint3D& P)
{
    if (FastReady()) {
        if (const TPoint pixel = fast_.ProjectInBox(P); pixel.X != TProjectionFilter::Undecided)
            return pixel;
        if (const TPoint pixel = fast_.ProjectBeyondBox(P); pixel.X != TProjectionFilter::Undecided)
            return pixel;
    }
    return ProjectChecked(P);
}

// A caller walking a mesh along its columns steps by a whole row: each point a cache miss, unless
// it is fetched early. The points come at a steady stride, so the one some steps on is likely next
// but some; a prefetch never faults, whatever the address. 32 steps ahead covers a memory access
// at some 10 ns a point (8 and 16 left the column pass waiting).
VARNEL_ALWAYS_INLINE inline void TVarnel::Foresee(const TPoint3D& P)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&P);
    const std::uintptr_t ahead = at + (at - lastPoint_) * 32;
    lastPoint_ = at;
    portable::Prefetch(reinterpret_cast<const void*>(ahead));
    portable::Prefetch(reinterpret_cast<const void*>(ahead + sizeof(TPoint3D) - 1));
}

TPoint TVarnel::Project(const TPoint3D& P)
{
#if VARNEL_X86_SIMD
    if (perPointAvx2_)
        return ProjectAvx2(P);
#endif
    return ProjectPoint(P);
}

#if VARNEL_X86_SIMD
VARNEL_AVX2 TPoint TVarnel::ProjectAvx2(const TPoint3D& P) { return ProjectPointAvx2(P); }
#endif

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
    fast_.Reset({w.Distance(), w.Ix(), w.Iy(), w.Iz(), w.Jx(), w.Jy(), w.Kx(), w.Ky(), w.Kz(), originX_, originY_, scale_}, d, r);
    constantsGeneration_ = w.Generation();
    return {Math::Trunc(Checked((u - originX_) * scale_)), Math::Trunc(Checked((originY_ - v) * scale_))};
}

void TVarnel::Clear()
{
    Canvas().Brush().SetStyle(bsClear);
    renderer_.ForgetDepth();
    pickSource_.depth = nullptr;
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

// MoveTo3D and LineTo3D, each once as it stands and once compiled for AVX2 with the AVX2 filter.
void TVarnel::MoveTo3D(const TPoint3D& P)
{
#if VARNEL_X86_SIMD
    if (perPointAvx2_)
        return MoveTo3DAvx2(P);
#endif
    Foresee(P);
    const TPoint p = ProjectPoint(P);
    Canvas().MoveTo(p.X, p.Y);
    if (depthTest_) [[unlikely]]
        lastVertex_ = DepthVertex(P, p);
}

void TVarnel::LineTo3D(const TPoint3D& P)
{
#if VARNEL_X86_SIMD
    if (perPointAvx2_)
        return LineTo3DAvx2(P);
#endif
    Foresee(P);
    if (!PlainFastReady()) [[unlikely]]
        return LineTo3DBeyondBox(P);
    const TPoint p = fast_.ProjectInBox(P);
    if (p.X == TProjectionFilter::Undecided) [[unlikely]]
        return LineTo3DBeyondBox(P);
    if (depthTest_) [[unlikely]]
        return DepthLineTo(P, p);
    Canvas().LineTo(p.X, p.Y, pen_);
}

void TVarnel::LineTo3DBeyondBox(const TPoint3D& P)
{
    const TPoint p = ProjectPoint(P);
    if (depthTest_) [[unlikely]]
        return DepthLineTo(P, p);
    Canvas().LineTo(p.X, p.Y, pen_);
}

#if VARNEL_X86_SIMD
VARNEL_AVX2 void TVarnel::MoveTo3DAvx2(const TPoint3D& P)
{
    Foresee(P);
    const TPoint p = ProjectPointAvx2(P);
    Canvas().MoveTo(p.X, p.Y);
    if (depthTest_) [[unlikely]]
        lastVertex_ = DepthVertex(P, p);
}

VARNEL_AVX2 void TVarnel::LineTo3DAvx2(const TPoint3D& P)
{
    Foresee(P);
    if (!PlainFastReady()) [[unlikely]]
        return LineTo3DBeyondBox(P);
    const TPoint p = fast_.BoxFilterPointAvx2(P);
    if (p.X == TProjectionFilter::Undecided) [[unlikely]]
        return LineTo3DBeyondBox(P);
    if (depthTest_) [[unlikely]]
        return DepthLineTo(P, p);
    Canvas().LineTo(p.X, p.Y, pen_);
}
#endif

void TVarnel::DepthLineTo(const TPoint3D& P, TPoint p)
{
    TCanvas& canvas = Canvas();
    canvas.Pen() = pen_;
    const TDepthVertex vertex = DepthVertex(P, p);
    const TDepthVertex from = lastVertex_;
    lastVertex_ = vertex;
    if (DepthLine(canvas.PenPos(), p, from, vertex) || DepthLineVector(canvas.PenPos(), p, from, vertex))
        return canvas.MoveTo(p.X, p.Y);
    canvas.LineTo(p.X, p.Y, pen_);
}

void TVarnel::Polygon3D(std::span<const TPoint3D> points)
{
    polygon_.clear();
    for (const TPoint3D& point : points)
        polygon_.push_back(Project(point));
    TCanvas& canvas = Canvas();
    canvas.Pen() = pen_;
    canvas.Brush() = brush_;
    if (depthTest_ && !points.empty()) [[unlikely]] {
        if (const std::optional<TPixelTarget> target = canvas.DirectTarget();
            target && !canvas.Observed() && pen_.Width() <= 1 && (pen_.Style() == psSolid || pen_.Style() == psClear)) {
            vertices_.clear();
            for (std::size_t k = 0; k < points.size(); ++k)
                vertices_.push_back(DepthVertex(points[k], polygon_[k]));
            TDepthBuffer& depth = DepthFor(*target);
            // The outline is tested before the fill and inked after it: it lies on the fill,
            // which sampled at a pixel's centre can stand in front of the edge through that pixel.
            outline_.clear();
            if (pen_.Style() == psSolid)
                for (std::size_t k = 0; k < points.size(); ++k) {
                    const std::size_t next = (k + 1) % points.size();
                    ForDepthLinePixels(target->width, target->height, polygon_[k], polygon_[next], vertices_[k],
                                       vertices_[next], [&](int x, int y, double z) {
                                           if (double& stored = depth.At(x, y); !(z < stored)) {
                                               stored = z;
                                               outline_.push_back(y * target->perLine + x);
                                           }
                                       });
                }
            if (brush_.Style() == bsSolid)
                for (std::size_t k = 2; k < points.size(); ++k)
                    DepthTriangle(depth, &*target, vertices_[0], vertices_[k - 1], vertices_[k],
                                  0xFF000000u | (brush_.Color() & 0xFFFFFFu), 0);
            const std::uint32_t ink = 0xFF000000u | (pen_.Color() & 0xFFFFFFu);
            for (const std::ptrdiff_t at : outline_)
                target->pixels[at] = ink;
            return;
        }
        if (const std::optional<TPixelTarget> smooth = canvas.SmoothTarget();
            smooth && !canvas.Observed() && pen_.Width() <= 1 && (pen_.Style() == psSolid || pen_.Style() == psClear)) {
            vertices_.clear();
            for (std::size_t k = 0; k < points.size(); ++k)
                vertices_.push_back(DepthVertex(points[k], polygon_[k]));
            // The outline is tested against the depth before the fill's, as on a plain layer.
            SmoothDepthPolygon(*smooth);
            if (pen_.Style() == psSolid)
                for (std::size_t k = 0; k < points.size(); ++k) {
                    const std::size_t next = (k + 1) % points.size();
                    DepthLine(polygon_[k], polygon_[next], vertices_[k], vertices_[next]);
                }
            if (brush_.Style() == bsSolid) {
                TDepthBuffer& depth = DepthFor(*smooth);
                for (std::size_t k = 2; k < points.size(); ++k)
                    DepthTriangle(depth, nullptr, vertices_[0], vertices_[k - 1], vertices_[k], 0, 0);
            }
            return;
        }
    }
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

}  // namespace varnel
