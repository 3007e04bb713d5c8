// The demo's pictures: the surface function, the grid, and the drawing sequences of the block
// scene and the mesh, read from a recording of the canvas calls.
#include "Scenes.h"
#include "ExtendedSupport.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace varnel;

namespace {

// The surface written out with plain multiplications instead of real powers: an independent
// check on the signs of x^3 and y^5 for negative bases.
long double ReferenceHeight(long double x, long double y)
{
    // In C++ `-x * x` means (-x) * x, so the exponents are still minus the square. Writing the
    // cube and the fifth power as products keeps the sign of a negative base.
    return 3 * (1 - x) * (1 - x) * std::exp(-x * x - (y + 1) * (y + 1))
           - 10 * (x / 5 - x * x * x - y * y * y * y * y) * std::exp(-x * x - y * y)
           - std::exp(-(x + 1) * (x + 1) - y * y) / 3;
}

// A drawing control with the graph's settings inside a parent, its canvas recorded.
struct RecordedView {
    TWinControl parent;
    TVarnel view;
    // Built from the view's canvas, so it has to stay declared after the view. Members are
    // destroyed in reverse order: recording, then view, then parent.
    CanvasRecording recording{view.Canvas()};

    // Latitude comes first and longitude second. The window runs from -window to +window on both
    // axes.
    RecordedView(Extended latitude, Extended longitude, Extended window)
    {
        parent.SetBounds(0, 0, 400, 400);
        view.SetParent(&parent);
        view.SetBounds(3, 3, 383, 378);
        view.Viewer().SetLatitude(latitude);
        view.Viewer().SetLongitude(longitude);
        view.SetMinX(-window);
        view.SetMaxX(window);
        view.SetMinY(-window);
        view.SetMaxY(window);
        view.Pen().SetColor(clWhite);
        view.Brush().SetColor(clBlack);
    }
};

TEST(ScenesTest, SurfaceHeight)
{
    const Extended e1 = Math::Exp(-1);
    // At the origin the middle term vanishes, leaving 3/e - 1/(3e), or 8/3 * e^-1, about 0.981.
    // The comparison is exact, so how the expected value is rounded matters; the next check allows
    // a tolerance.
    EXPECT_EQ(SurfaceHeight(0, 0), 3 * e1 - 1 / 3.0_x * e1);
    EXPECT_NEAR(double(SurfaceHeight(0, 0)), 8.0 / 3.0 * std::exp(-1.0), 1e-15);

    struct Case {
        Extended x, y;
    };
    // The points include negative x, negative y and both. At (-1, -1) the bracket is -0.2 + 1 + 1
    // = 1.8 and the height about 1.856; losing the signs of the powers would make the bracket
    // -2.2.
    for (const Case& c : {Case{-1, -1}, Case{-2.2_x, 0.4_x}, Case{0.6_x, -1.8_x}, Case{-3, -3}, Case{1.4_x, 2.6_x}})
        EXPECT_NEAR(double(SurfaceHeight(c.x, c.y)), double(ReferenceHeight(testsupport::ToLongDouble(c.x), testsupport::ToLongDouble(c.y))), 1e-15)
            << "at (" << double(c.x) << ", " << double(c.y) << ")";
}

TEST(ScenesTest, GridPointsAndHeights)
{
    const TSurfaceGrid grid;
    const TPoint3D centre = grid(0, 0);
    EXPECT_EQ(centre.X, 0.0_x);
    EXPECT_EQ(centre.Y, 0.0_x);
    // Grid heights are the surface function scaled by 0.4, so the centre lies at about 0.392.
    EXPECT_EQ(centre.Z, 0.4_x * SurfaceHeight(0, 0));

    const TPoint3D corner = grid(-15, -15);
    EXPECT_EQ(corner.X, -3.0_x);
    EXPECT_EQ(corner.Y, -3.0_x);
    // The surface has nearly died away here: the height at (-3, -3) is about 0.000067 before
    // scaling, small but still positive.
    EXPECT_GT(corner.Z, 0.0_x);
    EXPECT_LT(corner.Z, 0.001_x);

    // i steps along X, j along Y.
    EXPECT_EQ(grid(15, -15).X, 3.0_x);
    EXPECT_EQ(grid(15, -15).Y, -3.0_x);
    EXPECT_EQ(grid(4, 7).X, 0.2_x * 4);
    EXPECT_EQ(grid(4, 7).Y, 0.2_x * 7);

    // Both searches start from the centre point, and the strict comparisons keep the first point
    // found if two are equal.
    int lowI = 0, lowJ = 0, highI = 0, highJ = 0;
    for (int i = TSurfaceGrid::Low; i <= TSurfaceGrid::High; ++i)
        for (int j = TSurfaceGrid::Low; j <= TSurfaceGrid::High; ++j) {
            if (grid(i, j).Z < grid(lowI, lowJ).Z)
                lowI = i, lowJ = j;
            if (grid(i, j).Z > grid(highI, highJ).Z)
                highI = i, highJ = j;
        }
    // Index (1, -8) is x = 0.2, y = -1.6, and the peak's (0, 8) is x = 0, y = 1.6. The depths are
    // scaled ones: -2.6 stands for about -6.5 on the surface itself.
    EXPECT_EQ(lowI, 1);
    EXPECT_EQ(lowJ, -8);
    EXPECT_NEAR(double(grid(lowI, lowJ).Z), -2.6, 0.05);
    EXPECT_EQ(highI, 0);
    EXPECT_EQ(highJ, 8);
    EXPECT_NEAR(double(grid(highI, highJ).Z), 3.2, 0.05);
}

TEST(ScenesTest, GraphDrawsLinesOfConstantXThenOfConstantY)
{
    const TSurfaceGrid grid;
    RecordedView r(18, 21, 5);
    DrawGraph(r.view, grid);

    // Which grid point the k-th vertex of run n is: runs 0..30 hold i, runs 31..61 hold j.
    auto vertex = [&](int run, int k) {
        // Run 40, for example, gives 40 % 31 = 9, so it holds j at -15 + 9 = -6 while i moves from
        // -15 to 15.
        const int fixed = TSurfaceGrid::Low + run % 31;
        const int moving = TSurfaceGrid::Low + k;
        return run < 31 ? grid(fixed, moving) : grid(moving, fixed);
    };

    const auto& calls = r.recording.Calls();
    // Each run is one move and 30 lines, 1922 calls in all. This has to stop the test on failure,
    // because the loop below indexes the calls by run * 31 + k.
    ASSERT_EQ(calls.size(), 62u * 31u);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.kind == CanvasRecording::Move; }), 62);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.kind == CanvasRecording::Line; }), 1860);
    for (int run = 0; run < 62; ++run) {
        const auto& move = calls[size_t(run * 31)];
        ASSERT_EQ(move.kind, CanvasRecording::Move) << "run " << run;
        TPoint at = r.view.Project(vertex(run, 0));
        EXPECT_EQ(move.points[0], at) << "run " << run;
        for (int k = 1; k <= 30; ++k) {
            const auto& line = calls[size_t(run * 31 + k)];
            ASSERT_EQ(line.kind, CanvasRecording::Line) << "run " << run << ", vertex " << k;
            const TPoint to = r.view.Project(vertex(run, k));
            EXPECT_EQ(line.points[0], at) << "run " << run << ", vertex " << k;
            EXPECT_EQ(line.points[1], to) << "run " << run << ", vertex " << k;
            EXPECT_EQ(line.pen.Color(), clWhite);
            // Carrying the end point over checks that each line starts where the last one ended.
            at = to;
        }
    }
}

TEST(ScenesTest, BlockSeenAlongXShowsOneOutlineWithTheTextBelow)
{
    RecordedView r(0, 0, 100);
    // Starts solid so that the checks for a clear brush below show that the drawing itself changed
    // it.
    r.view.Brush().SetStyle(bsSolid);
    DrawProjectionDemo(r.view);

    using C = CanvasRecording;
    const auto& calls = r.recording.Calls();
    // Six edges as move and line pairs (calls 0 to 11), two polygons (12 and 13), then the text
    // (14). The fixed indices below rely on this order.
    ASSERT_EQ(calls.size(), 6u * 2u + 2u + 1u);
    for (size_t k = 0; k < 6; ++k) {
        const auto& move = calls[2 * k];
        const auto& line = calls[2 * k + 1];
        ASSERT_EQ(move.kind, C::Move);
        ASSERT_EQ(line.kind, C::Line);
        EXPECT_EQ(line.points[0], move.points[0]) << "edge " << k;
        EXPECT_EQ(line.points[1], move.points[0]) << "edge " << k << " shrinks to a point";
    }
    const auto& front = calls[12];
    const auto& back = calls[13];
    ASSERT_EQ(front.kind, C::Polygon);
    ASSERT_EQ(back.kind, C::Polygon);
    // Looking straight along X, points that differ only in X fall on the same pixel, so the two
    // end faces coincide and the edges joining them have no length.
    EXPECT_EQ(front.points, back.points);
    EXPECT_EQ(front.brush.Style(), bsClear);
    EXPECT_EQ(back.brush.Style(), bsClear);
    EXPECT_EQ(r.view.Brush().Style(), bsClear) << "the control's own brush is left clear";

    // Y across, Z up: the L is 100 wide, 50.8 high at the left and 30.7 at the right.
    const std::vector<TPoint> outline = {
        r.view.Project(Point3D(0, 0, 0)),       r.view.Project(Point3D(0, 100, 0)),
        r.view.Project(Point3D(0, 100, 30.7_x)), r.view.Project(Point3D(0, 45.5_x, 30.7_x)),
        r.view.Project(Point3D(0, 45.5_x, 50.8_x)), r.view.Project(Point3D(0, 0, 50.8_x))};
    EXPECT_EQ(front.points, outline);
    EXPECT_LT(outline[0].X, outline[1].X);
    // Pixel rows count downwards, so the lower corner has the larger Y.
    EXPECT_GT(outline[0].Y, outline[5].Y);
    EXPECT_GT(outline[2].Y, outline[4].Y);

    const auto& text = calls[14];
    ASSERT_EQ(text.kind, C::Text);
    EXPECT_EQ(text.text, "Varnel Demo");
    EXPECT_EQ(text.font.Escapement(), 0) << "runs horizontally";
    EXPECT_EQ(text.points[0], r.view.Project(Point3D(70, 10, -10)));
    EXPECT_GT(text.points[0].Y, outline[0].Y) << "below the base";
}

TEST(ScenesTest, BlockTextFollowsTheYAxisInAnObliqueView)
{
    RecordedView r(30, 30, 100);
    DrawProjectionDemo(r.view);
    const auto& text = r.recording.Calls().back();
    ASSERT_EQ(text.kind, CanvasRecording::Text);
    const TPoint from = r.view.Project(Point3D(70, 10, -10));
    const TPoint to = r.view.Project(Point3D(70, 100, -10));
    // The Y difference is taken from minus to, since pixel Y grows downwards while the angle is
    // counted anticlockwise.
    const double degrees = std::atan2(double(from.Y - to.Y), double(to.X - from.X)) * 180 / M_PI;
    // Escapement is in tenths of a degree. Adding 3600 before the remainder brings negative angles
    // into 0 to 3600: -30 degrees becomes 3300. The tolerance is a tenth of a degree.
    EXPECT_NEAR(text.font.Escapement(), std::fmod(degrees * 10 + 3600, 3600), 1.0);
    EXPECT_GT(text.font.Escapement(), 2700) << "+Y runs down to the right from this eye";
    EXPECT_LT(text.font.Escapement(), 3600);
}

}  // namespace
