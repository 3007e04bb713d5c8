// Picking: the point under a pixel projects back to that pixel and lies on the frontmost cell a
// ray cast of this file's own finds there; a plane's point is exact; stale or depthless drawings
// give none.
#include "ExtendedSupport.h"
#include "Support.h"
#include "UVarnel.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A surface over -2..2 that folds over itself from low views: peaks and a valley.
std::vector<TPoint3D> Peaks(int n)
{
    // Points are stored row after row with x changing fastest, so column c of row r is points[r *
    // n + c]; RayCast indexes its corners by the same rule. n must be at least 2, since the step
    // divides by n - 1. With n = 11 the step is 0.4: c = 0 gives -2, c = 5 gives 0 and c = 10
    // gives 2.
    std::vector<TPoint3D> points;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const double x = -2 + 4.0 * c / (n - 1), y = -2 + 4.0 * r / (n - 1);
            const double z = 1.2 * std::exp(-(x - 0.6) * (x - 0.6) - y * y) - 0.9 * std::exp(-(x + 0.8) * (x + 0.8) - (y - 0.7) * (y - 0.7));
            points.push_back(Point3D(Extended(x), Extended(y), Extended(z)));
        }
    return points;
}

// One row of the view table shared by the mesh and plane tests. The window is half the side of a
// square about the origin: 3 becomes SetWindow(-3, 3, -3, 3). The name only labels failures.
struct View {
    const char* name;
    Extended longitude, latitude, distance, zoom, window;
};
// At distance 1e20 neighbouring doubles are 16384 apart, so D - I.P rounds to D for these small
// surfaces. Every point then gets the same r, and the ray cast's perspective weighting turns into
// plain linear interpolation.
const View Views[] = {
    {"parallel, longitude 30, latitude 30", 30, 30, 1e20_x, 1e-20_x, 3},
    {"parallel, low: longitude -70, latitude 8", -70, 8, 1e20_x, 1e-20_x, 3},
    {"parallel, from below", 160, -35, 1e20_x, 1e-20_x, 3},
    {"perspective: eye at 9, zoom 0.5", 40, 25, 9, 0.5_x, 0.5_x},
};

// The control's projection before truncation, in the test's own double arithmetic.
struct Screen {
    // Copies taken at construction, so a Screen describes the view as it was then: build it after
    // the viewer and the window are set.
    double ix, iy, iz, jx, jy, kx, ky, kz, d, ox, oy, scale;
    explicit Screen(TVarnel& v)
    {
        // Must come before the origin and the scale are read below.
        v.UpdateScale();
        const TViewer& w = v.Viewer();
        ix = double(w.Ix()), iy = double(w.Iy()), iz = double(w.Iz()), jx = double(w.Jx()), jy = double(w.Jy());
        kx = double(w.Kx()), ky = double(w.Ky()), kz = double(w.Kz()), d = double(w.Distance());
        ox = double(v.OriginX()), oy = double(v.OriginY()), scale = double(v.Scale());
    }
    // Screen x, y, r = 1 / (D - I.P), and I.P.
    std::array<double, 4> operator()(const TPoint3D& P) const
    {
        const double x = double(P.X), y = double(P.Y), z = double(P.Z);
        // I.P grows towards the eye: at D = 9 a point with I.P = 1 has r = 1/8, one with I.P = -1
        // has r = 1/10. I.P = D would divide by zero, but these surfaces reach little more than 3
        // from the origin.
        const double ip = ix * x + iy * y + iz * z, r = 1 / (d - ip);
        // K points up while pixel rows count downwards, hence the subtraction from oy. The result
        // keeps its fraction, so the centre of pixel 2 is at 2.5.
        return {(r * (jx * x + jy * y) - ox) * scale, (oy - r * (kx * x + ky * y + kz * z)) * scale, r, ip};
    }
};

// The cell is numbered by its first corner, r * n + c, and its two triangles share that number, so
// crossing a cell's diagonal does not count as crossing an edge. The depth means nothing while
// cell is -1.
struct Hit {
    long cell = -1;     // -1: no cell
    double depth = 0;   // I.P
};

// The frontmost triangle (each cell split as the depth raster splits it, corner to opposite
// corner) whose projection holds the screen point; perspective-correct: r and r I.P are affine
// on the screen.
Hit RayCast(const std::vector<std::array<double, 4>>& at, int n, double sx, double sy)
{
    Hit best;
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            // For n = 11, r = 1, c = 2 the corners are a = 13, b = 14, d = 24, e = 25, giving
            // triangles 13, 14, 25 and 13, 25, 24, which share the diagonal from a to e.
            const int a = r * n + c, b = a + 1, d = a + n, e = d + 1;
            for (const std::array<int, 3> tri : {std::array<int, 3>{a, b, e}, std::array<int, 3>{a, e, d}}) {
                const auto &p = at[std::size_t(tri[0])], &q = at[std::size_t(tri[1])], &s = at[std::size_t(tri[2])];
                // Twice the signed area. Dividing the weights by it cancels the sign, so folds
                // seen from their other side are hit as well; a triangle seen edge-on has area 0
                // and is skipped before the division.
                const double area = (q[0] - p[0]) * (s[1] - p[1]) - (q[1] - p[1]) * (s[0] - p[0]);
                if (area == 0)
                    continue;
                const double l1 = ((q[0] - sx) * (s[1] - sy) - (q[1] - sy) * (s[0] - sx)) / area;
                const double l2 = ((s[0] - sx) * (p[1] - sy) - (s[1] - sy) * (p[0] - sx)) / area;
                const double l3 = 1 - l1 - l2;
                // A weight of exactly 0 still counts, so a ray through a shared edge hits both
                // neighbours rather than slipping between them.
                if (l1 < 0 || l2 < 0 || l3 < 0)
                    continue;
                const double rr = l1 * p[2] + l2 * q[2] + l3 * s[2];
                // Halfway on the screen between corners with r = 1/8, I.P = 1 and r = 1/10, I.P =
                // -1, this gives 0.0125 / 0.1125 = 0.11, not the 0 of a plain average.
                const double depth = (l1 * p[2] * p[3] + l2 * q[2] * q[3] + l3 * s[2] * s[3]) / rr;
                // The larger I.P is nearer the eye; on a tie the first cell found stays.
                if (best.cell < 0 || depth > best.depth)
                    best = {long(r * n + c), depth};
            }
        }
    return best;
}

TEST(PickingTest, PixelsOverAMeshGivePointsOnTheirFrontmostCell)
{
    constexpr int n = 11;
    const std::vector<TPoint3D> points = Peaks(n);
    const TMeshView mesh = TMeshView::Packed(points.data(), n, n);
    for (const View& view : Views)
        for (const TMeshStyle style : {TMeshStyle::HiddenLine, TMeshStyle::Filled}) {
            PlacedView placed(240, 180);
            TVarnel& v = placed.view;
            v.Viewer().SetZoom(view.zoom);
            v.Viewer().SetLongitude(view.longitude);
            v.Viewer().SetLatitude(view.latitude);
            v.Viewer().SetDistance(view.distance);
            v.SetFittedFrame(true);
            v.SetWindow(-view.window, view.window, -view.window, view.window);
            v.Clear();
            v.Mesh3D(mesh, style);
            const Screen screen(v);
            std::vector<std::array<double, 4>> at;
            // Each corner is projected once here, because every sampled pixel casts at least ten
            // rays through the whole mesh.
            for (const TPoint3D& P : points)
                at.push_back(screen(P));
            int picked = 0;
            // 60 rows of 48 pixels, 2880 samples for each view and style.
            for (int y = 1; y < 180; y += 3)
                for (int x = 2; x < 240; x += 5) {
                    const std::string where = std::string(view.name) + (style == TMeshStyle::Filled ? ", filled" : ", hidden lines")
                                              + ", pixel " + std::to_string(x) + ", " + std::to_string(y);
                    const std::optional<TPoint3D> point = v.PickMesh({x, y});
                    // The rays through the pixel's centre and its neighbours' centres: the strict
                    // check where they all meet the same cell (or none), away from an edge.
                    const Hit centre = RayCast(at, n, x + 0.5, y + 0.5);
                    bool inside = true;
                    double slope = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const Hit around = RayCast(at, n, x + dx + 0.5, y + dy + 0.5);
                            inside = inside && around.cell == centre.cell;
                            slope = std::max(slope, std::abs(around.depth - centre.depth));
                        }
                    // Holds for any point returned, even at a cell's edge where the depth check
                    // below is skipped.
                    if (point) {
                        const TPoint back = v.Project(*point);
                        EXPECT_EQ(back.X, x) << where;
                        EXPECT_EQ(back.Y, y) << where;
                    }
                    if (!inside)
                        continue;
                    if (centre.cell < 0) {
                        // The raster may reach past a silhouette by a pixel or two, no further.
                        bool farFromAll = true;
                        // Only a pixel whose 7 x 7 surroundings all miss the mesh must give no
                        // point; nearer to the silhouette either answer passes.
                        for (int dy = -3; dy <= 3; ++dy)
                            for (int dx = -3; dx <= 3; ++dx)
                                farFromAll = farFromAll && RayCast(at, n, x + dx + 0.5, y + dy + 0.5).cell < 0;
                        if (farFromAll) {
                            EXPECT_FALSE(point) << where;
                        }
                        continue;
                    }
                    ASSERT_TRUE(point) << where;
                    if (!point)
                        continue;
                    ++picked;
                    // The depth raster draws the cells with their corners at their pixels' centres,
                    // up to half a pixel away either way: two neighbours' change of depth bounds that.
                    const double depth = screen(*point)[3];
                    // If the depth changes by at most 0.02 to a neighbouring pixel, 0.04 is
                    // allowed. The 1e-9 leaves room for rounding where the surface faces the eye
                    // and the slope is 0.
                    EXPECT_NEAR(depth, centre.depth, 2 * slope + 1e-9) << where;
                }
            // Keeps the test from passing when hardly any pixel reached the depth check.
            EXPECT_GT(picked, 40) << view.name;
        }
}

TEST(PickingTest, APointOnAPlaneProjectsToItsPixelAndLiesOnThePlane)
{
    struct Plane {
        const char* name;
        TPlane plane;
    };
    // A plane holds the points with Normal.P = Offset. The last normal has length sqrt(6), so its
    // offset is not a distance from the origin.
    const Plane planes[] = {
        {"z = 0.3", {Point3D(0, 0, 1), 0.3_x}},
        {"x = -1.25", {Point3D(1, 0, 0), -1.25_x}},
        {"x + 2y - z = 0.5", {Point3D(1, 2, -1), 0.5_x}},
    };
    for (const View& view : Views)
        for (const Plane& plane : planes) {
            PlacedView placed(301, 199);
            TVarnel& v = placed.view;
            v.Viewer().SetZoom(view.zoom);
            v.Viewer().SetLongitude(view.longitude);
            v.Viewer().SetLatitude(view.latitude);
            v.Viewer().SetDistance(view.distance);
            v.SetWindow(-view.window, view.window, -view.window, view.window);
            // Opposite corners, the exact middle of a 301 x 199 control, and two pixels near its
            // edges.
            for (const TPoint pixel : {TPoint{0, 0}, TPoint{150, 99}, TPoint{300, 198}, TPoint{17, 180}, TPoint{244, 3}}) {
                const std::string where = std::string(view.name) + ", " + plane.name + ", pixel " + std::to_string(pixel.X) + ", "
                                          + std::to_string(pixel.Y);
                const std::optional<TPoint3D> point = v.PointOnPlane(pixel, plane.plane);
                ASSERT_TRUE(point) << where;
                const TPoint back = v.Project(*point);
                EXPECT_EQ(back.X, pixel.X) << where;
                EXPECT_EQ(back.Y, pixel.Y) << where;
                const TPoint3D& n = plane.plane.Normal;
                // The subtraction is done in Extended and only the small remainder is narrowed to
                // double.
                const double side = double(n.X * point->X + n.Y * point->Y + n.Z * point->Z - plane.plane.Offset);
                EXPECT_NEAR(side, 0, 1e-12) << where;
            }
        }
}

TEST(PickingTest, NoPointWhereNoneIsSeen)
{
    constexpr int n = 9;
    const std::vector<TPoint3D> points = Peaks(n);
    const TMeshView mesh = TMeshView::Packed(points.data(), n, n);
    PlacedView placed(200, 200);
    TVarnel& v = placed.view;
    v.SetWindow(-3, 3, -3, 3);
    const TPoint middle{100, 100};
    struct Case {
        const char* name;
        std::function<void()> step;
    };
    // Every step begins with its own Clear. What a step changes stays changed: later cases draw
    // with longitude 75, then with the shifted window, and must still cover the middle.
    const Case cases[] = {
        {"a wireframe leaves no depth", [&] { v.Clear(); v.Mesh3D(mesh, TMeshStyle::Wireframe); }},
        {"cleared after the mesh", [&] { v.Clear(); v.Mesh3D(mesh, TMeshStyle::Filled); v.Clear(); }},
        {"the view turned since", [&] { v.Clear(); v.Mesh3D(mesh, TMeshStyle::Filled); v.Viewer().SetLongitude(75); }},
        {"the window moved since", [&] { v.Clear(); v.Mesh3D(mesh, TMeshStyle::Filled); v.SetWindow(-4, 2, -3, 3); }},
        {"resized since", [&] { v.Clear(); v.Mesh3D(mesh, TMeshStyle::Filled); v.SetBounds(0, 0, 180, 200); }},
    };
    for (const Case& c : cases) {
        v.Clear();
        v.Mesh3D(mesh, TMeshStyle::Filled);
        // Shows that a pick works just before the step, so the missing point afterwards is the
        // step's doing.
        ASSERT_TRUE(v.PickMesh(middle)) << c.name << ": the mesh covers the middle";
        c.step();
        EXPECT_FALSE(v.PickMesh(middle)) << c.name;
    }
    v.Clear();
    v.Mesh3D(mesh, TMeshStyle::Filled);
    // The last case left the control 180 x 200, so x = 180 and y = 200 are the first column and
    // row outside it.
    for (const TPoint outside : {TPoint{-1, 5}, TPoint{5, -1}, TPoint{180, 5}, TPoint{5, 200}})
        EXPECT_FALSE(v.PickMesh(outside)) << outside.X << ", " << outside.Y;
    // A plane behind the eye, and the eye's own plane.
    v.Viewer().SetDistance(10);
    v.Viewer().SetZoom(0.5_x);
    const TViewer& w = v.Viewer();
    // The eye is where I.P = D = 10. The plane at 11 lies one unit behind it, and every ray meets
    // the plane at 10 only in the eye itself.
    EXPECT_FALSE(v.PointOnPlane(middle, {Point3D(w.Ix(), w.Iy(), w.Iz()), 11}));
    EXPECT_FALSE(v.PointOnPlane({0, 0}, {Point3D(w.Ix(), w.Iy(), w.Iz()), 10}));
}

}  // namespace
