#include "ProjectionFilter.h"

#include "ProjectionFilterInline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if VARNEL_X86_SIMD
#include <immintrin.h>
#endif

// The double filter. For each coordinate the exact real value p of the formula on the extended
// inputs (p = (rU - MinX) Scale with r = 1/d, d = Distance - I.P, U = Jx x + Jy y; likewise py
// with V = K.P and MaxY - rV) lies within E_D of the double result and within E_L of the extended
// one, so the extended one lies in [p_D - E, p_D + E], E = E_D + E_L; truncation is monotonic, so
// when both ends of that interval truncate alike, so does the extended value.
//
// The double evaluation may take its own order: px = (cx x + cy y) + (-MinX Scale) with
// c = (r' Scale) J, so that a point costs few dependent steps; py likewise with -K and MaxY.
// Bound, first order, in a format of unit roundoff e (double: u = 2^-53, each constant rounded
// once on conversion, each input truncated, which counts as two roundings; extended: w = 2^-64,
// no conversion). With the magnitudes A_d = |Distance| + |Ix x| + |Iy y| + |Iz z|,
// A_U = |Jx x| + |Jy y|, A_V = |Kx x| + |Ky y| + |Kz z| and k = A_d / |d| >= 1, counting the
// roundings on each term (gamma_n = n e / (1 - n e)): |d' - d| <= gamma_7 A_d (extended:
// gamma_4), so r' = r (1 + t) with |t| <= e (1 + 7k). A term r Scale Jx x of px then carries t
// and 9 roundings more (Scale, Jx, two products for c, two for x, its product, two sums), and
// -MinX Scale 4, so |px' - px| <= e Scale ((7k + 10) |r| A_U + 4 |MinX|)
// <= 17 e Scale (A_d A_U / d^2 + |MinX|); py's terms pass one sum more: 7k + 11 <= 18k, with A_V
// and MaxY. The extended evaluation, in the formula's own order, comes to 10k and 11k. Forming
// p_D -+ E rounds once more, by at most u (|p_D| + E), and |p| <= Scale (|r| A_U + |MinX|): 2 u
// more. The filter takes 32 (u + w) for these 20 u + 17 w; the margin covers the second-order
// terms (at most 2^-18 of the first, since it requires A_d <= 2^30 |d|, so k u <= 2^-23) and the
// roundings of the bound's own evaluation, which uses 1/d'^2 for 1/d^2. Underflow: inputs below
// 2^-1022 become 0 (an absolute error below 2^-1022) and each operation may add 2^-1075; with
// constants 0 or within 2^-200..2^200, inputs below 2^201 and |d| >= 2^-400, these reach the
// pixel below 2^-220, and nothing overflows; a fixed slack of 2^-200 pixel covers them.
//
// The block form. The AVX2 kernel computes four points at once, one per lane, with the per-point
// filter's operations in its order: integer steps turn the inputs into FilterInput's doubles, the same
// products and sums in the same grouping (the pair's two halves become two vectors, x and y), the
// same tests refuse. IEEE double operations round the same in any lane and nothing is contracted
// (explicit intrinsics; the build forbids contraction anyway), so each lane holds the very numbers
// the per-point filter holds for that point, and the bound above holds for it unchanged. Like the
// per-point filter, it keeps the coefficients of the last denominator and uses them while all four
// lanes have that denominator: they came from the same operations on the same d, so they are the
// numbers each lane would compute. The step it does not share is the per-point filter's pixel,
// which that truncates from p, not from p - E: p lies between the two ends, so where they truncate
// alike it gives their integer (a NaN p makes the ends NaN, refused). So the kernels give the same
// pixels and refusals, point
// for point (the tests compare them on points of every refused kind), and what the filter cannot
// prove goes on to the extended computation and, failing that, the checked path.
//
// The box. The per-point path's filter (BoxFilterPoint) takes the same doubles x, y, z as
// FilterPoint, but only of inputs whose biased exponents stay within the box's limits (at most the
// inputs' range), so |x| < X = 2^(limit - 16383 + 1) and likewise for y and z. Its bound is
// FilterPoint's formula, in the same order, with X, Y, Z for |x|, |y|, |z| and with A_d's bound
// A = |Distance| + ((|Ix| X + |Iy| Y) + |Iz| Z) for A_d. Every term is non-negative and rounding to
// nearest is monotonic, so each rounded step is at least FilterPoint's: the box's bound is at least
// the point's, and its denominator test A + 2^-370 <= 2^30 |d| implies FilterPoint's. Where the
// box's ends truncate alike, FilterPoint's, lying between them, do too, with the same pixel: the
// box's filter accepts a subset of FilterPoint's points. Where moreover the sum S = (|Ix| X +
// |Iy| Y) + |Iz| Z lies below 2^(e - 54), e the exponent of the double Distance, every point's double
// I.P (at most S in magnitude, again by monotonicity) is below half the gap from Distance to its
// neighbours, so its d rounds to Distance itself: no d is computed, and coefficients and bound are
// those for Distance. The box grows to take a point outside it, and shrinks to a point's own where
// its bound, after a point far out, is loose; its bound and coefficients are set up once for each
// box and denominator.

namespace varnel {

namespace {

using namespace ProjectionDetail;

// A box's bound, in pixels, beyond which a point's own box is worth setting up.
constexpr double LooseBound = 0x1p-20;

bool InFilterRange(Extended c)
{
    const Extended a = Math::Abs(c);
    return a == 0 || (a >= Extended(ConstantFloor) && a <= Extended(ConstantCeiling));
}

}  // namespace

TProjectionFilter::Kernel TProjectionFilter::BestKernel()
{
    // The AVX2 kernel loads an extended number's bits as a 16-byte slot.
    if (VARNEL_X86_SIMD && ExtendedInX87Slots && portable::CpuHasAvx2())
        return Kernel::Avx2;
    return Kernel::PerPoint;
}

bool TProjectionFilter::Project(const TPoint3D& P, TPoint& pixel, Kernel kernel)
{
    TPoint projected = kernel == Kernel::Avx2 && BestKernel() == Kernel::Avx2 ? ProjectInBoxAvx2(P) : ProjectInBox(P);
    if (projected.X == Undecided)
        projected = ProjectBeyondBox(P);
    if (projected.X == Undecided)
        return false;
    pixel = projected;
    return true;
}

#if VARNEL_X86_SIMD
VARNEL_AVX2 TPoint TProjectionFilter::ProjectInBoxAvx2(const TPoint3D& P) { return BoxFilterPointAvx2(P); }
#else
TPoint TProjectionFilter::ProjectInBoxAvx2(const TPoint3D& P) { return ProjectInBox(P); }  // never called: no AVX2 here
#endif

// What the box's filter left: a filter to set up, a point outside the box (which grows to take it)
// or one its bound left undecided (the box shrinks to the point's own), tried once more; then the
// extended computation.
TPoint TProjectionFilter::ProjectBeyondBox(const TPoint3D& P)
{
    if (filterState_ == FilterState::Stale)
        SetUpFilter();
    if (filterState_ == FilterState::Usable && FitBox(P))
        if (const TPoint pixel = BoxFilterPoint(P); pixel.X != Undecided)
            return pixel;
    if (TPoint pixel; ExactPoint(P, pixel))
        return pixel;
    return {Undecided, 0};
}

bool TProjectionFilter::FitBox(const TPoint3D& P)
{
    std::uint64_t own[3];
    const Extended* coordinates[] = {&P.X, &P.Y, &P.Z};
    for (int k = 0; k < 3; ++k) {
        const ExtendedBits bits = Math::Bits(*coordinates[k]);
        own[k] = bits.signExponent & 0x7FFFu;
        if (!(own[k] <= InputLimit && (bits.significand >> 63 || own[k] == 0)))
            return false;  // no box takes it
    }
    const std::uint64_t limits[] = {box_.limitXY.lane[0], box_.limitXY.lane[1], box_.limitZ.lane[0]};
    if (own[0] <= limits[0] && own[1] <= limits[1] && own[2] <= limits[2]) {
        // Undecided in the box: mostly a point on or by a whole pixel, which no bound decides. Only
        // a loose bound, after a point far out, is worth the point's own box.
        const bool loose = !std::isnan(box_.denominator) && std::max(box_.bound.lane[0], box_.bound.lane[1]) > LooseBound;
        if (!loose || (own[0] == limits[0] && own[1] == limits[1] && own[2] == limits[2]))
            return false;
        SetBox(own[0], own[1], own[2]);
    } else {
        SetBox(std::max(own[0], limits[0]), std::max(own[1], limits[1]), std::max(own[2], limits[2]));
    }
    return true;
}

void TProjectionFilter::SetBox(std::uint64_t limitX, std::uint64_t limitY, std::uint64_t limitZ)
{
    const Filter& f = f_;
    Box& b = box_;
    b.limitXY = Limits{{limitX, limitY}};
    b.limitZ = Limits{{limitZ, 0}};
    for (std::size_t k = 0; const std::uint64_t limit : {limitX, limitY, limitZ, limitZ})
        b.limits[k++] = limit;
    // FilterInput takes a biased exponent up to e to a double below 2^(e - 16383 + 1), and one
    // below double's normal range to 0.
    const auto magnitude = [](std::uint64_t e) { return e < 16383 - 1022 ? 0.0 : std::ldexp(1.0, int(e) - 16383 + 1); };
    b.x = magnitude(limitX);
    b.y = magnitude(limitY);
    b.z = magnitude(limitZ);
    const double sum = (f.i[0].lane[1] * b.x + f.i[1].lane[1] * b.y) + f.i[2].lane[1] * b.z;
    b.ad = f.distance.lane[1] + sum;
    // A point's double d is Distance plus a sum of at most this sum's magnitude (rounding is
    // monotonic), which rounds to Distance while below half the gap to Distance's neighbours.
    const double distance = f.distance.lane[0];
    b.sharedDenominator = distance != 0 && sum < std::ldexp(1.0, std::ilogb(distance) - 54)
                          && b.ad + DenominatorFloor <= DenominatorMargin * std::fabs(distance);
    // The box's filter compares a point's d with this before testing d: a NaN, which no point's d is.
    b.denominator = std::numeric_limits<double>::quiet_NaN();
    if (b.sharedDenominator)
        SetBoxDenominator(distance);
}

TProjectionFilter::TProjectionFilter(const TProjectionConstants& constants, Extended denominator, Extended reciprocal)
    : c_(constants), denominator_(denominator), reciprocal_(reciprocal), filterState_(FilterState::Stale)
{
}

void TProjectionFilter::Reset(const TProjectionConstants& constants, Extended denominator, Extended reciprocal)
{
    c_ = constants;
    denominator_ = denominator;
    reciprocal_ = reciprocal;
    filterState_ = FilterState::Stale;  // f_ and box_ are set up from c_ before their next use
    RefuseInBox();
}

void TProjectionFilter::RefuseInBox()
{
    box_.sharedDenominator = true;
    box_.bound = Pair{{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()}};
}

void TProjectionFilter::SetUpFilter()
{
    const TProjectionConstants& c = c_;
    Filter& f = f_;
    filterState_ = FilterState::Unusable;
    for (const Extended value : {c.distance, c.ix, c.iy, c.iz, c.jx, c.jy, c.kx, c.ky, c.kz, c.minX, c.maxY, c.scale})
        if (!InFilterRange(value))
            return;
    auto pair = [](Extended a, Extended b) { return Pair{{double(a), double(b)}}; };
    auto magnitudes = [](Pair p) { return Pair{{std::fabs(p.lane[0]), std::fabs(p.lane[1])}}; };
    f.distance = pair(c.distance, Math::Abs(c.distance));
    f.i[0] = pair(-c.ix, Math::Abs(c.ix));
    f.i[1] = pair(-c.iy, Math::Abs(c.iy));
    f.i[2] = pair(-c.iz, Math::Abs(c.iz));
    f.jk[0] = pair(c.jx, -c.kx);
    f.jk[1] = pair(c.jy, -c.ky);
    f.jk[2] = pair(0, -c.kz);
    for (int k = 0; k < 3; ++k)
        f.absJk[k] = magnitudes(f.jk[k]);
    f.scale = double(c.scale);
    const Pair window = pair(c.minX, c.maxY);
    f.offset = Pair{{double(-c.minX) * f.scale, window.lane[1] * f.scale}};
    f.boundScale = FilterCoefficient * std::fabs(f.scale);
    f.fixedBound = Pair{{f.boundScale * std::fabs(window.lane[0]) + FilterSlack, f.boundScale * std::fabs(window.lane[1]) + FilterSlack}};
    f.denominator = 0;  // never a point's: those are at least 2^-400
    filterState_ = FilterState::Usable;
    SetBox(0, 0, 0);
}

std::size_t TProjectionFilter::FilterBlock(const TPoint3D* first, std::size_t count, std::ptrdiff_t stride,
                                           TPoint* pixels, std::uint8_t* refused, Kernel kernel)
{
    if (filterState_ == FilterState::Stale)
        SetUpFilter();
    if (filterState_ != FilterState::Usable) {
        std::memset(refused, 1, count);
        return count;
    }
    std::size_t k = 0, refusals = 0;
    if (kernel == Kernel::Avx2 && BestKernel() == Kernel::Avx2) {
        k = count / 4 * 4;
        refusals = FilterBlockAvx2(first, k, stride, pixels, refused);
    }
    for (; k < count; ++k) {
        refused[k] = !FilterPoint(first[std::ptrdiff_t(k) * stride], pixels[k]);
        refusals += refused[k];
    }
    return refusals;
}

std::size_t TProjectionFilter::ProjectBlock(const TPoint3D* first, std::size_t count, std::ptrdiff_t stride,
                                            TPoint* pixels, std::uint8_t* refused, Kernel kernel)
{
    std::size_t refusals = FilterBlock(first, count, stride, pixels, refused, kernel);
    if (refusals == 0)
        return 0;
    for (std::size_t k = 0; k < count; ++k)
        if (refused[k] && ExactPoint(first[std::ptrdiff_t(k) * stride], pixels[k])) {
            refused[k] = 0;
            --refusals;
        }
    return refusals;
}

#if VARNEL_X86_SIMD
namespace {

// Shorthands, AVX2 like their callers.
VARNEL_AVX2 VARNEL_ALWAYS_INLINE inline __m256d all(double v) { return _mm256_set1_pd(v); }
VARNEL_AVX2 VARNEL_ALWAYS_INLINE inline __m256d add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
VARNEL_AVX2 VARNEL_ALWAYS_INLINE inline __m256d mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
// An extended number's 16-byte slot: mantissa, then sign and exponent, then padding.
VARNEL_AVX2 VARNEL_ALWAYS_INLINE inline __m128i Load(const Extended& x)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&x));
}

// FilterInput on four extended numbers (their 16-byte slots), the ok flags as lane masks.
VARNEL_AVX2 VARNEL_ALWAYS_INLINE inline __m256d FilterInput4(const Extended& a, const Extended& b, const Extended& c, const Extended& d,
                                 __m256i& ok)
{
    const __m128i va = Load(a), vb = Load(b), vc = Load(c), vd = Load(d);
    const __m256i mantissa = _mm256_set_m128i(_mm_unpacklo_epi64(vc, vd), _mm_unpacklo_epi64(va, vb));
    const __m256i signExponent = _mm256_and_si256(_mm256_set_m128i(_mm_unpackhi_epi64(vc, vd), _mm_unpackhi_epi64(va, vb)),
                                                  _mm256_set1_epi64x(0xFFFF));
    const __m256i exponent = _mm256_and_si256(signExponent, _mm256_set1_epi64x(0x7FFF));
    const __m256i sign = _mm256_slli_epi64(_mm256_srli_epi64(signExponent, 15), 63);
    const __m256i tiny = _mm256_cmpgt_epi64(_mm256_set1_epi64x(16383 - 1022), exponent);
    const __m256i inRange = _mm256_cmpgt_epi64(_mm256_set1_epi64x(16383 + 200 + 1), exponent);
    const __m256i normal = _mm256_cmpgt_epi64(_mm256_setzero_si256(), mantissa);  // top bit set
    const __m256i zeroExponent = _mm256_cmpeq_epi64(exponent, _mm256_setzero_si256());
    ok = _mm256_and_si256(ok, _mm256_and_si256(inRange, _mm256_or_si256(normal, zeroExponent)));
    const __m256i bits = _mm256_or_si256(
        sign, _mm256_or_si256(_mm256_slli_epi64(_mm256_sub_epi64(exponent, _mm256_set1_epi64x(16383 - 1023)), 52),
                              _mm256_srli_epi64(_mm256_slli_epi64(mantissa, 1), 12)));
    return _mm256_castsi256_pd(_mm256_blendv_epi8(bits, sign, tiny));
}


// The rest of the filter on four points, from their inputs, magnitudes and A_d, through
// coefficients c (x and y pixel) and bound coefficients b: pixels and refusals at n.
// How far ahead the kernel asks for points, in bytes of a packed row: some 8 KiB.
constexpr std::ptrdiff_t PrefetchAhead = 170 * sizeof(TPoint3D);

struct Offsets {
    __m256d x, y, fixedX, fixedY;
};
VARNEL_AVX2 VARNEL_ALWAYS_INLINE inline void Finish(__m256d x, __m256d y, __m256d z, __m256d ax, __m256d ay,
                                                               __m256d az, __m256d ad, const __m256d* cx,
                                                               const __m256d* cy, const __m256d* bcx, const __m256d* bcy,
                                                               const Offsets& o, __m256i ok, std::size_t n,
                                                               TPoint* pixels, std::uint8_t* refused, std::size_t& refusals)
{
    const __m256d px = add(add(add(mul(cx[0], x), mul(cx[1], y)), mul(cx[2], z)), o.x);
    const __m256d py = add(add(add(mul(cy[0], x), mul(cy[1], y)), mul(cy[2], z)), o.y);
    const __m256d bx = add(mul(ad, add(add(mul(bcx[0], ax), mul(bcx[1], ay)), mul(bcx[2], az))), o.fixedX);
    const __m256d by = add(mul(ad, add(add(mul(bcy[0], ax), mul(bcy[1], ay)), mul(bcy[2], az))), o.fixedY);
    const __m128i indefinite = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
    const __m128i lowX = _mm256_cvttpd_epi32(_mm256_sub_pd(px, bx)), highX = _mm256_cvttpd_epi32(add(px, bx));
    const __m128i lowY = _mm256_cvttpd_epi32(_mm256_sub_pd(py, by)), highY = _mm256_cvttpd_epi32(add(py, by));
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(lowX, highX), _mm_cmpeq_epi32(lowY, highY));
    const __m128i beyond = _mm_or_si128(_mm_cmpeq_epi32(lowX, indefinite), _mm_cmpeq_epi32(lowY, indefinite));
    const int accepted = _mm256_movemask_pd(_mm256_castsi256_pd(ok))
                         & _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(beyond, same)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + n), _mm_unpacklo_epi32(lowX, lowY));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + n + 2), _mm_unpackhi_epi32(lowX, lowY));
    // One store for the four flags: the bits of ~accepted spread to bytes.
    const std::uint32_t flags = std::uint32_t(~accepted & 0xF) * 0x00204081u & 0x01010101u;
    std::memcpy(refused + n, &flags, sizeof flags);
    refusals += std::size_t(4 - std::popcount(unsigned(accepted)));
}

}  // namespace

// FilterBlock's AVX2 kernel for count a multiple of 4: the per-point filter in four lanes.
VARNEL_AVX2 std::size_t TProjectionFilter::FilterBlockAvx2(const TPoint3D* first,
                                                                             std::size_t count,
                                                                             std::ptrdiff_t stride,
                                                                             TPoint* pixels,
                                                                             std::uint8_t* refused) const
{
    const Filter& f = f_;
    const __m256d distance = all(f.distance.lane[0]), absDistance = all(f.distance.lane[1]);
    __m256d i[3], absI[3], j[3], k[3], absJ[3], absK[3];
    for (int n = 0; n < 3; ++n) {
        i[n] = all(f.i[n].lane[0]);
        absI[n] = all(f.i[n].lane[1]);
        j[n] = all(f.jk[n].lane[0]);
        k[n] = all(f.jk[n].lane[1]);
        absJ[n] = all(f.absJk[n].lane[0]);
        absK[n] = all(f.absJk[n].lane[1]);
    }
    const Offsets offsets{all(f.offset.lane[0]), all(f.offset.lane[1]), all(f.fixedBound.lane[0]), all(f.fixedBound.lane[1])};
    const __m256d scale = all(f.scale), boundScale = all(f.boundScale), one = all(1);
    const __m256d floor = all(DenominatorFloor), margin = all(DenominatorMargin);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    // The coefficients of the last denominator, as the per-point filter keeps them: while four
    // points share it (a distant eye gives most points one), no division and no products for them.
    __m256d sharedD = all(f.denominator);
    __m256d cx[3], cy[3], bcx[3], bcy[3];
    for (int n = 0; n < 3; ++n) {
        cx[n] = all(f.coefficient[n].lane[0]);
        cy[n] = all(f.coefficient[n].lane[1]);
        bcx[n] = all(f.boundCoefficient[n].lane[0]);
        bcy[n] = all(f.boundCoefficient[n].lane[1]);
    }
    std::size_t refusals = 0;
    for (std::size_t n = 0; n < count; n += 4) {
        const TPoint3D& p0 = first[std::ptrdiff_t(n) * stride];
        const TPoint3D& p1 = (&p0)[stride];
        const TPoint3D& p2 = (&p0)[2 * stride];
        const TPoint3D& p3 = (&p0)[3 * stride];
        // A single stream of points is read faster than the hardware prefetcher alone fetches it:
        // ask for the points some way ahead (a hint, so no address is formed from them).
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(&p0) + std::uintptr_t(PrefetchAhead * stride);
        for (std::uintptr_t line = 0; line < 4 * sizeof(TPoint3D); line += 64)
            _mm_prefetch(reinterpret_cast<const char*>(ahead + line * std::uintptr_t(stride)), _MM_HINT_T0);
        __m256i ok = _mm256_set1_epi64x(-1);
        const __m256d x = FilterInput4(p0.X, p1.X, p2.X, p3.X, ok);
        const __m256d y = FilterInput4(p0.Y, p1.Y, p2.Y, p3.Y, ok);
        const __m256d z = FilterInput4(p0.Z, p1.Z, p2.Z, p3.Z, ok);
        const __m256d ax = _mm256_and_pd(x, magnitude), ay = _mm256_and_pd(y, magnitude), az = _mm256_and_pd(z, magnitude);
        const __m256d d = add(distance, add(add(mul(i[0], x), mul(i[1], y)), mul(i[2], z)));
        const __m256d ad = add(absDistance, add(add(mul(absI[0], ax), mul(absI[1], ay)), mul(absI[2], az)));
        const __m256d decided = _mm256_cmp_pd(add(ad, floor), mul(margin, _mm256_and_pd(d, magnitude)), _CMP_LE_OQ);
        ok = _mm256_and_si256(ok, _mm256_castpd_si256(decided));
        if (_mm256_movemask_pd(_mm256_cmp_pd(d, sharedD, _CMP_EQ_OQ)) != 0xF) [[unlikely]] {
            // The per-point filter's steps for a new denominator, in each lane. Where the four
            // agree, their coefficients become the shared ones; otherwise each lane keeps its own.
            const __m256d r = _mm256_div_pd(one, d);
            const __m256d rs = mul(r, scale), rb = mul(mul(r, r), boundScale);
            __m256d lx[3], ly[3], lbx[3], lby[3];
            for (int m = 0; m < 3; ++m) {
                lx[m] = mul(rs, j[m]);
                ly[m] = mul(rs, k[m]);
                lbx[m] = mul(rb, absJ[m]);
                lby[m] = mul(rb, absK[m]);
            }
            const __m256d first = _mm256_permute4x64_pd(d, 0);
            if (_mm256_movemask_pd(_mm256_cmp_pd(d, first, _CMP_EQ_OQ)) == 0xF) {
                sharedD = d;
                for (int m = 0; m < 3; ++m)
                    cx[m] = lx[m], cy[m] = ly[m], bcx[m] = lbx[m], bcy[m] = lby[m];
            } else {
                Finish(x, y, z, ax, ay, az, ad, lx, ly, lbx, lby, offsets, ok, n, pixels, refused, refusals);
                continue;
            }
        }
        Finish(x, y, z, ax, ay, az, ad, cx, cy, bcx, bcy, offsets, ok, n, pixels, refused, refusals);
    }
    return refusals;
}
#else
std::size_t TProjectionFilter::FilterBlockAvx2(const TPoint3D*, std::size_t, std::ptrdiff_t, TPoint*, std::uint8_t*) const
{
    return 0;  // never called: BestKernel is never Avx2 here
}
#endif

}  // namespace varnel
