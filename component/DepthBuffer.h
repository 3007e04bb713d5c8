#pragma once
// TDepthBuffer: for each pixel of a layer, the depth of the nearest surface written there, in
// world units along the viewer's I axis (I.P: larger is nearer the eye); -infinity where nothing
// was written. Owned by whoever draws with it; sized to the layer it serves.

#include <cstddef>
#include <limits>
#include <vector>

class TDepthBuffer {
public:
    static constexpr double Empty = -std::numeric_limits<double>::infinity();

    // Every pixel empty, at the given size (pixels).
    void Reset(int width, int height)
    {
        width_ = width > 0 ? width : 0;
        height_ = height > 0 ? height : 0;
        depth_.assign(std::size_t(width_) * std::size_t(height_), Empty);
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // (x, y) must lie inside.
    double& At(int x, int y) { return depth_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }

private:
    int width_ = 0, height_ = 0;
    std::vector<double> depth_;
};
