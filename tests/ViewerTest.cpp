// The viewer: derived axes, notifications and the faults of its setters.
#include "Viewer.h"
#include "ExtendedSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnel;

namespace {

// J has no z component here, because in the closed form it is always 0: the screen's horizontal
// axis stays level.
struct Axes {
    Extended ix, iy, iz, jx, jy, kx, ky, kz;
};

// The closed form: I = s(cl cp, sl cp, sp), J = g s(-sl, cl, 0), K = g s(-cl sp, -sl sp, cp).
Axes ClosedForm(Extended lonDeg, Extended latDeg, Extended s, Extended zoom)
{
    const Extended l = lonDeg * Math::DegToRad, p = latDeg * Math::DegToRad;
    // The focal factor is the cotangent of Zoom. It grows without bound as Zoom nears 0, and at 0
    // it divides by zero.
    const Extended g = Math::Cos(zoom) / Math::Sin(zoom);
    // The values are assigned by position, in the order of the fields of Axes.
    return {s * Math::Cos(l) * Math::Cos(p),          s * Math::Sin(l) * Math::Cos(p),           s * Math::Sin(p),
            -g * s * Math::Sin(l),               g * s * Math::Cos(l),                 -g * s * Math::Cos(l) * Math::Sin(p),
            -g * s * Math::Sin(l) * Math::Sin(p),     g * s * Math::Cos(p)};
}

// A viewer with Zoom set first, as every working viewer must be.
void Configure(TViewer& v, Extended lon, Extended lat, Extended size, Extended zoom)
{
    // The setters recompute the axes, and on a fresh viewer that throws EZeroDivide until Zoom has
    // a value.
    v.SetZoom(zoom);
    v.SetLongitude(lon);
    v.SetLatitude(lat);
    v.SetSize(size);
}

struct AxesCase {
    const char* name;
    Extended lon, lat, size, zoom;
};

// GoogleTest finds this through the namespace of AxesCase and prints the name in place of the raw
// bytes.
void PrintTo(const AxesCase& c, std::ostream* os) { *os << c.name; }

class ViewerAxesTest : public ::testing::TestWithParam<AxesCase> {};

TEST_P(ViewerAxesTest, MatchTheClosedForm)
{
    const AxesCase& c = GetParam();
    TViewer v;
    Configure(v, c.lon, c.lat, c.size, c.zoom);
    const Axes want = ClosedForm(c.lon, c.lat, c.size, c.zoom);
    // J and K scale with g, so their tolerance does too. For Oblique g is about 3.92 and the size
    // 2, which allows about 7.8e-17.
    const Extended g = Math::Abs(Math::Cos(c.zoom) / Math::Sin(c.zoom));
    // Components that are only approximately zero (cos 90 degrees) are compared absolutely.
    const Extended tolI = 1e-17_x * c.size, tolJK = 1e-17_x * c.size * g;
    // Just below 1 neighbouring doubles are 1.1e-16 apart, so for components of that size a
    // tolerance of 1e-17 asks for the same double. The tolerance itself matters for the components
    // near 0.
    EXPECT_NEAR(double(v.Ix()), double(want.ix), double(tolI));
    EXPECT_NEAR(double(v.Iy()), double(want.iy), double(tolI));
    EXPECT_NEAR(double(v.Iz()), double(want.iz), double(tolI));
    EXPECT_NEAR(double(v.Jx()), double(want.jx), double(tolJK));
    EXPECT_NEAR(double(v.Jy()), double(want.jy), double(tolJK));
    EXPECT_NEAR(double(v.Kx()), double(want.kx), double(tolJK));
    EXPECT_NEAR(double(v.Ky()), double(want.ky), double(tolJK));
    EXPECT_NEAR(double(v.Kz()), double(want.kz), double(tolJK));
}

INSTANTIATE_TEST_SUITE_P(Views, ViewerAxesTest,
                         ::testing::Values(AxesCase{"EyeOnPlusX", 0, 0, 1, 0.5_x},
                                           AxesCase{"FromAbove", 0, 90, 1, 0.5_x},
                                           AxesCase{"EyeOnPlusY", 90, 0, 1, 0.5_x},
                                           AxesCase{"Oblique", 30, 30, 2, 0.25_x},
                                           AxesCase{"OverTheTop", -170, 135, 1, 1.0_x}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ViewerTest, AxisAlignedViewsPointWhereTheyShould)
{
    // Eye on +X: screen right is +Y, screen up is +Z, exactly.
    TViewer v;
    // The cotangent of Pi / 4 is 1, so J and K have the length of I.
    Configure(v, 0, 0, 1, Math::Pi / 4);
    const Extended g = v.Jy();
    EXPECT_NEAR(double(g), double(1.0_x), double(1e-18_x));
    // Exact comparisons hold here because the sine of 0 is exactly 0 and its cosine exactly 1.
    EXPECT_EQ(v.Ix(), 1.0_x);
    EXPECT_EQ(v.Iy(), 0.0_x);
    EXPECT_EQ(v.Iz(), 0.0_x);
    EXPECT_EQ(v.Jx(), 0.0_x);
    EXPECT_EQ(v.Kz(), g);
    // From above: screen up is -X; the zero components are tiny, not zero.
    v.SetLatitude(90);
    EXPECT_NEAR(double(v.Kx()), double(-g), double(1e-18_x));
    // Pi / 2 has no exact representation, so the cosine of the rounded angle leaves a small
    // remainder.
    EXPECT_NE(v.Kz(), 0.0_x);
    EXPECT_LT(Math::Abs(v.Kz()), 1e-18_x);
}

TEST(ViewerTest, ParallelViewAtTheWorkingValuesHasUnitMagnification)
{
    TViewer v;
    Configure(v, 0, 0, 1, 1e-20_x);
    v.SetDistance(1e20_x);
    // For so small a Zoom the cotangent is 1 / Zoom = 1e20, and dividing by the distance of 1e20
    // gives 1.
    EXPECT_NEAR(double(v.Jy() / v.Distance()), double(1.0_x), double(1e-18_x));
}

TEST(ViewerTest, OnChangeFiresOnlyForChangedValues)
{
    TViewer v;
    Configure(v, 10, 20, 1, 0.5_x);
    int fired = 0;
    TObject* sender = nullptr;
    // Set after Configure, whose own changes would otherwise be counted.
    v.SetOnChange([&](TObject* s) {
        ++fired;
        sender = s;
    });
    // These four calls repeat the values from Configure, so none of them is a change.
    v.SetLongitude(10);
    v.SetLatitude(20);
    v.SetSize(1);
    v.SetZoom(0.5_x);
    EXPECT_EQ(fired, 0);
    v.SetDistance(7);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(sender, &v);
}

TEST(ViewerTest, CopyFromNotifiesOncePerChangedParameter)
{
    TViewer source, target;
    Configure(source, 10, 20, 3, 0.5_x);
    source.SetDistance(100);
    // Longitude, zoom and distance agree with the source; latitude is 25 against 20 and size 1
    // against 3, hence two notifications.
    Configure(target, 10, 25, 1, 0.5_x);
    target.SetDistance(100);
    int fired = 0;
    target.SetOnChange([&](TObject*) { ++fired; });

    target.CopyFrom(source);  // latitude and size differ
    EXPECT_EQ(fired, 2);
    // The axes are derived, so they agree only if the copy also recomputed them.
    EXPECT_EQ(target.Iz(), source.Iz());
    EXPECT_EQ(target.Kx(), source.Kx());

    target.CopyFrom(source);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(source.OnChange());
}

TEST(ViewerTest, FreshViewerDividesByZeroUntilZoomIsSet)
{
    TViewer v;
    int fired = 0;
    v.SetOnChange([&](TObject*) { ++fired; });
    // A setter stores the value, then computes the axes, then calls OnChange. When the axes fail,
    // the new longitude stays and nobody is told.
    EXPECT_THROW(v.SetLongitude(5), EZeroDivide);
    EXPECT_EQ(v.Longitude(), 5.0_x) << "stored before the axes failed";
    EXPECT_EQ(fired, 0) << "OnChange comes after the axes";
    v.SetZoom(0.5_x);
    // One call, for Zoom itself; the notification that the failed SetLongitude left out isn't made
    // up for.
    EXPECT_EQ(fired, 1);
}

TEST(ViewerTest, ZoomFaults)
{
    struct Case {
        Extended zoom;
        const char* kind;
    };
    // Zero divides by sin 0. From 2^63 = 9223372036854775808 on, the x87 sine and cosine take no
    // argument, in either direction. For the smallest denormal the cotangent is its reciprocal,
    // about 2.7e4950, beyond the largest value of about 1.19e4932.
    const Case cases[] = {{0, "zero-divide"},
                          {9223372036854775808.0_x, "invalid"},
                          {-9223372036854775808.0_x, "invalid"},
                          {std::numeric_limits<Extended>::denorm_min(), "overflow"}};
    for (const Case& c : cases) {
        TViewer v;
        Configure(v, 30, 30, 1, 1);
        // Zoom 1 gives finite axes, so there is something to keep when the next update fails.
        const Extended before = v.Jy();
        try {
            v.SetZoom(c.zoom);
            ADD_FAILURE() << "no fault for zoom " << double(c.zoom);
        } catch (const EZeroDivide&) {
            EXPECT_STREQ(c.kind, "zero-divide");
        } catch (const EInvalidOp&) {
            EXPECT_STREQ(c.kind, "invalid");
        } catch (const EOverflow&) {
            EXPECT_STREQ(c.kind, "overflow");
        }
        EXPECT_EQ(v.Jy(), before) << "a failed update keeps the previous axes";
    }
    TViewer v;
    Configure(v, 30, 30, 1, 1);
    // Pi is rounded, so its sine is tiny but not 0 and the division succeeds.
    EXPECT_NO_THROW(v.SetZoom(Math::Pi));
    EXPECT_NO_THROW(v.SetZoom(-Math::Pi));
}

TEST(ViewerTest, NaNIsRefusedAndNotStored)
{
    TViewer v;
    Configure(v, 30, 30, 1, 1);
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    EXPECT_THROW(v.SetLongitude(nan), EInvalidOp);
    EXPECT_THROW(v.SetZoom(nan), EInvalidOp);
    // Unlike a value whose axes fail, a NaN is turned away before it is stored, so 30 and 1 are
    // still there.
    EXPECT_EQ(v.Longitude(), 30.0_x);
    EXPECT_EQ(v.Zoom(), 1.0_x);
}

}  // namespace
