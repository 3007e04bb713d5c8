// Bad input, as a program feeds the control its own numbers: every value gives pixels or one of
// the three floating-point errors with its message, and the control draws correctly afterwards.
#include "Support.h"
#include "ExtendedSupport.h"
#include "UVarnel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

using namespace varnel;

namespace {

using Limits = std::numeric_limits<Extended>;
const Extended nan = Limits::quiet_NaN();
const Extended inf = Limits::infinity();
const Extended largest = Limits::max();
const Extended smallest = Limits::denorm_min();

// The values every setter and coordinate is tried with, named for the messages.
struct Bad {
    const char* name;
    Extended value;
};
const Bad badValues[] = {{"NaN", nan},          {"+inf", inf},        {"-inf", -inf},
                         {"1e4000", 1e4000_x},   {"1e-4000", 1e-4000_x}, {"max", largest},
                         {"-max", -largest},    {"denorm_min", smallest}};

// What a call gave: nothing went wrong, a message box, or one of the three errors.
enum Kind { Fine, Message, ZeroDivide, InvalidOp, Overflow };

const char* Name(Kind kind)
{
    switch (kind) {
    case Fine: return "fine";
    case Message: return "message box";
    case ZeroDivide: return "EZeroDivide";
    case InvalidOp: return "EInvalidOp";
    case Overflow: return "EOverflow";
    }
    return "?";
}

// Runs the call and classifies what it gave; each error must carry its own message. Any other
// exception escapes and fails the test. The texts of message boxes go to texts, if given.
Kind Outcome(const std::function<void()>& call, std::vector<std::string>* texts = nullptr)
{
    RecordedBoxes boxes;
    try {
        call();
    } catch (const EZeroDivide& e) {
        EXPECT_STREQ(e.what(), "Floating point division by zero");
        return ZeroDivide;
    } catch (const EInvalidOp& e) {
        EXPECT_STREQ(e.what(), "Invalid floating point operation");
        return InvalidOp;
    } catch (const EOverflow& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
        return Overflow;
    }
    if (texts)
        *texts = boxes.Texts();
    return boxes.Boxes().empty() ? Fine : Message;
}

// A line and a filled triangle; what a correct control shows for them.
void DrawProbe(TVarnel& view)
{
    view.Clear();
    view.Brush().SetStyle(bsSolid);
    view.Brush().SetColor(clRed);
    view.MoveTo3D(Point3D(0, -80, -60));
    view.LineTo3D(Point3D(0, 80, 70));
    view.Polygon3D(std::vector<TPoint3D>{Point3D(0, 0, 0), Point3D(40, 60, 0), Point3D(0, 0, 60)});
}

// The probe as a fresh control with the same settings draws it.
QImage Reference(int width = 200, int height = 200)
{
    PlacedView fresh(width, height);
    DrawProbe(fresh.view);
    return fresh.view.Layer().copy();
}

void ExpectDrawsLikeAFreshControl(TVarnel& view, const std::string& what)
{
    static const QImage reference = Reference();
    ASSERT_GT(InkedPixels(reference), 900);
    ASSERT_NO_THROW(DrawProbe(view)) << what;
    EXPECT_TRUE(view.Layer() == reference) << what << ": the picture differs from a fresh control's";
}

// --- the viewer's setters ---------------------------------------------------------------------

struct ViewerSetter {
    const char* name;
    void (TViewer::*set)(Extended);
    Extended (TViewer::*get)() const;
    Extended working;  // the constructor's value
};
const ViewerSetter viewerSetters[] = {{"Longitude", &TViewer::SetLongitude, &TViewer::Longitude, 30},
                                      {"Latitude", &TViewer::SetLatitude, &TViewer::Latitude, 30},
                                      {"Size", &TViewer::SetSize, &TViewer::Size, 1},
                                      {"Distance", &TViewer::SetDistance, &TViewer::Distance, 1e20_x},
                                      {"Zoom", &TViewer::SetZoom, &TViewer::Zoom, 1e-20_x}};

// What writing the value gives, and then what projecting (0, 0, 50) gives: a pixel or an error.
using Projected = std::variant<TPoint, Kind>;
struct ViewerCase {
    const char* setter;
    const char* value;
    Kind written;
    Projected probe;
};

// NaN and the infinities are refused before they are stored. Angles of 2^63 or more have sine
// and cosine 0, so a huge longitude or latitude leaves degenerate but finite axes. A huge Size
// overflows the screen axes (g = 1e20 scales them); a tiny one shrinks the picture to a point.
// Distance takes part only in projecting: near 0 it puts the eye at the origin, where the focal
// factor 1e20 throws every point far outside 32 bits. A Zoom of 2^63 or more is 0/0; a tiny Zoom makes g
// overflow; 1e-4000 gives g = 1e4000 and pixels far outside 32 bits.
const ViewerCase viewerCases[] = {
    {"Longitude", "NaN", InvalidOp, TPoint{100, 56}},   {"Longitude", "+inf", InvalidOp, TPoint{100, 56}},
    {"Longitude", "-inf", InvalidOp, TPoint{100, 56}},  {"Longitude", "1e4000", Fine, TPoint{100, 56}},
    {"Longitude", "1e-4000", Fine, TPoint{100, 56}},    {"Longitude", "max", Fine, TPoint{100, 56}},
    {"Longitude", "-max", Fine, TPoint{100, 56}},       {"Longitude", "denorm_min", Fine, TPoint{100, 56}},

    {"Latitude", "NaN", InvalidOp, TPoint{100, 56}},    {"Latitude", "+inf", InvalidOp, TPoint{100, 56}},
    {"Latitude", "-inf", InvalidOp, TPoint{100, 56}},   {"Latitude", "1e4000", Fine, TPoint{100, 100}},
    {"Latitude", "1e-4000", Fine, TPoint{100, 50}},     {"Latitude", "max", Fine, TPoint{100, 100}},
    {"Latitude", "-max", Fine, TPoint{100, 100}},       {"Latitude", "denorm_min", Fine, TPoint{100, 50}},

    {"Size", "NaN", InvalidOp, TPoint{100, 56}},        {"Size", "+inf", InvalidOp, TPoint{100, 56}},
    {"Size", "-inf", InvalidOp, TPoint{100, 56}},       {"Size", "1e4000", Fine, InvalidOp},
    {"Size", "1e-4000", Fine, TPoint{100, 100}},        {"Size", "max", Overflow, Overflow},
    {"Size", "-max", Overflow, Overflow},               {"Size", "denorm_min", Fine, TPoint{100, 100}},

    {"Distance", "NaN", InvalidOp, TPoint{100, 56}},    {"Distance", "+inf", InvalidOp, TPoint{100, 56}},
    {"Distance", "-inf", InvalidOp, TPoint{100, 56}},   {"Distance", "1e4000", Fine, TPoint{100, 100}},
    {"Distance", "1e-4000", Fine, InvalidOp},    {"Distance", "max", Fine, TPoint{100, 100}},
    {"Distance", "-max", Fine, TPoint{100, 100}},       {"Distance", "denorm_min", Fine, InvalidOp},

    {"Zoom", "NaN", InvalidOp, TPoint{100, 56}},        {"Zoom", "+inf", InvalidOp, TPoint{100, 56}},
    {"Zoom", "-inf", InvalidOp, TPoint{100, 56}},       {"Zoom", "1e4000", InvalidOp, InvalidOp},
    {"Zoom", "1e-4000", Fine, InvalidOp},               {"Zoom", "max", InvalidOp, InvalidOp},
    {"Zoom", "-max", InvalidOp, InvalidOp},             {"Zoom", "denorm_min", Overflow, Overflow},
};

Projected ProjectOrFail(TVarnel& view, const TPoint3D& p)
{
    TPoint pixel{};
    const Kind kind = Outcome([&] { pixel = view.Project(p); });
    if (kind == Fine)
        return pixel;
    return kind;
}

std::string Describe(const Projected& p)
{
    if (const TPoint* pixel = std::get_if<TPoint>(&p))
        return "pixel (" + std::to_string(pixel->X) + ", " + std::to_string(pixel->Y) + ")";
    return Name(std::get<Kind>(p));
}

TEST(BadInputTest, ViewerSetters)
{
    for (const ViewerCase& c : viewerCases) {
        const ViewerSetter& setter = *std::find_if(std::begin(viewerSetters), std::end(viewerSetters),
                                                   [&](const ViewerSetter& s) { return s.name == std::string(c.setter); });
        const Bad& bad = *std::find_if(std::begin(badValues), std::end(badValues),
                                       [&](const Bad& b) { return b.name == std::string(c.value); });
        const std::string what = std::string(c.setter) + " = " + c.value;
        PlacedView placed;
        TViewer& viewer = placed.view.Viewer();
        EXPECT_EQ(Outcome([&] { (viewer.*setter.set)(bad.value); }), c.written) << what;
        const bool stored = !Math::IsNaN((viewer.*setter.get)()) && (viewer.*setter.get)() != setter.working;
        EXPECT_EQ(stored, Math::IsFinite(bad.value)) << what << ": only finite values are stored";
        EXPECT_EQ(Describe(ProjectOrFail(placed.view, Point3D(0, 0, 50))), Describe(c.probe)) << what;
        // Writing the working value back repairs everything.
        (viewer.*setter.set)(setter.working);
        ExpectDrawsLikeAFreshControl(placed.view, what);
    }
}

// --- the window's setters ---------------------------------------------------------------------

struct WindowSetter {
    const char* name;
    void (TVarnel::*set)(Extended);
    Extended (TVarnel::*get)() const;
    Extended working;
    const char* refusal;
};
const WindowSetter windowSetters[] = {
    {"MinX", &TVarnel::SetMinX, &TVarnel::MinX, -100, "MinX should be smaller than MaxX"},
    {"MaxX", &TVarnel::SetMaxX, &TVarnel::MaxX, 100, "MaxX should be greater than MinX"},
    {"MinY", &TVarnel::SetMinY, &TVarnel::MinY, -100, "MinY should be smaller than MaxY"},
    {"MaxY", &TVarnel::SetMaxY, &TVarnel::MaxY, 100, "MaxY should be greater than MinY"}};

TEST(BadInputTest, WindowSetters)
{
    // A bound on the wrong side of the other is refused with its message; NaN and the infinities
    // raise EInvalidOp; every other value is taken, however extreme, since the window stays
    // proper and its width stays finite. Each row: MinX, MaxX, MinY, MaxY.
    struct Row {
        const char* value;
        Kind outcome[4];
    };
    const Row rows[] = {
        {"NaN", {InvalidOp, InvalidOp, InvalidOp, InvalidOp}},
        {"+inf", {InvalidOp, InvalidOp, InvalidOp, InvalidOp}},
        {"-inf", {InvalidOp, InvalidOp, InvalidOp, InvalidOp}},
        {"1e4000", {Message, Fine, Message, Fine}},
        {"1e-4000", {Fine, Fine, Fine, Fine}},
        {"max", {Message, Fine, Message, Fine}},
        {"-max", {Fine, Message, Fine, Message}},
        {"denorm_min", {Fine, Fine, Fine, Fine}},
    };
    for (const Row& row : rows) {
        const Bad& bad = *std::find_if(std::begin(badValues), std::end(badValues),
                                       [&](const Bad& b) { return b.name == std::string(row.value); });
        for (int k = 0; k < 4; ++k) {
            const WindowSetter& setter = windowSetters[k];
            const std::string what = std::string(setter.name) + " = " + row.value;
            PlacedView placed;
            std::vector<std::string> texts;
            EXPECT_EQ(Outcome([&] { (placed.view.*setter.set)(bad.value); }, &texts), row.outcome[k]) << what;
            if (row.outcome[k] == Message) {
                EXPECT_EQ(texts, std::vector<std::string>{setter.refusal}) << what;
            }
            const Extended now = (placed.view.*setter.get)();
            EXPECT_TRUE(row.outcome[k] == Fine ? now == bad.value : now == setter.working)
                << what << ": stored only when taken";
            EXPECT_TRUE(placed.view.MinX() < placed.view.MaxX() && placed.view.MinY() < placed.view.MaxY()) << what;
            EXPECT_NO_THROW(placed.view.Project(Point3D(0, 0, 0))) << what;
            (placed.view.*setter.set)(setter.working);
            ExpectDrawsLikeAFreshControl(placed.view, what);
        }
    }
}

TEST(BadInputTest, WindowsWiderThanTheRangeOrOneUlpWide)
{
    const std::vector<TPoint3D> origin = {Point3D(0, 0, 0)};
    {
        // Both bounds taken, but their difference overflows: the setter stores and then fails in
        // UpdateScale, and so does every projection until the window is sane again.
        PlacedView placed;
        placed.view.SetMinX(-largest);
        EXPECT_EQ(Outcome([&] { placed.view.SetMaxX(largest); }), Overflow);
        EXPECT_EQ(placed.view.MaxX(), largest);
        EXPECT_EQ(Outcome([&] { placed.view.LineTo3D(Point3D(0, 0, 0)); }), Overflow);
        EXPECT_TRUE(placed.view.Layer().isNull() || InkedPixels(placed.view.Layer()) == 0);
        placed.view.SetMaxX(100);
        placed.view.SetMinX(-100);
        ExpectDrawsLikeAFreshControl(placed.view, "after a window wider than the range");
    }
    {
        // One ulp at 0 is the smallest subnormal: 200 pixels over it overflow.
        PlacedView placed;
        placed.view.SetMinX(0);
        EXPECT_EQ(Outcome([&] { placed.view.SetMaxX(smallest); }), Overflow);
        placed.view.SetMaxX(100);
        placed.view.SetMinX(-100);
        ExpectDrawsLikeAFreshControl(placed.view, "after a window one ulp wide at 0");
    }
    {
        // One ulp at 1 in X only: the Y direction sets the scale (1 pixel per unit), so the
        // picture is the usual one, shifted so that u = 1 is at pixel 0.
        PlacedView placed;
        placed.view.SetMaxX(Math::NextAfter(1.0_x, 2.0_x));
        placed.view.SetMinX(1);
        EXPECT_EQ(placed.view.Project(Point3D(0, 0, 0)), (TPoint{-1, 100}));
        EXPECT_EQ(placed.view.Scale(), 1.0_x);
    }
    {
        // One ulp at 1 in both: 200 pixels per 2^-63, so the origin (u = 0) lies 1.8e21 pixels
        // away, while points that project to within an ulp or two of 1 land on whole multiples
        // of 100 pixels.
        PlacedView placed;
        placed.view.Viewer().SetLatitude(0);
        placed.view.Viewer().SetLongitude(0);
        placed.view.SetMaxX(Math::NextAfter(1.0_x, 2.0_x));
        placed.view.SetMinX(1);
        placed.view.SetMaxY(Math::NextAfter(1.0_x, 2.0_x));
        placed.view.SetMinY(1);
        EXPECT_EQ(placed.view.Scale(), 200 * 9223372036854775808.0_x);
        EXPECT_EQ(Outcome([&] { placed.view.Polygon3D(origin); }), InvalidOp);
        const TPoint p = placed.view.Project(Point3D(0, 1, 1));
        EXPECT_EQ(p.X % 100, 0) << p.X;
        EXPECT_EQ(p.Y % 100, 0) << p.Y;
        EXPECT_LE(std::abs(p.X) + std::abs(p.Y), 1000);
    }
}

// --- points -----------------------------------------------------------------------------------

TEST(BadInputTest, PointCoordinates)
{
    // NaN and the infinities are invalid operands. 1e4000 and the largest values carry the
    // projected point far outside 32 bits (or overflow on the way); the tiny ones are the origin,
    // whose pixel is (100, 100).
    struct Row {
        const char* value;
        Projected asX, asY, asZ;
    };
    const TPoint origin{100, 100};
    const Row rows[] = {
        {"NaN", InvalidOp, InvalidOp, InvalidOp},
        {"+inf", InvalidOp, InvalidOp, InvalidOp},
        {"-inf", InvalidOp, InvalidOp, InvalidOp},
        {"1e4000", InvalidOp, InvalidOp, InvalidOp},
        {"1e-4000", origin, origin, origin},
        {"max", Overflow, Overflow, Overflow},
        {"-max", Overflow, Overflow, Overflow},
        {"denorm_min", origin, origin, origin},
    };
    for (const Row& row : rows) {
        const Bad& bad = *std::find_if(std::begin(badValues), std::end(badValues),
                                       [&](const Bad& b) { return b.name == std::string(row.value); });
        const TPoint3D points[] = {Point3D(bad.value, 0, 0), Point3D(0, bad.value, 0), Point3D(0, 0, bad.value)};
        const Projected* expected[] = {&row.asX, &row.asY, &row.asZ};
        for (int axis = 0; axis < 3; ++axis) {
            const std::string what = std::string("XYZ").substr(size_t(axis), 1) + " = " + row.value;
            PlacedView placed;
            EXPECT_EQ(Describe(ProjectOrFail(placed.view, points[axis])), Describe(*expected[axis])) << what;
            // Each primitive either draws or gives the same error and draws nothing.
            const Kind kind = std::holds_alternative<Kind>(*expected[axis]) ? std::get<Kind>(*expected[axis]) : Fine;
            placed.view.MoveTo3D(Point3D(0, 0, 0));
            EXPECT_EQ(Outcome([&] { placed.view.LineTo3D(points[axis]); }), kind) << what;
            EXPECT_EQ(Outcome([&] { placed.view.Polygon3D(std::vector<TPoint3D>{Point3D(0, 50, 0), points[axis]}); }),
                      kind)
                << what;
            EXPECT_EQ(Outcome([&] { placed.view.TextOut3D(points[axis], Point3D(0, 50, 0), "text"); }), kind) << what;
            EXPECT_EQ(Outcome([&] { placed.view.TextOut3D(Point3D(0, 50, 0), points[axis], "text"); }), kind) << what;
            if (kind != Fine) {
                EXPECT_EQ(InkedPixels(placed.view.Layer()), 0) << what << ": nothing half drawn";
            }
            ExpectDrawsLikeAFreshControl(placed.view, what);
        }
    }
}

TEST(BadInputTest, PointsInBesideAndBehindTheEyesPlane)
{
    // Eye on +X at distance 10 with g = 1 (to an ulp): the eye's plane is X = 10, and a point
    // behind the eye (X > 10) is seen mirrored through the centre.
    PlacedView placed;
    TViewer& viewer = placed.view.Viewer();
    viewer.SetLatitude(0);
    viewer.SetLongitude(0);
    viewer.SetZoom(Math::Pi / 4);
    viewer.SetDistance(10);
    const TPoint3D inPlane = Point3D(10, 5, 5);
    const TPoint3D beside = Point3D(Math::NextAfter(10.0_x, 0.0_x), 5, 5);
    placed.view.MoveTo3D(Point3D(0, 0, 0));
    EXPECT_EQ(Outcome([&] { placed.view.LineTo3D(inPlane); }), ZeroDivide);
    EXPECT_EQ(Outcome([&] { placed.view.LineTo3D(beside); }), InvalidOp) << "r = 2^60: far outside 32 bits";
    EXPECT_EQ(Outcome([&] { placed.view.Polygon3D(std::vector<TPoint3D>{Point3D(0, 0, 0), inPlane}); }), ZeroDivide);
    EXPECT_EQ(Outcome([&] { placed.view.TextOut3D(Point3D(0, 0, 0), beside, "x"); }), InvalidOp);
    EXPECT_EQ(InkedPixels(placed.view.Layer()), 0);

    // r = 1 / (10 - 20) = -0.1: (5, 5) projects to u = v = -0.5.
    EXPECT_EQ(placed.view.Project(Point3D(20, 5, 5)), (TPoint{99, 100}));
    // The same point in front of the eye: r = 1 / (10 - 0) = 0.1, u = v = 0.5.
    EXPECT_EQ(placed.view.Project(Point3D(0, 5, 5)), (TPoint{100, 99}));

    viewer.SetDistance(1e20_x);
    viewer.SetZoom(1e-20_x);
    viewer.SetLatitude(30);
    viewer.SetLongitude(30);
    ExpectDrawsLikeAFreshControl(placed.view, "after points in the eye's plane");
}

// --- the control's size -----------------------------------------------------------------------

TEST(BadInputTest, ControlSizes)
{
    {
        // 0 x 0: Scale 0, every point on (0, 0), and nothing to draw on.
        PlacedView placed(0, 0);
        EXPECT_EQ(placed.view.Project(Point3D(0, 50, 50)), (TPoint{0, 0}));
        EXPECT_EQ(placed.view.Scale(), 0.0_x);
        ASSERT_NO_THROW(DrawProbe(placed.view));
        placed.view.TextOut3D(Point3D(0, 0, 0), Point3D(0, 50, 0), "text");
        EXPECT_TRUE(placed.view.Layer().isNull());
        placed.view.SetBounds(0, 0, 200, 200);
        ExpectDrawsLikeAFreshControl(placed.view, "grown from 0 x 0");
    }
    {
        // 1 x 1: Scale 1/200, the whole window on its one pixel; a square from pixel -1 to 2
        // covers it.
        PlacedView placed(1, 1);
        EXPECT_EQ(placed.view.Project(Point3D(0, 0, 0)), (TPoint{0, 0}));
        placed.view.Viewer().SetLatitude(0);
        placed.view.Viewer().SetLongitude(0);
        placed.view.Brush().SetStyle(bsSolid);
        placed.view.Polygon3D(std::vector<TPoint3D>{Point3D(0, -300, -300), Point3D(0, -300, 300),
                                                    Point3D(0, 300, 300), Point3D(0, 300, -300)});
        ASSERT_EQ(placed.view.Layer().size(), QSize(1, 1));
        EXPECT_EQ(InkedPixels(placed.view.Layer()), 1);
    }
    {
        // 30000 x 30000 projects without a layer; drawing would need 3.6 GB for it, which is
        // refused before it is asked for. Shrunk, the control draws again.
        PlacedView placed(30000, 30000);
        EXPECT_EQ(placed.view.Project(Point3D(0, 0, 0)), (TPoint{15000, 15000}));
        EXPECT_EQ(placed.view.Scale(), 150.0_x);
        EXPECT_TRUE(placed.view.Layer().isNull());
        try {
            placed.view.LineTo3D(Point3D(0, 50, 50));
            ADD_FAILURE() << "a 3.6 GB layer was allocated";
        } catch (const EOutOfResources& e) {
            EXPECT_STREQ(e.what(), "Not enough memory for a drawing layer of 30000 x 30000 pixels");
        }
        EXPECT_TRUE(placed.view.Layer().isNull());
        placed.view.SetBounds(0, 0, 200, 200);
        ExpectDrawsLikeAFreshControl(placed.view, "shrunk from 30000 x 30000");
    }
    {
        // Beyond Qt's largest widget, 16777215 pixels a side.
        PlacedView placed(INT_MAX, INT_MAX);
        EXPECT_NO_THROW(placed.view.Project(Point3D(0, 0, 0)));
        EXPECT_THROW(placed.view.MoveTo3D(Point3D(0, 0, 0)), EOutOfResources);
    }
}

TEST(BadInputTest, AControlResizedWhileDrawingGoesOnAtItsNewSize)
{
    // Within one event: a line, a resize, then a line below the old bottom edge. The drawing
    // context must follow the new size, not keep painting a layer of the old one.
    PlacedView placed(100, 100);
    TCanvas& canvas = placed.view.Canvas();
    canvas.MoveTo(0, 10);
    canvas.LineTo(100, 10);
    placed.view.SetBounds(0, 0, 200, 200);
    canvas.LineTo(100, 150);
    EXPECT_EQ(canvas.PenPos(), (TPoint{100, 150})) << "the current position carries on";
    canvas.MoveTo(0, 180);
    canvas.LineTo(200, 180);
    const QImage& layer = placed.view.Layer();
    ASSERT_EQ(layer.size(), QSize(200, 200));
    for (int x = 0; x < 200; ++x)
        ASSERT_NE(qAlpha(layer.pixel(x, 180)), 0) << x;
    EXPECT_EQ(InkedPixels(layer), 140 + 200) << "the line from (100, 10) down, and the bottom line";
    EXPECT_EQ(qAlpha(layer.pixel(50, 10)), 0) << "what was drawn before the resize went with the old layer";
}

// --- Zoom -------------------------------------------------------------------------------------

TEST(BadInputTest, ZoomValuesAtTheControl)
{
    struct Row {
        const char* name;
        Extended zoom;
        Projected probe;  // (0, 0, 50) after the write
    };
    // pi: the extended pi lies 5.0e-20 above the true one, so sin(pi) = -5.0e-20, cos(pi) = -1
    // and g = 2.0e19: the picture shrinks to a fifth of the working view's.
    const Row rows[] = {{"0", 0, ZeroDivide},
                        {"pi", Math::Pi, TPoint{100, 91}},
                        {"2^63", 9223372036854775808.0_x, InvalidOp},
                        {"-2^63", -9223372036854775808.0_x, InvalidOp}};
    for (const Row& row : rows) {
        PlacedView placed;
        const Kind written = Outcome([&] { placed.view.Viewer().SetZoom(row.zoom); });
        EXPECT_EQ(written, std::holds_alternative<Kind>(row.probe) ? std::get<Kind>(row.probe) : Fine) << row.name;
        EXPECT_EQ(placed.view.Viewer().Zoom(), row.zoom) << row.name << ": stored before the axes failed";
        EXPECT_EQ(Describe(ProjectOrFail(placed.view, Point3D(0, 0, 50))), Describe(row.probe)) << row.name;
        placed.view.Viewer().SetZoom(1e-20_x);
        ExpectDrawsLikeAFreshControl(placed.view, std::string("after Zoom ") + row.name);
    }
}

// --- text -------------------------------------------------------------------------------------

// The canvas's current position after the text: its pixel plus the text's width.
TEST(BadInputTest, Texts)
{
    struct Row {
        const char* name;
        std::string text;
        bool inks;
    };
    const Row rows[] = {{"empty", "", false},
                        {"10,000 characters", std::string(10000, 'W'), true},
                        {"non-ASCII", "Grüße, Ωμέγα, Жук, 日本語", true},
                        {"invalid UTF-8", "\xff\xfe\xc3(\x80 ok", true}};
    for (const Row& row : rows) {
        PlacedView placed;
        placed.view.Viewer().SetLatitude(0);
        placed.view.Viewer().SetLongitude(0);
        placed.view.Font().SetHeight(-14);
        const TPoint at = placed.view.Project(Point3D(0, -90, 50));
        ASSERT_NO_THROW(placed.view.TextOut3D(Point3D(0, -90, 50), Point3D(0, 90, 50), row.text)) << row.name;
        placed.view.Canvas().Font() = placed.view.Font();
        const int width = placed.view.Canvas().TextWidth(row.text);
        EXPECT_EQ(placed.view.Canvas().PenPos(), (TPoint{at.X + width, at.Y})) << row.name;
        EXPECT_EQ(InkedPixels(placed.view.Layer()) > 0, row.inks) << row.name;
        if (row.text.size() == 10000) {
            EXPECT_GT(width, 100000) << "measured whole";
        }
    }
}

TEST(BadInputTest, TextFarOutsideTheLayerLeavesItUntouched)
{
    // Qt wraps the sum of such a reference point and the text's width around the 32-bit range;
    // the text then landed inside the layer, a solid background filling all of it.
    for (const TPoint at : {TPoint{INT_MAX, 50}, TPoint{INT_MAX, INT_MAX}, TPoint{50, INT_MAX}, TPoint{INT_MIN, 50},
                            TPoint{INT_MIN, INT_MIN}, TPoint{INT_MAX - 20, INT_MIN + 20}}) {
        for (const int escapement : {0, 900, 1800, 2700, 450}) {
            PlacedView placed;
            TCanvas& canvas = placed.view.Canvas();
            canvas.Brush().SetStyle(bsSolid);
            canvas.Font().SetHeight(-14);
            canvas.Font().SetEscapement(escapement);
            canvas.TextOut(at.X, at.Y, "Hello, a line of text");
            ASSERT_FALSE(placed.view.Layer().isNull());
            EXPECT_EQ(InkedPixels(placed.view.Layer()), 0) << at.X << ", " << at.Y << " at " << escapement;
        }
    }
    // Text that starts outside but runs into the layer is drawn.
    PlacedView placed;
    TCanvas& canvas = placed.view.Canvas();
    canvas.Font().SetHeight(-14);
    const std::string text(2000, 'W');
    canvas.TextOut(-canvas.TextWidth(text) + 100, 50, text);
    EXPECT_GT(InkedPixels(placed.view.Layer()), 100);
}

TEST(BadInputTest, HugeFontHeights)
{
    // Qt draws a pixel size beyond 65535 at its small default size; heights beyond that limit
    // draw at the limit, where the glyphs of "Hg" at (10, 10) miss a 200 x 200 layer entirely.
    PlacedView placed;
    TCanvas& canvas = placed.view.Canvas();
    canvas.Brush().SetStyle(bsClear);
    canvas.Font().SetHeight(-65535);
    const int atTheLimit = canvas.TextWidth("Hg");
    EXPECT_GT(atTheLimit, 65535);
    for (const int height : {-65536, -1000000, INT_MIN, 1000000, INT_MAX}) {
        canvas.Font().SetHeight(height);
        EXPECT_EQ(canvas.TextWidth("Hg"), atTheLimit) << height;
        placed.view.Repaint();
        canvas.TextOut(10, 10, "Hg");
        EXPECT_EQ(InkedPixels(placed.view.Layer()), 0) << height;
    }
    TFont font;
    font.SetHeight(INT_MIN);
    EXPECT_EQ(font.Size(), 1610612736) << "2^31 * 72 / 96, without overflow";
    font.SetSize(INT_MAX);
    EXPECT_EQ(font.Height(), INT_MIN) << "clamped";
}

// --- polygons ---------------------------------------------------------------------------------

TEST(BadInputTest, PolygonSizes)
{
    struct Row {
        int points;
        int minInk, maxInk;
    };
    // 0 points draw nothing; 1 point is a dot at most; 2 points the outline there and back;
    // 10,000 points a filled disc of radius 80 (about 20,100 pixels).
    const Row rows[] = {{0, 0, 0}, {1, 0, 1}, {2, 100, 102}, {10000, 19800, 20400}};
    for (const Row& row : rows) {
        PlacedView placed;
        placed.view.Viewer().SetLatitude(0);
        placed.view.Viewer().SetLongitude(0);
        placed.view.Brush().SetStyle(bsSolid);
        std::vector<TPoint3D> points;
        if (row.points == 1)
            points = {Point3D(0, 0, 0)};
        else if (row.points == 2)
            points = {Point3D(0, -50.5_x, 0.5_x), Point3D(0, 50.5_x, 0.5_x)};
        else
            for (int k = 0; k < row.points; ++k) {
                const Extended t = 2 * Math::Pi * k / row.points;
                points.push_back(Point3D(0, 80 * Math::Cos(t), 80 * Math::Sin(t)));
            }
        ASSERT_NO_THROW(placed.view.Polygon3D(points)) << row.points;
        const int ink = placed.view.Layer().isNull() ? 0 : InkedPixels(placed.view.Layer());
        EXPECT_GE(ink, row.minInk) << row.points;
        EXPECT_LE(ink, row.maxInk) << row.points;
    }
}

TEST(BadInputTest, LinesAndPolygonsAcrossTheWholePlane)
{
    // Pixels at the edges of the 32-bit plane: Qt clips them; what lies inside the layer is the
    // line or polygon's own part.
    PlacedView placed;
    TCanvas& canvas = placed.view.Canvas();
    canvas.MoveTo(INT_MIN, 100);
    canvas.LineTo(INT_MAX, 100);
    EXPECT_EQ(InkedPixels(placed.view.Layer()), 200) << "the whole row 100";
    placed.view.Repaint();
    canvas.MoveTo(INT_MIN, INT_MIN);
    canvas.LineTo(INT_MAX, INT_MAX);
    for (int i = 0; i < 200; ++i)
        ASSERT_NE(qAlpha(placed.view.Layer().pixel(i, i)), 0) << i;
    placed.view.Repaint();
    canvas.Brush().SetStyle(bsSolid);
    const TPoint quad[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
    canvas.Polygon(quad);
    EXPECT_EQ(InkedPixels(placed.view.Layer()), 200 * 200);
    placed.view.Repaint();
    const TPoint outside[] = {{INT_MIN, INT_MIN}, {-10, INT_MIN}, {-10, INT_MAX}, {INT_MIN, INT_MAX}};
    canvas.Polygon(outside);
    EXPECT_EQ(InkedPixels(placed.view.Layer()), 0);
}

}  // namespace
