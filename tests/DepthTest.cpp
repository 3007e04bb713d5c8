// Depth: which line pixels show, against a brute-force reference (for each pixel of each line, a
// ray from the eye to the line's point there, cast against every triangle of the scene), and
// which cell's colour a filled mesh shows.
#include "Scenes.h"
#include "ExtendedSupport.h"
#include "Support.h"
#include "UVarnel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace varnel;

namespace {

using Vec = std::array<long double, 3>;
Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
long double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The reference computes in long double, from the points' exact values.
using testsupport::FromLongDouble;
using testsupport::ToLongDouble;
Vec Of(const TPoint3D& p) { return {ToLongDouble(p.X), ToLongDouble(p.Y), ToLongDouble(p.Z)}; }
TPoint3D PointOf(const Vec& p) { return Point3D(FromLongDouble(p[0]), FromLongDouble(p[1]), FromLongDouble(p[2])); }

struct Triangle {
    Vec a, b, c;
};
struct Segment {
    TPoint3D from, to;
};

// Whether the segment from origin to origin + reach direction passes through the triangle
// (Moeller-Trumbore); reach stops short of the line's point, where its own faces meet it.
bool Blocks(const Triangle& t, const Vec& origin, const Vec& direction, long double reach)
{
    const Vec e1 = Sub(t.b, t.a), e2 = Sub(t.c, t.a);
    const Vec p = Cross(direction, e2);
    const long double det = Dot(e1, p);
    if (std::fabs(det) < 1e-30L)
        return false;
    const Vec s = Sub(origin, t.a);
    const long double u = Dot(s, p) / det;
    if (u < 0 || u > 1)
        return false;
    const Vec q = Cross(s, e1);
    const long double v = Dot(direction, q) / det;
    if (v < 0 || u + v > 1)
        return false;
    const long double along = Dot(e2, q) / det;
    return along > 0 && along < reach;
}

struct Scene {
    std::vector<Triangle> triangles;
    std::vector<Segment> lines;
    std::vector<Segment> intersections;  // where faces cross
    std::function<void(TVarnel&)> draw;
};

// For every line pixel the reference says whether it shows; the layer's white pixels are those
// that do. At least 99.5 % must agree, and each pixel that does not lies within one pixel of a
// silhouette or an intersection.
void CheckAgainstRayCasts(TVarnel& v, const Scene& scene, const std::string& what)
{
    TViewer& w = v.Viewer();
    w.UpdateAxes();
    const Vec I = {ToLongDouble(w.Ix()), ToLongDouble(w.Iy()), ToLongDouble(w.Iz())};
    const long double i2 = Dot(I, I), distance = ToLongDouble(w.Distance());
    const bool parallel = distance > 1e10L;
    const Vec eye = {distance * I[0] / i2, distance * I[1] / i2, distance * I[2] / i2};
    std::map<std::pair<int, int>, bool> shows;  // a pixel shows if any line's point there does
    const QImage& layer = v.Layer();
    // An occluder covers the line's point on screen: only triangles whose pixels' box (a margin
    // wider) holds the pixel are cast against, found through buckets of 8 x 8 pixels.
    constexpr int Bucket = 8;
    const int columns = layer.width() / Bucket + 1, rows = layer.height() / Bucket + 1;
    std::vector<std::vector<const Triangle*>> buckets(std::size_t(columns * rows));
    for (const Triangle& tri : scene.triangles) {
        int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
        for (const Vec& corner : {tri.a, tri.b, tri.c}) {
            const TPoint p = v.Project(PointOf(corner));
            x0 = std::min(x0, p.X); x1 = std::max(x1, p.X); y0 = std::min(y0, p.Y); y1 = std::max(y1, p.Y);
        }
        for (int by = std::max(0, (y0 - 3) / Bucket); by <= std::min(rows - 1, (y1 + 3) / Bucket); ++by)
            for (int bx = std::max(0, (x0 - 3) / Bucket); bx <= std::min(columns - 1, (x1 + 3) / Bucket); ++bx)
                buckets[std::size_t(by * columns + bx)].push_back(&tri);
    }
    for (const Segment& s : scene.lines) {
        const TPoint a = v.Project(s.from), b = v.Project(s.to);
        const Vec from = Of(s.from), to = Of(s.to);
        const long double ra = 1 / (distance - Dot(I, from)), rb = 1 / (distance - Dot(I, to));
        ForLinePixels(layer.width(), layer.height(), a, b, [&](int x, int y, double t) {
            const long double along = t * rb / ((1 - t) * ra + t * rb);
            const Vec P = {from[0] + along * (to[0] - from[0]), from[1] + along * (to[1] - from[1]),
                           from[2] + along * (to[2] - from[2])};
            const Vec towards = parallel ? Vec{I[0] * 1e3L, I[1] * 1e3L, I[2] * 1e3L} : Sub(eye, P);
            const long double reach = 1 - 1e-9L / std::sqrt(Dot(towards, towards));
            // From the eye's side down to the point.
            const Vec origin = {P[0] + towards[0], P[1] + towards[1], P[2] + towards[2]};
            const Vec back = {-towards[0], -towards[1], -towards[2]};
            bool blocked = false;
            for (const Triangle* tri : buckets[std::size_t(y / Bucket * columns + x / Bucket)])
                if (Blocks(*tri, origin, back, reach)) {
                    blocked = true;
                    break;
                }
            shows[{x, y}] |= !blocked;
        });
    }
    // Silhouettes: the edges of one triangle only, and those between a face turned towards the
    // eye and one turned away; with the intersections, each as its two end pixels.
    auto facing = [&](const Triangle& t) {
        const Vec n = Cross(Sub(t.b, t.a), Sub(t.c, t.a));
        return Dot(n, parallel ? I : Sub(eye, t.a)) > 0;
    };
    std::map<std::pair<Vec, Vec>, std::vector<bool>> edges;
    for (const Triangle& t : scene.triangles)
        for (const auto& [p, q] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}})
            edges[p < q ? std::pair{p, q} : std::pair{q, p}].push_back(facing(t));
    std::vector<std::pair<TPoint, TPoint>> features;
    auto pixelOf = [&](const Vec& p) { return v.Project(PointOf(p)); };
    for (const auto& [edge, faces] : edges)
        if (faces.size() == 1 || (faces.size() == 2 && faces[0] != faces[1]))
            features.push_back({pixelOf(edge.first), pixelOf(edge.second)});
    for (const Segment& s : scene.intersections)
        features.push_back({v.Project(s.from), v.Project(s.to)});
    // Within one pixel of a feature: the pixel's square, grown by a pixel, meets the segment
    // between the features' end pixels (their centres).
    auto nearFeature = [&](int x, int y) {
        for (const auto& [p, q] : features) {
            const double ax = p.X + 0.5, ay = p.Y + 0.5, bx = q.X + 0.5, by = q.Y + 0.5;
            const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
            const double cx = x + 0.5, cy = y + 0.5;
            const double t = length2 > 0 ? std::clamp(((cx - ax) * dx + (cy - ay) * dy) / length2, 0.0, 1.0) : 0.0;
            const double ex = ax + t * dx - cx, ey = ay + t * dy - cy;
            if (ex * ex + ey * ey <= 1.5 * 1.5 * 2)
                return true;
        }
        return false;
    };
    int agree = 0, excused = 0, wrong = 0;
    for (const auto& [pixel, expected] : shows) {
        const bool drawn = layer.pixel(pixel.first, pixel.second) == 0xFFFFFFFFu;
        if (drawn == expected) {
            ++agree;
            continue;
        }
        const bool nearChange = nearFeature(pixel.first, pixel.second);
        ++(nearChange ? excused : wrong);
        if (!nearChange && wrong < 5)
            ADD_FAILURE() << what << ": pixel " << pixel.first << ", " << pixel.second << (drawn ? " drawn" : " not drawn");
    }
    const int total = agree + excused + wrong;
    ASSERT_GT(total, 100) << what;
    EXPECT_GE(agree, 0.995 * total) << what << ": " << agree << " of " << total << " line pixels agree";
    EXPECT_EQ(wrong, 0) << what << ": pixels that disagree away from any change of visibility";
}

// Two squares crossing at right angles, each filled and outlined.
Scene CrossingSquares()
{
    const TPoint3D flat[4] = {Point3D(-3, -3, 0), Point3D(3, -3, 0), Point3D(3, 3, 0), Point3D(-3, 3, 0)};
    const TPoint3D upright[4] = {Point3D(0.5_x, -2, -2.5_x), Point3D(0.5_x, 2, -2.5_x), Point3D(-0.5_x, 2, 2.5_x),
                                 Point3D(-0.5_x, -2, 2.5_x)};
    Scene scene;
    for (const auto* square : {flat, upright}) {
        scene.triangles.push_back({Of(square[0]), Of(square[1]), Of(square[2])});
        scene.triangles.push_back({Of(square[0]), Of(square[2]), Of(square[3])});
        for (int k = 0; k < 4; ++k)
            scene.lines.push_back({square[k], square[(k + 1) % 4]});
    }
    scene.intersections.push_back({Point3D(0, -2, 0), Point3D(0, 2, 0)});
    scene.draw = [flat, upright](TVarnel& v) {
        v.Brush().SetStyle(bsSolid);
        v.Brush().SetColor(0x3060C0);
        v.Polygon3D(std::span<const TPoint3D>(flat, 4));
        v.Brush().SetColor(0xC06030);
        v.Polygon3D(std::span<const TPoint3D>(upright, 4));
    };
    return scene;
}

// The demo's surface as a hidden-line mesh.
Scene Surface(std::vector<TPoint3D>& points)
{
    const TSurfaceGrid grid;
    points.clear();
    for (int i = TSurfaceGrid::Low; i <= TSurfaceGrid::High; ++i)
        for (int j = TSurfaceGrid::Low; j <= TSurfaceGrid::High; ++j)
            points.push_back(grid(i, j));
    Scene scene;
    const int n = 31;
    auto at = [&](int r, int c) { return points[std::size_t(r * n + c)]; };
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            scene.triangles.push_back({Of(at(r, c)), Of(at(r, c + 1)), Of(at(r + 1, c + 1))});
            scene.triangles.push_back({Of(at(r, c)), Of(at(r + 1, c + 1)), Of(at(r + 1, c))});
        }
    for (int r = 0; r < n; ++r)
        for (int c = 1; c < n; ++c) {
            scene.lines.push_back({at(r, c - 1), at(r, c)});
            scene.lines.push_back({at(c - 1, r), at(c, r)});
        }
    const TMeshView mesh = TMeshView::Packed(points.data(), n, n);
    scene.draw = [mesh](TVarnel& v) { v.Mesh3D(mesh, TMeshStyle::HiddenLine); };
    return scene;
}

const SceneView Views[] = {
    {"longitude 21, latitude 18", 21, 18, 1e20_x, 1e-20_x, 5},
    {"longitude 120, latitude 35", 120, 35, 1e20_x, 1e-20_x, 5},
    {"longitude -60, latitude -25 (from below)", -60, -25, 1e20_x, 1e-20_x, 5},
    {"longitude 200, latitude 60", 200, 60, 1e20_x, 1e-20_x, 5},
    {"perspective: eye at 12, zoom 0.45", 30, 25, 12, 0.45_x, 0.7_x},
    {"perspective: eye at 9, zoom 0.6, longitude 250", 250, 40, 9, 0.6_x, 0.6_x},
};

TEST(DepthTest, CrossingPolygonsShowTheLinesARayCastSees)
{
    const Scene scene = CrossingSquares();
    for (const SceneView& view : Views) {
        PlacedView placed(383, 378);
        ApplyView(placed.view, view);
        placed.view.SetDepthTest(true);
        placed.view.Clear();
        scene.draw(placed.view);
        CheckAgainstRayCasts(placed.view, scene, "crossing squares, " + view.name);
    }
}

void CheckSurface(const SceneView& view)
{
    std::vector<TPoint3D> points;
    const Scene scene = Surface(points);
    PlacedView placed(383, 378);
    ApplyView(placed.view, view);
    placed.view.Clear();
    scene.draw(placed.view);
    CheckAgainstRayCasts(placed.view, scene, "the demo's surface, " + view.name);
}

TEST(DepthTest, HiddenLineSurfaceShowsTheLinesARayCastSees)
{
    for (const SceneView& view : Views)
        if (view.latitude >= 0)
            CheckSurface(view);
}

// From below, where the surface's steep sides meet its silhouettes most.
TEST(DepthTest, HiddenLineSurfaceFromBelowShowsTheLinesARayCastSees)
{
    for (const SceneView& view : Views)
        if (view.latitude < 0)
            CheckSurface(view);
}

// Over nothing, depth testing changes no line: those from inside the picture to far beyond it
// included, which are cut to it as they are without depth.
TEST(DepthTest, OverNothingALineHasItsPixelsWithoutDepth)
{
    const TPoint3D lines[][2] = {
        {Point3D(0, 0, 0), Point3D(0, 2, 1)},      // inside
        {Point3D(0, 0, 0), Point3D(0, 7, 3)},      // a little beyond the right edge
        {Point3D(0, -1, 1), Point3D(0, 3e4, -2e4)},  // a million pixels beyond
        {Point3D(0, -5e3, 1), Point3D(0, 5e3, -1)},  // through, both ends far
    };
    for (const auto& line : lines) {
        QImage pictures[2];
        for (const bool depth : {false, true}) {
            PlacedView placed(200, 200);
            ApplyView(placed.view, SceneView{"", 0, 0, 1e20_x, 1e-20_x, 4});
            placed.view.SetDepthTest(depth);
            placed.view.Clear();
            placed.view.MoveTo3D(line[0]);
            placed.view.LineTo3D(line[1]);
            pictures[depth] = placed.view.Layer().copy();
        }
        EXPECT_GT(InkedPixels(pictures[0]), 10);
        EXPECT_TRUE(pictures[1] == pictures[0]) << "the line to (" << double(line[1].Y) << ", " << double(line[1].Z) << ")";
    }
}

// Object order no longer matters: the nearer square covers the farther one whichever comes last.
TEST(DepthTest, TheNearerPolygonWinsInEitherOrder)
{
    const TPoint3D nearSquare[4] = {Point3D(1, -1, -1), Point3D(1, 1, -1), Point3D(1, 1, 1), Point3D(1, -1, 1)};
    const TPoint3D farSquare[4] = {Point3D(-1, -2, -2), Point3D(-1, 2, -2), Point3D(-1, 2, 2), Point3D(-1, -2, 2)};
    for (const bool nearFirst : {true, false}) {
        PlacedView placed(200, 200);
        placed.view.Viewer().SetLongitude(0);
        placed.view.Viewer().SetLatitude(0);  // eye on +X: x = 25 Y + 100, y = 100 - 25 Z
        placed.view.SetMinX(-4); placed.view.SetMaxX(4); placed.view.SetMinY(-4); placed.view.SetMaxY(4);
        placed.view.SetDepthTest(true);
        placed.view.Brush().SetStyle(bsSolid);
        placed.view.Pen().SetStyle(psClear);
        placed.view.Clear();
        auto draw = [&](const TPoint3D* square, TColor colour) {
            placed.view.Brush().SetColor(colour);
            placed.view.Polygon3D(std::span<const TPoint3D>(square, 4));
        };
        if (nearFirst) {
            draw(nearSquare, clRed);
            draw(farSquare, clBlue);
        } else {
            draw(farSquare, clBlue);
            draw(nearSquare, clRed);
        }
        const QImage& layer = placed.view.Layer();
        EXPECT_EQ(layer.pixel(100, 100), 0xFFFF0000u) << "the centre, near square " << (nearFirst ? "first" : "last");
        EXPECT_EQ(layer.pixel(100, 60), 0xFF0000FFu) << "above the near square only the far one";
    }
}

// A filled mesh of two layers, a low sheet and a high one over part of it: at every pixel of the
// table the colour is the high sheet's where it lies in front, the low one's elsewhere.
TEST(DepthTest, FilledMeshShowsTheNearestCellsColour)
{
    // Rows: a fold. The first rows lie at z = 0, the last at z = 3, joined by a vertical step; seen
    // from above, the top sheet is nearer.
    std::vector<TPoint3D> points;
    const int n = 9;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const Extended z = r < 4 ? 0 : 3;
            points.push_back(Point3D(-4 + r, -4 + c, z));
        }
    // A second, separate mesh: a high sheet over the low part, drawn first.
    std::vector<TPoint3D> cover;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            cover.push_back(Point3D(-4 + 3 * r, -1 + 2 * c, 5));
    struct Probe {
        int x, y;
        bool covered;
    };
    PlacedView placed(200, 200);
    placed.view.Viewer().SetLongitude(0);
    placed.view.Viewer().SetLatitude(90);  // from above
    placed.view.SetMinX(-5); placed.view.SetMaxX(5); placed.view.SetMinY(-5); placed.view.SetMaxY(5);
    placed.view.SetDepthTest(true);
    placed.view.SetColourMap(TColourMap::Grey);
    placed.view.Clear();
    placed.view.Mesh3D(TMeshView::Packed(cover.data(), 2, 2), TMeshStyle::Filled);
    const QImage before = placed.view.Layer().copy();
    placed.view.Mesh3D(TMeshView::Packed(points.data(), n, n), TMeshStyle::Filled);
    const QImage& layer = placed.view.Layer();
    int covered = 0, shown = 0;
    for (int y = 10; y < 190; y += 7)
        for (int x = 10; x < 190; x += 7) {
            if (qAlpha(layer.pixel(x, y)) == 0)
                continue;
            if (qAlpha(before.pixel(x, y)) != 0) {
                EXPECT_EQ(layer.pixel(x, y), before.pixel(x, y)) << "the nearer cover at " << x << ", " << y;
                ++covered;
            } else {
                ++shown;
            }
        }
    EXPECT_GT(covered, 10);
    EXPECT_GT(shown, 100);
}

// A cell with a non-finite point is left out, not drawn as a spike.
TEST(DepthTest, CellsWithANonFinitePointAreLeftOut)
{
    std::vector<TPoint3D> points;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            points.push_back(Point3D(-2 + r, -2 + c, 0));
    points[12].Z = NAN;
    PlacedView placed(200, 200);
    placed.view.Viewer().SetLongitude(0);
    placed.view.Viewer().SetLatitude(90);
    placed.view.SetMinX(-3); placed.view.SetMaxX(3); placed.view.SetMinY(-3); placed.view.SetMaxY(3);
    placed.view.Clear();
    placed.view.Mesh3D(TMeshView::Packed(points.data(), 5, 5), TMeshStyle::Filled);
    const QImage& layer = placed.view.Layer();
    EXPECT_EQ(qAlpha(layer.pixel(100, 100)), 0) << "the four cells around the NaN point are missing";
    EXPECT_NE(qAlpha(layer.pixel(45, 45)), 0) << "a corner cell is there";
}

}  // namespace

namespace {

// A tilted plane over -2..2 both ways as a mesh of n x n points, its cells smaller than a pixel
// from n = 101 on at this size.
struct TiltedPlane {
    std::vector<TPoint3D> points;
    int n;
    explicit TiltedPlane(int side) : n(side)
    {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const Extended x = -2 + 4.0_x * r / (n - 1), y = -2 + 4.0_x * c / (n - 1);
                points.push_back(Point3D(x, y, 0.3_x * x + 0.2_x * y));
            }
    }
    TMeshView View() const { return TMeshView::Packed(points.data(), n, n); }
    TPoint3D Corner(int r, int c) const { return points[std::size_t(r * (n - 1) * n + c * (n - 1))]; }
};

struct PlaneCase {
    int side;
    bool perspective;
};
const PlaneCase PlaneCases[] = {{2, false}, {31, false}, {301, false}, {701, false}, {301, true}, {701, true}};

void SetUpPlaneView(TVarnel& v, bool perspective)
{
    ApplyView(v, perspective ? SceneView{"", 30, 40, 12, 0.45_x, 0.7_x} : SceneView{"", 30, 40, 1e20_x, 1e-20_x, 3});
}

// However small its cells, a filled surface has no holes: every pixel well inside its outline is
// painted, and none well outside.
TEST(DepthTest, ADenseFilledSurfaceHasNoHoles)
{
    for (const PlaneCase& test : PlaneCases) {
        const TiltedPlane plane(test.side);
        PlacedView placed(200, 200);
        SetUpPlaneView(placed.view, test.perspective);
        placed.view.Clear();
        placed.view.Mesh3D(plane.View(), TMeshStyle::Filled);
        // The outline: its corners' pixels in order around it.
        const TPoint corners[4] = {placed.view.Project(plane.Corner(0, 0)), placed.view.Project(plane.Corner(0, 1)),
                                   placed.view.Project(plane.Corner(1, 1)), placed.view.Project(plane.Corner(1, 0))};
        // The least signed distance, in pixels, from the pixel's centre to the outline's edges
        // (positive inside).
        auto inside = [&](int x, int y) {
            double least = INFINITY, turn = 0;
            for (int k = 0; k < 4; ++k) {
                const TPoint p = corners[k], q = corners[(k + 1) % 4], s = corners[(k + 2) % 4];
                turn += double(q.X - p.X) * (s.Y - q.Y) - double(q.Y - p.Y) * (s.X - q.X);
            }
            for (int k = 0; k < 4; ++k) {
                const TPoint p = corners[k], q = corners[(k + 1) % 4];
                const double dx = q.X - p.X, dy = q.Y - p.Y;
                const double cross = dx * (y - p.Y) - dy * (x - p.X);
                least = std::min(least, (turn > 0 ? cross : -cross) / std::hypot(dx, dy));
            }
            return least;
        };
        const QImage& layer = placed.view.Layer();
        int holes = 0, outside = 0, painted = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const double distance = inside(x, y);
                const bool drawn = qAlpha(layer.pixel(x, y)) != 0;
                painted += drawn;
                holes += distance > 1.5 && !drawn;
                outside += distance < -1.5 && drawn;
            }
        const std::string what = std::to_string(test.side) + (test.perspective ? " in perspective" : "");
        EXPECT_GT(painted, 2000) << what;
        EXPECT_EQ(holes, 0) << what;
        EXPECT_EQ(outside, 0) << what;
    }
}

// Nothing lies in front of a plane's own lines: however dense the mesh, and however far its
// lines reach beyond the picture, the hidden-line style shows every pixel of its wireframe, and
// no other.
TEST(DepthTest, EveryLineOfAnUncoveredDenseSurfaceShows)
{
    struct Zoomed {
        PlaneCase plane;
        Extended window;  // half the window's width; 0 for the plane's usual view
    };
    std::vector<Zoomed> cases;
    for (const PlaneCase& test : PlaneCases)
        cases.push_back({test, 0});
    // Lines from inside the picture to a few pixels, thousands and millions beyond it.
    for (const Extended window : {1.5_x, 0.05_x, 1e-5_x})
        cases.push_back({{5, false}, window});
    for (const auto& [test, window] : cases) {
        const TiltedPlane plane(test.side);
        PlacedView placed(200, 200);
        SetUpPlaneView(placed.view, test.perspective);
        if (window > 0)
            placed.view.SetWindow(-window, window, -window, window);
        placed.view.Clear();
        placed.view.Mesh3D(plane.View(), TMeshStyle::Wireframe);
        const QImage wireframe = placed.view.Layer().copy();
        placed.view.Clear();
        placed.view.Mesh3D(plane.View(), TMeshStyle::HiddenLine);
        const QImage& hidden = placed.view.Layer();
        int missing = 0, extra = 0, lines = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool inWireframe = wireframe.pixel(x, y) == 0xFFFFFFFFu, shown = hidden.pixel(x, y) == 0xFFFFFFFFu;
                lines += inWireframe;
                missing += inWireframe && !shown;
                extra += shown && !inWireframe;
            }
        const std::string what = std::to_string(test.side) + (test.perspective ? " in perspective" : "")
                                 + (window > 0 ? ", window " + std::to_string(double(window)) : "");
        EXPECT_GT(lines, 200) << what;
        EXPECT_EQ(missing, 0) << what;
        EXPECT_EQ(extra, 0) << what;
    }
}

}  // namespace

namespace {

QRgb Raw(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

// A polygon's outline lies on its own fill: with depth testing on, every pixel the outline alone
// inks is in the pen's colour over the filled polygon too, however steep the (flat) polygon.
TEST(DepthTest, APolygonsOutlineShowsOverItsOwnFill)
{
    struct Polygon {
        const char* name;
        std::vector<TPoint3D> points;
    };
    const Polygon polygons[] = {
        {"flat square", {Point3D(-3, -3, 0), Point3D(3, -3, 0), Point3D(3, 3, 0), Point3D(-3, 3, 0)}},
        {"steep square", {Point3D(0.5_x, -2, -2.5_x), Point3D(0.5_x, 2, -2.5_x), Point3D(-0.5_x, 2, 2.5_x), Point3D(-0.5_x, -2, 2.5_x)}},
        {"nearly edge-on triangle", {Point3D(-3, 0, -3), Point3D(3, 0.05_x, -2), Point3D(0, -0.05_x, 3)}},
        {"thin sliver", {Point3D(-4, -0.1_x, -1), Point3D(4, 0.1_x, 1), Point3D(4, 0.2_x, 1.2_x)}},
    };
    const struct {
        Extended longitude, latitude, distance;
    } views[] = {{21, 18, 1e20_x}, {100, 3, 1e20_x}, {-60, -25, 1e20_x}, {40, 80, 12}, {200, -10, 9}};
    for (const bool smooth : {false, true})
    for (const Polygon& polygon : polygons)
        for (const auto& view : views) {
            PlacedView placed(200, 200);
            TVarnel& v = placed.view;
            v.Viewer().SetLongitude(view.longitude);
            v.Viewer().SetLatitude(view.latitude);
            v.Viewer().SetDistance(view.distance);
            if (view.distance < 100)
                v.Viewer().SetZoom(0.5_x);
            v.SetWindow(-5, 5, -5, 5);
            v.SetDepthTest(true);
            v.SetAntialiasing(smooth);
            v.Pen().SetColor(clRed);
            v.Clear();
            v.Brush().SetStyle(bsClear);
            v.Polygon3D(polygon.points);
            const QImage outline = v.Layer().copy();
            v.Clear();
            v.Brush().SetStyle(bsSolid);
            v.Brush().SetColor(clBlue);
            v.Polygon3D(polygon.points);
            const QImage& filled = v.Layer();
            int inked = 0, lost = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    // Premultiplied, the pen's red over the blue fill is what it is over nothing.
                    if (const int red = qRed(Raw(outline, x, y)); red > 0) {
                        ++inked;
                        lost += qRed(Raw(filled, x, y)) != red;
                    }
            const std::string what = std::string(smooth ? "antialiased " : "") + polygon.name + " at longitude " + std::to_string(double(view.longitude))
                                     + ", latitude " + std::to_string(double(view.latitude));
            EXPECT_GT(inked, 10) << what;
            EXPECT_EQ(lost, 0) << what;
        }
}

}  // namespace
