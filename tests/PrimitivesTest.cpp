// The 3D primitives: what reaches the canvas (recorded) and what lands in the layer (pixels).
#include "Support.h"
#include "ExtendedSupport.h"
#include "UVarnel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace varnel;

namespace {

// Angles run from the positive dx axis towards positive dy and stay from 0 up to 2 pi: (2, -1)
// expects 2 pi - 0.46 = 5.82 rather than -0.46. The rows cover both axes, the diagonals, one slope
// in each quadrant and the zero vector.
TEST(DirectionAngleTest, EveryCaseOfTheTable)
{
    const Extended pi = Math::Pi;
    struct Case {
        Extended dx, dy, expected;
    };
    const Case cases[] = {
        {0, 3, pi / 2},           {0, -3, 3 * pi / 2},           {5, 0, 0},
        {-5, 0, pi},              {1, 1, pi / 4},                {-1, 1, 3 * pi / 4},
        {-1, -1, 5 * pi / 4},     {1, -1, 7 * pi / 4},           {2, 1, Math::ArcTan(0.5_x)},
        {-2, 1, pi - Math::ArcTan(0.5_x)}, {-2, -1, pi + Math::ArcTan(0.5_x)},   {2, -1, 2 * pi - Math::ArcTan(0.5_x)},
        {0, 0, 0},
    };
    // Both sides are narrowed to double, and doubles near the smallest nonzero angle here, 0.46,
    // are about 5.5e-17 apart, so a tolerance of 1e-18 asks for the same double.
    for (const Case& c : cases)
        EXPECT_NEAR(double(DirectionAngle(c.dx, c.dy)), double(c.expected), double(1e-18_x)) << double(c.dx) << ", " << double(c.dy);
    EXPECT_EQ(DirectionAngle(0, 0), 0.0_x);
}

// A 200 x 200 control seen with the eye on +X: pixel x = trunc(Y + 100), pixel y = trunc(100 - Z).
class PrimitivesTest : public ::testing::Test {
protected:
    // The recording watches the canvas from the start, so a test sees every call unless it removes
    // the observer or calls Forget.
    PrimitivesTest() : recording(view.Canvas())
    {
        parent.SetBounds(0, 0, 220, 220);
        // Drawing needs a parent; without one the primitives throw, as PrimitivesWithoutParentTest
        // shows.
        view.SetParent(&parent);
        view.SetBounds(0, 0, 200, 200);
        view.Viewer().SetLatitude(0);
        view.Viewer().SetLongitude(0);
    }

    // The world point whose pixel is (x, y), half a pixel in so that truncation is unambiguous.
    static TPoint3D At(int x, int y) { return Point3D(0, x - 99.5_x, 99.5_x - y); }

    // Returns copies in the order drawn, so they stay valid after the recording is cleared.
    std::vector<CanvasRecording::Call> CallsOf(CanvasRecording::Kind kind) const
    {
        std::vector<CanvasRecording::Call> found;
        for (const auto& call : recording.Calls())
            if (call.kind == kind)
                found.push_back(call);
        return found;
    }

    // The order matters: the recording is built from the view's canvas, and destruction in reverse
    // takes the recording first, then the view, then its parent.
    TWinControl parent;
    TVarnel view;
    CanvasRecording recording;
};

TEST_F(PrimitivesTest, PointsLandOnTheirPixels)
{
    // At(150, 20) is Y = 50.5, Z = 79.5, which projects to 150.5, 20.5 and truncates to 150, 20.
    // Points outside the control still give their pixel; Project does not clip.
    EXPECT_EQ(view.Project(At(0, 0)), (TPoint{0, 0}));
    EXPECT_EQ(view.Project(At(150, 20)), (TPoint{150, 20}));
    EXPECT_EQ(view.Project(At(-7, 1050)), (TPoint{-6, 1050})) << "-6.5 truncates towards zero";
}

// The escapement is in tenths of a degree, counter-clockwise as seen on the screen. Rows count
// downwards, so going from (50, 100) to (90, 60) is 40 right and 40 up: 45 degrees, or 450.
TEST_F(PrimitivesTest, TextEscapementFollowsTheScreenDirection)
{
    struct Case {
        TPoint towards;
        int escapement;
    };
    // From pixel (50, 100): above, below, left, right, the same pixel, and a direction of 0.286
    // degrees, which truncates to 2 tenths where rounding would give 3.
    const Case cases[] = {{{50, 20}, 900},  {{50, 180}, 2700}, {{10, 100}, 1800},
                          {{90, 100}, 0},   {{50, 100}, 0},    {{1050, 95}, 2},
                          {{90, 60}, 450},  {{10, 140}, 2250}};
    for (const Case& c : cases) {
        // Without this the calls of earlier cases would pile up and texts[0] would be the first
        // case's text.
        recording.Forget();
        view.TextOut3D(At(50, 100), At(c.towards.X, c.towards.Y), "Abc");
        const auto texts = CallsOf(CanvasRecording::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].font.Escapement(), c.escapement) << c.towards.X << "," << c.towards.Y;
        // The text starts at its first point whatever the direction; the second point only turns
        // it.
        EXPECT_EQ(texts[0].points[0], (TPoint{50, 100}));
        EXPECT_EQ(texts[0].text, "Abc");
    }
}

TEST_F(PrimitivesTest, TextLeavesTheCanvasFontAnExactCopyOfTheControlsFont)
{
    view.Font().SetName("DejaVu Serif");
    view.Font().SetHeight(-17);
    view.Font().SetColor(clBlue);
    view.TextOut3D(At(50, 100), At(50, 20), "rising");
    // The rotation has to show in the recorded call yet be gone from the canvas font afterwards,
    // which must equal the control's font, never rotated here.
    EXPECT_EQ(CallsOf(CanvasRecording::Text).at(0).font.Escapement(), 900);
    EXPECT_TRUE(view.Canvas().Font() == view.Font());
}

TEST_F(PrimitivesTest, TextMovesTheCurrentPositionByItsWidth)
{
    view.TextOut3D(At(30, 40), At(90, 40), "Varnel Demo");
    const int width = view.Canvas().TextWidth("Varnel Demo");
    // A width near 0 would let the start check below pass although the text had not moved the
    // position.
    ASSERT_GT(width, 20);
    view.LineTo3D(At(120, 150));
    const auto lines = CallsOf(CanvasRecording::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points[0], (TPoint{30 + width, 40}));
    EXPECT_EQ(lines[0].points[1], (TPoint{120, 150}));
}

// Lines chain through the current position, which both Clear and the end of the event put back to
// (0, 0). The line before ProcessEvents ends at (30, 30), so a position that outlived its event
// would show as that start.
TEST_F(PrimitivesTest, TheCurrentPositionLastsForOneEvent)
{
    view.MoveTo3D(At(10, 10));
    view.LineTo3D(At(60, 10));
    view.LineTo3D(At(60, 70));  // continues from (60, 10)
    view.Clear();
    view.LineTo3D(At(30, 30));  // after Clear: from (0, 0)
    ProcessEvents();
    view.LineTo3D(At(40, 90));  // in a later event: from (0, 0) again

    const auto lines = CallsOf(CanvasRecording::Line);
    ASSERT_EQ(lines.size(), 4u);
    const TPoint starts[] = {{10, 10}, {60, 10}, {0, 0}, {0, 0}};
    for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(lines[k].points[0], starts[k]) << "line " << k;
}

TEST_F(PrimitivesTest, LinesAndPolygonsCarryTheControlsAttributes)
{
    view.Pen().SetColor(clRed);
    view.Pen().SetWidth(3);
    view.Brush().SetColor(clGreen);
    view.MoveTo3D(At(0, 0));
    view.LineTo3D(At(10, 10));
    // An empty polygon is still passed to the canvas as a call without points, carrying the pen
    // and brush.
    const std::vector<TPoint3D> none;
    view.Polygon3D(none);
    const auto lines = CallsOf(CanvasRecording::Line);
    const auto polygons = CallsOf(CanvasRecording::Polygon);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_TRUE(lines[0].pen == view.Pen());
    EXPECT_TRUE(polygons[0].pen == view.Pen());
    EXPECT_TRUE(polygons[0].brush == view.Brush());
    EXPECT_TRUE(polygons[0].points.empty());
    EXPECT_TRUE(view.Canvas().Brush() == view.Brush()) << "the empty polygon still copies the brush";
}

TEST_F(PrimitivesTest, PolygonsTakeAnyNumberOfPoints)
{
    std::vector<TPoint3D> star;
    std::vector<TPoint> expected;
    for (int k = 0; k < 14; ++k) {
        // 0.4488 is 2 pi / 14, so the points go once round a circle of radius 80: k = 0 gives
        // (180, 100), k = 7 gives (20, 100). Rounding to whole pixels first lets the same x and y
        // serve as input and as expected result.
        const int x = 100 + int(std::lround(80 * std::cos(k * 0.4488))), y = 100 + int(std::lround(80 * std::sin(k * 0.4488)));
        star.push_back(At(x, y));
        expected.push_back({x, y});
    }
    view.Polygon3D(star);
    const auto polygons = CallsOf(CanvasRecording::Polygon);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].points, expected);
    // The outline alone is about 500 pixels long while the area is about 19000, so more than 5000
    // inked pixels means the inside is filled.
    EXPECT_GT(InkedPixels(view.Layer()), 5000) << "drawn and filled";
}

// Every point must be projected before anything is drawn. The polygon fails at its third point,
// after two good ones, and the text at its second; even so no call is recorded and no pixel inked.
TEST_F(PrimitivesTest, AProjectionErrorAbandonsThePrimitive)
{
    view.Viewer().SetZoom(Math::Pi / 4);
    // With the eye on +X, I.P is X, so a point with X = 10 makes D - I.P zero.
    view.Viewer().SetDistance(10);  // the eye's plane is X = 10
    const std::vector<TPoint3D> points = {Point3D(0, 0, 0), Point3D(0, 50, 0), Point3D(10, 0, 0), Point3D(0, 0, 50)};
    EXPECT_THROW(view.Polygon3D(points), EZeroDivide);
    EXPECT_THROW(view.TextOut3D(Point3D(0, 0, 0), Point3D(10, 1, 1), "never"), EZeroDivide);
    EXPECT_THROW(view.LineTo3D(Point3D(10, 1, 1)), EZeroDivide);
    EXPECT_TRUE(recording.Calls().empty());
    EXPECT_EQ(InkedPixels(view.Layer()), 0);
}

// Two similar names are at work: EInvalidOp comes from the arithmetic of projecting,
// EInvalidOperation from the missing parent. Projecting needs no parent and runs first, so a bad
// point reports its own error even here.
TEST(PrimitivesWithoutParentTest, FailAfterProjecting)
{
    TVarnel view;
    EXPECT_THROW(view.Project(Point3D(0, 0, std::nan(""))), EInvalidOp);
    try {
        view.LineTo3D(Point3D(0, 0, 0));
        ADD_FAILURE() << "drew without a parent";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Control has no parent window");
    }
    // Once the control has a name, the message quotes it.
    view.SetName("Varnel1");
    EXPECT_THROW(view.TextOut3D(Point3D(0, 0, 0), Point3D(0, 1, 0), "x"), EInvalidOperation);
    try {
        view.Polygon3D(std::vector<TPoint3D>{Point3D(0, 0, 0)});
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Control 'Varnel1' has no parent window");
    }
    // A point that fails to project fails first, with its own error.
    EXPECT_THROW(view.MoveTo3D(Point3D(0, 1e30_x, 0)), EInvalidOp);
}

// Pixels of the layer.

QRgb Opaque(TColor c) { return qRgb(int(c >> 16), int(c >> 8 & 0xFF), int(c & 0xFF)); }

TEST_F(PrimitivesTest, ALineIsDrawnInThePenColour)
{
    view.Pen().SetColor(clRed);
    view.MoveTo3D(At(20, 50));
    view.LineTo3D(At(120, 50));
    const QImage& layer = view.Layer();
    for (int x = 20; x < 120; ++x)
        ASSERT_EQ(layer.pixel(x, 50), Opaque(clRed)) << x;
    EXPECT_EQ(qAlpha(layer.pixel(120, 50)), 0) << "the last pixel is left out";
    EXPECT_EQ(qAlpha(layer.pixel(70, 51)), 0);
    // From x = 20 up to but not including 120 makes 100 pixels, so nothing else in the layer is
    // inked.
    EXPECT_EQ(InkedPixels(layer), 100);
}

// The canvas writes a usual line straight into the layer, past any observer: one set or removed
// in the middle of a drawing must still see exactly the lines drawn while it watches, and every
// line lands in the layer.
TEST_F(PrimitivesTest, AnObserverSetWhileDrawingSeesTheLinesFromThenOn)
{
    // Takes off the recording that the fixture attached, so the first line goes unobserved.
    view.Canvas().SetObserver(nullptr);
    view.MoveTo3D(At(10, 10));
    view.LineTo3D(At(20, 10));
    view.Canvas().SetObserver(&recording);
    // The position carries over from the unobserved line: the first recorded line starts at (20,
    // 10), where that one ended.
    view.LineTo3D(At(20, 30));
    view.LineTo3D(At(21, 31));
    view.Canvas().SetObserver(nullptr);
    view.LineTo3D(At(40, 31));
    const std::vector<CanvasRecording::Call> lines = CallsOf(CanvasRecording::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points, (std::vector<TPoint>{{20, 10}, {20, 30}}));
    EXPECT_EQ(lines[1].points, (std::vector<TPoint>{{20, 30}, {21, 31}}));
    const QImage& layer = view.Layer();
    // The start of each line and pixels next to the joints: an end pixel left out by one line is
    // drawn as the start of the next, so no gap shows where the observer changed.
    for (const TPoint p : {TPoint{10, 10}, TPoint{19, 10}, TPoint{20, 10}, TPoint{20, 29}, TPoint{20, 30}, TPoint{21, 31},
                           TPoint{39, 31}})
        EXPECT_EQ(layer.pixel(p.X, p.Y), Opaque(clBlack)) << p.X << ", " << p.Y;
    // Each line leaves out its last pixel, so the four add up without overlap: 10 across, 20 down,
    // 1 diagonal and 19 across make 50.
    EXPECT_EQ(InkedPixels(layer), 10 + 20 + 1 + 19);
}

// One pixel in the middle for the brush, one each on the left and top edges for the pen, and one
// 10 pixels beyond either side that must stay clear.
TEST_F(PrimitivesTest, ASolidPolygonIsFilledAndOutlined)
{
    view.Pen().SetColor(clRed);
    view.Brush().SetColor(clGreen);
    const std::vector<TPoint3D> square = {At(20, 20), At(80, 20), At(80, 80), At(20, 80)};
    view.Polygon3D(square);
    const QImage& layer = view.Layer();
    EXPECT_EQ(layer.pixel(50, 50), Opaque(clGreen));
    EXPECT_EQ(layer.pixel(20, 50), Opaque(clRed));
    EXPECT_EQ(layer.pixel(50, 20), Opaque(clRed));
    EXPECT_EQ(qAlpha(layer.pixel(10, 50)), 0);
    EXPECT_EQ(qAlpha(layer.pixel(90, 50)), 0);
}

// The bounding box of the text's ink, and how many of its pixels are opaque.
struct Ink {
    QRect box;
    int opaque = 0;
};

// Any ink at all widens the box, but only alpha 255 counts as opaque, so the soft edges of
// smoothed letters enlarge the box without raising the count.
Ink InkOf(const QImage& layer)
{
    Ink ink;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            if (qAlpha(layer.pixel(x, y)) != 0) {
                // Uniting with the initial null rectangle gives the pixel itself, so the first
                // inked pixel starts the box; a layer without ink leaves it empty.
                ink.box |= QRect(x, y, 1, 1);
                ink.opaque += qAlpha(layer.pixel(x, y)) == 255;
            }
    return ink;
}

TEST_F(PrimitivesTest, TextAtNinetyDegreesRisesFromItsPoint)
{
    view.Font().SetHeight(-14);
    view.TextOut3D(At(100, 180), At(100, 20), "Varnel Demo");
    const Ink ink = InkOf(view.Layer());
    // With no ink the box would be empty and the comparisons below would say nothing about the
    // text.
    ASSERT_FALSE(ink.box.isEmpty());
    EXPECT_GT(ink.box.height(), 3 * ink.box.width()) << "taller than wide";
    EXPECT_LE(ink.box.bottom(), 180) << "it runs upwards from its reference point";
    EXPECT_GE(ink.box.left(), 100) << "the top of the letters faces left, their feet right of the point";
}

TEST_F(PrimitivesTest, TextBackgroundIsClearAfterClearAndFilledAfterASolidPolygon)
{
    view.Font().SetHeight(-14);
    view.Clear();
    view.TextOut3D(At(20, 20), At(190, 20), "Varnel Demo");
    const Ink clear = InkOf(view.Layer());
    ASSERT_FALSE(clear.box.isEmpty());
    // A filled background would make nearly the whole box opaque, while letters alone cover less
    // than half of it.
    EXPECT_LT(clear.opaque, clear.box.width() * clear.box.height() / 2) << "only the glyphs are inked";

    // Wipes the first text, whose ink would otherwise mix with the second.
    view.Clear();
    view.Brush().SetColor(clBlack);
    // A small triangle well away from the text; it is drawn to put the solid black brush on the
    // canvas, which the text then uses for its background.
    view.Polygon3D(std::vector<TPoint3D>{At(150, 150), At(160, 150), At(160, 160)});
    view.TextOut3D(At(20, 20), At(190, 20), "Varnel Demo");
    const int width = view.Canvas().TextWidth("Varnel Demo");
    const QImage& layer = view.Layer();
    // Row 21 is just below the top of the text box at row 20, and it must be opaque over the full
    // text width, between the letters too.
    for (int x = 20; x < 20 + width; ++x)
        ASSERT_EQ(qAlpha(layer.pixel(x, 21)), 255) << "the background is filled at " << x;
    EXPECT_EQ(layer.pixel(20, 21), Opaque(clBlack));
}

}  // namespace
