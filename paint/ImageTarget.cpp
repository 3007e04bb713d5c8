#include "ImageTarget.h"

#include "DrawingTarget.h"
#include "Exceptions.h"
#include "Surface.h"

#include <string>

namespace varnel {

TImageTarget::TImageTarget(TSurface& surface, QSize size, double ratio)
    : surface_(surface), target_(std::make_unique<TDrawingTarget>())
{
    if (!(ratio >= 0.25 && ratio <= 16))
        throw EInvalidOperation("A scale factor must lie between 0.25 and 16, not " + std::to_string(ratio));
    if (surface.HasTarget())
        throw EInvalidOperation("The surface already draws on a target");
    target_->size = size.expandedTo(QSize(0, 0));
    target_->ratio = ratio;
    surface_.SetTarget(target_.get());
}

TImageTarget::~TImageTarget() { surface_.SetTarget(nullptr); }

QImage TImageTarget::Picture() const { return surface_.TargetPicture(); }

}  // namespace varnel
