#pragma once
// TNavigation: turns the mouse, the wheel, a pinch and keys on a TVarnel into calls of its
// viewer's and window's setters, so OnChange and every follower see each step.
//
// Gestures (each can be switched off; Enabled switches them all):
//   Orbit  left-drag: DegreesPerPixel degrees per pixel whatever the control's size; dragging
//          right turns the scene to the right (Longitude falls), dragging down tilts its top
//          towards the eye (Latitude rises). Arrow keys move the eye by 1 degree, 10 with Shift:
//          Right and Up raise Longitude and Latitude, Left and Down lower them.
//   Zoom   the wheel, "+" and "-", a pinch: Size times ZoomFactor per notch (120 wheel units), or
//          by the pinch's factor, about the window's centre (the window moves with the picture
//          when its centre is not the origin of the projected plane).
//   Pan    right-drag or Shift+left-drag: the window moves with the hand, pixel for pixel.
//   Reset  double-click and Home: back to the home view.
//   Two more, off at first (VarnelWidget switches them on): with ZoomAtPointer the wheel zooms
//   about the point under the pointer (the mesh's, else the plane through the origin facing the
//   eye), which keeps its pixel; with CentreOnDoubleClick a double-click on a point of the last
//   mesh (TVarnel::PickMesh) makes it the centre of rotation instead of going home: it keeps its
//   pixel while the view turns, the window moving with it, until the home view comes back.
// Longitude stays in -180 <= L < 180 (wrapped exactly, however far the program set it), Latitude
// within +-LatitudeLimit, Size within ZoomRange of the home view's Size either way, never 0 and no
// larger than the viewer can take: every value stays finite whatever the input. A step writes only
// what it moves (an Up key leaves a longitude the program set out of range as it is). A step that
// rounds back to the present Size moves it by one representable value instead, so that a notch
// from a denormal Size still tells; a wheel turn too large for the type zooms to the range's edge.
//
// The home view (Longitude, Latitude, Size and the window) is what the program set up: the view
// as the first gesture found it, or as SetHome took it.
//
// The navigation takes the control's mouse, wheel, pinch and key events and has the control
// take the focus on click; its destructor gives back the handlers it found. The control must
// outlive it. A program that keeps its own handlers calls the gesture functions from them.
//
// A handler a step runs (the viewer's OnChange, the window's followers, OnChange here) may destroy
// this navigation, or it and the control (as a VarnelWidget that goes does): the step stops there
// and touches neither again.

#include "VarnelExport.h"

#include "Component.h"
#include "Extended.h"
#include "Input.h"
#include "Point3D.h"

#include <optional>

namespace varnel {

class TVarnel;

class VARNEL_EXPORT TNavigation : public TObject {
public:
    // Takes over target's mouse, wheel, pinch and key handlers and has it take the focus on
    // click; target must outlive the navigation.
    explicit TNavigation(TVarnel& target);
    ~TNavigation() override;
    TNavigation(const TNavigation&) = delete;
    TNavigation& operator=(const TNavigation&) = delete;

    // The control navigated.
    TVarnel& Target() const { return target_; }

    // Every gesture at once; switching it off also ends a drag under way.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Each gesture on its own, by the mouse and by its keys, on at first; KeysEnabled switches
    // every key.
    bool OrbitEnabled() const { return orbit_; }
    void SetOrbitEnabled(bool value) { orbit_ = value; }
    bool ZoomEnabled() const { return zoom_; }
    void SetZoomEnabled(bool value) { zoom_ = value; }
    bool PanEnabled() const { return pan_; }
    void SetPanEnabled(bool value) { pan_ = value; }
    bool ResetEnabled() const { return reset_; }
    void SetResetEnabled(bool value) { reset_ = value; }
    bool KeysEnabled() const { return keys_; }
    void SetKeysEnabled(bool value) { keys_ = value; }
    // See the gestures above.
    bool ZoomAtPointer() const { return zoomAtPointer_; }
    void SetZoomAtPointer(bool value) { zoomAtPointer_ = value; }
    bool CentreOnDoubleClick() const { return centreOnDoubleClick_; }
    void SetCentreOnDoubleClick(bool value) { centreOnDoubleClick_ = value; }
    // The centre of rotation a double-click chose, if any.
    const std::optional<TPoint3D>& Pivot() const { return pivot_; }

    // Degrees per pixel of a drag; 0.5. Finite and positive, else EInvalidOperation.
    Extended DegreesPerPixel() const { return degreesPerPixel_; }
    void SetDegreesPerPixel(Extended value);
    // Size factor per wheel notch or key press; 1.1. Finite and above 1.
    Extended ZoomFactor() const { return zoomFactor_; }
    void SetZoomFactor(Extended value);
    // How far Size may move from the home view's, either way; 10^4. Finite and at least 1.
    Extended ZoomRange() const { return zoomRange_; }
    void SetZoomRange(Extended value);
    // Degrees; 90. Finite and non-negative.
    Extended LatitudeLimit() const { return latitudeLimit_; }
    void SetLatitudeLimit(Extended value);

    // Takes the present view as the home view.
    void SetHome();
    // Whether a home view was taken, by SetHome or by the first gesture.
    bool HasHome() const { return hasHome_; }

    // The gestures as the control's events deliver them, switched as above.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseMove(TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void DblClick();
    // Whether the wheel was used (false when zooming is off, so that a scroll area scrolls).
    bool MouseWheel(int wheelDelta);
    // The same with the pointer at (x, y) in the control's pixels, for ZoomAtPointer.
    bool MouseWheelAt(int wheelDelta, int x, int y);
    // A pinch whose fingers' distance grew by the factor scale (TPinchEvent).
    void Pinch(double scale);
    // Whether the key was used.
    bool KeyDown(TKey key, TShiftState shift);

    // The steps themselves, not switched: degrees, a Size factor, pixels.
    void Orbit(Extended dLongitude, Extended dLatitude);
    void Zoom(Extended factor);
    // Zoom keeping the world point under (x, y), in the control's pixels, at that pixel.
    void ZoomAt(Extended factor, int x, int y);
    void Pan(Extended dx, Extended dy);
    void GoHome();

    // Fires once after each step that changed the view, after the setters' own notifications.
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

private:
    enum class Drag { Idle, Orbit, Pan };
    struct View {
        Extended longitude, latitude, size, minX, maxX, minY, maxY;
        bool operator==(const View&) const = default;
    };
    View Present() const;
    void Apply(const View& view);
    void Turn(Extended dLongitude, Extended dLatitude);  // Orbit without the pivot
    void EnsureHome();
    // Runs a step, then fires OnChange if it changed the view.
    template <class Step>
    void Step(Step&& step);

    TVarnel& target_;
    bool enabled_ = true, orbit_ = true, zoom_ = true, pan_ = true, reset_ = true, keys_ = true;
    bool zoomAtPointer_ = false, centreOnDoubleClick_ = false;
    std::optional<TPoint3D> pivot_;
    long long pressX_ = 0, pressY_ = 0;  // the last press, where a double-click points
    // The canvas's pixel under the control's pixel (x, y), and the world point seen there.
    TPoint CanvasPixel(int x, int y) const;
    std::optional<TPoint3D> PointAt(TPoint pixel, bool meshOnly) const;
    Extended degreesPerPixel_ = 0.5;
    Extended zoomFactor_ = Extended(11) / 10;  // the literal 1.1L: one rounding
    Extended zoomRange_ = 1e4;
    Extended latitudeLimit_ = 90;
    bool hasHome_ = false;
    View home_{};
    Drag drag_ = Drag::Idle;
    TMouseButton dragButton_ = mbLeft;
    long long lastX_ = 0, lastY_ = 0;
    TNotifyEvent onChange_;

    // The control's handlers as the navigation found them.
    TMouseEvent oldMouseDown_, oldMouseUp_;
    TMouseMoveEvent oldMouseMove_;
    TNotifyEvent oldDblClick_;
    TMouseWheelEvent oldMouseWheel_;
    TKeyEvent oldKeyDown_;
    TPinchEvent oldPinch_;
    bool oldFocusOnClick_ = false;
};

}  // namespace varnel
