#include "ImageTarget.h"

#include "DrawingTarget.h"
#include "Exceptions.h"
#include "Surface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace varnel {

TImageTarget::TImageTarget(TSurface& surface, QSize size, double ratio)
    : surface_(surface), target_(std::make_unique<TDrawingTarget>())
{
    if (!(ratio >= 0.25 && ratio <= 16))
        throw EInvalidOperation("A scale factor must lie between 0.25 and 16, not " + std::to_string(ratio));
    if (surface.HasTarget())
        throw EInvalidOperation("The control already draws on a target");
    // The picture is size times ratio device pixels whatever is drawn: refused before anything
    // is, as a layer of that size would be (the sides in double: they may be beyond int).
    const double width = std::round(std::max(size.width(), 0) * ratio), height = std::round(std::max(size.height(), 0) * ratio);
    constexpr double LongestSide = std::numeric_limits<int>::max();
    if (width * height > double(LargestLayerPixels) || width > LongestSide || height > LongestSide)
        throw EOutOfResources("Not enough memory for a picture of " + std::to_string(qint64(width)) + " x "
                              + std::to_string(qint64(height)) + " pixels");
    target_->size = size.expandedTo(QSize(0, 0));
    target_->ratio = ratio;
    surface_.SetTarget(target_.get());
}

TImageTarget::~TImageTarget() { surface_.SetTarget(nullptr); }

QImage TImageTarget::Picture() const { return surface_.TargetPicture(); }

}  // namespace varnel
