#pragma once
// Antialiased lines and polygon fills written straight into a layer's pixels. Each pixel takes the
// exact area of the shape over it (to the nearest 1/255), worked out in doubles by signed areas
// gathered per pixel and summed along each row, and the colour goes over the pixel as Qt's raster
// engine puts a solid colour at a coverage (source-over, premultiplied ARGB32). Only +, -, *, /,
// floor and sqrt, all exact to the bit by IEEE 754: the same bytes on every platform.

#include "DirectLine.h"
#include "PaintExport.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace varnel {

struct TCoveragePoint {
    double x, y;
};

// Which pixels a shape may colour (a depth test's): shown(context, x, y); none, every pixel.
struct TCoverageFilter {
    bool (*shown)(void* context, int x, int y) = nullptr;
    void* context = nullptr;
};

// An edge of a shape's outline, from (x1, y1) to (x2, y2), in pixel units as TCoverage's shapes.
struct TCoverageEdge {
    double x1, y1, x2, y2;
};

// One byte a pixel, width x height, perLine apart: the coverage gathered so far, 0 to 255.
struct TCoverageBytes {
    std::uint8_t* bytes;
    std::ptrdiff_t perLine;
    int width, height;
};

class VARNEL_PAINT_EXPORT TCoverage {
public:
    // The stroke of a line of the given width (pixels) from (x1, y1) to (x2, y2), in pixel units
    // (a pixel's centre at +0.5): the rectangle with flat ends. A line of no length covers nothing.
    void Line(const DirectPixels& target, double x1, double y1, double x2, double y2, double width, std::uint32_t colour,
              const TCoverageFilter& filter = {});
    // Line between the centres of pixels from and to. A short line of a narrow pen well inside the
    // layer, a dense mesh's usual one, is a stamp worked out once: the same pixels wherever it lies.
    void PixelLine(const DirectPixels& target, TPoint from, TPoint to, int width, std::uint32_t colour,
                   const TCoverageFilter& filter = {});
    // The polygon through points (closed), filled where it winds around, a winding of two or more
    // taken as one: for a polygon whose edges do not cross, the same as odd-even.
    void Fill(const DirectPixels& target, std::span<const TCoveragePoint> points, std::uint32_t colour,
              const TCoverageFilter& filter = {});

    // Line's coverage gathered into target's bytes, each taking a pixel's cover as an opaque
    // colour's alpha takes it (Gathered), so that Over with the gathered cover afterwards gives
    // what drawing the lines one by one in one colour gives, to the rounding of a byte.
    void GatherLine(const TCoverageBytes& target, double x1, double y1, double x2, double y2, double width);
    // The cover of the shape whose outline is edges (in any order, each running the way the
    // outline runs, a winding of two or more taken as one) written into target's bytes where it
    // covers something.
    void CoverEdges(const TCoverageBytes& target, std::span<const TCoverageEdge> edges);
    // A byte of coverage after a shape's cover over it: the alpha of Over.
    static std::uint8_t Gathered(std::uint32_t byte, std::uint32_t cover)
    {
        if (cover >= 255)
            return 255;
        std::uint32_t t = byte * (255 - cover);
        t = (t + (t >> 8) + 0x80u) >> 8;
        return std::uint8_t(cover + t);
    }
    // An opaque colour over dest at a coverage of cover / 255 (source-over, premultiplied), each
    // byte rounded as Qt's raster engine rounds it. Without a branch: at 255 the products give
    // the colour and nothing of dest, and which covers are whole is no pattern to predict.
    static std::uint32_t Over(std::uint32_t colour, std::uint32_t cover, std::uint32_t dest)
    {
        const std::uint32_t source = ByteMul(colour, cover);
        return source + ByteMul(dest, 255 - (source >> 24));
    }
    // Each byte of x times a / 255, rounded.
    static std::uint32_t ByteMul(std::uint32_t x, std::uint32_t a)
    {
        std::uint32_t t = (x & 0xFF00FFu) * a;
        t = ((t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
        std::uint32_t u = ((x >> 8) & 0xFF00FFu) * a;
        u = (u + ((u >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
        return u | t;
    }

    // Whether no two edges of the closed polygon through points cross each other (touching is not
    // crossing): where they do not, Fill gives odd-even's area. Exact for coordinates within 2^30.
    static bool Uncrossed(std::span<const TPoint> points);

private:
    // The stamps: lines of up to StampReach pixels each way and StampWidths wide.
    static constexpr int StampReach = 16, StampWidths = 3, StampSide = 2 * (StampReach + 2) + 1;
    struct StampPixel {
        std::int8_t dx, dy;  // from the line's first pixel
        std::uint8_t cover;  // in 255ths
    };
    struct Stamp {
        bool ready = false;
        std::vector<StampPixel> pixels;
        // For the last colour and layer it went on: each pixel's share of the colour
        // (ByteMul(colour, cover)) and its place from the first pixel.
        std::uint32_t tint = 0;  // that colour, opaque (0: none yet)
        std::ptrdiff_t perLine = 0;
        std::vector<std::uint32_t> sources;
        std::vector<std::ptrdiff_t> offsets;
    };
    Stamp& StampOf(int dx, int dy, int width);
    void Edge(double xa, double ya, double xb, double yb);
    void Span(double xs, double xe, double dy, double perX, int row);
    // The stroke's outline inside a layer of that size; false where it covers nothing there.
    static bool StrokeCorners(double x1, double y1, double x2, double y2, double width, int layerWidth, int layerHeight,
                              TCoveragePoint* corners);
    // The shape's cover of each pixel it reaches inside a layer of that size: put(x, y, cover).
    template <class Walk, class Put>
    void Bands(int layerWidth, int layerHeight, double minX, double maxX, double minY, double maxY, Walk walk, Put& put,
               std::int64_t mostCells);
    template <class Put>
    void Shape(int layerWidth, int layerHeight, std::span<const TCoveragePoint> points, Put put);
    template <class Put>
    void Sums(Put& put);

    // The band of pixels being gathered: columns left_ to left_ + columns_ - 1 and rows top_ to
    // top_ + rows_ - 1; each row holds columns_ + 1 cells, the last one taking what runs past.
    int left_ = 0, top_ = 0, columns_ = 0, rows_ = 0;
    std::vector<double> cells_;  // kept zero between shapes
    // The cells of each row an edge reached, first to last (last may be the one past the row).
    struct Touched {
        int first, last;
    };
    static constexpr Touched Untouched{1 << 30, -1};
    std::vector<Touched> touched_;
    std::vector<Stamp> stamps_;
};

}  // namespace varnel
