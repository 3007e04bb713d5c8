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
    return {pixel.X + 0.5, pixel.Y + 0.5, r, ip * r};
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

// The cells' two triangles: (r, c), (r, c + 1), (r + 1, c + 1) and (r, c), (r + 1, c + 1), (r + 1, c).
template <class Visit>
void ForCellTriangles(int rows, int columns, const std::uint8_t* valid, Visit visit)
{
    const std::size_t n = std::size_t(columns);
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const std::size_t a = std::size_t(r) * n + std::size_t(c), b = a + 1, d = a + n, e = d + 1;
            if (valid[a] && valid[b] && valid[d] && valid[e]) {
                visit(a, b, e);
                visit(a, e, d);
            }
        }
}

}  // namespace

void TVarnel::DrawMeshDepth(const TMeshView& mesh, TMeshStyle style)
{
    viewer_.UpdateAxes();  // a viewer that cannot be used is a fault, not a mesh to leave out
    UpdateScale();
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    pixels_.resize(count);
    refused_.resize(count);
    valid_.assign(count, 1);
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
    for (std::size_t k = 0; k < count; ++k) {
        const TPoint3D& P = mesh(int(k / columns), int(k % columns));
        if (refused_[k])
            try {
                pixels_[k] = ProjectChecked(P);
            } catch (const EMathError&) {
                valid_[k] = 0;
                continue;
            }
        vertices_[k] = DepthVertex(P, pixels_[k]);
        if (!(vertices_[k].r > 0) || !std::isfinite(vertices_[k].Depth())) {
            valid_[k] = 0;  // in or behind the eye's plane
            continue;
        }
        low = std::min(low, double(P.Z));
        high = std::max(high, double(P.Z));
    }
    TCanvas& canvas = Canvas();
    const bool filled = style == TMeshStyle::Filled || style == TMeshStyle::FilledWireframe;
    const bool lines = style != TMeshStyle::Filled;
    const bool dashed = style == TMeshStyle::HiddenDashed;
    // Light from the eye: the cell's brightness follows how squarely it faces the viewer.
    const double ix = double(viewer_.Ix()), iy = double(viewer_.Iy()), iz = double(viewer_.Iz());
    const double eyeLength = std::sqrt(ix * ix + iy * iy + iz * iz);
    auto cellColour = [&](std::size_t a, std::size_t b, std::size_t c) {
        const TPoint3D& A = mesh(int(a / columns), int(a % columns));
        const TPoint3D& B = mesh(int(b / columns), int(b % columns));
        const TPoint3D& C = mesh(int(c / columns), int(c % columns));
        const double ux = double(B.X - A.X), uy = double(B.Y - A.Y), uz = double(B.Z - A.Z);
        const double vx = double(C.X - A.X), vy = double(C.Y - A.Y), vz = double(C.Z - A.Z);
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz) * eyeLength;
        const double facing = length > 0 ? std::fabs(nx * ix + ny * iy + nz * iz) / length : 1;
        const double height = (double(A.Z + B.Z + C.Z) / 3 - low) / (high > low ? high - low : 1);
        const TColor base = MapColour(colourMap_, height);
        const double light = 0.35 + 0.65 * facing;
        auto channel = [&](int shift) { return std::uint32_t(std::lround(double(base >> shift & 0xFF) * light)) << shift; };
        return 0xFF000000u | channel(16) | channel(8) | channel(0);
    };
    const std::optional<TPixelTarget> target =
        canvas.Observed() ? std::nullopt : canvas.DirectTarget();
    if (!target) {
        // A vector or scaled target: the cells as polygons from far to near, then the lines whole.
        if (filled) {
            struct Cell {
                double depth;
                std::size_t a, b, c;
            };
            std::vector<Cell> cells;
            ForCellTriangles(mesh.rows, mesh.columns, valid_.data(), [&](std::size_t a, std::size_t b, std::size_t c) {
                cells.push_back({vertices_[a].Depth() + vertices_[b].Depth() + vertices_[c].Depth(), a, b, c});
            });
            std::stable_sort(cells.begin(), cells.end(), [](const Cell& x, const Cell& y) { return x.depth < y.depth; });
            canvas.Pen().SetStyle(psClear);
            canvas.Brush().SetStyle(bsSolid);
            for (const Cell& cell : cells) {
                canvas.Brush().SetColor(cellColour(cell.a, cell.b, cell.c) & 0xFFFFFFu);
                const TPoint corners[3] = {pixels_[cell.a], pixels_[cell.b], pixels_[cell.c]};
                canvas.Polygon(corners);
            }
            canvas.Brush() = brush_;
        }
        canvas.Pen() = pen_;
        if (lines)
            for (int pass = 0; pass < 2; ++pass) {
                const int outer = pass == 0 ? mesh.rows : mesh.columns, inner = pass == 0 ? mesh.columns : mesh.rows;
                for (int l = 0; l < outer; ++l)
                    for (int k = 1; k < inner; ++k) {
                        const std::size_t from = pass == 0 ? std::size_t(l) * columns + std::size_t(k - 1)
                                                           : std::size_t(k - 1) * columns + std::size_t(l);
                        const std::size_t to = pass == 0 ? from + 1 : from + columns;
                        if (valid_[from] && valid_[to]) {
                            canvas.MoveTo(pixels_[from].X, pixels_[from].Y);
                            canvas.LineTo(pixels_[to].X, pixels_[to].Y);
                        }
                    }
            }
        return;
    }
    TDepthBuffer* depth = &scratchDepth_;
    if (depthTest_)
        depth = &DepthFor(*target);
    else
        scratchDepth_.Reset(target->width, target->height);
    // Each triangle's slope, the first of cell (r, c)'s at 2 (r (columns - 1) + c), for its lines.
    const std::size_t cells = mesh.rows > 1 && mesh.columns > 1 ? std::size_t(mesh.rows - 1) * (columns - 1) : 0;
    slopes_.assign(2 * cells, 0.0);
    ForCellTriangles(mesh.rows, mesh.columns, valid_.data(), [&](std::size_t a, std::size_t b, std::size_t c) {
        const std::size_t cell = a / columns * (columns - 1) + a % columns;
        slopes_[2 * cell + (b == a + 1 ? 0 : 1)] =
            DepthTriangle(*depth, filled ? &*target : nullptr, vertices_[a], vertices_[b], vertices_[c],
                          filled ? cellColour(a, b, c) : 0, 0);
    });
    // A segment's lift: half a pixel of the gentler slope of the two triangles along it, (a, b, e)
    // of the cell below or right of it and (a, e, d) of the one above or left. Its pixels sample
    // the faces up to half a pixel away, and near its ends those may be faces beyond the ones it
    // bounds, creased against them; the gentler slope, since a steep (edge-on) face would lift it
    // through whatever lies in front.
    auto lift = [&](int pass, int line, int k) {
        const int r = pass == 0 ? line : k, c = pass == 0 ? k : line;
        auto slope = [&](int cr, int cc, int which) {
            return cr >= 0 && cc >= 0 && cr + 1 < mesh.rows && cc + 1 < mesh.columns
                       ? slopes_[2 * (std::size_t(cr) * (columns - 1) + std::size_t(cc)) + std::size_t(which)]
                       : 0.0;
        };
        const double s1 = pass == 0 ? slope(r, c, 0) : slope(r, c, 1), s2 = pass == 0 ? slope(r - 1, c, 1) : slope(r, c - 1, 0);
        return 0.5 * (s1 > 0 && s2 > 0 ? std::min(s1, s2) : std::max(s1, s2));
    };
    if (!lines)
        return;
    canvas.Pen() = pen_;
    const std::uint32_t colour = 0xFF000000u | (pen_.Color() & 0xFFFFFFu);
    for (int pass = 0; pass < 2; ++pass) {
        const int outer = pass == 0 ? mesh.rows : mesh.columns, inner = pass == 0 ? mesh.columns : mesh.rows;
        for (int l = 0; l < outer; ++l) {
            int dash = 0;  // pixels along the line, for the hidden parts' dashes
            for (int k = 1; k < inner; ++k) {
                const std::size_t from = pass == 0 ? std::size_t(l) * columns + std::size_t(k - 1)
                                                   : std::size_t(k - 1) * columns + std::size_t(l);
                const std::size_t to = pass == 0 ? from + 1 : from + columns;
                if (!valid_[from] || !valid_[to])
                    continue;
                const TDepthVertex& a = vertices_[from];
                const TDepthVertex& b = vertices_[to];
                const TLineDepth line(a, b);
                const double raise = lift(pass, l, k - 1);
                ForLinePixels(target->width, target->height, pixels_[from], pixels_[to], [&](int x, int y, double) {
                    ++dash;
                    double& stored = depth->At(x, y);
                    if (const double z = line.At(x, y); !(z + raise < stored)) {
                        stored = std::max(stored, z);
                        target->pixels[y * target->perLine + x] = colour;
                    } else if (dashed && dash / 4 % 2 == 0) {
                        target->pixels[y * target->perLine + x] = colour;
                    }
                });
            }
        }
    }
}
