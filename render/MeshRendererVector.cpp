// TMeshRenderer's hiding mesh styles where the canvas cannot lend its pixels (a vector file, a scaled or
// smoothed layer).
//
// Lines: each segment's pixels are decided against the mesh's own cells as on a layer, and each
// run of drawn pixels goes to the canvas as one line, so that a vector picture holds the visible
// parts of the lines as lines, and a line that shows whole is drawn whole. A run reaches into
// the pixel of its segment's end (which the walk may leave to the segments beside it) unless the
// layer leaves that pixel out, and a lone pixel's mark goes halfway to its neighbour: one pixel
// further, the line's cap would ink half a pixel two from the layer's line.
//
// Cells: polygons from far to near (the painter's order), each in its cell's colour. A cell whose
// two triangles make one convex quadrilateral (not folded over its diagonal) is that one
// quadrilateral; a polygon under a hundredth of a square pixel is left out. Where the target takes
// positions finer than a pixel (a painter's: SVG, PDF), corners lie where the projection puts them
// before it truncates to pixels, and the polygons overlap so that a viewer that smooths edges shows
// no seam: drawn alone, two polygons that share an edge each cover part of the pixels along it, and
// the background shows through between. So a polygon takes in, across each edge whose neighbour is
// drawn after it and lies beyond the edge, the neighbour's strip along that edge (1.5 pixels deep,
// clipped to the neighbour, and around a corner between two such edges the cell across it): the
// neighbour then covers all of it, and the picture keeps its outline. Across a fold (the neighbour
// on the same side, folded over the edge) nothing would hide a reach, and only a third of a pixel
// goes out, for the smoothed silhouette's sake. The overlap costs no style and few points: along a
// straight run of the mesh a reach adds none.
//
// Smooth shading keeps one colour a polygon, there being no pixels to blend across: the map at
// its corners' mean height, lit by the mean of their lights (TCellLight::PointLights), so that the
// light changes from cell to cell as gently as the normals around the points.
#include "MeshRenderer.h"

#include "CellShade.h"
#include "Reciprocal.h"

#include "Canvas.h"
#include "DirectLine.h"
#include "Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <span>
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

// Each run of drawn pixels of a walk, as visit(first, last) by their places in it.
template <class Visit>
void ForDrawnRuns(std::span<const Walked> walked, Visit visit)
{
    const std::size_t n = walked.size();
    for (std::size_t i = 0; i < n;) {
        if (!walked[i].drawn) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < n && walked[j + 1].drawn)
            ++j;
        visit(i, j);
        i = j + 1;
    }
}

// How far, in pixels, a cell reaches into a nearer neighbour that is drawn after it: past the
// pixels its shared edge crosses, whichever way the edge runs (1.5 > the square root of 2); and how
// far over a fold. The seam test in VectorFileTest.cpp weighs both.
constexpr double Overlap = 1.5;
constexpr double FoldReach = 0.35;
// A polygon smaller than this, in square pixels, is left out.
constexpr double SmallestArea = 0.01;
// No rank: a polygon that is not drawn.
constexpr std::uint32_t Undrawn = std::numeric_limits<std::uint32_t>::max();

double Cross(TFinePoint o, TFinePoint a, TFinePoint b) { return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X); }

// |b - a|: no hypot, whose care for overflow pixel coordinates (below 2^32) never need.
double Distance(TFinePoint a, TFinePoint b) { return std::sqrt((b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y)); }

// One polygon of a filled mesh: a cell (by its first corner) whole, or one of its triangles.
struct CellPiece {
    double depth;        // the mean I.P of its corners: smaller is farther
    std::uint32_t cell;  // its first corner
    std::uint8_t part;   // 0: the quadrilateral, or the triangle a b e; 1: the triangle a e d
    std::uint8_t corners;
};

// Where a reach across the edge from u to v ends on the neighbour's side from u towards w: at the
// overlap's distance from the edge's line, or at w if that is nearer.
TFinePoint ReachEnd(TFinePoint u, TFinePoint v, TFinePoint w)
{
    const double length = Distance(u, v);
    const double distance = length > 0 ? std::fabs(Cross(u, v, w)) / length : 0;
    if (distance <= Overlap)
        return w;
    const double t = Overlap / distance;
    return {u.X + t * (w.X - u.X), u.Y + t * (w.Y - u.Y)};
}

// Whether the quadrilateral (convex, or a triangle with a point twice) turns the way a polygon
// whose turn is sign does: no turn of it the other way.
bool SameTurn(double sign, std::initializer_list<TFinePoint> corners)
{
    const TFinePoint* q = corners.begin();
    const int n = int(corners.size());
    for (int k = 0; k < n; ++k) {
        const double turn = Cross(q[k], q[(k + 1) % n], q[(k + 2) % n]);
        if ((sign > 0 && turn < 0) || (sign < 0 && turn > 0))
            return false;
    }
    return true;
}

// Drops the points that lie within a fiftieth of a pixel of the line through their neighbours:
// a reach along a straight run of the mesh adds no point.
int Simplify(TFinePoint* points, int n)
{
    constexpr double Tolerance = 0.02;
    for (int k = 0; n > 3 && k < n;) {
        const TFinePoint before = points[(k + n - 1) % n], after = points[(k + 1) % n];
        const double length = Distance(before, after);
        if (length > 0 && std::fabs(Cross(before, after, points[k])) <= Tolerance * length) {
            std::copy(points + k + 1, points + n, points + k);
            --n;
        } else {
            ++k;
        }
    }
    return n;
}

// Whether b is a's pixel or one of its eight neighbours.
bool Beside(TPoint a, TPoint b)
{
    return std::uint64_t(std::int64_t(b.X) - a.X + 1) <= 2u && std::uint64_t(std::int64_t(b.Y) - a.Y + 1) <= 2u;
}

}  // namespace

void TMeshRenderer::PrepareLinesVector(TPoint extent, const TProjectedMesh& mesh)
{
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
    ForValidCells(mesh.rows, mesh.columns, mesh.valid, [&](std::size_t a, std::size_t b, std::size_t d, std::size_t e) {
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

void TMeshRenderer::KeepCellsDepth(TPoint extent, const TProjectedMesh& mesh)
{
    const int width = std::max(extent.X, 0), height = std::max(extent.Y, 0);
    if (std::int64_t(width) * height > LargestDepth)
        return;
    TDepthBuffer& depth = DepthOfSize(width, height);
    ForValidCells(mesh.rows, mesh.columns, mesh.valid, [&](std::size_t a, std::size_t b, std::size_t d, std::size_t e) {
        const TDepthVertex &A = vertices_[a], &B = vertices_[b], &D = vertices_[d], &E = vertices_[e];
        DepthTriangleOfValid(depth, nullptr, A, B, E, 0, 0);
        DepthTriangleOfValid(depth, nullptr, A, E, D, 0, 0);
    });
}

bool TMeshRenderer::DrawLineVector(TCanvas& canvas, TPoint extent, TPoint from, TPoint to, const TDepthVertex& a,
                                   const TDepthVertex& b)
{
    const TDepthBuffer* const depth = KeptDepth(extent);
    if (!depth)
        return false;
    std::vector<Walked> walked;
    bool hidden = false;
    const TLineDepth line(a, b);
    const bool walkedBack = ForLinePixels(extent.X, extent.Y, from, to, [&](int x, int y) {
        const bool drawn = !(line.At(x, y) < depth->At(x, y));
        hidden = hidden || !drawn;
        walked.push_back({x, y, drawn});
    });
    if (!hidden)
        return false;
    if (walkedBack)
        std::reverse(walked.begin(), walked.end());
    // Each run from its first pixel to its last, from the line's own end where it reaches one.
    ForDrawnRuns(walked, [&](std::size_t i, std::size_t j) {
        const TPoint start = i == 0 ? from : TPoint{walked[i].x, walked[i].y};
        const TPoint end = j + 1 == walked.size() ? to : TPoint{walked[j].x, walked[j].y};
        canvas.FineLine(start, end, {start.X + 0.5, start.Y + 0.5}, {end.X + 0.5, end.Y + 0.5});
    });
    return true;
}

void TMeshRenderer::DrawLinesVector(TCanvas& canvas, const TProjectedMesh& mesh, const TMeshProjection& projection,
                                    bool dashed)
{
    TDepthBuffer& depth = scratchDepth_;
    const int width = depth.Width(), height = depth.Height();
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    const float* const lifts = lifts_.data();
    // Where the target takes them, a run's ends lie on the segment between its points' true
    // positions: the ends of the segment itself, or where a pixel's centre falls on it.
    PrepareFinePoints(mesh, projection, canvas.TakesFinePoints());
    const TFinePoint* const at = finePoints_.data();
    TFinePoint from{}, to{};
    auto onSegment = [&](TPoint pixel) {
        const double dx = to.X - from.X, dy = to.Y - from.Y, length2 = dx * dx + dy * dy;
        const double t = length2 > 0 ? std::clamp(((pixel.X + 0.5 - from.X) * dx + (pixel.Y + 0.5 - from.Y) * dy) / length2, 0.0, 1.0) : 0.0;
        return TFinePoint{from.X + t * dx, from.Y + t * dy};
    };
    // Every segment's pixels decided first, in the order the runs are drawn in: a run that reaches
    // one of its segment's ends reaches into that end's pixel, which the walk may leave to the
    // segments beside it, and it may do so only where the layer draws the pixel or no walk decides
    // it. Reaching into a pixel the layer hides puts the line a pixel past the layer's, and its cap
    // half a pixel further.
    struct Decided {
        std::size_t first, last, begin, end;  // the segment's points, and its pixels in walked
    };
    std::vector<Walked> walked;
    std::vector<Decided> decided;
    // Per pixel: 0 walked by no segment, 1 walked and left out by every segment, 2 drawn.
    enum : std::uint8_t { Unwalked, LeftOut, Drawn };
    std::vector<std::uint8_t> shown(std::size_t(width) * std::size_t(height), Unwalked);
    auto decide = [&](std::size_t first, std::size_t last, bool alongRow, int& dash, double raise) {
        if (!(mesh.valid[first] & mesh.valid[last]))
            return;
        const std::size_t begin = walked.size();
        auto plot = [&](int x, int y, double z, double raised) {
            ++dash;
            double& stored = depth.At(x, y);
            bool drawn = true;
            if (!(raised < stored))
                stored = std::max(stored, z);
            else
                drawn = dashed && dash / 4 % 2 == 0;
            walked.push_back({x, y, drawn});
            std::uint8_t& state = shown[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            state = std::max(state, drawn ? std::uint8_t(Drawn) : std::uint8_t(LeftOut));
        };
        const TPoint p = mesh.pixels[first], q = mesh.pixels[last];
        const TDepthVertex &va = vertices_[first], &vb = vertices_[last];
        if (p == q) {
            // One pixel, at the nearer point's depth, with twice the lift (as on a layer).
            if (unsigned(p.X) < unsigned(width) && unsigned(p.Y) < unsigned(height)) {
                const double z = std::max(va.z, vb.z);
                plot(p.X, p.Y, z, z + 2 * raise);
            }
        } else {
            const TLineDepth line(va, vb);
            bool walkedBack;
            if (Beside(p, q)) {
                walkedBack = ForLinePixels(width, height, p, q, [&](int x, int y) {
                    const double z = line.At(x, y);
                    plot(x, y, z, z + raise);
                });
            } else {
                // Several pixels: raised by how far the faces climb to a pixel's centre where that
                // is more than the lift.
                TFaceRise faces(va.x, va.y, va.z, vb.x, vb.y, vb.z);
                AddMeshSegmentFaces(faces, first, first / columns, first % columns, alongRow, std::size_t(mesh.rows),
                                    columns, mesh.valid, [this](std::size_t k, double& x, double& y, double& z) {
                                        x = vertices_[k].x, y = vertices_[k].y, z = vertices_[k].z;
                                    });
                walkedBack = ForLinePixels(width, height, p, q, [&](int x, int y) {
                    const double t = line.Place(x, y), z = line.AtPlace(t);
                    double raised = z + raise;
                    if (raised < depth.At(x, y))
                        raised = z + std::max(raise, faces.Rise(line, x, y, t, z));
                    plot(x, y, z, raised);
                });
            }
            if (walkedBack)
                std::reverse(walked.begin() + std::ptrdiff_t(begin), walked.end());
        }
        decided.push_back({first, last, begin, walked.size()});
    };
    // Line by line, rows then columns, so that a line that shows whole is one stroke.
    for (std::size_t first = 0; first < count; first += columns) {
        int dash = 0;
        for (std::size_t k = first; k + 1 < first + columns; ++k)
            decide(k, k + 1, true, dash, lifts[2 * k]);
    }
    for (std::size_t c = 0; c < columns; ++c) {
        int dash = 0;
        for (std::size_t k = c; k + columns < count; k += columns)
            decide(k, k + columns, false, dash, lifts[2 * k + 1]);
    }
    // Whether a run may reach the segment's end at pixel p: not where the layer leaves it out.
    auto reachable = [&](TPoint p) {
        return !(unsigned(p.X) < unsigned(width) && unsigned(p.Y) < unsigned(height))
               || shown[std::size_t(p.Y) * std::size_t(width) + std::size_t(p.X)] != LeftOut;
    };
    // The last pixel a run ended on, and where.
    TPoint inked{};
    TFinePoint inkedAt{};
    bool anyInked = false;
    auto draw = [&](TPoint a, TPoint b, TFinePoint fa, TFinePoint fb) {
        if (fa == fb && a != b)  // a run of no length leaves no mark: its pixels' centres do
            fa = {a.X + 0.5, a.Y + 0.5}, fb = {b.X + 0.5, b.Y + 0.5};
        canvas.FineLine(a, b, fa, fb);
        inked = b;
        inkedAt = fb;
        anyInked = true;
    };
    // Each segment's runs from its first point towards its last. A run from the first pixel in the
    // picture starts at the point itself, and one to the last ends there: runs through a point
    // then join into one path, and a segment cut at the picture's edge is cut by the canvas as a
    // whole line would be.
    for (const Decided& segment : decided) {
        const Walked* const pixels = walked.data() + segment.begin;
        const std::size_t n = segment.end - segment.begin;
        const TPoint p = mesh.pixels[segment.first], q = mesh.pixels[segment.last];
        from = at[segment.first], to = at[segment.last];
        const bool reachFrom = reachable(p), reachTo = reachable(q);
        ForDrawnRuns(std::span<const Walked>(pixels, n), [&](std::size_t i, std::size_t j) {
            TPoint a{pixels[i].x, pixels[i].y}, b{pixels[j].x, pixels[j].y};
            TFinePoint fa = onSegment(a), fb = onSegment(b);
            if (i == 0 && reachFrom)
                a = p, fa = from;
            if (j + 1 == n && reachTo)
                b = q, fb = to;
            if (a == b) {
                // A line of no length leaves no mark on a painter (Qt's and PDF viewers'): a lone
                // pixel joins the last run if that ended beside it, or takes in its neighbour
                // along the segment, which the layer may leave out: halfway to it, so that the
                // cap ends at the neighbour's centre, not beyond it.
                if (anyInked && Beside(inked, a)) {
                    if (inked != a)
                        draw(inked, a, inkedAt, fa);
                    return;
                }
                auto halfway = [](TFinePoint u, TFinePoint v) { return TFinePoint{(u.X + v.X) / 2, (u.Y + v.Y) / 2}; };
                if (j + 1 < n) {
                    b = {pixels[j + 1].x, pixels[j + 1].y};
                    fb = halfway(fa, onSegment(b));
                } else if (i > 0) {
                    a = {pixels[i - 1].x, pixels[i - 1].y};
                    fa = halfway(onSegment(a), fb);
                } else {
                    b = {a.X == std::numeric_limits<int>::max() ? a.X - 1 : a.X + 1, a.Y};
                    fb = halfway(fa, {b.X + 0.5, b.Y + 0.5});
                }
            }
            draw(a, b, fa, fb);
        });
    }
}

void TMeshRenderer::PrepareFinePoints(const TProjectedMesh& mesh, const TMeshProjection& projection, bool fine)
{
    const std::size_t count = std::size_t(mesh.rows) * std::size_t(mesh.columns);
    finePoints_.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        if (mesh.valid[k])
            finePoints_[k] = fine ? projection.FinePosition(k) : TFinePoint{mesh.pixels[k].X + 0.5, mesh.pixels[k].Y + 0.5};
}

void TMeshRenderer::DrawCellsVector(TCanvas& canvas, TPoint extent, const TProjectedMesh& mesh,
                                    const TMeshProjection& projection, const TMeshLook& look, const TMeshEye& eye,
                                    double low, double high)
{
    const TCellLight cellLight(eye.ix, eye.iy, eye.iz);
    const TCellColours cellColour(look.colours, low, high);
    const std::size_t columns = std::size_t(mesh.columns), rows = std::size_t(mesh.rows), count = rows * columns;
    if (count >= Undrawn)
        throw EOutOfResources("Not enough memory for the cells of a mesh of " + std::to_string(count) + " points");
    // Smooth shading has no pixels to blend across here: each cell is lit by the mean of its
    // corners' lights, found once a point (0 until then).
    const bool smooth = look.shading == TMeshShading::Smooth;
    if (smooth) {
        pointLights_.resize(count);
        cellLight.LightRows(0, rows, rows, columns, mesh.valid,
                            [&](std::size_t r, double* xyz) {
                                for (std::size_t c = 0, k = r * columns; c < columns; ++c, ++k)
                                    if (mesh.valid[k])
                                        projection.RoundedPoint(k, xyz + 3 * c);
                            },
                            pointLights_.data());
    }
    auto pointLight = [&](std::size_t k) { return pointLights_[k]; };
    auto colourOf = [&](std::size_t a) {
        const std::size_t n = std::size_t(mesh.columns);
        double corners[4][3];
        projection.RoundedPoint(a, corners[0]);
        projection.RoundedPoint(a + 1, corners[1]);
        projection.RoundedPoint(a + n, corners[2]);
        projection.RoundedPoint(a + n + 1, corners[3]);
        const double height = TCellLight::Height(corners[0], corners[1], corners[2], corners[3]);
        if (smooth) {
            const unsigned sum = unsigned(pointLight(a)) + pointLight(a + 1) + pointLight(a + n) + pointLight(a + n + 1);
            return cellColour(height, (sum + 2) / 4);
        }
        return cellColour(height, cellLight(corners[0], corners[1], corners[2], corners[3]));
    };
    const bool fine = canvas.TakesFinePoints();
    PrepareFinePoints(mesh, projection, fine);
    const TFinePoint* const at = finePoints_.data();

    std::vector<CellPiece> pieces;
    ForValidCells(mesh.rows, mesh.columns, mesh.valid, [&](std::size_t a, std::size_t b, std::size_t d, std::size_t e) {
        const TFinePoint A = at[a], B = at[b], D = at[d], E = at[e];
        const std::uint32_t cell = std::uint32_t(a);
        // Around the quadrilateral a b e d: turning one way at every corner, it is convex and not
        // folded (its triangles face the same way).
        const double turns[4] = {Cross(A, B, E), Cross(B, E, D), Cross(E, D, A), Cross(D, A, B)};
        const bool convex = (turns[0] > 0 && turns[1] > 0 && turns[2] > 0 && turns[3] > 0)
                            || (turns[0] < 0 && turns[1] < 0 && turns[2] < 0 && turns[3] < 0);
        if (convex) {
            if (0.5 * std::fabs(Cross(A, E, D) + Cross(A, B, E)) >= SmallestArea)
                pieces.push_back({(mesh.depths[a] + mesh.depths[b] + mesh.depths[d] + mesh.depths[e]) / 4, cell, 0, 4});
            return;
        }
        if (0.5 * std::fabs(Cross(A, B, E)) >= SmallestArea)
            pieces.push_back({(mesh.depths[a] + mesh.depths[b] + mesh.depths[e]) / 3, cell, 0, 3});
        if (0.5 * std::fabs(Cross(A, E, D)) >= SmallestArea)
            pieces.push_back({(mesh.depths[a] + mesh.depths[e] + mesh.depths[d]) / 3, cell, 1, 3});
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
    // The canvas's brush comes back as it was: later text's background follows it, and on a layer
    // the cells leave it alone.
    const TBrush brush = canvas.Brush();
    canvas.Pen().SetStyle(psClear);
    canvas.Brush().SetStyle(bsSolid);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const CellPiece& piece = pieces[k];
        const std::size_t a = piece.cell, b = a + 1, d = a + columns, e = d + 1;
        const std::size_t row = a / columns, column = a % columns;
        // The corners, and across each edge (from a corner u to the next, v) the neighbour's cell,
        // its part, its triangle's corner off the edge, and where its cell (if whole) goes on from
        // u and from v.
        struct Across {
            std::size_t cell;
            std::uint8_t part;
            std::size_t apex, fromU, fromV;
            bool exists;
        };
        const Across above{a - columns, 1, a - columns, a - columns, a - columns + 1, row > 0};
        const Across right{a + 1, 1, e + 1, b + 1, e + 1, column + 2 < columns};
        const Across below{d, 0, e + columns, e + columns, d + columns, row + 2 < rows};
        const Across left{a - 1, 0, a - 1, d - 1, a - 1, column > 0};
        std::size_t corner[4];
        Across across[4];
        const int n = piece.corners;
        if (n == 4) {
            corner[0] = a, corner[1] = b, corner[2] = e, corner[3] = d;
            across[0] = above, across[1] = right, across[2] = below, across[3] = left;
        } else if (piece.part == 0) {
            corner[0] = a, corner[1] = b, corner[2] = e;
            across[0] = above, across[1] = right, across[2] = {a, 1, d, d, d, true};
        } else {
            corner[0] = a, corner[1] = e, corner[2] = d;
            across[0] = {a, 0, b, b, b, true}, across[1] = below, across[2] = left;
        }
        TPoint pixels[4];
        TFinePoint points[12];
        int count = n;
        for (int j = 0; j < n; ++j) {
            pixels[j] = mesh.pixels[corner[j]];
            points[j] = at[corner[j]];
        }
        if (fine) {
            // Across each edge whose neighbour is drawn later and lies beyond it (not folded over
            // it), the polygon takes in the neighbour's strip along the edge: inside the
            // neighbour, so that the neighbour covers it, whatever the neighbour's shape.
            TFinePoint centre{};
            for (int j = 0; j < n; ++j)
                centre.X += points[j].X / n, centre.Y += points[j].Y / n;
            // Where each reach ends beside its edge's start and its end.
            bool reached[4] = {};
            TFinePoint nearStart[4], nearEnd[4];
            for (int j = 0; j < n; ++j) {
                const TFinePoint u = at[corner[j]], v = at[corner[(j + 1) % n]];
                const Across& o = across[j];
                const std::uint32_t theirs = o.exists ? rank[2 * o.cell + o.part] : Undrawn;
                if (theirs == Undrawn || theirs <= k)
                    continue;
                const double inside = Cross(u, v, centre), beyond = Cross(u, v, at[o.apex]);
                if (!((inside > 0 && beyond < 0) || (inside < 0 && beyond > 0))) {
                    // Folded over the edge: the neighbour hides nothing beyond it, so only a
                    // sliver of a pixel goes out, over the silhouette.
                    const double length = Distance(u, v);
                    if (!(length > 0) || FoldReach == 0)
                        continue;
                    const double side = inside > 0 ? -1 : 1;
                    const TFinePoint out{side * (u.Y - v.Y) / length * FoldReach, side * (v.X - u.X) / length * FoldReach};
                    nearStart[j] = {u.X + out.X, u.Y + out.Y};
                    nearEnd[j] = {v.X + out.X, v.Y + out.Y};
                    reached[j] = SameTurn(inside, {u, nearStart[j], nearEnd[j], v});
                    continue;
                }
                const bool whole = pieces[theirs].corners == 4;
                nearStart[j] = ReachEnd(u, v, at[whole ? o.fromU : o.apex]);
                nearEnd[j] = ReachEnd(v, u, at[whole ? o.fromV : o.apex]);
                // The strip turns as the polygon does (it lies beyond the edge, as the
                // neighbour does), or it is left out.
                reached[j] = SameTurn(inside, {u, nearStart[j], nearEnd[j], v});
            }
            // A corner between two reaches goes out with both: the cell across the corner is
            // covered as the neighbours are.
            count = 0;
            for (int j = 0; j < n; ++j) {
                const int before = (j + n - 1) % n;
                const TFinePoint u = at[corner[j]];
                const TFinePoint across{nearEnd[before].X + nearStart[j].X - u.X, nearEnd[before].Y + nearStart[j].Y - u.Y};
                if (reached[before] && reached[j] && SameTurn(Cross(u, at[corner[(j + 1) % n]], centre), {u, nearEnd[before], across, nearStart[j]}))
                    points[count++] = across;
                else
                    points[count++] = u;
                if (!reached[j])
                    continue;
                points[count++] = nearStart[j];
                if (!(nearEnd[j] == nearStart[j]))
                    points[count++] = nearEnd[j];
            }
            count = Simplify(points, count);
            double left = points[0].X, right = left, top = points[0].Y, bottom = top;
            for (int j = 1; j < count; ++j) {
                left = std::min(left, points[j].X), right = std::max(right, points[j].X);
                top = std::min(top, points[j].Y), bottom = std::max(bottom, points[j].Y);
            }
            if (right < -1 || bottom < -1 || left > extent.X + 1 || top > extent.Y + 1)
                continue;  // outside the picture
        }
        canvas.Brush().SetColor(colourOf(a) & 0xFFFFFFu);
        if (fine)
            canvas.FinePolygon(std::span<const TPoint>(pixels, std::size_t(n)), std::span<const TFinePoint>(points, std::size_t(count)));
        else
            canvas.FinePolygon(std::span<const TPoint>(pixels, std::size_t(n)), std::span<const TFinePoint>(points, std::size_t(n)));
    }
    canvas.Brush() = brush;
}

void TMeshRenderer::DrawVector(TCanvas& canvas, TPoint extent, const TMeshLook& look, const TMeshEye& eye,
                               const TProjectedMesh& mesh, TMeshProjection& projection)
{
    // The cells as polygons from far to near, then the lines' visible runs as lines (what shows
    // decided first: it may be refused).
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    const bool filled = look.style == TMeshStyle::Filled || look.style == TMeshStyle::FilledWireframe;
    const bool lines = look.style != TMeshStyle::Filled;
    double low = INFINITY, high = -INFINITY;
    rowPoints_.resize(3 * columns);
    for (int row = 0; row < mesh.rows; ++row)
        projection.ProjectRow(row, rowPoints_.data(), low, high);
    const TReciprocal rOf(eye.distance);
    vertices_.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        if (mesh.valid[k])
            vertices_[k] = rOf.Vertex(mesh.pixels[k], mesh.depths[k]);
    if (lines)
        PrepareLinesVector(extent, mesh);
    if (look.depthTest)
        KeepCellsDepth(extent, mesh);
    if (filled)
        DrawCellsVector(canvas, extent, mesh, projection, look, eye, low, high);
    canvas.Pen() = look.pen;
    if (lines)
        DrawLinesVector(canvas, mesh, projection, look.style == TMeshStyle::HiddenDashed);
}

}  // namespace varnel
