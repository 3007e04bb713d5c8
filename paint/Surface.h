#pragma once
// TSurface: what a canvas draws for, as the drawing floor sees it. It has a size in logical
// pixels (its own, or a target's while one is set), layers the pixels go to, and marks that ask
// for the picture to be shown. The graphic control is the toolkit's one surface; the canvas, the
// targets and the picture files know it only through this class, so the drawing floor needs
// nothing of the controls.
//
// The state the canvas reads for every line and point is held here and read inline; what it
// asks once per drawing context is virtual.

#include "PaintExport.h"

#include "Types.h"

#include <QColor>
#include <QRect>
#include <QSize>

#include <optional>
#include <string>

class QImage;
class QPainter;

namespace varnel {

struct TDrawingTarget;

class VARNEL_PAINT_EXPORT TSurface {
public:
    TSurface(const TSurface&) = delete;
    TSurface& operator=(const TSurface&) = delete;

    // The canvas's size in its own pixels (as X and Y): the surface's size, or the target's while
    // one is set, times the device pixel ratio when drawing in device pixels. Read at every
    // projected point, so the common case is inline.
    TPoint Extent() const
    {
        if (!plainExtent_) [[unlikely]]
            return deviceCanvas_ ? DeviceExtent() : TPoint{targetSize_->width(), targetSize_->height()};
        const QSize size = SurfaceSize();
        return {size.width(), size.height()};
    }
    // The surface's own size in logical pixels (a target's size aside).
    QSize SurfaceSize() const { return geometry_->size(); }
    // The logical size drawn for: the surface's, or the target's while one is set.
    QSize LogicalSize() const { return targetSize_ ? *targetSize_ : SurfaceSize(); }
    // Whether a target (TImageTarget, TPainterTarget) takes the drawing now.
    bool HasTarget() const { return targetSize_ != nullptr; }
    // Whether the surface lies where it can be shown (a control with a parent window): nothing
    // can be drawn before.
    bool Placed() const { return placed_; }

    // What the surface is called in messages; may be empty.
    virtual const std::string& SurfaceName() const = 0;
    // Smooth lines, polygon edges and text.
    virtual bool Antialiasing() const = 0;
    // The colour that shows through where nothing is drawn, if the surface knows one.
    virtual std::optional<QColor> Backdrop() const = 0;

protected:
    // geometry: the implementer's own rectangle, whose size is the surface's; it lives as long as
    // the surface.
    explicit TSurface(const QRect& geometry) : geometry_(&geometry) {}
    virtual ~TSurface() = default;

    // The factor from logical to canvas pixels.
    virtual double CanvasScale() const = 0;
    // The base layer (lines, fills, and text unless PrepareTextLayer gives another) sized for the
    // present geometry, allocated or resized as needed (contents lost on resize).
    virtual QImage& PrepareLayer() = 0;
    // Where text goes when not onto the base layer: a device-resolution layer over it.
    virtual QImage* PrepareTextLayer() = 0;
    // A painter target's painter, or null when the drawing goes to layers.
    virtual QPainter* TargetPainter() const = 0;
    // What an image target's layers show, in device pixels with the target's ratio.
    virtual QImage TargetPicture() const = 0;
    // Sets a target (null ends it); the canvas's context moves with it.
    virtual void SetTarget(TDrawingTarget* target) = 0;
    // Extent when drawing in device pixels.
    virtual TPoint DeviceExtent() const = 0;
    // Asks for the picture to be shown at the next paint.
    virtual void ScheduleUpdate() = 0;

    // The layer changed: it is shown at the next paint. Called for every line, so the test for an
    // update already asked for is inline.
    void LayerChanged()
    {
        shownStale_ = true;
        if (!updatePending_)
            ScheduleUpdate();
    }
    // LayerChanged where an update is already asked for, which is all it then does; false, doing
    // nothing, where one must be asked for. Keeps the canvas's inline line free of calls.
    bool LayerChangedIfUpdating()
    {
        if (!updatePending_)
            return false;
        shownStale_ = true;
        return true;
    }

    const QSize* targetSize_ = nullptr;  // the target's logical size while one is set
    bool deviceCanvas_ = false;   // canvas pixels are device pixels
    bool plainExtent_ = true;     // neither a target nor device pixels: Extent is SurfaceSize
    bool placed_ = false;         // what Placed gives
    bool updatePending_ = false;  // an update is asked for and its paint has not come yet
    mutable bool shownStale_ = true;  // the layer changed since the shown picture was composed

private:
    friend class TCanvas;
    friend class TImageTarget;
    friend class TPainterTarget;
    const QRect* geometry_;  // lives as long as the surface
};

}  // namespace varnel
