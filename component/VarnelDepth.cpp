// TVarnel's depth: the setting, the buffer, depth-tested lines, and the mesh styles that hide.
#include "Varnel.h"

#include "Canvas.h"
#include "Exceptions.h"

#include <algorithm>
#include <cmath>
#include <optional>

void TVarnel::SetDepthTest(bool value)
{
    depthTest_ = value;
    depthCurrent_ = false;
}

TDepthBuffer& TVarnel::DepthFor(const TPixelTarget& target)
{
    // A resized layer starts empty, and so does its depth.
    if (!depthCurrent_ || depth_.Width() != target.width || depth_.Height() != target.height) {
        depth_.Reset(target.width, target.height);
        depthCurrent_ = true;
    }
    return depth_;
}

// In double: depth needs no more, and the pixels themselves come from the exact projection. The
// vertex sits at the centre of its pixel, where the lines through it are drawn, so that faces and
// lines are compared on the same geometry (the drawn one) and a line's pixels lie within half a
// pixel of the edge of the faces it bounds.
TDepthVertex TVarnel::DepthVertex(const TPoint3D& P, TPoint pixel) const
{
    const TViewer& w = viewer_;
    const double x = double(P.X), y = double(P.Y), z = double(P.Z);
    const double ip = (double(w.Ix()) * x + double(w.Iy()) * y) + double(w.Iz()) * z;
    const double r = 1 / (double(w.Distance()) - ip);
    return {pixel.X + 0.5, pixel.Y + 0.5, r, ip * r, ip};
}

// The line's pixels not behind the depth buffer, in Pen's colour; false (nothing drawn) where the
// canvas cannot lend its pixels or the pen is not a solid one-pixel one.
bool TVarnel::DepthLine(TPoint from, TPoint to, const TDepthVertex& a, const TDepthVertex& b)
{
    TCanvas& canvas = Canvas();
    if (pen_.Style() != psSolid || pen_.Width() > 1 || canvas.Observed())
        return false;
    const std::optional<TPixelTarget> target = canvas.DirectTarget();
    if (!target)
        return false;
    TDepthBuffer& depth = DepthFor(*target);
    const std::uint32_t colour = 0xFF000000u | (pen_.Color() & 0xFFFFFFu);
    const TLineDepth line(a, b);
    ForLinePixels(target->width, target->height, from, to, [&](int x, int y, double) {
        // A shown pixel keeps its depth, so that a face drawn later does not cover it wrongly.
        double& stored = depth.At(x, y);
        if (const double z = line.At(x, y); !(z < stored)) {
            stored = z;
            target->pixels[y * target->perLine + x] = colour;
        }
    });
    return true;
}

namespace {

// The cells' two triangles: (r, c), (r, c + 1), (r + 1, c + 1) and (r, c), (r + 1, c + 1), (r + 1, c),
// with the cell's index r (columns - 1) + c; cells with a point left out are skipped.
template <class Visit>
void ForValidCells(int rows, int columns, const std::uint8_t* valid, Visit visit)
{
    const std::size_t n = std::size_t(columns);
    std::size_t cell = 0;
    for (int r = 0; r + 1 < rows; ++r)
        for (std::size_t a = std::size_t(r) * n, last = a + n - 1; a < last; ++a, ++cell)
            if (valid[a] & valid[a + 1] & valid[a + n] & valid[a + n + 1])
                visit(cell, a, a + 1, a + n, a + n + 1);
}

// The colours of a filled mesh: the map at 256 heights, each channel scaled by a light from 0.35
// (a cell seen edge-on) to 1 (one facing the eye), in 1/256.
class TCellColours {
public:
    TCellColours(TColourMap map, double low, double high, double ix, double iy, double iz)
        : low_(low), scale_(high > low ? 255 / (high - low) : 0), ix_(ix), iy_(iy), iz_(iz),
          eyeLength_(std::sqrt(ix * ix + iy * iy + iz * iz))
    {
        for (int k = 0; k < 256; ++k)
            base_[k] = MapColour(map, k / 255.0);
    }
    // A cell by its corners a, b (along the row), d (down the column) and e (diagonally across):
    // lit by the normal of its diagonals, coloured by its mean height.
    std::uint32_t operator()(const TPoint3D& A, const TPoint3D& B, const TPoint3D& D, const TPoint3D& E) const
    {
        const double ux = double(E.X) - double(A.X), uy = double(E.Y) - double(A.Y), uz = double(E.Z) - double(A.Z);
        const double vx = double(D.X) - double(B.X), vy = double(D.Y) - double(B.Y), vz = double(D.Z) - double(B.Z);
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz) * eyeLength_;
        const double facing = length > 0 ? std::fabs(nx * ix_ + ny * iy_ + nz * iz_) / length : 1;
        const double height = ((double(A.Z) + double(B.Z)) + (double(D.Z) + double(E.Z))) * 0.25;
        const double level = std::clamp((height - low_) * scale_, 0.0, 255.0);
        const TColor base = base_[int(level + 0.5)];
        const std::uint32_t light = std::uint32_t(89.6 + 166.4 * std::min(facing, 1.0) + 0.5);  // 0.35..1 of 256
        auto channel = [&](int shift) { return ((base >> shift & 0xFFu) * light + 128) >> 8 << shift; };
        return 0xFF000000u | channel(16) | channel(8) | channel(0);
    }

private:
    double low_, scale_, ix_, iy_, iz_, eyeLength_;
    TColor base_[256];
};

}  // namespace

void TVarnel::DrawMeshDepth(const TMeshView& mesh, TMeshStyle style)
{
    viewer_.UpdateAxes();  // a viewer that cannot be used is a fault, not a mesh to leave out
    UpdateScale();
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    pixels_.resize(count);
    refused_.resize(count);
    valid_.resize(count);
    vertices_.resize(count);
    if (!FastReady())
        try {
            Project(mesh(0, 0));
        } catch (const EMathError&) {
        }
    if (FastReady())
        for (int r = 0; r < mesh.rows; ++r)
            fast_.ProjectBlock(&mesh(r, 0), columns, 1, &pixels_[std::size_t(r) * columns],
                               &refused_[std::size_t(r) * columns]);
    else
        std::fill(refused_.begin(), refused_.end(), std::uint8_t(1));
    double low = INFINITY, high = -INFINITY;
    const double ix = double(viewer_.Ix()), iy = double(viewer_.Iy()), iz = double(viewer_.Iz());
    const double distance = double(viewer_.Distance());
    for (int row = 0; row < mesh.rows; ++row) {
        const TPoint3D* P = &mesh(row, 0);
        const std::size_t first = std::size_t(row) * columns;
        for (std::size_t c = 0, k = first; c < columns; ++c, ++k) {
            valid_[k] = 0;
            if (refused_[k])
                try {
                    pixels_[k] = ProjectChecked(P[c]);
                } catch (const EMathError&) {
                    continue;
                }
            // As DepthVertex, inline.
            const double x = double(P[c].X), y = double(P[c].Y), z = double(P[c].Z);
            const double ip = (ix * x + iy * y) + iz * z;
            const double r = 1 / (distance - ip);
            vertices_[k] = {pixels_[k].X + 0.5, pixels_[k].Y + 0.5, r, ip * r, ip};
            if (!(r > 0) || !std::isfinite(ip))
                continue;  // in or behind the eye's plane
            valid_[k] = 1;
            low = std::min(low, z);
            high = std::max(high, z);
        }
    }
    TCanvas& canvas = Canvas();
    const bool filled = style == TMeshStyle::Filled || style == TMeshStyle::FilledWireframe;
    const bool lines = style != TMeshStyle::Filled;
    const bool dashed = style == TMeshStyle::HiddenDashed;
    const TCellColours cellColour(colourMap_, low, high, ix, iy, iz);
    auto colourOf = [&](std::size_t a) {
        const TPoint3D* A = &mesh(int(a / columns), int(a % columns));
        return cellColour(A[0], A[1], A[mesh.rowStride], A[mesh.rowStride + 1]);
    };
    const std::optional<TPixelTarget> target =
        canvas.Observed() ? std::nullopt : canvas.DirectTarget();
    if (!target) {
        // A vector or scaled target: the cells as polygons from far to near, then the lines' visible
        // runs as lines (what shows decided first: it may be refused).
        if (lines)
            PrepareMeshLinesVector(mesh);
        if (filled) {
            struct Cell {
                double depth;
                std::size_t a, b, c;
            };
            std::vector<Cell> cells;
            ForValidCells(mesh.rows, mesh.columns, valid_.data(),
                          [&](std::size_t, std::size_t a, std::size_t b, std::size_t d, std::size_t e) {
                              for (const auto& [p, q] : {std::pair{b, e}, std::pair{e, d}})
                                  cells.push_back({vertices_[a].z + vertices_[p].z + vertices_[q].z, a, p, q});
                          });
            std::stable_sort(cells.begin(), cells.end(), [](const Cell& x, const Cell& y) { return x.depth < y.depth; });
            // The canvas's brush comes back as it was: later text's background follows it, and on
            // a layer the cells leave it alone.
            const TBrush brush = canvas.Brush();
            canvas.Pen().SetStyle(psClear);
            canvas.Brush().SetStyle(bsSolid);
            for (const Cell& cell : cells) {
                canvas.Brush().SetColor(colourOf(cell.a) & 0xFFFFFFu);
                const TPoint corners[3] = {pixels_[cell.a], pixels_[cell.b], pixels_[cell.c]};
                canvas.Polygon(corners);
            }
            canvas.Brush() = brush;
        }
        canvas.Pen() = pen_;
        if (lines)
            DrawMeshLinesVector(mesh, dashed);
        return;
    }
    TDepthBuffer* depth = &scratchDepth_;
    if (depthTest_)
        depth = &DepthFor(*target);
    else
        scratchDepth_.Reset(target->width, target->height);
    // Each segment's lift: half a pixel of the gentler slope of the two triangles along it. Its
    // pixels sample the faces up to half a pixel away, and near its ends those may be faces beyond
    // the ones it bounds, creased against them; the gentler slope, since a steep (edge-on) face
    // would lift it through whatever lies in front. A face left out does not count. The segment
    // from point k along its row at 2 k, down its column at 2 k + 1.
    if (lines)
        lifts_.assign(2 * count, 0.0f);
    float* const lifts = lifts_.data();
    auto bound = [](float& lift, double slope) {
        const float half = float(0.5 * slope);
        lift = lift > 0 && half > 0 ? std::min(lift, half) : std::max(lift, half);
    };
    const TPixelTarget* paint = filled ? &*target : nullptr;
    ForValidCells(mesh.rows, mesh.columns, valid_.data(),
                  [&](std::size_t, std::size_t a, std::size_t b, std::size_t d, std::size_t e) {
                      const TDepthVertex &A = vertices_[a], &B = vertices_[b], &D = vertices_[d], &E = vertices_[e];
                      // Most cells of a dense mesh fall on a pixel or a line of pixels: no area, nothing to draw.
                      const double ex = E.x - A.x, ey = E.y - A.y;
                      const bool first = (B.x - A.x) * ey - (B.y - A.y) * ex != 0;
                      const bool second = ex * (D.y - A.y) - ey * (D.x - A.x) != 0;
                      if (!first && !second)
                          return;
                      const std::uint32_t colour = filled ? colourOf(a) : 0;
                      const double s1 = first ? DepthTriangleOfValid(*depth, paint, A, B, E, colour, 0) : 0;
                      const double s2 = second ? DepthTriangleOfValid(*depth, paint, A, E, D, colour, 0) : 0;
                      if (lines) {
                          bound(lifts[2 * a], s1);      // a-b, along the row
                          bound(lifts[2 * b + 1], s1);  // b-e, down the column
                          bound(lifts[2 * a + 1], s2);  // a-d
                          bound(lifts[2 * d], s2);      // d-e
                      }
                  });
    if (!lines)
        return;
    canvas.Pen() = pen_;
    const std::uint32_t colour = 0xFF000000u | (pen_.Color() & 0xFFFFFFu);
    std::uint32_t* const pixels = target->pixels;
    const std::ptrdiff_t perLine = target->perLine;
    // A row at a time: its segments, then the column segments that end on it, so that the points
    // are read in order once. Each line keeps its own count of pixels, for the dashes.
    dashes_.assign(columns, 0);
    auto segment = [&](std::size_t from, std::size_t to, int& dash, double raise) {
        if (!(valid_[from] & valid_[to]))
            return;
        auto plot = [&](int x, int y, double z) {
            ++dash;
            double& stored = depth->At(x, y);
            if (!(z + raise < stored)) {
                stored = std::max(stored, z);
                pixels[y * perLine + x] = colour;
            } else if (dashed && dash / 4 % 2 == 0) {
                pixels[y * perLine + x] = colour;
            }
        };
        const TPoint p = pixels_[from];
        if (p == pixels_[to]) {
            // Most segments of a dense mesh: one pixel, at the nearer point's depth. Its points lie
            // anywhere in the pixel, half a pixel each way from where their faces are drawn: twice
            // the lift.
            if (unsigned(p.X) < unsigned(target->width) && unsigned(p.Y) < unsigned(target->height)) {
                raise *= 2;
                plot(p.X, p.Y, std::max(vertices_[from].z, vertices_[to].z));
            }
            return;
        }
        const TLineDepth line(vertices_[from], vertices_[to]);
        ForLinePixels(target->width, target->height, p, pixels_[to], [&](int x, int y) { plot(x, y, line.At(x, y)); });
    };
    for (std::size_t first = 0; first < count; first += columns) {
        int dash = 0;
        for (std::size_t k = first; k + 1 < first + columns; ++k)
            segment(k, k + 1, dash, lifts[2 * k]);
        if (first > 0)
            for (std::size_t c = 0; c < columns; ++c)
                segment(first - columns + c, first + c, dashes_[c], lifts[2 * (first - columns + c) + 1]);
    }
}
