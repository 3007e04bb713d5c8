/*
 * Makes a graphic control draw through a caller's painter until this object is destroyed; the
 * painter is held by address and not owned, so it must stay valid that long, as must the control.
 */
#include "PainterTarget.h"

#include "DrawingTarget.h"
#include "Exceptions.h"
#include "GraphicControl.h"

#include <QPainter>

namespace varnel {

TPainterTarget::TPainterTarget(TGraphicControl& control, QPainter& painter, QSize size,
                               std::optional<QColor> background)
    : control_(control), target_(std::make_unique<TDrawingTarget>())
{
    // Throwing here skips the destructor, so the earlier target stays attached.
    if (control.HasTarget())
        throw EInvalidOperation("The control already draws on a target");
    target_->size = size.expandedTo(QSize(0, 0));
    target_->painter = &painter;
    target_->background = background;
    control_.SetTarget(target_.get());
}

TPainterTarget::~TPainterTarget() { control_.SetTarget(nullptr); }

}  // namespace varnel
