#pragma once
// TProjectionFilter: the control's projection through remembered constants, for one point or a
// block of points, giving exactly the pixel of the checked computation or refusing the point.
//
// The constants are the very values the checked projection read when it last went through (the
// viewer's axes and Distance, MinX, MaxY and Scale). A point is first tried in double precision,
// whose pixel is kept only where an error bound proves it is the extended one (the proof is in
// ProjectionFilter.cpp); otherwise in extended precision with the checked path's formulas and
// order and its checks folded into fewer tests. A refused point (a fault, a pixel outside 32 bits,
// an input outside the bound's ranges) must go through the checked path, which raises the fault
// where it belongs. Pixels: the control's, truncated towards zero.
//
// A value type without references; its caches are pure functions of the constants and the point,
// so a point's outcome never depends on the points before it.

#include "VarnelExport.h"

#include "Point3D.h"
#include "Types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace varnel {

// What the checked projection read: P goes to ((r (Jx x + Jy y) - MinX) Scale,
// (MaxY - r (K.P)) Scale), r = 1 / (Distance - I.P).
struct VARNEL_EXPORT TProjectionConstants {
    // The viewer's Distance and axes (TViewer's Ix ... Kz), the window's MinX and MaxY, and Scale.
    Extended distance, ix, iy, iz, jx, jy, kx, ky, kz, minX, maxY, scale;
};

class VARNEL_EXPORT TProjectionFilter {
public:
    // The block projection's code: AVX2 where the CPU has it, else one point at a time (SSE2 pairs
    // on x86-64, plain vector code elsewhere). All give the same pixels and refusals.
    enum class Kernel : std::uint8_t { PerPoint, Avx2 };
    static Kernel BestKernel();

    TProjectionFilter() = default;
    // denominator and reciprocal: a Distance - I.P the checked path computed and 1 over it.
    TProjectionFilter(const TProjectionConstants& constants, Extended denominator, Extended reciprocal);

    // P's pixel, or false: then the checked path must compute it.
    bool Project(const TPoint3D& P, TPoint& pixel);
    // Project in steps, for a caller that keeps the double filter's readiness itself: Prepare sets
    // the filter up for the constants and tells whether it is usable; then Filtered is Project's
    // first try, and Exact its second, for a point the filter refused or with no usable filter.
    // Filtered only while the filter is usable.
    bool Prepare()
    {
        if (filterState_ == FilterState::Stale)
            SetUpFilter();
        return filterState_ == FilterState::Usable;
    }
    bool Filtered(const TPoint3D& P, TPoint& pixel);
    bool Exact(const TPoint3D& P, TPoint& pixel);

    // count points, from first on, stride points apart: their pixels, and in refused a 1 for each
    // point Project would refuse (its pixel is then unspecified) and a 0 for every other.
    // Returns the number refused.
    std::size_t ProjectBlock(const TPoint3D* first, std::size_t count, std::ptrdiff_t stride, TPoint* pixels,
                             std::uint8_t* refused, Kernel kernel = BestKernel());

    // The double filter alone (no extended second try), for tests of the kernels: the same
    // contract, refusing more.
    std::size_t FilterBlock(const TPoint3D* first, std::size_t count, std::ptrdiff_t stride, TPoint* pixels,
                            std::uint8_t* refused, Kernel kernel);

private:
    using Pair = double __attribute__((vector_size(16)));
    // The constants rounded to double, laid out as pairs that compute the two coordinates at once.
    // Usable only while every constant lies in the range the bound assumes.
    struct Filter {
        Pair distance;      // {Distance, |Distance|}
        Pair i[3];          // {-Ix, |Ix|} and so on: with distance, {d, A_d} from {x, |x|}
        Pair jk[3];         // {Jx, -Kx}, {Jy, -Ky}, {0, -Kz}
        Pair absJk[3];      // their magnitudes
        Pair offset;        // {-MinX Scale, MaxY Scale}
        Pair fixedBound;    // the bound's terms that do not depend on the point
        double scale;
        double boundScale;  // the factor of its term that does
        double denominator;        // the last double d, and from it:
        Pair coefficient[3];       // jk Scale / d: {px, py} = sum of these times x, y, z, plus offset
        Pair boundCoefficient[3];  // absJk boundScale / d^2
    };
    enum class FilterState : std::uint8_t { Usable, Stale, Unusable };

    void SetUpFilter();
    std::size_t FilterBlockAvx2(const TPoint3D* first, std::size_t count, std::ptrdiff_t stride, TPoint* pixels,
                                std::uint8_t* refused) const;

    TProjectionConstants c_{};
    Extended denominator_ = 0, reciprocal_ = 0;  // the last Distance - I.P and 1 over it
    // Set up when the constants are first used, not by every checked projection.
    FilterState filterState_ = FilterState::Unusable;
    Filter f_{};
};

// The per-point path inline: it runs for every point a drawing projects.
namespace ProjectionDetail {

// The error bound's factor, 32 (u + w) for the unit roundoffs u of double and w of extended
// (the proof is in ProjectionFilter.cpp).
inline constexpr double FilterCoefficient = 32 * (0x1p-53 + 0x1p-64);
// The bound's fixed slack in pixels, which covers underflow.
inline constexpr double FilterSlack = 0x1p-200;
// The magnitudes within which every non-zero constant must lie for the filter to be usable.
inline constexpr double ConstantFloor = 0x1p-200, ConstantCeiling = 0x1p200;
// The filter takes a point only where A_d + DenominatorFloor <= DenominatorMargin |d|: d, the
// denominator, is not too small beside its terms' magnitudes A_d, nor too small at all.
inline constexpr double DenominatorMargin = 0x1p30, DenominatorFloor = 0x1p-370;  // |d| >= 2^-400

// An input for the filter: x rounded towards zero to double (relative error below 2 u) from its
// x87 bits (64 mantissa bits, then sign and exponent), which spares the x87; 0 below double's
// normal range (an absolute error below 2^-1022). Clears ok above the inputs' range, for
// infinities and NaN, and for encodings the x87 refuses.
[[gnu::always_inline]] inline double FilterInput(const Extended& x, bool& ok)
{
    std::uint64_t mantissa;
    std::uint16_t signExponent;
    std::memcpy(&mantissa, &x, sizeof mantissa);
    std::memcpy(&signExponent, reinterpret_cast<const unsigned char*>(&x) + sizeof mantissa, sizeof signExponent);
    const std::uint64_t exponent = signExponent & 0x7FFFu;
    const std::uint64_t sign = std::uint64_t(signExponent >> 15) << 63;
    const bool tiny = exponent < 16383 - 1022;
    ok &= exponent <= 16383 + 200 && (mantissa >> 63 || exponent == 0);
    return __builtin_bit_cast(double, tiny ? sign : sign | (exponent - 16383 + 1023) << 52 | mantissa << 1 >> 12);
}

// trunc(x) for |x| < 2^63, and for every other x (infinite and NaN included) a value outside the
// 32-bit range, so that one integer test stands for Trunc's range check. The x87's truncating
// store (fisttp, SSE3) spares the two control-word switches a cast costs; beyond 64 bits and for
// NaN it stores the integer indefinite, INT64_MIN (the masked invalid-operation flag this raises
// is read nowhere).
[[gnu::always_inline]] inline std::int64_t TruncWide(Extended x, bool truncatingStore)
{
#if defined(__x86_64__) || defined(__i386__)
    if (truncatingStore) {
        std::int64_t result;
        asm("fisttpll %0" : "=m"(result) : "t"(x) : "st");
        return result;
    }
#else
    (void)truncatingStore;
#endif
    if (!(x > -9223372036854775808.0L && x < 9223372036854775808.0L))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// Whether a TruncWide result is a 32-bit integer, i.e. Trunc would accept the real it came from.
inline bool FitsInt32(std::int64_t n) { return std::uint64_t(n) + 0x80000000u < 0x100000000u; }

}  // namespace ProjectionDetail

[[gnu::always_inline]] inline bool TProjectionFilter::Project(const TPoint3D& P, TPoint& pixel)
{
    return (Prepare() && Filtered(P, pixel)) || Exact(P, pixel);
}

#if defined(__x86_64__)
namespace ProjectionDetail {

// FilterInput on two extended numbers at once, one a lane: their mantissas, and their sign and
// exponent in the low 16 bits of each lane (whatever lies above). The same doubles, bit for bit;
// bad gains set bits in the lower half of each lane for which FilterInput would clear ok.
[[gnu::always_inline]] inline __m128d FilterInputs(__m128i mantissa, __m128i signExponent, __m128i& bad)
{
    const __m128i exponent = _mm_and_si128(signExponent, _mm_set1_epi64x(0x7FFF));
    const __m128i sign = _mm_slli_epi64(_mm_and_si128(signExponent, _mm_set1_epi64x(0x8000)), 48);
    // Negative below double's normal range. The mantissa's integer bit, set in every normal
    // input, lands on the exponent field's lowest bit and adds the 1 that t lacks.
    const __m128i t = _mm_sub_epi64(exponent, _mm_set1_epi64x(16383 - 1022));
    const __m128i bits = _mm_add_epi64(_mm_srli_epi64(mantissa, 11), _mm_slli_epi64(t, 52));
    const __m128i tiny = _mm_srai_epi32(t, 31);  // both halves of a lane: t < 0
    // The exponent may reach 16383 + 200 where the integer bit is set, and only 0 where it is not.
    const __m128i limit = _mm_and_si128(_mm_shuffle_epi32(_mm_srai_epi32(mantissa, 31), 0xF5),
                                        _mm_set1_epi64x(16383 + 200));
    bad = _mm_or_si128(bad, _mm_cmpgt_epi32(exponent, limit));
    return _mm_castsi128_pd(_mm_or_si128(_mm_andnot_si128(tiny, bits), sign));
}

}  // namespace ProjectionDetail
#endif

// The filter on one point, both coordinates in one pair. Negated constants and additions of them
// give the very roundings of the subtractions; the 0 that pairs with Kz adds nothing but a zero's
// sign, which truncation drops.
[[gnu::always_inline]] inline bool TProjectionFilter::Filtered(const TPoint3D& P, TPoint& pixel)
{
    using namespace ProjectionDetail;
    Filter& f = f_;
#if defined(__x86_64__)
    // Each coordinate's 16-byte slot: mantissa, then sign and exponent, then padding.
    const __m128i slotX = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.X));
    const __m128i slotY = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.Y));
    const __m128i slotZ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.Z));
    __m128i bad = _mm_setzero_si128();
    // {x, y}, and {z, 0}: the zero lane, made from a zero exponent, is never bad.
    const Pair xy = FilterInputs(_mm_unpacklo_epi64(slotX, slotY), _mm_unpackhi_epi64(slotX, slotY), bad);
    const Pair zw = FilterInputs(slotZ, _mm_srli_si128(slotZ, 8), bad);
    if (_mm_movemask_ps(_mm_castsi128_ps(bad)) != 0)
        return false;
    const Pair magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const Pair axy = _mm_and_pd(xy, magnitude), azw = _mm_and_pd(zw, magnitude);
    const Pair x = Pair{xy[0], xy[0]}, y = Pair{xy[1], xy[1]}, z = Pair{zw[0], zw[0]};
    const Pair ax = Pair{axy[0], axy[0]}, ay = Pair{axy[1], axy[1]}, az = Pair{azw[0], azw[0]};
    const Pair da = f.distance
                    + ((f.i[0] * Pair{xy[0], axy[0]} + f.i[1] * Pair{xy[1], axy[1]}) + f.i[2] * Pair{zw[0], azw[0]});
#else
    bool ok = true;
    const double sx = FilterInput(P.X, ok), sy = FilterInput(P.Y, ok), sz = FilterInput(P.Z, ok);
    if (!ok)
        return false;
    const Pair x = Pair{sx, sx}, y = Pair{sy, sy}, z = Pair{sz, sz};
    const Pair ax = Pair{__builtin_fabs(sx), __builtin_fabs(sx)}, ay = Pair{__builtin_fabs(sy), __builtin_fabs(sy)},
               az = Pair{__builtin_fabs(sz), __builtin_fabs(sz)};
    const Pair da = f.distance + ((f.i[0] * Pair{sx, ax[0]} + f.i[1] * Pair{sy, ay[0]}) + f.i[2] * Pair{sz, az[0]});
#endif
    const double d = da[0], ad = da[1];
    if (!(ad + DenominatorFloor <= DenominatorMargin * __builtin_fabs(d)))
        return false;
    // Bit for bit: d is finite and not zero here, and the 0 the filter starts with is no point's.
    if (__builtin_bit_cast(std::uint64_t, d) != __builtin_bit_cast(std::uint64_t, f.denominator)) {
        const double r = 1 / d;
        const double rs = r * f.scale, rb = r * r * f.boundScale;
        f.denominator = d;
        for (int k = 0; k < 3; ++k) {
            f.coefficient[k] = rs * f.jk[k];
            f.boundCoefficient[k] = rb * f.absJk[k];
        }
    }
    const Pair p = ((f.coefficient[0] * x + f.coefficient[1] * y) + f.coefficient[2] * z) + f.offset;
    const Pair bound = Pair{ad, ad} * ((f.boundCoefficient[0] * ax + f.boundCoefficient[1] * ay) + f.boundCoefficient[2] * az)
                       + f.fixedBound;
    const Pair low = p - bound, high = p + bound;
#if defined(__x86_64__)
    // Beyond 32 bits, and for NaN, the truncation gives the integer indefinite INT32_MIN, taken
    // here as a refusal (also for a real INT32_MIN, which the extended paths then compute). The
    // upper lanes are zeros on both sides, equal and not indefinite. The pixel is p's: p lies
    // between the ends, which truncate alike, and needs no wait for the bound.
    const __m128i lowPixel = _mm_cvttpd_epi32(low), highPixel = _mm_cvttpd_epi32(high);
    const __m128i beyond = _mm_cmpeq_epi32(lowPixel, _mm_set1_epi32(std::numeric_limits<std::int32_t>::min()));
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(beyond, _mm_cmpeq_epi32(lowPixel, highPixel)))) != 0xF)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&pixel), _mm_cvttpd_epi32(p));
#else
    constexpr double Int32Limit = 0x1p31;
    const auto inRange = (low > -Int32Limit) & (high < Int32Limit);
    if (!(inRange[0] & inRange[1]))
        return false;
    using IntPair = std::int32_t __attribute__((vector_size(8)));
    const IntPair lowPixel = __builtin_convertvector(low, IntPair), highPixel = __builtin_convertvector(high, IntPair);
    if (lowPixel[0] != highPixel[0] || lowPixel[1] != highPixel[1])
        return false;
    pixel = {lowPixel[0], lowPixel[1]};
#endif
    return true;
}

// The checked projection's formulas on the same values, in the same order, with its checks folded
// into fewer tests: a non-finite input or product makes the denominator non-finite, and a
// non-finite r, u or v makes its scaled coordinate non-finite, which FitsInt32 refuses.
[[gnu::always_inline]] inline bool TProjectionFilter::Exact(const TPoint3D& P, TPoint& pixel)
{
    using namespace ProjectionDetail;
    const TProjectionConstants& c = c_;
    const Extended x = P.X, y = P.Y, z = P.Z;
    const Extended d = c.distance - (c.ix * x + c.iy * y + c.iz * z);
    // With a distant eye most points share one denominator; the division is the costliest step.
    // The remembered one is finite and not zero, so a match needs no further test.
    if (d != denominator_) {
        if (!(d - d == 0 && d != 0))  // not finite, or zero
            return false;
        denominator_ = d;
        reciprocal_ = 1 / d;
    }
    const Extended r = reciprocal_;
#if defined(__x86_64__) || defined(__i386__)
    const bool sse3 = __builtin_cpu_supports("sse3");
#else
    const bool sse3 = false;
#endif
    // Each coordinate is finished before the next starts, so the x87 stack holds it all.
    const std::int64_t pixelX = TruncWide((r * (c.jx * x + c.jy * y) - c.minX) * c.scale, sse3);
    const std::int64_t pixelY = TruncWide((c.maxY - r * (c.kx * x + c.ky * y + c.kz * z)) * c.scale, sse3);
    if (!FitsInt32(pixelX) || !FitsInt32(pixelY))
        return false;
    pixel = {std::int32_t(pixelX), std::int32_t(pixelY)};
    return true;
}

}  // namespace varnel
