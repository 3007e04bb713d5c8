// Hidden-line meshes over surfaces that hide parts of themselves and are not height fields (tori,
// spheres, twisted ribbons, a Moebius band, a folded sheet), from parallel and perspective views
// above and below, against a ray cast of this file's own: a line pixel shows where the ray from the
// eye to the line's point there meets no face of the mesh before it. And cells drawn alone: a
// flat one cannot hide its own edges, nor a twisted one what the ray cast sees of them.
#include "DepthRaster.h"
#include "Support.h"
#include "UVarnel.h"
#include "ExtendedSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Vec = std::array<double, 3>;
Vec Minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Times(const Vec& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
Vec CrossOf(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double DotOf(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec VecOf(const TPoint3D& p) { return {double(p.X), double(p.Y), double(p.Z)}; }

constexpr long double Pi = 3.141592653589793238462643383279502884L;

// The surfaces are worked out in the platform's long double.
TPoint3D PointOf(long double x, long double y, long double z)
{
    using testsupport::FromLongDouble;
    return Point3D(FromLongDouble(x), FromLongDouble(y), FromLongDouble(z));
}

// A mesh of rows x columns points. A closed direction repeats its first points as its last, the
// same numbers, so that the faces across the seam share their edges.
struct Surface {
    std::string name;
    int rows = 0, columns = 0;
    std::vector<TPoint3D> points;
    const TPoint3D& At(int r, int c) const { return points[std::size_t(r) * std::size_t(columns) + std::size_t(c)]; }
    TMeshView View() const { return TMeshView::Packed(points.data(), rows, columns); }
};

template <class F>
Surface Sampled(std::string name, int rows, int columns, F at)
{
    Surface s{std::move(name), rows, columns, {}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            s.points.push_back(at(r, c));
    return s;
}

// Closes the mesh across its first and last columns (and rows) by copying the first ones.
void CloseColumns(Surface& s)
{
    for (int r = 0; r < s.rows; ++r)
        s.points[std::size_t(r * s.columns + s.columns - 1)] = s.At(r, 0);
}
void CloseRows(Surface& s)
{
    for (int c = 0; c < s.columns; ++c)
        s.points[std::size_t((s.rows - 1) * s.columns + c)] = s.At(0, c);
}

// Its cells are flat (isosceles trapezoids).
Surface Torus(int n)
{
    Surface s = Sampled("torus", n, n, [n](int r, int c) {
        const long double u = 2 * Pi * r / (n - 1), v = 2 * Pi * c / (n - 1), w = 2.2L + 0.9L * std::cos(v);
        return PointOf(w * std::cos(u), w * std::sin(u), 0.9L * std::sin(v));
    });
    CloseRows(s);
    CloseColumns(s);
    return s;
}

// Rows of latitude from pole to pole, the poles' points all the same; flat cells.
Surface Sphere(int rows, int columns)
{
    Surface s = Sampled("sphere", rows, columns, [rows, columns](int r, int c) {
        const long double lat = Pi * r / (rows - 1) - Pi / 2, lon = 2 * Pi * c / (columns - 1);
        if (r == 0 || r == rows - 1)
            return PointOf(0, 0, r == 0 ? -2.6L : 2.6L);
        return PointOf(2.6L * std::cos(lat) * std::cos(lon), 2.6L * std::cos(lat) * std::sin(lon), 2.6L * std::sin(lat));
    });
    CloseColumns(s);
    return s;
}

// A strip along x turning two and a half times about its axis: no two corners of a cell in one
// plane.
Surface TwistedRibbon(int rows = 121, int columns = 7)
{
    return Sampled("twisted ribbon", rows, columns, [rows, columns](int r, int c) {
        const long double x = -3.2L + 6.4L * r / (rows - 1), v = -1.1L + 2.2L * c / (columns - 1), turn = 2.45L * x;
        return PointOf(x, v * std::cos(turn), v * std::sin(turn) + 0.25L * x);
    });
}

// A Moebius band: the ribbon bent round with half a turn, its last row its first one reversed.
Surface MoebiusBand()
{
    const int rows = 97, columns = 7;
    Surface s = Sampled("Moebius band", rows, columns, [](int r, int c) {
        const long double u = 2 * Pi * r / (rows - 1), v = -1.0L + 2.0L * c / (columns - 1), w = 2.2L + v * std::cos(u / 2);
        return PointOf(w * std::cos(u), w * std::sin(u), v * std::sin(u / 2));
    });
    for (int c = 0; c < columns; ++c)
        s.points[std::size_t((rows - 1) * columns + c)] = s.At(0, columns - 1 - c);
    return s;
}

// A sheet folded twice over itself (a Z seen from the side), rippled across.
Surface FoldedSheet()
{
    // The fold's cross-section by arc length: three layers joined by half circles.
    const long double flat1 = 4.5L, bend = 0.5L * Pi, flat2 = 4.0L, length = flat1 + bend + flat2 + bend + flat1;
    auto section = [=](long double s, long double& x, long double& z) {
        if (s < flat1)
            x = -2.5L + s, z = 0;
        else if ((s -= flat1) < bend)
            x = 2 + 0.5L * std::sin(2 * s), z = 0.5L - 0.5L * std::cos(2 * s);
        else if ((s -= bend) < flat2)
            x = 2 - s, z = 1;
        else if ((s -= flat2) < bend)
            x = -2 - 0.5L * std::sin(2 * s), z = 1.5L - 0.5L * std::cos(2 * s);
        else
            x = -2 + (s - bend), z = 2;
    };
    const int rows = 91, columns = 23;
    return Sampled("folded sheet", rows, columns, [=](int r, int c) {
        long double x, z;
        section(length * r / (rows - 1), x, z);
        const long double y = -2.4L + 4.8L * c / (columns - 1);
        return PointOf(x, y, z - 1 + 0.12L * std::sin(2.1L * y + 0.7L * x));
    });
}

const SceneView Views[] = {
    {"parallel, from above", 30, 38, 1e20_x, 1e-20_x, 4},
    {"parallel, from below", -50, -42, 1e20_x, 1e-20_x, 4},
    {"perspective, from above", 125, 52, 11, 0.45_x, 0.75_x},
    {"perspective, from below", 215, -33, 11, 0.45_x, 0.75_x},
};

// The eye, from the viewer: its direction I (towards the eye, as depth is measured) and, in
// perspective, its place.
struct Eye {
    Vec I, place;
    bool parallel;
    explicit Eye(TViewer& w)
    {
        w.UpdateAxes();
        I = {double(w.Ix()), double(w.Iy()), double(w.Iz())};
        parallel = w.Distance() > 1e10_x;
        place = Times(I, double(w.Distance()) / DotOf(I, I));
    }
    // From p towards the eye, far enough to leave the mesh behind in a parallel view.
    Vec Towards(const Vec& p) const { return parallel ? Times(I, 1e2 / std::sqrt(DotOf(I, I))) : Minus(place, p); }
};

struct Triangle {
    Vec a, b, c;
};

// Where along origin + s direction (0 < s) the ray meets the triangle, or -1.
double Hit(const Triangle& t, const Vec& origin, const Vec& direction)
{
    const Vec e1 = Minus(t.b, t.a), e2 = Minus(t.c, t.a), h = CrossOf(direction, e2);
    const double det = DotOf(e1, h);
    if (!(std::fabs(det) > 1e-15 * std::sqrt(DotOf(e1, e1) * DotOf(e2, e2) * DotOf(direction, direction))))
        return -1;
    const Vec s = Minus(origin, t.a);
    const double u = DotOf(s, h) / det;
    if (u < 0 || u > 1)
        return -1;
    const Vec q = CrossOf(s, e1);
    const double w = DotOf(direction, q) / det;
    if (w < 0 || u + w > 1)
        return -1;
    return DotOf(e2, q) / det;
}

// What a picture's line pixels should be: for each pixel of each segment of the mesh's lines,
// the ray from the line's point there (at the pixel's place along the segment on screen) towards
// the eye, cast against every face. A pixel is unclear within Near pixels of a silhouette (an edge
// between a face turned towards the eye and one turned away, or an edge of one face only, unless
// the segment is that edge): there a face begins or ends over the line within the distance by
// which the drawn picture may differ from this geometry. A line pixel's centre lies up to a pixel
// from its line along the line's shorter axis, each drawn point up to 0.71 of a pixel from its own
// place (it is drawn on its pixel's centre), and a face covers a centre or not within half a pixel
// of its edge: 2.21 in all.
class RayCast {
public:
    static constexpr double Near = 2.25;
    enum : std::uint8_t { Line = 1, Shows = 2, Unclear = 4 };

    RayCast(TVarnel& v, const Surface& s) : width_(v.Layer().width()), height_(v.Layer().height()), eye_(v.Viewer())
    {
        columns_ = width_ / Bucket + 1;
        rows_ = height_ / Bucket + 1;
        triangles_.resize(std::size_t(columns_ * rows_));
        features_.resize(triangles_.size());
        for (int r = 0; r + 1 < s.rows; ++r)
            for (int c = 0; c + 1 < s.columns; ++c) {
                const Vec a = VecOf(s.At(r, c)), b = VecOf(s.At(r, c + 1)), d = VecOf(s.At(r + 1, c)),
                          e = VecOf(s.At(r + 1, c + 1));
                // A face of no area (at a pole) hides nothing and has no facing.
                for (const Triangle& t : {Triangle{a, b, e}, Triangle{a, e, d}})
                    if (const Vec n = CrossOf(Minus(t.b, t.a), Minus(t.c, t.a)); DotOf(n, n) > 0)
                        faces_.push_back(t);
            }
        auto pixelOf = [&](const Vec& p) { return v.Project(Point3D(p[0], p[1], p[2])); };
        // Faces by the buckets their pixels' box, two pixels wider, meets.
        for (std::size_t i = 0; i < faces_.size(); ++i) {
            const TPoint p = pixelOf(faces_[i].a), q = pixelOf(faces_[i].b), u = pixelOf(faces_[i].c);
            ForBuckets(std::min({p.X, q.X, u.X}) - 2, std::max({p.X, q.X, u.X}) + 2, std::min({p.Y, q.Y, u.Y}) - 2,
                       std::max({p.Y, q.Y, u.Y}) + 2, [&](std::size_t k) { triangles_[k].push_back(i); });
        }
        // Each edge with the facings of the faces along it.
        std::map<std::pair<Vec, Vec>, std::vector<bool>> edges;
        for (const Triangle& t : faces_) {
            const bool facing = DotOf(CrossOf(Minus(t.b, t.a), Minus(t.c, t.a)), eye_.Towards(t.a)) > 0;
            for (const auto& [p, q] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}})
                edges[p < q ? std::pair{p, q} : std::pair{q, p}].push_back(facing);
        }
        const int margin = int(Near) + 2;
        for (const auto& [edge, facings] : edges)
            if (facings.size() == 1 || (facings.size() == 2 && facings[0] != facings[1])) {
                const TPoint p = pixelOf(edge.first), q = pixelOf(edge.second);
                silhouettes_.push_back({edge.first, edge.second, p, q, facings.size() == 1});
                ForBuckets(std::min(p.X, q.X) - margin, std::max(p.X, q.X) + margin, std::min(p.Y, q.Y) - margin,
                           std::max(p.Y, q.Y) + margin,
                           [&](std::size_t k) { features_[k].push_back(silhouettes_.size() - 1); });
            }
        pixels_.assign(std::size_t(width_) * std::size_t(height_), 0);
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.columns; ++c) {
                if (c + 1 < s.columns)
                    Cast(v, s.At(r, c), s.At(r, c + 1));
                if (r + 1 < s.rows)
                    Cast(v, s.At(r, c), s.At(r + 1, c));
            }
    }

    std::uint8_t At(int x, int y) const { return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }

private:
    static constexpr int Bucket = 4;
    struct Silhouette {
        Vec from, to;
        TPoint p, q;
        bool border;  // of one face
    };

    // The buckets meeting pixels x0..x1, y0..y1.
    template <class F>
    void ForBuckets(int x0, int x1, int y0, int y1, F f) const
    {
        if (x1 < 0 || y1 < 0)
            return;
        for (int by = std::max(y0, 0) / Bucket; by <= std::min(rows_ - 1, y1 / Bucket); ++by)
            for (int bx = std::max(x0, 0) / Bucket; bx <= std::min(columns_ - 1, x1 / Bucket); ++bx)
                f(std::size_t(by * columns_ + bx));
    }
    std::size_t BucketOf(int x, int y) const { return std::size_t(y / Bucket * columns_ + x / Bucket); }

    void Cast(TVarnel& v, const TPoint3D& from, const TPoint3D& to)
    {
        const Vec A = VecOf(from), B = VecOf(to);
        const double distance = double(v.Viewer().Distance());
        const double ra = 1 / (distance - DotOf(eye_.I, A)), rb = 1 / (distance - DotOf(eye_.I, B));
        ForLinePixels(width_, height_, v.Project(from), v.Project(to), [&](int x, int y, double t) {
            // The screen's place t along the segment, as a place along it in the world.
            const double along = eye_.parallel ? t : t * rb / ((1 - t) * ra + t * rb);
            const Vec P = {A[0] + along * (B[0] - A[0]), A[1] + along * (B[1] - A[1]), A[2] + along * (B[2] - A[2])};
            const Vec towards = eye_.Towards(P);
            // From the eye's side back to the point, stopping 1e-9 short of it.
            const Vec origin = {P[0] + towards[0], P[1] + towards[1], P[2] + towards[2]};
            const Vec back = Times(towards, -1);
            const double reach = 1 - 1e-9 / std::sqrt(DotOf(towards, towards));
            bool blocked = false;
            for (const std::size_t k : triangles_[BucketOf(x, y)])
                if (const double s = Hit(faces_[k], origin, back); s > 0 && s < reach) {
                    blocked = true;
                    break;
                }
            std::uint8_t& pixel = pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
            pixel |= Line | (blocked ? 0 : Shows) | (NearSilhouette(x, y, A, B) ? Unclear : 0);
        });
    }

    // Within Near pixels of the pixel's centre, between the silhouette's end pixels' centres.
    bool NearSilhouette(int x, int y, const Vec& A, const Vec& B) const
    {
        const double cx = x + 0.5, cy = y + 0.5;
        for (const std::size_t k : features_[BucketOf(x, y)]) {
            const Silhouette& s = silhouettes_[k];
            if (s.border && ((s.from == A && s.to == B) || (s.from == B && s.to == A)))
                continue;
            const double ax = s.p.X + 0.5, ay = s.p.Y + 0.5, dx = s.q.X - s.p.X, dy = s.q.Y - s.p.Y;
            const double length2 = dx * dx + dy * dy;
            const double t = length2 > 0 ? std::clamp(((cx - ax) * dx + (cy - ay) * dy) / length2, 0.0, 1.0) : 0.0;
            const double ex = ax + t * dx - cx, ey = ay + t * dy - cy;
            if (ex * ex + ey * ey <= Near * Near)
                return true;
        }
        return false;
    }

    int width_, height_, columns_ = 0, rows_ = 0;
    Eye eye_;
    std::vector<Triangle> faces_;
    std::vector<std::vector<std::size_t>> triangles_, features_;
    std::vector<Silhouette> silhouettes_;
    std::vector<std::uint8_t> pixels_;
};

// The line pixels the ray cast is clear about, and how the picture's white ones agree.
struct Agreement {
    int lines = 0, agree = 0, missing = 0, extra = 0;
    std::string Text() const
    {
        return std::to_string(agree) + " of " + std::to_string(lines) + " line pixels agree, " + std::to_string(missing)
               + " that show missing, " + std::to_string(extra) + " hidden ones drawn";
    }
};

Agreement Compare(const QImage& picture, const RayCast& cast)
{
    Agreement a;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint8_t p = cast.At(x, y);
            if (!(p & RayCast::Line) || (p & RayCast::Unclear))
                continue;
            const bool drawn = picture.pixel(x, y) == 0xFFFFFFFFu, shows = p & RayCast::Shows;
            ++a.lines;
            a.agree += drawn == shows;
            a.missing += shows && !drawn;
            a.extra += drawn && !shows;
        }
    return a;
}

constexpr int Side = 300;  // the control's, both ways
constexpr int CellSide = 48;  // a cell's own control's

TEST(HiddenLineRayCastTest, LinePixelsAgreeWithTheRayCastAwayFromSilhouettes)
{
    for (const Surface& s : {Torus(64), Sphere(33, 65), TwistedRibbon(), MoebiusBand(), FoldedSheet()})
        for (const SceneView& view : Views) {
            PlacedView placed(Side, Side);
            TVarnel& v = placed.view;
            ApplyView(v, view);
            v.Clear();
            v.Mesh3D(s.View(), TMeshStyle::HiddenLine);
            const Agreement a = Compare(v.Layer(), RayCast(v, s));
            const std::string what = s.name + ", " + view.name + ": " + a.Text();
            EXPECT_GT(a.lines, 2500) << what;
            EXPECT_GE(a.agree, 0.9995 * a.lines) << what;
        }
}

// Each cell of a surface drawn alone, check(v, cell) after each, on a small control whose window
// is the view's moved by whole pixels to the cell: its pixels are the view's own less that move,
// and the depth of a small picture is quickly cleared.
template <class Check>
void ForEachCellAlone(const Surface& s, const SceneView& view, Check check)
{
    PlacedView large(Side, Side), small(CellSide, CellSide);
    ApplyView(large.view, view);
    ApplyView(small.view, view);
    const Extended perPixel = 2 * view.window / Side;
    for (int r = 0; r + 1 < s.rows; ++r)
        for (int c = 0; c + 1 < s.columns; ++c) {
            Surface cell{s.name + " cell " + std::to_string(r) + ", " + std::to_string(c), 2, 2,
                         {s.At(r, c), s.At(r, c + 1), s.At(r + 1, c), s.At(r + 1, c + 1)}};
            int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
            for (const TPoint3D& P : cell.points) {
                const TPoint p = large.view.Project(P);
                x0 = std::min(x0, p.X), x1 = std::max(x1, p.X), y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
            }
            ASSERT_LT(std::max(x1 - x0, y1 - y0), CellSide - 8) << cell.name;
            const int left = (x0 + x1 - CellSide) / 2, top = (y0 + y1 - CellSide) / 2;
            small.view.SetWindow(-view.window + left * perPixel, -view.window + (left + CellSide) * perPixel,
                                 view.window - (top + CellSide) * perPixel, view.window - top * perPixel);
            check(small.view, cell);
        }
}

// The wireframe in red, then hidden-line in white over it: the pixels left red.
int LeftOut(TVarnel& v, const TMeshView& mesh)
{
    v.Clear();
    v.Pen().SetColor(clRed);
    v.Mesh3D(mesh, TMeshStyle::Wireframe);
    v.Pen().SetColor(clWhite);
    v.Mesh3D(mesh, TMeshStyle::HiddenLine);
    const QImage& layer = v.Layer();
    int left = 0;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            left += layer.pixel(x, y) == 0xFFFF0000u;
    return left;
}

// The lines a canvas that lends no pixels (a recording, as for a vector file) is given.
std::vector<std::pair<TPoint, TPoint>> CanvasLines(TVarnel& v, const TMeshView& mesh, TMeshStyle style)
{
    CanvasRecording recording(v.Canvas());
    v.Clear();
    v.Mesh3D(mesh, style);
    std::vector<std::pair<TPoint, TPoint>> lines;
    for (const CanvasRecording::Call& call : recording.Calls())
        if (call.kind == CanvasRecording::Line)
            lines.push_back({call.points[0], call.points[1]});
    return lines;
}

// A flat cell of a torus seen nearly edge-on, alone: hidden-line left out the pixel (236, 253) of
// its edge, which no face covers but its own.
TEST(HiddenLineRayCastTest, ANearlyEdgeOnFlatCellShowsItsEdges)
{
    PlacedView placed(300, 300);
    TVarnel& v = placed.view;
    v.Viewer().SetLongitude(-98);
    v.Viewer().SetLatitude(58);
    v.SetWindow(-0xb.6e6287dbb0b10fdp-2_x, 0xb.6ed47628f53514bp-2_x, -0xb.6fdea220a5b1adp-2_x, 0xb.6d585be40034778p-2_x);
    const TPoint3D cell[4] = {
        Point3D(0x9.74ebf81356c3296p-3_x, -0x8.953a82d227ee882p-2_x, -0xe.492c641e7bb6bbap-4_x),
        Point3D(0x9.569c8c660a01186p-3_x, -0x8.9dd9a549af1e8b5p-2_x, -0xd.1ef7a8094ca769ap-4_x),
        Point3D(0xb.3f11b7296bfa7cap-3_x, -0x8.227457788232379p-2_x, -0xd.424ff4dbf87c2ecp-4_x),
        Point3D(0xb.1b05dceac5e062bp-3_x, -0x8.2c83583cb766a1cp-2_x, -0xc.1b65bb36b637f96p-4_x)};
    EXPECT_EQ(LeftOut(v, TMeshView::Packed(cell, 2, 2)), 0);
    EXPECT_EQ(v.Layer().pixel(236, 253), 0xFFFFFFFFu);
    // Where the canvas lends no pixels, each edge shows whole and goes to it as one line.
    EXPECT_TRUE(CanvasLines(v, TMeshView::Packed(cell, 2, 2), TMeshStyle::HiddenLine)
                == CanvasLines(v, TMeshView::Packed(cell, 2, 2), TMeshStyle::Wireframe));
}

// The cells of a torus and of a sphere are flat: alone, each shows every pixel of its edges.
TEST(HiddenLineRayCastTest, AFlatCellDrawnAloneShowsAllItsEdges)
{
    for (const Surface& s : {Torus(64), Sphere(33, 65)})
        for (const SceneView& view : Views) {
            int cells = 0, failing = 0, pixels = 0;
            ForEachCellAlone(s, view, [&](TVarnel& v, const Surface& cell) {
                const int left = LeftOut(v, cell.View());
                ++cells;
                failing += left > 0;
                pixels += left;
            });
            EXPECT_EQ(failing, 0) << s.name << ", " << view.name << ": " << failing << " of " << cells
                                  << " cells leave out " << pixels << " pixels of their edges";
        }
}

// A twisted ribbon's and a Moebius band's cells are not flat: alone, each shows what the ray cast
// sees of its edges.
TEST(HiddenLineRayCastTest, ATwistedCellDrawnAloneShowsWhatTheRayCastSees)
{
    for (const Surface& s : {TwistedRibbon(61, 4), MoebiusBand()})
        for (const SceneView& view : Views) {
            Agreement all;
            int failing = 0;
            ForEachCellAlone(s, view, [&](TVarnel& v, const Surface& cell) {
                v.Clear();
                v.Mesh3D(cell.View(), TMeshStyle::HiddenLine);
                const Agreement a = Compare(v.Layer(), RayCast(v, cell));
                all.lines += a.lines, all.agree += a.agree, all.missing += a.missing, all.extra += a.extra;
                failing += a.agree != a.lines;
            });
            EXPECT_GT(all.lines, 1000) << s.name << ", " << view.name;
            EXPECT_EQ(failing, 0) << s.name << ", " << view.name << ": " << all.Text();
        }
}

}  // namespace
