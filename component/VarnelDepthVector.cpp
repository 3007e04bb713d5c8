// TVarnel's hiding mesh styles where the canvas cannot lend its pixels (a vector file, a scaled or
// smoothed layer).
//
// Lines: each segment's pixels are decided against the mesh's own cells as on a layer, and each
// run of drawn pixels goes to the canvas as one line, so that a vector picture holds the visible
// parts of the lines as lines, and a line that shows whole is drawn whole.
//
// Cells: polygons from far to near (the painter's order), each in its cell's colour. A cell whose
// two triangles make one convex quadrilateral (not folded over its diagonal) is that one
// quadrilateral; a polygon under a hundredth of a square pixel is left out. Where the target takes
// positions finer than a pixel (a painter's: SVG, PDF), corners lie where the projection puts them
// before it truncates to pixels, and each polygon reaches under the neighbours drawn after it:
// a viewer that smooths edges covers the pixels of a shared edge twice, first by the far polygon
// then by the near one, so that no background shows through as a seam. Only edges shared with a
// neighbour on their other side reach out, by a fixed overlap, which the nearer neighbour hides;
// a silhouette, a fold or the mesh's own border keeps its place.
#include "Varnel.h"

#include "Canvas.h"
#include "DepthRaster.h"
#include "DirectLine.h"
#include "Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace varnel {

namespace {

// The depth's own limit, and past this many a side the walk's coordinates (26.6 fixed point) would
// overflow.
constexpr std::int64_t LargestDepth = TDepthBuffer::LargestPixels;
constexpr int LargestSide = 1 << 24;

struct Walked {
    int x, y;
    bool drawn;
};

// How far, in pixels, a cell reaches under a nearer neighbour that is drawn after it: past the
// pixels its shared edge crosses at the sizes a picture is viewed at.
constexpr double Overlap = 0.5;
// A polygon smaller than this, in square pixels, is left out.
constexpr double SmallestArea = 0.01;
// No rank: a polygon that is not drawn.
constexpr std::uint32_t Undrawn = std::numeric_limits<std::uint32_t>::max();

double Cross(TFinePoint o, TFinePoint a, TFinePoint b) { return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X); }

// One polygon of a filled mesh: a cell (by its first corner) whole, or one of its triangles.
struct CellPiece {
    double depth;        // the mean I.P of its corners: smaller is farther
    std::uint32_t cell;  // its first corner
    std::uint8_t part;   // 0: the quadrilateral, or the triangle a b e; 1: the triangle a e d
    std::uint8_t corners;
};

// The points moved out by offsets[k] across edge k (from point k to the next), each corner where
// its two moved edges meet, never further than twice the overlap. points: convex, any orientation.
void Reach(TFinePoint* points, int n, const double* offsets)
{
    TFinePoint centre{};
    for (int k = 0; k < n; ++k)
        centre.X += points[k].X / n, centre.Y += points[k].Y / n;
    double nx[4], ny[4];
    for (int k = 0; k < n; ++k) {
        const TFinePoint u = points[k], v = points[(k + 1) % n];
        const double ex = v.X - u.X, ey = v.Y - u.Y, length = std::hypot(ex, ey);
        nx[k] = length > 0 ? ey / length : 0;
        ny[k] = length > 0 ? -ex / length : 0;
        if (nx[k] * (centre.X - u.X) + ny[k] * (centre.Y - u.Y) > 0)
            nx[k] = -nx[k], ny[k] = -ny[k];
    }
    TFinePoint moved[4];
    for (int k = 0; k < n; ++k) {
        const int before = (k + n - 1) % n;
        const double o1 = offsets[before], o2 = offsets[k];
        moved[k] = points[k];
        if (o1 == 0 && o2 == 0)
            continue;
        const double det = nx[before] * ny[k] - ny[before] * nx[k];
        double dx, dy;
        if (std::fabs(det) < 1e-9) {  // the edges in one line
            dx = nx[k] * std::max(o1, o2);
            dy = ny[k] * std::max(o1, o2);
        } else {
            dx = (o1 * ny[k] - ny[before] * o2) / det;
            dy = (nx[before] * o2 - o1 * nx[k]) / det;
        }
        const double length = std::hypot(dx, dy), longest = 2 * Overlap;
        if (length > longest)
            dx *= longest / length, dy *= longest / length;
        moved[k].X += dx;
        moved[k].Y += dy;
    }
    std::copy(moved, moved + n, points);
}

// Whether b is a's pixel or one of its eight neighbours.
bool Beside(TPoint a, TPoint b)
{
    return std::uint64_t(std::int64_t(b.X) - a.X + 1) <= 2u && std::uint64_t(std::int64_t(b.Y) - a.Y + 1) <= 2u;
}

}  // namespace

void TVarnel::PrepareMeshLinesVector(const TMeshView& mesh)
{
    const TPoint extent = Extent();
    const int width = std::max(extent.X, 0), height = std::max(extent.Y, 0);
    if (std::int64_t(width) * height > LargestDepth || width > LargestSide || height > LargestSide)
        throw EOutOfResources("Not enough memory for the depth of a picture of " + std::to_string(width) + " x "
                              + std::to_string(height) + " pixels");
    TDepthBuffer& depth = scratchDepth_;
    depth.Reset(width, height);
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    // The cells' depth and each segment's lift, as the layer's drawing finds them (see there).
    lifts_.assign(2 * count, 0.0f);
    float* const lifts = lifts_.data();
    auto bound = [](float& lift, double slope) {
        const float half = float(0.5 * slope);
        lift = lift > 0 && half > 0 ? std::min(lift, half) : std::max(lift, half);
    };
    ForValidCells(mesh.rows, mesh.columns, valid_.data(), [&](std::size_t a, std::size_t b, std::size_t d, std::size_t e) {
        const TDepthVertex &A = vertices_[a], &B = vertices_[b], &D = vertices_[d], &E = vertices_[e];
        const double ex = E.x - A.x, ey = E.y - A.y;
        const bool first = (B.x - A.x) * ey - (B.y - A.y) * ex != 0;
        const bool second = ex * (D.y - A.y) - ey * (D.x - A.x) != 0;
        const double s1 = first ? DepthTriangleOfValid(depth, nullptr, A, B, E, 0, 0) : 0;
        const double s2 = second ? DepthTriangleOfValid(depth, nullptr, A, E, D, 0, 0) : 0;
        bound(lifts[2 * a], s1);
        bound(lifts[2 * b + 1], s1);
        bound(lifts[2 * a + 1], s2);
        bound(lifts[2 * d], s2);
    });
}

void TVarnel::DrawMeshLinesVector(const TMeshView& mesh, bool dashed)
{
    TDepthBuffer& depth = scratchDepth_;
    const int width = depth.Width(), height = depth.Height();
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    const float* const lifts = lifts_.data();
    TCanvas& canvas = Canvas();
    std::vector<Walked> walked;
    // The last pixel a run ended on.
    TPoint inked{};
    bool anyInked = false;
    auto draw = [&](TPoint a, TPoint b) {
        canvas.MoveTo(a.X, a.Y);
        canvas.LineTo(b.X, b.Y);
        inked = b;
        anyInked = true;
    };
    // A segment's pixels decided in the walk's order (its dashes counted so), then its runs drawn
    // from its first point towards its last. A run from the first pixel in the picture starts at
    // the point itself, and one to the last ends there: runs through a point then join into one
    // path, and a segment cut at the picture's edge is cut by the canvas as a whole line would be.
    auto segment = [&](std::size_t from, std::size_t to, int& dash, double raise) {
        if (!(valid_[from] & valid_[to]))
            return;
        walked.clear();
        auto plot = [&](int x, int y, double z) {
            ++dash;
            double& stored = depth.At(x, y);
            bool drawn = true;
            if (!(z + raise < stored))
                stored = std::max(stored, z);
            else
                drawn = dashed && dash / 4 % 2 == 0;
            walked.push_back({x, y, drawn});
        };
        const TPoint p = pixels_[from], q = pixels_[to];
        if (p == q) {
            // One pixel, at the nearer point's depth, with twice the lift (as on a layer).
            if (unsigned(p.X) < unsigned(width) && unsigned(p.Y) < unsigned(height)) {
                raise *= 2;
                plot(p.X, p.Y, std::max(vertices_[from].z, vertices_[to].z));
            }
        } else {
            const TLineDepth line(vertices_[from], vertices_[to]);
            if (ForLinePixels(width, height, p, q, [&](int x, int y) { plot(x, y, line.At(x, y)); }))
                std::reverse(walked.begin(), walked.end());
        }
        const std::size_t n = walked.size();
        for (std::size_t i = 0; i < n;) {
            if (!walked[i].drawn) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j + 1 < n && walked[j + 1].drawn)
                ++j;
            TPoint a{walked[i].x, walked[i].y}, b{walked[j].x, walked[j].y};
            if (i == 0)
                a = p;
            if (j + 1 == n)
                b = q;
            if (a == b) {
                // A line of no length leaves no mark on a painter (Qt's and PDF viewers'): a lone
                // pixel joins the last run if that ended beside it, or takes in its neighbour
                // along the segment.
                if (anyInked && Beside(inked, a)) {
                    if (inked != a)
                        draw(inked, a);
                    i = j + 1;
                    continue;
                }
                if (j + 1 < n)
                    b = {walked[j + 1].x, walked[j + 1].y};
                else if (i > 0)
                    a = {walked[i - 1].x, walked[i - 1].y};
                else
                    b = {a.X == std::numeric_limits<int>::max() ? a.X - 1 : a.X + 1, a.Y};
            }
            draw(a, b);
            i = j + 1;
        }
    };
    // Line by line, rows then columns, so that a line that shows whole is one stroke.
    for (std::size_t first = 0; first < count; first += columns) {
        int dash = 0;
        for (std::size_t k = first; k + 1 < first + columns; ++k)
            segment(k, k + 1, dash, lifts[2 * k]);
    }
    for (std::size_t c = 0; c < columns; ++c) {
        int dash = 0;
        for (std::size_t k = c; k + columns < count; k += columns)
            segment(k, k + columns, dash, lifts[2 * k + 1]);
    }
}

void TVarnel::PrepareFinePoints(const TMeshView& mesh, bool fine)
{
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    finePoints_.resize(count);
    const TViewer& w = viewer_;
    const double distance = double(w.Distance()), jx = double(w.Jx()), jy = double(w.Jy()), kx = double(w.Kx()),
                 ky = double(w.Ky()), kz = double(w.Kz()), minX = double(minX_), maxY = double(maxY_),
                 scale = double(scale_);
    for (std::size_t k = 0; k < count; ++k) {
        if (!valid_[k])
            continue;
        TFinePoint& at = finePoints_[k];
        at = {pixels_[k].X + 0.5, pixels_[k].Y + 0.5};
        if (!fine)
            continue;
        // The projection's formulas before truncation, in double: a hundredth of a pixel needs no
        // more. A pixel is the square its point's exact position truncates into.
        const TPoint3D& P = mesh(int(k / columns), int(k % columns));
        const double x = double(P.X), y = double(P.Y), z = double(P.Z);
        const double r = 1 / (distance - depthZ_[k]);
        const TFinePoint exact{(r * (jx * x + jy * y) - minX) * scale, (maxY - r * (kx * x + ky * y + kz * z)) * scale};
        if (std::isfinite(exact.X) && std::isfinite(exact.Y))
            at = exact;
    }
}

void TVarnel::DrawMeshCellsVector(const TMeshView& mesh, const std::function<std::uint32_t(std::size_t)>& colourOf)
{
    TCanvas& canvas = Canvas();
    const std::size_t columns = std::size_t(mesh.columns), rows = std::size_t(mesh.rows), count = rows * columns;
    if (count >= Undrawn)
        throw EOutOfResources("Not enough memory for the cells of a mesh of " + std::to_string(count) + " points");
    const bool fine = canvas.TakesFinePoints();
    PrepareFinePoints(mesh, fine);
    const TFinePoint* const at = finePoints_.data();

    std::vector<CellPiece> pieces;
    ForValidCells(mesh.rows, mesh.columns, valid_.data(), [&](std::size_t a, std::size_t b, std::size_t d, std::size_t e) {
        const TFinePoint A = at[a], B = at[b], D = at[d], E = at[e];
        const std::uint32_t cell = std::uint32_t(a);
        // Around the quadrilateral a b e d: turning one way at every corner, it is convex and not
        // folded (its triangles face the same way).
        const double turns[4] = {Cross(A, B, E), Cross(B, E, D), Cross(E, D, A), Cross(D, A, B)};
        const bool convex = (turns[0] > 0 && turns[1] > 0 && turns[2] > 0 && turns[3] > 0)
                            || (turns[0] < 0 && turns[1] < 0 && turns[2] < 0 && turns[3] < 0);
        if (convex) {
            if (0.5 * std::fabs(Cross(A, E, D) + Cross(A, B, E)) >= SmallestArea)
                pieces.push_back({(depthZ_[a] + depthZ_[b] + depthZ_[d] + depthZ_[e]) / 4, cell, 0, 4});
            return;
        }
        if (0.5 * std::fabs(Cross(A, B, E)) >= SmallestArea)
            pieces.push_back({(depthZ_[a] + depthZ_[b] + depthZ_[e]) / 3, cell, 0, 3});
        if (0.5 * std::fabs(Cross(A, E, D)) >= SmallestArea)
            pieces.push_back({(depthZ_[a] + depthZ_[e] + depthZ_[d]) / 3, cell, 1, 3});
    });
    std::sort(pieces.begin(), pieces.end(), [](const CellPiece& x, const CellPiece& y) {
        return x.depth != y.depth ? x.depth < y.depth : x.cell != y.cell ? x.cell < y.cell : x.part < y.part;
    });
    // Each piece's place in the drawing, by cell and part (a quadrilateral at both parts).
    std::vector<std::uint32_t> rank;
    if (fine) {
        rank.assign(2 * count, Undrawn);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const CellPiece& piece = pieces[k];
            rank[2 * std::size_t(piece.cell) + piece.part] = std::uint32_t(k);
            if (piece.corners == 4)
                rank[2 * std::size_t(piece.cell) + 1] = std::uint32_t(k);
        }
    }
    const TPoint extent = Extent();
    // The canvas's brush comes back as it was: later text's background follows it, and on a layer
    // the cells leave it alone.
    const TBrush brush = canvas.Brush();
    canvas.Pen().SetStyle(psClear);
    canvas.Brush().SetStyle(bsSolid);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const CellPiece& piece = pieces[k];
        const std::size_t a = piece.cell, b = a + 1, d = a + columns, e = d + 1;
        const std::size_t row = a / columns, column = a % columns;
        // The corners, and across each edge (from a corner to the next) the neighbour's cell, its
        // part and its corner off the edge.
        struct Across {
            std::size_t cell;
            std::uint8_t part;
            std::size_t apex;
            bool exists;
        };
        const Across above{a - columns, 1, a - columns, row > 0};
        const Across right{a + 1, 1, e + 1, column + 2 < columns};
        const Across below{d, 0, e + columns, row + 2 < rows};
        const Across left{a - 1, 0, a - 1, column > 0};
        std::size_t corner[4];
        Across across[4];
        const int n = piece.corners;
        if (n == 4) {
            corner[0] = a, corner[1] = b, corner[2] = e, corner[3] = d;
            across[0] = above, across[1] = right, across[2] = below, across[3] = left;
        } else if (piece.part == 0) {
            corner[0] = a, corner[1] = b, corner[2] = e;
            across[0] = above, across[1] = right, across[2] = {a, 1, d, true};
        } else {
            corner[0] = a, corner[1] = e, corner[2] = d;
            across[0] = {a, 0, b, true}, across[1] = below, across[2] = left;
        }
        TPoint pixels[4];
        TFinePoint points[4];
        for (int j = 0; j < n; ++j) {
            pixels[j] = pixels_[corner[j]];
            points[j] = at[corner[j]];
        }
        if (fine) {
            TFinePoint centre{};
            for (int j = 0; j < n; ++j)
                centre.X += points[j].X / n, centre.Y += points[j].Y / n;
            double offsets[4] = {};
            for (int j = 0; j < n; ++j) {
                const Across& o = across[j];
                if (!o.exists || rank[2 * o.cell + o.part] == Undrawn || rank[2 * o.cell + o.part] <= k)
                    continue;
                // Folded over the edge, the neighbour would not hide the reach.
                const TFinePoint u = points[j], v = points[(j + 1) % n];
                const double inside = Cross(u, v, centre), beyond = Cross(u, v, at[o.apex]);
                if ((inside > 0 && beyond < 0) || (inside < 0 && beyond > 0))
                    offsets[j] = Overlap;
            }
            Reach(points, n, offsets);
            double left = points[0].X, right = left, top = points[0].Y, bottom = top;
            for (int j = 1; j < n; ++j) {
                left = std::min(left, points[j].X), right = std::max(right, points[j].X);
                top = std::min(top, points[j].Y), bottom = std::max(bottom, points[j].Y);
            }
            if (right < -1 || bottom < -1 || left > extent.X + 1 || top > extent.Y + 1)
                continue;  // outside the picture
        }
        canvas.Brush().SetColor(colourOf(a) & 0xFFFFFFu);
        canvas.FinePolygon(std::span<const TPoint>(pixels, std::size_t(n)), std::span<const TFinePoint>(points, std::size_t(n)));
    }
    canvas.Brush() = brush;
}

}  // namespace varnel
