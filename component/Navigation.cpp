#include "Navigation.h"

#include "Exceptions.h"
#include "Varnel.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace varnel {

namespace {

// Into -180 <= x < 180. The remainder is exact however large x is, where subtracting a multiple
// of 360 computed from x loses everything beyond the 64 bits.
Extended WrapLongitude(Extended x)
{
    if (x >= -180 && x < 180)
        return x;
    const Extended r = Math::Remainder(x, 360);  // -180 <= r <= 180
    if (r == 0)
        return 0;  // not -0
    return r == 180 ? -180 : r;
}

// The largest Size magnitude whose axes the viewer can compute. J and K are Size times the focal
// factor times sines and cosines, so they grow in proportion to Size; a margin of 2^-56 covers
// the few roundings between the present axes and the new ones.
Extended LargestSize(const TViewer& viewer)
{
    const Extended largest = Math::Max(Math::Max(Math::Max(Math::Abs(viewer.Jx()), Math::Abs(viewer.Jy())), Math::Max(Math::Abs(viewer.Kx()), Math::Abs(viewer.Ky()))),
                                   Math::Abs(viewer.Kz()));
    const Extended room = std::numeric_limits<Extended>::max() / largest * (1 - Extended(0x1p-56));  // infinite for 0
    return Math::Min(Math::Abs(viewer.Size()) * room, std::numeric_limits<Extended>::max());
}

void Require(bool condition, const char* what)
{
    if (!condition)
        throw EInvalidOperation(what);
}

}  // namespace

TNavigation::TNavigation(TVarnel& target) : target_(target)
{
    oldMouseDown_ = target.OnMouseDown();
    oldMouseUp_ = target.OnMouseUp();
    oldMouseMove_ = target.OnMouseMove();
    oldDblClick_ = target.OnDblClick();
    oldMouseWheel_ = target.OnMouseWheel();
    oldKeyDown_ = target.OnKeyDown();
    oldPinch_ = target.OnPinch();
    oldFocusOnClick_ = target.FocusOnClick();

    target.SetOnMouseDown([this](TObject*, TMouseButton b, TShiftState s, int x, int y) { MouseDown(b, s, x, y); });
    target.SetOnMouseMove([this](TObject*, TShiftState s, int x, int y) { MouseMove(s, x, y); });
    target.SetOnMouseUp([this](TObject*, TMouseButton b, TShiftState s, int x, int y) { MouseUp(b, s, x, y); });
    target.SetOnDblClick([this](TObject*) { DblClick(); });
    target.SetOnMouseWheel(
        [this](TObject*, TShiftState, int delta, TPoint at, bool& handled) { handled = MouseWheelAt(delta, at.X, at.Y); });
    target.SetOnKeyDown([this](TObject*, TKey& key, TShiftState s) {
        if (KeyDown(key, s))
            key = vkNone;
    });
    target.SetOnPinch([this](TObject*, double scale) { Pinch(scale); });
    target.SetFocusOnClick(true);
}

TNavigation::~TNavigation()
{
    target_.SetOnMouseDown(std::move(oldMouseDown_));
    target_.SetOnMouseUp(std::move(oldMouseUp_));
    target_.SetOnMouseMove(std::move(oldMouseMove_));
    target_.SetOnDblClick(std::move(oldDblClick_));
    target_.SetOnMouseWheel(std::move(oldMouseWheel_));
    target_.SetOnKeyDown(std::move(oldKeyDown_));
    target_.SetOnPinch(std::move(oldPinch_));
    target_.SetFocusOnClick(oldFocusOnClick_);
}

void TNavigation::SetEnabled(bool value)
{
    enabled_ = value;
    if (!value)
        drag_ = Drag::Idle;
}

void TNavigation::SetDegreesPerPixel(Extended value)
{
    Require(Math::IsFinite(value) && value > 0, "DegreesPerPixel must be a finite positive number");
    degreesPerPixel_ = value;
}

void TNavigation::SetZoomFactor(Extended value)
{
    Require(Math::IsFinite(value) && value > 1, "ZoomFactor must be a finite number above 1");
    zoomFactor_ = value;
}

void TNavigation::SetZoomRange(Extended value)
{
    Require(Math::IsFinite(value) && value >= 1, "ZoomRange must be a finite number of at least 1");
    zoomRange_ = value;
}

void TNavigation::SetLatitudeLimit(Extended value)
{
    Require(Math::IsFinite(value) && value >= 0, "LatitudeLimit must be a finite non-negative number");
    latitudeLimit_ = value;
}

TNavigation::View TNavigation::Present() const
{
    const TViewer& v = target_.Viewer();
    return {v.Longitude(), v.Latitude(), v.Size(), target_.MinX(), target_.MaxX(), target_.MinY(), target_.MaxY()};
}

void TNavigation::Apply(const View& view)
{
    // Whether the navigation and its control both outlive the handlers: a widget that goes
    // takes both, a program may drop the navigation alone.
    const TAliveGuard navigationAlive(*this), controlAlive(target_);
    const auto alive = [&] { return navigationAlive && controlAlive; };
    target_.SetWindow(view.minX, view.maxX, view.minY, view.maxY);
    if (!alive())
        return;
    TViewer& viewer = target_.Viewer();
    viewer.SetLongitude(view.longitude);
    if (!alive())
        return;
    viewer.SetLatitude(view.latitude);
    if (!alive())
        return;
    viewer.SetSize(view.size);
}

void TNavigation::SetHome()
{
    home_ = Present();
    hasHome_ = true;
}

void TNavigation::EnsureHome()
{
    if (!hasHome_)
        SetHome();
}

template <class StepFunction>
void TNavigation::Step(StepFunction&& step)
{
    EnsureHome();
    const View before = Present();
    const std::uint64_t generation = target_.Viewer().Generation();
    // Whether the navigation and its control both outlive the handlers: a widget that goes
    // takes both, a program may drop the navigation alone.
    const TAliveGuard navigationAlive(*this), controlAlive(target_);
    const auto alive = [&] { return navigationAlive && controlAlive; };
    step();
    if (!alive() || !onChange_)
        return;
    if (target_.Viewer().Generation() != generation || !(Present() == before)) {
        const TNotifyEvent handler = onChange_;  // a copy: it may destroy this navigation
        handler(nullptr);
    }
}

void TNavigation::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    pressX_ = x;
    pressY_ = y;
    if (!enabled_ || shift.Contains(ssDouble) || drag_ != Drag::Idle)
        return;
    EnsureHome();
    const bool panning = button == mbRight || (button == mbLeft && shift.Contains(ssShift));
    if (panning && pan_)
        drag_ = Drag::Pan;
    else if (button == mbLeft && !panning && orbit_)
        drag_ = Drag::Orbit;
    else
        return;
    dragButton_ = button;
    lastX_ = x;
    lastY_ = y;
}

void TNavigation::MouseMove(TShiftState shift, int x, int y)
{
    if (drag_ == Drag::Idle || !enabled_)
        return;
    // A release that never reached us (the button let go elsewhere) ends the drag here.
    const TShiftStateItem held = dragButton_ == mbLeft ? ssLeft : dragButton_ == mbRight ? ssRight : ssMiddle;
    if (!shift.Contains(held)) {
        drag_ = Drag::Idle;
        return;
    }
    const long long dx = x - lastX_, dy = y - lastY_;
    lastX_ = x;
    lastY_ = y;
    if (dx == 0 && dy == 0)
        return;
    if (drag_ == Drag::Orbit && orbit_) {
        Extended dLongitude = -Extended(dx) * degreesPerPixel_, dLatitude = Extended(dy) * degreesPerPixel_;
        // A product past the type's range has two whole factors (DegreesPerPixel is then far above
        // 2^63), so the product of their remainders is the turn's exact angle; the latitude goes to
        // its limit.
        if (!Math::IsFinite(dLongitude))
            dLongitude = -Math::Remainder(Extended(dx), 360) * Math::Remainder(degreesPerPixel_, 360);
        if (!Math::IsFinite(dLatitude))
            dLatitude = Math::CopySign(std::numeric_limits<Extended>::max(), dLatitude);
        Step([&] { Orbit(dLongitude, dLatitude); });
    }
    else if (drag_ == Drag::Pan && pan_)
        Step([&] { Pan(Extended(dx), Extended(dy)); });
}

void TNavigation::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (drag_ == Drag::Idle || button != dragButton_)
        return;
    // The last stretch of the drag, had no move reported it.
    TShiftState held = shift;
    held.Include(button == mbLeft ? ssLeft : button == mbRight ? ssRight : ssMiddle);
    const TAliveGuard alive(*this);
    MouseMove(held, x, y);
    if (alive)
        drag_ = Drag::Idle;
}

void TNavigation::DblClick()
{
    if (!enabled_)
        return;
    if (centreOnDoubleClick_ && orbit_ && pressX_ >= INT_MIN && pressX_ <= INT_MAX && pressY_ >= INT_MIN && pressY_ <= INT_MAX)
        if (const std::optional<TPoint3D> point = PointAt(CanvasPixel(int(pressX_), int(pressY_)), true)) {
            drag_ = Drag::Idle;
            EnsureHome();
            pivot_ = point;
            return;
        }
    if (reset_) {
        drag_ = Drag::Idle;
        Step([this] { GoHome(); });
    }
}

bool TNavigation::MouseWheel(int wheelDelta)
{
    if (!enabled_ || !zoom_ || wheelDelta == 0)
        return false;
    // A turn beyond the type's range (INT_MAX, or a large factor) zooms as far as the largest
    // factor does: to the range's edge.
    const Extended factor = Math::Pow(zoomFactor_, Extended(wheelDelta) / 120);
    Step([&] {
        Zoom(Math::Min(Math::Max(factor, std::numeric_limits<Extended>::denorm_min()), std::numeric_limits<Extended>::max()));
    });
    return true;
}

bool TNavigation::MouseWheelAt(int wheelDelta, int x, int y)
{
    if (!zoomAtPointer_)
        return MouseWheel(wheelDelta);
    if (!enabled_ || !zoom_ || wheelDelta == 0)
        return false;
    const Extended factor = Math::Pow(zoomFactor_, Extended(wheelDelta) / 120);
    Step([&] {
        ZoomAt(Math::Min(Math::Max(factor, std::numeric_limits<Extended>::denorm_min()), std::numeric_limits<Extended>::max()),
               x, y);
    });
    return true;
}

TPoint TNavigation::CanvasPixel(int x, int y) const
{
    // With HighResolution the canvas counts device pixels.
    const TPoint extent = target_.Extent();
    const QSize size = target_.SurfaceSize();
    if (size.width() <= 0 || size.height() <= 0 || extent == TPoint{size.width(), size.height()})
        return {x, y};
    return {int(Extended(x) * extent.X / size.width()), int(Extended(y) * extent.Y / size.height())};
}

std::optional<TPoint3D> TNavigation::PointAt(TPoint pixel, bool meshOnly) const
{
    if (std::optional<TPoint3D> point = target_.PickMesh(pixel))
        return point;
    if (meshOnly)
        return std::nullopt;
    const TViewer& w = target_.Viewer();
    return target_.PointOnPlane(pixel, {Point3D(w.Ix(), w.Iy(), w.Iz()), 0});
}

namespace {

// A world point's place in the projected plane, before the window: (u, v) as TVarnel says.
std::optional<std::pair<Extended, Extended>> Projected(const TViewer& w, const TPoint3D& P)
{
    const Extended d = w.Distance() - (w.Ix() * P.X + w.Iy() * P.Y + w.Iz() * P.Z);
    if (!(d > 0))
        return std::nullopt;
    const Extended u = (w.Jx() * P.X + w.Jy() * P.Y) / d, v = (w.Kx() * P.X + w.Ky() * P.Y + w.Kz() * P.Z) / d;
    if (!Math::IsFinite(u) || !Math::IsFinite(v))
        return std::nullopt;
    return std::pair{u, v};
}

}  // namespace

void TNavigation::ZoomAt(Extended factor, int x, int y)
{
    const TPoint pixel = CanvasPixel(x, y);
    const std::optional<TPoint3D> point = PointAt(pixel, false);
    const TAliveGuard navigationAlive(*this), controlAlive(target_);
    const Extended size = target_.Viewer().Size();
    Zoom(factor);
    // At the range's edge nothing moved, and nothing should: not even by a rounding.
    if (!point || !navigationAlive || !controlAlive || target_.Viewer().Size() == size)
        return;
    // The point back under its pixel's centre, where it was picked.
    const std::optional<std::pair<Extended, Extended>> at = Projected(target_.Viewer(), *point);
    target_.UpdateScale();
    if (!at)
        return;
    const Extended half = Extended(1) / 2;
    const Extended px = (at->first - target_.OriginX()) * target_.Scale();
    const Extended py = (target_.OriginY() - at->second) * target_.Scale();
    const Extended dx = Extended(pixel.X) + half - px, dy = Extended(pixel.Y) + half - py;
    if (Math::IsFinite(dx) && Math::IsFinite(dy) && (dx != 0 || dy != 0))
        Pan(dx, dy);
}

void TNavigation::Pinch(double scale)
{
    if (enabled_ && zoom_)
        Step([&] { Zoom(Extended(scale)); });
}

bool TNavigation::KeyDown(TKey key, TShiftState shift)
{
    if (!enabled_ || !keys_)
        return false;
    const Extended step = shift.Contains(ssShift) ? 10 : 1;
    switch (key) {
    case vkLeft:
    case vkRight:
    case vkUp:
    case vkDown:
        if (!orbit_)
            return false;
        Step([&] {
            if (key == vkLeft || key == vkRight)
                Orbit(key == vkRight ? step : -step, 0);
            else
                Orbit(0, key == vkUp ? step : -step);
        });
        return true;
    case vkAdd:
    case vkOemPlus:
    case vkSubtract:
        if (!zoom_)
            return false;
        Step([&] { Zoom(Math::Pow(zoomFactor_, key == vkSubtract ? -1 : 1)); });
        return true;
    case vkHome:
        if (!reset_)
            return false;
        Step([this] { GoHome(); });
        return true;
    default:
        return false;
    }
}

void TNavigation::Orbit(Extended dLongitude, Extended dLatitude)
{
    EnsureHome();
    if (!pivot_)
        return Turn(dLongitude, dLatitude);
    // The pivot keeps its place: the window follows its projection.
    const std::optional<std::pair<Extended, Extended>> before = Projected(target_.Viewer(), *pivot_);
    const TAliveGuard navigationAlive(*this), controlAlive(target_);
    Turn(dLongitude, dLatitude);
    if (!navigationAlive || !controlAlive || !before)
        return;
    const std::optional<std::pair<Extended, Extended>> after = Projected(target_.Viewer(), *pivot_);
    if (!after)
        return;
    const Extended sx = after->first - before->first, sy = after->second - before->second;
    const Extended minX = target_.MinX() + sx, maxX = target_.MaxX() + sx;
    const Extended minY = target_.MinY() + sy, maxY = target_.MaxY() + sy;
    if (Math::IsFinite(minX) && Math::IsFinite(maxX) && minX < maxX && Math::IsFinite(minY) && Math::IsFinite(maxY) && minY < maxY
        && (sx != 0 || sy != 0))
        target_.SetWindow(minX, maxX, minY, maxY);
}

void TNavigation::Turn(Extended dLongitude, Extended dLatitude)
{
    TViewer& viewer = target_.Viewer();
    if (dLongitude != 0 && Math::IsFinite(dLongitude)) {
        // Whether the navigation and its control both outlive the handlers: a widget that goes
        // takes both, a program may drop the navigation alone.
        const TAliveGuard navigationAlive(*this), controlAlive(target_);
        const auto alive = [&] { return navigationAlive && controlAlive; };
        // Each wrapped first: a sum with a far longitude would lose the step.
        viewer.SetLongitude(WrapLongitude(WrapLongitude(viewer.Longitude()) + WrapLongitude(dLongitude)));
        if (!alive())
            return;
    }
    if (dLatitude != 0 && Math::IsFinite(dLatitude))
        viewer.SetLatitude(Math::Min(Math::Max(viewer.Latitude() + dLatitude, -latitudeLimit_), latitudeLimit_));
}

void TNavigation::Zoom(Extended factor)
{
    EnsureHome();
    if (!Math::IsFinite(factor) || !(factor > 0) || factor == 1)
        return;
    TViewer& viewer = target_.Viewer();
    const Extended size = viewer.Size();
    const Extended homeSize = Math::Abs(home_.size);
    if (size == 0 || homeSize == 0)
        return;
    // Beyond the range the magnitude stops at its edge, which the type and the viewer's axes bound
    // too (never below the present Size, known to work); an overflowing product lands there as well.
    const Extended lower = Math::Max(homeSize / zoomRange_, std::numeric_limits<Extended>::denorm_min());
    const Extended upper = Math::Min(homeSize * zoomRange_, Math::Max(LargestSize(viewer), Math::Abs(size)));
    Extended magnitude = Math::Abs(size) * factor;
    if (magnitude == Math::Abs(size))
        magnitude = Math::NextAfter(magnitude, factor > 1 ? std::numeric_limits<Extended>::infinity() : 0);
    magnitude = Math::Min(Math::Max(magnitude, lower), upper);
    const Extended newSize = size < 0 ? -magnitude : magnitude;
    if (newSize == size)
        return;
    // The point under the window's centre stays there: the centre scales with the picture.
    const Extended ratio = newSize / size;
    const Extended cx = target_.MinX() / 2 + target_.MaxX() / 2;
    const Extended cy = target_.MinY() / 2 + target_.MaxY() / 2;
    const Extended sx = cx * ratio - cx, sy = cy * ratio - cy;
    // Whether the navigation and its control both outlive the handlers: a widget that goes
    // takes both, a program may drop the navigation alone.
    const TAliveGuard navigationAlive(*this), controlAlive(target_);
    const auto alive = [&] { return navigationAlive && controlAlive; };
    viewer.SetSize(newSize);
    if (!alive())
        return;
    if ((sx != 0 || sy != 0) && Math::IsFinite(sx) && Math::IsFinite(sy)) {
        const Extended minX = target_.MinX() + sx, maxX = target_.MaxX() + sx;
        const Extended minY = target_.MinY() + sy, maxY = target_.MaxY() + sy;
        if (Math::IsFinite(minX) && Math::IsFinite(maxX) && minX < maxX && Math::IsFinite(minY) && Math::IsFinite(maxY)
            && minY < maxY) {
            target_.SetWindow(minX, maxX, minY, maxY);
        }
    }
}

void TNavigation::Pan(Extended dx, Extended dy)
{
    EnsureHome();
    target_.UpdateScale();
    const Extended scale = target_.Scale();
    if (!(scale > 0) || !Math::IsFinite(scale))
        return;
    // Right and down move the picture right and down: the window goes the other way in x, and
    // up in y, whose axis points up.
    const Extended sx = -dx / scale, sy = dy / scale;
    Extended minX = target_.MinX() + sx, maxX = target_.MaxX() + sx;
    Extended minY = target_.MinY() + sy, maxY = target_.MaxY() + sy;
    // An axis that would stop being proper (far out, where a step no longer moves both ends
    // alike) stays where it is.
    if (!(Math::IsFinite(minX) && Math::IsFinite(maxX) && minX < maxX))
        minX = target_.MinX(), maxX = target_.MaxX();
    if (!(Math::IsFinite(minY) && Math::IsFinite(maxY) && minY < maxY))
        minY = target_.MinY(), maxY = target_.MaxY();
    target_.SetWindow(minX, maxX, minY, maxY);
}

void TNavigation::GoHome()
{
    pivot_.reset();
    if (hasHome_)
        Apply(home_);
}

}  // namespace varnel
