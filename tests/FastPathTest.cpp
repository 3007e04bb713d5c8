// The shortcuts behind drawing give exactly what the plain computations give: projection through
// remembered constants against the formulas written out, and lines written straight into the
// layer against QPainter's own.
#include "Support.h"
#include "UVarnel.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A pixel, or the fault raised instead, as text that names both.
std::string Outcome(const std::function<TPoint()>& project)
{
    try {
        const TPoint p = project();
        return std::to_string(p.X) + "," + std::to_string(p.Y);
    } catch (const Exception& e) {
        return std::string(typeid(e).name()) + ": " + e.what();
    }
}

// Project as the plain sequence of steps, each checked: refresh the axes, divide, scale, truncate.
TPoint PlainProject(TVarnel& v, const TPoint3D& P)
{
    using Math::Checked;
    TViewer& w = v.Viewer();
    w.UpdateAxes();
    const Extended x = Math::Operand(P.X), y = Math::Operand(P.Y), z = Math::Operand(P.Z);
    const Extended r = Math::Divide(1, Checked(w.Distance() - (w.Ix() * x + w.Iy() * y + w.Iz() * z)));
    const Extended u = Checked(r * (w.Jx() * x + w.Jy() * y));
    const Extended vv = Checked(r * (w.Kx() * x + w.Ky() * y + w.Kz() * z));
    const Extended sx = Math::Divide(Extended(v.Width()), Checked(v.MaxX() - v.MinX()));
    const Extended sy = Math::Divide(Extended(v.Height()), Checked(v.MaxY() - v.MinY()));
    const Extended scale = sy >= sx ? sx : sy;
    return {Math::Trunc(Checked((u - v.MinX()) * scale)), Math::Trunc(Checked((v.MaxY() - vv) * scale))};
}

// Points for every step: a grid like the demo's, whole and half coordinates on both sides of the
// origin (their pixels lie within a few ulps of whole numbers, where truncation is decided),
// and points that fault: a non-finite coordinate, an overflowing product, pixels beyond 32 bits.
std::vector<TPoint3D> ProbePoints()
{
    std::vector<TPoint3D> points;
    for (int i = -15; i <= 15; i += 3)
        for (int j = -15; j <= 15; j += 2)
            points.push_back(Point3D(0.2L * i, 0.2L * j, 0.4L * std::sin(0.7L * i) * std::cos(0.3L * j)));
    for (int k = -40; k <= 40; ++k) {
        points.push_back(Point3D(0, k, 0));
        points.push_back(Point3D(0, k / 2.0L, -k / 4.0L));
        points.push_back(Point3D(k * 0.1L, 0, k));
        points.push_back(Point3D(k, -k, k / 3.0L));
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-150, 150);
    for (int k = 0; k < 200; ++k)
        points.push_back(Point3D(coordinate(random), coordinate(random), coordinate(random)));
    for (const Extended far : {2147483547.0L, 2147483547.5L, 2147483548.0L, 2147483747.0L, 2147483748.0L,
                               -2147483548.0L, -2147483549.0L, -2147483549.5L, 1e12L, -1e12L})
        for (const TPoint3D& p : {Point3D(0, far, 0), Point3D(0, 0, far), Point3D(far, far, far)})
            points.push_back(p);
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    const Extended inf = std::numeric_limits<Extended>::infinity();
    for (const TPoint3D& p : {Point3D(nan, 0, 0), Point3D(0, nan, 0), Point3D(0, 0, nan), Point3D(inf, 0, 0),
                              Point3D(0, -inf, 0), Point3D(1e4930L, 1e4930L, 0), Point3D(0, 0, -1e4930L),
                              Point3D(1e4932L, 0, 0), Point3D(5, 0, 0), Point3D(1e-4940L, 0, 0)})
        points.push_back(p);
    return points;
}

struct Step {
    std::string name;
    std::function<void(TVarnel&)> change;
};

// Changes made between two points; each must show on the very next point. Some fail on purpose
// (Zoom 0); the control then faults until a later step repairs it.
std::vector<Step> Changes()
{
    auto viewer = [](auto set) { return [set](TVarnel& v) { set(v.Viewer()); }; };
    return {
        {"defaults", [](TVarnel&) {}},
        {"longitude 21, latitude 18", viewer([](TViewer& w) { w.SetLongitude(21); w.SetLatitude(18); })},
        {"window -5..5", [](TVarnel& v) { v.SetMinX(-5); v.SetMaxX(5); v.SetMinY(-5); v.SetMaxY(5); }},
        {"longitude 0, latitude 0", viewer([](TViewer& w) { w.SetLongitude(0); w.SetLatitude(0); })},
        {"eye at distance 5", viewer([](TViewer& w) { w.SetDistance(5); })},
        {"size 2", viewer([](TViewer& w) { w.SetSize(2); })},
        {"zoom 0.5", viewer([](TViewer& w) { w.SetZoom(0.5L); })},
        {"latitude 90", viewer([](TViewer& w) { w.SetLatitude(90); })},
        {"resized 200 x 120", [](TVarnel& v) { v.SetBounds(0, 0, 200, 120); }},
        {"resized by the widget", [](TVarnel& v) { v.Widget()->resize(77, 301); }},
        {"MinX -1", [](TVarnel& v) { v.SetMinX(-1); }},
        {"MaxY 0.25", [](TVarnel& v) { v.SetMaxY(0.25L); }},
        {"zoom 0 (fails)", viewer([](TViewer& w) { w.SetZoom(0); })},
        {"distance 1e20 while zoom is 0 (fails)", viewer([](TViewer& w) { w.SetDistance(1e20L); })},
        {"zoom 1e-20", viewer([](TViewer& w) { w.SetZoom(1e-20L); })},
        {"window -100..100, 200 x 200", [](TVarnel& v) {
             v.SetMaxX(100); v.SetMinX(-100); v.SetMaxY(100); v.SetMinY(-100);
             v.SetBounds(0, 0, 200, 200);
         }},
        {"longitude 0, latitude 0 again", viewer([](TViewer& w) { w.SetLongitude(0); w.SetLatitude(0); })},
        {"longitude -33.3, latitude 181", viewer([](TViewer& w) { w.SetLongitude(-33.3L); w.SetLatitude(181); })},
        {"width 0", [](TVarnel& v) { v.SetBounds(0, 0, 0, 50); }},
        {"viewer copied from another", [](TVarnel& v) {
             TVarnel source;
             source.Viewer().SetLongitude(123);
             source.Viewer().SetDistance(300);
             v.SetBounds(0, 0, 150, 90);
             v.SetViewer(source.Viewer());
         }},
        {"window far off", [](TVarnel& v) { v.SetMaxX(1e6L); v.SetMinX(9.999e5L); }},
    };
}

// Every point after every change, projected twice (a repeated point is where a remembered result
// would show), against the plain computation; a change that raises is itself part of the story.
TEST(FastProjectionTest, SameOutcomeAsThePlainComputationAfterEveryChange)
{
    RecordedBoxes boxes;  // a refused window bound shows a box; none is expected, but none may block
    TWinControl parent;
    parent.SetBounds(0, 0, 500, 500);
    TVarnel v;
    v.SetParent(&parent);
    v.SetBounds(0, 0, 383, 378);
    const std::vector<TPoint3D> points = ProbePoints();
    int pixels = 0, faults = 0;
    for (const Step& step : Changes()) {
        const std::string changed = Outcome([&] { step.change(v); return TPoint{}; });
        for (int round = 0; round < 2; ++round)
            for (std::size_t k = 0; k < points.size(); ++k) {
                const TPoint3D& p = points[k];
                const std::string plain = Outcome([&] { return PlainProject(v, p); });
                const std::string fast = Outcome([&] { return v.Project(p); });
                ASSERT_EQ(fast, plain) << "after \"" << step.name << "\" (" << changed << "), point " << k << " ("
                                       << double(p.X) << ", " << double(p.Y) << ", " << double(p.Z) << ")";
                ++(std::isdigit(static_cast<unsigned char>(fast.back())) && fast.find(':') == std::string::npos
                       ? pixels
                       : faults);
            }
    }
    // The table must reach both roads: pixels and each kind of fault.
    EXPECT_GT(pixels, 10000);
    EXPECT_GT(faults, 1000);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front();
}

// The fault of a point must not leave anything behind: the points after it come out as before.
TEST(FastProjectionTest, AFaultingPointLeavesTheNextOnesAlone)
{
    TVarnel v;
    v.SetBounds(0, 0, 383, 378);
    v.Viewer().SetZoom(0.5L);
    v.Viewer().SetDistance(5);
    v.Viewer().SetLongitude(0);
    v.Viewer().SetLatitude(0);
    const TPoint3D ordinary = Point3D(1, 2, 3);
    const TPoint before = v.Project(ordinary);
    EXPECT_THROW(v.Project(Point3D(5, 0, 0)), EZeroDivide) << "in the eye's plane";
    EXPECT_EQ(v.Project(ordinary), before);
    EXPECT_THROW(v.Project(Point3D(0, 1e12L, 0)), EInvalidOp) << "pixel beyond 32 bits";
    EXPECT_EQ(v.Project(ordinary), before);
    EXPECT_THROW(v.Project(Point3D(0, 1e4932L, 0)), EOverflow) << "product beyond the range";
    EXPECT_EQ(v.Project(ordinary), before);
}

// The pixels of one line drawn by the canvas, against QPainter's cosmetic one-pixel line with a
// flat cap on a layer of the same size.
class FastLineTest : public ::testing::Test {
protected:
    static constexpr int Width = 61;
    static constexpr int Height = 47;

    FastLineTest()
    {
        parent_.SetBounds(0, 0, Width + 10, Height + 10);
        control_.SetParent(&parent_);
        control_.SetBounds(5, 5, Width, Height);
    }

    // The canvas's line, from a fresh (erased) layer.
    QImage CanvasLine(TPoint from, TPoint to, TColor colour = clWhite)
    {
        control_.Repaint();
        TCanvas& canvas = control_.Canvas();
        canvas.Pen().SetColor(colour);
        canvas.MoveTo(from.X, from.Y);
        canvas.LineTo(to.X, to.Y);
        EXPECT_EQ(canvas.PenPos(), to);
        return control_.Layer().copy();
    }

    static QImage PainterLine(TPoint from, TPoint to, TColor colour = clWhite)
    {
        QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor(int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)), 0,
                            Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawLine(from.X, from.Y, to.X, to.Y);
        return image;
    }

    void ExpectSamePixels(TPoint from, TPoint to, TColor colour = clWhite)
    {
        const QImage expected = PainterLine(from, to, colour);
        const QImage drawn = CanvasLine(from, to, colour);
        if (drawn == expected)
            return;
        std::string where;
        for (int y = 0; y < Height && where.size() < 200; ++y)
            for (int x = 0; x < Width; ++x)
                if (drawn.pixel(x, y) != expected.pixel(x, y))
                    where += " (" + std::to_string(x) + "," + std::to_string(y) + (qAlpha(drawn.pixel(x, y)) ? " extra)" : " missing)");
        ADD_FAILURE() << "line (" << from.X << ", " << from.Y << ") to (" << to.X << ", " << to.Y << "):" << where;
    }

    TWinControl parent_;
    TGraphicControl control_;
};

// Ends on the layer's corners and edges, just beyond them, far beyond and at the ends of the
// 32-bit range, every one to every other: clipping, both directions, each octant and the ties.
TEST_F(FastLineTest, TableOfEndsGivesQPaintersPixels)
{
    std::vector<TPoint> ends;
    for (const int x : {INT_MIN, -70000, -62, -2, -1, 0, 1, 7, 30, 59, 60, 61, 62, 130, 70000, INT_MAX})
        for (const int y : {INT_MIN, -50000, -2, -1, 0, 1, 13, 45, 46, 47, 48, 96, 50000, INT_MAX})
            ends.push_back({x, y});
    for (const TPoint from : ends)
        for (const TPoint to : ends)
            ExpectSamePixels(from, to);
}

TEST_F(FastLineTest, RandomLinesGiveQPaintersPixels)
{
    std::mt19937 random(2026);
    auto coordinate = [&](int scale, int size) {
        switch (scale) {
        case 0: return int(random() % unsigned(size + 8)) - 4;                   // on and around the layer
        case 1: return int(random() % 600u) - 300;                               // beyond it
        case 2: return int(std::int32_t(random()));                              // anywhere in 32 bits
        default: return random() % 2 ? INT_MAX - int(random() % 64u) : INT_MIN + int(random() % 64u);
        }
    };
    for (int k = 0; k < 20000; ++k) {
        const int scale = k % 4, other = (k / 4) % 4;
        const TPoint from{coordinate(scale, Width), coordinate(scale, Height)};
        TPoint to{coordinate(other, Width), coordinate(other, Height)};
        // Short, or none; kept inside 32 bits at the plane's edges.
        auto near = [&](int v) {
            return int(std::clamp<long long>(v + static_cast<long long>(random() % 5u) - 2, INT_MIN, INT_MAX));
        };
        if (k % 13 == 0)
            to = {near(from.X), near(from.Y)};
        ExpectSamePixels(from, to, TColor(random() & 0xFFFFFF));
        if (HasFailure())
            break;
    }
}

// Lines drawn one after another continue from the current position, and a pen the direct path
// does not take (dashed) joins in between with the painter's own line.
TEST_F(FastLineTest, APolylineMixingPensGivesQPaintersPixels)
{
    const TPoint points[] = {{3, 3}, {40, 9}, {40, 9}, {12, 44}, {-20, 30}, {58, 1}, {30, 23}};
    QImage expected(Width, Height, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        for (std::size_t k = 1; k < std::size(points); ++k) {
            painter.setPen(QPen(k % 3 == 0 ? QColor(0, 0, 255) : QColor(255, 0, 0), 0,
                                k % 3 == 0 ? Qt::DashLine : Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.drawLine(points[k - 1].X, points[k - 1].Y, points[k].X, points[k].Y);
        }
    }
    control_.Repaint();
    TCanvas& canvas = control_.Canvas();
    canvas.MoveTo(points[0].X, points[0].Y);
    for (std::size_t k = 1; k < std::size(points); ++k) {
        canvas.Pen().SetColor(k % 3 == 0 ? clBlue : clRed);
        canvas.Pen().SetStyle(k % 3 == 0 ? psDash : psSolid);
        canvas.LineTo(points[k].X, points[k].Y);
    }
    EXPECT_TRUE(control_.Layer() == expected);
}

// Written straight into the layer, a line still has the widget repaint and shows on screen.
TEST_F(FastLineTest, ADirectLineIsShownOnScreen)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    parent_.Widget()->show();
    control_.Repaint();
    ProcessEvents();
    control_.Widget()->installEventFilter(&counter);
    control_.Canvas().Pen().SetColor(clRed);
    control_.Canvas().MoveTo(2, 10);
    control_.Canvas().LineTo(50, 10);
    ProcessEvents();
    EXPECT_GT(counter.paints, 0);
    const QImage shown = control_.Widget()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(20, 10), QColor(255, 0, 0));
    EXPECT_NE(shown.pixelColor(50, 10), QColor(255, 0, 0)) << "the last pixel is left out";
    control_.Widget()->removeEventFilter(&counter);
    parent_.Widget()->hide();
}

}  // namespace
