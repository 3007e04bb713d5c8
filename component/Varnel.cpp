#include "Varnel.h"

#include "Canvas.h"
#include "Dialogs.h"

#include <bit>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

using Math::Checked;

TVarnel::TVarnel(TComponent* owner) : TGraphicControl(owner)
{
    Canvas().Brush().SetStyle(bsClear);
    minX_ = -100;
    maxX_ = 100;
    minY_ = -100;
    maxY_ = 100;
    UpdateScale();
    // Zoom first: any other change to a viewer whose Zoom is 0 divides by zero.
    viewer_.SetZoom(1e-20L);
    viewer_.SetLongitude(30);
    viewer_.SetLatitude(30);
    viewer_.SetDistance(1e20L);
    viewer_.SetSize(1);
    viewer_.SetZoom(1e-20L);
    viewer_.UpdateAxes();
    SetBounds(Left(), Top(), 100, 100);
}

TVarnel::~TVarnel() = default;

void TVarnel::SetViewer(const TViewer& value)
{
    viewer_.CopyFrom(value);
    viewer_.UpdateAxes();
    Invalidate();
}

void TVarnel::SetMinX(Extended value)
{
    Math::Operand(value);
    if (value == minX_)
        return;
    if (!(value < maxX_))
        return ShowMessage("MinX should be smaller than MaxX");
    minX_ = value;
    InvalidateScale();
    UpdateScale();
    windowFollowers_.Notify();
}

void TVarnel::SetMaxX(Extended value)
{
    Math::Operand(value);
    if (value == maxX_)
        return;
    if (!(value > minX_))
        return ShowMessage("MaxX should be greater than MinX");
    maxX_ = value;
    InvalidateScale();
    UpdateScale();
    windowFollowers_.Notify();
}

void TVarnel::SetMinY(Extended value)
{
    Math::Operand(value);
    if (value == minY_)
        return;
    if (!(value < maxY_))
        return ShowMessage("MinY should be smaller than MaxY");
    minY_ = value;
    InvalidateScale();
    UpdateScale();
    windowFollowers_.Notify();
}

void TVarnel::SetMaxY(Extended value)
{
    Math::Operand(value);
    if (value == maxY_)
        return;
    if (!(value > minY_))
        return ShowMessage("MaxY should be greater than MinY");
    maxY_ = value;
    InvalidateScale();
    UpdateScale();
    windowFollowers_.Notify();
}

void TVarnel::InvalidateScale()
{
    scaleCurrent_ = false;
    constantsCurrent_ = false;
}

void TVarnel::UpdateScale()
{
    const TPoint size = Extent();
    if (scaleCurrent_ && size == scaleSize_)
        return;
    InvalidateScale();
    const Extended sx = Math::Divide(Extended(size.X), Checked(maxX_ - minX_));
    const Extended sy = Math::Divide(Extended(size.Y), Checked(maxY_ - minY_));
    scale_ = sy >= sx ? sx : sy;
    scaleSize_ = size;
    scaleCurrent_ = true;
}

namespace {

// trunc(x) for |x| < 2^63, and for every other x (infinite and NaN included) a value outside the
// 32-bit range, so that one integer test stands for Trunc's range check. With SSE3 the x87 has a
// truncating store (fisttp), which spares the two control-word switches a cast costs; beyond 64
// bits and for NaN it stores the integer indefinite, INT64_MIN (the masked invalid-operation flag
// this raises is read nowhere).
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

}  // namespace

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
namespace {

constexpr double FilterCoefficient = 32 * (0x1p-53 + 0x1p-64);
constexpr double FilterSlack = 0x1p-200;
constexpr double ConstantFloor = 0x1p-200, ConstantCeiling = 0x1p200;
constexpr double DenominatorMargin = 0x1p30, DenominatorFloor = 0x1p-370;  // |d| >= 2^-400

// The x87 format as stored on x86: 64 mantissa bits, then sign and exponent.
constexpr bool X87Layout = std::endian::native == std::endian::little && sizeof(Extended) >= 10;

// An input for the filter: x rounded towards zero to double (relative error below 2 u) from its
// bits, which spares the x87; 0 below double's normal range (an absolute error below 2^-1022).
// Clears ok above the inputs' range, for infinities and NaN, and for encodings the x87 refuses.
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
    return std::bit_cast<double>(tiny ? sign : sign | (exponent - 16383 + 1023) << 52 | mantissa << 1 >> 12);
}

bool InFilterRange(Extended c)
{
    const Extended a = std::fabs(c);
    return a == 0 || (a >= ConstantFloor && a <= ConstantCeiling);
}

}  // namespace

void TVarnel::SetUpFilter()
{
    const Constants& c = constants_;
    Filter& f = filter_;
    filterState_ = FilterState::Unusable;
    if constexpr (!X87Layout)  // FilterInput reads the bits
        return;
    for (const Extended value : {c.distance, c.ix, c.iy, c.iz, c.jx, c.jy, c.kx, c.ky, c.kz, c.minX, c.maxY, c.scale})
        if (!InFilterRange(value))
            return;
    auto pair = [](Extended a, Extended b) { return Pair{double(a), double(b)}; };
    auto magnitudes = [](Pair p) { return Pair{std::fabs(p[0]), std::fabs(p[1])}; };
    f.distance = pair(c.distance, std::fabs(c.distance));
    f.i[0] = pair(-c.ix, std::fabs(c.ix));
    f.i[1] = pair(-c.iy, std::fabs(c.iy));
    f.i[2] = pair(-c.iz, std::fabs(c.iz));
    f.jk[0] = pair(c.jx, -c.kx);
    f.jk[1] = pair(c.jy, -c.ky);
    f.jk[2] = pair(0, -c.kz);
    for (int k = 0; k < 3; ++k)
        f.absJk[k] = magnitudes(f.jk[k]);
    f.scale = double(c.scale);
    f.offset = pair(-c.minX, c.maxY) * f.scale;
    f.boundScale = FilterCoefficient * std::fabs(f.scale);
    f.fixedBound = f.boundScale * magnitudes(pair(c.minX, c.maxY)) + FilterSlack;
    f.denominator = 0;  // never a point's: those are at least 2^-400
    filterState_ = FilterState::Usable;
}

// False when the bound cannot decide (or the point lies outside its ranges); the extended paths
// then compute the point, and raise any fault it has. Negated constants and additions of them
// give the very roundings of the subtractions; the 0 that pairs with Kz adds nothing but a zero's
// sign, which truncation drops.
[[gnu::always_inline]] inline bool TVarnel::ProjectFiltered(const TPoint3D& P, TPoint& pixel)
{
    Filter& f = filter_;
    bool ok = true;
    const double x = FilterInput(P.X, ok), y = FilterInput(P.Y, ok), z = FilterInput(P.Z, ok);
    if (!ok)
        return false;
    const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    const Pair da = f.distance + ((f.i[0] * Pair{x, ax} + f.i[1] * Pair{y, ay}) + f.i[2] * Pair{z, az});
    const double d = da[0], ad = da[1];
    if (!(ad + DenominatorFloor <= DenominatorMargin * std::fabs(d)))
        return false;
    if (d != f.denominator) {
        const double r = 1 / d;
        const double rs = r * f.scale, rb = r * r * f.boundScale;
        f.denominator = d;
        for (int k = 0; k < 3; ++k) {
            f.coefficient[k] = rs * f.jk[k];
            f.boundCoefficient[k] = rb * f.absJk[k];
        }
    }
    const Pair p = ((f.coefficient[0] * x + f.coefficient[1] * y) + f.coefficient[2] * z) + f.offset;
    const Pair bound = ad * ((f.boundCoefficient[0] * ax + f.boundCoefficient[1] * ay) + f.boundCoefficient[2] * az)
                       + f.fixedBound;
    const Pair low = p - bound, high = p + bound;
#if defined(__x86_64__)
    // Beyond 32 bits, and for NaN, the truncation gives the integer indefinite INT32_MIN, taken
    // here as a refusal (also for a real INT32_MIN, which the extended paths then compute).
    const std::uint64_t lowPixel = std::uint64_t(_mm_cvtsi128_si64(_mm_cvttpd_epi32(low)));
    const std::uint64_t highPixel = std::uint64_t(_mm_cvtsi128_si64(_mm_cvttpd_epi32(high)));
    if (lowPixel != highPixel || std::uint32_t(lowPixel) == 0x80000000u || lowPixel >> 32 == 0x80000000u)
        return false;
    pixel = {std::int32_t(std::uint32_t(lowPixel)), std::int32_t(std::uint32_t(lowPixel >> 32))};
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
// non-finite r, u or v makes its scaled coordinate non-finite, which FitsInt32 refuses. False
// sends the point through the checked path, which then raises the fault where it belongs.
[[gnu::always_inline]] inline bool TVarnel::ProjectFast(const TPoint3D& P, TPoint& pixel)
{
    Constants& c = constants_;
    const Extended x = P.X, y = P.Y, z = P.Z;
    const Extended d = c.distance - (c.ix * x + c.iy * y + c.iz * z);
    // With a distant eye most points share one denominator; the division is the costliest step.
    // The remembered one is finite and not zero, so a match needs no further test.
    if (d != c.denominator) {
        if (!(d - d == 0 && d != 0))  // not finite, or zero
            return false;
        c.denominator = d;
        c.reciprocal = 1 / d;
    }
    const Extended r = c.reciprocal;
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

TPoint TVarnel::Project(const TPoint3D& P)
{
    viewer_.UpdateAxes();
    TPoint pixel;
    if (constantsCurrent_ && constantsGeneration_ == viewer_.Generation() && Extent() == scaleSize_) {
        if (filterState_ == FilterState::Stale) [[unlikely]]
            SetUpFilter();
        if ((filterState_ == FilterState::Usable && ProjectFiltered(P, pixel)) || ProjectFast(P, pixel))
            return pixel;
    }
    return ProjectChecked(P);
}

TPoint TVarnel::ProjectChecked(const TPoint3D& P)
{
    viewer_.UpdateAxes();
    const TViewer& w = viewer_;
    const Extended x = Math::Operand(P.X);
    const Extended y = Math::Operand(P.Y);
    const Extended z = Math::Operand(P.Z);
    const Extended d = Checked(w.Distance() - (w.Ix() * x + w.Iy() * y + w.Iz() * z));
    const Extended r = Math::Divide(1, d);
    const Extended u = Checked(r * (w.Jx() * x + w.Jy() * y));
    const Extended v = Checked(r * (w.Kx() * x + w.Ky() * y + w.Kz() * z));
    UpdateScale();
    constants_ = {w.Distance(), w.Ix(), w.Iy(), w.Iz(), w.Jx(), w.Jy(), w.Kx(), w.Ky(), w.Kz(), minX_, maxY_, scale_, d, r};
    constantsGeneration_ = w.Generation();
    constantsCurrent_ = true;
    filterState_ = FilterState::Stale;
    return {Math::Trunc(Checked((u - minX_) * scale_)), Math::Trunc(Checked((maxY_ - v) * scale_))};
}

void TVarnel::Clear()
{
    Canvas().Brush().SetStyle(bsClear);
    Repaint();
}

void TVarnel::Paint()
{
    if (!Designing())
        return;
    TCanvas& canvas = Canvas();
    canvas.Pen().SetStyle(psDash);
    canvas.Brush().SetStyle(bsClear);
    canvas.Rectangle(0, 0, Width(), Height());
}

void TVarnel::MoveTo3D(const TPoint3D& P)
{
    const TPoint p = Project(P);
    Canvas().MoveTo(p.X, p.Y);
}

void TVarnel::LineTo3D(const TPoint3D& P)
{
    const TPoint p = Project(P);
    TCanvas& canvas = Canvas();
    canvas.Pen() = pen_;
    canvas.LineTo(p.X, p.Y);
}

void TVarnel::Polygon3D(std::span<const TPoint3D> points)
{
    polygon_.clear();
    for (const TPoint3D& point : points)
        polygon_.push_back(Project(point));
    TCanvas& canvas = Canvas();
    canvas.Pen() = pen_;
    canvas.Brush() = brush_;
    canvas.Polygon(polygon_);
}

void TVarnel::TextOut3D(const TPoint3D& P1, const TPoint3D& P2, std::string_view text)
{
    const TPoint p1 = Project(P1);
    const TPoint p2 = Project(P2);
    const Extended dx = Extended(p2.X) - Extended(p1.X);
    const Extended dy = Extended(p1.Y) - Extended(p2.Y);  // pixel y grows downwards
    const Extended degrees = DirectionAngle(dx, dy) * Math::RadToDeg;

    TCanvas& canvas = Canvas();
    canvas.Font() = font_;
    canvas.Font().SetEscapement(Math::Trunc(degrees * 10));
    try {
        canvas.TextOut(p1.X, p1.Y, text);
    } catch (...) {
        canvas.Font() = font_;
        throw;
    }
    canvas.Font() = font_;
}
