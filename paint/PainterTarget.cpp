/*
 * Redirects a surface's drawing to a painter by registering a target description that this object
 * owns, and unregisters it on destruction.
 */
#include "PainterTarget.h"

#include "DrawingTarget.h"
#include "Exceptions.h"
#include "Surface.h"

#include <QPainter>

namespace varnel {

TPainterTarget::TPainterTarget(TSurface& surface, QPainter& painter, QSize size,
                               std::optional<QColor> background)
    : surface_(surface), target_(std::make_unique<TDrawingTarget>())
{
    // Throwing here skips the destructor, so the target already registered stays in place.
    if (surface.HasTarget())
        throw EInvalidOperation("The control already draws on a target");
    target_->size = size.expandedTo(QSize(0, 0));
    target_->painter = &painter;
    target_->background = background;
    surface_.SetTarget(target_.get());
}

TPainterTarget::~TPainterTarget() { surface_.SetTarget(nullptr); }

}  // namespace varnel
