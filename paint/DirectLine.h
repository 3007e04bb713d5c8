#pragma once
// The canvas's direct line: QPainter's cosmetic one-pixel line, written straight into a layer's
// pixels. Inline, so that a caller drawing many lines pays no call for the common short one.

#include "PaintExport.h"

#include "Types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace varnel {

// Where a line may write pixels directly: the layer's pixels, premultiplied ARGB32, one device
// pixel per logical pixel.
struct VARNEL_PAINT_EXPORT DirectPixels {
    std::uint32_t* pixels = nullptr;  // the top-left pixel; null: no layer to write to
    std::ptrdiff_t perLine = 0;       // pixels from one row to the next
    int width = 0, height = 0;        // pixels

    // Sets pixel (x, y) if it lies on the layer.
    void Put(int x, int y, std::uint32_t colour) const
    {
        if (unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height))
            pixels[y * perLine + x] = colour;
    }
    // Where pixel (x, y) lies, or elsewhere off the layer.
    std::uint32_t* At(int x, int y, std::uint32_t* elsewhere) const
    {
        return unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height) ? pixels + (y * perLine + x) : elsewhere;
    }
};

// Cuts the line (a1, b1)-(a2, b2) to min <= a <= max, moving each end along the line; false if
// nothing is left. The first end is tested for lying wholly outside, the second is not.
inline bool CutToRange(double& a1, double& b1, double& a2, double& b2, double min, double max)
{
    auto cut = [&](double& a, double& b, double limit) {
        b += (b2 - b1) / (a2 - a1) * (limit - a);
        a = limit;
    };
    if (a1 < min) {
        if (a2 <= min)
            return false;
        cut(a1, b1, min);
    } else if (a1 > max) {
        if (a2 >= max)
            return false;
        cut(a1, b1, max);
    }
    if (a2 < min)
        cut(a2, b2, min);
    else if (a2 > max)
        cut(a2, b2, max);
    return true;
}

// Cuts a line to the band one pixel beyond the layer on every side (the part a line there can
// reach), in floating point so that far coordinates cannot overflow; false if nothing is left.
// These are QPainter's own steps, in its order and precision, so that the cut ends agree to the
// bit: first against the band's columns, then against its rows.
inline bool ClipToBand(double& x1, double& y1, double& x2, double& y2, double xmin, double xmax, double ymin, double ymax)
{
    return CutToRange(x1, y1, x2, y2, xmin, xmax) && CutToRange(y1, x1, y2, x2, ymin, ymax);
}

// The steps of a line between ends in 26.6 fixed point, by the rule DirectLongLine describes:
// along the longer axis (x on a tie) from the lower end's pixel to the upper end's, left out, with
// the other coordinate in 16.16 fixed point (its floor is minor >> 16) advancing by slope.
struct VARNEL_PAINT_EXPORT LineWalk {
    bool alongY;   // the longer axis is y
    bool swapped;  // the walk runs from the second end to the first
    int major1;    // the lower end along the longer axis, in 26.6
    int run;       // the length along it, in 26.6
    int step, end;  // the first pixel along the longer axis, and the one past the last
    int minor, slope;  // the other coordinate at step, in 16.16, and its advance per step

    // False when no pixel lies between the ends.
    bool Start(int fx1, int fy1, int fx2, int fy2)
    {
        alongY = std::abs(fx2 - fx1) < std::abs(fy2 - fy1);
        major1 = alongY ? fy1 : fx1;
        int major2 = alongY ? fy2 : fx2;
        int minor1 = alongY ? fx1 : fy1, minor2 = alongY ? fx2 : fy2;
        if (major1 == major2)
            return false;
        swapped = major1 > major2;
        if (swapped) {
            std::swap(major1, major2);
            std::swap(minor1, minor2);
        }
        // The quotient truncated, as 32-bit division when the shifted difference fits (it is faster).
        const int rise = minor2 - minor1;
        run = major2 - major1;
        slope = std::abs(rise) <= 0x7FFF ? rise * 65536 / run : int((std::int64_t(rise) << 16) / run);
        step = (major1 + 32) >> 6;
        end = (major2 + 32) >> 6;
        minor = minor1 * 1024 + ((((step << 6) + (slope > 0 ? 32 : 0) - major1)) * slope >> 6);
        return step != end;
    }
};

// The ends of a line from `from` to `to` as the direct line walks them: cut to the band one
// pixel around width x height and taken to 1/64 pixel (truncated). False where nothing of it lies
// in the band (a line of no length beyond it included).
// Inline: every long line of the layer passes here.
[[gnu::always_inline]] inline bool BandEnds(TPoint from, TPoint to, int width, int height, int& fx1, int& fy1, int& fx2, int& fy2)
{
    auto inBand = [](int v, int size) { return v >= -1 && v <= size + 1; };
    if (inBand(from.X, width) && inBand(to.X, width) && inBand(from.Y, height) && inBand(to.Y, height)) {
        // What the cut (which leaves these ends alone) and the conversion give, in integers.
        fx1 = from.X * 64, fy1 = from.Y * 64, fx2 = to.X * 64, fy2 = to.Y * 64;
        return true;
    }
    if (from == to)
        return false;
    double x1 = from.X, y1 = from.Y, x2 = to.X, y2 = to.Y;
    if (!ClipToBand(x1, y1, x2, y2, -1, width + 1, -1, height + 1))
        return false;
    fx1 = int(x1 * 64.), fy1 = int(y1 * 64.), fx2 = int(x2 * 64.), fy2 = int(y2 * 64.);
    return true;
}

// count pixels from p on, stride apart; along a row four to a store.
inline void FillRun(std::uint32_t* p, std::ptrdiff_t stride, std::ptrdiff_t count, std::uint32_t colour)
{
    std::ptrdiff_t k = 0;
    if (stride == 1) {
        struct Four {
            std::uint32_t pixels[4];
        };
        const Four four{{colour, colour, colour, colour}};
        for (; k + 4 <= count; k += 4)
            std::memcpy(p + k, &four, sizeof four);
        for (; k < count; ++k)
            p[k] = colour;
        return;
    }
    const std::ptrdiff_t two = 2 * stride, three = 3 * stride, four = 4 * stride;
    for (; k + 4 <= count; k += 4, p += four) {
        p[0] = colour;
        p[stride] = colour;
        p[two] = colour;
        p[three] = colour;
    }
    for (; k < count; ++k, p += stride)
        *p = colour;
}

// The walk InsideLine describes, from the lower end on.
struct InsideWalk {
    std::ptrdiff_t at;                       // the first pixel's index
    std::ptrdiff_t majorStride, minorStride;  // from one pixel to the next along each axis
    int run;                                 // pixels along the longer axis
    int slope;                               // the other's advance per pixel, in 16.16

    // False for a line of no length.
    [[gnu::always_inline]] bool Start(std::ptrdiff_t perLine, TPoint from, TPoint to)
    {
        const int dx = to.X - from.X, dy = to.Y - from.Y;
        const bool alongY = std::abs(dx) < std::abs(dy);
        int major = alongY ? from.Y : from.X, minor1 = alongY ? from.X : from.Y;
        run = alongY ? dy : dx;
        int rise = alongY ? dx : dy;
        if (run < 0) {
            major += run, minor1 += rise;
            run = -run, rise = -rise;
        }
        if (run == 0)
            return false;
        slope = std::abs(rise) <= 0x7FFF ? rise * 65536 / run : int((std::int64_t(rise) << 16) / run);
        majorStride = alongY ? perLine : 1;
        minorStride = alongY ? 1 : perLine;
        at = major * majorStride + minor1 * minorStride;
        return true;
    }

    // The pixels one at a time. The walk keeps the minor coordinate's fraction alone, in the top
    // 16 bits of a word, and the pixel's index: a carry out of (a borrow from) the fraction is the
    // step to the next row or column, so the loop does no multiplication and no shift.
    [[gnu::always_inline]] void Steps(std::uint32_t* const pixels, std::uint32_t colour) const
    {
        std::ptrdiff_t p = at;
        if (slope >= 0) {
            // A slope of a whole pixel has no fraction; the step takes it.
            const std::uint32_t fractionStep = std::uint32_t(slope) << 16;
            const std::ptrdiff_t step = majorStride + (slope >> 16) * minorStride;
            std::uint32_t fraction = std::uint32_t(slope >> 1) << 16;
            for (int n = run; n > 0; --n) {
                pixels[p] = colour;
                const std::uint32_t next = fraction + fractionStep;
                p += step + (next < fraction ? minorStride : 0);
                fraction = next;
            }
        } else {
            const std::uint32_t fractionStep = std::uint32_t(-slope) << 16;
            const std::ptrdiff_t step = majorStride - ((-slope) >> 16) * minorStride;
            std::uint32_t fraction = 0;
            for (int n = run; n > 0; --n) {
                pixels[p] = colour;
                p += step - (fraction < fractionStep ? minorStride : 0);
                fraction -= fractionStep;
            }
        }
    }

    // The same pixels, for a slope of at most a quarter, as runs on one row or column: the steps
    // between two carries of the fraction (two borrows, for a negative slope) are a or a + 1,
    // whichever the fraction the last one left gives.
    void Runs(std::uint32_t* const pixels, std::uint32_t colour) const
    {
        if (slope == 0)
            return FillRun(pixels + at, majorStride, run, colour);
        constexpr std::uint64_t whole = std::uint64_t(1) << 32;
        const bool rising = slope > 0;
        const std::uint64_t step = std::uint64_t(std::abs(slope)) << 16, a = whole / step, aSteps = a * step;
        // As Steps starts: half a step in when rising, at none when falling.
        std::uint64_t f = rising ? std::uint64_t(slope >> 1) << 16 : 0;
        // Rising, the first carry comes after the k-th pixel, the least k with f + k step >= whole;
        // falling, the first borrow after the k-th, the least k with f - (k - 1) step < step.
        std::uint64_t k = rising ? (whole - f + step - 1) / step : f / step + 1;
        std::ptrdiff_t p = at, left = run;
        const std::ptrdiff_t across = rising ? minorStride : -minorStride;
        while (std::uint64_t(left) > k) {
            FillRun(pixels + p, majorStride, std::ptrdiff_t(k), colour);
            left -= std::ptrdiff_t(k);
            p += std::ptrdiff_t(k) * majorStride + across;
            if (rising) {
                f = f + k * step - whole;  // below step
                k = a + (f < whole - aSteps ? 1 : 0);
            } else {
                f = f + whole - k * step;  // at least whole - step
                k = a + (f >= aSteps ? 1 : 0);
            }
        }
        FillRun(pixels + p, majorStride, left, colour);
    }
};

// The length from which a line on the layer goes to InsideLongLine.
constexpr int InsideLongRun = 32;
// InsideLine's pixels for a line of InsideLongRun pixels or more: a nearly straight one (a box's, a
// grid's) as runs, where working them out costs less than they save. Apart from InsideLine, whose
// every instruction counts in a mesh's loop of short lines.
[[gnu::noinline]] inline void InsideLongLine(const DirectPixels& target, TPoint from, TPoint to, std::uint32_t colour)
{
    InsideWalk walk;
    if (!walk.Start(target.perLine, from, to))
        return;
    if (std::abs(walk.slope) <= 65536 / 4)
        return walk.Runs(target.pixels, colour);
    walk.Steps(target.pixels, colour);
}

// DirectLongLine for ends on the layer's pixels: the walk's steps with ends on whole pixels, where
// its 26.6 terms cancel. It runs from the lower end's pixel to the upper's, left out; the slope is
// the rise in pixels over the run, truncated, and a positive one starts half a step in. Every pixel
// lies between the ends, so none needs a test.
inline void InsideLine(const DirectPixels& target, TPoint from, TPoint to, std::uint32_t colour)
{
    InsideWalk walk;
    if (walk.Start(target.perLine, from, to))
        walk.Steps(target.pixels, colour);
}

// The pixels of QPainter's cosmetic one-pixel line without antialiasing (Qt 6's raster engine),
// written straight into the layer. Its rule: a line of zero length is the one pixel at its point;
// otherwise the line is cut to the band around the layer, its ends are taken to 1/64 pixel
// (truncated), and it steps one pixel at a time along its longer axis (x on a tie) from the lower
// end upwards, the upper end's pixel left out. The other coordinate advances by the slope in
// 16.16 fixed point (truncated), starting half a step in when the slope is positive and at the
// lower end's own value otherwise, and each pixel takes that coordinate's floor. So a line drawn
// right to left or upwards leaves out its first pixel, not its last. FastPathTest compares it
// with QPainter over a large table of lines.
inline void DirectLongLine(const DirectPixels& target, TPoint from, TPoint to, std::uint32_t colour)
{
    if (unsigned(from.X) < unsigned(target.width) && unsigned(to.X) < unsigned(target.width)
        && unsigned(from.Y) < unsigned(target.height) && unsigned(to.Y) < unsigned(target.height)) [[likely]]
        return InsideLine(target, from, to, colour);
    int fx1, fy1, fx2, fy2;
    if (!BandEnds(from, to, target.width, target.height, fx1, fy1, fx2, fy2))
        return;
    LineWalk walk;
    if (!walk.Start(fx1, fy1, fx2, fy2))
        return;
    int step = walk.step, minor = walk.minor;
    const int end = walk.end, slope = walk.slope;
    const bool alongY = walk.alongY;
    // Locals, so that the stores cannot be taken to change them; a pixel beyond the layer (the
    // band reaches one pixel past it) is skipped.
    std::uint32_t* const pixels = target.pixels;
    const std::ptrdiff_t perLine = target.perLine;
    const unsigned width = unsigned(target.width), height = unsigned(target.height);
    if (alongY) {
        for (; step < end; ++step, minor += slope)
            if (const int x = minor >> 16; unsigned(x) < width && unsigned(step) < height)
                pixels[step * perLine + x] = colour;
    } else {
        for (; step < end; ++step, minor += slope)
            if (const int y = minor >> 16; unsigned(step) < width && unsigned(y) < height)
                pixels[y * perLine + step] = colour;
    }
}

// DirectLongLine for a caller whose lines are often long (a canvas's, where a box's and a grid's
// lines pass), with a long line on the layer drawn by InsideLongLine.
inline void DirectLongLineOrRuns(const DirectPixels& target, TPoint from, TPoint to, std::uint32_t colour)
{
    if (unsigned(from.X) < unsigned(target.width) && unsigned(to.X) < unsigned(target.width)
        && unsigned(from.Y) < unsigned(target.height) && unsigned(to.Y) < unsigned(target.height)
        && std::max(std::abs(to.X - from.X), std::abs(to.Y - from.Y)) >= InsideLongRun)
        return InsideLongLine(target, from, to, colour);
    DirectLongLine(target, from, to, colour);
}

// Ends at most one pixel apart, a dense mesh's usual segment, make one pixel: the end lower along
// the longer axis (x on a tie), or the point itself; chosen without branches, which such segments'
// directions would make unpredictable. That is the longer way's pixel in the band; where the
// chosen end lies off the layer, the longer way sets no pixel on it either (the cut leaves at
// most a row or column beyond the layer). False, leaving pixel alone, for a longer line.
inline bool OnePixelLine(TPoint from, TPoint to, TPoint& pixel)
{
    const std::int64_t dx = std::int64_t(to.X) - from.X, dy = std::int64_t(to.Y) - from.Y;
    if (std::uint64_t(dx + 1) > 2u || std::uint64_t(dy + 1) > 2u)
        return false;
    // In arithmetic, since a compiler turns the comparisons into branches: to is the lower end
    // exactly where 2 dx + dy < 0 (dx < 0, or dx = 0 and dy < 0).
    const std::int64_t toIsLower = (2 * dx + dy) >> 63;
    pixel = {int(from.X + (dx & toIsLower)), int(from.Y + (dy & toIsLower))};
    return true;
}

// A line from `from` to `to` on target with QPainter's pixels (see DirectLongLine), the case of
// one pixel taken first.
inline void DirectLine(const DirectPixels& target, TPoint from, TPoint to, std::uint32_t colour)
{
    if (TPoint pixel; OnePixelLine(from, to, pixel))
        return target.Put(pixel.X, pixel.Y, colour);
    DirectLongLine(target, from, to, colour);
}

}  // namespace varnel
