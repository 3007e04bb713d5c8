// TVarnel's batch primitives: the points projected in blocks first, then the lines drawn in the
// per-point primitives' order, straight into the layer where the canvas allows it. A point the
// fast path refuses is drawn by the per-point primitive when its turn comes, so a fault is raised
// exactly where MoveTo3D or LineTo3D would raise it, after the same lines.
#include "Varnel.h"

#include "Canvas.h"
#include "DepthRaster.h"
#include "DirectLine.h"
#include "Exceptions.h"
#include "Portability.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace varnel {

namespace {

void CheckMesh(const TMeshView& mesh)
{
    if (mesh.rows < 0 || mesh.columns < 0)
        throw EInvalidOperation("A mesh cannot have a negative number of rows or columns");
    if (!mesh.Empty() && !mesh.points)
        throw EInvalidOperation("A mesh with points needs their address");
    if (mesh.rows > 1 && mesh.rowStride < mesh.columns && mesh.rowStride > -mesh.columns)
        throw EInvalidOperation("A mesh's rows overlap: its row stride is shorter than a row");
}

// Whether every depth along a segment from this vertex to another such is finite: in front of
// the eye, all finite. Then a pixel's outcome does not depend on the order of the segments: it is
// shown if any depth there is not behind what was there before, and keeps the largest.
// TVarnel::DepthVertex with the viewer's constants taken to double once: the same numbers.
class TVertexMaker {
public:
    explicit TVertexMaker(const TViewer& w)
        : ix_(double(w.Ix())), iy_(double(w.Iy())), iz_(double(w.Iz())), distance_(double(w.Distance()))
    {
    }
    TDepthVertex operator()(const TPoint3D& P, TPoint pixel) const
    {
        const double x = double(P.X), y = double(P.Y), z = double(P.Z);
        return OfDepth((ix_ * x + iy_ * y) + iz_ * z, pixel);
    }
    // The vertex of a point whose I.P is known.
    TDepthVertex OfDepth(double ip, TPoint pixel) const
    {
        const double r = 1 / (distance_ - ip);
        return {pixel.X + 0.5, pixel.Y + 0.5, r, ip * r, ip};
    }

private:
    double ix_, iy_, iz_, distance_;
};

bool OrderFree(const TDepthVertex& v)
{
    return v.r > 0 && std::isfinite(v.r) && std::isfinite(v.q) && std::isfinite(v.z);
}

}  // namespace

// Projects every point of a non-empty mesh into pixels_, row by row; returns how many the fast
// path refused. The first point, the first the drawing projects, goes through Project, so that a
// fault of it is raised before anything else and the fast path is ready for the rest.
std::size_t TVarnel::ProjectMesh(const TMeshView& mesh)
{
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    pixels_.resize(count);
    refused_.resize(count);
    const TPoint first = Project(mesh(0, 0));
    std::size_t refusals = 0;
    if (!FastReady()) [[unlikely]] {
        std::fill(refused_.begin(), refused_.end(), std::uint8_t(1));
        refusals = count;
    } else {
        for (int r = 0; r < mesh.rows; ++r)
            refusals += fast_.ProjectBlock(&mesh(r, 0), columns, 1, &pixels_[std::size_t(r) * columns],
                                           &refused_[std::size_t(r) * columns]);
    }
    refusals -= refused_[0];
    refused_[0] = 0;
    pixels_[0] = first;
    return refusals;
}

// The wireframe of a mesh whose every point projected, in one colour straight into the layer.
// Lines of one colour give the same pixels in any order, so the lines of constant column are
// drawn a row at a time, together with that row's own: the projected points are read once, in
// order. The position ends where the last column line ends.
void TVarnel::DrawWireframe(const TMeshView& mesh, const TPixelTarget& target)
{
    if (mesh.rows > 1 || mesh.columns > 1)
        Canvas().Pen() = pen_;
    renderer_.DrawWireframe(target, pixels_.data(), mesh.rows, mesh.columns, pen_.Color());
    const TPoint last = pixels_.back();
    Canvas().MoveTo(last.X, last.Y);
}

// The wireframe of a mesh with at least as many points as the layer has pixels, in one pass:
// each row projected, then drawn together with the column segments that end on it while its
// points are in cache (lines of one colour give the same pixels in any order), with no array of
// every pixel. A point the fast path refuses may be a fault, which must find only the lines of
// the rows before it drawn: the layer is kept first and put back, and false tells the caller to
// draw the mesh in the per-point order. The copy costs less than the pass saves at this size.
bool TVarnel::DrawWireframeInOnePass(const TMeshView& mesh, const TPixelTarget& target)
{
    const std::size_t columns = std::size_t(mesh.columns);
    const TPoint first = Project(mesh(0, 0));
    if (!FastReady())
        return false;
    const std::size_t width = std::size_t(target.width);
    kept_.resize(width * std::size_t(target.height));
    for (int y = 0; y < target.height; ++y)
        std::copy_n(target.pixels + y * target.perLine, width, kept_.data() + std::size_t(y) * width);
    pixels_.resize(2 * columns);
    refused_.resize(columns);
    TPoint* row = pixels_.data();
    TPoint* above = row + columns;
    for (int r = 0; r < mesh.rows; ++r, std::swap(row, above)) {
        std::size_t refusals = fast_.ProjectBlock(&mesh(r, 0), columns, 1, row, refused_.data());
        if (r == 0) {
            refusals -= refused_[0];
            row[0] = first;
        }
        if (refusals != 0) [[unlikely]] {
            for (int y = 0; y < target.height; ++y)
                std::copy_n(kept_.data() + std::size_t(y) * width, width, target.pixels + y * target.perLine);
            return false;
        }
        TMeshRenderer::DrawWireframeRow(target, row, r > 0 ? above : nullptr, columns, pen_.Color());
    }
    TCanvas& canvas = Canvas();
    if (mesh.rows > 1 || mesh.columns > 1)
        canvas.Pen() = pen_;
    const TPoint last = above[columns - 1];  // the last row, swapped into above
    canvas.MoveTo(last.X, last.Y);
    return true;
}

// The see-through wireframe with depth testing, on a layer the canvas lends. The lines of
// constant row come first, each row projected just before it is drawn, in the per-point order
// (a refused point drawn by the per-point primitive at its turn). The column lines then go row by
// row, reading the points in order, when nothing was refused and every depth is finite, which
// makes their order immaterial; otherwise column by column, as the per-point primitives go. A
// polyline is a mesh of one row without column lines.
void TVarnel::DrawDepthTestedWireframe(const TMeshView& mesh, const TPixelTarget& target, bool columnLines)
{
    const std::size_t columns = std::size_t(mesh.columns), count = std::size_t(mesh.rows) * columns;
    pixels_.resize(count);
    refused_.resize(count);
    if (columnLines)
        depthZ_.resize(count);
    const TPoint first = Project(mesh(0, 0));  // the first point's fault before anything
    const bool fast = FastReady();
    TCanvas& canvas = Canvas();
    TDepthBuffer& depth = DepthFor(target);
    const std::uint32_t colour = 0xFF000000u | (pen_.Color() & 0xFFFFFFu);
    bool penSet = false;
    TPoint position = canvas.PenPos();
    TDepthVertex from = lastVertex_;
    bool orderFree = fast;
    const TVertexMaker vertexOf(viewer_);
    // The k-th point of a line, at place in pixels_.
    auto visit = [&](std::size_t place, const TPoint3D& P, bool lineTo) VARNEL_ALWAYS_INLINE_LAMBDA {
        if (refused_[place]) [[unlikely]] {
            orderFree = false;
            canvas.MoveTo(position.X, position.Y);
            lastVertex_ = from;
            lineTo ? LineTo3D(P) : MoveTo3D(P);
            penSet |= lineTo;
            position = canvas.PenPos();
            from = lastVertex_;
            return;
        }
        const TDepthVertex v = vertexOf(P, pixels_[place]);
        orderFree &= OrderFree(v);
        if (columnLines)
            depthZ_[place] = v.z;
        if (lineTo) {
            if (!penSet) {
                canvas.Pen() = pen_;
                penSet = true;
            }
            DepthTestedLine(target, depth, colour, position, pixels_[place], from, v);
        }
        position = pixels_[place];
        from = v;
    };
    for (int r = 0; r < mesh.rows; ++r) {
        const std::size_t start = std::size_t(r) * columns;
        if (fast)
            fast_.ProjectBlock(&mesh(r, 0), columns, 1, &pixels_[start], &refused_[start]);
        else
            std::fill_n(&refused_[start], columns, std::uint8_t(1));
        if (r == 0) {
            pixels_[0] = first;
            refused_[0] = 0;
        }
        for (int c = 0; c < mesh.columns; ++c)
            visit(start + std::size_t(c), mesh(r, c), c > 0);
    }
    if (!columnLines) {
        // A polyline: its one row is all.
    } else if (orderFree) {
        // The vertices again from their depths, kept by the rows: the same numbers, without
        // reading the points a second time.
        vertexRows_.resize(2 * columns);
        TDepthVertex* row = vertexRows_.data();
        TDepthVertex* above = row + columns;
        if (mesh.rows > 1 && !penSet)
            canvas.Pen() = pen_;
        for (int r = 0; r < mesh.rows; ++r, std::swap(row, above)) {
            const std::size_t start = std::size_t(r) * columns;
            const TPoint* pixels = &pixels_[start];
            for (std::size_t c = 0; c < columns; ++c) {
                row[c] = vertexOf.OfDepth(depthZ_[start + c], pixels[c]);
                if (r > 0)
                    DepthTestedLine(target, depth, colour, pixels[std::ptrdiff_t(c) - std::ptrdiff_t(columns)], pixels[c],
                                 above[c], row[c]);
            }
        }
        position = pixels_.back();
        from = above[columns - 1];
    } else {
        for (int c = 0; c < mesh.columns; ++c)
            for (int r = 0; r < mesh.rows; ++r)
                visit(std::size_t(r) * columns + std::size_t(c), mesh(r, c), r > 0);
    }
    canvas.MoveTo(position.X, position.Y);
    lastVertex_ = from;
}

// lines lines of length points each; index(line, k) is the k-th point's place in pixels_ and
// point(place) its world point.
template <class Index>
void TVarnel::DrawProjectedLines(const TMeshView& mesh, int lines, int length, Index index)
{
    auto world = [&](std::size_t place) -> const TPoint3D& {
        return mesh(int(place / std::size_t(mesh.columns)), int(place % std::size_t(mesh.columns)));
    };
    TCanvas& canvas = Canvas();
    bool penSet = false;
    auto setPen = [&] {
        if (!penSet) {
            canvas.Pen() = pen_;
            penSet = true;
        }
    };
    const bool directPen = pen_.Style() == psSolid && pen_.Width() <= 1;
    std::optional<TPixelTarget> target = directPen && !canvas.Observed() ? canvas.DirectTarget() : std::nullopt;
    if (!target) {
        // Through the canvas, call for call as the per-point primitives make them.
        for (int l = 0; l < lines; ++l)
            for (int k = 0; k < length; ++k) {
                const std::size_t place = index(l, k);
                if (refused_[place]) {
                    k == 0 ? MoveTo3D(world(place)) : LineTo3D(world(place));
                    penSet |= k != 0;
                } else if (k == 0) {
                    canvas.MoveTo(pixels_[place].X, pixels_[place].Y);
                } else {
                    setPen();
                    canvas.LineTo(pixels_[place].X, pixels_[place].Y);
                }
            }
        return;
    }
    const DirectPixels direct{target->pixels, target->perLine, target->width, target->height};
    const std::uint32_t colour = 0xFF000000u | (pen_.Color() & 0xFFFFFFu);
    TPoint position = canvas.PenPos();
    // The canvas learns the position only where it needs it: before a per-point call, and at the end.
    for (int l = 0; l < lines; ++l)
        for (int k = 0; k < length; ++k) {
            const std::size_t place = index(l, k);
            if (refused_[place]) [[unlikely]] {
                canvas.MoveTo(position.X, position.Y);
                k == 0 ? MoveTo3D(world(place)) : LineTo3D(world(place));
                penSet |= k != 0;
                position = canvas.PenPos();
            } else if (k == 0) {
                position = pixels_[place];
            } else {
                setPen();
                DirectLine(direct, position, pixels_[place], colour);
                position = pixels_[place];
            }
        }
    canvas.MoveTo(position.X, position.Y);
}

// The points ProjectMesh left to the per-point path, projected as it would project them, in the
// order it meets them first (row by row); true once all are, false at the first that faults,
// with nothing changed, so that the per-point path draws the lines before it and raises there.
bool TVarnel::ResolveRefusals(const TMeshView& mesh)
{
    const std::size_t columns = std::size_t(mesh.columns);
    std::vector<std::pair<std::size_t, TPoint>> found;
    for (std::size_t k = 0; k < refused_.size(); ++k)
        if (refused_[k]) {
            try {
                found.emplace_back(k, Project(mesh(int(k / columns), int(k % columns))));
            } catch (const EMathError&) {
                return false;
            }
        }
    for (const auto& [k, pixel] : found) {
        pixels_[k] = pixel;
        refused_[k] = 0;
    }
    return true;
}

void TVarnel::Polyline3D(std::span<const TPoint3D> points)
{
    if (points.empty())
        return;
    if (depthTest_) {
        if (pen_.Style() == psSolid && pen_.Width() <= 1 && !Canvas().Observed() && points.size() <= std::size_t(std::numeric_limits<int>::max()))
            if (const std::optional<TPixelTarget> target = Canvas().DirectTarget())
                return DrawDepthTestedWireframe(TMeshView::Packed(points.data(), 1, int(points.size())), *target, false);
        MoveTo3D(points[0]);
        for (std::size_t k = 1; k < points.size(); ++k)
            LineTo3D(points[k]);
        return;
    }
    if (points.size() > std::size_t(std::numeric_limits<int>::max()))
        throw EInvalidOperation("A polyline has more points than a mesh row can hold");
    const TMeshView line = TMeshView::Packed(points.data(), 1, int(points.size()));
    ProjectMesh(line);
    DrawProjectedLines(line, 1, line.columns, [](int, int k) { return std::size_t(k); });
}

void TVarnel::Mesh3D(const TMeshView& mesh, TMeshStyle style)
{
    CheckMesh(mesh);
    KeepMeshForPicking(nullptr);
    if (mesh.Empty())
        return;
    if (style != TMeshStyle::Wireframe)
        return DrawMeshDepth(mesh, style);
    if (depthTest_) {
        if (pen_.Style() == psSolid && pen_.Width() <= 1 && !Canvas().Observed())
            if (const std::optional<TPixelTarget> target = Canvas().DirectTarget()) {
                DrawDepthTestedWireframe(mesh, *target, true);
                return KeepMeshForPicking(&DepthFor(*target));
            }
        // Every line through the per-point primitives, in their order and with their faults.
        for (int r = 0; r < mesh.rows; ++r) {
            MoveTo3D(mesh(r, 0));
            for (int c = 1; c < mesh.columns; ++c)
                LineTo3D(mesh(r, c));
        }
        for (int c = 0; c < mesh.columns; ++c) {
            MoveTo3D(mesh(0, c));
            for (int r = 1; r < mesh.rows; ++r)
                LineTo3D(mesh(r, c));
        }
        return;
    }
    TCanvas& canvas = Canvas();
    const bool directPen = pen_.Style() == psSolid && pen_.Width() <= 1;
    const std::size_t count = std::size_t(mesh.rows) * std::size_t(mesh.columns);
    bool banded = false;
    if (directPen && !canvas.Observed())
        if (const std::optional<TPixelTarget> target = canvas.DirectTarget()) {
            // A mesh with a point for every pixel goes in one pass on this thread: its projection,
            // which is most of its time, would be this thread's in bands too, and slower apart.
            const bool large = count >= std::size_t(target->width) * std::size_t(target->height);
            banded = !large && renderer_.BandsFor(count, target->height) > 1;
            if (large && DrawWireframeInOnePass(mesh, *target))
                return;
        }
    const std::size_t refusals = ProjectMesh(mesh);
    if ((refusals == 0 || (banded && ResolveRefusals(mesh))) && directPen && !canvas.Observed())
        if (const std::optional<TPixelTarget> target = canvas.DirectTarget())
            return DrawWireframe(mesh, *target);
    if (refusals == 0 && pen_.Style() == psSolid && !canvas.Observed())
        if (const std::optional<TPixelTarget> target = canvas.SmoothTarget()) {
            // Antialiased: each segment blended in the per-point order, with no call per segment.
            if (mesh.rows > 1 || mesh.columns > 1)
                canvas.Pen() = pen_;
            renderer_.DrawSmoothWireframe(*target, pixels_.data(), mesh.rows, mesh.columns, std::max(pen_.Width(), 1),
                                          pen_.Color());
            const TPoint last = pixels_.back();
            return canvas.MoveTo(last.X, last.Y);
        }
    const std::size_t columns = std::size_t(mesh.columns);
    DrawProjectedLines(mesh, mesh.rows, mesh.columns,
                       [columns](int r, int c) { return std::size_t(r) * columns + std::size_t(c); });
    DrawProjectedLines(mesh, mesh.columns, mesh.rows,
                       [columns](int c, int r) { return std::size_t(r) * columns + std::size_t(c); });
}

}  // namespace varnel
