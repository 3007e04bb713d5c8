#pragma once
// Antialiased lines and polygon fills written straight into a layer's pixels. Each pixel takes the
// exact area of the shape over it (to the nearest 1/255), worked out in doubles by signed areas
// gathered per pixel and summed along each row, and the colour goes over the pixel as Qt's raster
// engine puts a solid colour at a coverage (source-over, premultiplied ARGB32). Only +, -, *, /,
// floor and sqrt, all exact to the bit by IEEE 754: the same bytes on every platform.

#include "DirectLine.h"

#include <cstdint>
#include <span>
#include <vector>

namespace varnel {

struct TCoveragePoint {
    double x, y;
};

class TCoverage {
public:
    // The stroke of a line of the given width (pixels) from (x1, y1) to (x2, y2), in pixel units
    // (a pixel's centre at +0.5): the rectangle with flat ends. A line of no length covers nothing.
    void Line(const DirectPixels& target, double x1, double y1, double x2, double y2, double width, std::uint32_t colour);
    // The polygon through points (closed), filled where it winds around, a winding of two or more
    // taken as one: for a polygon whose edges do not cross, the same as odd-even.
    void Fill(const DirectPixels& target, std::span<const TCoveragePoint> points, std::uint32_t colour);

    // Whether no two edges of the closed polygon through points cross each other (touching is not
    // crossing): where they do not, Fill gives odd-even's area. Exact for coordinates within 2^30.
    static bool Uncrossed(std::span<const TPoint> points);

private:
    void Edge(double xa, double ya, double xb, double yb);
    void Span(double xs, double xe, double dy, double* row);
    void Blend(const DirectPixels& target, std::uint32_t colour);

    // The band of pixels being gathered: columns left_ to left_ + columns_ - 1 and rows top_ to
    // top_ + rows_ - 1; each row holds columns_ + 1 cells, the last one taking what runs past.
    int left_ = 0, top_ = 0, columns_ = 0, rows_ = 0;
    std::vector<double> cells_;  // kept zero between shapes
};

}  // namespace varnel
