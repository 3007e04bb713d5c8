/*
 * Turns the viewer's angles, size and zoom into the axes the projection uses, and announces stored
 * changes. The setters share one path: check the value, store it, count it, recompute stale axes,
 * then notify. A computation that throws skips the notice and leaves the axes marked stale.
 * Copying goes through the same setters, so listeners can see the states in between.
 */
#include "Viewer.h"

namespace varnel {

using Math::Checked;
using Math::Cos;
using Math::DegToRad;
using Math::Sin;

void TViewer::Assign(Extended& field, Extended value, bool axesInput)
{
    Math::Operand(value);
    // The very value, sign of zero included, so that parameters can be restored bit for bit.
    if (value == field && Math::SignBit(value) == Math::SignBit(field))
        return;
    field = value;
    // Counted before the axes are computed, so that caches keyed on the generation expire even if
    // that throws.
    ++generation_;
    if (axesInput)
        axesCurrent_ = false;
    // After a new Distance this normally does nothing, but it retries axes that an earlier fault
    // left stale.
    UpdateAxes();
    Changed();
}

void TViewer::SetLongitude(Extended value) { Assign(longitude_, value, true); }
void TViewer::SetLatitude(Extended value) { Assign(latitude_, value, true); }
void TViewer::SetSize(Extended value) { Assign(size_, value, true); }
void TViewer::SetDistance(Extended value) { Assign(distance_, value, false); }
void TViewer::SetZoom(Extended value) { Assign(zoom_, value, true); }

void TViewer::ComputeAxes()
{
    const Extended lambda = Checked(longitude_ * DegToRad);
    const Extended phi = Checked(latitude_ * DegToRad);
    const Extended s = size_;
    // At longitude 0, latitude 0 and Size 1, a is 0 and b is 1, giving I = (1, 0, 0), J = (0, g,
    // 0) and K = (0, 0, g).
    const Extended a = -s * Sin(lambda);
    const Extended b = s * Cos(lambda);
    const Extended sphi = Sin(phi);
    const Extended cphi = Cos(phi);
    const Extended ix = b * cphi;
    const Extended iy = -a * cphi;
    const Extended iz = s * sphi;
    const Extended kx = -b * sphi;
    const Extended ky = a * sphi;
    const Extended kz = s * cphi;
    const Extended g = Math::Divide(Cos(zoom_), Sin(zoom_));
    const Extended jx = Checked(g * a);
    const Extended jy = Checked(g * b);
    const Extended kxg = Checked(g * kx);
    const Extended kyg = Checked(g * ky);
    const Extended kzg = Checked(g * kz);

    // The fields are written only after the last step that can throw, so they never mix old and
    // new axes.
    ix_ = ix;
    iy_ = iy;
    iz_ = iz;
    jx_ = jx;
    jy_ = jy;
    kx_ = kxg;
    ky_ = kyg;
    kz_ = kzg;
    axesCurrent_ = true;
}

void TViewer::Changed()
{
    TAliveGuard alive(*this);
    if (onChange_) {
        const TNotifyEvent handler = onChange_;  // the handler may destroy this viewer
        handler(this);
        if (!alive)
            return;
    }
    followers_.Notify();
}

void TViewer::CopyFrom(const TViewer& Source)
{
    // Read first: a handler may destroy Source. Each setter's OnChange may destroy this viewer
    // (with the control that holds it); the copy then stops.
    const Extended longitude = Source.Longitude(), latitude = Source.Latitude(), size = Source.Size(),
                   distance = Source.Distance(), zoom = Source.Zoom();
    TAliveGuard alive(*this);
    SetLongitude(longitude);
    if (!alive)
        return;
    SetLatitude(latitude);
    if (!alive)
        return;
    SetSize(size);
    if (!alive)
        return;
    SetDistance(distance);
    if (!alive)
        return;
    SetZoom(zoom);
    if (!alive)
        return;
    // If no value differed, no setter reached UpdateAxes; stale axes are computed here.
    UpdateAxes();
}

}  // namespace varnel
