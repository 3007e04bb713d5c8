#pragma once
// The representation of an 80-bit extended real, the same on every platform: the 64-bit
// significand with its explicit integer bit (bit 63), and the word holding the sign (bit 15) and
// the biased exponent (bits 0-14, bias 16383). Whatever reads or writes an extended real's bits
// goes through this pair rather than through the memory layout of a type.

#include "CoreExport.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <concepts>
#include <cstdint>
#include <cstring>

namespace varnel {

// An extended real's 80 bits as two words.
struct VARNEL_CORE_EXPORT ExtendedBits {
    std::uint64_t significand = 0;   // the integer bit is bit 63
    std::uint16_t signExponent = 0;  // the sign in bit 15, the biased exponent in bits 0-14

    // Bit for bit, not by value: two NaNs with the same bits are equal, -0 and +0 are not.
    friend constexpr bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

// Where long double is the x87 type (x86 with g++ or clang; not MSVC, whose long double is
// double). The same condition guards the hardware's functions in Extended.h, and the internal
// ExtendedPreprocessor.h names it for the sources.
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
// The x87 type's own bits: on x86 the significand comes first in memory, then the sign and
// exponent word (the rest of the 12 or 16 bytes is padding).
inline constexpr bool HardwareExtended = true;
// x86-64's ABI gives the type 16 bytes (i386's, 12).
#if defined(__x86_64__)
// Whether the hardware type's 16-byte slots hold the significand in bytes 0-7 and the sign and
// exponent word in bytes 8-9, so that vector code may load them whole.
inline constexpr bool HardwareInX87Slots = true;
#else
inline constexpr bool HardwareInX87Slots = false;
#endif

// The bits of x.
// A template only so that a source file's own function of this name is chosen before it.
template <typename T>
    requires std::same_as<T, long double>
ExtendedBits BitsOf(T x)
{
    unsigned char bytes[sizeof x];
    std::memcpy(bytes, &x, sizeof x);
    ExtendedBits b;
    std::memcpy(&b.significand, bytes, 8);
    std::memcpy(&b.signExponent, bytes + 8, 2);
    return b;
}

// The long double whose bits are b.
inline long double LongDoubleFromBits(ExtendedBits b)
{
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &b.significand, 8);
    std::memcpy(bytes + 8, &b.signExponent, 2);
    long double x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
}
#else
// Whether long double is the x87 type: not here, SoftExtended stands in for it.
inline constexpr bool HardwareExtended = false;
#endif

// The platform's long double nearest the value b holds: exact where long double has 64 or more
// significand bits (x86, aarch64 Linux), rounded where it is double (MSVC, Apple); for messages
// and reference values, never for the algorithm.
inline long double NearestLongDouble(ExtendedBits b)
{
    const bool negative = b.signExponent >> 15;
    const int exponent = b.signExponent & 0x7FFF;
    if (exponent == 0x7FFF)
        return (b.significand << 1) != 0 ? std::numeric_limits<long double>::quiet_NaN()
               : negative                ? -std::numeric_limits<long double>::infinity()
                                         : std::numeric_limits<long double>::infinity();
    const long double magnitude = std::ldexp(static_cast<long double>(b.significand), (exponent ? exponent : 1) - 16383 - 63);
    return negative ? -magnitude : magnitude;
}

}  // namespace varnel
