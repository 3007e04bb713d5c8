#pragma once
// TDepthBuffer: for each pixel of a layer, the depth of the nearest surface written there, in
// world units along the viewer's I axis (I.P: larger is nearer the eye), -infinity where nothing
// was written; and beside it the slope of the face that wrote it (depth per pixel along its
// steeper screen axis, 0 where no face did), which tells a line how far the faces it is compared
// with may stray from it within a pixel. Owned by whoever draws with it; sized to the layer it
// serves.

#include "VarnelExport.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace varnel {

class VARNEL_EXPORT TDepthBuffer {
public:
    static constexpr double Empty = -std::numeric_limits<double>::infinity();

    // Every pixel empty, at the given size (pixels).
    void Reset(int width, int height)
    {
        width_ = width > 0 ? width : 0;
        height_ = height > 0 ? height : 0;
        depth_.assign(std::size_t(width_) * std::size_t(height_), Empty);
        slope_.assign(depth_.size(), 0.0f);
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // (x, y) must lie inside.
    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(width_) + std::size_t(x); }
    double& At(int x, int y) { return depth_[Index(x, y)]; }
    double* Depths() { return depth_.data(); }
    float* Slopes() { return slope_.data(); }

private:
    int width_ = 0, height_ = 0;
    std::vector<double> depth_;
    std::vector<float> slope_;
};

}  // namespace varnel
