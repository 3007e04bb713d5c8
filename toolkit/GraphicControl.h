#pragma once
// TGraphicControl: a control without a window of its own that draws on its parent's surface,
// clipped to its bounds, through its Canvas.
//
// The surface under the control is a layer of the control's size: transparent where nothing was
// drawn, so the parent's background shows through. Whatever is drawn stays until the control is
// repainted, which erases the layer and then calls Paint. The layer is allocated on first drawing.
//
// On a screen whose device pixel ratio r is not 1 the control shows the picture it would draw at
// ratio 1, scaled by r (each logical pixel a block of device pixels, nearest neighbour), with its
// text alone drawn at the device's resolution on top of it. HighResolution instead draws straight
// in device pixels: the canvas's pixels are then device pixels (Extent grows by r, pen widths
// count device pixels, fonts grow by r).
//
// A target (TPainterTarget, TImageTarget) redirects the drawing elsewhere for its lifetime, at a
// size of its own; the screen's layer stays as it was.

#include "Control.h"
#include "Input.h"

#include <QSize>
#include <QWidget>

#include <memory>

class QImage;
class QPainter;

namespace varnel {

class TCanvas;
struct TDrawingTarget;

class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner = nullptr);
    ~TGraphicControl() override;

    TCanvas& Canvas() { return *canvas_; }

    // The canvas's size in its own pixels (as X and Y): the control's size, or the target's while
    // one is set, times the device pixel ratio in HighResolution. Read at every projected point,
    // so the common case is inline.
    TPoint Extent() const
    {
        if (!plainExtent_) [[unlikely]]
            return highResolution_ ? DeviceExtent() : TPoint{targetSize_->width(), targetSize_->height()};
        const QSize size = WidgetSize();
        return {size.width(), size.height()};
    }

    // Repaints later, from the event loop; several requests make one repaint.
    void Invalidate() override;
    // Repaints now: erases the layer, then calls Paint. Called while Paint runs (Clear from an
    // overridden Paint), it only erases the layer and ends the drawing context: Paint is never
    // re-entered. Paint may destroy the control; Repaint then returns at once.
    void Repaint();

    void SetDesigning(bool value) override;

    // Drawing settings, off by default (which keeps a plain layer's pixels); each change repaints.
    bool HighResolution() const;
    void SetHighResolution(bool value);
    // Smooth lines, polygon edges and text, on the layer and on every target.
    bool Antialiasing() const;
    void SetAntialiasing(bool value);
    // The device pixel ratio the layer is made for; 0, the default, follows the screen.
    double PixelRatio() const;
    void SetPixelRatio(double value);

    // What the control shows, in device pixels; null until something was drawn.
    const QImage& Layer() const;
    // Shows picture (an earlier copy of Layer()) as the layer until the next drawing, which starts
    // from it, or reallocates when the control's size has changed since.
    void RestoreLayer(const QImage& picture);

    // Mouse and keyboard, each handler run inside Dispatch. A button press starts a capture: moves
    // and the release reach the control even outside it. The second press of a double click comes
    // as OnMouseDown with ssDouble, then OnDblClick. Keys reach the control while it has the focus.
    const TMouseEvent& OnMouseDown() const { return input_.mouseDown; }
    void SetOnMouseDown(TMouseEvent handler) { input_.mouseDown = std::move(handler); }
    const TMouseMoveEvent& OnMouseMove() const { return input_.mouseMove; }
    void SetOnMouseMove(TMouseMoveEvent handler) { input_.mouseMove = std::move(handler); }
    const TMouseEvent& OnMouseUp() const { return input_.mouseUp; }
    void SetOnMouseUp(TMouseEvent handler) { input_.mouseUp = std::move(handler); }
    const TNotifyEvent& OnDblClick() const { return input_.dblClick; }
    void SetOnDblClick(TNotifyEvent handler) { input_.dblClick = std::move(handler); }
    const TMouseWheelEvent& OnMouseWheel() const { return input_.mouseWheel; }
    void SetOnMouseWheel(TMouseWheelEvent handler) { input_.mouseWheel = std::move(handler); }
    const TKeyEvent& OnKeyDown() const { return input_.keyDown; }
    void SetOnKeyDown(TKeyEvent handler) { input_.keyDown = std::move(handler); }
    const TPinchEvent& OnPinch() const { return input_.pinch; }
    void SetOnPinch(TPinchEvent handler) { input_.pinch = std::move(handler); }

    // Whether a click gives the control the keyboard focus; off by default. While it has the
    // focus a dotted frame lies over its picture, on screen only (the layer never holds it).
    bool FocusOnClick() const;
    void SetFocusOnClick(bool value);
    bool Focused() const;
    void SetFocus();

protected:
    // The control's own painting, onto Canvas; draws nothing unless overridden.
    virtual void Paint() {}

private:
    friend class TCanvas;
    struct InputHandlers {
        TMouseEvent mouseDown, mouseUp;
        TMouseMoveEvent mouseMove;
        TNotifyEvent dblClick;
        TMouseWheelEvent mouseWheel;
        TKeyEvent keyDown;
        TPinchEvent pinch;
    };
    InputHandlers input_;
    // Routes the host widget's input to the handlers above (GraphicControlInput.cpp).
    void ConnectInput();
    void PaintFocus(QPainter& painter) const;

    friend class TPainterTarget;
    friend class TImageTarget;

    // The logical size drawn for: the control's, or the target's while one is set.
    QSize LogicalSize() const { return targetSize_ ? *targetSize_ : WidgetSize(); }
    // Inline, like LogicalSize: the canvas and the projection read it for every line and point.
    QSize WidgetSize() const { return geometry_->size(); }
    TPoint DeviceExtent() const;  // Extent in HighResolution
    // The device pixel ratio drawn for, and the factor from logical to canvas pixels (the ratio
    // in HighResolution on layers, else 1).
    double DrawingRatio() const;
    double CanvasScale() const;
    // The base layer (lines, fills, and text unless PrepareTextLayer gives another) sized for
    // the present geometry, allocated or resized as needed (contents lost on resize).
    QImage& PrepareLayer();
    // Where text goes when not onto the base layer: the device-resolution layer over it.
    QImage* PrepareTextLayer();
    bool HasTarget() const { return targetSize_ != nullptr; }
    // A painter target's painter, or null when the drawing goes to layers.
    QPainter* TargetPainter() const;
    // What an image target's layers show, in device pixels with the target's ratio.
    QImage TargetPicture() const;
    // Sets a target (null ends it); the canvas's context moves with it.
    void SetTarget(TDrawingTarget* target);

    // The layer changed: the widget shows it at its next paint. Called for every line, so the
    // test for an update already asked for is inline.
    void LayerChanged()
    {
        shownStale_ = true;
        if (!updatePending_)
            ScheduleUpdate();
    }
    void ScheduleUpdate();
    // LayerChanged where an update is already asked for, which is all it then does; false, doing
    // nothing, where one must be asked for. Keeps the canvas's inline line free of calls.
    bool LayerChangedIfUpdating()
    {
        if (!updatePending_)
            return false;
        shownStale_ = true;
        return true;
    }

    struct State;
    std::unique_ptr<State> s;
    TCanvas* canvas_ = nullptr;  // s's canvas, reached without the indirection
    const QSize* targetSize_ = nullptr;
    const QRect* geometry_;  // the widget's, which lives as long as the control
    bool highResolution_ = false;
    bool plainExtent_ = true;  // neither a target nor HighResolution: Extent is WidgetSize
    bool updatePending_ = false;
    mutable bool shownStale_ = true;
};

}  // namespace varnel
