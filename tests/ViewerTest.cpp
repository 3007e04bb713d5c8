// The viewer: derived axes, notifications and the faults of its setters.
#include "Viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnel;

namespace {

struct Axes {
    Extended ix, iy, iz, jx, jy, kx, ky, kz;
};

// The closed form: I = s(cl cp, sl cp, sp), J = g s(-sl, cl, 0), K = g s(-cl sp, -sl sp, cp).
Axes ClosedForm(Extended lonDeg, Extended latDeg, Extended s, Extended zoom)
{
    const Extended l = lonDeg * Math::DegToRad, p = latDeg * Math::DegToRad;
    const Extended g = cosl(zoom) / sinl(zoom);
    return {s * cosl(l) * cosl(p),          s * sinl(l) * cosl(p),           s * sinl(p),
            -g * s * sinl(l),               g * s * cosl(l),                 -g * s * cosl(l) * sinl(p),
            -g * s * sinl(l) * sinl(p),     g * s * cosl(p)};
}

// A viewer with Zoom set first, as every working viewer must be.
void Configure(TViewer& v, Extended lon, Extended lat, Extended size, Extended zoom)
{
    v.SetZoom(zoom);
    v.SetLongitude(lon);
    v.SetLatitude(lat);
    v.SetSize(size);
}

struct AxesCase {
    const char* name;
    Extended lon, lat, size, zoom;
};

void PrintTo(const AxesCase& c, std::ostream* os) { *os << c.name; }

class ViewerAxesTest : public ::testing::TestWithParam<AxesCase> {};

TEST_P(ViewerAxesTest, MatchTheClosedForm)
{
    const AxesCase& c = GetParam();
    TViewer v;
    Configure(v, c.lon, c.lat, c.size, c.zoom);
    const Axes want = ClosedForm(c.lon, c.lat, c.size, c.zoom);
    const Extended g = std::fabs(cosl(c.zoom) / sinl(c.zoom));
    // Components that are only approximately zero (cos 90 degrees) are compared absolutely.
    const Extended tolI = 1e-17L * c.size, tolJK = 1e-17L * c.size * g;
    EXPECT_NEAR(v.Ix(), want.ix, tolI);
    EXPECT_NEAR(v.Iy(), want.iy, tolI);
    EXPECT_NEAR(v.Iz(), want.iz, tolI);
    EXPECT_NEAR(v.Jx(), want.jx, tolJK);
    EXPECT_NEAR(v.Jy(), want.jy, tolJK);
    EXPECT_NEAR(v.Kx(), want.kx, tolJK);
    EXPECT_NEAR(v.Ky(), want.ky, tolJK);
    EXPECT_NEAR(v.Kz(), want.kz, tolJK);
}

INSTANTIATE_TEST_SUITE_P(Views, ViewerAxesTest,
                         ::testing::Values(AxesCase{"EyeOnPlusX", 0, 0, 1, 0.5L},
                                           AxesCase{"FromAbove", 0, 90, 1, 0.5L},
                                           AxesCase{"EyeOnPlusY", 90, 0, 1, 0.5L},
                                           AxesCase{"Oblique", 30, 30, 2, 0.25L},
                                           AxesCase{"OverTheTop", -170, 135, 1, 1.0L}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ViewerTest, AxisAlignedViewsPointWhereTheyShould)
{
    // Eye on +X: screen right is +Y, screen up is +Z, exactly.
    TViewer v;
    Configure(v, 0, 0, 1, Math::Pi / 4);
    const Extended g = v.Jy();
    EXPECT_NEAR(g, 1.0L, 1e-18L);
    EXPECT_EQ(v.Ix(), 1.0L);
    EXPECT_EQ(v.Iy(), 0.0L);
    EXPECT_EQ(v.Iz(), 0.0L);
    EXPECT_EQ(v.Jx(), 0.0L);
    EXPECT_EQ(v.Kz(), g);
    // From above: screen up is -X; the zero components are tiny, not zero.
    v.SetLatitude(90);
    EXPECT_NEAR(v.Kx(), -g, 1e-18L);
    EXPECT_NE(v.Kz(), 0.0L);
    EXPECT_LT(std::fabs(v.Kz()), 1e-18L);
}

TEST(ViewerTest, ParallelViewAtTheWorkingValuesHasUnitMagnification)
{
    TViewer v;
    Configure(v, 0, 0, 1, 1e-20L);
    v.SetDistance(1e20L);
    EXPECT_NEAR(v.Jy() / v.Distance(), 1.0L, 1e-18L);
}

TEST(ViewerTest, OnChangeFiresOnlyForChangedValues)
{
    TViewer v;
    Configure(v, 10, 20, 1, 0.5L);
    int fired = 0;
    TObject* sender = nullptr;
    v.SetOnChange([&](TObject* s) {
        ++fired;
        sender = s;
    });
    v.SetLongitude(10);
    v.SetLatitude(20);
    v.SetSize(1);
    v.SetZoom(0.5L);
    EXPECT_EQ(fired, 0);
    v.SetDistance(7);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(sender, &v);
}

TEST(ViewerTest, CopyFromNotifiesOncePerChangedParameter)
{
    TViewer source, target;
    Configure(source, 10, 20, 3, 0.5L);
    source.SetDistance(100);
    Configure(target, 10, 25, 1, 0.5L);
    target.SetDistance(100);
    int fired = 0;
    target.SetOnChange([&](TObject*) { ++fired; });

    target.CopyFrom(source);  // latitude and size differ
    EXPECT_EQ(fired, 2);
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
    EXPECT_THROW(v.SetLongitude(5), EZeroDivide);
    EXPECT_EQ(v.Longitude(), 5.0L) << "stored before the axes failed";
    EXPECT_EQ(fired, 0) << "OnChange comes after the axes";
    v.SetZoom(0.5L);
    EXPECT_EQ(fired, 1);
}

TEST(ViewerTest, ZoomFaults)
{
    struct Case {
        Extended zoom;
        const char* kind;
    };
    const Case cases[] = {{0, "zero-divide"},
                          {9223372036854775808.0L, "invalid"},
                          {-9223372036854775808.0L, "invalid"},
                          {std::numeric_limits<Extended>::denorm_min(), "overflow"}};
    for (const Case& c : cases) {
        TViewer v;
        Configure(v, 30, 30, 1, 1);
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
    EXPECT_EQ(v.Longitude(), 30.0L);
    EXPECT_EQ(v.Zoom(), 1.0L);
}

}  // namespace
