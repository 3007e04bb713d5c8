// The shortcuts behind drawing give exactly what the plain computations give: projection through
// remembered constants against the formulas written out, and lines written straight into the
// layer against QPainter's own.
#include "Support.h"
#include "ExtendedSupport.h"
#include "UVarnel.h"

#include <QCryptographicHash>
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
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

using namespace varnel;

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

// The pixel coordinates before truncation, as the plain sequence of steps computes them, each
// step checked but the last: refresh the axes, divide, scale.
struct Coordinates {
    Extended x, y;
};
Coordinates PlainCoordinates(TVarnel& v, const TPoint3D& P)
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
    return {(u - v.MinX()) * scale, (v.MaxY() - vv) * scale};
}

// Project as the plain sequence of steps; x is checked and truncated before y.
TPoint PlainProject(TVarnel& v, const TPoint3D& P)
{
    const Coordinates c = PlainCoordinates(v, P);
    return {Math::Trunc(Math::Checked(c.x)), Math::Trunc(Math::Checked(c.y))};
}

// Points for every step: a grid like the demo's, whole and half coordinates on both sides of the
// origin (their pixels lie within a few ulps of whole numbers, where truncation is decided),
// and points that fault: a non-finite coordinate, an overflowing product, pixels beyond 32 bits.
std::vector<TPoint3D> ProbePoints()
{
    std::vector<TPoint3D> points;
    for (int i = -15; i <= 15; i += 3)
        for (int j = -15; j <= 15; j += 2)
            points.push_back(Point3D(0.2_x * i, 0.2_x * j, 0.4_x * Math::Sin(0.7_x * i) * Math::Cos(0.3_x * j)));
    for (int k = -40; k <= 40; ++k) {
        points.push_back(Point3D(0, k, 0));
        points.push_back(Point3D(0, k / 2.0_x, -k / 4.0_x));
        points.push_back(Point3D(k * 0.1_x, 0, k));
        points.push_back(Point3D(k, -k, k / 3.0_x));
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-150, 150);
    for (int k = 0; k < 200; ++k)
        points.push_back(Point3D(coordinate(random), coordinate(random), coordinate(random)));
    for (const Extended far : {2147483547.0_x, 2147483547.5_x, 2147483548.0_x, 2147483747.0_x, 2147483748.0_x,
                               -2147483548.0_x, -2147483549.0_x, -2147483549.5_x, 1e12_x, -1e12_x})
        for (const TPoint3D& p : {Point3D(0, far, 0), Point3D(0, 0, far), Point3D(far, far, far)})
            points.push_back(p);
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    const Extended inf = std::numeric_limits<Extended>::infinity();
    for (const TPoint3D& p : {Point3D(nan, 0, 0), Point3D(0, nan, 0), Point3D(0, 0, nan), Point3D(inf, 0, 0),
                              Point3D(0, -inf, 0), Point3D(1e4930_x, 1e4930_x, 0), Point3D(0, 0, -1e4930_x),
                              Point3D(1e4932_x, 0, 0), Point3D(5, 0, 0), Point3D(1e-4940_x, 0, 0)})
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
        {"zoom 0.5", viewer([](TViewer& w) { w.SetZoom(0.5_x); })},
        {"latitude 90", viewer([](TViewer& w) { w.SetLatitude(90); })},
        {"resized 200 x 120", [](TVarnel& v) { v.SetBounds(0, 0, 200, 120); }},
        {"resized by the widget", [](TVarnel& v) { v.Widget()->resize(77, 301); }},
        {"MinX -1", [](TVarnel& v) { v.SetMinX(-1); }},
        {"MaxY 0.25", [](TVarnel& v) { v.SetMaxY(0.25_x); }},
        {"zoom 0 (fails)", viewer([](TViewer& w) { w.SetZoom(0); })},
        {"distance 1e20 while zoom is 0 (fails)", viewer([](TViewer& w) { w.SetDistance(1e20_x); })},
        {"zoom 1e-20", viewer([](TViewer& w) { w.SetZoom(1e-20_x); })},
        {"window -100..100, 200 x 200", [](TVarnel& v) {
             v.SetMaxX(100); v.SetMinX(-100); v.SetMaxY(100); v.SetMinY(-100);
             v.SetBounds(0, 0, 200, 200);
         }},
        {"longitude 0, latitude 0 again", viewer([](TViewer& w) { w.SetLongitude(0); w.SetLatitude(0); })},
        {"longitude -33.3, latitude 181", viewer([](TViewer& w) { w.SetLongitude(-33.3_x); w.SetLatitude(181); })},
        {"width 0", [](TVarnel& v) { v.SetBounds(0, 0, 0, 50); }},
        {"viewer copied from another", [](TVarnel& v) {
             TVarnel source;
             source.Viewer().SetLongitude(123);
             source.Viewer().SetDistance(300);
             v.SetBounds(0, 0, 150, 90);
             v.SetViewer(source.Viewer());
         }},
        {"window far off", [](TVarnel& v) { v.SetMaxX(1e6_x); v.SetMinX(9.999e5_x); }},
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
    v.Viewer().SetZoom(0.5_x);
    v.Viewer().SetDistance(5);
    v.Viewer().SetLongitude(0);
    v.Viewer().SetLatitude(0);
    const TPoint3D ordinary = Point3D(1, 2, 3);
    const TPoint before = v.Project(ordinary);
    EXPECT_THROW(v.Project(Point3D(5, 0, 0)), EZeroDivide) << "in the eye's plane";
    EXPECT_EQ(v.Project(ordinary), before);
    EXPECT_THROW(v.Project(Point3D(0, 1e12_x, 0)), EInvalidOp) << "pixel beyond 32 bits";
    EXPECT_EQ(v.Project(ordinary), before);
    EXPECT_THROW(v.Project(Point3D(0, 1e4932_x, 0)), EOverflow) << "product beyond the range";
    EXPECT_EQ(v.Project(ordinary), before);
}

// The projection first tries double precision and keeps that pixel only where an error bound
// proves it is the extended one; a whole number, where truncation changes, is where a bound too
// small would show. So: points whose plain pixel coordinate lies within a few ulps of a whole
// number (found by bisection, then moved ulp by ulp), for many views, and inputs at the ends of
// the ranges: huge and tiny coordinates, denormals, values beyond double range, the eye's plane.

// An extended number with all 64 mantissa bits random, of magnitude 2^low up to 2^(high + 1).
Extended RandomExtended(std::mt19937_64& random, int low, int high)
{
    const Extended mantissa = Extended(random() | std::uint64_t(1) << 63);
    const int exponent = low + int(random() % std::uint64_t(high - low + 1));
    const Extended x = Math::Ldexp(mantissa, exponent - 63);
    return random() % 2 ? -x : x;
}

using Axis = Extended TPoint3D::*;
constexpr Axis Axes[] = {&TPoint3D::X, &TPoint3D::Y, &TPoint3D::Z};

// The plain pixel coordinate (x, or y when vertical), or nothing when the point faults.
std::optional<Extended> PlainCoordinate(TVarnel& v, const TPoint3D& P, bool vertical)
{
    try {
        const Coordinates c = PlainCoordinates(v, P);
        return Math::Checked(vertical ? c.y : c.x);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// Points next to where the plain coordinate passes the whole number nearest to P's (not 0, where
// truncation does not change): P moved along the world axis that moves the coordinate most,
// bisected down to neighbouring extended numbers, three ulps either side of them and a few more
// between 2^6 and 2^22 ulps away.
void AddPointsNearAWholePixel(TVarnel& v, const TPoint3D& P, bool vertical, std::mt19937_64& random,
                              std::vector<TPoint3D>& points)
{
    const std::optional<Extended> start = PlainCoordinate(v, P, vertical);
    if (!start || !(Math::Abs(*start) < 2e9_x))
        return;
    Extended target = testsupport::Round(*start);
    if (target == 0)
        target = *start < 0 ? -1 : 1;
    Axis axis = nullptr;
    Extended slope = 0;
    for (const Axis a : Axes) {
        TPoint3D Q = P;
        const Extended h = std::max(Math::Abs(P.*a), Extended(1e-30_x)) * 1e-6_x;
        Q.*a += h;
        const std::optional<Extended> moved = PlainCoordinate(v, Q, vertical);
        if (moved && Math::Abs((*moved - *start) / h) > Math::Abs(slope)) {
            slope = (*moved - *start) / h;
            axis = a;
        }
    }
    if (!axis || !Math::IsFinite(slope))
        return;
    // -1 below the whole number, 1 above, 0 on it, 2 for a fault.
    auto side = [&](const TPoint3D& Q) {
        const std::optional<Extended> c = PlainCoordinate(v, Q, vertical);
        return !c ? 2 : *c < target ? -1 : *c > target ? 1 : 0;
    };
    TPoint3D low = P, high = P;
    high.*axis = P.*axis + 2 * (target - *start) / slope;
    const int lowSide = side(low);
    if (lowSide == 0 || lowSide == 2 || side(high) != -lowSide)
        return;
    TPoint3D centre = low;
    for (;;) {
        TPoint3D mid = low;
        mid.*axis = low.*axis + (high.*axis - low.*axis) / 2;
        if (mid.*axis == low.*axis || mid.*axis == high.*axis)
            break;
        const int s = side(mid);
        if (s == 2)
            return;
        if (s == 0) {
            centre = mid;
            break;
        }
        (s == lowSide ? low : high) = mid;
        centre = low;
    }
    for (const Extended towards : {-INFINITY, INFINITY}) {
        TPoint3D Q = centre;
        for (int k = 0; k < 4; ++k) {
            points.push_back(Q);
            Q.*axis = Math::NextAfter(Q.*axis, Extended(towards));
        }
        // Further out, up to where a double's rounding error ends: what a bound slightly too
        // small lets through.
        const Extended ulp = Q.*axis - Math::NextAfter(Q.*axis, Extended(-towards));
        for (int m = 6; m <= 20; m += 2) {
            Q = centre;
            Q.*axis += Math::Ldexp(ulp, m) * Extended(1 + random() % 4);
            points.push_back(Q);
        }
    }
}

struct View {
    std::string name;
    Extended reach;  // the size of the coordinates that land in the window
    std::function<void(TVarnel&)> set;
};

std::vector<View> Views()
{
    // In an order that keeps the window non-empty on the way.
    auto window = [](TVarnel& v, Extended minX, Extended maxX, Extended minY, Extended maxY) {
        if (minX < v.MaxX()) {
            v.SetMinX(minX); v.SetMaxX(maxX);
        } else {
            v.SetMaxX(maxX); v.SetMinX(minX);
        }
        if (minY < v.MaxY()) {
            v.SetMinY(minY); v.SetMaxY(maxY);
        } else {
            v.SetMaxY(maxY); v.SetMinY(minY);
        }
    };
    auto graph = [window](TVarnel& v) {
        v.Viewer().SetLongitude(21);
        v.Viewer().SetLatitude(18);
        window(v, -5, 5, -5, 5);
    };
    return {
        {"the graph page", 5, graph},
        {"defaults, 100 x 100", 100, [](TVarnel& v) { v.SetBounds(0, 0, 100, 100); }},
        {"the graph page with the eye at 8, zoom 0.5", 5, [graph](TVarnel& v) {
             graph(v); v.Viewer().SetDistance(8); v.Viewer().SetZoom(0.5_x);
         }},
        {"eye at 5, size 2, zoom 0.3, longitude -33.3, latitude 181", 3, [window](TVarnel& v) {
             v.Viewer().SetDistance(5); v.Viewer().SetSize(2); v.Viewer().SetZoom(0.3_x);
             v.Viewer().SetLongitude(-33.3_x); v.Viewer().SetLatitude(181); window(v, -2, 3, -1.5_x, 2.5_x);
         }},
        {"eye at 1.5, zoom 1, longitude 0, latitude 0", 1, [window](TVarnel& v) {
             v.Viewer().SetDistance(1.5_x); v.Viewer().SetZoom(1); v.Viewer().SetLongitude(0);
             v.Viewer().SetLatitude(0); window(v, -1, 1, -1, 1);
         }},
        {"longitude 90, latitude 90", 100, [](TVarnel& v) { v.Viewer().SetLongitude(90); v.Viewer().SetLatitude(90); }},
        {"window far off", 1e6_x, [window](TVarnel& v) { window(v, 999900, 1e6_x, -3, -2.5_x); }},
        {"window 2e-30 wide", 1e-30_x, [window](TVarnel& v) { window(v, -1e-30_x, 1e-30_x, -1e-30_x, 1e-30_x); }},
        {"window 2e-100 wide (scale beyond the filter's range)", 1e-100_x, [window](TVarnel& v) {
             window(v, -1e-100_x, 1e-100_x, -1e-100_x, 1e-100_x);
         }},
        {"window 2e12 wide, 4000 x 3000, longitude 123, latitude -45", 1e12_x, [window](TVarnel& v) {
             v.SetBounds(0, 0, 4000, 3000); v.Viewer().SetLongitude(123); v.Viewer().SetLatitude(-45);
             window(v, -1e12_x, 1e12_x, -1e12_x, 1e12_x);
         }},
        {"size 2^-150", 100 * 0x1p150_x, [](TVarnel& v) { v.Viewer().SetSize(0x1p-150_x); }},
        {"size 1e-300 (axes beyond the filter's range)", 100e300_x, [](TVarnel& v) { v.Viewer().SetSize(1e-300_x); }},
        {"size 1e300 (axes beyond double range)", 100e-300_x, [](TVarnel& v) { v.Viewer().SetSize(1e300_x); }},
        {"eye at 1e-3, zoom 1.5, longitude 200, latitude 60", 1e-3_x, [window](TVarnel& v) {
             v.Viewer().SetDistance(1e-3_x); v.Viewer().SetZoom(1.5_x); v.Viewer().SetLongitude(200);
             v.Viewer().SetLatitude(60); window(v, -3, 3, -2, 2);
         }},
    };
}

// Coordinates at the ends of the ranges: zeros, denormals of both formats, numbers just inside and
// beyond the filter's and double's ranges, extended numbers with bits below double's, and
// invalid encodings.
std::vector<Extended> ExtremeCoordinates()
{
    const Extended values[] = {0.0_x, 0x1p-1074_x, 0x1.8p-1075_x, 0x1p-1100_x, 1e-310_x, 1e-330_x, 1e-4940_x,
                               std::numeric_limits<Extended>::denorm_min(), std::numeric_limits<Extended>::min(),
                               0x1p-200_x, 0x1p200_x, 0x1.0000000000000002p200_x, 1e300_x, 1.7976931348623157e308_x,
                               1.7976931348623158e308_x, 1e309_x, 1e4000_x, 1 + 0x1p-63_x, 3 - 0x1p-62_x};
    std::vector<Extended> all;
    for (const Extended x : values) {
        all.push_back(x);
        all.push_back(-x);
    }
    // Encodings no arithmetic makes, which the x87 refuses: unnormals, small and ordinary.
    for (const std::uint16_t exponent : {0x3000, 0x3FFF}) {
        all.push_back(Math::FromBits({std::uint64_t(1) << 62, exponent}));
    }
    return all;
}

TEST(FastProjectionTest, NearWholePixelsAndExtremeInputsMatchThePlainComputation)
{
    RecordedBoxes boxes;
    std::mt19937_64 random(2027);
    int nearWhole = 0;
    for (const View& view : Views()) {
        TWinControl parent;
        parent.SetBounds(0, 0, 5000, 5000);
        TVarnel v;
        v.SetParent(&parent);
        v.SetBounds(0, 0, 383, 378);
        view.set(v);
        const int reach = testsupport::ExponentOf(view.reach);
        std::vector<TPoint3D> points;
        auto ordinary = [&] {
            return Point3D(RandomExtended(random, reach - 8, reach + 1), RandomExtended(random, reach - 8, reach + 1),
                           RandomExtended(random, reach - 8, reach + 1));
        };
        for (int k = 0; k < 4000; ++k) {
            const TPoint3D P = ordinary();
            points.push_back(P);
            AddPointsNearAWholePixel(v, P, k % 2 == 1, random, points);
        }
        // Near the eye's plane I.P = Distance, at offsets along J and K that keep the pixel in the
        // window: d = -Distance e, u = -a |J| / d.
        TViewer& w = v.Viewer();
        w.UpdateAxes();
        const Extended i2 = w.Ix() * w.Ix() + w.Iy() * w.Iy() + w.Iz() * w.Iz();
        const Extended j = testsupport::Sqrt(w.Jx() * w.Jx() + w.Jy() * w.Jy());
        const Extended kk = testsupport::Sqrt(w.Kx() * w.Kx() + w.Ky() * w.Ky() + w.Kz() * w.Kz());
        if (w.Distance() < 1e6_x)
            for (int k = 0; k < 2000; ++k) {
                const Extended e = RandomExtended(random, -64, -1);
                const Extended a = -std::uniform_real_distribution<double>(double(v.MinX()), double(v.MaxX()))(random)
                                   * w.Distance() * e / j;
                const Extended b = -std::uniform_real_distribution<double>(double(v.MinY()), double(v.MaxY()))(random)
                                   * w.Distance() * e / kk;
                const Extended t = w.Distance() * (1 + e) / i2;
                const TPoint3D P = Point3D(t * w.Ix() + a * w.Jx() / j + b * w.Kx() / kk,
                                           t * w.Iy() + a * w.Jy() / j + b * w.Ky() / kk,
                                           t * w.Iz() + b * w.Kz() / kk);
                points.push_back(P);
                AddPointsNearAWholePixel(v, P, k % 2 == 1, random, points);
            }
        // Any magnitude double has, and the extended range with its denormals.
        for (int k = 0; k < 1000; ++k) {
            auto wide = [&](int low, int high) { return random() % 4 == 0 ? 0.0_x : RandomExtended(random, low, high); };
            points.push_back(Point3D(wide(-1100, 1100), wide(-1100, 1100), wide(-1100, 1100)));
            points.push_back(Point3D(wide(-16445, 16383), wide(-16445, 16383), wide(-16445, 16383)));
        }
        const std::vector<Extended> extremes = ExtremeCoordinates();
        for (const Extended x : extremes)
            for (const Axis a : Axes) {
                TPoint3D P = ordinary();
                P.*a = x;
                points.push_back(P);
                points.push_back(Point3D(x, x, x));
            }
        for (const TPoint3D& p : points) {
            const std::string plain = Outcome([&] { return PlainProject(v, p); });
            const std::string fast = Outcome([&] { return v.Project(p); });
            ASSERT_EQ(fast, plain) << view.name << ", point (" << std::hexfloat << p.X << ", " << p.Y << ", " << p.Z << ")";
            try {
                const Coordinates c = PlainCoordinates(v, p);
                nearWhole += Math::Abs(c.x - testsupport::Round(c.x)) < 1e-9_x * (1 + Math::Abs(c.x))
                             || Math::Abs(c.y - testsupport::Round(c.y)) < 1e-9_x * (1 + Math::Abs(c.y));
            } catch (const Exception&) {
            }
        }
    }
    // The construction must reach the decisive cases in numbers.
    EXPECT_GT(nearWhole, 150000);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front();
}

// The per-point filter bounds its error for a box around the points it has seen: the same points
// near whole pixels must come out as the plain computation says whatever box they meet. Orders:
// as made; a point far out behind the eye between them (the box grows, its bound turns loose and
// it shrinks again); from the largest coordinates down (the box is largest first); and with the
// window moved between the points' two rounds (a fresh filter).
TEST(FastProjectionTest, NearWholePixelsMatchThePlainComputationWhateverBoxTheyMeet)
{
    std::mt19937_64 random(2031);
    int nearWhole = 0;
    for (const View& view : Views()) {
        TWinControl parent;
        parent.SetBounds(0, 0, 5000, 5000);
        TVarnel v;
        v.SetParent(&parent);
        v.SetBounds(0, 0, 383, 378);
        view.set(v);
        const int reach = testsupport::ExponentOf(view.reach);
        std::vector<TPoint3D> points;
        for (int k = 0; k < 600; ++k) {
            const TPoint3D P = Point3D(RandomExtended(random, reach - 12, reach + 1),
                                       RandomExtended(random, reach - 12, reach + 1), k % 5 == 0 ? 0.0_x : RandomExtended(random, reach - 12, reach + 1));
            points.push_back(P);
            AddPointsNearAWholePixel(v, P, k % 2 == 1, random, points);
        }
        TViewer& w = v.Viewer();
        w.UpdateAxes();
        const Extended far = -1e6_x * view.reach;
        const TPoint3D behind = Point3D(far * w.Ix(), far * w.Iy(), far * w.Iz());
        std::vector<TPoint3D> interleaved;
        for (std::size_t k = 0; k < points.size(); ++k) {
            if (k % 7 == 0)
                interleaved.push_back(behind);
            interleaved.push_back(points[k]);
        }
        std::vector<TPoint3D> descending = points;
        auto size = [](const TPoint3D& p) { return Math::Abs(p.X) + Math::Abs(p.Y) + Math::Abs(p.Z); };
        std::sort(descending.begin(), descending.end(), [&](const TPoint3D& a, const TPoint3D& b) { return size(a) > size(b); });
        const struct {
            const char* name;
            const std::vector<TPoint3D>& points;
        } orders[] = {{"as made", points}, {"with a far point between", interleaved}, {"largest first", descending}};
        for (const auto& order : orders)
            for (int round = 0; round < 2; ++round) {
                for (const TPoint3D& p : order.points) {
                    const std::string plain = Outcome([&] { return PlainProject(v, p); });
                    const std::string fast = Outcome([&] { return v.Project(p); });
                    ASSERT_EQ(fast, plain) << view.name << ", " << order.name << ", round " << round << ", point ("
                                           << std::hexfloat << p.X << ", " << p.Y << ", " << p.Z << ")";
                    if (const std::optional<Extended> x = PlainCoordinate(v, p, false))
                        nearWhole += Math::Abs(*x - testsupport::Round(*x)) < 1e-9_x * (1 + Math::Abs(*x));
                }
                const Extended minX = v.MinX();
                v.SetMinX(minX - 1);
                v.SetMinX(minX);
            }
    }
    EXPECT_GT(nearWhole, 5000);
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

    // Qt 6.4's own pixels for a line with an end beyond 2^30 differ between amd64 and arm64: the
    // canvas's for such lines are also gathered into a digest, recorded on x86-64 where they are
    // Qt's, and elsewhere that digest stands for the comparison with Qt.
    static bool Far(TPoint p) { return std::abs(std::int64_t(p.X)) >= 1 << 30 || std::abs(std::int64_t(p.Y)) >= 1 << 30; }
    std::string FarLinesDigest() const { return farLines_.result().toHex().toStdString(); }

    void ExpectSamePixels(TPoint from, TPoint to, TColor colour = clWhite)
    {
        const QImage drawn = CanvasLine(from, to, colour);
        if (Far(from) || Far(to)) {
            farLines_.addData(QByteArrayView(reinterpret_cast<const char*>(drawn.constBits()), drawn.sizeInBytes()));
#if !defined(__x86_64__)
            return;
#endif
        }
        const QImage expected = PainterLine(from, to, colour);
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
    QCryptographicHash farLines_{QCryptographicHash::Sha256};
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
    EXPECT_EQ(FarLinesDigest(), "2d12b1106a12cff6da285db657bc28cfb920e307f7a17b885afadd88b4676775");
}

// Segments of a dense mesh: every end up to two pixels away, in each direction, from points on,
// inside and just beyond the layer's edges and corners.
TEST_F(FastLineTest, ShortSegmentsGiveQPaintersPixels)
{
    for (const int x : {-3, -2, -1, 0, 1, 2, 30, 58, 59, 60, 61, 62, 63})
        for (const int y : {-3, -2, -1, 0, 1, 2, 20, 44, 45, 46, 47, 48, 49})
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy) {
                    ExpectSamePixels({x, y}, {x + dx, y + dy});
                    if (HasFailure())
                        return;
                }
}

// Lines on the layer from its centre, its corners and points beside them to every pixel of its
// border: every slope the layer holds, rising and falling, along either axis, the exact diagonals
// and the carries of the walk's fraction from one row or column to the next.
TEST_F(FastLineTest, EverySlopeOnTheLayerGivesQPaintersPixels)
{
    std::vector<TPoint> border;
    for (int x = 0; x < Width; ++x)
        border.insert(border.end(), {{x, 0}, {x, Height - 1}});
    for (int y = 1; y + 1 < Height; ++y)
        border.insert(border.end(), {{0, y}, {Width - 1, y}});
    for (const TPoint from : {TPoint{Width / 2, Height / 2}, TPoint{0, 0}, TPoint{Width - 1, Height - 1}, TPoint{1, Height - 2},
                              TPoint{Width - 2, 1}, TPoint{17, 29}})
        for (const TPoint to : border) {
            ExpectSamePixels(from, to);
            ExpectSamePixels(to, from);
            if (HasFailure())
                return;
        }
}

// A long line drawn as runs (InsideLongLine) sets the very pixels of the walk taken one pixel at a
// time (InsideLine): random lines in every direction on a window-sized layer, half of them nearly
// level or upright, where the runs are long, each compared over its whole box.
TEST(FastLineRunsTest, LongLinesAsRunsGiveTheWalksPixels)
{
    constexpr int width = 900, height = 700;
    std::vector<std::uint32_t> runs(std::size_t(width * height)), steps(runs.size());
    const DirectPixels asRuns{runs.data(), width, width, height}, asSteps{steps.data(), width, width, height};
    std::mt19937 random(7);
    for (int k = 0; k < 3000; ++k) {
        const TPoint from{int(random() % width), int(random() % height)};
        TPoint to{int(random() % width), int(random() % height)};
        if (k % 4 == 0)
            to.Y = std::clamp(from.Y + int(random() % 41) - 20, 0, height - 1);
        else if (k % 4 == 1)
            to.X = std::clamp(from.X + int(random() % 41) - 20, 0, width - 1);
        const std::uint32_t colour = 0xFF000000u | std::uint32_t(k + 1);
        InsideLongLine(asRuns, from, to, colour);
        InsideLine(asSteps, from, to, colour);
        for (int y = std::min(from.Y, to.Y); y <= std::max(from.Y, to.Y); ++y)
            for (int x = std::min(from.X, to.X); x <= std::max(from.X, to.X); ++x) {
                const std::size_t at = std::size_t(y * width + x);
                ASSERT_EQ(runs[at], steps[at]) << "line (" << from.X << ", " << from.Y << ") to (" << to.X << ", " << to.Y
                                               << ") at (" << x << ", " << y << ")";
                runs[at] = steps[at] = 0;
            }
    }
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
            return;
    }
    EXPECT_EQ(FarLinesDigest(), "8345313cb2f0e723f93028fdbb3c72f3660b1e9fa50fd9af69bcc7e27682bdce");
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

// A one-pixel line's pixel is in the layer for whatever comes next: a line or a polygon over it, the
// lent pixels, the layer itself.
TEST_F(FastLineTest, AOnePixelLineIsInPlaceForTheNextOperation)
{
    TCanvas& canvas = control_.Canvas();
    auto onePixel = [&](TColor colour) {
        canvas.Pen().SetColor(colour);
        canvas.MoveTo(10, 10);
        canvas.LineTo(11, 11);
    };
    auto at = [&](int x, int y) { return control_.Layer().pixelColor(x, y); };

    control_.Repaint();
    onePixel(clRed);
    canvas.Pen().SetColor(clBlue);
    canvas.MoveTo(4, 10);
    canvas.LineTo(20, 10);
    EXPECT_EQ(at(10, 10), QColor(0, 0, 255)) << "a longer line drawn over it";

    control_.Repaint();
    onePixel(clRed);
    canvas.LineTo(11, 12);
    canvas.Pen().SetColor(clBlue);
    canvas.MoveTo(11, 12);
    canvas.LineTo(11, 11);
    EXPECT_EQ(at(10, 10), QColor(255, 0, 0));
    EXPECT_EQ(at(11, 11), QColor(0, 0, 255)) << "one-pixel lines in turn";

    control_.Repaint();
    onePixel(clRed);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(clGreen);
    canvas.Pen().SetColor(clGreen);
    const TPoint square[] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    canvas.Polygon(square);
    EXPECT_EQ(at(10, 10), QColor(0, 128, 0)) << "a polygon over it";

    control_.Repaint();
    onePixel(clRed);
    const std::optional<TPixelTarget> lent = canvas.DirectTarget();
    ASSERT_TRUE(lent.has_value());
    EXPECT_EQ(lent->pixels[10 * lent->perLine + 10], 0xFFFF0000u) << "the lent pixels";

    control_.Repaint();
    onePixel(clRed);
    EXPECT_EQ(at(10, 10), QColor(255, 0, 0)) << "the layer";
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
