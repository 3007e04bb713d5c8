#pragma once
// TGraphicControl: a control without a window of its own that draws on its parent's surface,
// clipped to its bounds, through its Canvas.
//
// The surface under the control is a layer of the control's size: transparent where nothing was
// drawn, so the parent's background shows through. Whatever is drawn stays until the control is
// repainted, which erases the layer and then calls Paint. The layer is allocated on first drawing.

#include "Control.h"
#include "Input.h"

#include <memory>

class QImage;
class QPainter;
class TCanvas;

class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner = nullptr);
    ~TGraphicControl() override;

    TCanvas& Canvas() { return *canvas_; }

    // Width and Height (as X and Y) in one call, for code that reads them at every point.
    TPoint Extent() const;

    // Repaints later, from the event loop; several requests make one repaint.
    void Invalidate() override;
    // Repaints now: erases the layer, then calls Paint.
    void Repaint();

    void SetDesigning(bool value) override;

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

    // The layer sized to the control, allocated or resized as needed (contents lost on resize).
    QImage& PrepareLayer();
    // The layer changed: the widget shows it at its next paint. Called for every line, so the
    // test for an update already asked for is inline.
    void LayerChanged()
    {
        if (!updatePending_)
            ScheduleUpdate();
    }
    void ScheduleUpdate();

    struct State;
    std::unique_ptr<State> s;
    TCanvas* canvas_ = nullptr;  // s's canvas, reached without the indirection
    bool updatePending_ = false;
};
