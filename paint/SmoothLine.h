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
#include <memory>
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
    // PixelLine of each segment of the polyline through count points, each step places after the
    // last in points, in turn: the same pixels, without a call's checks per segment.
    void PixelPolyline(const DirectPixels& target, const TPoint* points, std::size_t count, std::ptrdiff_t step, int width,
                       std::uint32_t colour);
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
    // Each byte of x times a / 255, rounded: the four bytes spread to 16 bits each in one 64-bit
    // word, so that one product and one rounding serve them all (no lane carries into the next:
    // 255 * 255 + 254 + 128 < 2^16).
    static std::uint32_t ByteMul(std::uint32_t x, std::uint32_t a)
    {
        constexpr std::uint64_t lanes = 0x00FF00FF00FF00FFu, half = 0x0080008000800080u;
        std::uint64_t t = ((std::uint64_t(x) << 24) | x) & lanes;
        t *= a;
        t = ((t + ((t >> 8) & lanes) + half) >> 8) & lanes;
        return std::uint32_t(t | (t >> 24));
    }

    // Whether no two edges of the closed polygon through points cross each other (touching is not
    // crossing): where they do not, Fill gives odd-even's area. Exact for coordinates within 2^30.
    static bool Uncrossed(std::span<const TPoint> points);

private:
    // The stamps: lines of up to StampReach pixels each way and StampWidths wide.
    static constexpr int StampReach = 40, StampWidths = 3, StampSide = 2 * (StampReach + 2) + 1;
    struct StampPixel {
        std::int8_t dx, dy;  // from the line's first pixel
        std::uint8_t cover;  // in 255ths
    };
    // Four of a stamp's pixels for the current tint, a cache line: each one's place from the
    // first pixel, its share of the colour (ByteMul(colour, cover)) and what is left of the pixel
    // under it (255 less that share's alpha) in four 16-bit lanes. The last group runs on with
    // copies of the last pixel, which blend it from the same bytes to the same (SSE2 blends a
    // group at a step).
    struct alignas(64) StampGroup {
        std::int32_t offsets[4];
        std::uint32_t sources[4];
        std::uint64_t keeps[4];
    };
    struct Stamp {
        std::vector<StampPixel> pixels;
        std::uint64_t tinted = 0;  // the tint groups were made for (0: none yet)
        std::vector<StampGroup> groups;
    };
    // The colour and line length stamps are tinted for, counted up at each change.
    std::uint32_t tintColour_ = 0;
    std::ptrdiff_t tintPerLine_ = 0;
    std::uint64_t tint_ = 0;
    void Tint(std::uint32_t colour, std::ptrdiff_t perLine)
    {
        if (tint_ == 0 || colour != tintColour_ || perLine != tintPerLine_)
            tintColour_ = colour, tintPerLine_ = perLine, ++tint_;
    }
    // The stamp of a line from its first pixel by (dx, dy), tinted; null where the line is not a
    // stamp's or does not lie well inside the layer from there.
    // insideX and insideY: the layer's width and height less twice the margin a stamp needs, or 0.
    const Stamp* TintedStamp(unsigned insideX, unsigned insideY, TPoint from, std::int64_t dx, std::int64_t dy, int width);
    static unsigned Inside(int size) { return size > 2 * (StampReach + 2) ? unsigned(size - 2 * (StampReach + 2)) : 0; }
    // The same once the line is known to be a stamp's: made and tinted where it is not yet.
    const Stamp* ReadyStamp(int dx, int dy, int width);
    Stamp& MadeStamp(int dx, int dy, int width);
    static void Stamped(std::uint32_t* at, const Stamp& stamp);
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
    std::vector<std::unique_ptr<Stamp>> stamps_;
};

}  // namespace varnel
