#pragma once
// TViewer: where the eye of a 3D drawing control stands and how strongly it magnifies.
//
// Parameters: Longitude and Latitude in degrees (azimuth from +X towards +Y, elevation above the
// XY plane), Size (the length of the vector towards the eye), Distance (world units, the
// perspective term) and Zoom (radians; its cotangent g is the focal factor).
// Derived axes, a pure function of the parameters once UpdateAxes ran:
//   I = s (cos lon cos lat, sin lon cos lat, sin lat)       towards the eye, length Size
//   J = g s (-sin lon, cos lon, 0)                           screen right
//   K = g s (-cos lon sin lat, -sin lon sin lat, cos lat)    screen up
//
// A setter given the present value (the same bits: 0 and -0 differ) does nothing; otherwise it
// stores the value, recomputes the axes and fires OnChange. Faults (Zoom 0: EZeroDivide;
// |Zoom| >= 2^63: EInvalidOp; a huge focal factor: EOverflow) leave the setter after the value was
// stored and before OnChange; the axes keep their previous values. A NaN or infinite value
// raises EInvalidOp and is not stored.
//
// A new viewer has every field 0: give it a non-zero Zoom before anything else.

#include "VarnelExport.h"

#include "Component.h"
#include "Extended.h"
#include "Followers.h"

#include <cstdint>

namespace varnel {

class VARNEL_EXPORT TViewer : public TPersistent {
public:
    // The five parameters: Longitude and Latitude in degrees, Size, Distance in world units, Zoom
    // in radians.
    Extended Longitude() const { return longitude_; }
    Extended Latitude() const { return latitude_; }
    Extended Size() const { return size_; }
    Extended Distance() const { return distance_; }
    Extended Zoom() const { return zoom_; }
    // Each stores a changed value, recomputes the axes (Distance needs none) and fires OnChange,
    // then the followers; TViewer gives the faults.
    void SetLongitude(Extended value);
    void SetLatitude(Extended value);
    void SetSize(Extended value);
    void SetDistance(Extended value);
    void SetZoom(Extended value);

    // The derived axes' components, as UpdateAxes last computed them (J has no z component).
    Extended Ix() const { return ix_; }
    Extended Iy() const { return iy_; }
    Extended Iz() const { return iz_; }
    Extended Jx() const { return jx_; }
    Extended Jy() const { return jy_; }
    Extended Kx() const { return kx_; }
    Extended Ky() const { return ky_; }
    Extended Kz() const { return kz_; }

    // The program's handler, fired with this viewer as the sender after each stored change.
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }
    // Beside OnChange, which stays the program's: callback runs after OnChange at every change
    // while the subscription lives (see TFollowers).
    [[nodiscard]] TFollowers::TSubscription Follow(std::function<void()> callback)
    {
        return followers_.Add(std::move(callback));
    }

    // Recomputes the derived axes from the parameters. Cheap when they did not change.
    void UpdateAxes()
    {
        if (!axesCurrent_)
            ComputeAxes();
    }
    // Counts the stored changes of the parameters: while it stays the same, so do the
    // parameters and (once UpdateAxes ran) the axes. Lets users cache what they derive.
    std::uint64_t Generation() const { return generation_; }
    // Fires OnChange, if assigned, with this viewer as the sender, then the followers.
    void Changed();
    // Writes Source's five parameters through the setters (each may fire OnChange), then
    // updates the axes. OnChange itself is not copied. A handler that destroys this viewer ends
    // the copy there.
    void CopyFrom(const TViewer& Source);

private:
    // Stores a changed parameter; the axes follow unless it is Distance, which they do not use.
    void Assign(Extended& field, Extended value, bool axesInput);
    void ComputeAxes();

    Extended longitude_ = 0;
    Extended latitude_ = 0;
    Extended size_ = 0;
    Extended distance_ = 0;
    Extended zoom_ = 0;
    Extended ix_ = 0, iy_ = 0, iz_ = 0;
    Extended jx_ = 0, jy_ = 0;
    Extended kx_ = 0, ky_ = 0, kz_ = 0;
    TNotifyEvent onChange_;
    TFollowers followers_;

    // Only the setters write the parameters, so a flag they clear tells whether the axes still
    // match them; a failed computation leaves it clear and the next UpdateAxes tries again.
    bool axesCurrent_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace varnel
