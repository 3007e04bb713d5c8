// TMeshRenderer's hiding styles on a smoothed layer (antialiasing on, the pixels lent for the
// canvas's own coverage).
//
// What shows is decided exactly as on a plain layer: the cells go into the depth buffer (and
// their colours into the layer) by the plain raster, so that neighbouring cells meet without a
// seam and hide what they hide there, and the lines' pixels are decided against that depth into
// a mask of their own. Then each segment is stroked with its exact coverage (TCoverage, the pen's
// width) where the plain picture shows it: whole where all its plain pixels show, else the stroke
// of each run of shown pixels along the stretch of the segment those pixels stand for. A stroke
// therefore inks nothing further than a pixel from a plain line pixel of its own segment.
#include "MeshRenderer.h"

#include "Canvas.h"
#include "DirectLine.h"
#include "Exceptions.h"
#include "SmoothLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

namespace varnel {

bool TMeshRenderer::DrawSmooth(TCanvas& canvas, const TMeshLook& look, const TMeshEye& eye, const TProjectedMesh& mesh,
                               TMeshProjection& projection)
{
    const bool lines = look.style != TMeshStyle::Filled;
    if (!lines || look.pen.Style() != psSolid)
        return false;
    const std::optional<TPixelTarget> target = canvas.SmoothTarget();
    if (!target)
        return false;
    const int width = target->width, height = target->height;
    if (std::int64_t(width) * height > TDepthBuffer::LargestPixels)
        TDepthBuffer::NoMemory(width, height);
    try {
        lineMask_.assign(std::size_t(width) * std::size_t(height), 0);
    } catch (const std::bad_alloc&) {
        lineMask_ = {};
        throw EOutOfResources("Not enough memory for the lines of a picture of " + std::to_string(width) + " x "
                              + std::to_string(height) + " pixels");
    }
    const TPixelTarget mask{lineMask_.data(), width, width, height};
    DrawOnLayer(canvas, *target, look, eye, mesh, projection, &mask);
    DrawSmoothLines(*target, look, mesh);
    return true;
}

namespace {

// The strokes between neighbouring pixels' centres (most of a dense mesh's), for the pens of 1 to
// Widths pixels: each stroke's cover of the pixels around the first, gathered once.
class TNeighbourStamps {
public:
    static constexpr int Widths = 3, Reach = Widths / 2 + 2;
    struct Pixel {
        int dx, dy;
        std::uint8_t cover;
    };
    TNeighbourStamps()
    {
        TCoverage coverage;
        constexpr int side = 2 * Reach + 1;
        for (int w = 1; w <= Widths; ++w)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0)
                        continue;
                    std::uint8_t tile[side * side] = {};
                    coverage.GatherLine({tile, side, side, side}, Reach + 0.5, Reach + 0.5, Reach + dx + 0.5,
                                        Reach + dy + 0.5, w);
                    std::vector<Pixel>& stamp = stamps_[Slot(dx, dy, w)];
                    for (int y = 0; y < side; ++y)
                        for (int x = 0; x < side; ++x)
                            if (const std::uint8_t cover = tile[y * side + x])
                                stamp.push_back({x - Reach, y - Reach, cover});
                }
    }
    const std::vector<Pixel>& Of(int dx, int dy, int width) const { return stamps_[Slot(dx, dy, width)]; }

private:
    static std::size_t Slot(int dx, int dy, int width) { return std::size_t(((dy + 1) * 3 + dx + 1) * Widths + width - 1); }
    std::vector<Pixel> stamps_[9 * Widths];
};

}  // namespace

void TMeshRenderer::DrawSmoothLines(const TPixelTarget& target, const TMeshLook& look, const TProjectedMesh& mesh)
{
    if (!coverage_)
        coverage_ = std::make_unique<TCoverage>();
    TCoverage& coverage = *coverage_;
    static const TNeighbourStamps stamps;
    const int width = target.width, height = target.height;
    // The lines' cover gathered first, then their colour put over the layer once.
    const std::size_t size = std::size_t(width) * std::size_t(height);
    try {
        lineCover_.assign(size, 0);
    } catch (const std::bad_alloc&) {
        lineCover_ = {};
        throw EOutOfResources("Not enough memory for the lines of a picture of " + std::to_string(width) + " x "
                              + std::to_string(height) + " pixels");
    }
    std::uint8_t* const cover = lineCover_.data();
    const TCoverageBytes bytes{cover, width, width, height};
    const int penWidth = std::max(look.pen.Width(), 1);
    const std::uint32_t* const shown = lineMask_.data();
    auto shownAt = [&](int x, int y) { return shown[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0; };
    auto stroke = [&](double x1, double y1, double x2, double y2) { coverage.GatherLine(bytes, x1, y1, x2, y2, penWidth); };
    using Walked = TSmoothWalked;
    std::vector<Walked>& walked = smoothWalk_;
    const int margin = TNeighbourStamps::Reach;
    auto segment = [&](std::size_t from, std::size_t to) {
        if (!(mesh.valid[from] & mesh.valid[to]))
            return;
        const TPoint p = mesh.pixels[from], q = mesh.pixels[to];
        if (p == q)
            return;  // a stroke of no length covers nothing
        if (TPoint pixel; OnePixelLine(p, q, pixel)) {
            if (!(unsigned(pixel.X) < unsigned(width) && unsigned(pixel.Y) < unsigned(height) && shownAt(pixel.X, pixel.Y)))
                return;
            if (penWidth > TNeighbourStamps::Widths)
                return stroke(p.X + 0.5, p.Y + 0.5, q.X + 0.5, q.Y + 0.5);
            const auto& stamp = stamps.Of(q.X - p.X, q.Y - p.Y, penWidth);
            if (p.X >= margin && p.Y >= margin && p.X < width - margin && p.Y < height - margin) [[likely]] {
                std::uint8_t* const at = cover + std::ptrdiff_t(p.Y) * width + p.X;
                for (const auto& s : stamp) {
                    std::uint8_t& byte = at[s.dy * width + s.dx];
                    byte = TCoverage::Gathered(byte, s.cover);
                }
            } else {
                for (const auto& s : stamp)
                    if (const int x = p.X + s.dx, y = p.Y + s.dy; unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height)) {
                        std::uint8_t& byte = cover[std::ptrdiff_t(y) * width + x];
                        byte = TCoverage::Gathered(byte, s.cover);
                    }
            }
            return;
        }
        walked.clear();
        int count = 0;
        const bool back = ForLinePixels(width, height, p, q, [&](int x, int y) {
            const bool on = shownAt(x, y);
            count += on;
            walked.push_back({x, y, on});
        });
        if (count == 0)
            return;
        const double px = p.X + 0.5, py = p.Y + 0.5, dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
        if (count == int(walked.size()))
            return stroke(px, py, px + dx, py + dy);
        if (back)
            std::reverse(walked.begin(), walked.end());
        // A pixel stands for the stretch of the segment half a step either way of its centre's
        // place along it; a run reaching the first or the last pixel walked goes on to that end.
        const double length2 = dx * dx + dy * dy, half = 0.5 / std::max(std::fabs(dx), std::fabs(dy));
        auto place = [&](const Walked& w) { return ((w.x - p.X) * dx + (w.y - p.Y) * dy) / length2; };
        const std::size_t n = walked.size();
        for (std::size_t i = 0; i < n;) {
            if (!walked[i].shown) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j + 1 < n && walked[j + 1].shown)
                ++j;
            const double t0 = i == 0 ? 0.0 : std::max(place(walked[i]) - half, 0.0);
            const double t1 = j + 1 == n ? 1.0 : std::min(place(walked[j]) + half, 1.0);
            stroke(px + t0 * dx, py + t0 * dy, px + t1 * dx, py + t1 * dy);
            i = j + 1;
        }
    };
    // Row by row, as the plain lines go: a row's segments, then those down to it.
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    for (std::size_t first = 0; first < count; first += columns) {
        for (std::size_t k = first; k + 1 < first + columns; ++k)
            segment(k, k + 1);
        if (first > 0)
            for (std::size_t k = first; k < first + columns; ++k)
                segment(k - columns, k);
    }
    const std::uint32_t colour = 0xFF000000u | (look.pen.Color() & 0xFFFFFFu);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* const row = cover + std::ptrdiff_t(y) * width;
        std::uint32_t* const line = target.pixels + std::ptrdiff_t(y) * target.perLine;
        for (int x = 0; x < width; ++x)
            if (const std::uint32_t c = row[x])
                line[x] = TCoverage::Over(colour, c, line[x]);
    }
}

}  // namespace varnel
