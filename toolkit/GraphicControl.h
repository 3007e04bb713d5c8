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

#include "ToolkitExport.h"

#include "Control.h"
#include "Input.h"
#include "Surface.h"

#include <QSize>
#include <QWidget>

#include <memory>

class QImage;
class QPainter;

namespace varnel {

class TCanvas;
struct TDrawingTarget;

class VARNEL_TOOLKIT_EXPORT TGraphicControl : public TControl, public TSurface {
public:
    // Without a parent, drawing raises EInvalidOperation: set one first.
    explicit TGraphicControl(TComponent* owner = nullptr);
    ~TGraphicControl() override;

    // What the control draws with, in its own pixels; owned by the control.
    TCanvas& Canvas() { return *canvas_; }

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
    bool Antialiasing() const override;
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
    // Whether the control has the keyboard focus; SetFocus gives it.
    bool Focused() const;
    void SetFocus();

protected:
    // The control's own painting, onto Canvas; draws nothing unless overridden.
    virtual void Paint() {}

private:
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

    // The surface, for the canvas, the targets and the picture files.
    const std::string& SurfaceName() const override { return Name(); }
    std::optional<QColor> Backdrop() const override;
    double CanvasScale() const override;
    QImage& PrepareLayer() override;
    QImage* PrepareTextLayer() override;
    QPainter* TargetPainter() const override;
    QImage TargetPicture() const override;
    void SetTarget(TDrawingTarget* target) override;
    TPoint DeviceExtent() const override;
    void ScheduleUpdate() override;
    void ParentChanged() override { placed_ = Parent() != nullptr; }

    // The device pixel ratio drawn for: the target's, or the screen's (or the one set).
    double DrawingRatio() const;

    struct State;
    std::unique_ptr<State> s;
    TCanvas* canvas_ = nullptr;  // s's canvas, reached without the indirection
};

}  // namespace varnel
