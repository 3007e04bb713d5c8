#pragma once
// What SoftExtended's sources share: the classes of encodings, unpacking and the one rounding
// step every operation ends with. Internal to the toolkit's sources.

#include "CoreExport.h"

#include "ExtendedBits.h"
#include "WideInteger.h"

#include <algorithm>
#include <cstdint>

namespace varnel::soft {

using wide::Uint128;

inline constexpr int Bias = 16383;
inline constexpr int MaxExponent = 0x7FFF;
inline constexpr std::uint64_t IntegerBit = 0x8000000000000000u;
inline constexpr std::uint64_t QuietBit = 0x4000000000000000u;
inline constexpr ExtendedBits DefaultNaNBits{0xC000000000000000u, 0xFFFF};

enum class Class { Zero, Finite, Infinite, QuietNaN, SignalingNaN, Unsupported };

constexpr Class Classify(ExtendedBits b)
{
    const int exponent = b.signExponent & MaxExponent;
    const bool integerBit = b.significand >> 63;
    if (exponent == MaxExponent) {
        if (!integerBit)
            return Class::Unsupported;  // pseudo-infinity, pseudo-NaN
        if (b.significand << 1 == 0)
            return Class::Infinite;
        return b.significand & QuietBit ? Class::QuietNaN : Class::SignalingNaN;
    }
    if (exponent == 0)
        return b.significand ? Class::Finite : Class::Zero;  // denormals and pseudo-denormals
    return integerBit ? Class::Finite : Class::Unsupported;  // unnormals
}

constexpr bool IsNaNClass(Class c) { return c == Class::QuietNaN || c == Class::SignalingNaN || c == Class::Unsupported; }
constexpr bool Negative(ExtendedBits b) { return b.signExponent >> 15; }
constexpr std::uint16_t Sign(bool negative) { return negative ? 0x8000u : 0; }

// A finite value as significand * 2^exponent; exponent 0 counts as 1 (the x87 reads a
// pseudo-denormal, integer bit set, as a denormal).
struct VARNEL_CORE_EXPORT Unpacked {
    bool negative;
    int exponent;
    std::uint64_t significand;
};

constexpr Unpacked Unpack(ExtendedBits b)
{
    return {Negative(b), std::max(b.signExponent & MaxExponent, 1) - Bias - 63, b.significand};
}

// The same, the significand shifted up to its integer bit; b is finite and non-zero.
constexpr Unpacked UnpackNormalized(ExtendedBits b)
{
    Unpacked u = Unpack(b);
    const int shift = std::countl_zero(u.significand);
    u.significand <<= shift;
    u.exponent -= shift;
    return u;
}

// m / 2^shift rounded to nearest, ties to even (exact for shift <= 0, where it must fit).
constexpr Uint128 RoundShift(Uint128 m, int shift)
{
    if (shift <= 0)
        return wide::ShiftLeft(m, -shift);
    if (shift > 128)
        return {};
    const Uint128 q = wide::ShiftRight(m, shift);
    const Uint128 rest = wide::Sub(m, wide::ShiftLeft(q, shift));
    const Uint128 half = wide::ShiftLeft(Uint128{0, 1}, shift - 1);
    if (wide::Less(half, rest) || (rest == half && (q.lo & 1)))
        return wide::Add(q, Uint128{0, 1});
    return q;
}

// m * 2^exponent rounded to the extended format: a denormal below the normal range, an infinity
// above it. m's bit 0 may stand for a non-zero rest below it (a sticky bit).
constexpr ExtendedBits Pack(bool negative, int exponent, Uint128 m)
{
    if (wide::IsZero(m))
        return {0, Sign(negative)};
    const int lz = wide::LeadingZeros(m);
    // The leading bit's weight is 2^(exponent + 127 - lz); its biased exponent:
    const int biased = exponent + 127 - lz + Bias;
    if (biased >= 1) {
        const Uint128 r = RoundShift(wide::ShiftLeft(m, lz), 64);
        int e = biased;
        std::uint64_t s = r.lo;
        if (r.hi) {  // rounded up to the next power of two
            s = IntegerBit;
            ++e;
        }
        if (e >= MaxExponent)
            return {IntegerBit, std::uint16_t(Sign(negative) | MaxExponent)};
        return {s, std::uint16_t(Sign(negative) | e)};
    }
    // Denormal: the significand's unit is 2^(1 - Bias - 63).
    const int shift = (1 - Bias - 63) - exponent;
    const Uint128 r = RoundShift(m, shift);
    return {r.lo, std::uint16_t(Sign(negative) | (r.lo >> 63 ? 1 : 0))};
}

// The x87's choice of NaN for an operation on a and b, at least one a NaN or refused encoding: a
// refused encoding gives the default NaN; of two NaNs, a quiet one before a signalling one, then
// the larger significand; the result is quietened.
VARNEL_CORE_EXPORT ExtendedBits PropagateNaN(ExtendedBits a, ExtendedBits b);
VARNEL_CORE_EXPORT ExtendedBits PropagateNaN(ExtendedBits a);

}  // namespace varnel::soft
