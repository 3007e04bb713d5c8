/*
 * Attaches a drawing target of a given size and scale to a graphic control for this object's
 * lifetime and hands out the control's picture; the control must outlive it, because the
 * destructor detaches the target.
 */
#include "ImageTarget.h"

#include "DrawingTarget.h"
#include "Exceptions.h"
#include "GraphicControl.h"

#include <string>

namespace varnel {

TImageTarget::TImageTarget(TGraphicControl& control, QSize size, double ratio)
    : control_(control), target_(std::make_unique<TDrawingTarget>())
{
    // Negating the range also refuses NaN, for which both comparisons are false.
    if (!(ratio >= 0.25 && ratio <= 16))
        throw EInvalidOperation("A scale factor must lie between 0.25 and 16, not " + std::to_string(ratio));
    if (control.HasTarget())
        throw EInvalidOperation("The control already draws on a target");
    target_->size = size.expandedTo(QSize(0, 0));
    target_->ratio = ratio;
    control_.SetTarget(target_.get());
}

TImageTarget::~TImageTarget() { control_.SetTarget(nullptr); }

QImage TImageTarget::Picture() const { return control_.TargetPicture(); }

}  // namespace varnel
