#pragma once
// TProjectionFilter's per-point steps, inline for the loops that run them for every point a
// drawing projects. Internal to the component's sources: on x86-64 it includes SSE2 intrinsics.

#include "Portability.h"
#include "ProjectionFilter.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if VARNEL_X86_SIMD
#include <immintrin.h>
#endif

namespace varnel {

namespace ProjectionDetail {

inline constexpr double FilterCoefficient = 32 * (0x1p-53 + 0x1p-64);
inline constexpr double FilterSlack = 0x1p-200;
inline constexpr double ConstantFloor = 0x1p-200, ConstantCeiling = 0x1p200;
inline constexpr double DenominatorMargin = 0x1p30, DenominatorFloor = 0x1p-370;  // |d| >= 2^-400

// An input for the filter: x rounded towards zero to double (relative error below 2 u) from its
// bits (64 mantissa bits, then sign and exponent), which spares the extended arithmetic; 0 below
// double's normal range (an absolute error below 2^-1022). Clears ok for a biased exponent above
// limit (the inputs' range, or a box's within it), for infinities and NaN, and for encodings the
// x87 refuses.
inline constexpr std::uint64_t InputLimit = 16383 + 200;
VARNEL_ALWAYS_INLINE inline double FilterInput(const Extended& x, bool& ok, std::uint64_t limit = InputLimit)
{
    const ExtendedBits bits = Math::Bits(x);
    const std::uint64_t mantissa = bits.significand;
    const std::uint64_t exponent = bits.signExponent & 0x7FFFu;
    const std::uint64_t sign = std::uint64_t(bits.signExponent >> 15) << 63;
    const bool tiny = exponent < 16383 - 1022;
    ok &= exponent <= limit && (mantissa >> 63 || exponent == 0);
    return std::bit_cast<double>(tiny ? sign : sign | (exponent - 16383 + 1023) << 52 | mantissa << 1 >> 12);
}

// trunc(x) for |x| < 2^63, and for every other x (infinite and NaN included) a value outside the
// 32-bit range, so that one integer test stands for Trunc's range check. The software type's
// conversion gives the x87's integer indefinite by itself; the hardware type's takes the x87's
// truncating store where the CPU has it.
VARNEL_ALWAYS_INLINE inline std::int64_t TruncWide(Extended x, bool truncatingStore)
{
#if VARNEL_EXTENDED_IS_LONG_DOUBLE
    if (truncatingStore)
        return portable::TruncatingStore(x);
    if (!(x > -9223372036854775808.0L && x < 9223372036854775808.0L))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
#else
    (void)truncatingStore;
    return static_cast<std::int64_t>(x);
#endif
}

// Whether a TruncWide result is a 32-bit integer, i.e. Trunc would accept the real it came from.
inline bool FitsInt32(std::int64_t n) { return std::uint64_t(n) + 0x80000000u < 0x100000000u; }

#if VARNEL_X86_SIMD
// FilterInput on two extended numbers at once, one a lane: their mantissas, and their sign and
// exponent in the low 16 bits of each lane (whatever lies above), and each lane's limit. The same
// doubles, bit for bit; bad gains set bits in the lower half of each lane for which FilterInput
// would clear ok.
VARNEL_ALWAYS_INLINE inline __m128d FilterInputs(__m128i mantissa, __m128i signExponent, __m128i limits, __m128i& bad)
{
    const __m128i exponent = _mm_and_si128(signExponent, _mm_set1_epi64x(0x7FFF));
    const __m128i sign = _mm_slli_epi64(_mm_and_si128(signExponent, _mm_set1_epi64x(0x8000)), 48);
    // Negative below double's normal range. The mantissa's integer bit, set in every normal
    // input, lands on the exponent field's lowest bit and adds the 1 that t lacks.
    const __m128i t = _mm_sub_epi64(exponent, _mm_set1_epi64x(16383 - 1022));
    const __m128i bits = _mm_add_epi64(_mm_srli_epi64(mantissa, 11), _mm_slli_epi64(t, 52));
    const __m128i tiny = _mm_srai_epi32(t, 31);  // both halves of a lane: t < 0
    // The exponent may reach the limit where the integer bit is set, and only 0 where it is not.
    const __m128i limit = _mm_and_si128(_mm_shuffle_epi32(_mm_srai_epi32(mantissa, 31), 0xF5), limits);
    bad = _mm_or_si128(bad, _mm_cmpgt_epi32(exponent, limit));
    return _mm_castsi128_pd(_mm_or_si128(_mm_andnot_si128(tiny, bits), sign));
}
// With the inputs' range as both lanes' limit.
VARNEL_ALWAYS_INLINE inline __m128d FilterInputs(__m128i mantissa, __m128i signExponent, __m128i& bad)
{
    return FilterInputs(mantissa, signExponent, _mm_set1_epi64x(InputLimit), bad);
}

// What a truncation gives for a value beyond 32 bits, and so the box's Undecided.
inline constexpr std::int32_t Indefinite = std::numeric_limits<std::int32_t>::min();
// The box filter's pixel of the point p (x and y, a lane each): where p - bound and p + bound
// truncate alike, as in FilterPointSse2, either gives it; else {Indefinite, 0}.
VARNEL_ALWAYS_INLINE inline TPoint BoxPixel(__m128d p, __m128d bound)
{
    const __m128i lowPixel = _mm_cvttpd_epi32(_mm_sub_pd(p, bound)), highPixel = _mm_cvttpd_epi32(_mm_add_pd(p, bound));
    const __m128i beyond = _mm_cmpeq_epi32(lowPixel, _mm_set1_epi32(Indefinite));
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(beyond, _mm_cmpeq_epi32(lowPixel, highPixel)))) != 0xF)
        return {Indefinite, 0};
    // The low lanes are the pixel as it lies in a register. Its X is not Indefinite (beyond): said
    // so, the caller's test of X folds into the one above.
    const TPoint pixel = std::bit_cast<TPoint>(_mm_cvtsi128_si64(lowPixel));
    if (pixel.X == Indefinite)
        __builtin_unreachable();
    return pixel;
}
#endif

}  // namespace ProjectionDetail

VARNEL_ALWAYS_INLINE inline bool TProjectionFilter::FilterPoint(const TPoint3D& P, TPoint& pixel)
{
#if VARNEL_X86_SIMD
    if constexpr (ExtendedInX87Slots)
        return FilterPointSse2(P, pixel);
#endif
    return FilterPointScalar(P, pixel);
}

// The filter on one point, both coordinates computed side by side. Negated constants and additions
// of them give the very roundings of the subtractions; the 0 that pairs with Kz adds nothing but a
// zero's sign, which truncation drops.
VARNEL_ALWAYS_INLINE inline bool TProjectionFilter::FilterPointScalar(const TPoint3D& P, TPoint& pixel)
{
    using namespace ProjectionDetail;
    Filter& f = f_;
    bool ok = true;
    const double x = FilterInput(P.X, ok), y = FilterInput(P.Y, ok), z = FilterInput(P.Z, ok);
    if (!ok)
        return false;
    const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    const double d = f.distance.lane[0] + ((f.i[0].lane[0] * x + f.i[1].lane[0] * y) + f.i[2].lane[0] * z);
    const double ad = f.distance.lane[1] + ((f.i[0].lane[1] * ax + f.i[1].lane[1] * ay) + f.i[2].lane[1] * az);
    if (!(ad + DenominatorFloor <= DenominatorMargin * std::fabs(d)))
        return false;
    // Bit for bit: d is finite and not zero here, and the 0 the filter starts with is no point's.
    if (std::bit_cast<std::uint64_t>(d) != std::bit_cast<std::uint64_t>(f.denominator)) {
        const double r = 1 / d;
        const double rs = r * f.scale, rb = r * r * f.boundScale;
        f.denominator = d;
        for (int k = 0; k < 3; ++k)
            for (int n = 0; n < 2; ++n) {
                f.coefficient[k].lane[n] = rs * f.jk[k].lane[n];
                f.boundCoefficient[k].lane[n] = rb * f.absJk[k].lane[n];
            }
    }
    constexpr double Int32Limit = 0x1p31;
    std::int32_t ends[2][2];
    for (int n = 0; n < 2; ++n) {
        const double p = ((f.coefficient[0].lane[n] * x + f.coefficient[1].lane[n] * y) + f.coefficient[2].lane[n] * z)
                         + f.offset.lane[n];
        const double bound = ad * ((f.boundCoefficient[0].lane[n] * ax + f.boundCoefficient[1].lane[n] * ay)
                                   + f.boundCoefficient[2].lane[n] * az)
                             + f.fixedBound.lane[n];
        const double low = p - bound, high = p + bound;
        if (!(low > -Int32Limit && high < Int32Limit))
            return false;
        ends[n][0] = std::int32_t(low);
        ends[n][1] = std::int32_t(high);
    }
    if (ends[0][0] != ends[0][1] || ends[1][0] != ends[1][1])
        return false;
    pixel = {ends[0][0], ends[1][0]};
    return true;
}

#if VARNEL_X86_SIMD
// The same in SSE2 pairs, one coordinate a lane, with the very operations of the scalar code.
VARNEL_ALWAYS_INLINE inline bool TProjectionFilter::FilterPointSse2(const TPoint3D& P, TPoint& pixel)
{
    using namespace ProjectionDetail;
    Filter& f = f_;
    const auto load = [](const Pair& p) VARNEL_ALWAYS_INLINE_LAMBDA { return _mm_load_pd(p.lane); };
    // Each coordinate's 16-byte slot: mantissa, then sign and exponent, then padding.
    const __m128i slotX = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.X));
    const __m128i slotY = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.Y));
    const __m128i slotZ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.Z));
    __m128i bad = _mm_setzero_si128();
    // {x, y}, and {z, 0}: the zero lane, made from a zero exponent, is never bad.
    const __m128d xy = FilterInputs(_mm_unpacklo_epi64(slotX, slotY), _mm_unpackhi_epi64(slotX, slotY), bad);
    const __m128d zw = FilterInputs(slotZ, _mm_srli_si128(slotZ, 8), bad);
    if (_mm_movemask_ps(_mm_castsi128_ps(bad)) != 0)
        return false;
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d axy = _mm_and_pd(xy, magnitude), azw = _mm_and_pd(zw, magnitude);
    const __m128d x = _mm_unpacklo_pd(xy, xy), y = _mm_unpackhi_pd(xy, xy), z = _mm_unpacklo_pd(zw, zw);
    const __m128d ax = _mm_unpacklo_pd(axy, axy), ay = _mm_unpackhi_pd(axy, axy), az = _mm_unpacklo_pd(azw, azw);
    // {d, A_d}
    const __m128d da = _mm_add_pd(
        load(f.distance), _mm_add_pd(_mm_add_pd(_mm_mul_pd(load(f.i[0]), _mm_unpacklo_pd(xy, axy)),
                                                _mm_mul_pd(load(f.i[1]), _mm_unpackhi_pd(xy, axy))),
                                     _mm_mul_pd(load(f.i[2]), _mm_unpacklo_pd(zw, azw))));
    const double d = _mm_cvtsd_f64(da), ad = _mm_cvtsd_f64(_mm_unpackhi_pd(da, da));
    if (!(ad + DenominatorFloor <= DenominatorMargin * std::fabs(d)))
        return false;
    // Bit for bit: d is finite and not zero here, and the 0 the filter starts with is no point's.
    if (std::bit_cast<std::uint64_t>(d) != std::bit_cast<std::uint64_t>(f.denominator)) {
        const double r = 1 / d;
        const __m128d rs = _mm_set1_pd(r * f.scale), rb = _mm_set1_pd(r * r * f.boundScale);
        f.denominator = d;
        for (int k = 0; k < 3; ++k) {
            _mm_store_pd(f.coefficient[k].lane, _mm_mul_pd(rs, load(f.jk[k])));
            _mm_store_pd(f.boundCoefficient[k].lane, _mm_mul_pd(rb, load(f.absJk[k])));
        }
    }
    const __m128d p = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(load(f.coefficient[0]), x),
                                                       _mm_mul_pd(load(f.coefficient[1]), y)),
                                            _mm_mul_pd(load(f.coefficient[2]), z)),
                                 load(f.offset));
    const __m128d bound = _mm_add_pd(
        _mm_mul_pd(_mm_set1_pd(ad), _mm_add_pd(_mm_add_pd(_mm_mul_pd(load(f.boundCoefficient[0]), ax),
                                                          _mm_mul_pd(load(f.boundCoefficient[1]), ay)),
                                               _mm_mul_pd(load(f.boundCoefficient[2]), az))),
        load(f.fixedBound));
    const __m128d low = _mm_sub_pd(p, bound), high = _mm_add_pd(p, bound);
    // Beyond 32 bits, and for NaN, the truncation gives the integer indefinite INT32_MIN, taken
    // here as a refusal (also for a real INT32_MIN, which the extended paths then compute). The
    // upper lanes are zeros on both sides, equal and not indefinite. The pixel is p's: p lies
    // between the ends, which truncate alike, and needs no wait for the bound.
    const __m128i lowPixel = _mm_cvttpd_epi32(low), highPixel = _mm_cvttpd_epi32(high);
    const __m128i beyond = _mm_cmpeq_epi32(lowPixel, _mm_set1_epi32(std::numeric_limits<std::int32_t>::min()));
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(beyond, _mm_cmpeq_epi32(lowPixel, highPixel)))) != 0xF)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&pixel), _mm_cvttpd_epi32(p));
    return true;
}
#endif

// The per-point path: the box's filter inline, the rest out of line.
VARNEL_ALWAYS_INLINE inline TPoint TProjectionFilter::ProjectPoint(const TPoint3D& P)
{
    if (const TPoint pixel = ProjectInBox(P); pixel.X != Undecided) [[likely]]
        return pixel;
    return ProjectBeyondBox(P);
}

// The box refuses every point while the filter is not set up (see Box).
VARNEL_ALWAYS_INLINE inline TPoint TProjectionFilter::ProjectInBox(const TPoint3D& P) { return BoxFilterPoint(P); }

VARNEL_ALWAYS_INLINE inline TPoint TProjectionFilter::BoxFilterPoint(const TPoint3D& P)
{
#if VARNEL_X86_SIMD
    if constexpr (ExtendedInX87Slots)
        return BoxFilterPointSse2(P);
#endif
    return BoxFilterPointScalar(P);
}

// FilterPoint's coefficients for the double denominator d, and its bound's with the box's
// magnitudes in place of a point's.
VARNEL_ALWAYS_INLINE inline void TProjectionFilter::SetBoxDenominator(double d)
{
    const Filter& f = f_;
    Box& b = box_;
    const double r = 1 / d;
    const double rs = r * f.scale, rb = r * r * f.boundScale;
    b.denominator = d;
#if VARNEL_X86_SIMD
    const auto load = [](const Pair& p) VARNEL_ALWAYS_INLINE_LAMBDA { return _mm_load_pd(p.lane); };
    __m128d boundCoefficient[3];
    for (int k = 0; k < 3; ++k) {
        _mm_store_pd(b.coefficient[k].lane, _mm_mul_pd(_mm_set1_pd(rs), load(f.jk[k])));
        boundCoefficient[k] = _mm_mul_pd(_mm_set1_pd(rb), load(f.absJk[k]));
    }
    const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(boundCoefficient[0], _mm_set1_pd(b.x)),
                                              _mm_mul_pd(boundCoefficient[1], _mm_set1_pd(b.y))),
                                   _mm_mul_pd(boundCoefficient[2], _mm_set1_pd(b.z)));
    _mm_store_pd(b.bound.lane, _mm_add_pd(_mm_mul_pd(_mm_set1_pd(b.ad), sum), load(f.fixedBound)));
    for (int k = 0; k < 3; ++k) {
        b.coefficientX[k] = b.coefficient[k].lane[0];
        b.coefficientY[k] = b.coefficient[k].lane[1];
    }
#else
    for (int n = 0; n < 2; ++n) {
        double boundCoefficient[3];
        for (int k = 0; k < 3; ++k) {
            b.coefficient[k].lane[n] = rs * f.jk[k].lane[n];
            boundCoefficient[k] = rb * f.absJk[k].lane[n];
        }
        b.bound.lane[n] = b.ad * ((boundCoefficient[0] * b.x + boundCoefficient[1] * b.y) + boundCoefficient[2] * b.z)
                          + f.fixedBound.lane[n];
    }
#endif
}

// Whether the box's coefficients can be for the denominator d, made so where they were for
// another: false for a d too near the eye's plane for the filter's margin.
VARNEL_ALWAYS_INLINE inline bool TProjectionFilter::TakeBoxDenominator(double d)
{
    using namespace ProjectionDetail;
    if (std::bit_cast<std::uint64_t>(d) == std::bit_cast<std::uint64_t>(box_.denominator))
        return true;
    if (!(box_.ad + DenominatorFloor <= DenominatorMargin * std::fabs(d)))
        return false;
    SetBoxDenominator(d);
    return true;
}

// FilterPoint for a point in the box, with the box's bound (ProjectionFilter.cpp: what it accepts,
// FilterPoint accepts, with the same pixel).
VARNEL_ALWAYS_INLINE inline TPoint TProjectionFilter::BoxFilterPointScalar(const TPoint3D& P)
{
    using namespace ProjectionDetail;
    const Filter& f = f_;
    Box& b = box_;
    bool ok = true;
    const double x = FilterInput(P.X, ok, b.limitXY.lane[0]), y = FilterInput(P.Y, ok, b.limitXY.lane[1]),
                 z = FilterInput(P.Z, ok, b.limitZ.lane[0]);
    if (!ok)
        return {Undecided, 0};
    if (!b.sharedDenominator) {
        const double d = f.distance.lane[0] + ((f.i[0].lane[0] * x + f.i[1].lane[0] * y) + f.i[2].lane[0] * z);
        if (!TakeBoxDenominator(d))
            return {Undecided, 0};
    }
    constexpr double Int32Limit = 0x1p31;
    std::int32_t ends[2][2];
    for (int n = 0; n < 2; ++n) {
        const double p = ((b.coefficient[0].lane[n] * x + b.coefficient[1].lane[n] * y) + b.coefficient[2].lane[n] * z)
                         + f.offset.lane[n];
        const double low = p - b.bound.lane[n], high = p + b.bound.lane[n];
        if (!(low > -Int32Limit && high < Int32Limit))
            return {Undecided, 0};
        ends[n][0] = std::int32_t(low);
        ends[n][1] = std::int32_t(high);
    }
    if (ends[0][0] != ends[0][1] || ends[1][0] != ends[1][1])
        return {Undecided, 0};
    return TPoint{ends[0][0], ends[1][0]};
}

#if VARNEL_X86_SIMD
// The same in SSE2 pairs, as FilterPointSse2 is FilterPointScalar.
VARNEL_ALWAYS_INLINE inline TPoint TProjectionFilter::BoxFilterPointSse2(const TPoint3D& P)
{
    using namespace ProjectionDetail;
    const Filter& f = f_;
    Box& b = box_;
    const auto load = [](const Pair& p) VARNEL_ALWAYS_INLINE_LAMBDA { return _mm_load_pd(p.lane); };
    const __m128i slotX = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.X));
    const __m128i slotY = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.Y));
    const __m128i slotZ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.Z));
    __m128i bad = _mm_setzero_si128();
    const __m128d xy = FilterInputs(_mm_unpacklo_epi64(slotX, slotY), _mm_unpackhi_epi64(slotX, slotY),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(b.limitXY.lane)), bad);
    const __m128d zw = FilterInputs(slotZ, _mm_srli_si128(slotZ, 8),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(b.limitZ.lane)), bad);
    if (_mm_movemask_ps(_mm_castsi128_ps(bad)) != 0)
        return {Undecided, 0};
    const __m128d x = _mm_unpacklo_pd(xy, xy), y = _mm_unpackhi_pd(xy, xy), z = _mm_unpacklo_pd(zw, zw);
    if (!b.sharedDenominator) {
        const double d = f.distance.lane[0] + ((f.i[0].lane[0] * _mm_cvtsd_f64(x) + f.i[1].lane[0] * _mm_cvtsd_f64(y))
                                               + f.i[2].lane[0] * _mm_cvtsd_f64(z));
        if (!TakeBoxDenominator(d))
            return {Undecided, 0};
    }
    const __m128d p = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(load(b.coefficient[0]), x),
                                                       _mm_mul_pd(load(b.coefficient[1]), y)),
                                            _mm_mul_pd(load(b.coefficient[2]), z)),
                                 load(f.offset));
    static_assert(Undecided == Indefinite);
    return BoxPixel(p, load(b.bound));
}

// BoxFilterPointSse2 with x, y and z in one register: FilterInputs' integer steps on the three at
// once, then the same products and sums in the same grouping. {px, py} come from {c0 x, c1 x} and
// so on summed lane by lane; the fourth lane's 0 z (a copy of z, finite here) adds at most a zero
// of the other sign to c2 z, which changes a sum only where it is a zero, and a zero p truncates
// and bounds alike whatever its sign. So the same doubles, pixels and refusals.
VARNEL_AVX2 VARNEL_ALWAYS_INLINE inline TPoint TProjectionFilter::BoxFilterPointAvx2(const TPoint3D& P)
{
    using namespace ProjectionDetail;
    const Filter& f = f_;
    Box& b = box_;
    const __m128i slotX = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.X));
    const __m128i slotY = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.Y));
    const __m128i slotZ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&P.Z));
    // {mx, sex, mz, sez} and {my, sey, mz, sez}: then the mantissas {mx, my, mz, mz} and the signs
    // and exponents {sex, sey, sez, sez}, whatever lies above their low 16 bits.
    const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(slotX), slotZ, 1);
    const __m256i c = _mm256_inserti128_si256(_mm256_castsi128_si256(slotY), slotZ, 1);
    const __m256i mantissa = _mm256_unpacklo_epi64(a, c), signExponent = _mm256_unpackhi_epi64(a, c);
    const __m256i exponent = _mm256_and_si256(signExponent, _mm256_set1_epi64x(0x7FFF));
    // The box's limit where the integer bit is set, else 0.
    const __m256i limit = _mm256_and_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), mantissa),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.limits)));
    if (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(exponent, limit))) != 0)
        return {Undecided, 0};
    const __m256i sign = _mm256_slli_epi64(_mm256_and_si256(signExponent, _mm256_set1_epi64x(0x8000)), 48);
    const __m256i t = _mm256_sub_epi64(exponent, _mm256_set1_epi64x(16383 - 1022));
    const __m256i bits = _mm256_add_epi64(_mm256_srli_epi64(mantissa, 11), _mm256_slli_epi64(t, 52));
    const __m256i tiny = _mm256_cmpgt_epi64(_mm256_set1_epi64x(16383 - 1022), exponent);
    const __m256d xyz = _mm256_castsi256_pd(_mm256_or_si256(_mm256_andnot_si256(tiny, bits), sign));
    if (!b.sharedDenominator) {
        const __m128d xy = _mm256_castpd256_pd128(xyz);
        const double x = _mm_cvtsd_f64(xy), y = _mm_cvtsd_f64(_mm_unpackhi_pd(xy, xy)),
                     z = _mm_cvtsd_f64(_mm256_extractf128_pd(xyz, 1));
        const double d = f.distance.lane[0] + ((f.i[0].lane[0] * x + f.i[1].lane[0] * y) + f.i[2].lane[0] * z);
        if (!TakeBoxDenominator(d))
            return {Undecided, 0};
    }
    const __m256d termsX = _mm256_mul_pd(_mm256_loadu_pd(b.coefficientX), xyz);
    const __m256d termsY = _mm256_mul_pd(_mm256_loadu_pd(b.coefficientY), xyz);
    // {c0 x + c1 y, c0' x + c1' y, c2 z + 0 z, c2' z + 0 z}
    const __m256d sums = _mm256_add_pd(_mm256_unpacklo_pd(termsX, termsY), _mm256_unpackhi_pd(termsX, termsY));
    const __m128d p = _mm_add_pd(_mm_add_pd(_mm256_castpd256_pd128(sums), _mm256_extractf128_pd(sums, 1)),
                                 _mm_load_pd(f.offset.lane));
    return BoxPixel(p, _mm_load_pd(b.bound.lane));
}
#endif

// The checked projection's formulas on the same values, in the same order, with its checks folded
// into fewer tests: a non-finite input or product makes the denominator non-finite, and a
// non-finite r, u or v makes its scaled coordinate non-finite, which FitsInt32 refuses.
VARNEL_ALWAYS_INLINE inline bool TProjectionFilter::ExactPoint(const TPoint3D& P, TPoint& pixel)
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
    const bool sse3 = portable::CpuHasSse3();
    // Each coordinate is finished before the next starts, so the x87 stack holds it all.
    const std::int64_t pixelX = TruncWide((r * (c.jx * x + c.jy * y) - c.minX) * c.scale, sse3);
    const std::int64_t pixelY = TruncWide((c.maxY - r * (c.kx * x + c.ky * y + c.kz * z)) * c.scale, sse3);
    if (!FitsInt32(pixelX) || !FitsInt32(pixelY))
        return false;
    pixel = {std::int32_t(pixelX), std::int32_t(pixelY)};
    return true;
}

}  // namespace varnel
