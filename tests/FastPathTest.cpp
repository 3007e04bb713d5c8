// The shortcuts behind drawing give exactly what the plain computations give: projection through
// remembered constants against the formulas written out, and lines written straight into the
// layer against QPainter's own.
#include "Support.h"
#include "UVarnel.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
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

}  // namespace
