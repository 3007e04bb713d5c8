#pragma once
// TPainterTarget: for its lifetime, a graphic control draws onto a painter of any paint device
// (an SVG or PDF file, a printer, an image) instead of its layer, with the same projection, the
// same primitives and the same coordinates, at a logical size of the target's own. The screen's
// layer keeps its picture.
//
// On the painter, lines and outlines run through pixel centres (the painter translated by half
// a pixel around them) and a pen covers its width in logical pixels, width 1 included, so that
// the picture scales with the painter's transform; a run of lines with one pen makes one path.
// Text is drawn as text. Erasing the control (its Clear) fills the target's rectangle with the
// background if one is given and leaves the device alone otherwise.
//
// The painter must be active for the target's lifetime and is left in the state it came in; the
// caller owns both. One target at a time per control.

#include "PaintExport.h"

#include <QColor>
#include <QSize>

#include <memory>
#include <optional>

class QPainter;

namespace varnel {

class TSurface;
struct TDrawingTarget;

class VARNEL_PAINT_EXPORT TPainterTarget {
public:
    // size: logical pixels, the rectangle (0, 0)..size of the painter's coordinates.
    TPainterTarget(TSurface& surface, QPainter& painter, QSize size,
                   std::optional<QColor> background = std::nullopt);
    ~TPainterTarget();
    TPainterTarget(const TPainterTarget&) = delete;
    TPainterTarget& operator=(const TPainterTarget&) = delete;

private:
    TSurface& surface_;
    std::unique_ptr<TDrawingTarget> target_;
};

}  // namespace varnel
