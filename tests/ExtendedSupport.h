#pragma once
// Extended values in tests, the same on every platform: 0.1_x is the Extended that the literal
// 0.1L names on x86-64 (the decimal rounded to 64 bits), and ToLongDouble and FromLongDouble carry
// a value to and from the platform's long double for reference computations. Both need a long
// double of at least 64 significant bits (x86-64, aarch64 Linux); where it has 113 (aarch64),
// the literal is rounded twice, first to 113 bits, which changes nothing but a literal lying
// within 2^-113 of a tie between two Extended values.

#include "ExtendedPreprocessor.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>

namespace varnel::testsupport {

#if VARNEL_EXTENDED_IS_LONG_DOUBLE
inline Extended FromLongDouble(long double x) { return x; }
inline long double ToLongDouble(Extended x) { return x; }
#else
inline Extended FromLongDouble(long double x)
{
#if VARNEL_HARDWARE_EXTENDED
    return Math::FromBits(BitsOf(x));
#elif LDBL_MANT_DIG == 113 && FLT_RADIX == 2
    // IEEE quadruple, little-endian: 112 fraction bits, then the exponent (bias 16383) and the sign.
    std::uint64_t words[2];
    static_assert(sizeof words == sizeof x);
    std::memcpy(words, &x, sizeof x);
    const bool negative = words[1] >> 63;
    const int exponent = int(words[1] >> 48) & 0x7FFF;
    const std::uint64_t fraction = words[1] & 0xFFFFFFFFFFFFu;
    if (exponent == 0x7FFF) {
        if (fraction == 0 && words[0] == 0)
            return negative ? -std::numeric_limits<Extended>::infinity() : std::numeric_limits<Extended>::infinity();
        return std::numeric_limits<Extended>::quiet_NaN();
    }
    // The significand's top 64 bits and the 49 below them, summed with one rounding.
    const std::uint64_t top = (exponent ? std::uint64_t(1) << 63 : 0) | fraction << 15 | words[0] >> 49;
    const std::uint64_t rest = words[0] & ((std::uint64_t(1) << 49) - 1);
    const Extended magnitude = Math::Ldexp(Extended(top) + Math::Ldexp(Extended(rest), -49),
                                           (exponent ? exponent : 1) - 16383 - 63);
    return negative ? -magnitude : magnitude;
#else
    static_assert(LDBL_MANT_DIG >= 64, "test values need a long double of at least 64 bits");
#endif
}

inline long double ToLongDouble(Extended x) { return NearestLongDouble(Math::Bits(x)); }
#endif

// std::round: to the nearest whole number, halves away from zero (for |x| < 2^63).
inline Extended Round(Extended x)
{
    const Extended whole = Math::Whole(x);
    if (Math::Abs(x - whole) >= Extended(0.5))
        return x < 0 ? whole - 1 : whole + 1;
    return whole;
}

// std::ilogb for a normal x: its binary exponent.
inline int ExponentOf(Extended x) { return (Math::Bits(x).signExponent & 0x7FFF) - 16383; }

// The square root, through the platform's long double (a reference value: rounded twice where that
// has more than 64 bits).
inline Extended Sqrt(Extended x) { return FromLongDouble(std::sqrt(ToLongDouble(x))); }

}  // namespace varnel::testsupport

#if !VARNEL_EXTENDED_IS_LONG_DOUBLE
namespace varnel {
// For test messages: the value as the platform's long double prints it.
inline std::ostream& operator<<(std::ostream& out, const SoftExtended& x) { return out << testsupport::ToLongDouble(x); }
}  // namespace varnel
#endif

// 0.1_x: the Extended the literal 0.1L names on x86-64.
inline varnel::Extended operator""_x(long double x) { return varnel::testsupport::FromLongDouble(x); }
