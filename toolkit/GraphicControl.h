#pragma once
// TGraphicControl: a control without a window of its own that draws on its parent's surface,
// clipped to its bounds, through its Canvas.
//
// The surface under the control is a layer of the control's size: transparent where nothing was
// drawn, so the parent's background shows through. Whatever is drawn stays until the control is
// repainted, which erases the layer and then calls Paint. The layer is allocated on first drawing.

#include "Control.h"

#include <memory>

class QImage;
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
    // Repaints now: erases the layer, then calls Paint. Called while Paint runs (Clear from an
    // overridden Paint), it only erases the layer and ends the drawing context: Paint is never
    // re-entered. Paint may destroy the control; Repaint then returns at once.
    void Repaint();

    void SetDesigning(bool value) override;

    // What the control shows, in device pixels; null until something was drawn.
    const QImage& Layer() const;

protected:
    // The control's own painting, onto Canvas; draws nothing unless overridden.
    virtual void Paint() {}

private:
    friend class TCanvas;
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
