// TMeshRenderer's hiding styles on a smoothed layer (antialiasing on, the pixels lent for the
// canvas's own coverage).
//
// What shows is decided exactly as on a plain layer: the cells go into the depth buffer (and
// their colours into the layer) by the plain raster, so that neighbouring cells meet without a
// seam and hide what they hide there, and the lines' pixels are decided against that depth into
// a mask of their own.
//
// Filled cells: the surface's outline on screen (its border, its holes' and where it folds over)
// is antialiased. The triangles that turn one way on screen, each taken the way it turns, add up
// to their cover of each pixel, exactly where they do not lie over each other (and as whole where
// they do), and every edge between two of them cancels: the edges left are their outline; the
// same for those that turn the other way, and the surface covers the larger of the two (where it
// folds, its two sheets are one of each kind). A pixel then shows its cell's colour at that cover
// over what the layer held before the mesh, one the plain raster left out its neighbour's colour,
// unless something nearer holds the pixel. So the outline against the background is smooth;
// where the surface passes in front of itself it keeps the plain picture's hard edge.
//
// Lines: each segment is stroked with its exact coverage (TCoverage, the pen's width) where the
// plain picture shows it: whole where all its plain pixels show, else the stroke of each run of
// shown pixels along the stretch of the segment those pixels stand for; so a stroke inks nothing
// further than a pixel from a plain pixel of its own segment. The strokes' cover is gathered in a
// byte a pixel as an opaque colour's alpha gathers it, and the pen's colour goes over the layer
// once at that cover: the bytes of drawing them one by one, at a pass over the picture.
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
#include <utility>

namespace varnel {

bool TMeshRenderer::DrawSmooth(TCanvas& canvas, const TMeshLook& look, const TMeshEye& eye, const TProjectedMesh& mesh,
                               TMeshProjection& projection)
{
    const bool lines = look.style != TMeshStyle::Filled;
    const bool filled = look.style == TMeshStyle::Filled || look.style == TMeshStyle::FilledWireframe;
    if (lines && look.pen.Style() != psSolid)
        return false;
    const std::optional<TPixelTarget> target = canvas.SmoothTarget();
    if (!target)
        return false;
    const int width = target->width, height = target->height;
    if (std::int64_t(width) * height > TDepthBuffer::LargestPixels)
        TDepthBuffer::NoMemory(width, height);
    const std::size_t size = std::size_t(width) * std::size_t(height);
    try {
        if (lines)
            lineMask_.assign(size, 0);
        if (filled) {
            under_.resize(size);
            for (int y = 0; y < height; ++y)
                std::copy_n(target->pixels + std::ptrdiff_t(y) * target->perLine, width, under_.data() + std::size_t(y) * std::size_t(width));
        }
    } catch (const std::bad_alloc&) {
        lineMask_ = {};
        under_ = {};
        throw EOutOfResources("Not enough memory for the antialiasing of a picture of " + std::to_string(width) + " x "
                              + std::to_string(height) + " pixels");
    }
    const TPixelTarget mask{lineMask_.data(), width, width, height};
    DrawOnLayer(canvas, *target, look, eye, mesh, projection, lines ? &mask : nullptr);
    if (filled)
        DrawSmoothSilhouettes(*target, mesh);
    if (lines)
        DrawSmoothLines(*target, look, mesh);
    return true;
}

void TMeshRenderer::DrawSmoothSilhouettes(const TPixelTarget& target, const TProjectedMesh& mesh)
{
    const int width = target.width, height = target.height;
    const std::size_t rows = std::size_t(mesh.rows), columns = std::size_t(mesh.columns);
    if (rows < 2 || columns < 2)
        return;
    const TPoint* const pixels = mesh.pixels;
    const std::uint8_t* const valid = mesh.valid;
    // Each cell's triangles a b e and a e d: how they turn on screen (1, -1; 0 for a cell left out).
    const std::size_t cells = (rows - 1) * (columns - 1);
    cellTurns_.assign(2 * cells, 0);
    auto turn = [](TPoint o, TPoint u, TPoint v) {
        const std::int64_t cross = (std::int64_t(u.X) - o.X) * (std::int64_t(v.Y) - o.Y)
                                   - (std::int64_t(u.Y) - o.Y) * (std::int64_t(v.X) - o.X);
        return std::int8_t((cross > 0) - (cross < 0));
    };
    // A triangle of no area covers nothing whichever way it is taken: it turns as its neighbour
    // does (the cell's other one, else the last one met), so that its edges cancel theirs. Most
    // of a dense mesh's are such.
    std::int8_t last = 1;
    for (std::size_t r = 0; r + 1 < rows; ++r)
        for (std::size_t c = 0; c + 1 < columns; ++c) {
            const std::size_t a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            if (!(valid[a] & valid[b] & valid[d] & valid[e]))
                continue;
            std::int8_t* const t = cellTurns_.data() + 2 * (r * (columns - 1) + c);
            std::int8_t first = turn(pixels[a], pixels[b], pixels[e]), second = turn(pixels[a], pixels[e], pixels[d]);
            if (first == 0)
                first = second != 0 ? second : last;
            if (second == 0)
                second = first;
            t[0] = first, t[1] = second;
            last = second;
        }
    // The outline of the triangles that turn one way, each taken the way it turns, and apart that
    // of those that turn the other way: an edge between two that turn alike cancels, and what is
    // left runs around each kind's outline on screen (the surface's border, a hole's, and where it
    // folds over, which both kinds have). Apart, since where a surface folds its two sheets lie
    // over each other: each kind's cover is exact where its own sheets do not, and the surface's
    // is the larger of the two.
    auto add = [&](std::size_t from, std::size_t to, int forward, int backward) {
        if (forward == backward || pixels[from] == pixels[to])
            return;
        const TCoverageEdge ahead{pixels[from].X + 0.5, pixels[from].Y + 0.5, pixels[to].X + 0.5, pixels[to].Y + 0.5};
        const TCoverageEdge back{ahead.x2, ahead.y2, ahead.x1, ahead.y1};
        // Those turning one way run the edge as they turn; those turning the other, against it.
        if (const int w = (forward > 0) - (backward > 0))
            silhouette_[0].push_back(w > 0 ? ahead : back);
        if (const int w = (backward < 0) - (forward < 0))
            silhouette_[1].push_back(w > 0 ? ahead : back);
    };
    silhouette_[0].clear();
    silhouette_[1].clear();
    const std::size_t cellColumns = columns - 1;
    for (std::size_t r = 0; r < rows; ++r) {
        // The turns of the cells below the row (none after the last) and above it (none before the first).
        const std::int8_t* const below = r + 1 < rows ? cellTurns_.data() + 2 * r * cellColumns : nullptr;
        const std::int8_t* const above = r > 0 ? cellTurns_.data() + 2 * (r - 1) * cellColumns : nullptr;
        const std::size_t first = r * columns;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::size_t a = first + c;
            const bool right = c + 1 < columns;
            // Along the row: the cell below runs it from a to b, the cell above the other way.
            if (right)
                add(a, a + 1, below ? below[2 * c] : 0, above ? above[2 * c + 1] : 0);
            if (!below)
                continue;
            // Down the column: the cell to the right runs it from d to a, the one to the left the
            // other way; and the diagonal a e, between the cell's own two.
            const int second = right ? below[2 * c + 1] : 0;
            add(a + columns, a, second, c > 0 ? below[2 * c - 2] : 0);
            if (right)
                add(a, a + columns + 1, second, below[2 * c]);
        }
    }
    if (silhouette_[0].empty() && silhouette_[1].empty())
        return;
    const std::size_t size = std::size_t(width) * std::size_t(height);
    lineCover_.assign(size, 0);
    backCover_.assign(size, 0);
    if (!coverage_)
        coverage_ = std::make_unique<TCoverage>();
    coverage_->CoverEdges({lineCover_.data(), width, width, height}, silhouette_[0]);
    coverage_->CoverEdges({backCover_.data(), width, width, height}, silhouette_[1]);
    // A pixel the surface covers a part c of shows its colour at c over what was there before;
    // one the plain picture left out takes the colour of a neighbour it covered, unless something
    // nearer won the pixel (the depth holds it). Neighbours as the plain picture has them.
    const std::uint8_t* const cover = lineCover_.data();
    const std::uint8_t* const coverBack = backCover_.data();
    const std::uint32_t* const under = under_.data();
    const double* const depths = meshDepth_->Depths();
    plainRows_.resize(2 * std::size_t(width));
    std::uint32_t* above = plainRows_.data();
    std::uint32_t* here = above + width;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* const line = target.pixels + std::ptrdiff_t(y) * target.perLine;
        std::copy_n(line, width, here);
        const std::size_t row = std::size_t(y) * std::size_t(width);
        const std::uint32_t* const below = y + 1 < height ? line + target.perLine : nullptr;
        for (int x = 0; x < width; ++x) {
            const std::size_t k = row + std::size_t(x);
            const std::uint32_t c = std::max(cover[k], coverBack[k]);
            if (here[x] != under[k]) {
                if (c < 255)
                    line[x] = c ? TCoverage::Over(here[x], c, under[k]) : under[k];
                continue;
            }
            if (c == 0 || depths[k] != TDepthBuffer::Empty)
                continue;
            // The neighbours in a fixed order: left, right, above, below, then the corners'.
            std::uint32_t colour = 0;
            bool found = false;
            auto take = [&](std::uint32_t plain, std::size_t at) {
                if (!found && plain != under[at])
                    colour = plain, found = true;
            };
            const std::size_t up = k - std::size_t(width), down = k + std::size_t(width);
            if (x > 0)
                take(here[x - 1], k - 1);
            if (x + 1 < width)
                take(here[x + 1], k + 1);
            if (y > 0)
                take(above[x], up);
            if (below)
                take(below[x], down);
            if (y > 0 && x > 0)
                take(above[x - 1], up - 1);
            if (y > 0 && x + 1 < width)
                take(above[x + 1], up + 1);
            if (below && x > 0)
                take(below[x - 1], down - 1);
            if (below && x + 1 < width)
                take(below[x + 1], down + 1);
            if (found)
                line[x] = TCoverage::Over(colour, c, under[k]);
        }
        std::swap(above, here);
    }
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

void TMeshRenderer::DrawSmoothWireframe(const TPixelTarget& target, const TPoint* pixels, int rows, int columns,
                                        int penWidth, TColor colour)
{
    if (!coverage_)
        coverage_ = std::make_unique<TCoverage>();
    const DirectPixels layer{target.pixels, target.perLine, target.width, target.height};
    const std::uint32_t argb = 0xFF000000u | (colour & 0xFFFFFFu);
    const std::size_t n = std::size_t(columns);
    for (std::size_t r = 0; r < std::size_t(rows); ++r)
        coverage_->PixelPolyline(layer, pixels + r * n, n, 1, penWidth, argb);
    for (std::size_t c = 0; c < n; ++c)
        coverage_->PixelPolyline(layer, pixels + c, std::size_t(rows), std::ptrdiff_t(n), penWidth, argb);
}

}  // namespace varnel
