// The software extended real against the x87: single operations, the projection's formula for
// one point, and the viewer's axes (what a viewer change computes), each soft and hard.
#include "ExtendedPreprocessor.h"
#include "SoftExtended.h"
#include "SoftExtendedMath.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>

using namespace varnel;

namespace {

using varnel::SoftExtended;

constexpr std::size_t Count = 1024;  // operands cycled through, so nothing is folded

// The fixed seed gives the soft and hard runs of a benchmark the same doubles. The division by 3
// also shrinks the range: limits of -1000 and 1000 yield about -333.3 to 333.3, so choose limits
// three times as wide as the values wanted.
template <typename T>
std::array<T, Count> Values(double low, double high, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> d(low, high);
    std::array<T, Count> values;
    for (T& v : values)
        v = T(d(random)) / T(3);  // a full 64-bit significand
    return values;
}

// Times one two-operand function. The operands are made before the loop, so only the indexing and
// the call are measured, and that overhead is alike for both types.
template <typename T, typename F>
void Binary(benchmark::State& state, F f)
{
    // The second operand starts at 1, hence at a third after the scaling, so BM_Div never divides
    // by zero.
    const auto a = Values<T>(-1000, 1000, 1), b = Values<T>(1, 1000, 2);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(a[i], b[i]));
        // Wraps from 1023 to 0; with a power of two the remainder is a plain mask and adds little
        // to the measured time.
        i = (i + 1) % Count;
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename T>
void BM_Add(benchmark::State& state) { Binary<T>(state, [](T x, T y) { return x + y; }); }
template <typename T>
void BM_Mul(benchmark::State& state) { Binary<T>(state, [](T x, T y) { return x * y; }); }
template <typename T>
void BM_Div(benchmark::State& state) { Binary<T>(state, [](T x, T y) { return x / y; }); }
#if VARNEL_HARDWARE_EXTENDED
// The hard variants exist only where the build has the hardware type; the soft ones are registered
// on every build. The shared prefix lets one filter select a pair.
BENCHMARK_TEMPLATE(BM_Add, long double)->Name("BM_Extended/add/hard");
#endif
BENCHMARK_TEMPLATE(BM_Add, SoftExtended)->Name("BM_Extended/add/soft");
#if VARNEL_HARDWARE_EXTENDED
BENCHMARK_TEMPLATE(BM_Mul, long double)->Name("BM_Extended/mul/hard");
#endif
BENCHMARK_TEMPLATE(BM_Mul, SoftExtended)->Name("BM_Extended/mul/soft");
#if VARNEL_HARDWARE_EXTENDED
BENCHMARK_TEMPLATE(BM_Div, long double)->Name("BM_Extended/div/hard");
#endif
BENCHMARK_TEMPLATE(BM_Div, SoftExtended)->Name("BM_Extended/div/soft");

// u = r * (Jx * x + Jy * y), the projection's formula for one coordinate.
template <typename T>
void BM_ProjectionTerm(benchmark::State& state)
{
    const auto x = Values<T>(-10, 10, 3), y = Values<T>(-10, 10, 4);
    // None of these quotients is exact in binary, so the constants fill the significand as the
    // operands do.
    const T r = T(1) / T(7), jx = T(2) / T(3), jy = T(-5) / T(11);
    std::size_t i = 0;
    for (auto _ : state) {
        // Three multiplications and one addition without range checks; ProjectPoints below has the
        // checked form.
        benchmark::DoNotOptimize(r * (jx * x[i] + jy * y[i]));
        i = (i + 1) % Count;
    }
    state.SetItemsProcessed(state.iterations());
}
#if VARNEL_HARDWARE_EXTENDED
BENCHMARK_TEMPLATE(BM_ProjectionTerm, long double)->Name("BM_Extended/r*(jx*x+jy*y)/hard");
#endif
BENCHMARK_TEMPLATE(BM_ProjectionTerm, SoftExtended)->Name("BM_Extended/r*(jx*x+jy*y)/soft");

// The whole checked projection of one point, as for a point the fast filter refuses.
template <typename T, typename M>
void ProjectPoints(benchmark::State& state)
{
    const auto x = Values<T>(-10, 10, 5), y = Values<T>(-10, 10, 6), z = Values<T>(-10, 10, 7);
    // The coordinates stay within 10/3 of zero, so the sum taken from distance is at most about
    // 4.1 in size and d lies between about 95.9 and 104.1: the division never meets zero.
    const T distance = 100, ix = T(1) / T(3), iy = T(2) / T(7), iz = T(-3) / T(5), jx = T(2) / T(3), jy = T(-5) / T(11);
    const T kx = T(1) / T(9), ky = T(4) / T(13), kz = T(6) / T(7), minX = -4, maxY = 5, scale = T(640) / T(9);
    std::size_t i = 0;
    for (auto _ : state) {
        // The steps depend on each other in this order: the depth d gives the factor r, which
        // scales both u and v. Operand is applied here, at the first use of each coordinate, and
        // not again below.
        const T d = M::Checked(distance - (ix * M::Operand(x[i]) + iy * M::Operand(y[i]) + iz * M::Operand(z[i])));
        const T r = M::Divide(1, d);
        const T u = M::Checked(r * (jx * x[i] + jy * y[i]));
        const T v = M::Checked(r * (kx * x[i] + ky * y[i] + kz * z[i]));
        // Both pixels are sunk separately, so neither half of the work can be dropped. With u near
        // 0 this one is near (0 + 4) * 640 / 9, which truncates to 284.
        benchmark::DoNotOptimize(M::Trunc(M::Checked((u - minX) * scale)));
        // Screen rows grow downwards, so v is subtracted from the top edge; v near 0 gives 5 * 640
        // / 9, row 355.
        benchmark::DoNotOptimize(M::Trunc(M::Checked((maxY - v) * scale)));
        i = (i + 1) % Count;
    }
    state.SetItemsProcessed(state.iterations());
}

#if VARNEL_HARDWARE_EXTENDED
// Passed as M to the templates here, where it hides the library's struct of the same name. The
// varnel:: in each body is needed: without it the name would mean this struct and the call would
// recurse without end.
struct HardMath {
    static long double Operand(long double x) { return varnel::HardMath::Operand(x); }
    static long double Checked(long double x) { return varnel::HardMath::Checked(x); }
    static long double Divide(long double a, long double b) { return varnel::HardMath::Divide(a, b); }
    static std::int32_t Trunc(long double x) { return varnel::HardMath::Trunc(x); }
    static long double Sin(long double x) { return varnel::HardMath::Sin(x); }
    static long double Cos(long double x) { return varnel::HardMath::Cos(x); }
    static constexpr long double DegToRad = varnel::HardMath::DegToRad;
};
#endif

// Must offer the same members as HardMath, since one template body compiles against both; a
// function added to one is needed in the other.
struct SoftMath {
    static SoftExtended Operand(SoftExtended x) { return varnel::SoftMath::Operand(x); }
    static SoftExtended Checked(SoftExtended x) { return varnel::SoftMath::Checked(x); }
    static SoftExtended Divide(SoftExtended a, SoftExtended b) { return varnel::SoftMath::Divide(a, b); }
    static std::int32_t Trunc(SoftExtended x) { return varnel::SoftMath::Trunc(x); }
    static SoftExtended Sin(SoftExtended x) { return varnel::SoftMath::Sin(x); }
    static SoftExtended Cos(SoftExtended x) { return varnel::SoftMath::Cos(x); }
    static constexpr SoftExtended DegToRad = varnel::SoftMath::DegToRad;
};

#if VARNEL_HARDWARE_EXTENDED
BENCHMARK_TEMPLATE(ProjectPoints, long double, HardMath)->Name("BM_Extended/project-checked/hard");
#endif
BENCHMARK_TEMPLATE(ProjectPoints, SoftExtended, SoftMath)->Name("BM_Extended/project-checked/soft");

// The viewer's axes from longitude, latitude, size and zoom: what a viewer change computes.
template <typename T, typename M>
void ViewerAxes(benchmark::State& state)
{
    // After the division by 3 the angles span about -120 to 120 and -30 to 30 degrees.
    const auto longitude = Values<T>(-360, 360, 8), latitude = Values<T>(-90, 90, 9);
    // The sine of zoom is a divisor below, so zoom must not be 0; at one half g is about 1.83.
    const T s = 3, zoom = T(1) / T(2);
    std::size_t i = 0;
    for (auto _ : state) {
        // Sin and Cos are given radians, so the degrees are converted and checked first.
        const T lambda = M::Checked(longitude[i] * M::DegToRad), phi = M::Checked(latitude[i] * M::DegToRad);
        const T a = -s * M::Sin(lambda), b = s * M::Cos(lambda);
        const T sphi = M::Sin(phi), cphi = M::Cos(phi);
        // With the four calls above, this makes six sines and cosines for each pass. The cotangent
        // is taken again each time although zoom stays the same.
        const T g = M::Divide(M::Cos(zoom), M::Sin(zoom));
        // Eight products are sunk one by one to keep all of them alive; the first three are
        // unchecked, the five scaled by g are checked. At longitude and latitude 0, b is 3, so
        // this one is 3 and g * b is about 5.49.
        benchmark::DoNotOptimize(b * cphi);
        benchmark::DoNotOptimize(-a * cphi);
        benchmark::DoNotOptimize(s * sphi);
        benchmark::DoNotOptimize(M::Checked(g * a));
        benchmark::DoNotOptimize(M::Checked(g * b));
        benchmark::DoNotOptimize(M::Checked(g * (-b * sphi)));
        benchmark::DoNotOptimize(M::Checked(g * (a * sphi)));
        benchmark::DoNotOptimize(M::Checked(g * (s * cphi)));
        i = (i + 1) % Count;
    }
    state.SetItemsProcessed(state.iterations());
}
#if VARNEL_HARDWARE_EXTENDED
BENCHMARK_TEMPLATE(ViewerAxes, long double, HardMath)->Name("BM_Extended/viewer-axes/hard");
#endif
BENCHMARK_TEMPLATE(ViewerAxes, SoftExtended, SoftMath)->Name("BM_Extended/viewer-axes/soft");

// The one-operand counterpart of Binary; low and high are also divided by 3 in Values.
template <typename T, typename F>
void Unary(benchmark::State& state, double low, double high, F f)
{
    const auto a = Values<T>(low, high, 10);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(a[i]));
        i = (i + 1) % Count;
    }
    state.SetItemsProcessed(state.iterations());
}

#if VARNEL_HARDWARE_EXTENDED
void BM_SinHard(benchmark::State& state) { Unary<long double>(state, -7, 7, [](long double x) { return sinl(x); }); }
#endif
void BM_SinSoft(benchmark::State& state) { Unary<SoftExtended>(state, -7, 7, [](SoftExtended x) { return sin(x); }); }
#if VARNEL_HARDWARE_EXTENDED
// Arguments run from about -13.3 to 0, so the results stay between about 1.6e-6 and 1 and cannot
// overflow.
void BM_ExpHard(benchmark::State& state) { Unary<long double>(state, -40, 0, [](long double x) { return expl(x); }); }
#endif
void BM_ExpSoft(benchmark::State& state) { Unary<SoftExtended>(state, -40, 0, [](SoftExtended x) { return exp(x); }); }
#if VARNEL_HARDWARE_EXTENDED
void BM_PowHard(benchmark::State& state) { Unary<long double>(state, -3, 3, [](long double x) { return powl(1.1L, x); }); }
#endif
void BM_PowSoft(benchmark::State& state)
{
    // Divided in the software type: a double 1.1 would bring only 53 correct bits.
    const SoftExtended base = SoftExtended(11) / 10;
    Unary<SoftExtended>(state, -3, 3, [=](SoftExtended x) { return pow(base, x); });
}
#if VARNEL_HARDWARE_EXTENDED
BENCHMARK(BM_SinHard)->Name("BM_Extended/sin/hard");
#endif
BENCHMARK(BM_SinSoft)->Name("BM_Extended/sin/soft");
#if VARNEL_HARDWARE_EXTENDED
BENCHMARK(BM_ExpHard)->Name("BM_Extended/exp/hard");
#endif
BENCHMARK(BM_ExpSoft)->Name("BM_Extended/exp/soft");
#if VARNEL_HARDWARE_EXTENDED
BENCHMARK(BM_PowHard)->Name("BM_Extended/pow/hard");
#endif
BENCHMARK(BM_PowSoft)->Name("BM_Extended/pow/soft");

#if VARNEL_HARDWARE_EXTENDED
// The hardware type's checked functions as this build computes them: the C library's, or with
// VARNEL_PORTABLE_MATH the software type's through exact conversions.
void BM_SinMath(benchmark::State& state) { Unary<long double>(state, -7, 7, [](long double x) { return varnel::HardMath::Sin(x); }); }
// Cosine and arc tangent have only this hard-math variant, with no plain hard or soft run beside
// it.
void BM_CosMath(benchmark::State& state) { Unary<long double>(state, -7, 7, [](long double x) { return varnel::HardMath::Cos(x); }); }
void BM_AtanMath(benchmark::State& state) { Unary<long double>(state, -7, 7, [](long double x) { return varnel::HardMath::ArcTan(x); }); }
// Same range and seed as BM_ExpHard, so the gap between the two is the cost of the checked
// function.
void BM_ExpMath(benchmark::State& state) { Unary<long double>(state, -40, 0, [](long double x) { return varnel::HardMath::Exp(x); }); }
void BM_PowMath(benchmark::State& state)
{
    // The cast must come before the division: 11 / 10 in integers is 1, and every power of it
    // would be 1.
    const long double base = static_cast<long double>(11) / 10;
    Unary<long double>(state, -3, 3, [=](long double x) { return varnel::HardMath::Power(base, x); });
}
BENCHMARK(BM_SinMath)->Name("BM_Extended/sin/hard-math");
BENCHMARK(BM_CosMath)->Name("BM_Extended/cos/hard-math");
BENCHMARK(BM_AtanMath)->Name("BM_Extended/atan/hard-math");
BENCHMARK(BM_ExpMath)->Name("BM_Extended/exp/hard-math");
BENCHMARK(BM_PowMath)->Name("BM_Extended/pow/hard-math");
#endif

}  // namespace
