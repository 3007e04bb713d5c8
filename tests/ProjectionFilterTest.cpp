// The projection filter's block form: the SIMD kernel against the per-point filter, point for
// point, on inputs of every kind the filter must refuse, and the block projection against the
// checked computation written out.
#include "ProjectionFilter.h"
#include "ExtendedSupport.h"
#include "Viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace varnel;

namespace {

struct View {
    Extended longitude, latitude, distance, zoom, size, minX, maxY, scale;
};

TProjectionConstants ConstantsOf(const View& view)
{
    TViewer w;
    w.SetZoom(view.zoom);
    w.SetLongitude(view.longitude);
    w.SetLatitude(view.latitude);
    w.SetDistance(view.distance);
    w.SetSize(view.size);
    w.UpdateAxes();
    return {w.Distance(), w.Ix(), w.Iy(), w.Iz(), w.Jx(), w.Jy(), w.Kx(), w.Ky(), w.Kz(), view.minX, view.maxY, view.scale};
}

// The checked projection's formulas and checks: the pixel, or nothing for a fault.
std::optional<TPoint> Checked(const TProjectionConstants& c, const TPoint3D& P)
{
    try {
        using Math::Checked;
        const Extended x = Math::Operand(P.X), y = Math::Operand(P.Y), z = Math::Operand(P.Z);
        const Extended r = Math::Divide(1, Checked(c.distance - (c.ix * x + c.iy * y + c.iz * z)));
        const Extended u = Checked(r * (c.jx * x + c.jy * y));
        const Extended v = Checked(r * (c.kx * x + c.ky * y + c.kz * z));
        return TPoint{Math::Trunc(Checked((u - c.minX) * c.scale)), Math::Trunc(Checked((c.maxY - v) * c.scale))};
    } catch (const Exception&) {
        return std::nullopt;
    }
}

Extended WithBits(std::uint64_t mantissa, std::uint16_t signExponent)
{
    return Math::FromBits({mantissa, signExponent});
}

// Coordinates the filter must refuse or that sit at the ends of its ranges.
Extended Awkward(std::mt19937_64& random)
{
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN(), inf = std::numeric_limits<Extended>::infinity();
    const Extended values[] = {nan, -nan, std::numeric_limits<Extended>::signaling_NaN(), inf, -inf, 1e4930_x,
                               0x1p200_x, 0x1.0000000000000002p200_x, 0x1p201_x, 1e300_x, 1e309_x,
                               0x1p-1022_x, 0x1p-1023_x, 1e-310_x, 1e-4940_x, std::numeric_limits<Extended>::denorm_min(),
                               0.0_x, -0.0_x, WithBits(std::uint64_t(1) << 62, 0x3FFF), WithBits(1, 0x3000),
                               WithBits(std::uint64_t(1) << 63, 0)};
    const Extended x = values[random() % std::size(values)];
    return random() % 2 ? -x : x;
}

// A point of one kind: ordinary, awkward in one coordinate, by the eye's plane, or within a few
// ulps of a whole pixel.
TPoint3D RandomPoint(std::mt19937_64& random, const TProjectionConstants& c, Extended reach)
{
    std::uniform_real_distribution<double> coordinate(-double(reach), double(reach));
    TPoint3D P = Point3D(coordinate(random), coordinate(random), coordinate(random));
    switch (random() % 4) {
    case 0:
        break;
    case 1:
        (random() % 3 == 0 ? P.X : random() % 2 ? P.Y : P.Z) = Awkward(random);
        break;
    case 2: {
        // Moved along I until I.P is Distance within a relative 2^-k.
        const Extended i2 = c.ix * c.ix + c.iy * c.iy + c.iz * c.iz;
        const Extended gap = c.distance - (c.ix * P.X + c.iy * P.Y + c.iz * P.Z);
        const Extended t = gap * (1 - Math::Ldexp(1.0_x, -int(random() % 70))) / i2;
        P = Point3D(P.X + t * c.ix, P.Y + t * c.iy, P.Z + t * c.iz);
        break;
    }
    default: {
        // Y moved so that the x pixel coordinate lands on a whole number, then a few ulps off it.
        const Extended x = P.X, y = P.Y, z = P.Z;
        const Extended r = 1 / (c.distance - (c.ix * x + c.iy * y + c.iz * z));
        const Extended px = (r * (c.jx * x + c.jy * y) - c.minX) * c.scale;
        if (c.jy != 0 && Math::IsFinite(px)) {
            P.Y += (testsupport::Round(px) - px) / (c.scale * r * c.jy);
            for (int k = int(random() % 7) - 3; k != 0; k += k < 0 ? 1 : -1)
                P.Y = Math::NextAfter(P.Y, k < 0 ? -INFINITY : INFINITY);
        }
    }
    }
    return P;
}

TEST(ProjectionFilterTest, SimdKernelGivesThePerPointPixelsAndRefusals)
{
    if (TProjectionFilter::BestKernel() != TProjectionFilter::Kernel::Avx2)
        GTEST_SKIP() << "this CPU has no AVX2 kernel to compare";
    const View views[] = {
        {21, 18, 1e20_x, 1e-20_x, 1, -5, 5, 37.8_x},           // the graph page
        {30, 30, 1e20_x, 1e-20_x, 1, -100, 100, 0.5_x},         // the defaults
        {21, 18, 8, 0.5_x, 1, -5, 5, 37.8_x},                  // eye near
        {-33.3_x, 181, 5, 0.3_x, 2, -2, 2.5_x, 95.5_x},          // perspective, odd angles
        {200, 60, 1e-3_x, 1.5_x, 1, -3, 2, 64},                // eye very near
        {123, -45, 1e20_x, 1e-20_x, 1, -1e12_x, 1e12_x, 2e-9_x},  // far window
    };
    std::mt19937_64 random(12);
    constexpr std::size_t PerView = 1'000'000 / std::size(views) + 1;
    std::size_t refusedByBoth = 0, accepted = 0;
    for (const View& view : views) {
        const TProjectionConstants c = ConstantsOf(view);
        const Extended reach = Math::Abs(view.minX) * 1.5_x;
        std::vector<TPoint3D> points(PerView);
        for (TPoint3D& P : points)
            P = RandomPoint(random, c, reach);
        // Stride 1 and a stride of 3 over the same points, counts not a multiple of 4.
        for (const std::ptrdiff_t stride : {1, 3}) {
            const std::size_t count = (points.size() - 1) / std::size_t(stride);
            std::vector<TPoint> plain(count), simd(count);
            std::vector<std::uint8_t> plainRefused(count), simdRefused(count);
            TProjectionFilter a(c, 0, 0), b(c, 0, 0);
            a.FilterBlock(points.data(), count, stride, plain.data(), plainRefused.data(),
                          TProjectionFilter::Kernel::PerPoint);
            b.FilterBlock(points.data(), count, stride, simd.data(), simdRefused.data(),
                          TProjectionFilter::Kernel::Avx2);
            for (std::size_t k = 0; k < count; ++k) {
                const TPoint3D& P = points[k * std::size_t(stride)];
                ASSERT_EQ(simdRefused[k], plainRefused[k])
                    << "point " << k << " (" << double(P.X) << ", " << double(P.Y) << ", " << double(P.Z) << ")";
                if (!plainRefused[k]) {
                    ASSERT_EQ(simd[k], plain[k]) << "point " << k;
                    ++accepted;
                } else {
                    ++refusedByBoth;
                }
            }
        }
    }
    // Both roads taken in earnest.
    EXPECT_GT(accepted, 500'000u);
    EXPECT_GT(refusedByBoth, 200'000u);
}

TEST(ProjectionFilterTest, BlockProjectionGivesTheCheckedPixelOrRefuses)
{
    const View views[] = {
        {21, 18, 1e20_x, 1e-20_x, 1, -5, 5, 37.8_x},
        {21, 18, 8, 0.5_x, 1, -5, 5, 37.8_x},
        {-33.3_x, 181, 5, 0.3_x, 2, -2, 2.5_x, 95.5_x},
        {10, 20, 1e20_x, 1e-20_x, 1e-300_x, -5, 5, 1e300_x},  // constants beyond the double filter
    };
    std::mt19937_64 random(99);
    for (const View& view : views) {
        const TProjectionConstants c = ConstantsOf(view);
        std::vector<TPoint3D> points(20'000);
        for (TPoint3D& P : points)
            P = RandomPoint(random, c, Math::Abs(view.minX) * 1.5_x);
        std::vector<TPoint> pixels(points.size());
        std::vector<std::uint8_t> refused(points.size());
        TProjectionFilter filter(c, 0, 0);
        const std::size_t refusals = filter.ProjectBlock(points.data(), points.size(), 1, pixels.data(), refused.data());
        std::size_t counted = 0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const std::optional<TPoint> expected = Checked(c, points[k]);
            counted += refused[k];
            if (!refused[k]) {
                ASSERT_TRUE(expected) << "point " << k << " faults, but the block gave a pixel";
                ASSERT_EQ(pixels[k], *expected) << "point " << k;
            } else {
                // Only a fault, or the 32-bit minimum the fast paths take for one, is refused.
                ASSERT_TRUE(!expected || expected->X == INT32_MIN || expected->Y == INT32_MIN) << "point " << k;
            }
        }
        EXPECT_EQ(refusals, counted);
    }
}

// The per-point path (the box's filter, its set-up and second try, the extended computation) in
// each kernel: the checked pixel or a refusal, and the same outcome from both, point for point.
TEST(ProjectionFilterTest, PerPointProjectionGivesTheCheckedPixelOrRefusesInEitherKernel)
{
    const View views[] = {
        {21, 18, 1e20_x, 1e-20_x, 1, -5, 5, 37.8_x},
        {21, 18, 8, 0.5_x, 1, -5, 5, 37.8_x},
        {-33.3_x, 181, 5, 0.3_x, 2, -2, 2.5_x, 95.5_x},
        {123, -45, 1e20_x, 1e-20_x, 1, -1e12_x, 1e12_x, 2e-9_x},
        {10, 20, 1e20_x, 1e-20_x, 1e-300_x, -5, 5, 1e300_x},
    };
    std::vector<TProjectionFilter::Kernel> kernels = {TProjectionFilter::Kernel::PerPoint};
    if (TProjectionFilter::BestKernel() == TProjectionFilter::Kernel::Avx2)
        kernels.push_back(TProjectionFilter::Kernel::Avx2);
    std::mt19937_64 random(7);
    std::size_t accepted = 0;
    for (const View& view : views) {
        const TProjectionConstants c = ConstantsOf(view);
        std::vector<TPoint3D> points(40'000);
        for (TPoint3D& P : points)
            P = RandomPoint(random, c, Math::Abs(view.minX) * 1.5_x);
        std::vector<std::optional<TPoint>> first;
        for (const TProjectionFilter::Kernel kernel : kernels) {
            TProjectionFilter filter(c, 0, 0);
            std::vector<std::optional<TPoint>> outcomes;
            for (std::size_t k = 0; k < points.size(); ++k) {
                TPoint pixel;
                const bool projected = filter.Project(points[k], pixel, kernel);
                outcomes.push_back(projected ? std::optional<TPoint>(pixel) : std::nullopt);
                const std::optional<TPoint> expected = Checked(c, points[k]);
                if (projected) {
                    ASSERT_TRUE(expected) << "point " << k << " faults, but the filter gave a pixel";
                    ASSERT_EQ(pixel, *expected) << "point " << k;
                    ++accepted;
                } else {
                    ASSERT_TRUE(!expected || expected->X == INT32_MIN || expected->Y == INT32_MIN) << "point " << k;
                }
            }
            if (first.empty())
                first = outcomes;
            else
                for (std::size_t k = 0; k < points.size(); ++k)
                    ASSERT_EQ(outcomes[k], first[k]) << "point " << k << ": the kernels differ";
        }
    }
    EXPECT_GT(accepted, 100'000u);
}

}  // namespace
