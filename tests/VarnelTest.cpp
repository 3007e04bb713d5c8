// The drawing control: construction, scale, projection, the window setters, erasing, painting.
#include "Support.h"
#include "ExtendedSupport.h"
#include "UVarnel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnel;

namespace {

// The order of the checks matters: Scale() still holds 0 until the first Project computes it. Then
// 100 pixels over a window 200 wide give 0.5, and the origin lands at (0 + 100) * 0.5 = 50 both
// ways.
TEST(VarnelTest, DefaultsAfterConstruction)
{
    TVarnel v;
    EXPECT_EQ(v.Scale(), 0.0_x) << "computed while the size was still 0";
    EXPECT_EQ(v.Width(), 100);
    EXPECT_EQ(v.Height(), 100);
    EXPECT_EQ(v.MinX(), -100.0_x);
    EXPECT_EQ(v.MaxY(), 100.0_x);
    const TViewer& w = v.Viewer();
    EXPECT_EQ(w.Longitude(), 30.0_x);
    EXPECT_EQ(w.Latitude(), 30.0_x);
    EXPECT_EQ(w.Size(), 1.0_x);
    EXPECT_EQ(w.Distance(), 1e20_x);
    EXPECT_EQ(w.Zoom(), 1e-20_x);
    EXPECT_EQ(v.Canvas().Brush().Style(), bsClear);
    EXPECT_EQ(v.Project(Point3D(0, 0, 0)), (TPoint{50, 50}));
    EXPECT_EQ(v.Scale(), 0.5_x);
}

// For 200 x 100 the ratios are 200 / 200 = 1 and 100 / 200 = 0.5; the smaller one serves both
// axes. The window starts at the control's top left corner, so the spare width stays on the right
// and the origin is at 50, not 100. A side of 0 gives scale 0 and puts the point at (0, 0) without
// an error.
TEST(VarnelTest, ScaleIsTheSmallerRatio)
{
    struct Case {
        int width, height;
        Extended scale;
        TPoint origin;
    };
    for (const Case& c : {Case{200, 100, 0.5_x, {50, 50}}, Case{100, 200, 0.5_x, {50, 50}},
                          Case{300, 300, 1.5_x, {150, 150}}, Case{0, 50, 0, {0, 0}}, Case{50, 0, 0, {0, 0}}}) {
        TVarnel v;
        v.SetBounds(0, 0, c.width, c.height);
        // Project comes first because it is what brings Scale() up to date.
        EXPECT_EQ(v.Project(Point3D(0, 0, 0)), c.origin) << c.width << "x" << c.height;
        EXPECT_EQ(v.Scale(), c.scale) << c.width << "x" << c.height;
    }
}

TEST(VarnelTest, TruncationGoesTowardsZeroJustBelowMinX)
{
    // Eye on +X: u is Y (to within 1e-18), v is Z, and one projected unit is one pixel.
    TVarnel v;
    v.SetBounds(0, 0, 200, 200);
    v.Viewer().SetLatitude(0);
    v.Viewer().SetLongitude(0);
    // (-100.5 + 100) * 1 = -0.5. Rounding down would give -1, so pixel column 0 also takes points
    // up to one pixel left of the window.
    EXPECT_EQ(v.Project(Point3D(0, -100.5_x, 0)).X, 0) << "-0.5 truncates to 0, not -1";
    EXPECT_EQ(v.Project(Point3D(0, -101.5_x, 0)).X, -1);
    // Vertically the pixel is 100 - Z, since screen rows grow downwards: 100 - 100.5 = -0.5 gives
    // 0, and 100 + 100.5 = 200.5 gives 200.
    EXPECT_EQ(v.Project(Point3D(0, 0, 100.5_x)).Y, 0);
    EXPECT_EQ(v.Project(Point3D(0, 0, -100.5_x)).Y, 200);
}

// The demo graph's settings, with pixels worked out from the closed form.
TEST(VarnelTest, ProjectsTheGraphSettingsToTheClosedFormPixels)
{
    TVarnel v;
    v.SetBounds(0, 0, 383, 378);
    v.Viewer().SetLongitude(21);
    v.Viewer().SetLatitude(18);
    v.SetMinX(-5);
    v.SetMaxX(5);
    v.SetMinY(-5);
    v.SetMaxY(5);

    const Extended l = 21 * Math::DegToRad, p = 18 * Math::DegToRad;
    // The cotangent of the default zoom, about 1e20. With the default distance of 1e20 the product
    // r * g below is close to 1, so the picture is almost a parallel projection.
    const Extended g = Math::Cos(1e-20_x) / Math::Sin(1e-20_x);
    const Extended scale = 37.8_x;  // min(383 / 10, 378 / 10)
    const TPoint3D points[] = {{0, 0, 0},     {-3, -3, 0.0003_x}, {3, 3, 0},   {3, -3, 1.2_x},
                               {-3, 3, -2.6_x}, {0.2_x, 1.6_x, 3.2_x}, {1, -2, 0.5_x}, {-0.4_x, 2.2_x, -1}};
    for (const TPoint3D& q : points) {
        // How far the point reaches towards the eye, along the line from the origin to it; r is
        // one over the distance that is left.
        const Extended toEye = Math::Cos(l) * Math::Cos(p) * q.X + Math::Sin(l) * Math::Cos(p) * q.Y + Math::Sin(p) * q.Z;
        const Extended r = 1 / (1e20_x - toEye);
        // u runs along the screen's right and w along its up direction, each scaled by r * g.
        const Extended u = r * g * (-Math::Sin(l) * q.X + Math::Cos(l) * q.Y);
        const Extended w = r * g * (-Math::Cos(l) * Math::Sin(p) * q.X - Math::Sin(l) * Math::Sin(p) * q.Y + Math::Cos(p) * q.Z);
        // The rows count from MaxY downwards, hence 5 - w. The origin gives 5 * 37.8 = 189 in both
        // directions.
        const TPoint expected{std::int32_t(Math::Whole((u + 5) * scale)), std::int32_t(Math::Whole((5 - w) * scale))};
        EXPECT_EQ(v.Project(q), expected) << double(q.X) << ", " << double(q.Y) << ", " << double(q.Z);
    }
    EXPECT_EQ(v.Scale(), scale);
}

// No call between a change and the next Project announces the change, so a value kept from before
// a setter would show up as a stale pixel.
TEST(VarnelTest, ProjectionSeesEveryChangeAtTheNextPoint)
{
    TVarnel v;
    v.SetBounds(0, 0, 200, 200);
    v.Viewer().SetLatitude(0);
    v.Viewer().SetLongitude(0);
    const TPoint3D q = Point3D(0, 50.5_x, 50.5_x);
    // 50.5 + 100 = 150.5 across and 100 - 50.5 = 49.5 down, both truncated.
    EXPECT_EQ(v.Project(q), (TPoint{150, 49}));
    v.Viewer().SetLongitude(180);  // screen right is now -Y
    EXPECT_EQ(v.Project(q), (TPoint{49, 49}));
    // The window is now 100 wide and 200 high: the ratios are 2 and 1, so the scale stays 1. At
    // longitude 180 the Y of -50.5 becomes 50.5 to the right, counted from MinX = 0.
    v.SetMinX(0);
    const TPoint3D r = Point3D(0, -50.5_x, 0.5_x);
    EXPECT_EQ(v.Project(r), (TPoint{50, 99})) << "window 0..100 x -100..100, scale 1";
    v.SetBounds(0, 0, 100, 100);
    // Half the scale halves the untruncated values: 50.5 gives 25.25 and 99.5 gives 49.75.
    EXPECT_EQ(v.Project(r), (TPoint{25, 49})) << "scale 0.5";
}

// A refused setter shows one message box and returns without throwing. Equal bounds are refused
// like inverted ones: SetMinX(100) fails against MaxX = 100.
TEST(VarnelTest, WindowSettersRefuseAnEmptyOrInvertedWindow)
{
    struct Case {
        void (TVarnel::*setter)(Extended);
        Extended value;
        const char* message;
    };
    const Case cases[] = {{&TVarnel::SetMinX, 100, "MinX should be smaller than MaxX"},
                          {&TVarnel::SetMinX, 200, "MinX should be smaller than MaxX"},
                          {&TVarnel::SetMaxX, -100, "MaxX should be greater than MinX"},
                          {&TVarnel::SetMinY, 150, "MinY should be smaller than MaxY"},
                          {&TVarnel::SetMaxY, -101, "MaxY should be greater than MinY"}};
    for (const Case& c : cases) {
        RecordedBoxes boxes;
        TVarnel v;
        v.SetBounds(0, 0, 200, 200);
        (v.*c.setter)(c.value);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.message;
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        EXPECT_EQ(boxes.Boxes()[0].kind, "message");
        // (0 + 100) * 1 = 100 holds only if the refused value was not stored.
        EXPECT_EQ(v.Project(Point3D(0, 0, 0)), (TPoint{100, 100})) << "the window stays -100..100";
    }
}

// Each setter checks against the other bound as it is at that moment. Moving up, MaxX must go
// first; in the wrong order the first call is refused and the second accepted, which leaves the
// window at -100..300.
TEST(VarnelTest, AWindowMovedBeyondItsBoundsNeedsTheRightOrder)
{
    RecordedBoxes boxes;
    TVarnel v;
    v.SetMinX(200);  // MaxX is still 100
    v.SetMaxX(300);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"MinX should be smaller than MaxX"});
    EXPECT_EQ(v.MinX(), -100.0_x);
    EXPECT_EQ(v.MaxX(), 300.0_x);

    TVarnel w;
    w.SetMaxX(300);
    w.SetMinX(200);
    EXPECT_EQ(w.MinX(), 200.0_x);
    // Still the one box from v: the right order raised none.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST(VarnelTest, APointInTheEyesPlaneDividesByZero)
{
    TVarnel v;
    v.Viewer().SetLatitude(0);
    v.Viewer().SetLongitude(0);
    v.Viewer().SetZoom(Math::Pi / 4);  // g = 1
    v.Viewer().SetDistance(10);        // I = (1, 0, 0): the eye's plane is X = 10
    // At longitude and latitude 0 the reach towards the eye is the point's X, so the divisor is 10
    // - 10 = 0.
    EXPECT_THROW(v.Project(Point3D(10, 5, 5)), EZeroDivide);
    // Just beside it the divide succeeds, but the pixel lands far outside 32 bits.
    EXPECT_THROW(v.Project(Point3D(Math::NextAfter(10.0_x, 0.0_x), 5, 5)), EInvalidOp);
    EXPECT_NO_THROW(v.Project(Point3D(0, 5, 5)));
}

TEST(VarnelTest, APixelOutsideThirtyTwoBitsIsInvalid)
{
    TVarnel v;
    v.Viewer().SetLatitude(0);
    v.Viewer().SetLongitude(0);
    // At scale 0.5 this is about 5e11 pixels, far above the largest 32-bit value, 2147483647. A
    // NaN coordinate ends in the same exception.
    EXPECT_THROW(v.Project(Point3D(0, 1e12_x, 0)), EInvalidOp);
    EXPECT_THROW(v.Project(Point3D(0, 0, -1e12_x)), EInvalidOp);
    EXPECT_THROW(v.Project(Point3D(0, std::numeric_limits<Extended>::quiet_NaN(), 0)), EInvalidOp);
    EXPECT_EQ(v.Project(Point3D(0, 4e9_x, 0)).X, 2000000050) << "still inside: 2e9 + 50";
}

TEST(VarnelTest, SetViewerCopiesTheParametersAndInvalidates)
{
    PlacedView placed(200, 200);
    TVarnel& v = placed.view;
    TViewer source;
    source.SetZoom(1e-20_x);
    source.SetLongitude(0);
    source.SetLatitude(0);
    source.SetSize(1);
    source.SetDistance(1e20_x);

    v.MoveTo3D(Point3D(0, 0, 0));
    v.LineTo3D(Point3D(0, 50, 0));
    ASSERT_GT(InkedPixels(v.Layer()), 30);

    // The viewer's values are taken over at once, but the drawing is erased later, in the event
    // loop.
    v.SetViewer(source);
    source.SetLongitude(90);
    // 50 + 100 = 150 belongs to longitude 0. Had the view followed the source to longitude 90, the
    // Y axis would point at the eye and the column would be 100.
    EXPECT_EQ(v.Project(Point3D(0, 50, 0)), (TPoint{150, 100})) << "the source's later change is not seen";
    EXPECT_GT(InkedPixels(v.Layer()), 30) << "erased only when the event loop repaints";
    ProcessEvents();
    EXPECT_EQ(InkedPixels(v.Layer()), 0);
}

// Unlike SetViewer, Clear erases at once: the ink is counted with no event processed in between.
// The count before it proves that there was something to erase.
TEST(VarnelTest, ClearErasesToTheParentsBackground)
{
    PlacedView placed(100, 100);
    TVarnel& v = placed.view;
    v.Pen().SetColor(clRed);
    v.MoveTo3D(Point3D(0, -50, 0));
    v.LineTo3D(Point3D(0, 50, 0));
    ASSERT_GT(InkedPixels(v.Layer()), 30);
    v.Clear();
    EXPECT_EQ(InkedPixels(v.Layer()), 0);
}

TEST(VarnelTest, PaintsADashedOutlineOnlyWhileDesigning)
{
    PlacedView placed(60, 40);
    TVarnel& v = placed.view;
    v.Repaint();
    // The layer stays null until something is drawn into it, so a null layer proves that painting
    // drew nothing at all.
    EXPECT_TRUE(v.Layer().isNull()) << "nothing drawn at run time";

    v.SetDesigning(true);
    ProcessEvents();
    const QImage& layer = v.Layer();
    ASSERT_EQ(layer.size(), QSize(60, 40));
    // Counts the inked pixels of the top row. A solid edge would ink about all 60, so the upper
    // limit of 55 tells dashes from a line.
    int inked = 0;
    for (int x = 0; x < 60; ++x)
        inked += qAlpha(layer.pixel(x, 0)) != 0;
    EXPECT_GT(inked, 10);
    EXPECT_LT(inked, 55) << "dashed, not solid";
    EXPECT_NE(qAlpha(layer.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(layer.pixel(30, 20)), 0) << "the brush is clear";
    // A gap between dashes may fall on the corner, so ink in one of the edge's first three pixels
    // is enough.
    EXPECT_NE(qAlpha(layer.pixel(59, 0)) + qAlpha(layer.pixel(59, 1)) + qAlpha(layer.pixel(59, 2)), 0)
        << "the right edge is at Width - 1";
}

}  // namespace
