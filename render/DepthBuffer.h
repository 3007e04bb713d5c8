#pragma once
// TDepthBuffer: for each pixel of a layer, the depth of the nearest surface written there, in
// world units along the viewer's I axis (I.P: larger is nearer the eye), -infinity where nothing
// was written; and beside it the slope of the face that wrote it (depth per pixel along its
// steeper screen axis, 0 where no face did), which tells a line how far the faces it is compared
// with may stray from it within a pixel. Owned by whoever draws with it; sized to the layer it
// serves, at most LargestPixels.

#include "Exceptions.h"

#include "RenderExport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace varnel {

class VARNEL_RENDER_EXPORT TDepthBuffer {
public:
    // The depth of a pixel nothing was written to.
    static constexpr double Empty = -std::numeric_limits<double>::infinity();
    // The most pixels a buffer may have: 2^26 (8192 x 8192) at 12 bytes a pixel is 768 MiB, and a
    // filled mesh's shading takes 10 more a pixel beside it.
    static constexpr std::int64_t LargestPixels = std::int64_t(1) << 26;

    // Every pixel empty, at the given size (pixels). EOutOfResources for a size beyond
    // LargestPixels (the buffer unchanged) or memory the system refuses (the buffer then empty).
    void Reset(int width, int height)
    {
        Resize(width, height);
        ClearRows(0, height_);
    }
    // Reset without emptying the pixels, which hold anything until ClearRows: for threads that
    // each empty their own rows.
    void Resize(int width, int height)
    {
        const int w = width > 0 ? width : 0, h = height > 0 ? height : 0;
        if (std::int64_t(w) * h > LargestPixels)
            NoMemory(w, h);
        const std::size_t count = std::size_t(w) * std::size_t(h);
        if (depth_.size() != count) {  // the old storage goes first: never both at once
            depth_ = {};
            slope_ = {};
            width_ = height_ = 0;
            try {
                depth_.resize(count);
                slope_.resize(count);
            } catch (const std::bad_alloc&) {
                depth_ = {};
                slope_ = {};
                NoMemory(w, h);
            }
        }
        width_ = w;
        height_ = h;
    }
    // Rows top .. bottom - 1 empty.
    void ClearRows(int top, int bottom)
    {
        const std::size_t first = std::size_t(top) * std::size_t(width_), end = std::size_t(bottom) * std::size_t(width_);
        // Four at a time: the library's fill takes one a step, a frame's worth each frame.
        double* const d = depth_.data();
        std::size_t k = first;
        for (; k + 4 <= end; k += 4)
            d[k] = Empty, d[k + 1] = Empty, d[k + 2] = Empty, d[k + 3] = Empty;
        for (; k < end; ++k)
            d[k] = Empty;
        std::fill(slope_.begin() + std::ptrdiff_t(first), slope_.begin() + std::ptrdiff_t(end), 0.0f);
    }
    // EOutOfResources for the depth of a picture of that size.
    [[noreturn]] static void NoMemory(int width, int height)
    {
        throw EOutOfResources("Not enough memory for the depth of a picture of " + std::to_string(width) + " x "
                              + std::to_string(height) + " pixels");
    }
    // The size in pixels, as the last Reset left it.
    int Width() const { return width_; }
    int Height() const { return height_; }
    // (x, y) must lie inside.
    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(width_) + std::size_t(x); }
    double& At(int x, int y) { return depth_[Index(x, y)]; }
    double At(int x, int y) const { return depth_[Index(x, y)]; }
    // The depths and the slopes, in Index's order.
    double* Depths() { return depth_.data(); }
    float* Slopes() { return slope_.data(); }
    const double* Depths() const { return depth_.data(); }
    // The rows the rasteriser may write: all of them (TDepthRows is a band of them).
    int Top() const { return 0; }
    int Bottom() const { return height_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<double> depth_;
    std::vector<float> slope_;
};

// The rows Top() .. Bottom() - 1 of a depth buffer, for one thread to draw into while others draw
// the rest: the rasteriser reads and writes no pixel outside them, and works out the same numbers
// inside them as on the whole buffer.
class VARNEL_RENDER_EXPORT TDepthRows {
public:
    // Rows top .. bottom - 1 of buffer, which must lie inside it.
    TDepthRows(TDepthBuffer& buffer, int top, int bottom) : buffer_(&buffer), top_(top), bottom_(bottom) {}
    // The whole buffer.
    explicit TDepthRows(TDepthBuffer& buffer) : TDepthRows(buffer, 0, buffer.Height()) {}
    // As TDepthBuffer's.
    int Width() const { return buffer_->Width(); }
    int Height() const { return buffer_->Height(); }
    int Top() const { return top_; }
    int Bottom() const { return bottom_; }
    std::size_t Index(int x, int y) const { return buffer_->Index(x, y); }
    double* Depths() const { return buffer_->Depths(); }
    float* Slopes() const { return buffer_->Slopes(); }

private:
    TDepthBuffer* buffer_;
    int top_, bottom_;
};

}  // namespace varnel
