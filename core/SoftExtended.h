#pragma once
// SoftExtended: the 80-bit x87 extended real computed in software, for platforms whose hardware
// has no such type (MSVC, Apple arm64, aarch64 Linux), with the same bits as the x87 gives.
//
// The format: a 64-bit significand with an explicit integer bit, a 15-bit exponent (bias 16383),
// denormals, infinities and NaNs; the encodings the x87 refuses (unnormals, pseudo-infinities,
// pseudo-NaNs) behave as it treats them: an invalid operand, a NaN to every test. Every operation
// rounds to nearest, ties to even, as the x87 does at its default 64-bit precision:
//   addition, subtraction, multiplication, division, conversions from and to double and float, to 32- and 64-bit integers (truncating),
//   comparisons (IEEE: NaN unordered, -0 == +0), trunc, floor, fabs, negation, fmin, fmax;
// remainder (exact, as the x87's partial remainder gives it), ldexp, nextafter and copysign as the C
// library's give them for the x87 type.
// Results of an invalid operation are the x87 default NaN (negative, significand 0xC000...0);
// NaN operands propagate as the x87 propagates them (quietened, the larger significand of two).
// Overflow gives an infinity and underflow a denormal or zero, as on the x87 with its exceptions
// masked: faults are raised by the checked helpers (SoftExtendedMath.h), not here.
//
// sin, cos, atan, exp and pow are correctly rounded (computed with a 128-bit significand and
// rounded once), with one exception taken from the x86-64 C library's behaviour: pow with the
// exponent 1, 2, 3, -1, -2 or -3 is x, x*x, (x*x)*x, 1/x, r*r, (r*r)*r with r = 1/x. The C
// library's sinl, cosl, atanl, expl and powl are not correctly rounded (about 1 to 9 results in a
// hundred are one unit in the last place away), so those functions cannot match it bit for bit;
// SoftExtendedTest measures how close they come.
//
// Why a soft-float of our own rather than MPFR set to 64 bits with subnormalisation: MPFR knows
// no x87 NaN encodings, default NaN, pseudo-denormals or integer indefinite, so those rules would
// be built around it anyway; each MPFR number is a heap-allocated limb array, some ten to a hundred
// times slower than two 64-bit words for a + or *, and the projection of a point the fast filter
// refuses runs a dozen of them; MPFR also needs GMP on every platform, where this needs a C++20
// compiler only. Correct rounding of the five functions above takes a few hundred lines here.
//
// The scalar code is standard C++; WideInteger.h is the one place that uses a compiler extension
// (unsigned __int128 where it exists, with a plain fallback).

#include "CoreExport.h"

#include "ExtendedBits.h"

#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace varnel {

class VARNEL_CORE_EXPORT SoftExtended {
public:
    constexpr SoftExtended() = default;  // +0

    // Exact, as the x87 loads them.
    template <std::integral T>
    constexpr SoftExtended(T value)  // NOLINT: implicit, as for long double
    {
        if constexpr (std::is_signed_v<T>) {
            const bool negative = value < 0;
            const std::uint64_t magnitude = negative ? 0 - std::uint64_t(value) : std::uint64_t(value);
            *this = FromMagnitude(magnitude, negative);
        } else {
            *this = FromMagnitude(std::uint64_t(value), false);
        }
    }
    // Exact too: every double and float is an extended value; a NaN is quietened.
    constexpr SoftExtended(double value) : SoftExtended(FromDouble(value)) {}  // NOLINT
    constexpr SoftExtended(float value) : SoftExtended(FromFloat(value)) {}    // NOLINT
    // A long double means different things on different platforms: convert it deliberately.
    SoftExtended(long double) = delete;

    // The value of the given bits, any encoding, and the bits of this one.
    static constexpr SoftExtended FromBits(ExtendedBits bits) { return {bits.significand, bits.signExponent}; }
    constexpr ExtendedBits Bits() const { return {significand_, signExponent_}; }

    // Rounded to nearest; overflow gives an infinity, NaNs keep their top significand bits.
    explicit operator double() const;
    explicit operator float() const;
    // Truncated towards zero; NaN and values outside the integer's range give its minimum (the
    // x87 "integer indefinite").
    template <std::signed_integral T>
        requires(sizeof(T) == 4 || sizeof(T) == 8)
    explicit operator T() const
    {
        if constexpr (sizeof(T) == 4)
            return T(TruncateToInt32());
        else
            return T(TruncateToInt64());
    }
    // The same truncations by name.
    std::int32_t TruncateToInt32() const;
    std::int64_t TruncateToInt64() const;

    // Rounded to nearest, ties to even; negation and unary plus are exact.
    friend SoftExtended operator+(SoftExtended a, SoftExtended b) { return Add(a, b, false); }
    friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return Add(a, b, true); }
    friend SoftExtended operator*(SoftExtended a, SoftExtended b) { return Multiply(a, b); }
    friend SoftExtended operator/(SoftExtended a, SoftExtended b) { return Divide(a, b); }
    friend constexpr SoftExtended operator-(SoftExtended a) { return {a.significand_, std::uint16_t(a.signExponent_ ^ 0x8000u)}; }
    friend constexpr SoftExtended operator+(SoftExtended a) { return a; }
    SoftExtended& operator+=(SoftExtended b) { return *this = *this + b; }
    SoftExtended& operator-=(SoftExtended b) { return *this = *this - b; }
    SoftExtended& operator*=(SoftExtended b) { return *this = *this * b; }
    SoftExtended& operator/=(SoftExtended b) { return *this = *this / b; }

    // IEEE comparisons: a NaN is unordered (equal to nothing, itself included), -0 == +0.
    friend bool operator==(SoftExtended a, SoftExtended b) { return Compare(a, b) == std::partial_ordering::equivalent; }
    friend std::partial_ordering operator<=>(SoftExtended a, SoftExtended b) { return Compare(a, b); }

    // Hidden friends: found for a SoftExtended argument only, never for a plain double.
    friend constexpr SoftExtended fabs(SoftExtended x) { return {x.significand_, std::uint16_t(x.signExponent_ & 0x7FFFu)}; }
    friend constexpr bool signbit(SoftExtended x) { return x.signExponent_ >> 15; }
    friend bool isfinite(SoftExtended x) { return x.IsFinite(); }
    friend bool isnan(SoftExtended x) { return x.IsNaN(); }
    friend bool isinf(SoftExtended x) { return x.IsInfinite(); }
    friend SoftExtended trunc(SoftExtended x) { return RoundIntegral(x, false); }
    friend SoftExtended floor(SoftExtended x) { return RoundIntegral(x, true); }
    // As the C library's: a NaN operand gives the other; of -0 and +0, the first.
    friend SoftExtended fmin(SoftExtended a, SoftExtended b) { return MinMax(a, b, false); }
    friend SoftExtended fmax(SoftExtended a, SoftExtended b) { return MinMax(a, b, true); }
    // The C library's functions of these names for the x87 type, bit for bit.
    friend SoftExtended remainder(SoftExtended x, SoftExtended y) { return Remainder(x, y); }
    friend SoftExtended ldexp(SoftExtended x, int exponent) { return Scaled(x, exponent); }
    friend SoftExtended nextafter(SoftExtended x, SoftExtended toward) { return NextAfter(x, toward); }
    // x's magnitude with sign's sign.
    friend constexpr SoftExtended copysign(SoftExtended x, SoftExtended sign)
    {
        return {x.significand_, std::uint16_t((x.signExponent_ & 0x7FFFu) | (sign.signExponent_ & 0x8000u))};
    }
    // Correctly rounded, sin and cos of radians; pow with a small whole exponent is as the C
    // library computes it (see SoftExtended).
    friend SoftExtended sin(SoftExtended x) { return Sine(x, false); }
    friend SoftExtended cos(SoftExtended x) { return Sine(x, true); }
    friend SoftExtended atan(SoftExtended x) { return ArcTangent(x); }
    friend SoftExtended exp(SoftExtended x) { return Exponential(x); }
    friend SoftExtended pow(SoftExtended base, SoftExtended exponent) { return Power(base, exponent); }

    // Whether the storage is laid out as x86-64's long double: 16 bytes, the significand in bytes
    // 0-7 and the sign and exponent word in bytes 8-9, both little-endian.
    static constexpr bool InX87Slots();

    bool IsFinite() const;   // neither infinite nor NaN, and an encoding the x87 accepts
    bool IsNaN() const;      // a NaN, or an encoding the x87 refuses
    bool IsInfinite() const; // of either sign

    // The x87 default NaN (what an invalid operation gives), +infinity, the largest finite value,
    // the smallest positive denormal.
    static constexpr SoftExtended DefaultNaN() { return {0xC000000000000000u, 0xFFFF}; }
    static constexpr SoftExtended Infinity() { return {0x8000000000000000u, 0x7FFF}; }
    static constexpr SoftExtended Max() { return {0xFFFFFFFFFFFFFFFFu, 0x7FFE}; }
    static constexpr SoftExtended DenormMin() { return {1, 0}; }

private:
    constexpr SoftExtended(std::uint64_t significand, std::uint16_t signExponent)
        : significand_(significand), signExponent_(signExponent)
    {
    }

    static constexpr std::uint16_t Sign(bool negative) { return negative ? 0x8000u : 0; }

    static constexpr SoftExtended FromMagnitude(std::uint64_t magnitude, bool negative)
    {
        if (magnitude == 0)
            return {0, Sign(negative)};
        const int shift = std::countl_zero(magnitude);
        return {magnitude << shift, std::uint16_t(Sign(negative) | (16383 + 63 - shift))};
    }

    // Exact: the narrower formats' values are all extended values; a NaN is quietened.
    template <int FractionBits, int Bias, typename Word>
    static constexpr SoftExtended FromBinary(Word bits)
    {
        constexpr int ExponentMask = (1 << (sizeof(Word) * 8 - 1 - FractionBits)) - 1;
        const bool negative = bits >> (sizeof(Word) * 8 - 1);
        const int exponent = int(bits >> FractionBits) & ExponentMask;
        const std::uint64_t fraction = std::uint64_t(bits) & ((std::uint64_t(1) << FractionBits) - 1);
        const std::uint64_t aligned = fraction << (63 - FractionBits);
        if (exponent == ExponentMask) {
            if (fraction == 0)
                return {0x8000000000000000u, std::uint16_t(Sign(negative) | 0x7FFF)};
            return {0xC000000000000000u | aligned, std::uint16_t(Sign(negative) | 0x7FFF)};
        }
        if (exponent == 0) {
            if (fraction == 0)
                return {0, Sign(negative)};
            const int shift = std::countl_zero(aligned);
            return {aligned << shift, std::uint16_t(Sign(negative) | (16383 - Bias + 1 - shift))};
        }
        return {0x8000000000000000u | aligned, std::uint16_t(Sign(negative) | (exponent - Bias + 16383))};
    }
    static constexpr SoftExtended FromDouble(double x) { return FromBinary<52, 1023>(std::bit_cast<std::uint64_t>(x)); }
    static constexpr SoftExtended FromFloat(float x) { return FromBinary<23, 127>(std::bit_cast<std::uint32_t>(x)); }

    static SoftExtended Add(SoftExtended a, SoftExtended b, bool subtract);
    static SoftExtended Multiply(SoftExtended a, SoftExtended b);
    static SoftExtended Divide(SoftExtended a, SoftExtended b);
    static std::partial_ordering Compare(SoftExtended a, SoftExtended b);
    static SoftExtended RoundIntegral(SoftExtended x, bool down);
    static SoftExtended MinMax(SoftExtended a, SoftExtended b, bool max);
    static SoftExtended Remainder(SoftExtended x, SoftExtended y);
    static SoftExtended Scaled(SoftExtended x, int exponent);
    static SoftExtended NextAfter(SoftExtended x, SoftExtended toward);
    static SoftExtended Sine(SoftExtended x, bool cosine);
    static SoftExtended ArcTangent(SoftExtended x);
    static SoftExtended Exponential(SoftExtended x);
    static SoftExtended Power(SoftExtended base, SoftExtended exponent);

    std::uint64_t significand_ = 0;
    std::uint16_t signExponent_ = 0;
};

constexpr bool SoftExtended::InX87Slots()
{
    return std::endian::native == std::endian::little && sizeof(SoftExtended) == 16
           && offsetof(SoftExtended, significand_) == 0 && offsetof(SoftExtended, signExponent_) == 8;
}

}  // namespace varnel

// The x87 type's limits, so that code written for Extended reads them alike for either type.
template <>
class std::numeric_limits<varnel::SoftExtended> {
    using T = varnel::SoftExtended;
    static constexpr T Of(std::uint64_t significand, std::uint16_t signExponent) { return T::FromBits({significand, signExponent}); }

public:
    static constexpr bool is_specialized = true;
    static constexpr bool is_signed = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_exact = false;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;
    static constexpr bool has_signaling_NaN = true;
    static constexpr std::float_denorm_style has_denorm = std::denorm_present;
    static constexpr bool has_denorm_loss = false;
    static constexpr std::float_round_style round_style = std::round_to_nearest;
    static constexpr bool is_iec559 = true;
    static constexpr bool is_bounded = true;
    static constexpr bool is_modulo = false;
    static constexpr int digits = 64;
    static constexpr int digits10 = 18;
    static constexpr int max_digits10 = 21;
    static constexpr int radix = 2;
    static constexpr int min_exponent = -16381;
    static constexpr int min_exponent10 = -4931;
    static constexpr int max_exponent = 16384;
    static constexpr int max_exponent10 = 4932;
    static constexpr bool traps = false;
    static constexpr bool tinyness_before = false;

    static constexpr T min() noexcept { return Of(0x8000000000000000u, 0x0001); }
    static constexpr T max() noexcept { return Of(0xFFFFFFFFFFFFFFFFu, 0x7FFE); }
    static constexpr T lowest() noexcept { return Of(0xFFFFFFFFFFFFFFFFu, 0xFFFE); }
    static constexpr T epsilon() noexcept { return Of(0x8000000000000000u, 0x3FC0); }  // 2^-63
    static constexpr T round_error() noexcept { return Of(0x8000000000000000u, 0x3FFE); }  // 0.5
    static constexpr T infinity() noexcept { return Of(0x8000000000000000u, 0x7FFF); }
    static constexpr T quiet_NaN() noexcept { return Of(0xC000000000000000u, 0x7FFF); }
    static constexpr T signaling_NaN() noexcept { return Of(0xA000000000000000u, 0x7FFF); }
    static constexpr T denorm_min() noexcept { return Of(1, 0); }
};
